// The part of an object that the device's content caches find by content.

#ifndef SRC_VORN_NATIVE_CACHED_OBJECT_H_
#define SRC_VORN_NATIVE_CACHED_OBJECT_H_

#include <cstdint>

#include "vorn/native/cache_key.h"

namespace vorn::native {

/// Every cache path sets the hash before the object is looked up or inserted.
class CachedObject {
  public:
    virtual ~CachedObject();

    uint64_t GetContentHash() const { return content_hash_; }
    void SetContentHash(uint64_t hash) {
        content_hash_ = hash;
        content_hash_set_ = true;
    }
    bool IsContentHashSet() const { return content_hash_set_; }

    const CacheKey& GetCacheKey() const { return cache_key_; }

    /// The hash of every device cache: the stored content hash.
    struct HashFunc {
        uint64_t operator()(const CachedObject* object) const { return object->GetContentHash(); }
    };

    /// The hash of the content that the kind's equality compares.
    virtual uint64_t ComputeContentHash() const = 0;

  protected:
    CacheKey* GetMutableCacheKey() { return &cache_key_; }

  private:
    CacheKey cache_key_;
    uint64_t content_hash_ = 0;
    bool content_hash_set_ = false;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_CACHED_OBJECT_H_
