// A backend's native pipeline cache, kept in the blob cache under a pipeline's key.

#include "vorn/native/pipeline_cache.h"

#include "vorn/native/blob_cache.h"

namespace vorn::native {

PipelineCacheBase::PipelineCacheBase(BlobCache* cache, const CacheKey& key)
    : cache_(cache), key_(key) {}

PipelineCacheBase::~PipelineCacheBase() = default;

Blob PipelineCacheBase::Initialize() {
    Blob blob = cache_ != nullptr ? cache_->Load(key_) : Blob();
    cache_hit_ = !blob.Empty();
    initialized_ = true;
    return blob;
}

MaybeError PipelineCacheBase::Flush() {
    Blob blob;
    VORN_TRY(SerializeToBlobImpl(&blob));
    if (!blob.Empty() && cache_ != nullptr) {
        cache_->Store(key_, blob);
    }
    return {};
}

MaybeError PipelineCacheBase::FlushIfNeeded() {
    if (cache_hit_) {
        return {};
    }
    VORN_TRY(Flush());
    return {};
}

}  // namespace vorn::native
