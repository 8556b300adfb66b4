// Blobs stored and loaded under cache keys through the embedder's caching interface.

#include "vorn/native/blob_cache.h"

#include "vorn/platform/platform.h"

namespace vorn::native {

BlobCache::BlobCache(platform::CachingInterface* caching_interface)
    : caching_interface_(caching_interface) {}

Blob BlobCache::Load(const CacheKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (caching_interface_ == nullptr) {
        return Blob();
    }
    size_t size = caching_interface_->LoadData(key.data(), key.size(), nullptr, 0);
    if (size == 0) {
        return Blob();
    }
    Blob blob = CreateBlob(size, 1);
    // The interface is the embedder's: a second answer that differs from the first (the value was
    // replaced or dropped in between) is a miss, never a blob with bytes nobody wrote.
    if (caching_interface_->LoadData(key.data(), key.size(), blob.Data(), size) != size) {
        return Blob();
    }
    return blob;
}

void BlobCache::Store(const CacheKey& key, size_t size, const void* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (caching_interface_ != nullptr) {
        caching_interface_->StoreData(key.data(), key.size(), data, size);
    }
}

void BlobCache::Store(const CacheKey& key, const Blob& blob) {
    Store(key, blob.Size(), blob.Data());
}

}  // namespace vorn::native
