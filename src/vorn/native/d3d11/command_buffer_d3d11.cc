// CommandBuffer: the replay of a frontend command buffer on the Direct3D 11 immediate context.

#include "vorn/native/d3d11/command_buffer_d3d11.h"

#include <string>
#include <vector>

#include "vorn/native/attachment_state.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d/string_conversion_d3d.h"
#include "vorn/native/d3d11/bind_group_tracker_d3d11.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/compute_pipeline_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/fence_d3d11.h"
#include "vorn/native/d3d11/query_set_d3d11.h"
#include "vorn/native/d3d11/render_pipeline_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/shared_texture_memory.h"

namespace vorn::native::d3d11 {
namespace {

// A static_cast without a check: it relies on the buffer having been created by this backend. Null
// stays null.
Buffer* ToD3D11(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

// The vertex buffers of a render pass: all 8 slots are set together before each draw.
class VertexBufferTracker {
  public:
    static constexpr uint32_t kSlots = 8;

    explicit VertexBufferTracker(CommandRecordingContext* context) : context_(context) {}
    // Runs whenever ExecuteRenderPass returns, on errors too. Setting eight null buffers leaves no
    // vertex buffer of this pass on the input assembler, where it would conflict with a later
    // binding of the same buffer for writing.
    ~VertexBufferTracker() {
        buffers_ = {};
        strides_ = {};
        offsets_ = {};
        context_->GetD3D11DeviceContext4()->IASetVertexBuffers(0, kSlots, buffers_.data(),
                                                               strides_.data(), offsets_.data());
    }

    void OnSetVertexBuffer(uint32_t slot, Buffer* buffer, uint64_t offset) {
        // A slot of 8 or more is ignored, which keeps the arrays from being indexed out of range.
        if (slot >= kSlots) {
            return;
        }
        // A raw pointer without a reference of its own: the recorded command keeps the buffer
        // alive during the replay.
        buffers_[slot] = buffer->GetD3D11NonConstantBuffer();
        offsets_[slot] = static_cast<UINT>(offset);
        dirty_ = true;
    }

    // Offsets come from SetVertexBuffer commands but strides from the pipeline, and Direct3D wants
    // both in one call, so they are joined here at the draw.
    void Apply(RenderPipeline* pipeline) {
        // Strides are read again only when the pipeline changes. If one pipeline uses slots 0 and
        // 1 with strides 16 and 8 and the next uses slot 0 alone with stride 32, the array becomes
        // 32 and 8; the 8 left over has no effect, as the new pipeline does not read slot 1.
        if (pipeline != last_applied_pipeline_) {
            last_applied_pipeline_ = pipeline;
            const VertexBufferMask& used = pipeline->GetVertexBuffersUsed();
            for (uint32_t slot = 0; slot < kSlots; ++slot) {
                if (used[slot]) {
                    strides_[slot] = static_cast<UINT>(pipeline->GetVertexBuffer(slot).arrayStride);
                }
            }
        }
        context_->GetD3D11DeviceContext4()->IASetVertexBuffers(0, kSlots, buffers_.data(),
                                                               strides_.data(), offsets_.data());
    }

  private:
    CommandRecordingContext* context_;
    RenderPipeline* last_applied_pipeline_ = nullptr;
    std::array<ID3D11Buffer*, kSlots> buffers_ = {};
    std::array<UINT, kSlots> strides_ = {};
    std::array<UINT, kSlots> offsets_ = {};
    bool dirty_ = true;
};

std::array<float, 4> ToFloat4(double r, double g, double b, double a) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
            static_cast<float>(a)};
}

}  // namespace

// Shared by both pass loops and by Execute. NextCommandId has already read the type, so this
// function must consume the matching record and its label, or the next read would start in the
// middle of a record.
void HandleDebugCommands(CommandRecordingContext* context,
                         CommandIterator* commands,
                         Command type) {
    ID3DUserDefinedAnnotation* annotation = context->GetD3DUserDefinedAnnotation();
    switch (type) {
        case Command::InsertDebugMarker:
        case Command::PushDebugGroup: {
            // Both records hold only the label's length.
            auto* cmd = commands->NextCommand<InsertDebugMarkerCmd>();
            // The label takes one char more in the stream than its length says: for a length of 5,
            // 6 chars are consumed and the first 5 go into the string view.
            const char* label = commands->NextData<char>(cmd->length + 1);
            ResultOrError<std::wstring> wide =
                d3d::ConvertStringToWstring(std::string_view(label, cmd->length));
            // A label that cannot be converted becomes an empty one. The event still has to begin,
            // because the matching PopDebugGroup calls EndEvent in any case.
            std::wstring text = wide.IsSuccess() ? wide.TakeValue() : std::wstring();
            if (type == Command::PushDebugGroup) {
                annotation->BeginEvent(text.c_str());
            } else {
                annotation->SetMarker(text.c_str());
            }
            break;
        }
        case Command::PopDebugGroup:
            commands->NextCommand<PopDebugGroupCmd>();
            annotation->EndEvent();
            break;
        default:
            SkipCommand(commands, type);
            break;
    }
}

Ref<CommandBuffer> CommandBuffer::Create(CommandEncoder* encoder,
                                         const WGPUCommandBufferDescriptor* descriptor) {
    return AcquireRef(new CommandBuffer(encoder, descriptor));
}

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

// Gives the resources of one scope defined contents before they are used. Execute calls it ahead
// of the pass, so that the clears do not fall between the state changes and draws of the pass
// itself.
MaybeError CommandBuffer::LazyInitializeSyncScope(CommandRecordingContext* context,
                                                  const SyncScopeResourceUsage& scope) {
    for (size_t index = 0; index < scope.textures.size(); ++index) {
        auto* texture = static_cast<Texture*>(scope.textures[index]);
        // Attachments are cleared by their load operations, which the frontend turns into clears
        // where the contents were never written. A 3D attachment is one depth slice of a level
        // whose contents are tracked as a whole: the rest of the level is cleared here.
        const bool is_3d = texture->GetDimension() == WGPUTextureDimension_3D;
        VORN_TRY(scope.textureUsages[index].Iterate(
            [&](const SubresourceRange& range, WGPUTextureUsageFlags usage) -> MaybeError {
                // For a 2D texture, RenderAttachment alone is masked to 0 and the range is
                // skipped, while RenderAttachment together with TextureBinding leaves a bit set
                // and the range is initialized. For a 3D texture any usage but 0 is enough.
                if ((usage & ~WGPUTextureUsage_RenderAttachment) != 0 || (is_3d && usage != 0)) {
                    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                }
                return {};
            }));
    }
    // Buffers are not split into ranges: each is initialized as a whole, however little of it the
    // pass uses.
    for (BufferBase* buffer : scope.buffers) {
        VORN_TRY(ToD3D11(buffer)->EnsureDataInitialized(context));
    }
    return {};
}

// Queues waits for the fences of a shared texture ahead of the commands that touch it. The wait
// happens on the GPU timeline and does not block the CPU. Callers run this before they initialize
// the texture as well, since a clear is already an access.
MaybeError CommandBuffer::SynchronizeTextureBeforeUse(TextureBase* texture,
                                                      CommandRecordingContext* context) {
    SharedTextureMemoryContents* contents = texture->GetSharedTextureMemoryContents();
    if (contents == nullptr) {
        return {};
    }
    std::vector<FenceAndValue> fences;
    contents->AcquirePendingFences(&fences);
    // This is the serial of the commands now being recorded, the ones about to use the texture.
    contents->SetLastUsageSerial(texture->GetDevice()->GetPendingCommandSerial());
    for (const FenceAndValue& fence : fences) {
        // Each fence is waited for at its own value, and the GPU goes on once the fence has
        // reached it. A failed call ends the replay before the texture is used.
        VORN_TRY(d3d::CheckHRESULTImpl(
            context->GetD3D11DeviceContext4()->Wait(
                static_cast<SharedFence*>(fence.object.Get())->GetD3DFence(), fence.signaledValue),
            "ID3D11DeviceContext4::Wait"));
    }
    return {};
}

// Uploads from CPU memory: texture->Write reads mapped bytes in the row layout of the command. A
// source without map usage is therefore first copied into a temporary mappable buffer.
MaybeError CommandBuffer::CopyBufferToTexture(CommandRecordingContext* context,
                                              CopyBufferToTextureCmd* cmd) {
    const WGPUExtent3D& size = cmd->copySize;
    // An empty copy ends here, before a staging buffer of no bytes could be created or anything
    // mapped.
    if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
        return {};
    }
    auto* device = static_cast<Device*>(GetDevice());
    auto* texture = static_cast<Texture*>(cmd->destination.texture.Get());
    Buffer* source = ToD3D11(cmd->source.buffer.Get());
    uint64_t offset = cmd->source.offset;
    // Declared outside the branch because source may become a raw pointer to this buffer and is
    // used to the end of the method. Declared before scoped_map, it is also destroyed after it, so
    // the unmap still finds a live buffer.
    Ref<BufferBase> staging;
    if ((source->GetUsage() & (WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) == 0) {
        const AspectInfo& info = texture->GetFormat().GetAspectInfo(cmd->destination.aspect);
        // Stages only the bytes that the copy spans, not the whole source. By WebGPU's rule the
        // last row counts without padding: 4 rows with bytesPerRow 256 and 64 bytes of data each
        // need 3 * 256 + 64 = 832 bytes.
        VORN_TRY_ASSIGN(uint64_t required,
                        ComputeRequiredBytesInCopy(info, size, cmd->source.bytesPerRow,
                                                   cmd->source.rowsPerImage));
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        descriptor.size = required;
        VORN_TRY_ASSIGN(staging, device->CreateBuffer(&descriptor));
        VORN_TRY(Buffer::Copy(context, source, offset, static_cast<size_t>(required),
                              ToD3D11(staging.Get()), 0));
        source = ToD3D11(staging.Get());
        // The staged bytes start at 0. With a command offset of 512, Buffer::Copy has already
        // skipped those 512 bytes, and keeping the offset would skip them twice.
        offset = 0;
    }
    // Must stay in scope until texture->Write has returned, because the pointer it hands out
    // belongs to this mapping.
    VORN_TRY_ASSIGN(Buffer::ScopedMap scoped_map, Buffer::ScopedMap::Create(context, source));
    VORN_TRY(source->EnsureDataInitialized(context));
    if (scoped_map.GetMappedData() == nullptr) {
        return VORN_INTERNAL_ERROR("The source of a buffer-to-texture copy cannot be mapped.");
    }
    VORN_TRY(SynchronizeTextureBeforeUse(texture, context));
    VORN_TRY(texture->Write(context, GetSubresourcesAffectedByCopy(cmd->destination, size),
                            cmd->destination.origin, size, scoped_map.GetMappedData() + offset,
                            cmd->source.bytesPerRow, cmd->source.rowsPerImage));
    source->TrackUsage();
    return {};
}

// Works by callback: texture->Read delivers the texels in pieces, each with an offset relative to
// the start of the copy, and the destination buffer takes each piece through Write.
MaybeError CommandBuffer::CopyTextureToBuffer(CommandRecordingContext* context,
                                              CopyTextureToBufferCmd* cmd) {
    const WGPUExtent3D& size = cmd->copySize;
    if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
        return {};
    }
    auto* texture = static_cast<Texture*>(cmd->source.texture.Get());
    SubresourceRange range = GetSubresourcesAffectedByCopy(cmd->source, size);
    // Fences come first, since initializing the texture may already write to it. Initialization
    // comes before the read, or the copy could return memory that was never written.
    VORN_TRY(SynchronizeTextureBeforeUse(texture, context));
    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
    Buffer* destination = ToD3D11(cmd->destination.buffer.Get());
    // Keeps a mappable destination mapped across all the Write calls of the callback.
    VORN_TRY_ASSIGN(Buffer::ScopedMap scoped_map, Buffer::ScopedMap::Create(context, destination));
    // Has to come before the read: bytes that the copy leaves alone need defined contents, and a
    // clear done afterwards would wipe the copied data.
    VORN_TRY(destination->EnsureDataInitializedAsDestination(context, cmd));
    const uint64_t base = cmd->destination.offset;
    VORN_TRY(texture->Read(
        context, range, cmd->source.origin, size, cmd->destination.bytesPerRow,
        cmd->destination.rowsPerImage, [&](const uint8_t* data, uint64_t offset, uint64_t count) {
            // With a destination offset of 256, a piece at offset 512 lands at byte 768.
            return destination->Write(context, base + offset, data, static_cast<size_t>(count));
        }));
    destination->TrackUsage();
    return {};
}

// Replays one compute pass on the iterator that Execute also uses. It stands just after the
// BeginComputePass record on entry and just after EndComputePass on success, so Execute can simply
// go on reading.
MaybeError CommandBuffer::ExecuteComputePass(CommandRecordingContext* context) {
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext4();
    // Bind groups go to the tracker as their commands come and are applied ahead of each dispatch.
    // The flag is false for compute and true for render passes.
    BindGroupTracker bind_groups(context, false);
    ComputePipeline* last_pipeline = nullptr;
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::EndComputePass:
                commands->NextCommand<EndComputePassCmd>();
                return {};
            case Command::SetComputePipeline: {
                auto* cmd = commands->NextCommand<SetComputePipelineCmd>();
                last_pipeline = static_cast<ComputePipeline*>(cmd->pipeline.Get());
                last_pipeline->ApplyNow(context);
                bind_groups.OnSetPipeline(last_pipeline);
                break;
            }
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                // Dynamic offsets follow the record only when the count is not 0. NextData also
                // moves the iterator past them, so they must be read even if nobody needed them.
                const uint32_t* offsets =
                    cmd->dynamicOffsetCount > 0
                        ? commands->NextData<uint32_t>(cmd->dynamicOffsetCount)
                        : nullptr;
                bind_groups.OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount,
                                           offsets);
                break;
            }
            case Command::Dispatch: {
                auto* cmd = commands->NextCommand<DispatchCmd>();
                VORN_TRY(bind_groups.Apply());
                // Direct3D 11 has no system value for the number of workgroups, so shaders that
                // need it read it from the context's uniform buffer. A dispatch of 4, 2, 1 writes
                // those numbers to slots 0, 1 and 2, and the flush must come before the dispatch
                // that reads them.
                if (last_pipeline != nullptr && last_pipeline->UsesNumWorkgroups()) {
                    context->WriteUniformBuffer(0, cmd->x);
                    context->WriteUniformBuffer(1, cmd->y);
                    context->WriteUniformBuffer(2, cmd->z);
                    VORN_TRY(context->FlushUniformBuffer());
                }
                d3d11_context->Dispatch(cmd->x, cmd->y, cmd->z);
                break;
            }
            case Command::DispatchIndirect: {
                auto* cmd = commands->NextCommand<DispatchIndirectCmd>();
                VORN_TRY(bind_groups.Apply());
                Buffer* indirect = ToD3D11(cmd->indirectBuffer.Get());
                if (last_pipeline != nullptr && last_pipeline->UsesNumWorkgroups()) {
                    // The counts of an indirect dispatch lie in GPU memory, so they are copied
                    // from buffer to buffer: three 32-bit values, 12 bytes, placed at the start of
                    // the uniform buffer to match slots 0 to 2 of the direct case.
                    VORN_TRY(Buffer::Copy(context, indirect, cmd->indirectOffset, 12,
                                          context->GetUniformBuffer(), 0));
                    // The copy bypasses WriteUniformBuffer, so the context has to be told that the
                    // buffer changed.
                    context->SetUniformBufferDirty();
                }
                d3d11_context->DispatchIndirect(indirect->GetD3D11NonConstantBuffer(),
                                                static_cast<UINT>(cmd->indirectOffset));
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PushDebugGroup:
            case Command::PopDebugGroup:
                HandleDebugCommands(context, commands, type);
                break;
            case Command::WriteTimestamp:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unimplemented: WriteTimestamp unimplemented");
            default:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unknown command type: %d", static_cast<int>(type));
        }
    }
    return {};
}

// Clears and binds the attachments, replays the commands, then unbinds and resolves at
// EndRenderPass. Execute must already have waited for fences, initialized the resources and
// settled the load operations, because clears are decided here from the record alone.
MaybeError CommandBuffer::ExecuteRenderPass(BeginRenderPassCmd* render_pass,
                                            CommandRecordingContext* context) {
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext4();
    std::array<ID3D11RenderTargetView*, kMaxColorAttachments> render_targets = {};
    const ColorAttachmentMask color_mask = render_pass->attachmentState->GetColorAttachmentsMask();
    UINT render_target_count = 0;
    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
        if (!color_mask[index]) {
            continue;
        }
        const ColorAttachmentRecord& attachment = render_pass->colorAttachments[index];
        auto* view = static_cast<TextureView*>(attachment.view.Get());
        VORN_TRY_ASSIGN(render_targets[index],
                        view->GetOrCreateD3D11RenderTargetView(attachment.depthSlice));
        if (attachment.loadOp == WGPULoadOp_Clear) {
            std::array<float, 4> color = ToFloatColor(attachment.clearColor);
            d3d11_context->ClearRenderTargetView(render_targets[index], color.data());
        }
        // The count is the highest used slot plus one, not the number of attachments: with slots 0
        // and 2 in use it ends as 3, and slot 1 is passed as null.
        render_target_count = index + 1;
    }
    ID3D11DepthStencilView* depth_stencil = nullptr;
    if (render_pass->attachmentState->HasDepthStencilAttachment()) {
        const DepthStencilAttachmentRecord& attachment = render_pass->depthStencilAttachment;
        auto* view = static_cast<TextureView*>(attachment.view.Get());
        // The read-only flags select the view, because Direct3D 11 lets a depth-stencil texture be
        // sampled while it is bound only if the bound view is read-only for that aspect.
        VORN_TRY_ASSIGN(depth_stencil, view->GetOrCreateD3D11DepthStencilView(
                                           attachment.depthReadOnly, attachment.stencilReadOnly));
        const Format& format = view->GetTexture()->GetFormat();
        // Depth and stencil load operations are independent but share one clear call. If depth is
        // cleared and stencil loaded, only D3D11_CLEAR_DEPTH is set and the stencil values
        // survive.
        UINT flags = 0;
        if (format.HasDepth() && attachment.depthLoadOp == WGPULoadOp_Clear) {
            flags |= D3D11_CLEAR_DEPTH;
        }
        if (format.HasStencil() && attachment.stencilLoadOp == WGPULoadOp_Clear) {
            flags |= D3D11_CLEAR_STENCIL;
        }
        d3d11_context->ClearDepthStencilView(depth_stencil, flags, attachment.clearDepth,
                                             static_cast<UINT8>(attachment.clearStencil));
    }
    d3d11_context->OMSetRenderTargets(render_target_count, render_targets.data(), depth_stencil);
    // Viewport and scissor persist on the immediate context, so each pass starts by setting them
    // to its full size; otherwise those of an earlier pass would still apply.
    D3D11_VIEWPORT viewport = {
        0.0f, 0.0f, static_cast<float>(render_pass->width), static_cast<float>(render_pass->height),
        0.0f, 1.0f};
    d3d11_context->RSSetViewports(1, &viewport);
    D3D11_RECT scissor = {0, 0, static_cast<LONG>(render_pass->width),
                          static_cast<LONG>(render_pass->height)};
    d3d11_context->RSSetScissorRects(1, &scissor);

    BindGroupTracker bind_groups(context, true);
    VertexBufferTracker vertex_buffers(context);
    RenderPipeline* last_pipeline = nullptr;
    // Kept here and not in the pipeline: both values can be set before any pipeline is, and each
    // newly set pipeline needs the current ones in ApplyNow.
    std::array<float, 4> blend_constant = {0, 0, 0, 0};
    uint32_t stencil_reference = 0;

    // Preparation of a direct draw; a pipeline must have been set. Direct3D's vertex and instance
    // IDs leave out the base values of the draw, whereas WebGPU's indices include them, so shaders
    // that use an index get the bases from uniform slots 0 and 1. For firstVertex 100, slot 0
    // holds 100 and the first vertex ID of 0 stands for index 100.
    auto draw_steps = [&](uint32_t first_vertex, uint32_t first_instance) -> MaybeError {
        VORN_TRY(bind_groups.Apply());
        vertex_buffers.Apply(last_pipeline);
        if (last_pipeline->GetUsesVertexIndex()) {
            context->WriteUniformBuffer(0, first_vertex);
        }
        if (last_pipeline->GetUsesInstanceIndex()) {
            context->WriteUniformBuffer(1, first_instance);
        }
        return context->FlushUniformBuffer();
    };
    // The bases of an indirect draw lie in GPU memory, so two 32-bit values, 8 bytes, are copied
    // to where slots 0 and 1 are. Both are copied even if the pipeline uses one index only. The
    // caller passes the position of the first base, which differs between plain and indexed draws.
    auto indirect_draw_steps = [&](Buffer* indirect, uint64_t source_offset) -> MaybeError {
        VORN_TRY(bind_groups.Apply());
        vertex_buffers.Apply(last_pipeline);
        if (last_pipeline->GetUsesVertexIndex() || last_pipeline->GetUsesInstanceIndex()) {
            VORN_TRY(
                Buffer::Copy(context, indirect, source_offset, 8, context->GetUniformBuffer(), 0));
            context->SetUniformBufferDirty();
        }
        return {};
    };
    // Handles the commands that may appear both in the pass and in a bundle, which is why the
    // iterator is a parameter. The captures are by reference, so a pipeline set in a bundle
    // updates the same last_pipeline and trackers as one set in the pass.
    auto render_command = [&](CommandIterator* iterator, Command type) -> MaybeError {
        switch (type) {
            case Command::SetRenderPipeline: {
                auto* cmd = iterator->NextCommand<SetRenderPipelineCmd>();
                auto* pipeline = static_cast<RenderPipeline*>(cmd->pipeline.Get());
                // The state of the pipeline set last is still bound: blend constants and stencil
                // references that changed since went through its update calls.
                if (pipeline != last_pipeline) {
                    last_pipeline = pipeline;
                    last_pipeline->ApplyNow(context, blend_constant, stencil_reference);
                    bind_groups.OnSetPipeline(last_pipeline);
                }
                break;
            }
            case Command::SetBindGroup: {
                auto* cmd = iterator->NextCommand<SetBindGroupCmd>();
                const uint32_t* offsets =
                    cmd->dynamicOffsetCount > 0
                        ? iterator->NextData<uint32_t>(cmd->dynamicOffsetCount)
                        : nullptr;
                bind_groups.OnSetBindGroup(cmd->index, cmd->group.Get(), cmd->dynamicOffsetCount,
                                           offsets);
                break;
            }
            case Command::SetIndexBuffer: {
                auto* cmd = iterator->NextCommand<SetIndexBufferCmd>();
                d3d11_context->IASetIndexBuffer(
                    ToD3D11(cmd->buffer.Get())->GetD3D11NonConstantBuffer(),
                    cmd->format == WGPUIndexFormat_Uint16 ? DXGI_FORMAT_R16_UINT
                                                          : DXGI_FORMAT_R32_UINT,
                    static_cast<UINT>(cmd->offset));
                break;
            }
            case Command::SetVertexBuffer: {
                auto* cmd = iterator->NextCommand<SetVertexBufferCmd>();
                vertex_buffers.OnSetVertexBuffer(cmd->slot, ToD3D11(cmd->buffer.Get()),
                                                 cmd->offset);
                break;
            }
            case Command::Draw: {
                auto* cmd = iterator->NextCommand<DrawCmd>();
                VORN_TRY(draw_steps(cmd->firstVertex, cmd->firstInstance));
                d3d11_context->DrawInstanced(cmd->vertexCount, cmd->instanceCount, cmd->firstVertex,
                                             cmd->firstInstance);
                break;
            }
            case Command::DrawIndexed: {
                auto* cmd = iterator->NextCommand<DrawIndexedCmd>();
                // baseVertex is signed, and the cast keeps its bits: -1 becomes 4294967295, and
                // adding that to vertex ID 5 in 32-bit arithmetic wraps round to 4.
                VORN_TRY(draw_steps(static_cast<uint32_t>(cmd->baseVertex), cmd->firstInstance));
                d3d11_context->DrawIndexedInstanced(cmd->indexCount, cmd->instanceCount,
                                                    cmd->firstIndex, cmd->baseVertex,
                                                    cmd->firstInstance);
                break;
            }
            case Command::DrawIndirect: {
                auto* cmd = iterator->NextCommand<DrawIndirectCmd>();
                Buffer* indirect = ToD3D11(cmd->indirectBuffer.Get());
                // The arguments are vertex count, instance count, first vertex and first instance,
                // so the two bases start after 8 bytes.
                VORN_TRY(indirect_draw_steps(indirect, cmd->indirectOffset + 8));
                d3d11_context->DrawInstancedIndirect(indirect->GetD3D11NonConstantBuffer(),
                                                     static_cast<UINT>(cmd->indirectOffset));
                break;
            }
            case Command::DrawIndexedIndirect: {
                auto* cmd = iterator->NextCommand<DrawIndexedIndirectCmd>();
                Buffer* indirect = ToD3D11(cmd->indirectBuffer.Get());
                // Indexed arguments have the first index in third place, so base vertex and first
                // instance start after 12 bytes: with an indirectOffset of 40 the copy begins at
                // byte 52.
                VORN_TRY(indirect_draw_steps(indirect, cmd->indirectOffset + 12));
                d3d11_context->DrawIndexedInstancedIndirect(indirect->GetD3D11NonConstantBuffer(),
                                                            static_cast<UINT>(cmd->indirectOffset));
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PushDebugGroup:
            case Command::PopDebugGroup:
                HandleDebugCommands(context, iterator, type);
                break;
            default:
                SkipCommand(iterator, type);
                return VORN_INTERNAL_ERROR("Unknown command type: %d", static_cast<int>(type));
        }
        return {};
    };

    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        // The cases below are pass-level commands, which WebGPU does not allow inside a bundle.
        // Whatever is legal in both places falls through to render_command by way of the default
        // case.
        switch (type) {
            case Command::EndRenderPass: {
                commands->NextCommand<EndRenderPassCmd>();
                // Unbinds the attachments before the resolve and before later commands: Direct3D
                // 11 does not let a texture be bound for reading while it is still bound as a
                // render target.
                d3d11_context->OMSetRenderTargets(0, nullptr, nullptr);
                if (render_pass->attachmentState->GetSampleCount() > 1) {
                    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
                        const ColorAttachmentRecord& attachment =
                            render_pass->colorAttachments[index];
                        if (!color_mask[index] || attachment.resolveTarget == nullptr) {
                            continue;
                        }
                        auto* target = static_cast<TextureView*>(attachment.resolveTarget.Get());
                        auto* source = static_cast<TextureView*>(attachment.view.Get());
                        auto* target_texture = static_cast<Texture*>(target->GetTexture());
                        auto* source_texture = static_cast<Texture*>(source->GetTexture());
                        // The destination comes first, then the source. Each side names the one
                        // subresource at its view's base level and layer, so a resolve into level
                        // 1 of layer 2 leaves the other levels and layers alone.
                        d3d11_context->ResolveSubresource(
                            target_texture->GetD3D11Resource(),
                            target_texture->GetD3D11SubresourceIndex(target->GetBaseMipLevel(),
                                                                     target->GetBaseArrayLayer(),
                                                                     Aspect::Color),
                            source_texture->GetD3D11Resource(),
                            source_texture->GetD3D11SubresourceIndex(source->GetBaseMipLevel(),
                                                                     source->GetBaseArrayLayer(),
                                                                     Aspect::Color),
                            d3d::DXGITextureFormat(target->GetFormat().format));
                    }
                }
                return {};
            }
            case Command::BeginOcclusionQuery: {
                auto* cmd = commands->NextCommand<BeginOcclusionQueryCmd>();
                static_cast<QuerySet*>(cmd->querySet.Get())->BeginQuery(context, cmd->queryIndex);
                break;
            }
            case Command::EndOcclusionQuery: {
                auto* cmd = commands->NextCommand<EndOcclusionQueryCmd>();
                static_cast<QuerySet*>(cmd->querySet.Get())->EndQuery(context, cmd->queryIndex);
                break;
            }
            case Command::SetStencilReference: {
                auto* cmd = commands->NextCommand<SetStencilReferenceCmd>();
                stencil_reference = cmd->reference;
                // Direct3D sets the stencil reference together with the depth-stencil state, so
                // the pipeline has to do it. Before the first pipeline the value is only kept, and
                // it goes in with ApplyNow.
                if (last_pipeline != nullptr) {
                    last_pipeline->UpdateDepthStencilState(context, stencil_reference);
                }
                break;
            }
            case Command::SetViewport: {
                auto* cmd = commands->NextCommand<SetViewportCmd>();
                D3D11_VIEWPORT set = {cmd->x,      cmd->y,        cmd->width,
                                      cmd->height, cmd->minDepth, cmd->maxDepth};
                d3d11_context->RSSetViewports(1, &set);
                break;
            }
            case Command::SetScissorRect: {
                auto* cmd = commands->NextCommand<SetScissorRectCmd>();
                // Direct3D takes edges, not sizes: x 10 with width 100 gives left 10 and right
                // 110.
                D3D11_RECT rect = {static_cast<LONG>(cmd->x), static_cast<LONG>(cmd->y),
                                   static_cast<LONG>(cmd->x + cmd->width),
                                   static_cast<LONG>(cmd->y + cmd->height)};
                d3d11_context->RSSetScissorRects(1, &rect);
                break;
            }
            case Command::SetBlendConstant: {
                auto* cmd = commands->NextCommand<SetBlendConstantCmd>();
                blend_constant = ToFloat4(cmd->red, cmd->green, cmd->blue, cmd->alpha);
                // The blend constant travels with the blend state in one Direct3D call, so this
                // too goes through the pipeline, or waits for the first one.
                if (last_pipeline != nullptr) {
                    last_pipeline->UpdateBlendState(context, blend_constant);
                }
                break;
            }
            case Command::ExecuteBundles: {
                auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
                auto* bundles = commands->NextData<Ref<RenderBundleBase>>(cmd->count);
                for (uint32_t index = 0; index < cmd->count; ++index) {
                    CommandIterator* iterator = bundles[index]->GetCommands();
                    // A bundle can be executed more than once, so its iterator is rewound before
                    // each replay; otherwise a second run would start where the first one ended.
                    iterator->Reset();
                    Command bundle_type;
                    // No end record is expected in a bundle: its replay stops when the iterator
                    // runs out, or at the first error.
                    while (iterator->NextCommandId(&bundle_type)) {
                        VORN_TRY(render_command(iterator, bundle_type));
                    }
                }
                break;
            }
            case Command::WriteTimestamp:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unimplemented: WriteTimestamp unimplemented");
            default:
                VORN_TRY(render_command(commands, type));
                break;
        }
    }
    return {};
}

// Walks the command stream once. A pass is handed over at its begin record and reads the same
// iterator up to its end record, so this loop sees only the commands between passes. The first
// error ends the replay, and what was already issued to the context is not taken back.
MaybeError CommandBuffer::Execute() {
    auto* device = static_cast<Device*>(GetDevice());
    VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
    // Held until the method returns, so that the immediate context is not used by another thread
    // in the middle of the replay.
    ScopedD3D11MultithreadLock lock = context->AcquireMultithreadLock();
    const CommandBufferResourceUsage& usages = GetResourceUsages();
    // Usages are stored per kind of pass, in recording order, so each kind needs its own counter.
    // For the sequence compute, render, compute the entries read are computePasses[0],
    // renderPasses[0] and computePasses[1].
    size_t next_render_pass = 0;
    size_t next_compute_pass = 0;
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginComputePass: {
                commands->NextCommand<BeginComputePassCmd>();
                const ComputePassResourceUsage& usage = usages.computePasses[next_compute_pass];
                // Waits for the fences of all referenced textures come first, because the
                // initialization that follows may write to them.
                for (TextureBase* texture : usage.referencedTextures) {
                    VORN_TRY(SynchronizeTextureBeforeUse(texture, context));
                }
                // Each dispatch has its own scope, but all scopes are initialized before the pass
                // starts, not between dispatches.
                for (const SyncScopeResourceUsage& scope : usage.dispatchUsages) {
                    VORN_TRY(LazyInitializeSyncScope(context, scope));
                }
                VORN_TRY(ExecuteComputePass(context));
                ++next_compute_pass;
                break;
            }
            case Command::BeginRenderPass: {
                auto* cmd = commands->NextCommand<BeginRenderPassCmd>();
                const RenderPassResourceUsage& usage = usages.renderPasses[next_render_pass];
                for (TextureBase* texture : usage.textures) {
                    VORN_TRY(SynchronizeTextureBeforeUse(texture, context));
                }
                for (ExternalTextureBase* external : usage.externalTextures) {
                    for (const Ref<TextureViewBase>& view : external->GetTextureViews()) {
                        // The list of views can hold empty entries, which are passed over.
                        if (view != nullptr) {
                            VORN_TRY(SynchronizeTextureBeforeUse(view->GetTexture(), context));
                        }
                    }
                }
                // A render pass is a single scope, so its usage is passed as it is, unlike the
                // list of scopes of a compute pass.
                VORN_TRY(LazyInitializeSyncScope(context, usage));
                // Has to come before ExecuteRenderPass, which takes the load operations from this
                // same record.
                LazyClearRenderPassAttachments(cmd);
                VORN_TRY(ExecuteRenderPass(cmd, context));
                ++next_render_pass;
                break;
            }
            case Command::ClearBuffer: {
                auto* cmd = commands->NextCommand<ClearBufferCmd>();
                // The record is consumed by now, so a clear of no bytes can stop here without
                // touching the buffer or tracking a use of it.
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D11(cmd->buffer.Get());
                VORN_TRY(buffer->Clear(context, 0, cmd->offset, cmd->size));
                buffer->TrackUsage();
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                VORN_TRY(Buffer::Copy(context, ToD3D11(cmd->source.Get()), cmd->sourceOffset,
                                      static_cast<size_t>(cmd->size),
                                      ToD3D11(cmd->destination.Get()), cmd->destinationOffset));
                cmd->source->TrackUsage();
                cmd->destination->TrackUsage();
                break;
            }
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                // The bytes to write follow the record in the stream, so they are taken before the
                // size test and the iterator ends up in the right place either way.
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D11(cmd->buffer.Get());
                VORN_TRY(buffer->Write(context, cmd->offset, data, static_cast<size_t>(cmd->size)));
                buffer->TrackUsage();
                break;
            }
            case Command::CopyBufferToTexture: {
                auto* cmd = commands->NextCommand<CopyBufferToTextureCmd>();
                VORN_TRY(CopyBufferToTexture(context, cmd));
                break;
            }
            case Command::CopyTextureToBuffer: {
                auto* cmd = commands->NextCommand<CopyTextureToBufferCmd>();
                VORN_TRY(CopyTextureToBuffer(context, cmd));
                break;
            }
            case Command::CopyTextureToTexture: {
                auto* cmd = commands->NextCommand<CopyTextureToTextureCmd>();
                // Tested ahead of the synchronization, so an empty copy waits for no fences.
                if (cmd->copySize.width == 0 || cmd->copySize.height == 0 ||
                    cmd->copySize.depthOrArrayLayers == 0) {
                    break;
                }
                // Either side can be a shared texture with fences of its own, and both must be
                // ready before the copy is issued.
                VORN_TRY(SynchronizeTextureBeforeUse(cmd->source.texture.Get(), context));
                VORN_TRY(SynchronizeTextureBeforeUse(cmd->destination.texture.Get(), context));
                VORN_TRY(Texture::Copy(context, cmd));
                break;
            }
            case Command::ResolveQuerySet: {
                auto* cmd = commands->NextCommand<ResolveQuerySetCmd>();
                Buffer* destination = ToD3D11(cmd->destination.Get());
                VORN_TRY(static_cast<QuerySet*>(cmd->querySet.Get())
                             ->Resolve(context, cmd->firstQuery, cmd->queryCount, destination,
                                       cmd->destinationOffset));
                destination->TrackUsage();
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PushDebugGroup:
            case Command::PopDebugGroup:
                HandleDebugCommands(context, commands, type);
                break;
            case Command::WriteTimestamp:
                // The record is consumed and the replay then fails at this point: commands before
                // the timestamp have already been issued, those after it are not.
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unimplemented: WriteTimestamp unimplemented");
            default:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unknown command type: %d", static_cast<int>(type));
        }
    }
    return {};
}

}  // namespace vorn::native::d3d11
