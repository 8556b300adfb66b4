// The records of the command stream: one per command id, the contract with every backend.

#include "vorn/native/commands.h"

#include <cstring>

#include "vorn/native/attachment_state.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_allocator.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {

// Writes debug label and pop records into a command stream, and walks a recorded stream either to
// destroy it or to step over one command. The stream is a run of command ids, each followed by its
// record and, for some commands, by an array whose length the record holds. Nothing in the stream
// lets a reader find the next id without knowing the current record's type and array, so the
// recording side, FreeCommands and SkipCommand must agree on the layout of every command. A
// command whose layout changes needs the same change in both switches, or the walk reads the next
// id from the wrong place.
BeginComputePassCmd::BeginComputePassCmd() = default;
BeginComputePassCmd::~BeginComputePassCmd() = default;

// Defaulted here and not in the class definition, so the code that constructs and destroys the
// members is generated in this file, where the headers included above are visible.
BeginRenderPassCmd::BeginRenderPassCmd() = default;
BeginRenderPassCmd::~BeginRenderPassCmd() = default;

// Records either kind of debug label; `type` alone decides whether readers see a marker or a group
// push. The label's characters are copied into the stream, so the caller's string need not outlive
// the call. Both length and allocation problems come back as an out-of-memory error, before
// anything is written to the record.
MaybeError RecordDebugLabel(CommandAllocator* allocator, Command type, const char* label) {
    // A null label is recorded like an empty one: length 0 and a lone terminator.
    size_t length = label != nullptr ? std::strlen(label) : 0;
    // The record keeps the length in 32 bits. A longer label would be cut by the cast below, and
    // readers would then step over fewer bytes than were allocated.
    if (length > UINT32_MAX) [[unlikely]] {
        return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
    }
    // Both records are a length followed by the label.
    static_assert(sizeof(InsertDebugMarkerCmd) == sizeof(PushDebugGroupCmd));
    // One allocation covers the record and its characters, with one extra for the terminator:
    // "abc" has length 3 and takes 4 chars. The marker record stands in for both types, which is
    // why their sizes must match.
    auto [storage, data] =
        allocator->AllocateWithData<InsertDebugMarkerCmd, char>(type, length + 1);
    if (storage == nullptr) [[unlikely]] {
        return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
    }
    // The allocator hands out raw storage, so the record is constructed in place. The stored
    // length leaves out the terminator, and every reader has to add 1 back.
    new (storage) InsertDebugMarkerCmd{static_cast<uint32_t>(length)};
    // The empty literal keeps a null pointer out of memcpy, which requires valid pointers even
    // when it copies zero bytes.
    std::memcpy(data, label != nullptr ? label : "", length);
    // With the terminator in place, a reader can pass the data on as a C string without using the
    // length.
    data[length] = '\0';
    return {};
}

// The record has no trailing data. It is still allocated and constructed like the others, so a
// walk can consume it with a plain NextCommand.
MaybeError RecordPopDebugGroup(CommandAllocator* allocator) {
    VORN_TRY_ALLOCATE_COMMAND(storage, allocator, PopDebugGroupCmd, Command::PopDebugGroup);
    new (storage) PopDebugGroupCmd;
    return {};
}

namespace {

// Fits only commands without a trailing array: NextCommand both returns the record and moves past
// it, and nothing further is consumed. T must be the type recorded under the id just read, as the
// storage itself is untyped here.
template <typename T>
void DestroyNext(CommandIterator* commands) {
    commands->NextCommand<T>()->~T();
}

}  // namespace

// Runs the destructor of every record, then gives the memory back. The records were built with
// placement new, so releasing the blocks alone would drop any references they hold without
// releasing them. The records are gone afterwards, so the stream must not be read again.
void FreeCommands(CommandIterator* commands) {
    // The iterator may have been partly read already, and destruction has to begin at the first
    // record.
    commands->Reset();
    Command type;
    // Each pass reads one id, and the matching case must consume exactly that command's record and
    // array before the next id is read. The switch has no default, so an id without a case would
    // leave its record unread.
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::BeginComputePass:
                DestroyNext<BeginComputePassCmd>(commands);
                break;
            case Command::BeginOcclusionQuery:
                DestroyNext<BeginOcclusionQueryCmd>(commands);
                break;
            case Command::BeginRenderPass:
                DestroyNext<BeginRenderPassCmd>(commands);
                break;
            case Command::ClearBuffer:
                DestroyNext<ClearBufferCmd>(commands);
                break;
            case Command::CopyBufferToBuffer:
                DestroyNext<CopyBufferToBufferCmd>(commands);
                break;
            case Command::CopyBufferToTexture:
                DestroyNext<CopyBufferToTextureCmd>(commands);
                break;
            case Command::CopyTextureToBuffer:
                DestroyNext<CopyTextureToBufferCmd>(commands);
                break;
            case Command::CopyTextureToTexture:
                DestroyNext<CopyTextureToTextureCmd>(commands);
                break;
            case Command::Dispatch:
                DestroyNext<DispatchCmd>(commands);
                break;
            case Command::DispatchIndirect:
                DestroyNext<DispatchIndirectCmd>(commands);
                break;
            case Command::Draw:
                DestroyNext<DrawCmd>(commands);
                break;
            case Command::DrawIndexed:
                DestroyNext<DrawIndexedCmd>(commands);
                break;
            case Command::DrawIndirect:
                DestroyNext<DrawIndirectCmd>(commands);
                break;
            case Command::DrawIndexedIndirect:
                DestroyNext<DrawIndexedIndirectCmd>(commands);
                break;
            case Command::EndComputePass:
                DestroyNext<EndComputePassCmd>(commands);
                break;
            case Command::EndOcclusionQuery:
                DestroyNext<EndOcclusionQueryCmd>(commands);
                break;
            case Command::EndRenderPass:
                DestroyNext<EndRenderPassCmd>(commands);
                break;
            // The bundle references sit in an array behind the record and are objects with
            // destructors of their own, so moving past them is not enough.
            case Command::ExecuteBundles: {
                auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
                auto* bundles = commands->NextData<Ref<RenderBundleBase>>(cmd->count);
                for (uint32_t i = 0; i < cmd->count; ++i) {
                    bundles[i].~Ref<RenderBundleBase>();
                }
                // Destroyed last, because the loop above still reads the count from it.
                cmd->~ExecuteBundlesCmd();
                break;
            }
            case Command::InsertDebugMarker: {
                auto* cmd = commands->NextCommand<InsertDebugMarkerCmd>();
                // Called only to move past the characters and their terminator, mirroring the
                // length + 1 that RecordDebugLabel allocates. Chars need no destruction, so the
                // result is dropped.
                commands->NextData<char>(cmd->length + 1);
                cmd->~InsertDebugMarkerCmd();
                break;
            }
            case Command::PixelLocalStorageBarrier:
                DestroyNext<PixelLocalStorageBarrierCmd>(commands);
                break;
            case Command::PopDebugGroup:
                DestroyNext<PopDebugGroupCmd>(commands);
                break;
            // Read as its own type although RecordDebugLabel builds it as a marker record; the two
            // share the layout of a length followed by the label.
            case Command::PushDebugGroup: {
                auto* cmd = commands->NextCommand<PushDebugGroupCmd>();
                commands->NextData<char>(cmd->length + 1);
                cmd->~PushDebugGroupCmd();
                break;
            }
            case Command::ResolveQuerySet:
                DestroyNext<ResolveQuerySetCmd>(commands);
                break;
            case Command::SetComputePipeline:
                DestroyNext<SetComputePipelineCmd>(commands);
                break;
            case Command::SetRenderPipeline:
                DestroyNext<SetRenderPipelineCmd>(commands);
                break;
            case Command::SetStencilReference:
                DestroyNext<SetStencilReferenceCmd>(commands);
                break;
            case Command::SetViewport:
                DestroyNext<SetViewportCmd>(commands);
                break;
            case Command::SetScissorRect:
                DestroyNext<SetScissorRectCmd>(commands);
                break;
            case Command::SetBlendConstant:
                DestroyNext<SetBlendConstantCmd>(commands);
                break;
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                // An array is consumed only when there are dynamic offsets, so the recording side
                // must add one under the same condition. With a count of 2, two uint32_t values
                // are passed over; with 0, the next id follows the record directly.
                if (cmd->dynamicOffsetCount > 0) {
                    commands->NextData<uint32_t>(cmd->dynamicOffsetCount);
                }
                cmd->~SetBindGroupCmd();
                break;
            }
            case Command::SetIndexBuffer:
                DestroyNext<SetIndexBufferCmd>(commands);
                break;
            case Command::SetVertexBuffer:
                DestroyNext<SetVertexBufferCmd>(commands);
                break;
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                // The bytes to write are stored in the stream itself, right behind the record, and
                // `size` is their exact count with no terminator.
                commands->NextData<uint8_t>(cmd->size);
                cmd->~WriteBufferCmd();
                break;
            }
            case Command::WriteTimestamp:
                DestroyNext<WriteTimestampCmd>(commands);
                break;
        }
    }
    // Must come after the walk, since the records and their arrays live in these blocks.
    commands->ReleaseBlocks();
}

// Moves past the record and array of a command whose id the caller has already read, passing it as
// `type`. Nothing is destroyed, so the stream stays intact for a later pass or for FreeCommands.
// Calling it after the record was already consumed would misread what follows as another record.
void SkipCommand(CommandIterator* commands, Command type) {
    switch (type) {
        case Command::BeginComputePass:
            commands->NextCommand<BeginComputePassCmd>();
            break;
        case Command::BeginOcclusionQuery:
            commands->NextCommand<BeginOcclusionQueryCmd>();
            break;
        case Command::BeginRenderPass:
            commands->NextCommand<BeginRenderPassCmd>();
            break;
        case Command::ClearBuffer:
            commands->NextCommand<ClearBufferCmd>();
            break;
        case Command::CopyBufferToBuffer:
            commands->NextCommand<CopyBufferToBufferCmd>();
            break;
        case Command::CopyBufferToTexture:
            commands->NextCommand<CopyBufferToTextureCmd>();
            break;
        case Command::CopyTextureToBuffer:
            commands->NextCommand<CopyTextureToBufferCmd>();
            break;
        case Command::CopyTextureToTexture:
            commands->NextCommand<CopyTextureToTextureCmd>();
            break;
        case Command::Dispatch:
            commands->NextCommand<DispatchCmd>();
            break;
        case Command::DispatchIndirect:
            commands->NextCommand<DispatchIndirectCmd>();
            break;
        case Command::Draw:
            commands->NextCommand<DrawCmd>();
            break;
        case Command::DrawIndexed:
            commands->NextCommand<DrawIndexedCmd>();
            break;
        case Command::DrawIndirect:
            commands->NextCommand<DrawIndirectCmd>();
            break;
        case Command::DrawIndexedIndirect:
            commands->NextCommand<DrawIndexedIndirectCmd>();
            break;
        case Command::EndComputePass:
            commands->NextCommand<EndComputePassCmd>();
            break;
        case Command::EndOcclusionQuery:
            commands->NextCommand<EndOcclusionQueryCmd>();
            break;
        case Command::EndRenderPass:
            commands->NextCommand<EndRenderPassCmd>();
            break;
        case Command::ExecuteBundles: {
            auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
            // The references are passed over without running their destructors; they stay held
            // until FreeCommands destroys them.
            commands->NextData<Ref<RenderBundleBase>>(cmd->count);
            break;
        }
        case Command::InsertDebugMarker: {
            auto* cmd = commands->NextCommand<InsertDebugMarkerCmd>();
            // The extra char is the terminator: for a stored length of 3, 4 chars are skipped.
            commands->NextData<char>(cmd->length + 1);
            break;
        }
        case Command::PixelLocalStorageBarrier:
            commands->NextCommand<PixelLocalStorageBarrierCmd>();
            break;
        case Command::PopDebugGroup:
            commands->NextCommand<PopDebugGroupCmd>();
            break;
        case Command::PushDebugGroup: {
            auto* cmd = commands->NextCommand<PushDebugGroupCmd>();
            commands->NextData<char>(cmd->length + 1);
            break;
        }
        case Command::ResolveQuerySet:
            commands->NextCommand<ResolveQuerySetCmd>();
            break;
        case Command::SetComputePipeline:
            commands->NextCommand<SetComputePipelineCmd>();
            break;
        case Command::SetRenderPipeline:
            commands->NextCommand<SetRenderPipelineCmd>();
            break;
        case Command::SetStencilReference:
            commands->NextCommand<SetStencilReferenceCmd>();
            break;
        case Command::SetViewport:
            commands->NextCommand<SetViewportCmd>();
            break;
        case Command::SetScissorRect:
            commands->NextCommand<SetScissorRectCmd>();
            break;
        case Command::SetBlendConstant:
            commands->NextCommand<SetBlendConstantCmd>();
            break;
        case Command::SetBindGroup: {
            auto* cmd = commands->NextCommand<SetBindGroupCmd>();
            // Has to match the condition in FreeCommands, so that both walks find the same next
            // id.
            if (cmd->dynamicOffsetCount > 0) {
                commands->NextData<uint32_t>(cmd->dynamicOffsetCount);
            }
            break;
        }
        case Command::SetIndexBuffer:
            commands->NextCommand<SetIndexBufferCmd>();
            break;
        case Command::SetVertexBuffer:
            commands->NextCommand<SetVertexBufferCmd>();
            break;
        case Command::WriteBuffer: {
            auto* cmd = commands->NextCommand<WriteBufferCmd>();
            // The size comes from the record, so the record must be read before its data can be
            // skipped.
            commands->NextData<uint8_t>(cmd->size);
            break;
        }
        case Command::WriteTimestamp:
            commands->NextCommand<WriteTimestampCmd>();
            break;
    }
}

}  // namespace vorn::native
