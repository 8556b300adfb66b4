// The stand-in's command queues, allocators and lists: copies on the CPU, draws recorded.

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

// Rounds up by integer division, so the alignment need not be a power of two, but it must not be
// zero: 10 aligned to 4 gives 13 / 4 * 4 = 12, and 12 stays 12.
uint64_t AlignUpTo(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Commands call this from inside their lambdas, so a line enters the log when the list runs, in
// execution order. Methods that call it directly, such as those of the queue, log at the time of
// the call.
void RecordCall(std::string call) {
    Runtime::Get().GetCallLog().Record(std::move(call));
}

// The copy of `size` bytes if both ranges lie in their resources; a copy out of bounds removes
// the device on the platform, and here only leaves a line in the call log.
void CopyBytes(Resource* destination,
               uint64_t destination_offset,
               Resource* source,
               uint64_t source_offset,
               uint64_t size) {
    // The size is compared with the space left after the offset rather than added to it, because
    // offset + size could wrap around 64 bits and pass. With a resource of 100 bytes and an offset
    // of 90, a size of 20 is refused since 20 > 10. The offset has to be tested first, or the
    // subtraction itself would wrap.
    if (destination == nullptr || source == nullptr || destination_offset > destination->Size() ||
        size > destination->Size() - destination_offset || source_offset > source->Size() ||
        size > source->Size() - source_offset) {
        ReportFinding(destination != nullptr ? destination : source,
                      D3D12_MESSAGE_ID_COPYBUFFERREGION_INVALID_DST_RESOURCE,
                      "invalid copy: out of bounds");
        return;
    }
    // Source and destination may be one resource with overlapping ranges, which memcpy does not
    // allow and memmove does.
    std::memmove(destination->Bytes() + destination_offset, source->Bytes() + source_offset, size);
}

// One side of a texture copy: a placed footprint in a buffer, or one texture subresource.
struct CopySide {
    // Held by reference count because whole sides are captured by value in the recorded copy,
    // which runs after the caller may have released the resource.
    ComPtr<ID3D12Resource> resource;
    // Bytes from the start of the resource to the first texel of the side; the two pitches below
    // are in bytes as well.
    uint64_t offset = 0;
    uint64_t rowPitch = 0;
    uint64_t slicePitch = 0;
    // The extents are in texels, not in blocks, also for block-compressed formats. Code that turns
    // them into rows or bytes divides by texel.block first.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // `bytes` counts one whole block where `block` is above 1, and one texel otherwise; the offset
    // arithmetic in CopyBox depends on that.
    TexelSize texel = {4, 1};
};

// Brings both kinds of location to one shape, so that CopyBox needs no cases. A false return means
// that the copy must not run, though the side may be partly filled: the resource is set before the
// later checks so that the caller can still name it in its finding.
bool MakeCopySide(const D3D12_TEXTURE_COPY_LOCATION* location, CopySide* side) {
    if (location == nullptr || location->pResource == nullptr) {
        return false;
    }
    side->resource = location->pResource;
    if (location->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT) {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& placed = location->PlacedFootprint;
        side->texel = SizeOfTexel(placed.Footprint.Format);
        side->offset = placed.Offset;
        side->rowPitch = placed.Footprint.RowPitch;
        side->width = placed.Footprint.Width;
        side->height = placed.Footprint.Height;
        side->depth = placed.Footprint.Depth;
        // A row of the footprint is a row of blocks, so the height is rounded up to blocks. A
        // height of 10 with blocks of 4 and a row pitch of 256 has (10 + 3) / 4 = 3 rows and a
        // slice pitch of 768. The 64-bit height keeps the sum from wrapping.
        side->slicePitch =
            side->rowPitch * ((uint64_t{side->height} + side->texel.block - 1) / side->texel.block);
        // The platform wants footprints at multiples of 512 bytes with row pitches that are
        // multiples of 256, so an offset of 256 fails here even if the bytes would fit.
        return placed.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT == 0 &&
               side->rowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT == 0;
    }
    SubresourceLayout layout;
    D3D12_RESOURCE_DESC desc = location->pResource->GetDesc();
    // For a texture the layout comes from the resource's description, not from the caller; a
    // subresource index without a layout makes the side unusable.
    if (!GetSubresourceLayout(desc, location->SubresourceIndex, &layout)) {
        return false;
    }
    side->texel = layout.texel;
    side->offset = layout.offset;
    side->rowPitch = layout.rowPitch;
    side->slicePitch = layout.slicePitch;
    side->width = layout.width;
    side->height = layout.height;
    side->depth = layout.depth;
    return true;
}

// Whether the box [x, x + width) ... lies in the side, in whole blocks.
bool BoxFits(const CopySide& side, uint64_t x, uint64_t y, uint64_t z, const D3D12_BOX& box) {
    // These 32-bit differences wrap when a box is inverted, but the result is then false through
    // the comparisons of its edges below.
    uint64_t width = box.right - box.left;
    uint64_t height = box.bottom - box.top;
    uint64_t depth = box.back - box.front;
    uint32_t block = side.texel.block;
    // Only the origin has to sit on a block border. The far edge may go up to the extent rounded
    // to whole blocks: in a texture 10 wide with blocks of 4 the limit is 12, so x = 8 passes with
    // a width of 2 or of 4. Depth is not rounded, as blocks are one slice deep.
    return box.right >= box.left && box.bottom >= box.top && box.back >= box.front &&
           x % block == 0 && y % block == 0 && x + width <= AlignUpTo(side.width, block) &&
           y + height <= AlignUpTo(side.height, block) && z + depth <= side.depth;
}

// Runs one copy of whole blocks between two sides whose texels have the same size.
void CopyBox(const CopySide& to,
             uint64_t x,
             uint64_t y,
             uint64_t z,
             const CopySide& from,
             const D3D12_BOX& box) {
    auto* destination = static_cast<Resource*>(to.resource.Get());
    auto* source = static_cast<Resource*>(from.resource.Get());
    uint32_t block = from.texel.block;
    // Partial blocks at the edge count as whole ones. With blocks of 4 texels and 8 bytes, a box
    // from 4 to 12 gives (8 + 3) / 4 = 2 blocks, or 16 bytes per row.
    uint64_t row_bytes = (uint64_t{box.right} - box.left + block - 1) / block * from.texel.bytes;
    uint64_t rows = (uint64_t{box.bottom} - box.top + block - 1) / block;
    for (uint64_t slice = 0; slice < uint64_t{box.back} - box.front; ++slice) {
        for (uint64_t row = 0; row < rows; ++row) {
            // Dividing before multiplying turns a texel position into whole blocks: left = 4 with
            // blocks of 4 texels and 8 bytes starts at byte 4 / 4 * 8 = 8. The slice index is not
            // divided.
            uint64_t from_offset = from.offset + (box.front + slice) * from.slicePitch +
                                   (box.top / block + row) * from.rowPitch +
                                   box.left / block * from.texel.bytes;
            uint64_t to_offset = to.offset + (z + slice) * to.slicePitch +
                                 (y / block + row) * to.rowPitch + x / block * to.texel.bytes;
            CopyBytes(destination, to_offset, source, from_offset, row_bytes);
        }
    }
}

// The bytes of one texel of `format` holding `color`; false for a format that clears do not
// know.
bool EncodeColor(DXGI_FORMAT format, const float color[4], uint8_t* bytes, uint32_t* size) {
    auto unorm8 = [](float value) {
        // Clamping comes first because converting an out-of-range float to an integer is
        // undefined. Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 127.5 +
        // 0.5 = 128.
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    switch (format) {
        // The sRGB formats share this branch, so the values are stored linearly scaled, without
        // the sRGB curve.
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            for (int i = 0; i < 4; ++i) {
                bytes[i] = unorm8(color[i]);
            }
            *size = 4;
            return true;
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            // The colour arrives as red, green, blue, alpha, while these formats store blue in the
            // lowest byte, so channels 0 and 2 trade places.
            bytes[0] = unorm8(color[2]);
            bytes[1] = unorm8(color[1]);
            bytes[2] = unorm8(color[0]);
            bytes[3] = unorm8(color[3]);
            *size = 4;
            return true;
        case DXGI_FORMAT_R8_UNORM:
            bytes[0] = unorm8(color[0]);
            *size = 1;
            return true;
        case DXGI_FORMAT_R8G8_UNORM:
            bytes[0] = unorm8(color[0]);
            bytes[1] = unorm8(color[1]);
            *size = 2;
            return true;
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_R32G32_FLOAT:
        case DXGI_FORMAT_R32G32B32A32_FLOAT: {
            *size = SizeOfTexel(format).bytes;
            // The channels are already 32-bit floats in the right order, so the first 4, 8 or 16
            // bytes of the colour are the texel, without clamping.
            std::memcpy(bytes, color, *size);
            return true;
        }
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R32G32_UINT:
        case DXGI_FORMAT_R32G32B32A32_UINT: {
            *size = SizeOfTexel(format).bytes;
            for (uint32_t i = 0; i < *size / 4; ++i) {
                // Negative values become 0, since casting them to an unsigned type is undefined;
                // fractions are cut off, so 3.7 is stored as 3.
                auto value = static_cast<uint32_t>(std::max(color[i], 0.0f));
                std::memcpy(bytes + 4 * i, &value, 4);
            }
            return true;
        }
        default: {
            // Zero is all zero bits in every colour format.
            *size = SizeOfTexel(format).bytes;
            // For the remaining formats the channel layout is not known here, so only an all-zero
            // colour can be encoded. Block-compressed formats are refused even then, because a
            // clear works texel by texel.
            bool zero = color[0] == 0 && color[1] == 0 && color[2] == 0 && color[3] == 0;
            std::memset(bytes, 0, *size);
            return zero && SizeOfTexel(format).block == 1;
        }
    }
}

// Fills every texel of slices [first, first + count) of one subresource with `texel`.
void FillSubresource(Resource* resource,
                     uint32_t subresource,
                     uint32_t first_slice,
                     uint32_t slice_count,
                     const uint8_t* texel,
                     uint32_t texel_bytes) {
    SubresourceLayout layout;
    // The texel size must match the layout because the row below is built from `texel_bytes` but
    // placed with the layout's pitches. The sum is made in 64 bits so that a large slice range
    // cannot wrap and seem to fit.
    if (!GetSubresourceLayout(resource->GetDesc(), subresource, &layout) ||
        layout.texel.bytes != texel_bytes || layout.texel.block != 1 ||
        first_slice + uint64_t{slice_count} > layout.depth) {
        ReportFinding(resource, D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_INVALID,
                      "invalid clear: the view does not fit its resource");
        return;
    }
    uint64_t row_bytes = uint64_t{layout.width} * texel_bytes;
    // The end is that of the last texel and not of the last row's padding: a width of 3 with
    // 4-byte texels, a height of 2, a row pitch of 256 and one slice at offset 0 end at 256 + 12 =
    // 268.
    uint64_t end = layout.offset + (first_slice + uint64_t{slice_count} - 1) * layout.slicePitch +
                   (layout.height - 1) * layout.rowPitch + row_bytes;
    if (end > resource->Size()) {
        ReportFinding(resource, D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_INVALID,
                      "invalid clear: out of bounds");
        return;
    }
    // One row texel by texel, then copies of it.
    std::vector<uint8_t> row(row_bytes);
    for (uint32_t column = 0; column < layout.width; ++column) {
        std::memcpy(row.data() + uint64_t{column} * texel_bytes, texel, texel_bytes);
    }
    for (uint32_t slice = first_slice; slice < first_slice + slice_count; ++slice) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            // Only the texels are written; the bytes between `row_bytes` and the row pitch keep
            // what they held.
            std::memcpy(resource->Bytes() + layout.offset + slice * layout.slicePitch +
                            uint64_t{y} * layout.rowPitch,
                        row.data(), row_bytes);
        }
    }
}

}  // namespace

// Resetting an allocator leaves the lists as they are: each list keeps its commands in its own
// vector, which CommandList::Reset clears.
HRESULT CommandAllocator::Reset() {
    RecordCall("ID3D12CommandAllocator::Reset");
    return S_OK;
}

CommandList::CommandList(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type)
    : D3D12DeviceChild(device), type_(type) {}

// The recorded commands hold references to the resources they use, which the platform's lists
// do not; they go once run, so that a list executed and finished keeps nothing alive (a swap
// chain's buffers can only be resized once nothing references them). Here a list runs once.
bool CommandList::Execute(Execution* execution) {
    if (!closed_ || executed_) {
        return false;
    }
    // Recorded lambdas reach the current execution through this member, so it is set before the
    // first command and cleared after the last. Code that finds it null knows that no queue is
    // running the list.
    execution_ = execution;
    for (const std::function<void()>& command : commands_) {
        command();
    }
    execution_ = nullptr;
    commands_.clear();
    executed_ = true;
    return true;
}

// Findings go to the device that made the list, at once. Called from a recording method they
// appear before the list runs; called from a recorded lambda they appear during
// ExecuteCommandLists.
void CommandList::Report(D3D12_MESSAGE_ID id, const std::string& message) {
    static_cast<Device*>(GetDeviceObject())->Report(id, message);
}

void CommandList::RecordUse(ID3D12Resource* resource,
                            uint32_t subresource,
                            D3D12_RESOURCE_STATES states,
                            const char* use,
                            bool any_of) {
    // Callers pass optional resources, such as a count buffer or the result of a failed lookup,
    // without testing them; a null one simply has no state to check.
    if (resource == nullptr) {
        return;
    }
    ComPtr<ID3D12Resource> kept(resource);
    // The check is deferred as a command of its own, so it must be recorded before the work it
    // belongs to. It then sees the state left by earlier barriers in this list and by lists run
    // before it.
    Record([this, kept, subresource, states, use, any_of] {
        Use(static_cast<Resource*>(kept.Get()), subresource, states, use, any_of);
    });
}

// Runs at execution, when the states are those the work before it left.
void CommandList::Use(Resource* resource,
                      uint32_t subresource,
                      D3D12_RESOURCE_STATES states,
                      const char* use,
                      bool any_of) {
    if (execution_ == nullptr) {
        return;
    }
    // The queue decays the resources gathered here when its lists have run, so a resource has to
    // be registered even if its state check then fails.
    execution_->Touch(resource);
    uint32_t first = subresource;
    uint32_t end = subresource + 1;
    // The constant for every subresource has all bits set, so `subresource + 1` above wraps to 0
    // for it. Both bounds are replaced here, which makes that harmless.
    if (subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
        first = 0;
        end = resource->States().SubresourceCount();
    }
    for (uint32_t i = first; i < end; ++i) {
        // `any_of` tells the state tracker that one of the given states is enough; the calls pass
        // it for shader reads visible to every stage and for depth-stencil attachments. The queue
        // kind is handed on as well, since it takes part in the check.
        std::string fault = resource->States().Use(i, states, any_of, execution_->copy_queue);
        if (!fault.empty()) {
            Report(D3D12_MESSAGE_ID_INVALID_SUBRESOURCE_STATE,
                   absl::StrFormat("invalid state: ID3D12CommandQueue::ExecuteCommandLists: %s: %s",
                                   use, fault));
            // Stops at the first fault, so one use of a texture with many subresources in a wrong
            // state gives one message and not one for each.
            return;
        }
    }
}

void CommandList::Record(std::function<void()> command) {
    // Commands given to a closed list are dropped without a message here. Accepted ones run in the
    // order of this vector, which is what ties a use to the work after it.
    if (!closed_) {
        commands_.push_back(std::move(command));
    }
}

// Asked while recording, so that long call texts are not formatted when nobody reads them. The
// state checks do not depend on it and must stay outside the branches it guards.
bool CommandList::LogsWork() {
    return Runtime::Get().GetCallLog().IsEnabled();
}

void CommandList::RecordWork(std::string call) {
    // The bindings are turned into text now, not in the lambda, because later calls on the list
    // change these members before it runs. A draw after a full setup ends in "[pipeline set,
    // compute root signature unset, graphics root signature set, 2 descriptor heaps]".
    std::string state = absl::StrFormat(
        " [pipeline %s, compute root signature %s, graphics root signature %s, %u descriptor "
        "heaps]",
        pipeline_state_ != nullptr ? "set" : "unset",
        compute_.root_signature != nullptr ? "set" : "unset",
        graphics_.root_signature != nullptr ? "set" : "unset", descriptor_heap_count_);
    Record([text = std::move(call) + state] { RecordCall(text); });
}

D3D12_COMMAND_LIST_TYPE CommandList::GetType() {
    return type_;
}

HRESULT CommandList::Close() {
    // Closing twice is an error, and the list stays closed. It must be closed both before it can
    // be executed and before it can be reset.
    if (closed_) {
        return E_FAIL;
    }
    // Queries left open are reported but do not keep the list open: it still closes with S_OK and
    // can run. The set is emptied so that they do not carry over.
    if (!open_queries_.empty()) {
        Report(D3D12_MESSAGE_ID_CLOSE_COMMAND_LIST_OPEN_QUERY,
               absl::StrFormat("invalid query: ID3D12GraphicsCommandList::Close: %u queries are "
                               "begun and not ended",
                               open_queries_.size()));
        open_queries_.clear();
    }
    closed_ = true;
    return S_OK;
}

HRESULT CommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) {
    // A list that is still recording cannot be reset. The allocator is only required to be there,
    // as the list does not take its memory from it.
    if (!closed_ || allocator == nullptr) {
        return E_FAIL;
    }
    // Resetting a closed list that was not executed throws its commands away, and with them their
    // references to resources.
    commands_.clear();
    closed_ = false;
    // This is what allows another Execute after the list has run once.
    executed_ = false;
    // A null state is allowed and leaves the pipeline unset until SetPipelineState; CheckWork
    // reports any work recorded before then.
    pipeline_state_ = state;
    // No binding survives a reset: root signatures with their arguments, heaps, buffers and
    // attachments must be set again for each recording. The root arguments go together with their
    // signature, as both live in one Bindings value.
    compute_ = {};
    graphics_ = {};
    descriptor_heap_count_ = 0;
    view_heap_ = nullptr;
    sampler_heap_ = nullptr;
    index_buffer_ = nullptr;
    vertex_buffers_.clear();
    render_targets_.clear();
    depth_stencil_.reset();
    open_queries_.clear();
    return S_OK;
}

void CommandList::DrawInstanced(UINT vertex_count,
                                UINT instance_count,
                                UINT first_vertex,
                                UINT first_instance) {
    // Work that cannot run is still logged, with the state it lacks.
    if (CheckWork("DrawInstanced", false, false)) {
        RecordBoundUses(false);
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::DrawInstanced(%u, %u, %u, %u)",
                               vertex_count, instance_count, first_vertex, first_instance));
}

void CommandList::DrawIndexedInstanced(UINT index_count,
                                       UINT instance_count,
                                       UINT first_index,
                                       INT base_vertex,
                                       UINT first_instance) {
    if (CheckWork("DrawIndexedInstanced", false, true)) {
        RecordBoundUses(false);
        // Vertex buffers are covered by RecordBoundUses, but the index buffer matters to indexed
        // draws alone and is therefore recorded here. CheckWork was asked with `indexed` set, so
        // the buffer is known to be bound.
        RecordUse(index_buffer_.Get(), 0, D3D12_RESOURCE_STATE_INDEX_BUFFER, "the index buffer");
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(
        absl::StrFormat("ID3D12GraphicsCommandList::DrawIndexedInstanced(%u, %u, %u, %d, %u)",
                        index_count, instance_count, first_index, base_vertex, first_instance));
}

void CommandList::Dispatch(UINT x, UINT y, UINT z) {
    // The `compute` flag selects the compute root signature and its arguments and requires a
    // compute pipeline; what is bound for graphics plays no part.
    if (CheckWork("Dispatch", true, false)) {
        RecordBoundUses(true);
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::Dispatch(%u, %u, %u)", x, y, z));
}

void CommandList::CopyBufferRegion(ID3D12Resource* destination,
                                   UINT64 destination_offset,
                                   ID3D12Resource* source,
                                   UINT64 source_offset,
                                   UINT64 size) {
    // The two state checks are recorded ahead of the copy, so at execution a wrong state is
    // reported before the bytes move. A wrong state does not stop the copy.
    RecordUse(destination, 0, D3D12_RESOURCE_STATE_COPY_DEST, "the copy destination");
    RecordUse(source, 0, D3D12_RESOURCE_STATE_COPY_SOURCE, "the copy source");
    // The raw pointers are wrapped because the lambda runs only at execution. Capturing the
    // pointers themselves would leave it with dangling ones if the caller released a resource in
    // between.
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        RecordCall(absl::StrFormat("ID3D12GraphicsCommandList::CopyBufferRegion(%u, %u, %u)",
                                   destination_offset, source_offset, size));
        // Null resources and ranges out of bounds are left to CopyBytes, which reports them when
        // the list runs.
        CopyBytes(static_cast<Resource*>(kept_destination.Get()), destination_offset,
                  static_cast<Resource*>(kept_source.Get()), source_offset, size);
    });
}

void CommandList::CopyResource(ID3D12Resource* destination, ID3D12Resource* source) {
    // A whole-resource copy touches every subresource, so each has to be in the copy state, not
    // just the first.
    RecordUse(destination, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
              "the copy destination");
    RecordUse(source, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_SOURCE,
              "the copy source");
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        RecordCall("ID3D12GraphicsCommandList::CopyResource");
        auto* to = static_cast<Resource*>(kept_destination.Get());
        auto* from = static_cast<Resource*>(kept_source.Get());
        // Compares the byte sizes of the two resources. After this the CopyBytes call covers both
        // from 0 to the end and cannot be out of bounds.
        if (to == nullptr || from == nullptr || to->Size() != from->Size()) {
            ReportFinding(to != nullptr ? to : from,
                          D3D12_MESSAGE_ID_COPYRESOURCE_INVALIDDSTRESOURCE,
                          "invalid copy: resources of different sizes");
            return;
        }
        CopyBytes(to, 0, from, 0, from->Size());
    });
}

void CommandList::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination,
                                    UINT x,
                                    UINT y,
                                    UINT z,
                                    const D3D12_TEXTURE_COPY_LOCATION* source,
                                    const D3D12_BOX* source_box) {
    // Both sides get the same treatment, differing only in state and wording. A placed footprint
    // lies in a buffer, which has the single subresource 0, so its index is not read from the
    // location.
    for (auto [location, states, use] :
         {std::tuple{destination, D3D12_RESOURCE_STATE_COPY_DEST, "the copy destination"},
          std::tuple{source, D3D12_RESOURCE_STATE_COPY_SOURCE, "the copy source"}}) {
        if (location != nullptr) {
            RecordUse(location->pResource,
                      location->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX
                          ? location->SubresourceIndex
                          : 0,
                      states, use);
        }
    }
    CopySide to;
    CopySide from;
    // The source side is filled only if the destination was usable. Otherwise `from` keeps its
    // zero extents, and the default box below is empty.
    bool valid = MakeCopySide(destination, &to) && MakeCopySide(source, &from);
    // Without a box the whole source subresource is copied; the order is left, top, front, right,
    // bottom, back, with the last three exclusive.
    D3D12_BOX box = {0, 0, 0, from.width, from.height, from.depth};
    if (source_box != nullptr) {
        box = *source_box;
    }
    // The text is made from the raw arguments, so that an invalid copy is logged too. The number
    // after each side is the byte offset of a footprint or the index of a subresource, and 0 for a
    // null location.
    std::string call = absl::StrFormat(
        "ID3D12GraphicsCommandList::CopyTextureRegion(%s %u, (%u, %u, %u), %s %u, (%u, %u, "
        "%u)-(%u, "
        "%u, %u))",
        destination != nullptr && destination->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT
            ? "footprint"
            : "subresource",
        destination == nullptr ? 0
        : destination->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT
            ? destination->PlacedFootprint.Offset
            : destination->SubresourceIndex,
        x, y, z,
        source != nullptr && source->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT
            ? "footprint"
            : "subresource",
        source == nullptr                                          ? 0
        : source->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT ? source->PlacedFootprint.Offset
                                                                   : source->SubresourceIndex,
        box.left, box.top, box.front, box.right, box.bottom, box.back);
    // Evaluated from left to right: the source test rejects inverted boxes, so the differences
    // formed for the destination box are not reached with edges that would wrap. The destination
    // sees only the size of the box, placed at (x, y, z).
    valid = valid && to.texel.bytes == from.texel.bytes && to.texel.block == from.texel.block &&
            BoxFits(from, box.left, box.top, box.front, box) &&
            BoxFits(to, x, y, z,
                    {0, 0, 0, box.right - box.left, box.bottom - box.top, box.back - box.front});
    // The sides, the box and the verdict are copied into the command, because the caller's
    // structures need not live until execution. The texel bytes themselves are read only when the
    // copy runs.
    Record([=] {
        RecordCall(call);
        if (!valid) {
            ReportFinding(to.resource != nullptr ? to.resource.Get() : from.resource.Get(),
                          D3D12_MESSAGE_ID_COPYTEXTUREREGION_INVALIDSRCBOX,
                          "invalid copy: the regions do not fit or their texels differ");
            return;
        }
        CopyBox(to, x, y, z, from, box);
    });
}

// Shared by both kinds of clear. A null result means that the failure has been recorded already
// and the caller must return without recording more. On success `record` describes the view, and
// the returned reference keeps its resource alive.
ComPtr<Resource> CommandList::ClearedResource(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                              uint32_t kind,
                                              const std::string& call,
                                              const char* not_a_view,
                                              AttachmentViewRecord* record) {
    // The descriptor is read while recording, so changing it afterwards does not affect the clear.
    // A view of the other kind, or one that names no resource, is refused.
    if (!ReadAttachmentView(view, record) || record->kind != kind || record->resource == 0) {
        // The log line and the finding are recorded together instead of being reported now, so
        // that a failed clear shows up at its place among the commands of the list.
        Record([this, call, not_a_view] {
            RecordCall(call);
            Report(D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_INVALID, not_a_view);
        });
        return nullptr;
    }
    // A descriptor holds no reference to its resource, so the resource may be gone although the
    // view is still readable. The lookup turns the stored value into a counted reference only if
    // the resource is live.
    ComPtr<Resource> resource = Resource::FindLive(record->resource);
    if (resource == nullptr) {
        Record([this, call] {
            RecordCall(call);
            Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                   "invalid clear: the view's resource was released");
        });
    }
    return resource;
}

void CommandList::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                        const FLOAT color[4],
                                        UINT,
                                        const D3D12_RECT*) {
    AttachmentViewRecord record;
    std::string call =
        absl::StrFormat("ID3D12GraphicsCommandList::ClearRenderTargetView(%g, %g, %g, %g)",
                        color[0], color[1], color[2], color[3]);
    ComPtr<Resource> resource = ClearedResource(view, kRenderTargetViewKind, call,
                                                "invalid clear: not a render target view", &record);
    if (resource == nullptr) {
        return;
    }
    // Comes before the fill is recorded, so the render target state is checked first. The last
    // argument only changes the wording of the message.
    RecordAttachmentUse(view, false, true);
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    // The view's format wins, because the resource may be typeless or viewed differently; 0 is
    // DXGI_FORMAT_UNKNOWN and means the format of the resource.
    auto format = record.format != 0 ? static_cast<DXGI_FORMAT>(record.format) : desc.Format;
    std::array<uint8_t, 16> texel = {};
    uint32_t texel_bytes = 0;
    // The colour is encoded now because `color` points to memory of the caller. The 16 bytes of
    // `texel` are captured by value, as an array and not as a pointer.
    bool known = EncodeColor(format, color, texel.data(), &texel_bytes);
    Record([=] {
        RecordCall(call);
        if (!known) {
            RecordCall("invalid clear: a format the stand-in does not clear");
            return;
        }
        auto* target = resource.Get();
        // The slices of a volume lie inside one subresource per mip, so a single fill takes the
        // whole range. The layers of an array are separate subresources and are filled one by one
        // below: firstSlice 2 with sliceCount 3 gives layers 2, 3 and 4.
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D) {
            FillSubresource(target, record.mipSlice, record.firstSlice, record.sliceCount,
                            texel.data(), texel_bytes);
            return;
        }
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            FillSubresource(target, SubresourceIndex(desc, record.mipSlice, layer, 0), 0, 1,
                            texel.data(), texel_bytes);
        }
    });
}

void CommandList::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                        D3D12_CLEAR_FLAGS flags,
                                        FLOAT depth,
                                        UINT8 stencil,
                                        UINT,
                                        const D3D12_RECT*) {
    AttachmentViewRecord record;
    std::string call =
        absl::StrFormat("ID3D12GraphicsCommandList::ClearDepthStencilView(%u, %g, %u)",
                        static_cast<uint32_t>(flags), depth, stencil);
    ComPtr<Resource> resource = ClearedResource(view, kDepthStencilViewKind, call,
                                                "invalid clear: not a depth-stencil view", &record);
    if (resource == nullptr) {
        return;
    }
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    {
        // The write state is asked only of the planes that the flags clear. This differs from
        // RecordAttachmentUse, which covers every plane of a bound depth-stencil view, so clearing
        // just the depth leaves the stencil plane free to be in another state.
        uint32_t planes = PlaneCount(desc.Format);
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            if ((flags & D3D12_CLEAR_FLAG_DEPTH) != 0) {
                RecordUse(resource.Get(), SubresourceIndex(desc, record.mipSlice, layer, 0),
                          D3D12_RESOURCE_STATE_DEPTH_WRITE, "the cleared depth-stencil view");
            }
            // The stencil flag does nothing for a format with one plane, here and in the fill, so
            // passing both flags for a depth-only format is harmless.
            if ((flags & D3D12_CLEAR_FLAG_STENCIL) != 0 && planes == 2) {
                RecordUse(resource.Get(), SubresourceIndex(desc, record.mipSlice, layer, 1),
                          D3D12_RESOURCE_STATE_DEPTH_WRITE, "the cleared depth-stencil view");
            }
        }
    }
    // The description, the view record and the clear values are captured by value. The fill
    // repeats the loop over the layers because it needs the same subresources as the state checks.
    Record([=] {
        RecordCall(call);
        auto* target = resource.Get();
        uint32_t planes = PlaneCount(desc.Format);
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            uint32_t subresource = SubresourceIndex(desc, record.mipSlice, layer, 0);
            if ((flags & D3D12_CLEAR_FLAG_DEPTH) != 0) {
                // One plane of two bytes is a 16-bit normalized depth, which is scaled and
                // rounded: 0.5 gives 32767.5 + 0.5 = 32768. Its address can be passed since
                // FillSubresource copies it before returning.
                if (SizeOfTexel(desc.Format).bytes == 2 && planes == 1) {
                    auto value =
                        static_cast<uint16_t>(std::clamp(depth, 0.0f, 1.0f) * 65535.0f + 0.5f);
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&value), 2);
                } else {
                    // The other depth formats receive the bits of the float unchanged.
                    // FillSubresource reports a clear whose four bytes do not match the texel size
                    // of the depth plane.
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&depth), 4);
                }
            }
            if ((flags & D3D12_CLEAR_FLAG_STENCIL) != 0 && planes == 2) {
                // Stencil is plane 1, with one byte per texel, so it is a subresource apart from
                // the depth of the same layer.
                FillSubresource(target, SubresourceIndex(desc, record.mipSlice, layer, 1), 0, 1,
                                &stencil, 1);
            }
        }
    });
}

// For calls that only set state. Unlike RecordWork it adds no summary of the bindings. Most
// callers ask LogsWork first, because their text is built before this is reached.
void CommandList::RecordState(std::string call) {
    Record([text = std::move(call)] { RecordCall(text); });
}

void CommandList::ResolveSubresource(ID3D12Resource* destination,
                                     UINT destination_subresource,
                                     ID3D12Resource* source,
                                     UINT source_subresource,
                                     DXGI_FORMAT format) {
    // A resolve is reduced to its two state checks and a log line; no texels are read or written
    // for it.
    RecordUse(destination, destination_subresource, D3D12_RESOURCE_STATE_RESOLVE_DEST,
              "the resolve destination");
    RecordUse(source, source_subresource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
              "the resolve source");
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::ResolveSubresource(%u, %u, %d)",
                                    destination_subresource, source_subresource,
                                    static_cast<int>(format)));
    }
}

void CommandList::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::IASetPrimitiveTopology(%d)",
                                    static_cast<int>(topology)));
    }
}

void CommandList::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) {
    // The count and the pointer are tested because the first viewport is dereferenced for the log.
    // Further ones appear only through the count.
    if (LogsWork() && count > 0 && viewports != nullptr) {
        const D3D12_VIEWPORT& v = viewports[0];
        RecordState(absl::StrFormat(
            "ID3D12GraphicsCommandList::RSSetViewports(%u, %g %g %g %g %g %g)", count, v.TopLeftX,
            v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth));
    }
}

void CommandList::RSSetScissorRects(UINT count, const D3D12_RECT* rects) {
    if (LogsWork() && count > 0 && rects != nullptr) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::RSSetScissorRects(%u, %d %d %d %d)",
                                    count, rects[0].left, rects[0].top, rects[0].right,
                                    rects[0].bottom));
    }
}

void CommandList::OMSetBlendFactor(const FLOAT factor[4]) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::OMSetBlendFactor(%g, %g, %g, %g)",
                                    factor[0], factor[1], factor[2], factor[3]));
    }
}

void CommandList::OMSetStencilRef(UINT reference) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::OMSetStencilRef(%u)", reference));
    }
}

void CommandList::OMSetRenderTargets(UINT count,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* targets,
                                     BOOL single_range,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil) {
    render_targets_.clear();
    // The handles are kept as they are and the views behind them are read at each draw, by
    // RecordAttachmentUse. At most 8 are stored, the platform's limit, while the log shows the
    // count as passed.
    for (UINT i = 0; targets != nullptr && i < count && i < D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;
         ++i) {
        render_targets_.push_back(
            single_range
                ? D3D12_CPU_DESCRIPTOR_HANDLE{targets[0].ptr + i * kIncrementOfAttachmentViews}
                : targets[i]);
    }
    // A call without a depth-stencil handle unbinds the one before it, just as the render targets
    // are replaced as a whole.
    depth_stencil_.reset();
    if (depth_stencil != nullptr) {
        depth_stencil_ = *depth_stencil;
    }
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::OMSetRenderTargets(%u, %s)", count,
                            depth_stencil != nullptr ? "depth-stencil" : "no depth-stencil"));
    }
}

void CommandList::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) {
    // An address that belongs to no buffer gives null, the same as unbinding. The mistake then
    // surfaces at the next indexed draw, where CheckWork finds no index buffer.
    index_buffer_ = view != nullptr ? Resource::FindBuffer(view->BufferLocation) : nullptr;
}

void CommandList::IASetVertexBuffers(UINT start,
                                     UINT count,
                                     const D3D12_VERTEX_BUFFER_VIEW* views) {
    // Slots outside [start, start + count) keep their buffers. Those past the platform's limit of
    // input slots are ignored.
    for (UINT i = 0; i < count && start + i < D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i) {
        ComPtr<Resource> buffer =
            views != nullptr ? Resource::FindBuffer(views[i].BufferLocation) : nullptr;
        if (buffer != nullptr) {
            vertex_buffers_[start + i] = std::move(buffer);
        } else {
            // Removing the entry keeps the map down to slots with a live buffer, which
            // RecordBoundUses walks without further tests.
            vertex_buffers_.erase(start + i);
        }
    }
    if (!LogsWork()) {
        return;
    }
    std::string strides;
    // The strides are joined with blanks, so two views of 16 and 32 bytes are logged as "strides
    // 16 32".
    for (UINT i = 0; views != nullptr && i < count; ++i) {
        absl::StrAppendFormat(&strides, "%s%u", i == 0 ? "" : " ", views[i].StrideInBytes);
    }
    RecordState(absl::StrFormat("ID3D12GraphicsCommandList::IASetVertexBuffers(%u, %u, strides %s)",
                                start, count, strides));
}

void CommandList::SetComputeRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table) {
    // The argument is checked against the bound root signature and heap at this moment, so both
    // must be set before the table. The log names only the parameter and not the address of the
    // table.
    SetRootArgument(true, parameter, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, table.ptr,
                    "SetComputeRootDescriptorTable");
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetComputeRootDescriptorTable(%u)",
                                    parameter));
    }
}

void CommandList::SetGraphicsRootDescriptorTable(UINT parameter,
                                                 D3D12_GPU_DESCRIPTOR_HANDLE table) {
    SetRootArgument(false, parameter, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, table.ptr,
                    "SetGraphicsRootDescriptorTable");
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable(%u)",
                                    parameter));
    }
}

void CommandList::SetComputeRoot32BitConstants(UINT parameter,
                                               UINT count,
                                               const void*,
                                               UINT offset) {
    // Constants refer to no resource, so nothing is stored among the root arguments, and CheckWork
    // does not ask for them.
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::SetComputeRoot32BitConstants(%u, %u, %u)",
                            parameter, count, offset));
    }
}

void CommandList::SetGraphicsRoot32BitConstants(UINT parameter,
                                                UINT count,
                                                const void*,
                                                UINT offset) {
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstants(%u, %u, %u)",
                            parameter, count, offset));
    }
}

// Root descriptors name their parameter and the address's offset into the GPU addresses, which
// is all a test can check of it.
#define VORN_STANDIN_ROOT_VIEW(METHOD, COMPUTE, TYPE)                                       \
    void CommandList::METHOD(UINT parameter, D3D12_GPU_VIRTUAL_ADDRESS address) {           \
        SetRootArgument(COMPUTE, parameter, TYPE, address, #METHOD);                        \
        if (LogsWork()) {                                                                   \
            RecordState(absl::StrFormat("ID3D12GraphicsCommandList::" #METHOD "(%u, 0x%x)", \
                                        parameter, address));                               \
        }                                                                                   \
    }
// Each line defines one method. The flag picks the compute or the graphics bindings, the type must
// match the root parameter, and the method's own name goes into both messages and log: parameter 2
// with address 0x1000 ends in "(2, 0x1000)". The address is not resolved to a buffer until
// RecordBoundUses.
VORN_STANDIN_ROOT_VIEW(SetComputeRootConstantBufferView, true, D3D12_ROOT_PARAMETER_TYPE_CBV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootConstantBufferView, false, D3D12_ROOT_PARAMETER_TYPE_CBV)
VORN_STANDIN_ROOT_VIEW(SetComputeRootShaderResourceView, true, D3D12_ROOT_PARAMETER_TYPE_SRV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootShaderResourceView, false, D3D12_ROOT_PARAMETER_TYPE_SRV)
VORN_STANDIN_ROOT_VIEW(SetComputeRootUnorderedAccessView, true, D3D12_ROOT_PARAMETER_TYPE_UAV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootUnorderedAccessView, false, D3D12_ROOT_PARAMETER_TYPE_UAV)
#undef VORN_STANDIN_ROOT_VIEW

// The argument buffer is named by its GPU address, which tests compare with a buffer's own.
void CommandList::ExecuteIndirect(ID3D12CommandSignature* signature,
                                  UINT count,
                                  ID3D12Resource* arguments,
                                  UINT64 offset,
                                  ID3D12Resource* count_buffer,
                                  UINT64 count_offset) {
    auto* command_signature = static_cast<CommandSignature*>(signature);
    // Both are dereferenced further down, the arguments even for the log line, so this case
    // returns without logging the call.
    if (command_signature == nullptr || arguments == nullptr) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               "invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: no command "
               "signature or argument buffer");
        return;
    }
    // The last argument of a command signature is the work itself, and those before it only change
    // bindings. The signature must therefore have at least one argument.
    D3D12_INDIRECT_ARGUMENT_TYPE work = command_signature->Arguments().back().Type;
    bool compute = work == D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    bool indexed = work == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED;
    // Work that cannot run is still logged, with the state it lacks.
    if (ChecksIndirect(command_signature, count, arguments, offset, count_buffer, count_offset,
                       compute, indexed)) {
        RecordBoundUses(compute);
        if (indexed) {
            RecordUse(index_buffer_.Get(), 0, D3D12_RESOURCE_STATE_INDEX_BUFFER,
                      "the index buffer");
        }
        // The count buffer is read in the same state as the arguments, and a null one is skipped
        // by RecordUse.
        RecordUse(arguments, 0, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT, "the indirect arguments");
        RecordUse(count_buffer, 0, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT, "the indirect count");
    }
    if (LogsWork()) {
        RecordWork(absl::StrFormat(
            "ID3D12GraphicsCommandList::ExecuteIndirect(%u, buffer 0x%x, %u, stride %u)", count,
            arguments->GetGPUVirtualAddress(), offset, command_signature->ByteStride()));
    }
}

bool CommandList::ChecksIndirect(CommandSignature* command_signature,
                                 UINT count,
                                 ID3D12Resource* arguments,
                                 UINT64 offset,
                                 ID3D12Resource* count_buffer,
                                 UINT64 count_offset,
                                 bool compute,
                                 bool indexed) {
    constexpr char kMethod[] = "ID3D12GraphicsCommandList::ExecuteIndirect";
    // Runs first because it reports missing bindings. The later checks can then rely on a bound
    // root signature.
    if (!CheckWork("ExecuteIndirect", compute, indexed)) {
        return false;
    }
    const Bindings& bindings = compute ? compute_ : graphics_;
    // A command signature that changes no root arguments is made without a root signature, and
    // then there is nothing to compare.
    if (command_signature->GetRootSignature() != nullptr &&
        command_signature->GetRootSignature() != bindings.root_signature.Get()) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               absl::StrFormat("invalid indirect: %s: the command signature was made for another "
                               "root signature than the bound one",
                               kMethod));
        return false;
    }
    // As the platform computes it: the last command's arguments end inside the buffer.
    uint64_t size = static_cast<Resource*>(arguments)->Size();
    // Only the start of the last command is multiplied by the stride, so padding after it is not
    // needed: offset 0, stride 32, 20 bytes of arguments and 3 commands end at 64 + 20 = 84, not
    // 96. Zero commands are a case of their own, since count - 1 would wrap.
    uint64_t end = count == 0 ? offset
                              : offset + uint64_t{command_signature->ByteStride()} * (count - 1) +
                                    command_signature->ArgumentBytes();
    // Indirect arguments are 32-bit values, hence the alignment to 4. The end may equal the size
    // of the buffer.
    if (offset % 4 != 0 || end > size) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               absl::StrFormat("invalid indirect: %s: the arguments of %u commands from offset %u "
                               "end at byte %u of a buffer of %u",
                               kMethod, count, offset, end, size));
        return false;
    }
    if (count_buffer != nullptr &&
        (count_offset % 4 != 0 ||
         count_offset + 4 > static_cast<Resource*>(count_buffer)->Size())) {
        Report(
            D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
            absl::StrFormat("invalid indirect: %s: the count at offset %u is outside its buffer "
                            "of %u bytes",
                            kMethod, count_offset, static_cast<Resource*>(count_buffer)->Size()));
        return false;
    }
    return true;
}

// Problems that show without state, such as a missing resource, are reported while recording.
// Whether the before state is right can be known only at execution, so that part is deferred.
void CommandList::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
    for (UINT i = 0; barriers != nullptr && i < count; ++i) {
        const D3D12_RESOURCE_BARRIER& barrier = barriers[i];
        if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION) {
            // UAV and aliasing barriers order work, which the stand-in runs in order anyway;
            // they change no state.
            continue;
        }
        const D3D12_RESOURCE_TRANSITION_BARRIER& transition = barrier.Transition;
        if (transition.pResource == nullptr) {
            Report(D3D12_MESSAGE_ID_RESOURCE_BARRIER_BEFORE_AFTER_MISMATCH,
                   "invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: a transition of "
                   "no resource");
            // One bad barrier does not stop the others of the same call.
            continue;
        }
        ComPtr<ID3D12Resource> kept(transition.pResource);
        // The transition is copied because the caller's array may be gone by then, and `kept`
        // holds the resource that its raw pointer names.
        Record([this, kept, transition] {
            auto* resource = static_cast<Resource*>(kept.Get());
            if (execution_ == nullptr) {
                return;
            }
            // Registered before the transition, so that a resource which only appears in barriers
            // also decays at the end.
            execution_->Touch(resource);
            std::string fault = resource->States().Transition(
                transition.Subresource, transition.StateBefore, transition.StateAfter);
            if (!fault.empty()) {
                Report(D3D12_MESSAGE_ID_RESOURCE_BARRIER_BEFORE_AFTER_MISMATCH,
                       "invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: " + fault);
            }
        });
    }
}

void CommandList::SetPipelineState(ID3D12PipelineState* state) {
    // Not compared with the root signature here, because the two may be set in either order;
    // CheckWork compares them at the draw or dispatch.
    pipeline_state_ = state;
}

void CommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) {
    // Counts what the caller passed, including heaps refused below. It is used for the text of
    // RecordWork, while the checks look at the two heap pointers.
    descriptor_heap_count_ = count;
    // A call replaces the whole set: passing just a view heap also unbinds the sampler heap.
    view_heap_ = nullptr;
    sampler_heap_ = nullptr;
    for (UINT i = 0; heaps != nullptr && i < count; ++i) {
        auto* heap = static_cast<DescriptorHeap*>(heaps[i]);
        if (heap == nullptr || !heap->IsShaderVisible()) {
            Report(D3D12_MESSAGE_ID_SET_DESCRIPTOR_HEAP_INVALID,
                   "invalid descriptor heap: ID3D12GraphicsCommandList::SetDescriptorHeaps: a "
                   "heap that is not shader-visible");
            continue;
        }
        bool sampler = heap->Desc().Type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
        ComPtr<DescriptorHeap>& slot = sampler ? sampler_heap_ : view_heap_;
        // Two heaps of one type are reported, and the later one stays bound.
        if (slot != nullptr) {
            Report(D3D12_MESSAGE_ID_SET_DESCRIPTOR_HEAP_INVALID,
                   "invalid descriptor heap: ID3D12GraphicsCommandList::SetDescriptorHeaps: two "
                   "heaps of one type");
        }
        slot = heap;
    }
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetDescriptorHeaps(%u)", count));
    }
}

// A new root signature makes the arguments set under the old one stale.
void CommandList::SetComputeRootSignature(ID3D12RootSignature* signature) {
    // Setting the signature that is already bound keeps its arguments, so a caller may repeat the
    // call between draws without setting its tables again.
    if (signature != compute_.root_signature.Get()) {
        compute_ = {signature, {}};
    }
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetComputeRootSignature");
    }
}

void CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
    if (signature != graphics_.root_signature.Get()) {
        graphics_ = {signature, {}};
    }
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetGraphicsRootSignature");
    }
}

// There are just two places for heaps, so any type other than sampler means the view heap.
DescriptorHeap* CommandList::BoundHeap(D3D12_DESCRIPTOR_HEAP_TYPE type) const {
    return type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? sampler_heap_.Get() : view_heap_.Get();
}

namespace {

D3D12_DESCRIPTOR_HEAP_TYPE HeapTypeOf(const RootParameter& table) {
    // The first range decides for the table, because samplers cannot share a table with views. A
    // table without ranges counts as one of views.
    return !table.ranges.empty() && table.ranges[0].type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER
               ? D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
               : D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
}

const char* HeapTypeName(D3D12_DESCRIPTOR_HEAP_TYPE type) {
    return type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? "sampler" : "CBV/SRV/UAV";
}

// The descriptors a table's ranges reach from its start; ranges without a bound end (all bits
// set) count one.
uint64_t TableExtent(const RootParameter& table) {
    // The result is the furthest end and not the sum, so gaps between ranges are included: offset
    // 0 with 3 descriptors and offset 5 with 2 give max(3, 7) = 7.
    uint64_t extent = 0;
    for (const RootParameter::Range& range : table.ranges) {
        uint64_t count = range.count == UINT32_MAX ? 1 : range.count;
        extent = std::max(extent, uint64_t{range.offset} + count);
    }
    return extent;
}

}  // namespace

// Stores an argument only after it has passed every check, so RecordBoundUses can index the
// signature's parameters with the stored keys. A refused call leaves the earlier argument of that
// parameter in place.
void CommandList::SetRootArgument(bool compute,
                                  UINT parameter,
                                  D3D12_ROOT_PARAMETER_TYPE type,
                                  uint64_t value,
                                  const char* method) {
    Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    if (signature == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_NOT_SET,
               absl::StrFormat("invalid root argument: ID3D12GraphicsCommandList::%s: no root "
                               "signature is set",
                               method));
        return;
    }
    // The index is tested before the type, which is read from the parameter at that index.
    if (parameter >= signature->Parameters().size() ||
        signature->Parameters()[parameter].type != type) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_MISMATCH,
               absl::StrFormat("invalid root argument: ID3D12GraphicsCommandList::%s: root "
                               "parameter %u is not of this type",
                               method, parameter));
        return;
    }
    if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
        const RootParameter& table = signature->Parameters()[parameter];
        D3D12_DESCRIPTOR_HEAP_TYPE heap_type = HeapTypeOf(table);
        DescriptorHeap* heap = BoundHeap(heap_type);
        // The whole table has to fit, from its start to the furthest end of its ranges, in the
        // heap bound now. Setting the tables before SetDescriptorHeaps is reported for this
        // reason.
        if (heap == nullptr || !heap->HoldsGpuRange(value, TableExtent(table))) {
            Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                   absl::StrFormat("invalid table: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u's table is outside the bound %s heap",
                                   method, parameter, HeapTypeName(heap_type)));
            return;
        }
    }
    // Keyed by parameter, so setting one again replaces its argument.
    bindings.arguments[parameter] = {type, value};
}

// Goes on after a fault so that one draw reports all that it lacks, and returns whether the work
// may run. It changes nothing and can be called for work that is only going to be logged.
bool CommandList::CheckWork(const char* method, bool compute, bool indexed) {
    const char* kind = compute ? "compute" : "graphics";
    auto* pipeline = static_cast<PipelineState*>(pipeline_state_.Get());
    const Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    bool runs = true;
    if (pipeline == nullptr || pipeline->IsCompute() != compute) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_PIPELINE_STATE_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no %s pipeline state "
                               "is set",
                               method, kind));
        runs = false;
    }
    if (signature == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no %s root signature "
                               "is set",
                               method, kind));
        // The remaining checks read the parameters of the root signature, so without one there is
        // nothing more to test.
        return false;
    }
    // `runs` is still true only if a pipeline of the right kind was found, which is what makes the
    // dereference valid.
    if (runs && pipeline->GetRootSignature() != signature) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_MISMATCH,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: the %s root "
                               "signature is not the one the pipeline state was made with",
                               method, kind));
        runs = false;
    }
    const std::vector<RootParameter>& parameters = signature->Parameters();
    for (UINT index = 0; index < parameters.size(); ++index) {
        // Only tables have to be set before the work; root views that were left out are not
        // reported.
        if (parameters[index].type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            continue;
        }
        D3D12_DESCRIPTOR_HEAP_TYPE heap_type = HeapTypeOf(parameters[index]);
        // The missing heap is reported instead of the missing table, since the table could not
        // have been set without it.
        if (BoundHeap(heap_type) == nullptr) {
            Report(D3D12_MESSAGE_ID_COMMAND_LIST_DESCRIPTOR_TABLE_NOT_SET,
                   absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u is a descriptor table, but no %s heap is set",
                                   method, index, HeapTypeName(heap_type)));
            runs = false;
        } else if (bindings.arguments.count(index) == 0) {
            Report(D3D12_MESSAGE_ID_COMMAND_LIST_DESCRIPTOR_TABLE_NOT_SET,
                   absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u's descriptor table is not set",
                                   method, index));
            runs = false;
        }
    }
    if (indexed && index_buffer_ == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_INDEX_BUFFER_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no index buffer is "
                               "set",
                               method));
        runs = false;
    }
    return runs;
}

// Reads the view at the time of recording and records one use for each subresource it covers.
// Handles that hold no readable view, or whose resource was released, are passed over without a
// message.
void CommandList::RecordAttachmentUse(D3D12_CPU_DESCRIPTOR_HANDLE handle, bool depth, bool clear) {
    AttachmentViewRecord record;
    if (!ReadAttachmentView(handle, &record)) {
        return;
    }
    ComPtr<Resource> resource = Resource::FindLive(record.resource);
    if (resource == nullptr) {
        return;
    }
    const D3D12_RESOURCE_DESC& desc = resource->Desc();
    bool volume = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // A depth-stencil view covers every plane; a render target view the one it names.
    uint32_t first_plane = depth ? 0 : record.planeSlice;
    uint32_t end_plane = depth ? PlaneCount(desc.Format) : first_plane + 1;
    for (uint32_t plane = first_plane; plane < end_plane; ++plane) {
        // All depth slices of a volume's mip belong to one subresource, so a single pass with
        // layer 0 is enough. For arrays the loop goes over the layers: a depth-stencil view of 2
        // layers with 2 planes records 4 uses.
        for (uint32_t layer = volume ? 0 : record.firstSlice;
             layer < (volume ? 1 : record.firstSlice + record.sliceCount); ++layer) {
            uint32_t subresource = SubresourceIndex(desc, record.mipSlice, layer, plane);
            if (!depth) {
                RecordUse(resource.Get(), subresource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                          clear ? "the cleared render target view" : "a render target");
            } else {
                // A read-only depth-stencil view needs only the read state.
                RecordUse(resource.Get(), subresource,
                          static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_DEPTH_WRITE |
                                                             D3D12_RESOURCE_STATE_DEPTH_READ),
                          "the depth-stencil attachment", true);
            }
        }
    }
}

// What a draw or dispatch reads and writes: the attachments and vertex buffers of a draw, and
// the resources of the root views and of the views that the bound tables hold.
void CommandList::RecordBoundUses(bool compute) {
    if (!compute) {
        for (D3D12_CPU_DESCRIPTOR_HANDLE target : render_targets_) {
            RecordAttachmentUse(target, false, false);
        }
        if (depth_stencil_.has_value()) {
            RecordAttachmentUse(*depth_stencil_, true, false);
        }
        for (const auto& [slot, buffer] : vertex_buffers_) {
            RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                      "a vertex buffer");
        }
    }
    const Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    if (signature == nullptr) {
        return;
    }
    // Gives the state that shader reads need and whether one of several is enough. Compute and the
    // stages other than pixel need the non-pixel state, pixel alone needs the pixel state, and
    // visibility to all stages accepts either.
    auto shader_read = [compute](D3D12_SHADER_VISIBILITY visibility) {
        if (compute || (visibility != D3D12_SHADER_VISIBILITY_ALL &&
                        visibility != D3D12_SHADER_VISIBILITY_PIXEL)) {
            return std::pair{D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, false};
        }
        if (visibility == D3D12_SHADER_VISIBILITY_PIXEL) {
            return std::pair{D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, false};
        }
        return std::pair{
            static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE),
            true};
    };
    // Every stored index is valid for this signature: SetRootArgument checked it, and binding
    // another signature empties the arguments.
    for (const auto& [index, argument] : bindings.arguments) {
        const RootParameter& parameter = signature->Parameters()[index];
        auto [read_states, any_read] = shader_read(parameter.visibility);
        if (argument.type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            // The address is resolved now. If it lies in no buffer the lookup gives null, and
            // RecordUse then records nothing.
            ComPtr<Resource> buffer = Resource::FindBuffer(argument.value);
            if (argument.type == D3D12_ROOT_PARAMETER_TYPE_CBV) {
                RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                          "a root constant buffer view");
            } else if (argument.type == D3D12_ROOT_PARAMETER_TYPE_SRV) {
                RecordUse(buffer.Get(), 0, read_states, "a root shader resource view", any_read);
            } else {
                RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                          "a root unordered access view");
            }
            continue;
        }
        // Samplers name no resource, so their tables have no states to check.
        if (HeapTypeOf(parameter) == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER) {
            continue;
        }
        // The views are read when the list runs, as the platform reads them. The root signature
        // is kept for its table's ranges, which are not copied for each draw.
        ComPtr<DescriptorHeap> heap = view_heap_;
        // The heap and the start of the table are copied, because other heaps or tables may be
        // bound before the list runs. The pointer to the parameter stays valid only through
        // `kept_signature`, which owns the parameters, so both must be captured together.
        uint64_t table = argument.value;
        ComPtr<ID3D12RootSignature> kept_signature = bindings.root_signature;
        const RootParameter* table_parameter = &parameter;
        // Copies of the bindings: not every compiler the project builds with captures them.
        D3D12_RESOURCE_STATES states = read_states;
        bool reads_any = any_read;
        Record([this, heap, table, kept_signature, table_parameter, states, reads_any] {
            for (const RootParameter::Range& range : table_parameter->ranges) {
                uint64_t count = range.count == UINT32_MAX ? 1 : range.count;
                for (uint64_t i = 0; i < count; ++i) {
                    // Offsets count descriptors, not bytes: with an increment of 32, offset 5 and
                    // i = 1 lie 192 bytes after the start of the table.
                    uint64_t handle = table + (range.offset + i) * heap->Increment();
                    if (!heap->HoldsGpuRange(handle, 1)) {
                        Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                               "invalid table: ID3D12CommandQueue::ExecuteCommandLists: a table "
                               "reaches outside its descriptor heap");
                        return;
                    }
                    ResourceViewRecord view;
                    // The heap stores a view as plain bytes of a ResourceViewRecord, and copying
                    // them out avoids reading raw memory through a pointer of another type.
                    std::memcpy(&view, heap->DescriptorAt(handle), sizeof(view));
                    UseView(view, states, reads_any);
                }
            }
        });
    }
}

// Must run during execution, as it calls Use directly instead of recording it. `read_states` and
// `any_read` matter only to shader resource views, since the other kinds have one fixed state.
void CommandList::UseView(const ResourceViewRecord& view,
                          D3D12_RESOURCE_STATES read_states,
                          bool any_read) {
    ComPtr<Resource> resource;
    if (view.kind == kConstantBufferViewKind) {
        // A constant buffer view keeps its GPU address.
        resource = Resource::FindBuffer(view.resource);
        if (resource != nullptr) {
            Use(resource.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                "a constant buffer view", false);
        }
        return;
    }
    // A slot holding another kind of record, such as one without a view, uses no resource and is
    // skipped.
    if (view.kind != kShaderResourceViewKind && view.kind != kUnorderedAccessViewKind) {
        return;
    }
    resource = Resource::FindLive(view.resource);
    // Views hold no reference, so the resource of a descriptor may have been released; there is no
    // state left to check then.
    if (resource == nullptr) {
        return;
    }
    bool write = view.kind == kUnorderedAccessViewKind;
    D3D12_RESOURCE_STATES states = write ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS : read_states;
    const char* use = write ? "an unordered access view" : "a shader resource view";
    // A buffer has one subresource, and the mip and slice fields of the view are not consulted for
    // it.
    if (resource->IsBuffer()) {
        Use(resource.Get(), 0, states, use, !write && any_read);
        return;
    }
    const D3D12_RESOURCE_DESC& desc = resource->Desc();
    // Visits the product of layers and mips: 6 layers with 3 mips make 18 checks. A wrong state in
    // several of them gives a message for each, because every Use call reports for itself.
    for (uint32_t layer = view.firstSlice; layer < view.firstSlice + view.sliceCount; ++layer) {
        for (uint32_t mip = view.firstMip; mip < view.firstMip + view.mipCount; ++mip) {
            Use(resource.Get(), SubresourceIndex(desc, mip, layer, view.planeSlice), states, use,
                !write && any_read);
        }
    }
}

// --- Queries -------------------------------------------------------------------------------------

namespace {

bool QueryFitsHeap(D3D12_QUERY_TYPE type, D3D12_QUERY_HEAP_TYPE heap) {
    switch (type) {
        case D3D12_QUERY_TYPE_OCCLUSION:
        case D3D12_QUERY_TYPE_BINARY_OCCLUSION:
            return heap == D3D12_QUERY_HEAP_TYPE_OCCLUSION;
        // Timestamps are the one type with two possible heaps, as copy queues have a heap type of
        // their own.
        case D3D12_QUERY_TYPE_TIMESTAMP:
            return heap == D3D12_QUERY_HEAP_TYPE_TIMESTAMP ||
                   heap == D3D12_QUERY_HEAP_TYPE_COPY_QUEUE_TIMESTAMP;
        case D3D12_QUERY_TYPE_PIPELINE_STATISTICS:
            return heap == D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS;
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM0:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM1:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM2:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM3:
            return heap == D3D12_QUERY_HEAP_TYPE_SO_STATISTICS;
        default:
            return false;
    }
}

uint64_t QueryDataSize(D3D12_QUERY_TYPE type) {
    switch (type) {
        case D3D12_QUERY_TYPE_PIPELINE_STATISTICS:
            return sizeof(D3D12_QUERY_DATA_PIPELINE_STATISTICS);
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM0:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM1:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM2:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM3:
            return sizeof(D3D12_QUERY_DATA_SO_STATISTICS);
        default:
            // Occlusion results and timestamps are one 64-bit value each; statistics are
            // structures of several.
            return sizeof(uint64_t);
    }
}

// What is wrong with naming query `index` of `type` in the heap, or empty.
std::string QueryFault(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint64_t index) {
    if (heap == nullptr) {
        return "no query heap";
    }
    const D3D12_QUERY_HEAP_DESC& desc = static_cast<QueryHeap*>(heap)->Desc();
    if (!QueryFitsHeap(type, desc.Type)) {
        return absl::StrFormat("a query of type %d in a heap of type %d", static_cast<int>(type),
                               static_cast<int>(desc.Type));
    }
    if (index >= desc.Count) {
        return absl::StrFormat("query %u of a heap of %u", index, desc.Count);
    }
    return "";
}

}  // namespace

void CommandList::BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) {
    std::string fault = QueryFault(heap, type, index);
    // A timestamp is a single point in time, so it has no beginning and EndQuery alone records it.
    if (fault.empty() && type == D3D12_QUERY_TYPE_TIMESTAMP) {
        fault = "a timestamp query only ends";
    }
    // The insertion is both the test and the entry: it fails if the same heap and index are open
    // already. It is tried only for a valid query, so a refused one is not later reported as left
    // open by Close.
    if (fault.empty() && !open_queries_.insert({heap, index}).second) {
        fault = absl::StrFormat("query %u is begun already", index);
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_BEGIN_END_QUERY_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::BeginQuery: " + fault);
    }
}

void CommandList::EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) {
    std::string fault = QueryFault(heap, type, index);
    // Erasing must find what BeginQuery entered, except for timestamps, which are not entered.
    // Begin and end have to be in the same recording, since Close and Reset empty the set.
    if (fault.empty() && type != D3D12_QUERY_TYPE_TIMESTAMP &&
        open_queries_.erase({heap, index}) == 0) {
        fault = absl::StrFormat("query %u was not begun", index);
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_BEGIN_END_QUERY_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::EndQuery: " + fault);
    }
}

void CommandList::ResolveQueryData(ID3D12QueryHeap* heap,
                                   D3D12_QUERY_TYPE type,
                                   UINT first,
                                   UINT count,
                                   ID3D12Resource* destination,
                                   UINT64 offset) {
    // The last query of the range is enough, since indices start at 0 and the heap is contiguous:
    // first 4 and count 3 check index 6. With count 0 the index is `first`, which avoids
    // subtracting from zero.
    std::string fault = QueryFault(heap, type, count == 0 ? first : uint64_t{first} + count - 1);
    if (fault.empty() && destination == nullptr) {
        fault = "no destination buffer";
    }
    if (fault.empty()) {
        uint64_t size = static_cast<Resource*>(destination)->Size();
        // Results are packed without gaps, so 4 occlusion results at offset 16 end at 16 + 8 * 4 =
        // 48. The platform requires the offset to be a multiple of 8.
        uint64_t end = offset + QueryDataSize(type) * count;
        if (offset % 8 != 0 || end > size) {
            fault = absl::StrFormat("%u results from offset %u end at byte %u of a buffer of %u",
                                    count, offset, end, size);
        }
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_RESOLVE_QUERY_DATA_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::ResolveQueryData: " + fault);
        return;
    }
    // The buffer counts as a copy destination at execution. The results are not written into it.
    RecordUse(destination, 0, D3D12_RESOURCE_STATE_COPY_DEST, "the query resolve destination");
}

// --- Unordered access view clears ----------------------------------------------------------------

// The platform's rule: the GPU handle is in the bound shader-visible heap, the CPU handle in a
// heap that is not shader-visible, and both name the same view of the resource.
void CommandList::ClearUnorderedAccessView(const char* method,
                                           D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle,
                                           D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                           ID3D12Resource* resource) {
    std::string fault;
    ComPtr<DescriptorHeap> cpu_heap = FindDescriptorHeap(cpu_handle.ptr, 1);
    ResourceViewRecord gpu_view = {};
    ResourceViewRecord cpu_view = {};
    // The tests are ordered so that each branch can rely on the ones before: both heaps are known
    // to hold their handles before any descriptor bytes are read. The heap must be bound first
    // through SetDescriptorHeaps.
    if (view_heap_ == nullptr || !view_heap_->HoldsGpuRange(gpu_handle.ptr, 1)) {
        fault = "the GPU handle is outside the bound shader-visible heap";
    } else if (cpu_heap == nullptr) {
        fault = IsInReleasedDescriptorHeap(cpu_handle.ptr) ? "the CPU handle is in a released heap"
                                                           : "the CPU handle is in no heap";
    } else if (cpu_heap->IsShaderVisible()) {
        fault = "the CPU handle is in a shader-visible heap";
    } else {
        std::memcpy(&gpu_view, view_heap_->DescriptorAt(gpu_handle.ptr), sizeof(gpu_view));
        std::memcpy(&cpu_view, reinterpret_cast<const void*>(cpu_handle.ptr), sizeof(cpu_view));
        // Both records are compared with the resource argument by address, so two views that agree
        // with each other but belong to another resource fail as well.
        if (gpu_view.kind != kUnorderedAccessViewKind ||
            cpu_view.kind != kUnorderedAccessViewKind || gpu_view.resource != cpu_view.resource ||
            gpu_view.resource != reinterpret_cast<uintptr_t>(resource) || resource == nullptr) {
            fault = "the CPU and GPU handles do not name one unordered access view of the resource";
        }
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_CLEAR_UNORDERED_ACCESS_VIEW_INVALID_DESCRIPTOR_HANDLE,
               absl::StrFormat("invalid clear: ID3D12GraphicsCommandList::%s: %s", method, fault));
        return;
    }
    ComPtr<ID3D12Resource> kept(resource);
    // The CPU view was copied while recording, so its descriptor may be overwritten afterwards.
    // `kept` keeps the resource alive, so that UseView still finds it when the list runs. What is
    // recorded is the state check and not a fill.
    Record([this, kept, cpu_view] {
        if (kept != nullptr) {
            UseView(cpu_view, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, false);
        }
    });
}

void CommandList::ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle,
                                               D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                               ID3D12Resource* resource,
                                               const UINT*,
                                               UINT,
                                               const D3D12_RECT*) {
    ClearUnorderedAccessView("ClearUnorderedAccessViewUint", gpu_handle, cpu_handle, resource);
}

void CommandList::ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle,
                                                D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                                ID3D12Resource* resource,
                                                const FLOAT*,
                                                UINT,
                                                const D3D12_RECT*) {
    ClearUnorderedAccessView("ClearUnorderedAccessViewFloat", gpu_handle, cpu_handle, resource);
}

// The timestamp frequency and the result of asking for it come from the adapter profile, so a
// profile can describe an adapter on which the query fails.
CommandQueue::CommandQueue(ID3D12Device* device,
                           const D3D12_COMMAND_QUEUE_DESC& desc,
                           const AdapterProfile& profile)
    : D3D12DeviceChild(device),
      desc_(desc),
      timestamp_frequency_(profile.timestamp_frequency),
      timestamp_frequency_result_(profile.timestamp_frequency_result) {}

HRESULT CommandQueue::QueryInterface(REFIID riid, void** object) {
    // The sharing contract is offered only if the settings say so, which lets both outcomes be
    // exercised. Otherwise the request goes to the base class like any other interface.
    if (object != nullptr && riid == __uuidof(ID3D12SharingContract) &&
        Runtime::Get().GetSettings().sharing_contract) {
        // The caller receives a reference of its own. The cast to the interface matters because
        // the queue has several bases, and the address of this one may differ from `this`.
        AddRef();
        *object = static_cast<ID3D12SharingContract*>(this);
        return S_OK;
    }
    return D3D12DeviceChild::QueryInterface(riid, object);
}

void CommandQueue::Present(ID3D12Resource* resource, UINT subresource, HWND) {
    RecordCall(absl::StrFormat("ID3D12SharingContract::Present(%s, %u)",
                               resource != nullptr ? "resource" : "null", subresource));
}

void CommandQueue::SharedFenceSignal(ID3D12Fence*, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12SharingContract::SharedFenceSignal(%u)", value));
}

// The resources that the lists used decay as the platform's do when their work has finished,
// which here is the end of the call.
void CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::ExecuteCommandLists(%u)", count));
    // One execution is shared by all lists of the call. Its record of touched resources therefore
    // spans them, and a state left by the first list is what the second finds.
    CommandList::Execution execution;
    // Copy queues are told apart here because the state tracker is given this flag with each use.
    execution.copy_queue = desc_.Type == D3D12_COMMAND_LIST_TYPE_COPY;
    for (UINT i = 0; lists != nullptr && i < count; ++i) {
        // Null lists, open lists and lists that have already run since their Reset all end in the
        // same message, and the lists after them still run.
        if (lists[i] == nullptr || !static_cast<CommandList*>(lists[i])->Execute(&execution)) {
            static_cast<Device*>(GetDeviceObject())
                ->Report(D3D12_MESSAGE_ID_EXECUTECOMMANDLISTS_OPENCOMMANDLIST,
                         "invalid execution: a list is not closed");
        }
    }
    // Decay waits until the last list is done; between two lists of one call the states must carry
    // over, so that barriers in the second match what the first left.
    for (const auto& [resource, kept] : execution.touched) {
        resource->States().Decay();
    }
}

// Markers and events only annotate a capture for tools, so the three methods do nothing and leave
// no line in the call log.
void CommandQueue::SetMarker(UINT, const void*, UINT) {}

void CommandQueue::BeginEvent(UINT, const void*, UINT) {}

void CommandQueue::EndEvent() {}

HRESULT CommandQueue::Signal(ID3D12Fence* fence, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::Signal(%u)", value));
    if (fence == nullptr) {
        return E_INVALIDARG;
    }
    // The simulated device removal is tested before the fence is touched, so its value stays as it
    // was and a waiter does not see the work as finished.
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    // The fence can be signalled right away, because ExecuteCommandLists runs its lists before it
    // returns and no work of this queue is still pending.
    return fence->Signal(value);
}

HRESULT CommandQueue::Wait(ID3D12Fence* fence, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::Wait(%u)", value));
    // Returns without looking at the fence's value, so lists given to the queue afterwards run at
    // once.
    return fence != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CommandQueue::GetTimestampFrequency(UINT64* frequency) {
    if (frequency == nullptr) {
        return E_INVALIDARG;
    }
    // When the profile holds a failure, the caller's variable is left untouched, so the result has
    // to be tested before the frequency is used.
    if (FAILED(timestamp_frequency_result_)) {
        return timestamp_frequency_result_;
    }
    *frequency = timestamp_frequency_;
    return S_OK;
}

// Both clocks read 0, which keeps results the same from run to run; the difference between two
// calibrations is 0 too, so callers must not divide by it.
HRESULT CommandQueue::GetClockCalibration(UINT64* gpu_timestamp, UINT64* cpu_timestamp) {
    if (gpu_timestamp == nullptr || cpu_timestamp == nullptr) {
        return E_INVALIDARG;
    }
    *gpu_timestamp = 0;
    *cpu_timestamp = 0;
    return S_OK;
}

D3D12_COMMAND_QUEUE_DESC CommandQueue::GetDesc() {
    return desc_;
}

}  // namespace vorn::platform::d3d_standin
