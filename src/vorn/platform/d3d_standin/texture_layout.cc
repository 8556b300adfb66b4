// TextureLayout: where each subresource of a stand-in texture lies in its host bytes.

#include "vorn/platform/d3d_standin/texture_layout.h"

#include <algorithm>

namespace vorn::platform::d3d_standin {
namespace {

// Finds where a subresource lies by walking the subresources before it, since each start depends
// on the sizes of those in front. The counts of mips, layers and planes fix the order of the walk,
// and the texel size of each plane fixes its pitches. The byte totals come from the same walk: the
// end of the last subresource is the size of one sample, and that times the sample count is the
// size of the texture.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// A MipLevels of 0 counts as one mip, which keeps the divisions and remainders by this count below
// defined.
uint32_t MipCount(const D3D12_RESOURCE_DESC& desc) {
    return std::max<uint32_t>(desc.MipLevels, 1);
}

// For a 3D texture DepthOrArraySize is the depth, so it has one layer here; GetSubresourceLayout
// reads the same field as its depth.
uint32_t ArraySize(const D3D12_RESOURCE_DESC& desc) {
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
               ? 1
               : std::max<uint32_t>(desc.DepthOrArraySize, 1);
}

uint32_t PlaneCount(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
        case DXGI_FORMAT_NV12:
        case DXGI_FORMAT_P010:
            return 2;
        default:
            return 1;
    }
}

TexelSize PlaneTexelSize(DXGI_FORMAT format, uint32_t plane) {
    // Video formats are asked first because PlaneCount answers 2 for them too, and the
    // depth-stencil sizes below would be wrong for luma and chroma.
    if (IsVideoFormat(format)) {
        return SizeOfTexel(PlaneFormat(format, plane));
    }
    if (PlaneCount(format) == 2) {
        return plane == 0 ? TexelSize{4, 1} : TexelSize{1, 1};
    }
    return SizeOfTexel(format);
}

uint32_t SubresourceCount(const D3D12_RESOURCE_DESC& desc) {
    return MipCount(desc) * ArraySize(desc) * PlaneCount(desc.Format);
}

uint32_t SubresourceIndex(const D3D12_RESOURCE_DESC& desc,
                          uint32_t mip,
                          uint32_t layer,
                          uint32_t plane) {
    // With 3 mips, 2 layers and 2 planes, mip 1 of layer 1 of plane 1 is 1 + (1 + 1 * 2) * 3 = 10;
    // PlaneOfSubresource takes it back as 10 / 6 = 1.
    return mip + (layer + plane * ArraySize(desc)) * MipCount(desc);
}

bool GetSubresourceLayout(const D3D12_RESOURCE_DESC& desc,
                          uint32_t subresource,
                          PlacedSubresourceLayout* layout) {
    // On failure `layout` is left untouched.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ||
        desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN ||
        subresource >= SubresourceCount(desc)) {
        return false;
    }
    uint64_t offset = 0;
    for (uint32_t index = 0; index <= subresource; ++index) {
        uint32_t mip = index % MipCount(desc);
        uint32_t plane = PlaneOfSubresource(desc, index);
        TexelSize texel = PlaneTexelSize(desc.Format, plane);
        // Past 31 halvings every extent is 1.
        uint32_t shift = std::min<uint32_t>(mip, 31);
        PlacedSubresourceLayout current;
        current.texel = texel;
        // Width is 64 bits wide, so it is shifted before it is narrowed. A width of 5 gives 5, 2,
        // 1 and then stays at 1.
        current.width = std::max<uint32_t>(static_cast<uint32_t>(desc.Width >> shift), 1);
        current.height = std::max<uint32_t>(desc.Height >> shift, 1);
        // Adjusts the extent in place, so it has to run before the blocks and rows are counted
        // from it.
        PlaneExtent(desc.Format, plane, &current.width, &current.height);
        current.depth = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                            ? std::max<uint32_t>(desc.DepthOrArraySize >> shift, 1)
                            : 1;
        // Partial blocks count whole: 5 texels in blocks of 4 take (5 + 3) / 4 = 2.
        uint64_t blocks_wide = (current.width + texel.block - 1) / texel.block;
        uint64_t rows = (current.height + texel.block - 1) / texel.block;
        // For 100 x 50 texels of 4 bytes, mip 0 has rows of 400 bytes padded to 512 and ends at
        // 25600, where mip 1 starts. Mip 1 has 25 rows of 256 bytes and ends at 32000, so mip 2
        // starts at 32256.
        current.offset = AlignUp(offset, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
        current.rowPitch = AlignUp(blocks_wide * texel.bytes, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
        current.slicePitch = current.rowPitch * rows;
        offset = current.offset + current.slicePitch * current.depth;
        *layout = current;
    }
    return true;
}

DXGI_FORMAT PlaneCopyFormat(DXGI_FORMAT format, uint32_t plane) {
    // The same order of cases as in PlaneTexelSize; the two have to agree on the bytes of a texel
    // for each plane.
    if (IsVideoFormat(format)) {
        return PlaneFormat(format, plane);
    }
    if (PlaneCount(format) == 2) {
        return plane == 0 ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_R8_TYPELESS;
    }
    return format;
}

uint32_t PlaneOfSubresource(const D3D12_RESOURCE_DESC& desc, uint32_t subresource) {
    return subresource / (MipCount(desc) * ArraySize(desc));
}

uint64_t SampleBytes(const D3D12_RESOURCE_DESC& desc) {
    uint32_t count = SubresourceCount(desc);
    PlacedSubresourceLayout last;
    // Buffers get no layout, so their size is 0 here and in TextureBytes.
    if (count == 0 || !GetSubresourceLayout(desc, count - 1, &last)) {
        return 0;
    }
    return last.offset + last.slicePitch * last.depth;
}

uint64_t TextureBytes(const D3D12_RESOURCE_DESC& desc) {
    return SampleBytes(desc) * std::max<uint32_t>(desc.SampleDesc.Count, 1);
}

}  // namespace vorn::platform::d3d_standin
