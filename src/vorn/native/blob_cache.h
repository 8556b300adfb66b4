// Blobs stored and loaded under cache keys through the embedder's caching interface.

#ifndef SRC_VORN_NATIVE_BLOB_CACHE_H_
#define SRC_VORN_NATIVE_BLOB_CACHE_H_

#include <cstddef>
#include <mutex>

#include "vorn/common/non_copyable.h"
#include "vorn/native/blob.h"
#include "vorn/native/cache_key.h"

namespace vorn::platform {
class CachingInterface;
}  // namespace vorn::platform

namespace vorn::native {

/// Without a caching interface nothing is stored and nothing is found. One cache may serve
/// several devices on several threads: each exchange with the interface holds its mutex.
class BlobCache : public NonCopyable {
  public:
    /// `caching_interface` may be null; it is not owned.
    explicit BlobCache(platform::CachingInterface* caching_interface);

    /// The blob stored under the key; empty when there is none.
    Blob Load(const CacheKey& key);
    void Store(const CacheKey& key, size_t size, const void* data);
    void Store(const CacheKey& key, const Blob& blob);

  private:
    std::mutex mutex_;
    platform::CachingInterface* caching_interface_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLOB_CACHE_H_
