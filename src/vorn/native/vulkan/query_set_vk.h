// The Vulkan query set: one VkQueryPool holding a WebGPU query set's queries.

#ifndef SRC_VORN_NATIVE_VULKAN_QUERY_SET_VK_H_
#define SRC_VORN_NATIVE_VULKAN_QUERY_SET_VK_H_

#include <vector>

#include "vorn/native/query_set.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

// Gives a query set a single pool handle with one owner: Create is the only way to make a set,
// GetHandle lends the handle out, and DestroyImpl gives it up.
class Device;

VkQueryType VulkanQueryType(WGPUQueryType type);
VkQueryPipelineStatisticFlags VulkanQueryPipelineStatisticFlags(
    const std::vector<WGPUPipelineStatisticName>& statistics);

class QuerySet final : public QuerySetBase {
  public:
    static ResultOrError<Ref<QuerySet>> Create(Device* device,
                                               const WGPUQuerySetDescriptor* descriptor);

    // Borrowed: the set keeps ownership, and the result is null once DestroyImpl has run.
    VkQueryPool GetHandle() const { return handle_; }

  protected:
    ~QuerySet() override;

  private:
    QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    // Written by Initialize; null means there is no pool to release.
    VkQueryPool handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_QUERY_SET_VK_H_
