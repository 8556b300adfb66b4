// The Vulkan pipeline cache: a VkPipelineCache seeded from, and stored back to, the blob cache.

#ifndef SRC_VORN_NATIVE_VULKAN_PIPELINE_CACHE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_PIPELINE_CACHE_VK_H_

#include <functional>

#include "vorn/native/pipeline_cache.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Makes one pipeline with `create` through the device's pipeline cache for `key`, then flushes
/// the cache if it asks. A creation that succeeds is timed under `hit_histogram` when the cache
/// had data for the key and under `miss_histogram` otherwise.
MaybeError CreatePipelineThroughCache(Device* device,
                                      const CacheKey& key,
                                      const char* hit_histogram,
                                      const char* miss_histogram,
                                      const std::function<MaybeError(VkPipelineCache)>& create);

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
