// The Vulkan query set: one VkQueryPool holding a WebGPU query set's queries.

#include "vorn/native/vulkan/query_set_vk.h"

#include <algorithm>

#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Turns a WebGPU query set into a Vulkan query pool and gives the pool up when the set is
// destroyed. Create constructs the object and then runs Initialize, which translates the type and
// statistics through the two free functions, creates the pool and labels it. The handle is the
// state these steps share: Initialize fills it, SetLabelImpl names it, and DestroyImpl passes it
// to the device's fenced deleter.
VkQueryType VulkanQueryType(WGPUQueryType type) {
    switch (type) {
        case WGPUQueryType_Occlusion:
            return VK_QUERY_TYPE_OCCLUSION;
        case WGPUQueryType_PipelineStatistics:
            return VK_QUERY_TYPE_PIPELINE_STATISTICS;
        default:
            return VK_QUERY_TYPE_TIMESTAMP;
    }
}

// Ors in one bit per statistic, so list order and duplicates have no effect: vertex and fragment
// invocations give 0x4 | 0x80 = 0x84. An empty list gives 0, and a name without a case adds
// nothing.
VkQueryPipelineStatisticFlags VulkanQueryPipelineStatisticFlags(
    const std::vector<WGPUPipelineStatisticName>& statistics) {
    VkQueryPipelineStatisticFlags flags = 0;
    for (WGPUPipelineStatisticName statistic : statistics) {
        switch (statistic) {
            case WGPUPipelineStatisticName_VertexShaderInvocations:
                flags |= VK_QUERY_PIPELINE_STATISTIC_VERTEX_SHADER_INVOCATIONS_BIT;
                break;
            case WGPUPipelineStatisticName_ClipperInvocations:
                flags |= VK_QUERY_PIPELINE_STATISTIC_CLIPPING_INVOCATIONS_BIT;
                break;
            case WGPUPipelineStatisticName_ClipperPrimitivesOut:
                flags |= VK_QUERY_PIPELINE_STATISTIC_CLIPPING_PRIMITIVES_BIT;
                break;
            case WGPUPipelineStatisticName_FragmentShaderInvocations:
                flags |= VK_QUERY_PIPELINE_STATISTIC_FRAGMENT_SHADER_INVOCATIONS_BIT;
                break;
            case WGPUPipelineStatisticName_ComputeShaderInvocations:
                flags |= VK_QUERY_PIPELINE_STATISTIC_COMPUTE_SHADER_INVOCATIONS_BIT;
                break;
            default:
                break;
        }
    }
    return flags;
}

ResultOrError<Ref<QuerySet>> QuerySet::Create(Device* device,
                                              const WGPUQuerySetDescriptor* descriptor) {
    Ref<QuerySet> query_set = AcquireRef(new QuerySet(device, descriptor));
    // An error returns from here, and the local reference then lets go of the half-made set.
    VORN_TRY(query_set->Initialize());
    return query_set;
}

QuerySet::QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor)
    : QuerySetBase(device, descriptor) {}

QuerySet::~QuerySet() = default;

MaybeError QuerySet::Initialize() {
    Device* device = static_cast<Device*>(GetDevice());
    VkQueryPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VulkanQueryType(GetQueryType());
    // Vulkan has no empty pools.
    info.queryCount = std::max(GetQueryCount(), 1u);
    // Vulkan reads this field only for statistics pools; for the other types it stays 0 from the
    // initializer above.
    if (info.queryType == VK_QUERY_TYPE_PIPELINE_STATISTICS) {
        info.pipelineStatistics = VulkanQueryPipelineStatisticFlags(GetPipelineStatistics());
    }
    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        device->GetFunctions().CreateQueryPool(device->GetVkDevice(), &info, nullptr, &handle_),
        "vkCreateQueryPool");
    // Naming needs the handle, so it has to follow the creation.
    SetLabelImpl();
    return {};
}

void QuerySet::DestroyImpl() {
    QuerySetBase::DestroyImpl();
    // Submitted work may still use the pool, so it goes to the deleter instead of being destroyed
    // at once. Clearing the handle keeps a second call from queuing the same pool again.
    if (handle_ != VK_NULL_HANDLE) {
        static_cast<Device*>(GetDevice())->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
}

void QuerySet::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_QuerySet", GetLabel());
}

}  // namespace vorn::native::vulkan
