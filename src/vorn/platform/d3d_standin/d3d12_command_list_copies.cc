// The stand-in's copies, clears and resolves, run on the CPU when the queue executes a list.

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/multisample_resolve.h"
#include "vorn/platform/d3d_standin/texel_format.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

// Rounds up by integer division, so the alignment can be any non-zero number, not only a power of
// two, and a value already on a multiple stays as it is. For 13 and 4 it gives 16 / 4 * 4 = 16.
uint64_t AlignUpTo(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The copy of `size` bytes if both ranges lie in their resources; a copy out of bounds removes
// the device on the platform, and here only leaves a line in the call log.
void CopyBytes(Resource* destination,
               uint64_t destination_offset,
               Resource* source,
               uint64_t source_offset,
               uint64_t size) {
    // Each offset is compared with the size before it is subtracted from it, so none of the
    // unsigned differences can wrap, whereas offset + size could. In a resource of 256 bytes,
    // offset 250 leaves 6, so a size of 10 is refused. A copy of 0 bytes at the very end passes.
    if (destination == nullptr || source == nullptr || destination_offset > destination->Size() ||
        size > destination->Size() - destination_offset || source_offset > source->Size() ||
        size > source->Size() - source_offset) {
        ReportFinding(destination != nullptr ? destination : source,
                      D3D12_MESSAGE_ID_COPYBUFFERREGION_INVALID_DST_RESOURCE,
                      "invalid copy: out of bounds");
        return;
    }
    // One resource may be both destination and source with overlapping ranges, which memcpy does
    // not allow and memmove does.
    std::memmove(destination->Bytes() + destination_offset, source->Bytes() + source_offset, size);
}

// One side of a texture copy: a placed footprint in a buffer, or one texture subresource.
struct CopySide {
    // Holds a reference, because CopyTextureRegion copies the side into a recorded step that runs
    // after the caller may have let go of the resource.
    ComPtr<ID3D12Resource> resource;
    // Counted in bytes from the start of the resource to the side's first texel.
    uint64_t offset = 0;
    // Bytes from one row of blocks to the next, which is one row of texels only where a block is a
    // single texel.
    uint64_t rowPitch = 0;
    uint64_t slicePitch = 0;
    // Width and height count texels even for block-compressed formats, so code that walks the
    // memory has to divide them by the block size first.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // The bytes belong to one whole block, and the block is its edge in texels: 1 for plain
    // formats, 4 for a format of 4 by 4 blocks. A default side has a block of 1, which keeps
    // divisions by it defined.
    TexelSize texel = {4, 1};
    // The format its texels copy in: the footprint's, or the subresource's plane's.
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

// Brings both kinds of location to one form, so that CopyBox need not know whether it reads a
// buffer or a texture. False means that the copy must not run, though the side may be partly or
// wholly filled by then.
bool MakeCopySide(const D3D12_TEXTURE_COPY_LOCATION* location, CopySide* side) {
    if (location == nullptr || location->pResource == nullptr) {
        return false;
    }
    // Set before the remaining checks, so that a side refused further down can still name its
    // resource when the copy is reported.
    side->resource = location->pResource;
    if (location->Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT) {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& placed = location->PlacedFootprint;
        side->texel = SizeOfTexel(placed.Footprint.Format);
        side->format = placed.Footprint.Format;
        side->offset = placed.Offset;
        side->rowPitch = placed.Footprint.RowPitch;
        side->width = placed.Footprint.Width;
        side->height = placed.Footprint.Height;
        side->depth = placed.Footprint.Depth;
        // The height is rounded up to rows of blocks: 10 texels in blocks of 4 make (10 + 3) / 4 =
        // 3 rows, so a row pitch of 256 gives slices of 768 bytes.
        side->slicePitch =
            side->rowPitch * ((uint64_t{side->height} + side->texel.block - 1) / side->texel.block);
        // The platform requires both alignments of a footprint in a buffer. The footprint's extent
        // is not compared with the buffer's size here; CopyBytes does that for each row when the
        // copy runs.
        return placed.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT == 0 &&
               side->rowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT == 0;
    }
    PlacedSubresourceLayout layout;
    D3D12_RESOURCE_DESC desc = location->pResource->GetDesc();
    // An index that the texture does not have ends here, before the plane's format is looked up
    // from it.
    if (!GetSubresourceLayout(desc, location->SubresourceIndex, &layout)) {
        return false;
    }
    side->texel = layout.texel;
    // Each plane of a depth-stencil texture is a subresource of its own and copies in its own
    // format, so comparing the resource's format instead would judge depth and stencil copies by
    // the wrong texels.
    side->format =
        PlaneCopyFormat(desc.Format, PlaneOfSubresource(desc, location->SubresourceIndex));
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
    // The box gives only the size, while x, y and z give the place, so one check serves the source
    // with its own corner and the destination with an extent from 0. For an inverted box these
    // subtractions wrap, but the order tests come first in the result and refuse it before the
    // sizes are used.
    uint64_t width = box.right - box.left;
    uint64_t height = box.bottom - box.top;
    uint64_t depth = box.back - box.front;
    uint32_t block = side.texel.block;
    // The side's width and height are rounded up to whole blocks because a small mip still stores
    // a full block: a mip 2 texels wide in blocks of 4 accepts a box 4 wide. Depth is not rounded,
    // since blocks are one slice deep.
    return box.right >= box.left && box.bottom >= box.top && box.back >= box.front &&
           x % block == 0 && y % block == 0 && x + width <= AlignUpTo(side.width, block) &&
           y + height <= AlignUpTo(side.height, block) && z + depth <= side.depth;
}

// The extent, from 0, that a copy of the source's `box` covers in the destination: as many of
// the destination's blocks as the box has of the source's, which differ where one side is
// block-compressed and the other has texels of a block's bytes.
D3D12_BOX DestinationExtent(const CopySide& to, const CopySide& from, const D3D12_BOX& box) {
    // A box of 16 texels in blocks of 4 has 4 blocks, which cover 4 texels in an uncompressed
    // destination. The other way round, 4 plain texels cover 4 * 4 = 16 texels of a
    // block-compressed one.
    auto blocks = [&](UINT low, UINT high) {
        return high < low ? 0 : (uint64_t{high} - low + from.texel.block - 1) / from.texel.block;
    };
    // The product can exceed the 32 bits of a box's fields: 1073741824 blocks of 4 texels are
    // 2^32, which a plain cast would turn into 0, an extent that fits anywhere. Clamping keeps it
    // too large to pass.
    auto extent = [](uint64_t value) {
        return static_cast<UINT>(std::min<uint64_t>(value, UINT32_MAX));
    };
    return {0,
            0,
            0,
            extent(blocks(box.left, box.right) * to.texel.block),
            extent(blocks(box.top, box.bottom) * to.texel.block),
            box.back >= box.front ? box.back - box.front : 0};
}

// Runs one copy of whole blocks between two sides whose texels have the same bytes.
void CopyBox(const CopySide& to,
             uint64_t x,
             uint64_t y,
             uint64_t z,
             const CopySide& from,
             const D3D12_BOX& box) {
    auto* destination = static_cast<Resource*>(to.resource.Get());
    auto* source = static_cast<Resource*>(from.resource.Get());
    uint32_t block = from.texel.block;
    // The row's length is counted in the source's blocks, a partial one as whole: 10 texels in
    // blocks of 4 with 8 bytes each are 3 blocks, or 24 bytes. The same length is written to the
    // destination, which is why CopyTextureRegion first requires equal bytes on both sides.
    uint64_t row_bytes = (uint64_t{box.right} - box.left + block - 1) / block * from.texel.bytes;
    uint64_t rows = (uint64_t{box.bottom} - box.top + block - 1) / block;
    for (uint64_t slice = 0; slice < uint64_t{box.back} - box.front; ++slice) {
        for (uint64_t row = 0; row < rows; ++row) {
            // Texel coordinates become block coordinates before they are multiplied by a pitch or
            // a block's bytes. With blocks of 4 and 8 bytes each, a box starting at left 8 and top
            // 4 skips one row pitch and then 16 bytes.
            uint64_t from_offset = from.offset + (box.front + slice) * from.slicePitch +
                                   (box.top / block + row) * from.rowPitch +
                                   box.left / block * from.texel.bytes;
            // The destination's position is divided by its own block size, which may differ from
            // the source's. The row counter is shared, because it counts rows of blocks and both
            // sides have equally many of them.
            uint64_t to_offset = to.offset + (z + slice) * to.slicePitch +
                                 (y / to.texel.block + row) * to.rowPitch +
                                 x / to.texel.block * to.texel.bytes;
            // Bounds are tested again for each row against the real size of both resources. Where
            // a footprint runs past the end of its buffer, the rows inside are still copied and
            // each row outside is reported.
            CopyBytes(destination, to_offset, source, from_offset, row_bytes);
        }
    }
}

// The bytes of one texel of `format` holding `color`; false for a format that clears do not
// know.
bool EncodeColor(DXGI_FORMAT format, const float color[4], uint8_t* bytes, uint32_t* size) {
    // Clamps to the range of the format and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 =
    // 128, and anything above 1 becomes 255.
    auto unorm8 = [](float value) {
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    switch (format) {
        // Typeless formats are taken as UNORM, because ClearRenderTargetView falls back to the
        // resource's own format, which may be typeless, when the view names none.
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            for (int i = 0; i < 4; ++i) {
                bytes[i] = unorm8(color[i]);
            }
            *size = 4;
            return true;
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            // The colour comes in as red, green, blue, alpha, but this format stores blue first,
            // so red and blue change places.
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
            // The channels of these formats are floats in the same order as the colour, so its
            // leading bytes are the texel: 8 bytes for two channels take red and green. Nothing is
            // clamped.
            std::memcpy(bytes, color, *size);
            return true;
        }
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R32G32_UINT:
        case DXGI_FORMAT_R32G32B32A32_UINT: {
            *size = SizeOfTexel(format).bytes;
            // Each 4 bytes hold one channel. Negative values become 0 and fractions are cut off,
            // so 2.7 is stored as 2.
            for (uint32_t i = 0; i < *size / 4; ++i) {
                auto value = static_cast<uint32_t>(std::max(color[i], 0.0f));
                std::memcpy(bytes + 4 * i, &value, 4);
            }
            return true;
        }
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            // The platform encodes the linear colour to sRGB and leaves alpha linear, as Direct3D
            // 11's clears and the resolves do: the texel packing below is theirs.
        default: {
            *size = SizeOfTexel(format).bytes;
            // A block-compressed format has no single texel to fill with, and a texel larger than
            // the local array would overrun it, so both are refused before anything is packed.
            if (SizeOfTexel(format).block != 1 || *size > kMaxTexelBytes) {
                return false;
            }
            uint8_t texel[kMaxTexelBytes];
            if (PackFloatTexel(format, color, texel)) {
                std::memcpy(bytes, texel, *size);
                return true;
            }
            // Zero is all zero bits in every colour format.
            std::memset(bytes, 0, *size);
            // Without a packing, only a colour of four zeros can be written. Opaque black, (0, 0,
            // 0, 1), is therefore refused in such a format, because its alpha would be lost.
            return color[0] == 0 && color[1] == 0 && color[2] == 0 && color[3] == 0;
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
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    // A sample count of 0 is taken as 1, so that the loop over samples below runs at least once
    // and samples - 1 cannot wrap.
    const uint32_t samples = std::max<uint32_t>(desc.SampleDesc.Count, 1);
    const uint64_t sample_bytes = SampleBytes(desc);
    PlacedSubresourceLayout layout;
    // The texel must have exactly the size of the subresource's own, since the rows are built from
    // the caller's texel size but placed by the layout's pitches. The slice sum is widened to 64
    // bits so that a huge count cannot wrap into range.
    if (!GetSubresourceLayout(desc, subresource, &layout) || layout.texel.bytes != texel_bytes ||
        layout.texel.block != 1 || first_slice + uint64_t{slice_count} > layout.depth) {
        ReportFinding(resource, D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_INVALID,
                      "invalid clear: the view does not fit its resource");
        return;
    }
    uint64_t row_bytes = uint64_t{layout.width} * texel_bytes;
    // One past the last byte written: the last row of the last slice in the last sample. The final
    // row counts only its texels, not its padding. For one sample, one slice, offset 0, a pitch of
    // 256 and 2 rows of 4 texels with 4 bytes each, this is 256 + 16 = 272.
    uint64_t end = (samples - 1) * sample_bytes + layout.offset +
                   (first_slice + uint64_t{slice_count} - 1) * layout.slicePitch +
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
    // The samples lie one after another, each sample_bytes long, with the subresource at the same
    // offset inside each. A clear has to write them all, or a later resolve would mix old samples
    // into the result.
    for (uint32_t sample = 0; sample < samples; ++sample) {
        for (uint32_t slice = first_slice; slice < first_slice + slice_count; ++slice) {
            for (uint32_t y = 0; y < layout.height; ++y) {
                std::memcpy(resource->Bytes() + sample * sample_bytes + layout.offset +
                                slice * layout.slicePitch + uint64_t{y} * layout.rowPitch,
                            row.data(), row_bytes);
            }
        }
    }
}

// A subresource's layout as the texel boxes count it.
SubresourceLayout BoxLayout(const PlacedSubresourceLayout& layout) {
    SubresourceLayout box_layout;
    box_layout.offset = layout.offset;
    box_layout.width = layout.width;
    box_layout.height = layout.height;
    box_layout.depth = layout.depth;
    // The box layout holds 32-bit pitches, so a row or slice pitch of 4 GiB or more would lose its
    // upper bits here.
    box_layout.row_pitch = static_cast<uint32_t>(layout.rowPitch);
    box_layout.depth_pitch = static_cast<uint32_t>(layout.slicePitch);
    return box_layout;
}

}  // namespace

// Follows the pattern of the other commands: the resource uses are noted while the list is
// recorded, and the work itself goes into a step that runs later. The step captures by value
// because the arguments are gone by then.
void CommandList::CopyBufferRegion(ID3D12Resource* destination,
                                   UINT64 destination_offset,
                                   ID3D12Resource* source,
                                   UINT64 source_offset,
                                   UINT64 size) {
    // A buffer has a single subresource, so its index is always 0.
    RecordUse(destination, 0, D3D12_RESOURCE_STATE_COPY_DEST, "the copy destination");
    RecordUse(source, 0, D3D12_RESOURCE_STATE_COPY_SOURCE, "the copy source");
    // The raw pointers hold no reference. These two are captured by the step and keep the
    // resources alive until it has run.
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        // Logged inside the step, so the call log follows the order in which lists execute, not
        // the order in which they were recorded.
        RecordCall(absl::StrFormat("ID3D12GraphicsCommandList::CopyBufferRegion(%u, %u, %u)",
                                   destination_offset, source_offset, size));
        CopyBytes(static_cast<Resource*>(kept_destination.Get()), destination_offset,
                  static_cast<Resource*>(kept_source.Get()), source_offset, size);
    });
}

void CommandList::CopyResource(ID3D12Resource* destination, ID3D12Resource* source) {
    // The copy replaces the whole resource, so every subresource has to be in the copy state, not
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
        // Null is tested here because the sizes and the descriptions below are read through these
        // pointers.
        if (to == nullptr || from == nullptr || to->Size() != from->Size()) {
            ReportFinding(to != nullptr ? to : from,
                          D3D12_MESSAGE_ID_COPYRESOURCE_INVALIDDSTRESOURCE,
                          "invalid copy: resources of different sizes");
            return;
        }
        if (!CopyCompatible(to->Desc().Format, from->Desc().Format)) {
            ReportFinding(to, D3D12_MESSAGE_ID_COPYRESOURCE_INVALIDDSTRESOURCE,
                          "invalid copy: resources of formats that do not copy to each other");
            return;
        }
        // With equal sizes, a single copy from offset 0 carries the entire storage: all mips,
        // layers, planes and samples at once.
        CopyBytes(to, 0, from, 0, from->Size());
    });
}

// Faults surface at two times. A bad row pitch is reported during the call and drops the copy
// entirely, with no use and no step recorded. Any other misfit is also decided here, but is only
// reported when the list executes.
void CommandList::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination,
                                    UINT x,
                                    UINT y,
                                    UINT z,
                                    const D3D12_TEXTURE_COPY_LOCATION* source,
                                    const D3D12_BOX* source_box) {
    // A footprint's rows are at least as far apart as they are long, which a pitch of 0 is not.
    for (auto [location, side, id] :
         {std::tuple{destination, "destination",
                     D3D12_MESSAGE_ID_COPYTEXTUREREGION_INVALIDDSTROWPITCH},
          std::tuple{source, "source", D3D12_MESSAGE_ID_COPYTEXTUREREGION_INVALIDSRCROWPITCH}}) {
        if (location == nullptr || location->Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT) {
            continue;
        }
        const D3D12_SUBRESOURCE_FOOTPRINT& footprint = location->PlacedFootprint.Footprint;
        TexelSize texel = SizeOfTexel(footprint.Format);
        // For 100 texels of 4 bytes a row needs 400 bytes, so a pitch of 256 is refused and 512 is
        // accepted. Block-compressed widths are rounded up to whole blocks first.
        uint64_t row_bytes =
            (uint64_t{footprint.Width} + texel.block - 1) / texel.block * texel.bytes;
        if (footprint.RowPitch == 0 || footprint.RowPitch < row_bytes) {
            Report(id,
                   absl::StrFormat("invalid copy: ID3D12GraphicsCommandList::CopyTextureRegion: "
                                   "the %s footprint's row pitch %u is less than its rows of "
                                   "%u bytes",
                                   side, footprint.RowPitch, row_bytes));
            return;
        }
    }
    for (auto [location, states, use] :
         {std::tuple{destination, D3D12_RESOURCE_STATE_COPY_DEST, "the copy destination"},
          std::tuple{source, D3D12_RESOURCE_STATE_COPY_SOURCE, "the copy source"}}) {
        if (location != nullptr) {
            // A footprint lies in a buffer, so its use is noted for subresource 0; the other
            // member of the location's union would be read as a meaningless index.
            RecordUse(location->pResource,
                      location->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX
                          ? location->SubresourceIndex
                          : 0,
                      states, use);
        }
    }
    CopySide to;
    CopySide from;
    // The source is only described if the destination was accepted. Otherwise it keeps its zeros,
    // and a call without a box is logged with an empty one.
    bool valid = MakeCopySide(destination, &to) && MakeCopySide(source, &from);
    // No box means the whole source, so its extent is the default.
    D3D12_BOX box = {0, 0, 0, from.width, from.height, from.depth};
    if (source_box != nullptr) {
        box = *source_box;
    }
    // The text is built now, because the two locations and the box belong to the caller and may no
    // longer exist when the step runs.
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
    // The order matters: the box is proved to lie in the source before its extent in the
    // destination is worked out. Equal bytes are compared per block, so an 8-byte compressed block
    // can pair with an 8-byte plain texel if the formats are compatible.
    valid = valid && to.texel.bytes == from.texel.bytes && CopyCompatible(to.format, from.format) &&
            BoxFits(from, box.left, box.top, box.front, box) &&
            BoxFits(to, x, y, z, DestinationExtent(to, from, box));
    // Both sides are copied into the step along with their references, so nothing in it depends on
    // the caller's structures.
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

// Shared start of both attachment clears. When it returns null, it has already recorded the step
// that logs the call and reports the reason, so the caller only has to return. On success it
// records nothing, and the caller must log the call itself.
ComPtr<Resource> CommandList::ClearedResource(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                              uint32_t kind,
                                              const std::string& call,
                                              const char* not_a_view,
                                              AttachmentViewRecord* record) {
    // The descriptor is read while recording, because the caller may overwrite it before the list
    // executes. A resource of 0 is a view that names none.
    if (!ReadAttachmentView(view, record) || record->kind != kind || record->resource == 0) {
        // The call's text is copied, as a reference to it would dangle by the time the step runs.
        // The message is kept only as a pointer, so it has to be a string literal or live as long.
        Record([this, call, not_a_view] {
            RecordCall(call);
            Report(D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_INVALID, not_a_view);
        });
        return nullptr;
    }
    // The view holds the resource only as a number, not as a reference, so it is looked up among
    // the live ones before being used. The returned pointer then keeps it alive for the clear.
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
    RecordAttachmentUse(view, false, true);
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    // A view may leave its format as DXGI_FORMAT_UNKNOWN, which is 0, to take the resource's own.
    auto format = record.format != 0 ? static_cast<DXGI_FORMAT>(record.format) : desc.Format;
    std::array<uint8_t, 16> texel = {};
    uint32_t texel_bytes = 0;
    // Encoded during the call, because the colour array belongs to the caller. The step carries
    // the finished texel instead.
    bool known = EncodeColor(format, color, texel.data(), &texel_bytes);
    Record([=, this] {
        RecordCall(call);
        // A colour that could not be encoded is reported on execution, and the target is left
        // untouched.
        if (!known) {
            Report(D3D12_MESSAGE_ID_UNKNOWN,
                   absl::StrFormat("the stand-in cannot perform this clear: %s: it does not write "
                                   "texels of format %d",
                                   call, static_cast<int>(format)));
            return;
        }
        auto* target = resource.Get();
        // In a 3D texture the view's slices are depth slices inside one subresource, while in an
        // array each layer is a subresource. Slices 2 to 4 are thus one fill starting at 2 with a
        // count of 3 here, but three fills of a single slice in the loop below.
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
        // Only the planes that the flags select are noted as written, so the other plane may stay
        // in a different state, such as one for reading depth. The conditions have to match those
        // of the fills in the step below.
        uint32_t planes = PlaneCount(desc.Format);
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            if ((flags & D3D12_CLEAR_FLAG_DEPTH) != 0) {
                RecordUse(resource.Get(), SubresourceIndex(desc, record.mipSlice, layer, 0),
                          D3D12_RESOURCE_STATE_DEPTH_WRITE, "the cleared depth-stencil view");
            }
            // A format without a stencil plane has no subresource for plane 1, so the stencil flag
            // is ignored for it.
            if ((flags & D3D12_CLEAR_FLAG_STENCIL) != 0 && planes == 2) {
                RecordUse(resource.Get(), SubresourceIndex(desc, record.mipSlice, layer, 1),
                          D3D12_RESOURCE_STATE_DEPTH_WRITE, "the cleared depth-stencil view");
            }
        }
    }
    Record([=] {
        RecordCall(call);
        auto* target = resource.Get();
        uint32_t planes = PlaneCount(desc.Format);
        for (uint32_t layer = record.firstSlice; layer < record.firstSlice + record.sliceCount;
             ++layer) {
            uint32_t subresource = SubresourceIndex(desc, record.mipSlice, layer, 0);
            if ((flags & D3D12_CLEAR_FLAG_DEPTH) != 0) {
                // A single plane of 2-byte texels holds 16-bit normalized depth, so the value is
                // clamped and rounded: 0.5 becomes 32767.5 + 0.5 = 32768.
                if (SizeOfTexel(desc.Format).bytes == 2 && planes == 1) {
                    auto value =
                        static_cast<uint16_t>(std::clamp(depth, 0.0f, 1.0f) * 65535.0f + 0.5f);
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&value), 2);
                } else {
                    // The depth is written as the four bytes of the float, taken from the step's
                    // own copy. FillSubresource reports a plane whose texels are not four bytes
                    // long.
                    FillSubresource(target, subresource, 0, 1,
                                    reinterpret_cast<const uint8_t*>(&depth), 4);
                }
            }
            if ((flags & D3D12_CLEAR_FLAG_STENCIL) != 0 && planes == 2) {
                // Stencil is plane 1, a subresource of its own with one byte per texel.
                FillSubresource(target, SubresourceIndex(desc, record.mipSlice, layer, 1), 0, 1,
                                &stencil, 1);
            }
        }
    });
}

// The debug layer checks the resolve's resources, subresources and format at the call; the
// states of the two subresources are checked at execution, as every use's.
void CommandList::ResolveSubresource(ID3D12Resource* destination,
                                     UINT destination_subresource,
                                     ID3D12Resource* source,
                                     UINT source_subresource,
                                     DXGI_FORMAT format) {
    RecordUse(destination, destination_subresource, D3D12_RESOURCE_STATE_RESOLVE_DEST,
              "the resolve destination");
    RecordUse(source, source_subresource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
              "the resolve source");
    std::string call =
        absl::StrFormat("ID3D12GraphicsCommandList::ResolveSubresource(%u, %u, %d)",
                        destination_subresource, source_subresource, static_cast<int>(format));
    // Both layouts stay at their defaults until the checks below fill them. The step that reads
    // them is only recorded when no fault was found.
    PlacedSubresourceLayout target;
    PlacedSubresourceLayout origin;
    D3D12_RESOURCE_DESC to_desc = {};
    D3D12_RESOURCE_DESC from_desc = {};
    D3D12_MESSAGE_ID id = D3D12_MESSAGE_ID_UNKNOWN;
    std::string fault;
    if (destination == nullptr || source == nullptr) {
        id = destination == nullptr ? D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_NULLDST
                                    : D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_NULLSRC;
        fault = destination == nullptr ? "no destination" : "no source";
    } else {
        to_desc = destination->GetDesc();
        from_desc = source->GetDesc();
        if (!GetSubresourceLayout(to_desc, destination_subresource, &target) ||
            !GetSubresourceLayout(from_desc, source_subresource, &origin)) {
            id = D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_INVALID_SUBRESOURCE_INDEX;
            fault = "a subresource that its texture does not have";
        } else {
            // The sizes are those of the two subresources, not of their textures, so mip 1 of a
            // texture 256 wide can be resolved into mip 0 of one 128 wide.
            ResolveFault checked =
                CheckResolve({to_desc.Format, std::max<uint32_t>(to_desc.SampleDesc.Count, 1),
                              target.width, target.height},
                             {from_desc.Format, std::max<uint32_t>(from_desc.SampleDesc.Count, 1),
                              origin.width, origin.height},
                             format);
            // An empty text means that no fault was found. An id is chosen below even then, so the
            // text alone decides whether anything is reported.
            fault = checked.text;
            if (checked.kind == ResolveFault::kSampleCount) {
                id = D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_INVALID_SAMPLE_COUNT;
            } else if (checked.kind == ResolveFault::kSize) {
                id = D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_RESOURCE_MISMATCH;
            } else {
                id = D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_INVALID_FORMAT;
            }
        }
    }
    // The fault is reported at once, but the call is still recorded, so that it appears in the log
    // in its place when the list executes.
    if (!fault.empty()) {
        Report(id, "invalid resolve: ID3D12GraphicsCommandList::ResolveSubresource: " + fault);
        Record([call] { RecordCall(call); });
        return;
    }
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    const uint32_t samples = from_desc.SampleDesc.Count;
    const uint64_t sample_bytes = SampleBytes(from_desc);
    Record([=] {
        RecordCall(call);
        auto* to = static_cast<Resource*>(kept_destination.Get());
        auto* from = static_cast<Resource*>(kept_source.Get());
        // The destination is checked for its one subresource, the source for all its samples: 4
        // samples of 65536 bytes each need 262144 bytes.
        if (target.offset + target.slicePitch * target.depth > to->Size() ||
            samples * sample_bytes > from->Size()) {
            ReportFinding(to, D3D12_MESSAGE_ID_RESOLVESUBRESOURCE_INVALIDDSTRESOURCE,
                          "invalid resolve: out of bounds");
            return;
        }
        // The source layout describes the subresource within one sample, and sample_bytes is the
        // step from there to the same place in the next, matching how FillSubresource writes them.
        ResolveSamples(to->Bytes(), BoxLayout(target), from->Bytes(), BoxLayout(origin),
                       sample_bytes, samples, format);
    });
}

// --- Unordered access view clears ----------------------------------------------------------------

// The platform's rule: the GPU handle is in the bound shader-visible heap, the CPU handle in a
// heap that is not shader-visible, and both name the same view of the resource.
void CommandList::ClearUnorderedAccessView(const char* method,
                                           D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle,
                                           D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                           ID3D12Resource* resource) {
    std::string fault;
    // Looked up by address, since a CPU handle is one. The result keeps the heap referenced while
    // its descriptor is read below.
    ComPtr<DescriptorHeap> cpu_heap = FindDescriptorHeap(cpu_handle.ptr, 1);
    ResourceViewRecord gpu_view = {};
    ResourceViewRecord cpu_view = {};
    // The tests form a chain in which each one makes the next possible: both handles must be
    // inside a heap and on a descriptor boundary before the last branch reads records through
    // them. Only the first fault is reported.
    if (view_heap_ == nullptr || !view_heap_->HoldsGpuRange(gpu_handle.ptr, 1)) {
        fault = "the GPU handle is outside the bound shader-visible heap";
    } else if ((gpu_handle.ptr - view_heap_->GetGPUDescriptorHandleForHeapStart().ptr) %
                   view_heap_->Increment() !=
               0) {
        fault = "the GPU handle is not on a descriptor boundary of the bound heap";
    } else if (cpu_heap == nullptr) {
        // Tells a handle that was valid until its heap was released from one that never pointed
        // into a heap known here.
        fault = IsInReleasedDescriptorHeap(cpu_handle.ptr) ? "the CPU handle is in a released heap"
                                                           : "the CPU handle is in no heap";
    } else if (cpu_heap->IsShaderVisible()) {
        fault = "the CPU handle is in a shader-visible heap";
    } else if ((cpu_handle.ptr - cpu_heap->GetCPUDescriptorHandleForHeapStart().ptr) %
                   cpu_heap->Increment() !=
               0) {
        fault = "the CPU handle is not on a descriptor boundary of its heap";
    } else {
        // The GPU handle has to be translated by its heap, while the CPU handle already is the
        // address of the record. Both are copied out, so later changes to the descriptors do not
        // reach the step below.
        std::memcpy(&gpu_view, view_heap_->DescriptorAt(gpu_handle.ptr), sizeof(gpu_view));
        std::memcpy(&cpu_view, reinterpret_cast<const void*>(cpu_handle.ptr), sizeof(cpu_view));
        // The views hold the resource's address as a number, so the pointer is compared in that
        // form. The null test is needed because two views without a resource and a null argument
        // would all be 0 and would otherwise match.
        if (gpu_view.kind != kUnorderedAccessViewKind ||
            cpu_view.kind != kUnorderedAccessViewKind || gpu_view.resource != cpu_view.resource ||
            gpu_view.resource != reinterpret_cast<uintptr_t>(resource) || resource == nullptr) {
            fault = "the CPU and GPU handles do not name one unordered access view of the resource";
        }
    }
    if (!fault.empty()) {
        // A faulty call ends here with its report, and no step is recorded for it.
        Report(D3D12_MESSAGE_ID_CLEAR_UNORDERED_ACCESS_VIEW_INVALID_DESCRIPTOR_HANDLE,
               absl::StrFormat("invalid clear: ID3D12GraphicsCommandList::%s: %s", method, fault));
        return;
    }
    // The views do not keep their formats, so the stand-in does not write these clears: a
    // test that makes one fails on its limit instead of passing on values never written.
    ComPtr<ID3D12Resource> kept(resource);
    // The view's use is still applied on execution, ahead of the report. The method's name is
    // captured as a bare pointer, so callers have to pass a string literal.
    Record([this, kept, cpu_view, method] {
        if (kept != nullptr) {
            UseView(cpu_view, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, false);
        }
        Report(D3D12_MESSAGE_ID_UNKNOWN,
               absl::StrFormat("the stand-in cannot perform this clear: "
                               "ID3D12GraphicsCommandList::%s: it does not write unordered access "
                               "views",
                               method));
    });
}

// The two public clears differ only in the name they pass on for the messages. The clear values
// are left unnamed because nothing is written.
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

}  // namespace vorn::platform::d3d_standin
