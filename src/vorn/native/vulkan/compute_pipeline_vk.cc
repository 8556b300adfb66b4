// The Vulkan compute pipeline: one VkPipeline made from the compiled compute stage.

#include "vorn/native/vulkan/compute_pipeline_vk.h"

#include <memory>

#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/vulkan/cache_key_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/pipeline_cache_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/shader_module_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

namespace {

// Makes the one pipeline that `create_info` describes and writes it to `handle`. `Initialize`
// calls this from the callback it gives to `CreatePipelineThroughCache`, which supplies `cache`. A
// failing driver result becomes an error for the caller.
MaybeError CreateComputePipeline(Device* device,
                                 const VkComputePipelineCreateInfo& create_info,
                                 VkPipelineCache cache,
                                 VkPipeline* handle) {
    VORN_TRY_ASSIGN(VkResult result, CallDriverCompiler(device, [&] {
                        return device->GetFunctions().CreateComputePipelines(
                            device->GetVkDevice(), cache, 1, &create_info, nullptr, handle);
                    }));
    VORN_CHECK_VK_SUCCESS(result, "CreateComputePipelines");
    return {};
}

}  // namespace

Ref<ComputePipeline> ComputePipeline::CreateUninitialized(
    Device* device,
    const WGPUComputePipelineDescriptor* descriptor) {
    // The constructor leaves `handle_` null, so the object has no Vulkan pipeline until
    // `Initialize` succeeds.
    return AcquireRef(new ComputePipeline(device, descriptor));
}

void ComputePipeline::InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                      WGPUCreateComputePipelineAsyncCallback callback,
                                      void* userdata) {
    // The task takes over the caller's reference, which keeps the pipeline alive while the work is
    // pending.
    CreateComputePipelineAsyncTask::RunAsync(
        std::make_unique<CreateComputePipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

ComputePipeline::ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor)
    : ComputePipelineBase(device, descriptor) {}

ComputePipeline::~ComputePipeline() = default;

// Builds the cache key alongside the create info, and the key must be complete before the cache
// lookup near the end. An early error return leaves `handle_` null.
MaybeError ComputePipeline::Initialize() {
    Device* device = static_cast<Device*>(GetDevice());
    const PipelineLayout* layout = static_cast<const PipelineLayout*>(GetLayout());
    CacheKey* key = GetMutableCacheKey();
    const VkPhysicalDeviceProperties& properties = device->GetDeviceInfo().properties;
    // Cached pipeline data fits only the driver and device that report this UUID, so it goes into
    // the key to keep their entries apart.
    stream::detail::WriteBytes(key, properties.pipelineCacheUUID,
                               sizeof(properties.pipelineCacheUUID));

    const ProgrammableStage& stage = GetStage(SingleShaderStage::Compute);
    VORN_TRY_ASSIGN(HandleAndSpirv compiled,
                    static_cast<ShaderModule*>(stage.module.Get())
                        ->GetHandleAndSpirv(SingleShaderStage::Compute, stage, layout,
                                            /*clamp_frag_depth=*/false));

    VkComputePipelineCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    create_info.layout = layout->GetHandle();
    create_info.basePipelineIndex = -1;
    create_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    create_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    create_info.stage.module = compiled.module;
    // This points into a string held through `compiled`, which therefore has to outlive the driver
    // call.
    create_info.stage.pName = compiled.remappedEntryPoint->c_str();

    // Declared outside the `if` because `create_info` keeps a pointer to it until the pipeline is
    // made. With a size of 0 it stays unchained and no subgroup size is required.
    VkPipelineShaderStageRequiredSubgroupSizeCreateInfo subgroup_size = {};
    if (uint32_t size = device->GetComputeSubgroupSize(); size != 0) {
        subgroup_size.sType =
            VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_REQUIRED_SUBGROUP_SIZE_CREATE_INFO;
        subgroup_size.requiredSubgroupSize = size;
        create_info.stage.pNext = &subgroup_size;
    }

    // The word count goes in ahead of the words, so the key shows where the SPIR-V ends. The cast
    // gives it the same width whatever the size of `size_t`.
    stream::StreamIn(key, create_info, true, layout->GetCacheKey(),
                     static_cast<uint64_t>(compiled.wordCount));
    for (size_t i = 0; i < compiled.wordCount; ++i) {
        stream::StreamIn(key, compiled.spirv[i]);
    }

    VORN_TRY(CreatePipelineThroughCache(
        device, *key, "Vulkan.CreateComputePipelines.CacheHit",
        "Vulkan.CreateComputePipelines.CacheMiss", [&](VkPipelineCache cache) {
            return CreateComputePipeline(device, create_info, cache, &handle_);
        }));
    // The name is attached to the Vulkan object, so this has to follow its creation.
    SetLabelImpl();
    return {};
}

void ComputePipeline::DestroyImpl() {
    ComputePipelineBase::DestroyImpl();
    if (handle_ != VK_NULL_HANDLE) {
        // Submitted commands may still use the pipeline, so the fenced deleter destroys it later.
        // Clearing the handle keeps a second call from queuing it again.
        static_cast<Device*>(GetDevice())->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
}

void ComputePipeline::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_ComputePipeline", GetLabel());
}

}  // namespace vorn::native::vulkan
