// Render bundles: recorded, validated draws that render passes execute.

#include "vorn/native/render_bundle.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "vorn/common/assert.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/render_pipeline.h"

namespace vorn::native {

namespace {

// Keeps a finished bundle's command stream together with the state a render pass needs to execute
// it, and makes independent copies of it. CopyForPass has CopyBundleCommands walk the stream and
// rebuild each record in a new allocator; plain records go through CopyRecord, while those with
// trailing data or a tracked address have their own branches. The indirect draw tracker refers to
// records by address, so its copy must be pointed at the new records before the new bundle is
// built. Streams are given back through FreeCommands, both at destruction and when a copy fails
// halfway.
template <typename T>
MaybeError CopyRecord(CommandIterator* source,
                      CommandAllocator* destination,
                      Command type,
                      T** copy = nullptr) {
    const T* record = source->NextCommand<T>();
    VORN_TRY_ALLOCATE_COMMAND(storage, destination, T, type);
    // Uses the copy constructor instead of copying bytes, so that a member which owns a reference
    // takes one of its own for the new record.
    T* made = new (storage) T(*record);
    if (copy != nullptr) {
        *copy = made;
    }
    return {};
}

// Copies the records of a bundle's stream, which holds only the commands a bundle encoder
// offers; `remap` learns where each indirect draw's record went.
MaybeError CopyBundleCommands(const CommandIterator& commands,
                              CommandAllocator* destination,
                              std::unordered_map<void*, void*>* remap) {
    // Gives the walk a cursor of its own over the bundle's blocks; `commands` is const and keeps
    // them, so the same bundle can be copied again.
    CommandIterator source = CommandIterator::BorrowBlocksOf(commands);
    Command type;
    // Each branch must consume exactly its record and any data behind it, or the next id would be
    // read from the wrong place.
    while (source.NextCommandId(&type)) {
        switch (type) {
            case Command::Draw:
                VORN_TRY(CopyRecord<DrawCmd>(&source, destination, type));
                break;
            case Command::DrawIndexed:
                VORN_TRY(CopyRecord<DrawIndexedCmd>(&source, destination, type));
                break;
            case Command::DrawIndirect: {
                // The address in the source stream is the key under which the tracker knows this
                // draw, so it is kept along with the new address.
                void* original = static_cast<void*>(source.NextCommand<DrawIndirectCmd>());
                VORN_TRY_ALLOCATE_COMMAND(storage, destination, DrawIndirectCmd, type);
                auto* copy =
                    new (storage) DrawIndirectCmd(*static_cast<DrawIndirectCmd*>(original));
                (*remap)[original] = copy;
                break;
            }
            case Command::DrawIndexedIndirect: {
                // Handled like DrawIndirect, but with its own record type, which both the read and
                // the allocation must match.
                void* original = static_cast<void*>(source.NextCommand<DrawIndexedIndirectCmd>());
                VORN_TRY_ALLOCATE_COMMAND(storage, destination, DrawIndexedIndirectCmd, type);
                auto* copy = new (storage)
                    DrawIndexedIndirectCmd(*static_cast<DrawIndexedIndirectCmd*>(original));
                (*remap)[original] = copy;
                break;
            }
            case Command::SetRenderPipeline:
                VORN_TRY(CopyRecord<SetRenderPipelineCmd>(&source, destination, type));
                break;
            case Command::SetIndexBuffer:
                VORN_TRY(CopyRecord<SetIndexBufferCmd>(&source, destination, type));
                break;
            case Command::SetVertexBuffer:
                VORN_TRY(CopyRecord<SetVertexBufferCmd>(&source, destination, type));
                break;
            case Command::SetBindGroup: {
                const auto* record = source.NextCommand<SetBindGroupCmd>();
                uint32_t count = record->dynamicOffsetCount;
                // With no dynamic offsets there is no trailing array, so neither the read nor the
                // allocation of data takes place.
                if (count == 0) {
                    VORN_TRY_ALLOCATE_COMMAND(storage, destination, SetBindGroupCmd, type);
                    new (storage) SetBindGroupCmd(*record);
                    break;
                }
                // The offsets lie right behind their record and must be read after it. With a
                // count of 2, two uint32_t values, 8 bytes in all, are copied behind the new
                // record.
                const uint32_t* offsets = source.NextData<uint32_t>(count);
                auto [storage, copied] =
                    destination->AllocateWithData<SetBindGroupCmd, uint32_t>(type, count);
                if (storage == nullptr) {
                    return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
                }
                new (storage) SetBindGroupCmd(*record);
                std::memcpy(copied, offsets, sizeof(uint32_t) * count);
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PushDebugGroup: {
                // Both commands are read through the same record type, so they must share one
                // layout. Passing `type` on keeps the copy a marker or a group as it was.
                const auto* record = source.NextCommand<InsertDebugMarkerCmd>();
                // One more than the length takes in the terminator: "abc" has length 3 and
                // occupies 4 characters. RecordDebugLabel receives only the pointer and needs that
                // end.
                const char* label = source.NextData<char>(record->length + 1);
                VORN_TRY(RecordDebugLabel(destination, type, label));
                break;
            }
            case Command::PopDebugGroup:
                // The result is unused, but the call moves the cursor past the record.
                source.NextCommand<PopDebugGroupCmd>();
                VORN_TRY(RecordPopDebugGroup(destination));
                break;
            default:
                // An unexpected command can't be skipped, since its size isn't known here, so the
                // copy is abandoned.
                return VORN_INTERNAL_ERROR("A render bundle holds command %u.",
                                           static_cast<uint32_t>(type));
        }
    }
    return {};
}

}  // namespace

RenderBundleBase::RenderBundleBase(DeviceBase* device,
                                   const char* label,
                                   std::string encoder_label,
                                   CommandIterator commands,
                                   IndirectDrawTracker indirect_draws,
                                   Ref<AttachmentState> attachment_state,
                                   bool depth_read_only,
                                   bool stencil_read_only,
                                   uint64_t draw_count,
                                   RenderPassResourceUsage resource_usage)
    : ApiObjectBase(device, label),
      commands_(std::move(commands)),
      indirect_draws_(std::move(indirect_draws)),
      attachment_state_(std::move(attachment_state)),
      depth_read_only_(depth_read_only),
      stencil_read_only_(stencil_read_only),
      draw_count_(draw_count),
      resource_usage_(std::move(resource_usage)),
      encoder_label_(std::move(encoder_label)) {
    TrackInDevice();
}

// An error bundle has no commands or attachment state, and unlike the other constructor this one
// does not call TrackInDevice.
RenderBundleBase::RenderBundleBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label), indirect_draws_(device->GetLimits()) {}

RenderBundleBase::~RenderBundleBase() = default;

Ref<RenderBundleBase> RenderBundleBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new RenderBundleBase(device, kError, label));
}

ObjectType RenderBundleBase::GetType() const {
    return ObjectType::RenderBundle;
}

void RenderBundleBase::FormatLabel(absl::FormatSink* sink) const {
    ApiObjectBase::FormatLabel(sink);
    // An encoder labelled "shadow" adds ` from RenderBundleEncoder "shadow"` to the base text; an
    // unlabelled one adds nothing.
    if (!encoder_label_.empty()) {
        sink->Append(absl::StrFormat(" from RenderBundleEncoder \"%s\"", encoder_label_));
    }
}

void RenderBundleBase::DestroyImpl() {
    FreeCommands(&commands_);
    // Drops the reference now, as the object itself may live on while others refer to it. A copy
    // made after this point would carry no attachment state.
    attachment_state_ = nullptr;
}

ResultOrError<Ref<RenderBundleBase>> RenderBundleBase::CopyForPass() {
    CommandAllocator allocator;
    std::unordered_map<void*, void*> remap;
    MaybeError copied = CopyBundleCommands(commands_, &allocator, &remap);
    // The allocator becomes an iterator before the result is checked because FreeCommands works on
    // an iterator, and a failed copy may already have built some records.
    CommandIterator commands(std::move(allocator));
    // The error is passed on by hand, since VORN_TRY would return before the partial stream is
    // freed; the backtrace entry for this function is therefore added here.
    if (copied.IsError()) {
        FreeCommands(&commands);
        std::unique_ptr<ErrorData> error = copied.TakeError();
        error->AppendBacktrace(__FILE__, __func__, __LINE__);
        return {std::move(error)};
    }
    // Works on a copy, so this bundle's tracker goes on pointing at its own records.
    IndirectDrawTracker indirect_draws = indirect_draws_;
    indirect_draws.RemapCommands([&](void* cmd) {
        auto found = remap.find(cmd);
        // Every indirect draw of the stream was entered in `remap` during the copy, so an address
        // missing here would mean that the tracker and the stream disagree.
        VORN_ASSERT(found != remap.end());
        return found != remap.end() ? found->second : cmd;
    });
    // The stream and the tracker are moved in, the attachment state is shared by reference, and
    // the counts and usage stay valid because the copy holds the same draws. Going through the
    // ordinary constructor also tracks the copy in the device.
    return AcquireRef(new RenderBundleBase(GetDevice(), GetLabel().c_str(), encoder_label_,
                                           std::move(commands), std::move(indirect_draws),
                                           attachment_state_, depth_read_only_, stencil_read_only_,
                                           draw_count_, resource_usage_));
}

}  // namespace vorn::native
