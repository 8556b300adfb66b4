// The Vulkan pipeline cache: a VkPipelineCache seeded from, and stored back to, the blob cache.

#include "vorn/native/vulkan/pipeline_cache_vk.h"

#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Wraps a VkPipelineCache that starts from the blob stored under a cache key and can be written
// back as a blob. Create constructs the object and then runs Initialize, which loads the blob and
// makes the Vulkan handle. Failure there is not returned to the caller, so a null handle is a
// valid state that the destructor and SerializeToBlobImpl both test for.
Ref<PipelineCache> PipelineCache::Create(Device* device, const CacheKey& key) {
    Ref<PipelineCache> cache = AcquireRef(new PipelineCache(device, key));
    cache->Initialize();
    return cache;
}

PipelineCache::PipelineCache(Device* device, const CacheKey& key)
    : PipelineCacheBase(device->GetBlobCache(), key), device_(device) {}

PipelineCache::~PipelineCache() {
    if (handle_ != VK_NULL_HANDLE) {
        device_->GetFunctions().DestroyPipelineCache(device_->GetVkDevice(), handle_, nullptr);
    }
}

void PipelineCache::Initialize() {
    Blob blob = PipelineCacheBase::Initialize();
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    // With an initial size of 0 Vulkan ignores the data pointer and starts an empty cache.
    info.initialDataSize = blob.Size();
    info.pInitialData = blob.Data();
    MaybeError created = CheckVkSuccessImpl(device_->GetFunctions().CreatePipelineCache(
                                                device_->GetVkDevice(), &info, nullptr, &handle_),
                                            "CreatePipelineCache");
    if (created.IsError()) {
        // Null marks the failed cache, so later steps skip it.
        handle_ = VK_NULL_HANDLE;
        device_->EmitLog(WGPULoggingType_Info, created.TakeError()->GetFormattedMessage().c_str());
    }
}

MaybeError PipelineCache::SerializeToBlobImpl(Blob* blob) {
    if (handle_ == VK_NULL_HANDLE) {
        return {};
    }
    // Vulkan is asked twice: a null data pointer yields the size needed, then the second call
    // fills a blob of that size.
    size_t size = 0;
    VORN_CHECK_VK_SUCCESS(device_->GetFunctions().GetPipelineCacheData(device_->GetVkDevice(),
                                                                       handle_, &size, nullptr),
                          "GetPipelineCacheData");
    if (size == 0) {
        return {};
    }
    *blob = CreateBlob(size);
    VORN_CHECK_VK_SUCCESS(device_->GetFunctions().GetPipelineCacheData(
                              device_->GetVkDevice(), handle_, &size, blob->Data()),
                          "GetPipelineCacheData");
    return {};
}

}  // namespace vorn::native::vulkan
