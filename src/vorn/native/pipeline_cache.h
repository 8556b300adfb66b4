// A backend's native pipeline cache, kept in the blob cache under a pipeline's key.

#ifndef SRC_VORN_NATIVE_PIPELINE_CACHE_H_
#define SRC_VORN_NATIVE_PIPELINE_CACHE_H_

#include "vorn/common/ref_counted.h"
#include "vorn/native/blob.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/error.h"

namespace vorn::native {

class BlobCache;

/// Loads the stored data once and writes the native cache back after pipelines were made with
/// it, unless the stored data was there already.
class PipelineCacheBase : public RefCounted {
  public:
    /// The blob cache is not owned; the key is copied.
    PipelineCacheBase(BlobCache* cache, const CacheKey& key);

    /// The blob stored under the key, from which the backend builds its native cache.
    Blob Initialize();
    bool CacheHit() const { return cache_hit_; }
    /// Stores what the backend serialises, unless that is empty.
    MaybeError Flush();
    /// Flushes unless the cache was hit.
    MaybeError FlushIfNeeded();

  protected:
    ~PipelineCacheBase() override;

    /// Fills the blob with the native cache's data.
    virtual MaybeError SerializeToBlobImpl(Blob* blob) = 0;

  private:
    BlobCache* cache_;
    CacheKey key_;
    bool initialized_ = false;
    bool cache_hit_ = false;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PIPELINE_CACHE_H_
