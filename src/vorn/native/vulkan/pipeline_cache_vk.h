// The Vulkan pipeline cache: a VkPipelineCache seeded from, and stored back to, the blob cache.

#ifndef SRC_VORN_NATIVE_VULKAN_PIPELINE_CACHE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_PIPELINE_CACHE_VK_H_

#include "vorn/native/pipeline_cache.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Made for the cache key of one pipeline being created. A cache that Vulkan cannot create is
/// only logged: pipelines are then created without one.
class PipelineCache final : public PipelineCacheBase {
  public:
    static Ref<PipelineCache> Create(Device* device, const CacheKey& key);

    VkPipelineCache GetHandle() const { return handle_; }

  protected:
    ~PipelineCache() override;

  private:
    PipelineCache(Device* device, const CacheKey& key);

    void Initialize();
    MaybeError SerializeToBlobImpl(Blob* blob) override;

    Device* device_;
    VkPipelineCache handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_PIPELINE_CACHE_VK_H_
