// The Vulkan command buffer: records a finished command stream into the device's recording
// context, with the barriers and lazy clears that its passes need.

#include "vorn/native/vulkan/command_buffer_vk.h"

#include <array>
#include <cstring>
#include <vector>

#include "vorn/native/bind_group.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/bind_group_tracker_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/compute_pipeline_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/query_set_vk.h"
#include "vorn/native/vulkan/render_pass_cache_vk.h"
#include "vorn/native/vulkan/render_pipeline_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {
namespace {

// The downcast is unchecked, so the buffer must have been created by a Vulkan device; an object of
// another backend would be misread.
Buffer* ToVulkan(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

Texture* ToVulkan(TextureBase* texture) {
    return static_cast<Texture*>(texture);
}

// One zero dimension is enough to make a copy a no-op. The texture copies test this before
// touching resource state, because Vulkan does not accept regions with a zero extent.
bool IsEmpty(const WGPUExtent3D& size) {
    return size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0;
}

/// A copy that writes whole subresources initialises them; a partial one has the rest cleared
/// first.
MaybeError InitializeCopyDestination(CommandRecordingContext* context,
                                     const TextureCopy& destination,
                                     const WGPUExtent3D& copy_size,
                                     const SubresourceRange& range) {
    // `range` must be the subresources that this copy touches. The caller has to record the copy
    // afterwards, since the complete case marks contents as initialised before anything has been
    // written.
    Texture* texture = ToVulkan(destination.texture.Get());
    // For a complete write a clear would be wasted work, so the tracking state alone is updated. A
    // partial write cannot take this path: the untouched texels would count as initialised while
    // holding undefined memory.
    if (IsCompleteSubresourceCopiedTo(texture, copy_size, destination.mipLevel)) {
        texture->SetIsSubresourceContentInitialized(true, range);
        return {};
    }
    // The clear is recorded here, ahead of the copy, so the copied texels land on top of the
    // zeroes. It can change the texture's current usage, which is why callers transition to
    // CopyDst after this function.
    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
    return {};
}

/// The bits of `aspects`, one at a time, in ascending order.
template <typename F>
void ForEachAspect(Aspect aspects, F&& f) {
    // The counter is 8 bits wide, so shifting out of the top bit gives 0; the `bit != 0` test ends
    // the loop there instead of spinning. With aspects 0b0110, `f` receives 0b0010 and then
    // 0b0100.
    for (uint8_t bit = 1; bit != 0 && bit <= static_cast<uint8_t>(Aspect::CombinedDepthStencil);
         bit = static_cast<uint8_t>(bit << 1)) {
        if (HasAny(aspects, static_cast<Aspect>(bit))) {
            f(static_cast<Aspect>(bit));
        }
    }
}

/// One side of an image-to-image copy: 2D textures address layers, 3D textures depth slices.
VkImageSubresourceLayers ImageCopySide(const TextureCopy& copy,
                                       Aspect aspect,
                                       uint32_t depth,
                                       VkOffset3D* offset) {
    // With origin.z = 3 and depth = 2, a 2D texture gives baseArrayLayer 3, layerCount 2 and z
    // offset 0. A 3D texture gives layer 0, layerCount 1 and z offset 3, and the caller's extent
    // carries the depth of 2.
    bool is_2d = copy.texture->GetDimension() == WGPUTextureDimension_2D;
    VkImageSubresourceLayers layers = {};
    layers.aspectMask = VulkanAspectMask(aspect);
    layers.mipLevel = copy.mipLevel;
    layers.baseArrayLayer = is_2d ? copy.origin.z : 0;
    layers.layerCount = is_2d ? depth : 1;
    *offset = {static_cast<int32_t>(copy.origin.x), static_cast<int32_t>(copy.origin.y),
               copy.texture->GetDimension() == WGPUTextureDimension_3D
                   ? static_cast<int32_t>(copy.origin.z)
                   : 0};
    return layers;
}

// Like the other downcasts here, this relies on the query set belonging to the Vulkan backend.
VkQueryPool PoolOf(QuerySetBase* query_set) {
    return static_cast<QuerySet*>(query_set)->GetHandle();
}

/// Calls `run(first, count)` for each maximal run of set bits in [begin, end), in ascending order.
template <typename F>
void ForEachRunOfSetBits(const std::vector<bool>& bits, uint32_t begin, uint32_t end, F&& run) {
    // For bits 0,1,1,0,1 over [0, 5) the calls are run(1, 2) and run(4, 1). `end` must not exceed
    // bits.size(), as the elements are read without a bounds check. An empty interval or one
    // without set bits makes no call.
    uint32_t index = begin;
    while (index < end) {
        while (index < end && !bits[index]) {
            ++index;
        }
        uint32_t first = index;
        while (index < end && bits[index]) {
            ++index;
        }
        // The interval may end in clear bits; then the second scan finds nothing and an empty run
        // must not be reported, since Vulkan query commands need a count above zero.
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
    // Vulkan requires a query to be reset before it is written again, and forbids
    // vkCmdResetQueryPool inside a render pass. That is why render passes do not use this helper
    // and rely on the resets made by PrepareResourcesForRenderPass.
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
    // Skipping still has to advance the iterator past the record and its text. Otherwise the next
    // NextCommandId would read payload bytes as a command.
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
    // The stored text includes its terminator, so a length of 5 takes 6 characters from the
    // stream. Vulkan reads pLabelName up to that terminator.
    const char* text = iterator->NextData<char>(length + 1);
    VkDebugUtilsLabelEXT label = {};
    label.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT;
    label.pLabelName = text;
    // The structure was zeroed, so this makes the label colour opaque black.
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

// Makes the resources of one synchronisation scope ready for use: a render pass is one scope, a
// dispatch is another. Lazy clears are recorded right away, while barriers are gathered and issued
// in one call at the end. It must run outside a render pass instance, since the clears and these
// barriers are not allowed within one. On an error the gathered barriers are not recorded, so the
// caller has to abandon the recording.
MaybeError TransitionAndClearForSyncScope(Device* device,
                                          CommandRecordingContext* context,
                                          const SyncScopeResourceUsage& usage) {
    std::vector<VkBufferMemoryBarrier> buffer_barriers;
    std::vector<VkImageMemoryBarrier> image_barriers;
    // Both masks collect the stages of buffers and textures together, so the single barrier call
    // waits for the union of the sources and blocks the union of the destinations.
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;

    for (size_t index = 0; index < usage.buffers.size(); ++index) {
        Buffer* buffer = ToVulkan(usage.buffers[index]);
        // The clear comes before the barrier is computed: it is itself a write, and the barrier
        // has to start from the usage the clear leaves behind.
        buffer->EnsureDataInitialized(context);
        VkBufferMemoryBarrier barrier;
        // A false result means no barrier is needed for the new usage, and then `barrier` is not
        // used.
        if (buffer->ComputeUsageBarrier(context, usage.bufferUsages[index], &barrier,
                                        &source_stages, &destination_stages)) {
            buffer_barriers.push_back(barrier);
        }
    }
    for (size_t index = 0; index < usage.textures.size(); ++index) {
        Texture* texture = ToVulkan(usage.textures[index]);
        // Attachments are cleared by their load operations, which the frontend turned into
        // clears where the contents were never written. A 3D attachment is one slice of a level
        // whose contents are tracked as a whole: the rest of the level is cleared here.
        const bool is_3d = texture->GetDimension() == WGPUTextureDimension_3D;
        VORN_TRY(usage.textureUsages[index].Iterate(
            [&](const SubresourceRange& range, WGPUTextureUsageFlags texture_usage) -> MaybeError {
                // A 2D texture used as an attachment alone is left to its load operation. With
                // RenderAttachment and a sampling usage on the same range, other bits remain after
                // the mask and the contents are cleared here, because the shader could read them.
                if ((texture_usage & ~WGPUTextureUsage_RenderAttachment) != 0 ||
                    (is_3d && texture_usage != 0)) {
                    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                }
                return {};
            }));
        // Runs after the clears of this texture for the same reason as with buffers: the barriers
        // must start from the layout and access that a clear leaves.
        texture->CollectPassBarriers(context, usage.textureUsages[index], &image_barriers,
                                     &source_stages, &destination_stages);
    }

    // With nothing gathered the call is skipped, which avoids a needless stall and a barrier with
    // empty stage masks.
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

// Walks the finished command stream once and translates each record. The iterator is shared with
// RecordComputePass and RecordRenderPass: they go on from the record after the begin command and
// return having consumed the end command, so this loop sees just the commands between passes. A
// case must consume its own record and trailing data even when it records nothing, or the stream
// is misread from there on.
MaybeError CommandBuffer::RecordCommands(CommandRecordingContext* context) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    CommandIterator* commands = GetCommands();
    const CommandBufferResourceUsage& usages = GetResourceUsages();

    // Pass usages are matched by position: the second BeginRenderPass in the stream takes
    // usages.renderPasses[1]. A pass that failed to advance its counter would give later passes
    // the wrong barriers.
    size_t next_render_pass = 0;
    size_t next_compute_pass = 0;
    bool last_pass_was_render_pass = false;
    // A cached copy of the context's handle. It goes stale when the recording context is split, so
    // the split below has to refresh it.
    VkCommandBuffer command_buffer = context->commandBuffer;

    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginComputePass: {
                auto* cmd = commands->NextCommand<BeginComputePassCmd>();
                // With the toggle on, a compute pass that follows a render pass starts in a new
                // command buffer. The flag is cleared after a split, so two compute passes in a
                // row after one render pass cause a single split.
                if (last_pass_was_render_pass &&
                    device->IsToggleEnabled(
                        Toggle::VulkanSplitCommandBufferOnComputePassAfterRenderPass)) {
                    VORN_TRY(device->SplitRecordingContext(context));
                    // Without this reload, later copies and timestamps in this loop would go on
                    // recording into the handle from before the split.
                    command_buffer = context->commandBuffer;
                    last_pass_was_render_pass = false;
                }
                VORN_TRY(RecordComputePass(context, cmd, usages.computePasses[next_compute_pass]));
                ++next_compute_pass;
                break;
            }
            case Command::BeginRenderPass: {
                auto* cmd = commands->NextCommand<BeginRenderPassCmd>();
                // Barriers, lazy clears and query resets are forbidden or restricted inside a
                // Vulkan render pass instance, so they are recorded for the whole pass before
                // RecordRenderPass begins it.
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
                // Vulkan requires a fill size above zero, so an empty clear ends here, after its
                // record has been consumed.
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToVulkan(cmd->buffer.Get());
                // A true result means the lazy initialisation has already zeroed the buffer, this
                // range included, so a second fill would be redundant.
                if (!buffer->EnsureDataInitializedAsDestination(context, cmd->offset, cmd->size)) {
                    buffer->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
                    fn.CmdFillBuffer(command_buffer, buffer->GetHandle(), cmd->offset, cmd->size,
                                     0);
                }
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                // VkBufferCopy does not allow a size of zero. Leaving here also keeps the usage
                // state of both buffers untouched.
                if (cmd->size == 0) {
                    break;
                }
                Buffer* source = ToVulkan(cmd->source.Get());
                Buffer* destination = ToVulkan(cmd->destination.Get());
                // Initialisation of both sides is recorded before the transitions, because a lazy
                // clear is a write of its own and would leave a buffer in a usage other than the
                // one the copy needs.
                source->EnsureDataInitialized(context);
                // The destination gets its range passed in, so that a copy over the whole buffer
                // can stand in for the clear.
                destination->EnsureDataInitializedAsDestination(context, cmd->destinationOffset,
                                                                cmd->size);
                source->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
                destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
                VkBufferCopy region = {cmd->sourceOffset, cmd->destinationOffset, cmd->size};
                fn.CmdCopyBuffer(command_buffer, source->GetHandle(), destination->GetHandle(), 1,
                                 &region);
                break;
            }
            case Command::CopyBufferToTexture: {
                auto* copy = commands->NextCommand<CopyBufferToTextureCmd>();
                if (IsEmpty(copy->copySize)) {
                    break;
                }
                Buffer* buffer = ToVulkan(copy->source.buffer.Get());
                Texture* texture = ToVulkan(copy->destination.texture.Get());
                // A buffer that was never written must read as zeroes, so the source is cleared
                // before the texture receives its bytes.
                buffer->EnsureDataInitialized(context);
                VkBufferImageCopy region =
                    ComputeBufferImageCopyRegion(copy->source, copy->destination, copy->copySize);
                SubresourceRange range =
                    GetSubresourcesAffectedByCopy(copy->destination, copy->copySize);
                // Has to precede the transition to CopyDst below: a partial copy may clear the
                // texture first, and the clear can leave it in another layout than the one given
                // to CmdCopyBufferToImage.
                VORN_TRY(
                    InitializeCopyDestination(context, copy->destination, copy->copySize, range));
                buffer->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
                texture->RecordUsageTransition(context, WGPUTextureUsage_CopyDst, range);
                fn.CmdCopyBufferToImage(command_buffer, buffer->GetHandle(), texture->GetVkImage(),
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
                break;
            }
            case Command::CopyTextureToBuffer: {
                auto* copy = commands->NextCommand<CopyTextureToBufferCmd>();
                if (IsEmpty(copy->copySize)) {
                    break;
                }
                Texture* texture = ToVulkan(copy->source.texture.Get());
                Buffer* buffer = ToVulkan(copy->destination.buffer.Get());
                // This overload takes the copy record itself, since the bytes written depend on
                // the row and image layout of the copy rather than on one plain offset and size.
                buffer->EnsureDataInitializedAsDestination(context, copy);
                // The buffer side comes first in the arguments whichever way the data flows, so
                // here the destination is passed before the source.
                VkBufferImageCopy region =
                    ComputeBufferImageCopyRegion(copy->destination, copy->source, copy->copySize);
                SubresourceRange range =
                    GetSubresourcesAffectedByCopy(copy->source, copy->copySize);
                VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                // Vulkan requires the layout named in the copy command to be the layout the image
                // is in at that time, so this transition and the layout argument below have to
                // stay in agreement.
                texture->RecordUsageTransition(context, WGPUTextureUsage_CopySrc, range);
                buffer->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
                fn.CmdCopyImageToBuffer(command_buffer, texture->GetVkImage(),
                                        VK_IMAGE_LAYOUT_GENERAL, buffer->GetHandle(), 1, &region);
                break;
            }
            case Command::CopyTextureToTexture:
                VORN_TRY(RecordCopyTextureToTexture(
                    context, *commands->NextCommand<CopyTextureToTextureCmd>()));
                break;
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
                // The payload is taken before the size is tested, to keep the iterator in step for
                // empty writes too.
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size != 0) {
                    VORN_TRY(RecordWriteBuffer(context, *cmd, data));
                }
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                // This case is reached between passes, where resetting the query next to its write
                // is allowed.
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

// Records what a render pass needs before it begins. Render passes have one usage scope for their
// whole length, unlike compute passes, where each dispatch has its own.
MaybeError CommandBuffer::PrepareResourcesForRenderPass(CommandRecordingContext* context,
                                                        const RenderPassResourceUsage& usage) {
    Device* device = GetVulkanDevice();
    VORN_TRY(TransitionAndClearForSyncScope(device, context, usage));
    // Queries written inside the pass are reset before it begins, one reset per run.
    const VulkanFunctions& fn = device->GetFunctions();
    // querySets and queryAvailabilities are parallel arrays: entry `index` of the second tells
    // which queries of that set the pass writes. Queries outside those bits keep their earlier
    // results, so they must not be reset.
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

// Writes one 64-bit value for each query in the range. Unavailable queries are covered by a zero
// fill, available ones are then copied over it. Take firstQuery 4, queryCount 4, destinationOffset
// 256 and queries 4, 5 and 7 available: the fill covers 32 bytes from 256, then two queries are
// copied to 256 and one to 280.
void CommandBuffer::RecordResolveQuerySet(CommandRecordingContext* context,
                                          const ResolveQuerySetCmd& cmd) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    Buffer* destination = ToVulkan(cmd.destination.Get());
    QuerySetBase* query_set = cmd.querySet.Get();
    // The count is widened before multiplying; in 32 bits the product would wrap from 2^29 queries
    // on.
    const uint64_t size = uint64_t{cmd.queryCount} * sizeof(uint64_t);
    const uint32_t end = cmd.firstQuery + cmd.queryCount;

    // Done first, so that a lazy clear of the buffer cannot be recorded after the results and wipe
    // them.
    destination->EnsureDataInitializedAsDestination(context, cmd.destinationOffset, size);

    // Unavailable queries read as zero.
    const std::vector<bool>& available = query_set->GetQueryAvailability();
    bool all_available = true;
    for (uint32_t query = cmd.firstQuery; query < end; ++query) {
        all_available = all_available && available[query];
    }
    // The toggle forces the fill even when every query in the range is available; the copies below
    // then overwrite all of it.
    if (!all_available || device->IsToggleEnabled(Toggle::ClearBufferBeforeResolveQueries)) {
        destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        fn.CmdFillBuffer(context->commandBuffer, destination->GetHandle(), cmd.destinationOffset,
                         size, 0);
    }

    // This transition after the fill orders the copies behind it. Without it the zeroes could land
    // on top of the results.
    destination->RecordUsageTransition(context, WGPUBufferUsage_QueryResolve);
    VkQueryPool pool = PoolOf(query_set);
    // Going run by run keeps unavailable queries out of the copy. This matters for the WAIT flag
    // below, as waiting on a query that was never written might not end.
    ForEachRunOfSetBits(available, cmd.firstQuery, end, [&](uint32_t first, uint32_t count) {
        // Offsets are relative to firstQuery, not to the start of the run, so gaps between runs
        // keep their place: query 7 with firstQuery 4 lands 3 * 8 = 24 bytes in.
        uint64_t offset = cmd.destinationOffset + uint64_t{first - cmd.firstQuery} * 8;
        fn.CmdCopyQueryPoolResults(context->commandBuffer, pool, first, count,
                                   destination->GetHandle(), offset, sizeof(uint64_t),
                                   VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    });
}

// Data embedded in the command stream goes to the GPU in two steps: it is copied to staging memory
// now, on the CPU, and a buffer copy is recorded that moves it when the commands execute. This
// keeps the write in order with the commands around it.
MaybeError CommandBuffer::RecordWriteBuffer(CommandRecordingContext* context,
                                            const WriteBufferCmd& cmd,
                                            const uint8_t* data) {
    Device* device = GetVulkanDevice();
    // The allocation is tied to the pending command serial, the submission that is being recorded,
    // since the staging bytes must stay intact until the GPU has read them.
    VORN_TRY_ASSIGN(UploadAllocation upload,
                    device->GetDynamicUploader()->Allocate(
                        cmd.size, device->GetPendingCommandSerial(), sizeof(uint32_t)));
    std::memcpy(upload.mappedPointer, data, cmd.size);

    Buffer* destination = ToVulkan(cmd.buffer.Get());
    // The lazy clear, if one is needed, is recorded before the transition and the copy, so it
    // cannot erase the bytes written here.
    destination->EnsureDataInitializedAsDestination(context, cmd.offset, cmd.size);
    destination->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    VkBufferCopy region = {upload.startOffset, cmd.offset, cmd.size};
    device->GetFunctions().CmdCopyBuffer(context->commandBuffer,
                                         ToVulkan(upload.stagingBuffer)->GetHandle(),
                                         destination->GetHandle(), 1, &region);
    return {};
}

// Records from just after the begin command up to and including the end command. Barriers are made
// per dispatch, because a compute pass may write a buffer in one dispatch and read it in the next.
// The bind and pipeline state is held in a local tracker, so nothing carries over to another pass.
MaybeError CommandBuffer::RecordComputePass(CommandRecordingContext* context,
                                            BeginComputePassCmd* compute_pass,
                                            const ComputePassResourceUsage& usage) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    CommandIterator* commands = GetCommands();
    // Read from the context on entry, after RecordCommands has done its possible split, and valid
    // for the whole pass since nothing in it splits again.
    VkCommandBuffer command_buffer = context->commandBuffer;
    const PassTimestampWrites& timestamps = compute_pass->timestampWrites;
    // kUndefinedIndex marks a pass without a begin timestamp. The query set is touched just when
    // an index is given, so it may be null otherwise.
    if (timestamps.beginningOfPassWriteIndex != kUndefinedIndex) {
        RecordResetAndWriteTimestamp(fn, command_buffer, timestamps.querySet.Get(),
                                     timestamps.beginningOfPassWriteIndex);
    }

    BindGroupTracker bind_groups;
    // Direct and indirect dispatches share this counter: the third dispatch of the pass, of either
    // kind, takes dispatchUsages[2].
    size_t next_dispatch = 0;
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::Dispatch: {
                auto* dispatch = commands->NextCommand<DispatchCmd>();
                // Comes before the bind groups are applied and the dispatch is recorded, so that
                // the shader sees earlier writes and initialised contents.
                VORN_TRY(TransitionAndClearForSyncScope(device, context,
                                                        usage.dispatchUsages[next_dispatch]));
                ++next_dispatch;
                // Bind groups are bound here rather than when they are set, because the binding
                // depends on the layout of the pipeline in use at the dispatch.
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
            // The one successful way out of this function. The end timestamp is written after all
            // the work of the pass, and the iterator is left at the command that follows.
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
                // The tracker has to learn of a new pipeline, as its layout decides which of the
                // groups already set can be applied.
                bind_groups.OnSetPipeline(pipeline);
                break;
            }
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                // Dynamic offsets follow the record in the stream only when there are some, so
                // NextData must not be called for a count of zero. The pointer refers to the
                // stream's own memory.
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
                // Debug commands keep their text in the stream; RecordDebugCommand consumes it, as
                // SkipCommand does for other records.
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

namespace {

/// The view a framebuffer takes for a colour attachment. Framebuffers take no 3D views: a slice
/// of a 3D texture gets a 2D view of its own, used by this submission only.
ResultOrError<VkImageView> GetColorAttachmentView(Device* device,
                                                  const ColorAttachmentRecord& color) {
    TextureViewBase* view = color.view.Get();
    // Views that are not 3D already fit a framebuffer, so their existing handle is returned and no
    // object is created.
    if (view->GetDimension() != WGPUTextureViewDimension_3D) {
        return static_cast<TextureView*>(view)->GetVkImageView();
    }
    // Zeroed fields matter here: zero in the component mapping is the identity swizzle, which
    // framebuffer attachments require.
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = ToVulkan(view->GetTexture())->GetVkImage();
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = ToVkFormat(device, view->GetFormat().format);
    // For a 2D view of a 3D image Vulkan counts depth slices as array layers. With depthSlice 5 on
    // mip level 1, the range is level 1, one level, layer 5, one layer.
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, view->GetBaseMipLevel(), 1,
                             color.depthSlice, 1};
    VkImageView slice = VK_NULL_HANDLE;
    VORN_CHECK_VK_SUCCESS(
        device->GetFunctions().CreateImageView(device->GetVkDevice(), &info, nullptr, &slice),
        "CreateImageView");
    // The view is handed over at once, before the command buffer that uses it is submitted. The
    // deleter holds the deletion back until the GPU is finished, so the handle can still be used
    // for the framebuffer.
    device->GetFencedDeleter()->DeleteWhenUnused(slice);
    return slice;
}

}  // namespace

// Gets a VkRenderPass that matches the attachments from the cache, builds a framebuffer for it and
// begins the pass. The same slots are walked twice, first for the cache query and then for the
// views. Both walks must agree on which attachments exist, or the framebuffer does not fit the
// render pass.
MaybeError CommandBuffer::RecordBeginRenderPass(CommandRecordingContext* context,
                                                BeginRenderPassCmd* render_pass) {
    Device* device = GetVulkanDevice();
    const AttachmentState* attachments = render_pass->attachmentState.Get();
    const ColorAttachmentMask color_mask = attachments->GetColorAttachmentsMask();

    RenderPassCacheQuery query;
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        // Slots may be sparse, for instance 0 and 2 without 1. The record of an unused slot must
        // not be read, as its view may be null.
        if (!color_mask[slot]) {
            continue;
        }
        const ColorAttachmentRecord& color = render_pass->colorAttachments[slot];
        // Only properties that shape the render pass go into the query. Sizes and clear values
        // stay out, so passes that differ just in those can share one cached render pass.
        query.SetColor(slot, color.view->GetFormat().format, static_cast<WGPULoadOp>(color.loadOp),
                       static_cast<WGPUStoreOp>(color.storeOp), color.resolveTarget != nullptr);
    }
    const DepthStencilAttachmentRecord& depth_stencil = render_pass->depthStencilAttachment;
    if (attachments->HasDepthStencilAttachment()) {
        // The format comes from the texture rather than the view: a view may select one aspect,
        // while the attachment has the full depth-stencil format.
        query.SetDepthStencil(depth_stencil.view->GetTexture()->GetFormat().format,
                              static_cast<WGPULoadOp>(depth_stencil.depthLoadOp),
                              static_cast<WGPUStoreOp>(depth_stencil.depthStoreOp),
                              static_cast<WGPULoadOp>(depth_stencil.stencilLoadOp),
                              static_cast<WGPUStoreOp>(depth_stencil.stencilStoreOp),
                              depth_stencil.depthReadOnly || depth_stencil.stencilReadOnly);
    }
    query.SetSampleCount(attachments->GetSampleCount());
    VORN_TRY_ASSIGN(VkRenderPass vk_render_pass,
                    device->GetRenderPassCache()->GetRenderPass(query));

    // Colour attachments, then depth-stencil, then resolve targets: the order of the cached
    // render pass's attachments.
    std::array<VkImageView, kMaxColorAttachments * 2 + 1> views;
    // Room for a colour and a resolve view per slot plus one depth-stencil view. Clear values use
    // the same indices as the views and start as zero, so entries that are not filled in are still
    // defined.
    std::array<VkClearValue, kMaxColorAttachments* 2 + 1> clear_values = {};
    uint32_t count = 0;
    // Used slots are packed without gaps. With colour slots 0 and 2, a depth-stencil attachment
    // and a resolve target on slot 2, the views are colour 0, colour 2, depth-stencil and resolve
    // 2, and `count` ends at 4.
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (!color_mask[slot]) {
            continue;
        }
        const ColorAttachmentRecord& color = render_pass->colorAttachments[slot];
        VORN_TRY_ASSIGN(views[count], GetColorAttachmentView(device, color));
        VkClearColorValue& clear = clear_values[count].color;
        // VkClearColorValue is a union, so the member written has to match the numeric type of the
        // format. Float bits in an integer attachment would clear it to an unrelated number.
        switch (color.view->GetFormat().GetAspectInfo(Aspect::Color).baseType) {
            case TextureComponentType::Float: {
                std::array<float, 4> value = ToFloatColor(color.clearColor);
                std::memcpy(clear.float32, value.data(), sizeof(clear.float32));
                break;
            }
            case TextureComponentType::Sint: {
                std::array<int32_t, 4> value = ToInt32Color(color.clearColor);
                std::memcpy(clear.int32, value.data(), sizeof(clear.int32));
                break;
            }
            case TextureComponentType::Uint: {
                std::array<uint32_t, 4> value = ToUInt32Color(color.clearColor);
                std::memcpy(clear.uint32, value.data(), sizeof(clear.uint32));
                break;
            }
        }
        ++count;
    }
    // `count` is now the number of colour attachments, and the depth-stencil view takes that
    // index.
    if (attachments->HasDepthStencilAttachment()) {
        views[count] = static_cast<TextureView*>(depth_stencil.view.Get())->GetVkImageView();
        clear_values[count].depthStencil = {depth_stencil.clearDepth, depth_stencil.clearStencil};
        ++count;
    }
    // A second loop over the slots is needed because resolve targets come after the depth-stencil
    // view; adding them in the first loop would break the order.
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        const ColorAttachmentRecord& color = render_pass->colorAttachments[slot];
        if (color_mask[slot] && color.resolveTarget != nullptr) {
            views[count] = static_cast<TextureView*>(color.resolveTarget.Get())->GetVkImageView();
            ++count;
        }
    }

    VkFramebufferCreateInfo framebuffer_info = {};
    framebuffer_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer_info.renderPass = vk_render_pass;
    framebuffer_info.attachmentCount = count;
    framebuffer_info.pAttachments = views.data();
    framebuffer_info.width = render_pass->width;
    framebuffer_info.height = render_pass->height;
    // Attachments are bound as single layers; even a slice of a 3D texture has a view with one
    // layer.
    framebuffer_info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const VulkanFunctions& fn = device->GetFunctions();
    VORN_CHECK_VK_SUCCESS(
        fn.CreateFramebuffer(device->GetVkDevice(), &framebuffer_info, nullptr, &framebuffer),
        "CreateFramebuffer");
    // Used by this submission only.
    device->GetFencedDeleter()->DeleteWhenUnused(framebuffer);

    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = vk_render_pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {render_pass->width, render_pass->height}};
    // The count covers resolve targets as well. Vulkan indexes clear values by attachment and
    // ignores those of attachments that are not cleared.
    begin.clearValueCount = count;
    begin.pClearValues = clear_values.data();
    // Inline contents fit the way bundles are handled: their commands are replayed into this same
    // command buffer, not executed as secondary ones.
    fn.CmdBeginRenderPass(context->commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    return {};
}

namespace {

/// The fragment depth clamp range, which pipelines compiled with depth clamping read from their
/// push constants.
struct DepthClampRange {
    float minimum = 0.0f;
    float maximum = 1.0f;
    // True while the current range has not been pushed. It starts true so that the first pipeline
    // bound in a pass receives the default range of 0 to 1.
    bool dirty = true;
    // The most recently bound pipeline, which is not owned here. It is null until one is set, and
    // its layout is needed to push.
    RenderPipeline* pipeline = nullptr;

    // Called both when a pipeline is bound and when the viewport changes, since the two can come
    // in either order. Whichever comes second makes the push: a viewport set before the first
    // pipeline leaves the range dirty, and binding the pipeline then sends it.
    void Push(const VulkanFunctions& fn, VkCommandBuffer commands) {
        if (!dirty || pipeline == nullptr) {
            return;
        }
        // Two floats, 8 bytes, go at offset 0 with the minimum first. The shader reads them by
        // position, so the order is part of the contract.
        const float range[2] = {minimum, maximum};
        fn.CmdPushConstants(commands,
                            static_cast<PipelineLayout*>(pipeline->GetLayout())->GetHandle(),
                            VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(range), range);
        dirty = false;
    }
};

/// The commands that render passes and render bundles share.
void RecordRenderCommand(Device* device,
                         CommandRecordingContext* context,
                         CommandIterator* commands,
                         Command type,
                         BindGroupTracker* bind_groups,
                         DepthClampRange* depth_clamp) {
    // The tracker and the clamp range belong to the calling pass, so what a bundle binds stays
    // known when the pass goes on. `commands` is either the pass's own iterator or that of a
    // bundle, and one record with its data is consumed from it per call.
    const VulkanFunctions& fn = device->GetFunctions();
    VkCommandBuffer command_buffer = context->commandBuffer;
    switch (type) {
        case Command::Draw: {
            auto* draw = commands->NextCommand<DrawCmd>();
            // Groups are applied at draw time, once the pipeline and the groups set so far are
            // known. No barrier is made here, because the whole pass was prepared before it began.
            bind_groups->Apply(fn, context, VK_PIPELINE_BIND_POINT_GRAPHICS);
            fn.CmdDraw(command_buffer, draw->vertexCount, draw->instanceCount, draw->firstVertex,
                       draw->firstInstance);
            break;
        }
        case Command::DrawIndexed: {
            auto* draw = commands->NextCommand<DrawIndexedCmd>();
            bind_groups->Apply(fn, context, VK_PIPELINE_BIND_POINT_GRAPHICS);
            fn.CmdDrawIndexed(command_buffer, draw->indexCount, draw->instanceCount,
                              draw->firstIndex, draw->baseVertex, draw->firstInstance);
            break;
        }
        case Command::DrawIndirect: {
            auto* draw = commands->NextCommand<DrawIndirectCmd>();
            bind_groups->Apply(fn, context, VK_PIPELINE_BIND_POINT_GRAPHICS);
            // The count of 1 makes it a single draw, in which case Vulkan ignores the stride, so 0
            // is fine.
            fn.CmdDrawIndirect(command_buffer, ToVulkan(draw->indirectBuffer.Get())->GetHandle(),
                               draw->indirectOffset, 1, 0);
            break;
        }
        case Command::DrawIndexedIndirect: {
            auto* draw = commands->NextCommand<DrawIndexedIndirectCmd>();
            bind_groups->Apply(fn, context, VK_PIPELINE_BIND_POINT_GRAPHICS);
            fn.CmdDrawIndexedIndirect(command_buffer,
                                      ToVulkan(draw->indirectBuffer.Get())->GetHandle(),
                                      draw->indirectOffset, 1, 0);
            break;
        }
        case Command::InsertDebugMarker:
        case Command::PopDebugGroup:
        case Command::PushDebugGroup:
            RecordDebugCommand(device, command_buffer, commands, type);
            break;
        case Command::SetRenderPipeline: {
            auto* cmd = commands->NextCommand<SetRenderPipelineCmd>();
            auto* pipeline = static_cast<RenderPipeline*>(cmd->pipeline.Get());
            fn.CmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                               pipeline->GetHandle());
            // The pipeline must be stored before Push below, which takes the layout from it and
            // does nothing while it is null.
            depth_clamp->pipeline = pipeline;
            bind_groups->OnSetPipeline(pipeline);
            depth_clamp->Push(fn, command_buffer);
            break;
        }
        case Command::SetBindGroup: {
            auto* cmd = commands->NextCommand<SetBindGroupCmd>();
            // As in compute passes, the offsets are in the stream just when their count is not
            // zero.
            const uint32_t* offsets = cmd->dynamicOffsetCount != 0
                                          ? commands->NextData<uint32_t>(cmd->dynamicOffsetCount)
                                          : nullptr;
            bind_groups->OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount,
                                        offsets);
            break;
        }
        case Command::SetIndexBuffer: {
            auto* cmd = commands->NextCommand<SetIndexBufferCmd>();
            fn.CmdBindIndexBuffer(command_buffer, ToVulkan(cmd->buffer.Get())->GetHandle(),
                                  cmd->offset,
                                  cmd->format == WGPUIndexFormat_Uint16 ? VK_INDEX_TYPE_UINT16
                                                                        : VK_INDEX_TYPE_UINT32);
            break;
        }
        case Command::SetVertexBuffer: {
            auto* cmd = commands->NextCommand<SetVertexBufferCmd>();
            // The handle and offset are copied into locals because vkCmdBindVertexBuffers takes
            // arrays; one slot is bound, so the address of a single value serves as the array.
            VkBuffer buffer = ToVulkan(cmd->buffer.Get())->GetHandle();
            VkDeviceSize offset = cmd->offset;
            fn.CmdBindVertexBuffers(command_buffer, cmd->slot, 1, &buffer, &offset);
            break;
        }
        default:
            // Nothing else is recorded in render passes and bundles.
            SkipCommand(commands, type);
            break;
    }
}

}  // namespace

// Begins the pass, sets default dynamic state, then replays records up to and including
// EndRenderPass. PrepareResourcesForRenderPass must have run before, as no barrier, clear or query
// reset is recorded from here on. If the begin fails, nothing of the pass body is recorded and the
// error goes up.
MaybeError CommandBuffer::RecordRenderPass(CommandRecordingContext* context,
                                           BeginRenderPassCmd* render_pass) {
    VORN_TRY(RecordBeginRenderPass(context, render_pass));
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    VkCommandBuffer command_buffer = context->commandBuffer;
    // Queries written inside the pass were reset before it began.
    const PassTimestampWrites& timestamps = render_pass->timestampWrites;
    // Written directly, without the reset helper, because a reset is not allowed inside the pass.
    if (timestamps.beginningOfPassWriteIndex != kUndefinedIndex) {
        fn.CmdWriteTimestamp(command_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             PoolOf(timestamps.querySet.Get()),
                             timestamps.beginningOfPassWriteIndex);
    }

    // A complete default dynamic state; the viewport is flipped so that y points down.
    const float width = static_cast<float>(render_pass->width);
    const float height = static_cast<float>(render_pass->height);
    // Vulkan wants dynamic state to be set before a draw that depends on it. Setting it once per
    // pass lets a pass draw without setting a viewport, scissor, blend constant or stencil
    // reference of its own.
    fn.CmdSetLineWidth(command_buffer, 1.0f);
    fn.CmdSetDepthBounds(command_buffer, 0.0f, 1.0f);
    fn.CmdSetStencilReference(command_buffer, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    const float blend_constants[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    fn.CmdSetBlendConstants(command_buffer, blend_constants);
    // For an 800 by 600 pass this is y = 600 with height -600, so the range still covers rows 0 to
    // 600, only walked from the bottom. A negative height must go together with the shifted
    // origin, or the image would fall outside the target.
    VkViewport viewport = {0.0f, height, width, -height, 0.0f, 1.0f};
    fn.CmdSetViewport(command_buffer, 0, 1, &viewport);
    VkRect2D scissor = {{0, 0}, {render_pass->width, render_pass->height}};
    fn.CmdSetScissor(command_buffer, 0, 1, &scissor);

    // Both start fresh for each pass, as do the defaults above, so no state from an earlier pass
    // can leak in.
    BindGroupTracker bind_groups;
    DepthClampRange depth_clamp;
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginOcclusionQuery: {
                auto* cmd = commands->NextCommand<BeginOcclusionQueryCmd>();
                // Flags of 0 ask for no precise count, so the result tells whether samples passed,
                // not reliably how many.
                fn.CmdBeginQuery(command_buffer, PoolOf(cmd->querySet.Get()), cmd->queryIndex, 0);
                break;
            }
            case Command::EndOcclusionQuery: {
                auto* cmd = commands->NextCommand<EndOcclusionQueryCmd>();
                fn.CmdEndQuery(command_buffer, PoolOf(cmd->querySet.Get()), cmd->queryIndex);
                break;
            }
            // The end timestamp is written while the render pass is still open, then the pass is
            // closed. Returning here leaves the iterator on the first command after the pass.
            case Command::EndRenderPass:
                commands->NextCommand<EndRenderPassCmd>();
                if (timestamps.endOfPassWriteIndex != kUndefinedIndex) {
                    fn.CmdWriteTimestamp(command_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                         PoolOf(timestamps.querySet.Get()),
                                         timestamps.endOfPassWriteIndex);
                }
                fn.CmdEndRenderPass(command_buffer);
                return {};
            case Command::ExecuteBundles: {
                auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
                // The bundle references lie in the stream behind the record and must be taken even
                // when the count is zero, to keep the iterator in step.
                auto* bundles = commands->NextData<Ref<RenderBundleBase>>(cmd->count);
                // State carries over between bundles and to what follows them.
                for (uint32_t index = 0; index < cmd->count; ++index) {
                    CommandIterator* bundle = bundles[index]->GetCommands();
                    // A bundle may have been replayed before, in this pass or another, which
                    // leaves its iterator at the end. Without the rewind a second run would record
                    // nothing.
                    bundle->Reset();
                    Command bundle_type;
                    while (bundle->NextCommandId(&bundle_type)) {
                        // Sharing the pass's tracker keeps it in line with what the command buffer
                        // has bound; a separate one for each bundle would leave the pass with
                        // outdated knowledge of its bindings.
                        RecordRenderCommand(device, context, bundle, bundle_type, &bind_groups,
                                            &depth_clamp);
                    }
                }
                break;
            }
            case Command::SetStencilReference: {
                auto* cmd = commands->NextCommand<SetStencilReferenceCmd>();
                fn.CmdSetStencilReference(command_buffer, VK_STENCIL_FACE_FRONT_AND_BACK,
                                          cmd->reference);
                break;
            }
            case Command::SetViewport: {
                auto* cmd = commands->NextCommand<SetViewportCmd>();
                // Same flip as the default viewport: y = 10 with height 100 becomes y = 110 with
                // height -100, which covers rows 10 to 110.
                VkViewport flipped = {cmd->x,       cmd->y + cmd->height, cmd->width,
                                      -cmd->height, cmd->minDepth,        cmd->maxDepth};
                // Vulkan needs a positive width; an empty viewport draws nothing either way.
                if (cmd->width == 0) {
                    // A width of 1 satisfies Vulkan, and a height of 0 keeps the area empty.
                    // Setting x to 0 keeps the replaced horizontal range within bounds.
                    flipped.x = 0;
                    flipped.width = 1;
                    flipped.height = 0;
                }
                fn.CmdSetViewport(command_buffer, 0, 1, &flipped);
                // The clamp range follows the viewport's depth range, also for an empty viewport.
                depth_clamp.minimum = cmd->minDepth;
                depth_clamp.maximum = cmd->maxDepth;
                depth_clamp.dirty = true;
                // Sends the range right away if a pipeline is bound; if not, it stays dirty and
                // goes out with the next SetRenderPipeline.
                depth_clamp.Push(fn, command_buffer);
                break;
            }
            case Command::SetScissorRect: {
                auto* cmd = commands->NextCommand<SetScissorRectCmd>();
                VkRect2D rect = {{static_cast<int32_t>(cmd->x), static_cast<int32_t>(cmd->y)},
                                 {cmd->width, cmd->height}};
                fn.CmdSetScissor(command_buffer, 0, 1, &rect);
                break;
            }
            case Command::SetBlendConstant: {
                auto* cmd = commands->NextCommand<SetBlendConstantCmd>();
                // The components are narrowed to the floats that Vulkan takes.
                const float constants[4] = {
                    static_cast<float>(cmd->red), static_cast<float>(cmd->green),
                    static_cast<float>(cmd->blue), static_cast<float>(cmd->alpha)};
                fn.CmdSetBlendConstants(command_buffer, constants);
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                fn.CmdWriteTimestamp(command_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     PoolOf(cmd->querySet.Get()), cmd->queryIndex);
                break;
            }
            default:
                // Commands that may also appear in bundles go through the shared function, with
                // the pass's own iterator as the source.
                RecordRenderCommand(device, context, commands, type, &bind_groups, &depth_clamp);
                break;
        }
    }
    // The encoder always closes its passes.
    return VORN_INTERNAL_ERROR("A render pass has no end.");
}

// Prepares both textures, then copies directly from image to image, or through a buffer when the
// toggle asks for it and the clamped extents differ. The initialisation and transitions made here
// serve both ways, so RecordCopyImageWithTemporaryBuffer does not repeat them.
MaybeError CommandBuffer::RecordCopyTextureToTexture(CommandRecordingContext* context,
                                                     const CopyTextureToTextureCmd& copy) {
    // Returning early leaves the initialisation state alone; an empty copy writes nothing that
    // could be marked as initialised.
    if (IsEmpty(copy.copySize)) {
        return {};
    }
    Device* device = GetVulkanDevice();
    Texture* source = ToVulkan(copy.source.texture.Get());
    Texture* destination = ToVulkan(copy.destination.texture.Get());
    SubresourceRange source_range = GetSubresourcesAffectedByCopy(copy.source, copy.copySize);
    SubresourceRange destination_range =
        GetSubresourcesAffectedByCopy(copy.destination, copy.copySize);

    // Both sides are initialised before either transition. A clear recorded between a transition
    // and the copy could put a texture in a layout that the copy does not name.
    VORN_TRY(source->EnsureSubresourceContentInitialized(context, source_range));
    VORN_TRY(
        InitializeCopyDestination(context, copy.destination, copy.copySize, destination_range));
    source->RecordUsageTransition(context, WGPUTextureUsage_CopySrc, source_range);
    destination->RecordUsageTransition(context, WGPUTextureUsage_CopyDst, destination_range);

    // A compressed copy whose extent is clamped differently at the two ends (a partial block at
    // one end of a mip level only) goes through a buffer.
    WGPUExtent3D source_extent = ComputeTextureCopyExtent(copy.source, copy.copySize);
    // An example with 4x4 blocks: a 16x16 copy keeps 16x16 at a source level of that size, but is
    // clamped to 15x15 at a destination level of 15x15.
    WGPUExtent3D destination_extent = ComputeTextureCopyExtent(copy.destination, copy.copySize);
    if (device->IsToggleEnabled(Toggle::UseTemporaryBufferInCompressedTextureToTextureCopy) &&
        source->GetFormat().isCompressed &&
        (source_extent.width != destination_extent.width ||
         source_extent.height != destination_extent.height ||
         source_extent.depthOrArrayLayers != destination_extent.depthOrArrayLayers)) {
        VORN_TRY(RecordCopyImageWithTemporaryBuffer(context, copy.source, copy.destination,
                                                    copy.copySize));
        return {};
    }

    // If one side is 3D, the extent has to carry the depth, even when the other side is 2D and
    // expresses the same number as a layer count.
    bool any_3d = source->GetDimension() == WGPUTextureDimension_3D ||
                  destination->GetDimension() == WGPUTextureDimension_3D;
    const uint32_t depth = copy.copySize.depthOrArrayLayers;
    // One region is recorded per aspect, so depth and stencil of a combined format are copied by
    // two commands. The destination uses the aspect bits of the source.
    ForEachAspect(copy.source.aspect, [&](Aspect aspect) {
        VkImageCopy region = {};
        region.srcSubresource = ImageCopySide(copy.source, aspect, depth, &region.srcOffset);
        region.dstSubresource = ImageCopySide(copy.destination, aspect, depth, &region.dstOffset);
        // Copying 4 layers between two 2D textures gives an extent depth of 1 with layerCount 4.
        // With a 3D texture on one side the depth is 4, and the 3D side has layerCount 1.
        region.extent = {destination_extent.width, destination_extent.height, any_3d ? depth : 1};
        device->GetFunctions().CmdCopyImage(context->commandBuffer, source->GetVkImage(),
                                            VK_IMAGE_LAYOUT_GENERAL, destination->GetVkImage(),
                                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    });
    return {};
}

// Copies image to buffer, then buffer to image, so that each half can use the extent clamped for
// its own texture. Both textures must already be initialised and in their copy usages, as the
// caller ensures, and the aspect has to be one with a block description.
MaybeError CommandBuffer::RecordCopyImageWithTemporaryBuffer(CommandRecordingContext* context,
                                                             const TextureCopy& source,
                                                             const TextureCopy& destination,
                                                             const WGPUExtent3D& copy_size) {
    Device* device = GetVulkanDevice();
    // Sizes are counted in blocks, not texels. With 4x4 blocks of 16 bytes, an 8x8 copy of one
    // layer has 2 blocks per row and 2 rows: 2 * 2 * 1 * 16 = 64 bytes. The division expects the
    // unclamped copy size, a multiple of the block size.
    const auto& block = source.texture->GetFormat().GetAspectInfo(source.aspect).block;
    const uint64_t blocks_per_row = copy_size.width / block.width;
    const uint64_t rows_per_image = copy_size.height / block.height;

    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
    descriptor.size =
        blocks_per_row * rows_per_image * copy_size.depthOrArrayLayers * block.byteSize;
    VORN_TRY_ASSIGN(Ref<BufferBase> created, device->CreateBuffer(&descriptor));
    Ref<Buffer> buffer(ToVulkan(created.Get()));

    // One tightly packed layout describes the buffer for both copies. In the example above
    // bytesPerRow is 32 and rowsPerImage is 2, counted in block rows. Had the two halves used
    // different layouts, the blocks would arrive shifted.
    BufferCopy buffer_side;
    buffer_side.buffer = buffer;
    buffer_side.offset = 0;
    buffer_side.bytesPerRow = static_cast<uint32_t>(blocks_per_row * block.byteSize);
    buffer_side.rowsPerImage = static_cast<uint32_t>(rows_per_image);

    const VulkanFunctions& fn = device->GetFunctions();
    buffer->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    VkBufferImageCopy to_buffer = ComputeBufferImageCopyRegion(buffer_side, source, copy_size);
    fn.CmdCopyImageToBuffer(context->commandBuffer, ToVulkan(source.texture.Get())->GetVkImage(),
                            VK_IMAGE_LAYOUT_GENERAL, buffer->GetHandle(), 1, &to_buffer);
    // This transition makes the second copy wait for the bytes written by the first. Without it
    // the buffer could be read before it is filled.
    buffer->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
    // The region is computed again for the destination, because its mip level may clamp the extent
    // differently from the source.
    VkBufferImageCopy to_image = ComputeBufferImageCopyRegion(buffer_side, destination, copy_size);
    fn.CmdCopyBufferToImage(context->commandBuffer, buffer->GetHandle(),
                            ToVulkan(destination.texture.Get())->GetVkImage(),
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &to_image);
    // The reference moves to the recording context, so the buffer outlives this function; the
    // commands recorded above still use it when they execute later.
    context->tempBuffers.push_back(std::move(buffer));
    return {};
}

}  // namespace vorn::native::vulkan
