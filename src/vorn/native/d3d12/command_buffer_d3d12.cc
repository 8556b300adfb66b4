// CommandBuffer: the recording of a frontend command buffer into a Direct3D 12 command list.

#include "vorn/native/d3d12/command_buffer_d3d12.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vorn/common/math.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d12/bind_group_state_d3d12.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/compute_pipeline_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/d3d12/query_set_d3d12.h"
#include "vorn/native/d3d12/render_pass_builder_d3d12.h"
#include "vorn/native/d3d12/render_pipeline_d3d12.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/d3d12/texture_view_d3d12.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/format.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Passed as the colour of PIX markers and PIX events alike.
constexpr uint64_t kPixBlack = 0xFF000000;

// The cast is not checked at run time, so the argument must really be a Direct3D 12 buffer. The
// same holds for the texture overload below.
Buffer* ToD3D12(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

Texture* ToD3D12(TextureBase* texture) {
    return static_cast<Texture*>(texture);
}

// True when three things hold together: the toggle is on, the texture may be used as a
// depth-stencil target, and the buffer offset is not a multiple of D3D12's 512-byte placement
// alignment. An offset of 1024 needs no detour, one of 256 does. Both copy directions in
// RecordCommands ask this before choosing between the direct copy and the one through a temporary
// buffer.
bool NeedsStagingCopy(const Device* device, const BufferCopy& buffer_copy, const Texture* texture) {
    return device->IsToggleEnabled(
               Toggle::
                   D3D12UseTempBufferInDepthStencilTextureAndBufferCopyWithNonZeroBufferOffset) &&
           (texture->GetD3D12ResourceFlags() & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0 &&
           buffer_copy.offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT != 0;
}

// Markers only reach the platform through the PIX runtime.
void RecordDebugCommand(Device* device,
                        ID3D12GraphicsCommandList* list,
                        CommandIterator* commands,
                        Command type) {
    PlatformFunctions* functions = device->GetFunctions();
    // Tested just around the PIX calls and not before the switch: the command and its label must
    // be read from the iterator even without the runtime, or the next read would start in the
    // middle of this command's data.
    bool pix = functions->HasPixRuntime();
    switch (type) {
        case Command::InsertDebugMarker: {
            auto* cmd = commands->NextCommand<InsertDebugMarkerCmd>();
            // One more than the length, for the zero that ends the label; the PIX call gets no
            // length and relies on that terminator.
            const char* label = commands->NextData<char>(cmd->length + 1);
            if (pix) {
                functions->PIXSetMarkerOnCommandList(list, kPixBlack, label);
            }
            break;
        }
        case Command::PushDebugGroup: {
            auto* cmd = commands->NextCommand<PushDebugGroupCmd>();
            const char* label = commands->NextData<char>(cmd->length + 1);
            if (pix) {
                functions->PIXBeginEventOnCommandList(list, kPixBlack, label);
            }
            break;
        }
        // The callers send nothing but the three marker commands here, so what remains is
        // PopDebugGroup, which carries no label.
        default:
            commands->NextCommand<PopDebugGroupCmd>();
            if (pix) {
                functions->PIXEndEventOnCommandList(list);
            }
            break;
    }
}

// A temporary buffer of `size` bytes for copies, kept alive by the context.
ResultOrError<Ref<Buffer>> CreateTemporaryBuffer(Device* device,
                                                 CommandRecordingContext* context,
                                                 uint64_t size) {
    WGPUBufferDescriptor descriptor = {};
    // Both usages are needed, as a detour first fills the buffer with one copy and then reads it
    // with the next.
    descriptor.usage = WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
    descriptor.size = size;
    VORN_TRY_ASSIGN(Ref<BufferBase> buffer, device->CreateBuffer(&descriptor));
    // A D3D12 command list does not keep the resources it refers to alive, so the context takes a
    // reference that can outlast the one returned to the caller.
    context->AddToTempBuffers(buffer);
    return Ref<Buffer>(ToD3D12(buffer.Get()));
}

}  // namespace

// The vertex buffer views of one render pass: the slots changed since the last apply are set
// again in one call, with the strides of the pipeline.
struct VertexBufferViewCache {
    // Stores the view and widens the changed range [start, end) without touching the list. The
    // stride is left alone, because setting a buffer does not bring one; the value taken from the
    // last pipeline stays in the slot. Setting slots 3 and 1 gives the range [1, 4), so slot 2 is
    // sent again as well, with the view it already had.
    void OnSetVertexBuffer(uint32_t slot, Buffer* buffer, uint64_t offset, uint64_t size) {
        start = std::min(start, slot);
        end = std::max(end, slot + 1);
        views[slot].BufferLocation = buffer->GetD3D12Resource()->GetGPUVirtualAddress() + offset;
        views[slot].SizeInBytes = static_cast<UINT>(size);
    }

    // Has to run before a draw, once the pipeline is known: D3D12 takes the stride as part of the
    // buffer view, while here it belongs to the pipeline. A change of pipeline therefore marks the
    // slots it uses as changed even when their buffers are the same. Slots it does not use keep
    // their old stride.
    void Apply(ID3D12GraphicsCommandList* list, RenderPipeline* pipeline) {
        if (pipeline != last_pipeline) {
            last_pipeline = pipeline;
            for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
                if (!pipeline->GetVertexBuffersUsed()[slot]) {
                    continue;
                }
                start = std::min(start, slot);
                end = std::max(end, slot + 1);
                views[slot].StrideInBytes =
                    static_cast<UINT>(pipeline->GetVertexBuffer(slot).arrayStride);
            }
        }
        // If nothing changed since the last apply, start is still kMaxVertexBuffers and end is 0,
        // so no call is made. After a call the range is put back to that empty state.
        if (end > start) {
            list->IASetVertexBuffers(start, end - start, &views[start]);
            start = kMaxVertexBuffers;
            end = 0;
        }
    }

    RenderPipeline* last_pipeline = nullptr;
    // A start above end stands for the empty range. From there the min and max in
    // OnSetVertexBuffer turn the first slot set into [slot, slot + 1) without a special case.
    uint32_t start = kMaxVertexBuffers;
    uint32_t end = 0;
    std::array<D3D12_VERTEX_BUFFER_VIEW, kMaxVertexBuffers> views = {};
};

namespace {

DXGI_FORMAT IndexFormatToDXGI(uint32_t format) {
    switch (format) {
        case WGPUIndexFormat_Uint16:
            return DXGI_FORMAT_R16_UINT;
        case WGPUIndexFormat_Uint32:
            return DXGI_FORMAT_R32_UINT;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

// The offsets lie in the command stream directly behind the SetBindGroup command, so this must be
// called right after that command is read and before the next one. A count of zero gives null and
// reads nothing.
const uint32_t* ReadDynamicOffsets(CommandIterator* commands, const SetBindGroupCmd* cmd) {
    return cmd->dynamicOffsetCount != 0 ? commands->NextData<uint32_t>(cmd->dynamicOffsetCount)
                                        : nullptr;
}

}  // namespace

Ref<CommandBuffer> CommandBuffer::Create(CommandEncoder* encoder,
                                         const WGPUCommandBufferDescriptor* descriptor) {
    return AcquireRef(new CommandBuffer(encoder, descriptor));
}

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

// Walks the frontend's commands in order and records them into the context's list. A pass is
// handed to RecordComputePass or RecordRenderPass, which go on reading from the same iterator up
// to the end-of-pass command, so this loop resumes behind the pass. The copies share one order:
// leave out an empty copy, give the contents a defined value, transition, copy. The first error
// ends the recording.
MaybeError CommandBuffer::RecordCommands(CommandRecordingContext* context) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    CommandIterator* commands = GetCommands();
    const CommandBufferResourceUsage& usages = GetResourceUsages();
    // The usages are stored per pass in command order. These counters pair the n-th pass with the
    // n-th entry, so each has to advance exactly once for a pass of its kind.
    size_t next_compute_pass = 0;
    size_t next_render_pass = 0;
    DescriptorHeapBinding heaps(device);
    // Descriptor tables point into the heaps bound on the list, so the heaps are bound before a
    // pass can set a table.
    heaps.BindHeaps(list);
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginComputePass: {
                auto* cmd = commands->NextCommand<BeginComputePassCmd>();
                VORN_TRY(RecordComputePass(context, heaps.GetComputeTracker(), cmd,
                                           usages.computePasses[next_compute_pass]));
                ++next_compute_pass;
                break;
            }
            case Command::BeginRenderPass: {
                auto* cmd = commands->NextCommand<BeginRenderPassCmd>();
                bool pass_has_uav = false;
                // The barriers and the zeroing for what the pass uses are recorded before it
                // begins: inside a native render pass D3D12 restricts barriers and does not allow
                // copies.
                VORN_TRY(TransitionAndClearForSyncScope(
                    context, usages.renderPasses[next_render_pass], &pass_has_uav));
                VORN_TRY(ClearUninitializedVolumeAttachments(context, cmd));
                LazyClearRenderPassAttachments(cmd);
                VORN_TRY(RecordRenderPass(context, heaps.GetGraphicsTracker(), cmd, pass_has_uav));
                ++next_render_pass;
                break;
            }
            case Command::ClearBuffer: {
                auto* cmd = commands->NextCommand<ClearBufferCmd>();
                // Tested after the command was read, so the iterator already stands behind it. A
                // size of zero leaves the buffer and its initialised state untouched.
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D12(cmd->buffer.Get());
                VORN_TRY_ASSIGN(bool cleared, buffer->EnsureDataInitializedAsDestination(
                                                  context, cmd->offset, cmd->size));
                // When the buffer was zeroed as a whole just now, the requested range is zero
                // already and a second clear would repeat the work.
                if (!cleared) {
                    VORN_TRY(device->ClearBufferToZero(context, buffer, cmd->offset, cmd->size));
                }
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* source = ToD3D12(cmd->source.Get());
                Buffer* destination = ToD3D12(cmd->destination.Get());
                // Both buffers get defined contents before they are transitioned. Zeroing a buffer
                // writes to it and so needs a writable state; the states set for the copy must be
                // the last ones before it.
                VORN_TRY(source->EnsureDataInitialized(context));
                VORN_TRY_ASSIGN(bool cleared, destination->EnsureDataInitializedAsDestination(
                                                  context, cmd->destinationOffset, cmd->size));
                (void)cleared;
                source->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
                destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
                list->CopyBufferRegion(destination->GetD3D12Resource(), cmd->destinationOffset,
                                       source->GetD3D12Resource(), cmd->sourceOffset, cmd->size);
                break;
            }
            case Command::CopyBufferToTexture: {
                auto* cmd = commands->NextCommand<CopyBufferToTextureCmd>();
                const WGPUExtent3D& size = cmd->copySize;
                if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
                    break;
                }
                Buffer* buffer = ToD3D12(cmd->source.buffer.Get());
                Texture* texture = ToD3D12(cmd->destination.texture.Get());
                VORN_TRY(buffer->EnsureDataInitialized(context));
                SubresourceRange range = GetSubresourcesAffectedByCopy(cmd->destination, size);
                // A copy that covers the complete subresource overwrites whatever the memory held,
                // so marking it as initialised is enough. A partial copy would leave the rest
                // undefined, so there the range is initialised first.
                if (IsCompleteSubresourceCopiedTo(texture, size, cmd->destination.mipLevel)) {
                    texture->SetIsSubresourceContentInitialized(true, range);
                } else {
                    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                }
                buffer->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
                texture->TransitionNow(context, WGPUTextureUsage_CopyDst, range);
                // On either path the buffer and the texture are already in their copy states; the
                // detour adds transitions for its temporary buffer alone.
                if (NeedsStagingCopy(device, cmd->source, texture)) {
                    VORN_TRY(RecordBufferTextureCopyWithTemporaryBuffer(
                        context, BufferTextureCopyDirection::B2T, cmd->source, cmd->destination,
                        size));
                } else {
                    RecordBufferTextureCopy(BufferTextureCopyDirection::B2T, list, cmd->source,
                                            cmd->destination, size);
                }
                break;
            }
            case Command::CopyTextureToBuffer: {
                auto* cmd = commands->NextCommand<CopyTextureToBufferCmd>();
                const WGPUExtent3D& size = cmd->copySize;
                if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
                    break;
                }
                Buffer* buffer = ToD3D12(cmd->destination.buffer.Get());
                Texture* texture = ToD3D12(cmd->source.texture.Get());
                // The same saving on the buffer's side: zeroing it first would be wasted when the
                // copy overwrites the full buffer.
                if (IsFullBufferOverwrittenInTextureToBufferCopy(cmd)) {
                    buffer->SetIsDataInitialized();
                } else {
                    VORN_TRY(buffer->EnsureDataInitialized(context));
                }
                SubresourceRange range = GetSubresourcesAffectedByCopy(cmd->source, size);
                // A source that was not written yet is initialised here, so the buffer does not
                // receive what the memory held before.
                VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                texture->TransitionNow(context, WGPUTextureUsage_CopySrc, range);
                buffer->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
                if (NeedsStagingCopy(device, cmd->destination, texture)) {
                    VORN_TRY(RecordBufferTextureCopyWithTemporaryBuffer(
                        context, BufferTextureCopyDirection::T2B, cmd->destination, cmd->source,
                        size));
                } else {
                    RecordBufferTextureCopy(BufferTextureCopyDirection::T2B, list, cmd->destination,
                                            cmd->source, size);
                }
                break;
            }
            case Command::CopyTextureToTexture: {
                auto* cmd = commands->NextCommand<CopyTextureToTextureCmd>();
                const WGPUExtent3D& size = cmd->copySize;
                if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
                    break;
                }
                VORN_TRY(RecordCopyTextureToTexture(context, cmd->source, cmd->destination, size));
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PopDebugGroup:
            case Command::PushDebugGroup:
                RecordDebugCommand(device, list, commands, type);
                break;
            case Command::ResolveQuerySet: {
                auto* cmd = commands->NextCommand<ResolveQuerySetCmd>();
                VORN_TRY(RecordResolveQuerySet(context, cmd));
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                // A timestamp query has an end but no beginning in D3D12, hence RecordEnd alone.
                static_cast<QuerySet*>(cmd->querySet.Get())
                    ->RecordEnd(list, D3D12_QUERY_TYPE_TIMESTAMP, cmd->queryIndex);
                break;
            }
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                // The payload lies in the stream behind the command, so it is fetched before the
                // early exit for a size of zero.
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size == 0) {
                    break;
                }
                Buffer* destination = ToD3D12(cmd->buffer.Get());
                // The GPU runs the list later, so the bytes are first copied into mapped upload
                // memory and the list then copies them from there to the destination. The
                // allocation is made under the pending serial, the one that the work being
                // recorded belongs to.
                VORN_TRY_ASSIGN(UploadAllocation upload,
                                device->GetDynamicUploader()->Allocate(
                                    cmd->size, device->GetPendingCommandSerial(), 4));
                std::memcpy(upload.mappedPointer, data, static_cast<size_t>(cmd->size));
                VORN_TRY_ASSIGN(bool cleared, destination->EnsureDataInitializedAsDestination(
                                                  context, cmd->offset, cmd->size));
                (void)cleared;
                auto* staging = ToD3D12(upload.stagingBuffer);
                staging->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
                destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
                list->CopyBufferRegion(destination->GetD3D12Resource(), cmd->offset,
                                       staging->GetD3D12Resource(), upload.startOffset, cmd->size);
                break;
            }
            default:
                // The command is passed over before the error is returned, so the iterator is not
                // left halfway through it.
                SkipCommand(commands, type);
                return VORN_NOT_IMPLEMENTED_ERROR("Recording this command on Direct3D 12");
        }
    }
    return {};
}

// Runs of available queries are resolved; the unavailable ones read as zero. A query is
// available once the frontend saw it written and work recorded before ended it: the command
// buffer that writes it may not have run yet.
MaybeError CommandBuffer::RecordResolveQuerySet(CommandRecordingContext* context,
                                                ResolveQuerySetCmd* cmd) {
    auto* device = static_cast<Device*>(GetDevice());
    auto* query_set = static_cast<QuerySet*>(cmd->querySet.Get());
    Buffer* destination = ToD3D12(cmd->destination.Get());
    uint64_t size = uint64_t{cmd->queryCount} * sizeof(uint64_t);
    VORN_TRY_ASSIGN(bool cleared, destination->EnsureDataInitializedAsDestination(
                                      context, cmd->destinationOffset, size));
    (void)cleared;
    const std::vector<bool>& written = query_set->GetQueryAvailability();
    auto available = [&](uint32_t query) {
        return written[query] && query_set->IsEndedByRecordedWork(query);
    };
    uint32_t end = cmd->firstQuery + cmd->queryCount;
    bool any_unavailable = false;
    for (uint32_t query = cmd->firstQuery; query < end; ++query) {
        any_unavailable = any_unavailable || !available(query);
    }
    // Zeroing covers the whole destination range, so it has to precede the resolves, which then
    // overwrite the parts that have results. If the queries are all available it is left out,
    // unless the toggle asks for it.
    if (any_unavailable || device->IsToggleEnabled(Toggle::ClearBufferBeforeResolveQueries)) {
        VORN_TRY(device->ClearBufferToZero(context, destination, cmd->destinationOffset, size));
    }
    // Follows the clear, so that the state in force when the resolves are recorded is the one they
    // need and not the one the clear used.
    destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_QueryResolve);
    D3D12_QUERY_TYPE type = D3D12_QUERY_TYPE_TIMESTAMP;
    switch (query_set->GetQueryType()) {
        case WGPUQueryType_Occlusion:
            type = D3D12_QUERY_TYPE_BINARY_OCCLUSION;
            break;
        case WGPUQueryType_PipelineStatistics:
            type = D3D12_QUERY_TYPE_PIPELINE_STATISTICS;
            break;
        default:
            break;
    }
    uint32_t query = cmd->firstQuery;
    // Each turn skips unavailable queries, stretches run_end over the available ones and resolves
    // that run with one call. Take firstQuery 2, queryCount 5 and queries 2, 3 and 6 available:
    // end is 7, the first call resolves 2 and 3 at destinationOffset, and the second resolves 6 at
    // destinationOffset + (6 - 2) * 8, which is 32 bytes further on.
    while (query < end) {
        while (query < end && !available(query)) {
            ++query;
        }
        uint32_t run_end = query;
        while (run_end < end && available(run_end)) {
            ++run_end;
        }
        // The run is empty when the skipping above reached the end, as happens when the last
        // queries are unavailable.
        if (run_end > query) {
            context->GetCommandList()->ResolveQueryData(
                query_set->GetQueryHeap(), type, query, run_end - query,
                destination->GetD3D12Resource(),
                cmd->destinationOffset + uint64_t{query - cmd->firstQuery} * sizeof(uint64_t));
        }
        query = run_end;
    }
    return {};
}

// A pass draws into one depth slice of a volume attachment, yet counts the whole level as
// written: the level's other slices are zeroed first, so that nothing reads what the memory held.
MaybeError CommandBuffer::ClearUninitializedVolumeAttachments(CommandRecordingContext* context,
                                                              BeginRenderPassCmd* pass) {
    ColorAttachmentMask mask = pass->attachmentState->GetColorAttachmentsMask();
    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
        if (!mask[index]) {
            continue;
        }
        auto* view = static_cast<TextureView*>(pass->colorAttachments[index].view.Get());
        Texture* texture = view->GetD3D12Texture();
        // Attachments of other dimensions are left to LazyClearRenderPassAttachments, which
        // RecordCommands calls next.
        if (texture->GetDimension() == WGPUTextureDimension_3D) {
            VORN_TRY(
                texture->EnsureSubresourceContentInitialized(context, view->GetSubresourceRange()));
        }
    }
    return {};
}

// Prepares the resources of one render pass or of one dispatch. It initialises what may be read
// before it was written, gathers the needed barriers on the way and issues them together at the
// end. Dispatches pass null for pass_has_uav, as they have no use for the answer.
MaybeError CommandBuffer::TransitionAndClearForSyncScope(CommandRecordingContext* context,
                                                         const SyncScopeResourceUsage& usages,
                                                         bool* pass_has_uav) {
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    WGPUBufferUsageFlags buffer_usages = 0;
    for (size_t index = 0; index < usages.buffers.size(); ++index) {
        Buffer* buffer = ToD3D12(usages.buffers[index]);
        // Comes before PrepareUsageBarrier, so that the barrier starts from the state in which the
        // zeroing left the buffer.
        VORN_TRY(buffer->EnsureDataInitialized(context));
        D3D12_RESOURCE_BARRIER barrier;
        // The barrier variable is declared without a value and is worth submitting only when this
        // returns true, so it is added nowhere else.
        if (buffer->PrepareUsageBarrier(context, &barrier, usages.bufferUsages[index])) {
            barriers.push_back(barrier);
        }
        buffer_usages |= usages.bufferUsages[index];
    }
    WGPUTextureUsageFlags texture_usages = 0;
    for (size_t index = 0; index < usages.textures.size(); ++index) {
        Texture* texture = ToD3D12(usages.textures[index]);
        // Attachments are initialised by the pass's loads instead.
        VORN_TRY(usages.textureUsages[index].Iterate(
            [&](const SubresourceRange& range, const WGPUTextureUsageFlags& usage) -> MaybeError {
                // A range used purely as an attachment is passed over. With another usage, even
                // next to the attachment one, a shader or a copy may read it, so it must hold
                // defined data.
                if ((usage & ~WGPUTextureUsage_RenderAttachment) != 0) {
                    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                }
                texture_usages |= usage;
                return {};
            }));
        // Called after the ranges of this texture were initialised, so the barriers take it from
        // the state it is in by then to the one the pass needs.
        texture->CollectPassBarriers(context, &barriers, usages.textureUsages[index]);
    }
    if (!barriers.empty()) {
        context->GetCommandList()->ResourceBarrier(static_cast<UINT>(barriers.size()),
                                                   barriers.data());
    }
    // One storage usage among the buffers or textures is enough. RecordRenderPass gives the answer
    // to its RenderPassDescBuilder, because D3D12 wants UAV writes inside a render pass announced
    // by a flag when the pass begins.
    if (pass_has_uav != nullptr) {
        *pass_has_uav = (buffer_usages & WGPUBufferUsage_Storage) != 0 ||
                        (texture_usages &
                         (WGPUTextureUsage_StorageBinding | kWriteOnlyStorageTextureUsage)) != 0;
    }
    return {};
}

// Picks one of three ways: a detour through a temporary buffer when a toggle asks for it, a copy
// of the whole resource, or region copies aspect by aspect. Initialisation and transitions come
// before that choice, so whichever way is taken finds both textures in their copy states.
MaybeError CommandBuffer::RecordCopyTextureToTexture(CommandRecordingContext* context,
                                                     const TextureCopy& source,
                                                     const TextureCopy& destination,
                                                     const WGPUExtent3D& copy_size) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    Texture* from = ToD3D12(source.texture.Get());
    Texture* to = ToD3D12(destination.texture.Get());
    SubresourceRange source_range = GetSubresourcesAffectedByCopy(source, copy_size);
    SubresourceRange destination_range = GetSubresourcesAffectedByCopy(destination, copy_size);
    VORN_TRY(from->EnsureSubresourceContentInitialized(context, source_range));
    if (IsCompleteSubresourceCopiedTo(to, copy_size, destination.mipLevel)) {
        to->SetIsSubresourceContentInitialized(true, destination_range);
    } else {
        VORN_TRY(to->EnsureSubresourceContentInitialized(context, destination_range));
    }
    from->TransitionNow(context, WGPUTextureUsage_CopySrc, source_range);
    to->TransitionNow(context, WGPUTextureUsage_CopyDst, destination_range);

    const Format& source_format = from->GetFormat();
    bool single_aspect = source.aspect == Aspect::Color || source.aspect == Aspect::Depth ||
                         source.aspect == Aspect::Stencil;
    // Two toggles can force the detour, each with its own condition: textures of different
    // dimensions, or a single-aspect copy to a lower-numbered, larger mip level with blocks under
    // four bytes. With the second toggle on, a one-byte format copied from level 2 to level 0
    // takes the detour and a four-byte format does not. single_aspect is tested ahead of
    // GetAspectInfo, which is asked about one aspect.
    if ((device->IsToggleEnabled(
             Toggle::D3D12UseTempBufferInTextureToTextureCopyBetweenDifferentDimensions) &&
         from->GetDimension() != to->GetDimension()) ||
        (device->IsToggleEnabled(
             Toggle::UseTempBufferInSmallFormatTextureToTextureCopyFromGreaterToLessMipLevel) &&
         single_aspect && source.mipLevel > destination.mipLevel &&
         source_format.GetAspectInfo(source.aspect).block.byteSize < 4)) {
        return RecordCopyTextureWithTemporaryBuffer(context, source, destination, copy_size);
    }

    auto whole_extent = [&](const Texture* texture) {
        return copy_size.width == texture->GetWidth() && copy_size.height == texture->GetHeight() &&
               copy_size.depthOrArrayLayers == texture->GetDepth();
    };
    if (source.aspect == source_format.aspects && from->GetDimension() == to->GetDimension() &&
        from->GetNumMipLevels() == 1 && to->GetNumMipLevels() == 1 && whole_extent(from) &&
        whole_extent(to)) {
        list->CopyResource(to->GetD3D12Resource(), from->GetD3D12Resource());
        return {};
    }
    // Depth and stencil are separate planes in D3D12, each with subresources of its own, so a copy
    // of both takes one turn of the loop per aspect.
    for (Aspect aspect : {Aspect::Color, Aspect::Depth, Aspect::Stencil}) {
        if (!HasAny(source_range.aspects, aspect)) {
            continue;
        }
        // Between two volumes a single region does the job: the box holds the source's z range,
        // the destination z is passed directly, and the layer is 0 on both sides.
        if (from->GetDimension() == WGPUTextureDimension_3D &&
            to->GetDimension() == WGPUTextureDimension_3D) {
            D3D12_TEXTURE_COPY_LOCATION source_location =
                MakeTextureCopyLocation(from, source.mipLevel, 0, aspect);
            D3D12_TEXTURE_COPY_LOCATION destination_location =
                MakeTextureCopyLocation(to, destination.mipLevel, 0, aspect);
            D3D12_BOX box = MakeCopyBox(source.origin, copy_size);
            list->CopyTextureRegion(&destination_location, destination.origin.x,
                                    destination.origin.y, destination.origin.z, &source_location,
                                    &box);
            continue;
        }
        // A 2D texture names layer z, a 3D texture slice z of layer 0.
        auto layer_and_slice = [](const Texture* texture, uint32_t z) {
            switch (texture->GetDimension()) {
                case WGPUTextureDimension_2D:
                    return std::pair<uint32_t, uint32_t>{z, 0};
                case WGPUTextureDimension_3D:
                    return std::pair<uint32_t, uint32_t>{0, z};
                default:
                    return std::pair<uint32_t, uint32_t>{0, 0};
            }
        };
        // One call per layer or slice, since a 2D layer is a subresource of its own while the
        // slices of a volume share one. Copying three layers from layer 2 of a 2D array into a
        // volume at z 5 pairs layers 2, 3 and 4 with slices 5, 6 and 7.
        for (uint32_t z = 0; z < copy_size.depthOrArrayLayers; ++z) {
            auto [source_layer, source_slice] = layer_and_slice(from, source.origin.z + z);
            auto [destination_layer, destination_slice] =
                layer_and_slice(to, destination.origin.z + z);
            D3D12_TEXTURE_COPY_LOCATION source_location =
                MakeTextureCopyLocation(from, source.mipLevel, source_layer, aspect);
            D3D12_TEXTURE_COPY_LOCATION destination_location =
                MakeTextureCopyLocation(to, destination.mipLevel, destination_layer, aspect);
            // The box is one slice deep. Its front is 0 for a 2D source, whose z has already gone
            // into the choice of subresource.
            D3D12_BOX box = MakeCopyBox({source.origin.x, source.origin.y, source_slice},
                                        {copy_size.width, copy_size.height, 1});
            list->CopyTextureRegion(&destination_location, destination.origin.x,
                                    destination.origin.y, destination_slice, &source_location,
                                    &box);
        }
    }
    return {};
}

// Copies texture to buffer and then buffer to texture. Both textures must already be in their copy
// states, as RecordCopyTextureToTexture leaves them; just the temporary buffer changes state here.
// No one else reads that buffer's layout, so it is chosen to suit D3D12.
MaybeError CommandBuffer::RecordCopyTextureWithTemporaryBuffer(CommandRecordingContext* context,
                                                               const TextureCopy& source,
                                                               const TextureCopy& destination,
                                                               const WGPUExtent3D& copy_size) {
    auto* device = static_cast<Device*>(GetDevice());
    const AspectInfo& info = source.texture->GetFormat().GetAspectInfo(source.aspect);
    // Rows are measured in blocks and not in pixels: with 4x4 blocks of 8 bytes, a width of 256 is
    // 64 blocks, or 512 bytes.
    uint64_t blocks_across = copy_size.width / info.block.width;
    uint32_t blocks_down = copy_size.height / info.block.height;
    // D3D12 takes row pitches in multiples of 256 bytes: 100 pixels of 4 bytes make 400 bytes,
    // which become 512.
    uint64_t bytes_per_row =
        RoundUp(blocks_across * info.block.byteSize, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
    // The pitch is computed in 64 bits and tested before it is cast to 32 bits below, where a
    // larger value would be cut off.
    if (bytes_per_row > UINT32_MAX) {
        return VORN_OUT_OF_MEMORY_ERROR("The copy's rows are too large for a temporary buffer.");
    }
    VORN_TRY_ASSIGN(uint64_t size,
                    ComputeRequiredBytesInCopy(info, copy_size,
                                               static_cast<uint32_t>(bytes_per_row), blocks_down));
    VORN_TRY_ASSIGN(Ref<Buffer> temporary, CreateTemporaryBuffer(device, context, size));
    BufferCopy buffer_copy;
    buffer_copy.buffer = temporary;
    buffer_copy.offset = 0;
    buffer_copy.bytesPerRow = static_cast<uint32_t>(bytes_per_row);
    buffer_copy.rowsPerImage = blocks_down;
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    temporary->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
    RecordBufferTextureCopy(BufferTextureCopyDirection::T2B, list, buffer_copy, source, copy_size);
    // The buffer turns from destination into source between the two copies. The barrier also makes
    // the second copy wait for the writes of the first.
    temporary->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
    RecordBufferTextureCopy(BufferTextureCopyDirection::B2T, list, buffer_copy, destination,
                            copy_size);
    return {};
}

// Puts a temporary buffer between the buffer and the texture, so that the texture copy works at
// offset 0, which meets the placement alignment whatever the real offset is. For B2T the data goes
// from buffer to temporary to texture, for T2B the other way round. The caller has already put the
// buffer and the texture into their copy states.
MaybeError CommandBuffer::RecordBufferTextureCopyWithTemporaryBuffer(
    CommandRecordingContext* context,
    BufferTextureCopyDirection direction,
    const BufferCopy& buffer_copy,
    const TextureCopy& texture_copy,
    const WGPUExtent3D& copy_size) {
    auto* device = static_cast<Device*>(GetDevice());
    const AspectInfo& info = texture_copy.texture->GetFormat().GetAspectInfo(texture_copy.aspect);
    VORN_TRY_ASSIGN(uint64_t size,
                    ComputeRequiredBytesInCopy(info, copy_size, buffer_copy.bytesPerRow,
                                               buffer_copy.rowsPerImage));
    VORN_TRY_ASSIGN(Ref<Buffer> temporary, CreateTemporaryBuffer(device, context, size));
    BufferCopy temporary_copy;
    temporary_copy.buffer = temporary;
    temporary_copy.offset = 0;
    // Pitch and rows per image are taken over unchanged. With the same layout on both sides, the
    // copy between the two buffers can be one plain run of bytes.
    temporary_copy.bytesPerRow = buffer_copy.bytesPerRow;
    temporary_copy.rowsPerImage = buffer_copy.rowsPerImage;
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    Buffer* buffer = ToD3D12(buffer_copy.buffer.Get());
    temporary->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
    if (direction == BufferTextureCopyDirection::B2T) {
        list->CopyBufferRegion(temporary->GetD3D12Resource(), 0, buffer->GetD3D12Resource(),
                               buffer_copy.offset, size);
        temporary->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
        RecordBufferTextureCopy(direction, list, temporary_copy, texture_copy, copy_size);
    } else {
        RecordBufferTextureCopy(direction, list, temporary_copy, texture_copy, copy_size);
        temporary->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
        list->CopyBufferRegion(buffer->GetD3D12Resource(), buffer_copy.offset,
                               temporary->GetD3D12Resource(), 0, size);
    }
    return {};
}

// Records one compute pass, reading from the shared iterator until EndComputePass. Usages are
// known per dispatch, so barriers are recorded dispatch by dispatch, whereas a render pass gets
// them once before it begins.
MaybeError CommandBuffer::RecordComputePass(CommandRecordingContext* context,
                                            RootBindingTracker* tracker,
                                            BeginComputePassCmd* pass,
                                            const ComputePassResourceUsage& usage) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    auto write_timestamp = [&](QuerySetBase* query_set, uint32_t index) {
        static_cast<QuerySet*>(query_set)->RecordEnd(list, D3D12_QUERY_TYPE_TIMESTAMP, index);
    };
    // kUndefinedIndex marks a timestamp that was not asked for, and the query set is then left
    // alone. The end of the pass is handled in the same way.
    if (pass->timestampWrites.beginningOfPassWriteIndex != kUndefinedIndex) {
        write_timestamp(pass->timestampWrites.querySet.Get(),
                        pass->timestampWrites.beginningOfPassWriteIndex);
    }
    size_t next_dispatch = 0;
    ComputePipeline* last_pipeline = nullptr;
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::Dispatch: {
                auto* cmd = commands->NextCommand<DispatchCmd>();
                // An empty dispatch is not recorded but still owns an entry in dispatchUsages.
                // Without the increment, the next dispatch would be given the barriers meant for
                // this one.
                if (cmd->x == 0 || cmd->y == 0 || cmd->z == 0) {
                    ++next_dispatch;
                    break;
                }
                VORN_TRY(TransitionAndClearForSyncScope(
                    context, usage.dispatchUsages[next_dispatch], nullptr));
                VORN_TRY(tracker->Apply(context));
                // HLSL has no system value for the number of groups, so a pipeline that uses it
                // reads three root constants instead. They are written at each such dispatch, as
                // the counts can differ from one to the next.
                if (last_pipeline != nullptr && last_pipeline->UsesNumWorkgroups()) {
                    const uint32_t counts[3] = {cmd->x, cmd->y, cmd->z};
                    list->SetComputeRoot32BitConstants(
                        tracker->GetCurrentLayout()->GetNumWorkgroupsParameterIndex(), 3, counts,
                        0);
                }
                list->Dispatch(cmd->x, cmd->y, cmd->z);
                ++next_dispatch;
                break;
            }
            case Command::DispatchIndirect: {
                auto* cmd = commands->NextCommand<DispatchIndirectCmd>();
                VORN_TRY(TransitionAndClearForSyncScope(
                    context, usage.dispatchUsages[next_dispatch], nullptr));
                VORN_TRY(tracker->Apply(context));
                // The command signature comes from the pipeline, so its absence is an error here,
                // while Dispatch merely leaves out the constants in that case.
                if (last_pipeline == nullptr) {
                    return VORN_INTERNAL_ERROR("An indirect dispatch without a pipeline.");
                }
                VORN_TRY_ASSIGN(ID3D12CommandSignature * signature,
                                last_pipeline->GetDispatchIndirectCommandSignature());
                list->ExecuteIndirect(signature, 1,
                                      ToD3D12(cmd->indirectBuffer.Get())->GetD3D12Resource(),
                                      cmd->indirectOffset, nullptr, 0);
                ++next_dispatch;
                break;
            }
            case Command::SetComputePipeline: {
                auto* cmd = commands->NextCommand<SetComputePipelineCmd>();
                last_pipeline = static_cast<ComputePipeline*>(cmd->pipeline.Get());
                list->SetPipelineState(last_pipeline->GetPipelineState());
                // The tracker is told of the change too, because its current layout supplies the
                // root parameter index that a later dispatch uses.
                tracker->OnSetPipeline(last_pipeline);
                break;
            }
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                const uint32_t* offsets = ReadDynamicOffsets(commands, cmd);
                tracker->OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount,
                                        offsets);
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                write_timestamp(cmd->querySet.Get(), cmd->queryIndex);
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PopDebugGroup:
            case Command::PushDebugGroup:
                RecordDebugCommand(device, list, commands, type);
                break;
            case Command::EndComputePass:
                commands->NextCommand<EndComputePassCmd>();
                if (pass->timestampWrites.endOfPassWriteIndex != kUndefinedIndex) {
                    write_timestamp(pass->timestampWrites.querySet.Get(),
                                    pass->timestampWrites.endOfPassWriteIndex);
                }
                return {};
            default:
                SkipCommand(commands, type);
                return VORN_NOT_IMPLEMENTED_ERROR("Recording this command on Direct3D 12");
        }
    }
    return {};
}

// Describes the attachments of the pass to the builder: views in transient descriptors, plus load,
// store and resolve operations. It also records the barriers for resolve targets, so it must run
// before the pass begins.
MaybeError CommandBuffer::SetupRenderPass(CommandRecordingContext* context,
                                          BeginRenderPassCmd* pass,
                                          RenderPassDescBuilder* builder) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12Device* d3d12_device = device->GetD3D12Device();
    ColorAttachmentMask mask = pass->attachmentState->GetColorAttachmentsMask();
    // A zero handle means that the null view was not made yet. The first unused slot creates it
    // and later ones reuse it, so a pass that fills all the slots allocates none.
    D3D12_CPU_DESCRIPTOR_HANDLE null_view = {0};
    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
        if (!mask[index]) {
            if (null_view.ptr == 0) {
                VORN_TRY_ASSIGN(
                    null_view, AllocateTransientDescriptor(device->GetRenderTargetViewAllocator()));
                // There is no resource from which D3D12 could take the format and the dimension,
                // so a null view needs a full description.
                D3D12_RENDER_TARGET_VIEW_DESC desc = {};
                desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
                desc.Texture2D.MipSlice = 0;
                desc.Texture2D.PlaneSlice = 0;
                d3d12_device->CreateRenderTargetView(nullptr, &desc, null_view);
            }
            builder->SetRenderTargetView(index, null_view, true);
            continue;
        }
        ColorAttachmentRecord& attachment = pass->colorAttachments[index];
        auto* view = static_cast<TextureView*>(attachment.view.Get());
        VORN_TRY_ASSIGN(D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                        AllocateTransientDescriptor(device->GetRenderTargetViewAllocator()));
        D3D12_RENDER_TARGET_VIEW_DESC desc = view->GetRenderTargetViewDesc();
        // A volume is drawn into at the attachment's depth slice, not always at its first.
        if (desc.ViewDimension == D3D12_RTV_DIMENSION_TEXTURE3D) {
            desc.Texture3D.FirstWSlice = attachment.depthSlice;
            desc.Texture3D.WSize = 1;
        }
        d3d12_device->CreateRenderTargetView(view->GetD3D12Texture()->GetD3D12Resource(), &desc,
                                             descriptor);
        builder->SetRenderTargetView(index, descriptor, false);
        builder->SetRenderTargetBeginningAccess(index, static_cast<WGPULoadOp>(attachment.loadOp),
                                                attachment.clearColor, view->GetD3D12Format());
        // The target has to be in its resolve state before a native pass begins, since there the
        // resolve is part of the attachment's ending access. The emulated pass does it later, in
        // ResolveAttachmentsWithoutRenderPass.
        if (attachment.resolveTarget != nullptr) {
            auto* resolve = static_cast<TextureView*>(attachment.resolveTarget.Get());
            resolve->GetD3D12Texture()->TransitionNow(context, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                                                      resolve->GetSubresourceRange());
            builder->SetRenderTargetEndingAccessResolve(
                index, static_cast<WGPUStoreOp>(attachment.storeOp), view, resolve);
        } else {
            builder->SetRenderTargetEndingAccess(index,
                                                 static_cast<WGPUStoreOp>(attachment.storeOp));
        }
    }
    if (!pass->attachmentState->HasDepthStencilAttachment()) {
        builder->SetDepthStencilNoAccess();
        return {};
    }
    DepthStencilAttachmentRecord& attachment = pass->depthStencilAttachment;
    auto* view = static_cast<TextureView*>(attachment.view.Get());
    VORN_TRY_ASSIGN(D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                    AllocateTransientDescriptor(device->GetDepthStencilViewAllocator()));
    // In D3D12 being read-only is a property of the view, set for depth and stencil separately, so
    // both settings go into the description.
    D3D12_DEPTH_STENCIL_VIEW_DESC desc =
        view->GetDepthStencilViewDesc(attachment.depthReadOnly, attachment.stencilReadOnly);
    d3d12_device->CreateDepthStencilView(view->GetD3D12Texture()->GetD3D12Resource(), &desc,
                                         descriptor);
    builder->SetDepthStencilView(descriptor);
    const Format& format = view->GetD3D12Texture()->GetFormat();
    // The two aspects are described separately, since a format may have one or both. A depth-only
    // format gets its depth operations here and no access for stencil below.
    if (format.HasDepth()) {
        builder->SetDepthAccess(static_cast<WGPULoadOp>(attachment.depthLoadOp),
                                static_cast<WGPUStoreOp>(attachment.depthStoreOp),
                                attachment.clearDepth, view->GetD3D12Format());
    } else {
        builder->SetDepthNoAccess();
    }
    if (format.HasStencil()) {
        // The clear value is cut to 8 bits, the width of a stencil value in D3D12: 0x1FF would
        // clear to 0xFF.
        builder->SetStencilAccess(static_cast<WGPULoadOp>(attachment.stencilLoadOp),
                                  static_cast<WGPUStoreOp>(attachment.stencilStoreOp),
                                  static_cast<uint8_t>(attachment.clearStencil),
                                  view->GetD3D12Format());
    } else {
        builder->SetStencilNoAccess();
    }
    return {};
}

// Does with plain list calls what BeginRenderPass would do: it clears the attachments whose
// beginning access is a clear, then binds the views. The other kinds of beginning access need no
// call, as the attachment's memory is simply used as it is.
void CommandBuffer::BeginRenderPassEmulated(CommandRecordingContext* context,
                                            const RenderPassDescBuilder& builder) {
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    for (const D3D12_RENDER_PASS_RENDER_TARGET_DESC& desc : builder.GetRenderTargetDescs()) {
        if (desc.cpuDescriptor.ptr != 0 &&
            desc.BeginningAccess.Type == D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR) {
            list->ClearRenderTargetView(desc.cpuDescriptor,
                                        desc.BeginningAccess.Clear.ClearValue.Color, 0, nullptr);
        }
    }
    const D3D12_RENDER_PASS_DEPTH_STENCIL_DESC* depth_stencil = builder.GetDepthStencilDesc();
    if (builder.HasDepthOrStencil()) {
        // Depth and stencil share one view and are cleared by one call, so the flags collect which
        // of them to clear. With depth cleared and stencil loaded, only D3D12_CLEAR_FLAG_DEPTH is
        // set and the stencil values survive. With neither cleared, the flags stay 0 and the call
        // is left out.
        D3D12_CLEAR_FLAGS flags = static_cast<D3D12_CLEAR_FLAGS>(0);
        float depth = 0;
        uint8_t stencil = 0;
        if (depth_stencil->DepthBeginningAccess.Type ==
            D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR) {
            flags |= D3D12_CLEAR_FLAG_DEPTH;
            depth = depth_stencil->DepthBeginningAccess.Clear.ClearValue.DepthStencil.Depth;
        }
        if (depth_stencil->StencilBeginningAccess.Type ==
            D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR) {
            flags |= D3D12_CLEAR_FLAG_STENCIL;
            stencil = depth_stencil->StencilBeginningAccess.Clear.ClearValue.DepthStencil.Stencil;
        }
        if (flags != 0) {
            list->ClearDepthStencilView(depth_stencil->cpuDescriptor, flags, depth, stencil, 0,
                                        nullptr);
        }
    }
    // FALSE says that the views come as an array of handles and not as one contiguous run of
    // descriptors, since they were allocated one by one. Unused slots between used ones hold the
    // null view from SetupRenderPass.
    list->OMSetRenderTargets(builder.GetHighestColorIndexPlusOne(), builder.GetRenderTargetViews(),
                             FALSE,
                             builder.HasDepthOrStencil() ? &depth_stencil->cpuDescriptor : nullptr);
}

// The emulated pass's counterpart to the resolve that a native pass performs at its end. It moves
// the colour textures out of the state in which they are drawn to, so it must come after the last
// draw of the pass.
void CommandBuffer::ResolveAttachmentsWithoutRenderPass(CommandRecordingContext* context,
                                                        BeginRenderPassCmd* pass) {
    ColorAttachmentMask mask = pass->attachmentState->GetColorAttachmentsMask();
    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
        ColorAttachmentRecord& attachment = pass->colorAttachments[index];
        if (!mask[index] || attachment.resolveTarget == nullptr) {
            continue;
        }
        auto* view = static_cast<TextureView*>(attachment.view.Get());
        auto* resolve = static_cast<TextureView*>(attachment.resolveTarget.Get());
        Texture* color_texture = view->GetD3D12Texture();
        Texture* resolve_texture = resolve->GetD3D12Texture();
        color_texture->TransitionNow(context, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
                                     view->GetSubresourceRange());
        resolve_texture->TransitionNow(context, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                                       resolve->GetSubresourceRange());
        // Reads subresource 0, as WebGPU gives a multisampled texture one mip level and one layer.
        // The target can be a level or layer of a larger texture, so its index is computed from
        // the view.
        context->GetCommandList()->ResolveSubresource(
            resolve_texture->GetD3D12Resource(),
            resolve_texture->GetSubresourceIndex(resolve->GetBaseMipLevel(),
                                                 resolve->GetBaseArrayLayer(), Aspect::Color),
            color_texture->GetD3D12Resource(), 0, color_texture->GetD3D12Format());
    }
}

// Handles the commands that can occur in a pass as well as in a render bundle, which is why the
// iterator is a parameter: RecordRenderPass passes its own or a bundle's. last_pipeline points to
// the caller's variable, so a pipeline set in one call serves the draws of later calls.
MaybeError CommandBuffer::RecordDrawCommand(CommandRecordingContext* context,
                                            RootBindingTracker* tracker,
                                            VertexBufferViewCache* vertex_buffers,
                                            RenderPipeline** last_pipeline,
                                            CommandIterator* commands,
                                            Command type) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    // Shared by the four kinds of draw. The pipeline is tested first, because the vertex buffer
    // cache reads strides from it. Vertex buffer views reach the list here and not when they are
    // set, so several changes between two draws cost one call.
    auto prepare_draw = [&]() -> MaybeError {
        if (*last_pipeline == nullptr) {
            return VORN_INTERNAL_ERROR("A draw without a pipeline.");
        }
        VORN_TRY(tracker->Apply(context));
        vertex_buffers->Apply(list, *last_pipeline);
        return {};
    };
    auto push_first = [&](uint32_t first, uint32_t first_instance) {
        // In D3D12, SV_VertexID and SV_InstanceID start at 0 whatever first vertex or instance the
        // draw names, so a pipeline that uses them is given both offsets as root constants. Call
        // this after prepare_draw, whose test makes the dereference valid.
        if ((*last_pipeline)->UsesVertexOrInstanceIndex()) {
            const uint32_t values[2] = {first, first_instance};
            list->SetGraphicsRoot32BitConstants(
                tracker->GetCurrentLayout()->GetFirstIndexOffsetParameterIndex(), 2, values, 0);
        }
    };
    switch (type) {
        case Command::Draw: {
            auto* cmd = commands->NextCommand<DrawCmd>();
            VORN_TRY(prepare_draw());
            push_first(cmd->firstVertex, cmd->firstInstance);
            list->DrawInstanced(cmd->vertexCount, cmd->instanceCount, cmd->firstVertex,
                                cmd->firstInstance);
            break;
        }
        case Command::DrawIndexed: {
            auto* cmd = commands->NextCommand<DrawIndexedCmd>();
            VORN_TRY(prepare_draw());
            // baseVertex is signed and may be negative. The cast keeps its bits, so -1 travels as
            // 0xFFFFFFFF, and adding that in 32-bit arithmetic still subtracts one.
            push_first(static_cast<uint32_t>(cmd->baseVertex), cmd->firstInstance);
            list->DrawIndexedInstanced(cmd->indexCount, cmd->instanceCount, cmd->firstIndex,
                                       cmd->baseVertex, cmd->firstInstance);
            break;
        }
        case Command::DrawIndirect: {
            auto* cmd = commands->NextCommand<DrawIndirectCmd>();
            VORN_TRY(prepare_draw());
            // The arguments lie in a GPU buffer and are not known while recording, so push_first
            // cannot be used. The signature, which tells D3D12 how to read the buffer, comes from
            // the pipeline.
            VORN_TRY_ASSIGN(ID3D12CommandSignature * signature,
                            (*last_pipeline)->GetDrawIndirectCommandSignature());
            list->ExecuteIndirect(signature, 1,
                                  ToD3D12(cmd->indirectBuffer.Get())->GetD3D12Resource(),
                                  cmd->indirectOffset, nullptr, 0);
            break;
        }
        case Command::DrawIndexedIndirect: {
            auto* cmd = commands->NextCommand<DrawIndexedIndirectCmd>();
            VORN_TRY(prepare_draw());
            // Needs a signature of its own, as D3D12's indexed draw arguments have five fields
            // where those of a plain draw have four.
            VORN_TRY_ASSIGN(ID3D12CommandSignature * signature,
                            (*last_pipeline)->GetDrawIndexedIndirectCommandSignature());
            list->ExecuteIndirect(signature, 1,
                                  ToD3D12(cmd->indirectBuffer.Get())->GetD3D12Resource(),
                                  cmd->indirectOffset, nullptr, 0);
            break;
        }
        case Command::SetRenderPipeline: {
            auto* cmd = commands->NextCommand<SetRenderPipelineCmd>();
            *last_pipeline = static_cast<RenderPipeline*>(cmd->pipeline.Get());
            list->SetPipelineState((*last_pipeline)->GetPipelineState());
            // A D3D12 pipeline fixes just the type of topology, such as triangles. Whether they
            // form a list or a strip is state of the command list, so it has to be set along with
            // the pipeline.
            list->IASetPrimitiveTopology((*last_pipeline)->GetD3D12PrimitiveTopology());
            tracker->OnSetPipeline(*last_pipeline);
            break;
        }
        case Command::SetBindGroup: {
            auto* cmd = commands->NextCommand<SetBindGroupCmd>();
            const uint32_t* offsets = ReadDynamicOffsets(commands, cmd);
            tracker->OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount, offsets);
            break;
        }
        case Command::SetIndexBuffer: {
            auto* cmd = commands->NextCommand<SetIndexBufferCmd>();
            // The view has no field for an offset, so the offset is added to the buffer's GPU
            // address.
            D3D12_INDEX_BUFFER_VIEW view;
            view.BufferLocation =
                ToD3D12(cmd->buffer.Get())->GetD3D12Resource()->GetGPUVirtualAddress() +
                cmd->offset;
            view.SizeInBytes = static_cast<UINT>(cmd->size);
            view.Format = IndexFormatToDXGI(cmd->format);
            list->IASetIndexBuffer(&view);
            break;
        }
        case Command::SetVertexBuffer: {
            auto* cmd = commands->NextCommand<SetVertexBufferCmd>();
            // Goes into the cache alone. The list sees the buffer at the next draw, when the
            // pipeline and with it the stride are known.
            vertex_buffers->OnSetVertexBuffer(cmd->slot, ToD3D12(cmd->buffer.Get()), cmd->offset,
                                              cmd->size);
            break;
        }
        case Command::InsertDebugMarker:
        case Command::PopDebugGroup:
        case Command::PushDebugGroup:
            RecordDebugCommand(device, list, commands, type);
            break;
        default:
            SkipCommand(commands, type);
            return VORN_NOT_IMPLEMENTED_ERROR("Recording this command on Direct3D 12");
    }
    return {};
}

// Records one render pass, reading from the shared iterator until EndRenderPass. One loop serves
// both the native and the emulated pass, which differ just in how they begin and end. The caller
// has already recorded the pass's barriers and initialised its resources.
MaybeError CommandBuffer::RecordRenderPass(CommandRecordingContext* context,
                                           RootBindingTracker* tracker,
                                           BeginRenderPassCmd* pass,
                                           bool pass_has_uav) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    // The native render pass needs the newer list; without it the pass is emulated.
    bool use_render_pass = device->IsToggleEnabled(Toggle::UseD3D12RenderPass) &&
                           context->GetCommandList4() != nullptr;
    RenderPassDescBuilder builder(pass_has_uav);
    VORN_TRY(SetupRenderPass(context, pass, &builder));
    if (use_render_pass) {
        context->GetCommandList4()->BeginRenderPass(
            builder.GetHighestColorIndexPlusOne(), builder.GetRenderTargetDescs().data(),
            builder.HasDepthOrStencil() ? builder.GetDepthStencilDesc() : nullptr,
            builder.GetFlags());
    } else {
        BeginRenderPassEmulated(context, builder);
    }
    auto write_timestamp = [&](uint32_t index) {
        static_cast<QuerySet*>(pass->timestampWrites.querySet.Get())
            ->RecordEnd(list, D3D12_QUERY_TYPE_TIMESTAMP, index);
    };
    if (pass->timestampWrites.beginningOfPassWriteIndex != kUndefinedIndex) {
        write_timestamp(pass->timestampWrites.beginningOfPassWriteIndex);
    }
    // State on a command list outlasts a pass, so values from an earlier one would carry over.
    // Each pass therefore starts with viewport and scissor at the full attachment size, a blend
    // constant of zero, where D3D12's own default is one, and a stencil reference of 0.
    D3D12_VIEWPORT viewport = {
        0, 0, static_cast<float>(pass->width), static_cast<float>(pass->height), 0, 1};
    list->RSSetViewports(1, &viewport);
    D3D12_RECT scissor = {0, 0, static_cast<LONG>(pass->width), static_cast<LONG>(pass->height)};
    list->RSSetScissorRects(1, &scissor);
    const float zero_blend[4] = {0, 0, 0, 0};
    list->OMSetBlendFactor(zero_blend);
    list->OMSetStencilRef(0);
    // New for each pass, so that nothing from an earlier pass counts as still set. Bundles run
    // inside the pass work on these same two variables.
    VertexBufferViewCache vertex_buffers;
    RenderPipeline* last_pipeline = nullptr;

    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::EndRenderPass:
                commands->NextCommand<EndRenderPassCmd>();
                if (pass->timestampWrites.endOfPassWriteIndex != kUndefinedIndex) {
                    write_timestamp(pass->timestampWrites.endOfPassWriteIndex);
                }
                // A native pass resolves by itself, from the ending access given to the builder.
                // The emulated one has to do it by hand, and skips it when the attachments are not
                // multisampled.
                if (use_render_pass) {
                    context->GetCommandList4()->EndRenderPass();
                } else if (pass->attachmentState->GetSampleCount() > 1) {
                    ResolveAttachmentsWithoutRenderPass(context, pass);
                }
                return {};
            case Command::SetStencilReference: {
                auto* cmd = commands->NextCommand<SetStencilReferenceCmd>();
                list->OMSetStencilRef(cmd->reference);
                break;
            }
            case Command::SetViewport: {
                auto* cmd = commands->NextCommand<SetViewportCmd>();
                D3D12_VIEWPORT set = {cmd->x,      cmd->y,        cmd->width,
                                      cmd->height, cmd->minDepth, cmd->maxDepth};
                list->RSSetViewports(1, &set);
                break;
            }
            case Command::SetScissorRect: {
                auto* cmd = commands->NextCommand<SetScissorRectCmd>();
                // D3D12 takes edges and not a size: x 10 with width 20 gives left 10 and right 30.
                D3D12_RECT rect = {static_cast<LONG>(cmd->x), static_cast<LONG>(cmd->y),
                                   static_cast<LONG>(cmd->x + cmd->width),
                                   static_cast<LONG>(cmd->y + cmd->height)};
                list->RSSetScissorRects(1, &rect);
                break;
            }
            case Command::SetBlendConstant: {
                auto* cmd = commands->NextCommand<SetBlendConstantCmd>();
                const float color[4] = {
                    static_cast<float>(cmd->red), static_cast<float>(cmd->green),
                    static_cast<float>(cmd->blue), static_cast<float>(cmd->alpha)};
                list->OMSetBlendFactor(color);
                break;
            }
            case Command::ExecuteBundles: {
                auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
                auto* bundles = commands->NextData<Ref<RenderBundleBase>>(cmd->count);
                for (uint32_t index = 0; index < cmd->count; ++index) {
                    CommandIterator* bundle = bundles[index]->GetCommands();
                    // The same bundle can be executed more than once, so its iterator is rewound
                    // before it is read. Otherwise the second run would find no commands left.
                    bundle->Reset();
                    Command bundle_type;
                    while (bundle->NextCommandId(&bundle_type)) {
                        // The bundle's commands are replayed into the pass's own list, with its
                        // tracker and its vertex buffer cache, and not as a D3D12 bundle.
                        VORN_TRY(RecordDrawCommand(context, tracker, &vertex_buffers,
                                                   &last_pipeline, bundle, bundle_type));
                    }
                }
                break;
            }
            case Command::BeginOcclusionQuery: {
                auto* cmd = commands->NextCommand<BeginOcclusionQueryCmd>();
                // The type must agree with the one that ends the query and with the one
                // RecordResolveQuerySet picks for occlusion sets. A binary query yields 0 or 1 and
                // not a number of samples.
                list->BeginQuery(static_cast<QuerySet*>(cmd->querySet.Get())->GetQueryHeap(),
                                 D3D12_QUERY_TYPE_BINARY_OCCLUSION, cmd->queryIndex);
                break;
            }
            case Command::EndOcclusionQuery: {
                auto* cmd = commands->NextCommand<EndOcclusionQueryCmd>();
                static_cast<QuerySet*>(cmd->querySet.Get())
                    ->RecordEnd(list, D3D12_QUERY_TYPE_BINARY_OCCLUSION, cmd->queryIndex);
                break;
            }
            case Command::WriteTimestamp: {
                auto* cmd = commands->NextCommand<WriteTimestampCmd>();
                static_cast<QuerySet*>(cmd->querySet.Get())
                    ->RecordEnd(list, D3D12_QUERY_TYPE_TIMESTAMP, cmd->queryIndex);
                break;
            }
            default:
                // What is not specific to the pass itself goes to RecordDrawCommand, which also
                // turns down the commands it does not know.
                VORN_TRY(RecordDrawCommand(context, tracker, &vertex_buffers, &last_pipeline,
                                           commands, type));
                break;
        }
    }
    return {};
}

}  // namespace vorn::native::d3d12
