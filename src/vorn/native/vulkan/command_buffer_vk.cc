// The Vulkan command buffer: records a finished command stream into the device's recording
// context, with the barriers and lazy clears that its passes need.

#include "vorn/native/vulkan/command_buffer_vk.h"

#include <cstring>
#include <vector>

#include "vorn/native/bind_group.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/query_set.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/bind_group_tracker_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/compute_pipeline_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/query_set_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {
namespace {

Buffer* ToVulkan(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

VkQueryPool PoolOf(QuerySetBase* query_set) {
    return static_cast<QuerySet*>(query_set)->GetHandle();
}

/// Calls `run(first, count)` for each maximal run of set bits in [begin, end), in ascending order.
template <typename F>
void ForEachRunOfSetBits(const std::vector<bool>& bits, uint32_t begin, uint32_t end, F&& run) {
    uint32_t index = begin;
    while (index < end) {
        while (index < end && !bits[index]) {
            ++index;
        }
        uint32_t first = index;
        while (index < end && bits[index]) {
            ++index;
        }
        if (index > first) {
            run(first, index - first);
        }
    }
}

/// Outside render passes every timestamp write resets its query first.
void RecordResetAndWriteTimestamp(const VulkanFunctions& fn,
                                  VkCommandBuffer commands,
                                  QuerySetBase* query_set,
                                  uint32_t index) {
    VkQueryPool pool = PoolOf(query_set);
    fn.CmdResetQueryPool(commands, pool, index, 1);
    fn.CmdWriteTimestamp(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, pool, index);
}

/// Debug markers and groups become debug-utils labels when the instance has the extension;
/// without it their records and texts are only consumed.
void RecordDebugCommand(Device* device,
                        VkCommandBuffer commands,
                        CommandIterator* iterator,
                        Command type) {
    if (!device->GetGlobalInfo().HasExtension(InstanceExtension::DebugUtils)) {
        SkipCommand(iterator, type);
        return;
    }
    const VulkanFunctions& fn = device->GetFunctions();
    if (type == Command::PopDebugGroup) {
        iterator->NextCommand<PopDebugGroupCmd>();
        fn.CmdEndDebugUtilsLabelEXT(commands);
        return;
    }
    // InsertDebugMarkerCmd and PushDebugGroupCmd share their layout: a length, then the text.
    uint32_t length = type == Command::InsertDebugMarker
                          ? iterator->NextCommand<InsertDebugMarkerCmd>()->length
                          : iterator->NextCommand<PushDebugGroupCmd>()->length;
    const char* text = iterator->NextData<char>(length + 1);
    VkDebugUtilsLabelEXT label = {};
    label.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT;
    label.pLabelName = text;
    label.color[3] = 1.0f;
    if (type == Command::InsertDebugMarker) {
        fn.CmdInsertDebugUtilsLabelEXT(commands, &label);
    } else {
        fn.CmdBeginDebugUtilsLabelEXT(commands, &label);
    }
}

bool IsDebugCommand(Command type) {
    return type == Command::InsertDebugMarker || type == Command::PopDebugGroup ||
           type == Command::PushDebugGroup;
}

}  // namespace

MaybeError TransitionAndClearForSyncScope(Device* device,
                                          CommandRecordingContext* context,
                                          const SyncScopeResourceUsage& usage) {
    std::vector<VkBufferMemoryBarrier> buffer_barriers;
    std::vector<VkImageMemoryBarrier> image_barriers;
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;

    for (size_t index = 0; index < usage.buffers.size(); ++index) {
        Buffer* buffer = ToVulkan(usage.buffers[index]);
        buffer->EnsureDataInitialized(context);
        VkBufferMemoryBarrier barrier;
        if (buffer->ComputeUsageBarrier(context, usage.bufferUsages[index], &barrier,
                                        &source_stages, &destination_stages)) {
            buffer_barriers.push_back(barrier);
        }
    }
    if (!usage.textures.empty()) {
        return VORN_INTERNAL_ERROR("Textures are not recorded by the Vulkan backend yet.");
    }

    if (!buffer_barriers.empty() || !image_barriers.empty()) {
        device->GetFunctions().CmdPipelineBarrier(
            context->commandBuffer, source_stages, destination_stages, 0, 0, nullptr,
            static_cast<uint32_t>(buffer_barriers.size()), buffer_barriers.data(),
            static_cast<uint32_t>(image_barriers.size()), image_barriers.data());
    }
    return {};
}

Ref<CommandBuffer> CommandBuffer::Create(CommandEncoder* encoder,
                                         const WGPUCommandBufferDescriptor* descriptor) {
    return AcquireRef(new CommandBuffer(encoder, descriptor));
}

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

Device* CommandBuffer::GetVulkanDevice() const {
    return static_cast<Device*>(GetDevice());
}

MaybeError CommandBuffer::RecordCommands(CommandRecordingContext* context) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    CommandIterator* commands = GetCommands();
    const CommandBufferResourceUsage& usages = GetResourceUsages();

    size_t next_render_pass = 0;
    size_t next_compute_pass = 0;
    bool last_pass_was_render_pass = false;
    VkCommandBuffer command_buffer = context->commandBuffer;

    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginComputePass: {
                auto* cmd = commands->NextCommand<BeginComputePassCmd>();
                if (last_pass_was_render_pass &&
                    device->IsToggleEnabled(
                        Toggle::VulkanSplitCommandBufferOnComputePassAfterRenderPass)) {
                    VORN_TRY(device->SplitRecordingContext(context));
                    command_buffer = context->commandBuffer;
                    last_pass_was_render_pass = false;
                }
                VORN_TRY(RecordComputePass(context, cmd, usages.computePasses[next_compute_pass]));
                ++next_compute_pass;
                break;
            }
            case Command::BeginRenderPass: {
                auto* cmd = commands->NextCommand<BeginRenderPassCmd>();
                VORN_TRY(
                    PrepareResourcesForRenderPass(context, usages.renderPasses[next_render_pass]));
                LazyClearRenderPassAttachments(cmd);
                VORN_TRY(RecordRenderPass(context, cmd));
                ++next_render_pass;
                last_pass_was_render_pass = true;
                break;
            }
            case Command::ClearBuffer: {
                auto* cmd = commands->NextCommand<ClearBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToVulkan(cmd->buffer.Get());
                if (!buffer->EnsureDataInitializedAsDestination(context, cmd->offset, cmd->size)) {
                    buffer->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
                    fn.CmdFillBuffer(command_buffer, buffer->GetHandle(), cmd->offset, cmd->size,
                                     0);
                }
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* source = ToVulkan(cmd->source.Get());
                Buffer* destination = ToVulkan(cmd->destination.Get());
                source->EnsureDataInitialized(context);
                destination->EnsureDataInitializedAsDestination(context, cmd->destinationOffset,
                                                                cmd->size);
                source->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
                destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
                VkBufferCopy region = {cmd->sourceOffset, cmd->destinationOffset, cmd->size};
                fn.CmdCopyBuffer(command_buffer, source->GetHandle(), destination->GetHandle(), 1,
                                 &region);
                break;
            }
            case Command::CopyBufferToTexture:
            case Command::CopyTextureToBuffer:
            case Command::CopyTextureToTexture:
                return VORN_INTERNAL_ERROR("Texture copies are not recorded yet.");
            case Command::InsertDebugMarker:
            case Command::PopDebugGroup:
            case Command::PushDebugGroup:
                RecordDebugCommand(device, command_buffer, commands, type);
                break;
            case Command::ResolveQuerySet:
                RecordResolveQuerySet(context, *commands->NextCommand<ResolveQuerySetCmd>());
                break;
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size != 0) {
                    VORN_TRY(RecordWriteBuffer(context, *cmd, data));
                }
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                RecordResetAndWriteTimestamp(fn, command_buffer, cmd->querySet.Get(),
                                             cmd->queryIndex);
                break;
            }
            default:
                // Only passes hold the other commands; anything else here is not a command.
                break;
        }
    }
    return {};
}

MaybeError CommandBuffer::PrepareResourcesForRenderPass(CommandRecordingContext* context,
                                                        const RenderPassResourceUsage& usage) {
    Device* device = GetVulkanDevice();
    VORN_TRY(TransitionAndClearForSyncScope(device, context, usage));
    // Queries written inside the pass are reset before it begins, one reset per run.
    const VulkanFunctions& fn = device->GetFunctions();
    for (size_t index = 0; index < usage.querySets.size(); ++index) {
        VkQueryPool pool = PoolOf(usage.querySets[index]);
        const std::vector<bool>& written = usage.queryAvailabilities[index];
        ForEachRunOfSetBits(written, 0, static_cast<uint32_t>(written.size()),
                            [&](uint32_t first, uint32_t count) {
                                fn.CmdResetQueryPool(context->commandBuffer, pool, first, count);
                            });
    }
    return {};
}

void CommandBuffer::RecordResolveQuerySet(CommandRecordingContext* context,
                                          const ResolveQuerySetCmd& cmd) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    Buffer* destination = ToVulkan(cmd.destination.Get());
    QuerySetBase* query_set = cmd.querySet.Get();
    const uint64_t size = uint64_t{cmd.queryCount} * sizeof(uint64_t);
    const uint32_t end = cmd.firstQuery + cmd.queryCount;

    destination->EnsureDataInitializedAsDestination(context, cmd.destinationOffset, size);

    // Unavailable queries read as zero.
    const std::vector<bool>& available = query_set->GetQueryAvailability();
    bool all_available = true;
    for (uint32_t query = cmd.firstQuery; query < end; ++query) {
        all_available = all_available && available[query];
    }
    if (!all_available || device->IsToggleEnabled(Toggle::ClearBufferBeforeResolveQueries)) {
        destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        fn.CmdFillBuffer(context->commandBuffer, destination->GetHandle(), cmd.destinationOffset,
                         size, 0);
    }

    destination->RecordUsageTransition(context, WGPUBufferUsage_QueryResolve);
    VkQueryPool pool = PoolOf(query_set);
    ForEachRunOfSetBits(available, cmd.firstQuery, end, [&](uint32_t first, uint32_t count) {
        uint64_t offset = cmd.destinationOffset + uint64_t{first - cmd.firstQuery} * 8;
        fn.CmdCopyQueryPoolResults(context->commandBuffer, pool, first, count,
                                   destination->GetHandle(), offset, sizeof(uint64_t),
                                   VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    });
}

MaybeError CommandBuffer::RecordWriteBuffer(CommandRecordingContext* context,
                                            const WriteBufferCmd& cmd,
                                            const uint8_t* data) {
    Device* device = GetVulkanDevice();
    VORN_TRY_ASSIGN(UploadAllocation upload,
                    device->GetDynamicUploader()->Allocate(
                        cmd.size, device->GetPendingCommandSerial(), sizeof(uint32_t)));
    std::memcpy(upload.mappedPointer, data, cmd.size);

    Buffer* destination = ToVulkan(cmd.buffer.Get());
    destination->EnsureDataInitializedAsDestination(context, cmd.offset, cmd.size);
    destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    VkBufferCopy region = {upload.startOffset, cmd.offset, cmd.size};
    device->GetFunctions().CmdCopyBuffer(context->commandBuffer,
                                         ToVulkan(upload.stagingBuffer)->GetHandle(),
                                         destination->GetHandle(), 1, &region);
    return {};
}

MaybeError CommandBuffer::RecordComputePass(CommandRecordingContext* context,
                                            BeginComputePassCmd* compute_pass,
                                            const ComputePassResourceUsage& usage) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    CommandIterator* commands = GetCommands();
    VkCommandBuffer command_buffer = context->commandBuffer;
    const PassTimestampWrites& timestamps = compute_pass->timestampWrites;
    if (timestamps.beginningOfPassWriteIndex != kUndefinedIndex) {
        RecordResetAndWriteTimestamp(fn, command_buffer, timestamps.querySet.Get(),
                                     timestamps.beginningOfPassWriteIndex);
    }

    BindGroupTracker bind_groups;
    size_t next_dispatch = 0;
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::Dispatch: {
                auto* dispatch = commands->NextCommand<DispatchCmd>();
                VORN_TRY(TransitionAndClearForSyncScope(device, context,
                                                        usage.dispatchUsages[next_dispatch]));
                ++next_dispatch;
                bind_groups.Apply(fn, context, VK_PIPELINE_BIND_POINT_COMPUTE);
                fn.CmdDispatch(command_buffer, dispatch->x, dispatch->y, dispatch->z);
                break;
            }
            case Command::DispatchIndirect: {
                auto* dispatch = commands->NextCommand<DispatchIndirectCmd>();
                VORN_TRY(TransitionAndClearForSyncScope(device, context,
                                                        usage.dispatchUsages[next_dispatch]));
                ++next_dispatch;
                bind_groups.Apply(fn, context, VK_PIPELINE_BIND_POINT_COMPUTE);
                fn.CmdDispatchIndirect(command_buffer,
                                       ToVulkan(dispatch->indirectBuffer.Get())->GetHandle(),
                                       dispatch->indirectOffset);
                break;
            }
            case Command::EndComputePass:
                commands->NextCommand<EndComputePassCmd>();
                if (timestamps.endOfPassWriteIndex != kUndefinedIndex) {
                    RecordResetAndWriteTimestamp(fn, command_buffer, timestamps.querySet.Get(),
                                                 timestamps.endOfPassWriteIndex);
                }
                return {};
            case Command::SetComputePipeline: {
                auto* cmd = commands->NextCommand<SetComputePipelineCmd>();
                auto* pipeline = static_cast<ComputePipeline*>(cmd->pipeline.Get());
                fn.CmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                                   pipeline->GetHandle());
                bind_groups.OnSetPipeline(pipeline);
                break;
            }
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                const uint32_t* offsets =
                    cmd->dynamicOffsetCount != 0
                        ? commands->NextData<uint32_t>(cmd->dynamicOffsetCount)
                        : nullptr;
                bind_groups.OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount,
                                           offsets);
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                RecordResetAndWriteTimestamp(fn, command_buffer, cmd->querySet.Get(),
                                             cmd->queryIndex);
                break;
            }
            default:
                if (IsDebugCommand(type)) {
                    RecordDebugCommand(device, command_buffer, commands, type);
                } else {
                    SkipCommand(commands, type);
                }
                break;
        }
    }
    // The encoder always closes its passes.
    return VORN_INTERNAL_ERROR("A compute pass has no end.");
}

MaybeError CommandBuffer::RecordRenderPass(CommandRecordingContext* context,
                                           BeginRenderPassCmd* render_pass) {
    return VORN_INTERNAL_ERROR("Render passes are not recorded yet.");
}

MaybeError CommandBuffer::RecordCopyTextureToTexture(CommandRecordingContext* context,
                                                     const CopyTextureToTextureCmd& copy) {
    return VORN_INTERNAL_ERROR("Texture copies are not recorded yet.");
}

MaybeError CommandBuffer::RecordCopyImageWithTemporaryBuffer(CommandRecordingContext* context,
                                                             const TextureCopy& source,
                                                             const TextureCopy& destination,
                                                             const WGPUExtent3D& copy_size) {
    return VORN_INTERNAL_ERROR("Texture copies are not recorded yet.");
}

}  // namespace vorn::native::vulkan
