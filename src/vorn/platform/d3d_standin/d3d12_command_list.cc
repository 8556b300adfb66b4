// The stand-in's command queues, allocators and lists: copies on the CPU, draws recorded.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

uint64_t AlignUpTo(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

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
    if (destination == nullptr || source == nullptr || destination_offset > destination->Size() ||
        size > destination->Size() - destination_offset || source_offset > source->Size() ||
        size > source->Size() - source_offset) {
        RecordCall("invalid copy: out of bounds");
        return;
    }
    std::memmove(destination->Bytes() + destination_offset, source->Bytes() + source_offset, size);
}

// One side of a texture copy: a placed footprint in a buffer, or one texture subresource.
struct CopySide {
    ComPtr<ID3D12Resource> resource;
    uint64_t offset = 0;
    uint64_t rowPitch = 0;
    uint64_t slicePitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    TexelSize texel = {4, 1};
};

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
        side->slicePitch =
            side->rowPitch * ((uint64_t{side->height} + side->texel.block - 1) / side->texel.block);
        return placed.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT == 0 &&
               side->rowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT == 0;
    }
    SubresourceLayout layout;
    D3D12_RESOURCE_DESC desc = location->pResource->GetDesc();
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
    uint64_t width = box.right - box.left;
    uint64_t height = box.bottom - box.top;
    uint64_t depth = box.back - box.front;
    uint32_t block = side.texel.block;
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
    uint64_t row_bytes = (uint64_t{box.right} - box.left + block - 1) / block * from.texel.bytes;
    uint64_t rows = (uint64_t{box.bottom} - box.top + block - 1) / block;
    for (uint64_t slice = 0; slice < uint64_t{box.back} - box.front; ++slice) {
        for (uint64_t row = 0; row < rows; ++row) {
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
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    switch (format) {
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
            std::memcpy(bytes, color, *size);
            return true;
        }
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R32G32_UINT:
        case DXGI_FORMAT_R32G32B32A32_UINT: {
            *size = SizeOfTexel(format).bytes;
            for (uint32_t i = 0; i < *size / 4; ++i) {
                auto value = static_cast<uint32_t>(std::max(color[i], 0.0f));
                std::memcpy(bytes + 4 * i, &value, 4);
            }
            return true;
        }
        default: {
            // Zero is all zero bits in every colour format.
            *size = SizeOfTexel(format).bytes;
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
    if (!GetSubresourceLayout(resource->GetDesc(), subresource, &layout) ||
        layout.texel.bytes != texel_bytes || layout.texel.block != 1 ||
        first_slice + uint64_t{slice_count} > layout.depth) {
        RecordCall("invalid clear: the view does not fit its resource");
        return;
    }
    uint64_t row_bytes = uint64_t{layout.width} * texel_bytes;
    uint64_t end = layout.offset + (first_slice + uint64_t{slice_count} - 1) * layout.slicePitch +
                   (layout.height - 1) * layout.rowPitch + row_bytes;
    if (end > resource->Size()) {
        RecordCall("invalid clear: out of bounds");
        return;
    }
    // One row texel by texel, then copies of it.
    std::vector<uint8_t> row(row_bytes);
    for (uint32_t column = 0; column < layout.width; ++column) {
        std::memcpy(row.data() + uint64_t{column} * texel_bytes, texel, texel_bytes);
    }
    for (uint32_t slice = first_slice; slice < first_slice + slice_count; ++slice) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            std::memcpy(resource->Bytes() + layout.offset + slice * layout.slicePitch +
                            uint64_t{y} * layout.rowPitch,
                        row.data(), row_bytes);
        }
    }
}

}  // namespace

HRESULT CommandAllocator::Reset() {
    RecordCall("ID3D12CommandAllocator::Reset");
    return S_OK;
}

CommandList::CommandList(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type)
    : D3D12DeviceChild(device), type_(type) {}

// The recorded commands hold references to the resources they use, which the platform's lists
// do not; they go once run, so that a list executed and finished keeps nothing alive (a swap
// chain's buffers can only be resized once nothing references them). Here a list runs once.
bool CommandList::Execute() {
    if (!closed_ || executed_) {
        return false;
    }
    for (const std::function<void()>& command : commands_) {
        command();
    }
    commands_.clear();
    executed_ = true;
    return true;
}

void CommandList::Record(std::function<void()> command) {
    if (!closed_) {
        commands_.push_back(std::move(command));
    }
}

bool CommandList::LogsWork() {
    return Runtime::Get().GetCallLog().IsEnabled();
}

void CommandList::RecordWork(std::string call) {
    std::string state = absl::StrFormat(
        " [pipeline %s, compute root signature %s, graphics root signature %s, %u descriptor "
        "heaps]",
        pipeline_state_ != nullptr ? "set" : "unset",
        compute_root_signature_ != nullptr ? "set" : "unset",
        graphics_root_signature_ != nullptr ? "set" : "unset", descriptor_heap_count_);
    Record([text = std::move(call) + state] { RecordCall(text); });
}

D3D12_COMMAND_LIST_TYPE CommandList::GetType() {
    return type_;
}

HRESULT CommandList::Close() {
    if (closed_) {
        return E_FAIL;
    }
    closed_ = true;
    return S_OK;
}

HRESULT CommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) {
    if (!closed_ || allocator == nullptr) {
        return E_FAIL;
    }
    commands_.clear();
    closed_ = false;
    executed_ = false;
    pipeline_state_ = state;
    compute_root_signature_ = nullptr;
    graphics_root_signature_ = nullptr;
    descriptor_heap_count_ = 0;
    return S_OK;
}

void CommandList::DrawInstanced(UINT vertex_count,
                                UINT instance_count,
                                UINT first_vertex,
                                UINT first_instance) {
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
    if (!LogsWork()) {
        return;
    }
    RecordWork(
        absl::StrFormat("ID3D12GraphicsCommandList::DrawIndexedInstanced(%u, %u, %u, %d, %u)",
                        index_count, instance_count, first_index, base_vertex, first_instance));
}

void CommandList::Dispatch(UINT x, UINT y, UINT z) {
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
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        RecordCall(absl::StrFormat("ID3D12GraphicsCommandList::CopyBufferRegion(%u, %u, %u)",
                                   destination_offset, source_offset, size));
        CopyBytes(static_cast<Resource*>(kept_destination.Get()), destination_offset,
                  static_cast<Resource*>(kept_source.Get()), source_offset, size);
    });
}

void CommandList::CopyResource(ID3D12Resource* destination, ID3D12Resource* source) {
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        RecordCall("ID3D12GraphicsCommandList::CopyResource");
        auto* to = static_cast<Resource*>(kept_destination.Get());
        auto* from = static_cast<Resource*>(kept_source.Get());
        if (to == nullptr || from == nullptr || to->Size() != from->Size()) {
            RecordCall("invalid copy: resources of different sizes");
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
    CopySide to;
    CopySide from;
    bool valid = MakeCopySide(destination, &to) && MakeCopySide(source, &from);
    D3D12_BOX box = {0, 0, 0, from.width, from.height, from.depth};
    if (source_box != nullptr) {
        box = *source_box;
    }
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
    valid = valid && to.texel.bytes == from.texel.bytes && to.texel.block == from.texel.block &&
            BoxFits(from, box.left, box.top, box.front, box) &&
            BoxFits(to, x, y, z,
                    {0, 0, 0, box.right - box.left, box.bottom - box.top, box.back - box.front});
    Record([=] {
        RecordCall(call);
        if (!valid) {
            RecordCall("invalid copy: the regions do not fit or their texels differ");
            return;
        }
        CopyBox(to, x, y, z, from, box);
    });
}

void CommandList::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                        const FLOAT color[4],
                                        UINT,
                                        const D3D12_RECT*) {
    AttachmentViewRecord record;
    std::string call =
        absl::StrFormat("ID3D12GraphicsCommandList::ClearRenderTargetView(%g, %g, %g, %g)",
                        color[0], color[1], color[2], color[3]);
    if (!ReadAttachmentView(view, &record) || record.kind != kRenderTargetViewKind ||
        record.resource == 0) {
        Record([call] {
            RecordCall(call);
            RecordCall("invalid clear: not a render target view");
        });
        return;
    }
    ComPtr<ID3D12Resource> resource(reinterpret_cast<ID3D12Resource*>(record.resource));
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    auto format = record.format != 0 ? static_cast<DXGI_FORMAT>(record.format) : desc.Format;
    std::array<uint8_t, 16> texel = {};
    uint32_t texel_bytes = 0;
    bool known = EncodeColor(format, color, texel.data(), &texel_bytes);
    Record([=] {
        RecordCall(call);
        if (!known) {
            RecordCall("invalid clear: a format the stand-in does not clear");
            return;
        }
        auto* target = static_cast<Resource*>(resource.Get());
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D) {
            FillSubresource(target, record.mipSlice, record.firstSlice, record.sliceCount,
                            texel.data(), texel_bytes);
            return;
        }
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            uint32_t subresource = record.mipSlice + MipCount(desc) * layer;
            FillSubresource(target, subresource, 0, 1, texel.data(), texel_bytes);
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
    if (!ReadAttachmentView(view, &record) || record.kind != kDepthStencilViewKind ||
        record.resource == 0) {
        Record([call] {
            RecordCall(call);
            RecordCall("invalid clear: not a depth-stencil view");
        });
        return;
    }
    ComPtr<ID3D12Resource> resource(reinterpret_cast<ID3D12Resource*>(record.resource));
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    Record([=] {
        RecordCall(call);
        auto* target = static_cast<Resource*>(resource.Get());
        uint32_t planes = PlaneCount(desc.Format);
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            uint32_t subresource = record.mipSlice + MipCount(desc) * layer;
            if ((flags & D3D12_CLEAR_FLAG_DEPTH) != 0) {
                if (SizeOfTexel(desc.Format).bytes == 2 && planes == 1) {
                    auto value =
                        static_cast<uint16_t>(std::clamp(depth, 0.0f, 1.0f) * 65535.0f + 0.5f);
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&value), 2);
                } else {
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&depth), 4);
                }
            }
            if ((flags & D3D12_CLEAR_FLAG_STENCIL) != 0 && planes == 2) {
                FillSubresource(target, subresource + MipCount(desc) * ArraySize(desc), 0, 1,
                                &stencil, 1);
            }
        }
    });
}

void CommandList::RecordState(std::string call) {
    Record([text = std::move(call)] { RecordCall(text); });
}

void CommandList::ResolveSubresource(ID3D12Resource*,
                                     UINT destination_subresource,
                                     ID3D12Resource*,
                                     UINT source_subresource,
                                     DXGI_FORMAT format) {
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
                                     const D3D12_CPU_DESCRIPTOR_HANDLE*,
                                     BOOL,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil) {
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::OMSetRenderTargets(%u, %s)", count,
                            depth_stencil != nullptr ? "depth-stencil" : "no depth-stencil"));
    }
}

void CommandList::IASetVertexBuffers(UINT start,
                                     UINT count,
                                     const D3D12_VERTEX_BUFFER_VIEW* views) {
    if (!LogsWork()) {
        return;
    }
    std::string strides;
    for (UINT i = 0; views != nullptr && i < count; ++i) {
        absl::StrAppendFormat(&strides, "%s%u", i == 0 ? "" : " ", views[i].StrideInBytes);
    }
    RecordState(absl::StrFormat("ID3D12GraphicsCommandList::IASetVertexBuffers(%u, %u, strides %s)",
                                start, count, strides));
}

void CommandList::SetComputeRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetComputeRootDescriptorTable(%u)",
                                    parameter));
    }
}

void CommandList::SetGraphicsRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable(%u)",
                                    parameter));
    }
}

void CommandList::SetComputeRoot32BitConstants(UINT parameter,
                                               UINT count,
                                               const void*,
                                               UINT offset) {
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
#define VORN_STANDIN_ROOT_VIEW(METHOD)                                                      \
    void CommandList::METHOD(UINT parameter, D3D12_GPU_VIRTUAL_ADDRESS address) {           \
        if (LogsWork()) {                                                                   \
            RecordState(absl::StrFormat("ID3D12GraphicsCommandList::" #METHOD "(%u, 0x%x)", \
                                        parameter, address));                               \
        }                                                                                   \
    }
VORN_STANDIN_ROOT_VIEW(SetComputeRootConstantBufferView)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootConstantBufferView)
VORN_STANDIN_ROOT_VIEW(SetComputeRootShaderResourceView)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootShaderResourceView)
VORN_STANDIN_ROOT_VIEW(SetComputeRootUnorderedAccessView)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootUnorderedAccessView)
#undef VORN_STANDIN_ROOT_VIEW

void CommandList::ExecuteIndirect(ID3D12CommandSignature*,
                                  UINT count,
                                  ID3D12Resource*,
                                  UINT64 offset,
                                  ID3D12Resource*,
                                  UINT64) {
    if (LogsWork()) {
        RecordWork(
            absl::StrFormat("ID3D12GraphicsCommandList::ExecuteIndirect(%u, %u)", count, offset));
    }
}

void CommandList::ResourceBarrier(UINT, const D3D12_RESOURCE_BARRIER*) {}

void CommandList::SetPipelineState(ID3D12PipelineState* state) {
    pipeline_state_ = state;
}

void CommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const*) {
    descriptor_heap_count_ = count;
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetDescriptorHeaps(%u)", count));
    }
}

void CommandList::SetComputeRootSignature(ID3D12RootSignature* signature) {
    compute_root_signature_ = signature;
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetComputeRootSignature");
    }
}

void CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
    graphics_root_signature_ = signature;
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetGraphicsRootSignature");
    }
}

CommandQueue::CommandQueue(ID3D12Device* device,
                           const D3D12_COMMAND_QUEUE_DESC& desc,
                           const AdapterProfile& profile)
    : D3D12DeviceChild(device),
      desc_(desc),
      timestamp_frequency_(profile.timestamp_frequency),
      timestamp_frequency_result_(profile.timestamp_frequency_result) {}

HRESULT CommandQueue::QueryInterface(REFIID riid, void** object) {
    if (object != nullptr && riid == __uuidof(ID3D12SharingContract) &&
        Runtime::Get().GetSettings().sharing_contract) {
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

void CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::ExecuteCommandLists(%u)", count));
    for (UINT i = 0; lists != nullptr && i < count; ++i) {
        if (lists[i] == nullptr || !static_cast<CommandList*>(lists[i])->Execute()) {
            RecordCall("invalid execution: a list is not closed");
        }
    }
}

void CommandQueue::SetMarker(UINT, const void*, UINT) {}

void CommandQueue::BeginEvent(UINT, const void*, UINT) {}

void CommandQueue::EndEvent() {}

HRESULT CommandQueue::Signal(ID3D12Fence* fence, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::Signal(%u)", value));
    if (fence == nullptr) {
        return E_INVALIDARG;
    }
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return fence->Signal(value);
}

HRESULT CommandQueue::Wait(ID3D12Fence* fence, UINT64) {
    return fence != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CommandQueue::GetTimestampFrequency(UINT64* frequency) {
    if (frequency == nullptr) {
        return E_INVALIDARG;
    }
    if (FAILED(timestamp_frequency_result_)) {
        return timestamp_frequency_result_;
    }
    *frequency = timestamp_frequency_;
    return S_OK;
}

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
