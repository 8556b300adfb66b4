// The mappings between WebGPU's texture and vertex formats and DXGI's.

#include "vorn/native/d3d/dxgi_format.h"

#include <cstddef>

namespace vorn::native::d3d {
namespace {

// Two constant tables drive the translation. Each row of the texture table ties one WebGPU format
// to a concrete DXGI format and to the typeless parent of its family, and FindRow searches it for
// both forward texture lookups, while the reverse lookup scans the same rows by their DXGI value.
// Vertex formats go through a plain array indexed by enum value. Forward lookups report a miss as
// DXGI_FORMAT_UNKNOWN, whereas the reverse one returns a validation error. The two predicates at
// the end use no table and look only at the DXGI value. Nothing here changes after compilation, so
// calls may come in any order.
struct TextureFormatRow {
    // The key for FindRow. It appears in one row only, so the order of the rows doesn't affect a
    // lookup.
    WGPUTextureFormat format;
    // Not unique across the table: Depth24Plus and Depth32Float both hold DXGI_FORMAT_D32_FLOAT,
    // and their stencil variants share DXGI_FORMAT_D32_FLOAT_S8X24_UINT. Depth and stencil rows
    // hold the D formats, which Direct3D takes for depth-stencil views but not for shader resource
    // views.
    DXGI_FORMAT dxgi;
    // Formats with the same bit layout share this value, which is what lets one resource be viewed
    // as either of them: RGBA8Unorm and RGBA8UnormSrgb both give DXGI_FORMAT_R8G8B8A8_TYPELESS.
    // RG11B10Ufloat and RGB9E5Ufloat have no typeless parent in DXGI, so they repeat their
    // concrete format, and the two biplanar formats hold DXGI_FORMAT_UNKNOWN.
    DXGI_FORMAT typeless;
    /// An uncompressed colour format, which the reverse mapping knows.
    bool uncompressed_color;
};

// Every texture format that the Direct3D backends enable; the ETC2, EAC and ASTC formats never
// are.
constexpr TextureFormatRow kTextureFormats[] = {
    {WGPUTextureFormat_R8Unorm, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_TYPELESS, true},
    {WGPUTextureFormat_R8Snorm, DXGI_FORMAT_R8_SNORM, DXGI_FORMAT_R8_TYPELESS, true},
    {WGPUTextureFormat_R8Uint, DXGI_FORMAT_R8_UINT, DXGI_FORMAT_R8_TYPELESS, true},
    {WGPUTextureFormat_R8Sint, DXGI_FORMAT_R8_SINT, DXGI_FORMAT_R8_TYPELESS, true},
    {WGPUTextureFormat_R16Uint, DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_TYPELESS, true},
    {WGPUTextureFormat_R16Sint, DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R16_TYPELESS, true},
    {WGPUTextureFormat_R16Float, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_TYPELESS, true},
    {WGPUTextureFormat_RG8Unorm, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_TYPELESS, true},
    {WGPUTextureFormat_RG8Snorm, DXGI_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8_TYPELESS, true},
    {WGPUTextureFormat_RG8Uint, DXGI_FORMAT_R8G8_UINT, DXGI_FORMAT_R8G8_TYPELESS, true},
    {WGPUTextureFormat_RG8Sint, DXGI_FORMAT_R8G8_SINT, DXGI_FORMAT_R8G8_TYPELESS, true},
    {WGPUTextureFormat_R32Float, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_TYPELESS, true},
    {WGPUTextureFormat_R32Uint, DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_TYPELESS, true},
    {WGPUTextureFormat_R32Sint, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_TYPELESS, true},
    {WGPUTextureFormat_RG16Uint, DXGI_FORMAT_R16G16_UINT, DXGI_FORMAT_R16G16_TYPELESS, true},
    {WGPUTextureFormat_RG16Sint, DXGI_FORMAT_R16G16_SINT, DXGI_FORMAT_R16G16_TYPELESS, true},
    {WGPUTextureFormat_RG16Float, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_TYPELESS, true},
    {WGPUTextureFormat_RGBA8Unorm, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS, true},
    {WGPUTextureFormat_RGBA8UnormSrgb, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
     DXGI_FORMAT_R8G8B8A8_TYPELESS, true},
    {WGPUTextureFormat_RGBA8Snorm, DXGI_FORMAT_R8G8B8A8_SNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS, true},
    {WGPUTextureFormat_RGBA8Uint, DXGI_FORMAT_R8G8B8A8_UINT, DXGI_FORMAT_R8G8B8A8_TYPELESS, true},
    {WGPUTextureFormat_RGBA8Sint, DXGI_FORMAT_R8G8B8A8_SINT, DXGI_FORMAT_R8G8B8A8_TYPELESS, true},
    {WGPUTextureFormat_BGRA8Unorm, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_TYPELESS, true},
    {WGPUTextureFormat_BGRA8UnormSrgb, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
     DXGI_FORMAT_B8G8R8A8_TYPELESS, true},
    {WGPUTextureFormat_RGB10A2Uint, DXGI_FORMAT_R10G10B10A2_UINT, DXGI_FORMAT_R10G10B10A2_TYPELESS,
     true},
    {WGPUTextureFormat_RGB10A2Unorm, DXGI_FORMAT_R10G10B10A2_UNORM,
     DXGI_FORMAT_R10G10B10A2_TYPELESS, true},
    {WGPUTextureFormat_RG11B10Ufloat, DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT,
     true},
    {WGPUTextureFormat_RGB9E5Ufloat, DXGI_FORMAT_R9G9B9E5_SHAREDEXP, DXGI_FORMAT_R9G9B9E5_SHAREDEXP,
     true},
    {WGPUTextureFormat_RG32Float, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_TYPELESS, true},
    {WGPUTextureFormat_RG32Uint, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_TYPELESS, true},
    {WGPUTextureFormat_RG32Sint, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_TYPELESS, true},
    {WGPUTextureFormat_RGBA16Uint, DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_TYPELESS,
     true},
    {WGPUTextureFormat_RGBA16Sint, DXGI_FORMAT_R16G16B16A16_SINT, DXGI_FORMAT_R16G16B16A16_TYPELESS,
     true},
    {WGPUTextureFormat_RGBA16Float, DXGI_FORMAT_R16G16B16A16_FLOAT,
     DXGI_FORMAT_R16G16B16A16_TYPELESS, true},
    {WGPUTextureFormat_RGBA32Float, DXGI_FORMAT_R32G32B32A32_FLOAT,
     DXGI_FORMAT_R32G32B32A32_TYPELESS, true},
    {WGPUTextureFormat_RGBA32Uint, DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_R32G32B32A32_TYPELESS,
     true},
    {WGPUTextureFormat_RGBA32Sint, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_TYPELESS,
     true},
    {WGPUTextureFormat_Stencil8, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS, false},
    {WGPUTextureFormat_Depth16Unorm, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_TYPELESS, false},
    {WGPUTextureFormat_Depth24Plus, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_TYPELESS, false},
    {WGPUTextureFormat_Depth24PlusStencil8, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
     DXGI_FORMAT_R32G8X24_TYPELESS, false},
    {WGPUTextureFormat_Depth32Float, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_TYPELESS, false},
    {WGPUTextureFormat_Depth32FloatStencil8, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
     DXGI_FORMAT_R32G8X24_TYPELESS, false},
    {WGPUTextureFormat_BC1RGBAUnorm, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_TYPELESS, false},
    {WGPUTextureFormat_BC1RGBAUnormSrgb, DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC1_TYPELESS,
     false},
    {WGPUTextureFormat_BC2RGBAUnorm, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_TYPELESS, false},
    {WGPUTextureFormat_BC2RGBAUnormSrgb, DXGI_FORMAT_BC2_UNORM_SRGB, DXGI_FORMAT_BC2_TYPELESS,
     false},
    {WGPUTextureFormat_BC3RGBAUnorm, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_TYPELESS, false},
    {WGPUTextureFormat_BC3RGBAUnormSrgb, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_TYPELESS,
     false},
    {WGPUTextureFormat_BC4RUnorm, DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_TYPELESS, false},
    {WGPUTextureFormat_BC4RSnorm, DXGI_FORMAT_BC4_SNORM, DXGI_FORMAT_BC4_TYPELESS, false},
    {WGPUTextureFormat_BC5RGUnorm, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_TYPELESS, false},
    {WGPUTextureFormat_BC5RGSnorm, DXGI_FORMAT_BC5_SNORM, DXGI_FORMAT_BC5_TYPELESS, false},
    {WGPUTextureFormat_BC6HRGBUfloat, DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_TYPELESS, false},
    {WGPUTextureFormat_BC6HRGBFloat, DXGI_FORMAT_BC6H_SF16, DXGI_FORMAT_BC6H_TYPELESS, false},
    {WGPUTextureFormat_BC7RGBAUnorm, DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_TYPELESS, false},
    {WGPUTextureFormat_BC7RGBAUnormSrgb, DXGI_FORMAT_BC7_UNORM_SRGB, DXGI_FORMAT_BC7_TYPELESS,
     false},
    {WGPUTextureFormat_R16Unorm, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_TYPELESS, true},
    {WGPUTextureFormat_RG16Unorm, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_TYPELESS, true},
    {WGPUTextureFormat_RGBA16Unorm, DXGI_FORMAT_R16G16B16A16_UNORM,
     DXGI_FORMAT_R16G16B16A16_TYPELESS, true},
    {WGPUTextureFormat_R16Snorm, DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16_TYPELESS, true},
    {WGPUTextureFormat_RG16Snorm, DXGI_FORMAT_R16G16_SNORM, DXGI_FORMAT_R16G16_TYPELESS, true},
    {WGPUTextureFormat_RGBA16Snorm, DXGI_FORMAT_R16G16B16A16_SNORM,
     DXGI_FORMAT_R16G16B16A16_TYPELESS, true},
    {WGPUTextureFormat_R8BG8Biplanar420Unorm, DXGI_FORMAT_NV12, DXGI_FORMAT_UNKNOWN, true},
    {WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm, DXGI_FORMAT_P010, DXGI_FORMAT_UNKNOWN, true},
};

// Indexed by the vertex format's value minus 1.
constexpr DXGI_FORMAT kVertexFormats[] = {
    DXGI_FORMAT_R8G8_UINT,          DXGI_FORMAT_R8G8B8A8_UINT,      DXGI_FORMAT_R8G8_SINT,
    DXGI_FORMAT_R8G8B8A8_SINT,      DXGI_FORMAT_R8G8_UNORM,         DXGI_FORMAT_R8G8B8A8_UNORM,
    DXGI_FORMAT_R8G8_SNORM,         DXGI_FORMAT_R8G8B8A8_SNORM,     DXGI_FORMAT_R16G16_UINT,
    DXGI_FORMAT_R16G16B16A16_UINT,  DXGI_FORMAT_R16G16_SINT,        DXGI_FORMAT_R16G16B16A16_SINT,
    DXGI_FORMAT_R16G16_UNORM,       DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16_SNORM,
    DXGI_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16_FLOAT,       DXGI_FORMAT_R16G16B16A16_FLOAT,
    DXGI_FORMAT_R32_FLOAT,          DXGI_FORMAT_R32G32_FLOAT,       DXGI_FORMAT_R32G32B32_FLOAT,
    DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32_UINT,           DXGI_FORMAT_R32G32_UINT,
    DXGI_FORMAT_R32G32B32_UINT,     DXGI_FORMAT_R32G32B32A32_UINT,  DXGI_FORMAT_R32_SINT,
    DXGI_FORMAT_R32G32_SINT,        DXGI_FORMAT_R32G32B32_SINT,     DXGI_FORMAT_R32G32B32A32_SINT,
    DXGI_FORMAT_R10G10B10A2_UNORM,
};

// Walks the table from the top, so the cost grows with the number of rows. The returned pointer
// refers to a constant with static storage, so callers may keep it and must not free it.
const TextureFormatRow* FindRow(WGPUTextureFormat format) {
    for (const TextureFormatRow& row : kTextureFormats) {
        if (row.format == format) {
            return &row;
        }
    }
    // No row has this format, as with an ETC2 or ASTC one. Both callers must test for null before
    // they read a column.
    return nullptr;
}

}  // namespace

// Gives the fully typed format. Stencil8 comes back as DXGI_FORMAT_D24_UNORM_S8_UINT, so a
// stencil-only texture carries a depth part as well.
DXGI_FORMAT DXGITextureFormat(WGPUTextureFormat format) {
    const TextureFormatRow* row = FindRow(format);
    return row != nullptr ? row->dxgi : DXGI_FORMAT_UNKNOWN;
}

// The result isn't always a typeless format: for RG11B10Ufloat it is DXGI_FORMAT_R11G11B10_FLOAT,
// for which IsTypelessDXGIFormat returns false.
DXGI_FORMAT DXGITypelessTextureFormat(WGPUTextureFormat format) {
    const TextureFormatRow* row = FindRow(format);
    // DXGI_FORMAT_UNKNOWN has two sources here: a format without a row, and a biplanar row whose
    // typeless column holds that value. A caller can't tell them apart from the result alone.
    return row != nullptr ? row->typeless : DXGI_FORMAT_UNKNOWN;
}

DXGI_FORMAT DXGIVertexFormat(WGPUVertexFormat format) {
    // Value 1 maps to index 0, DXGI_FORMAT_R8G8_UINT. The subtraction is unsigned, so a value of 0
    // wraps to the largest size_t instead of becoming negative.
    size_t index = static_cast<size_t>(format) - 1;
    // The bound follows the array's length. With its 31 entries, value 31 gives index 30, the last
    // one, and value 32 gives index 31 and is turned away before the array is read.
    if (format == WGPUVertexFormat_Undefined || index >= std::size(kVertexFormats)) {
        return DXGI_FORMAT_UNKNOWN;
    }
    return kVertexFormats[index];
}

// Reverses DXGITextureFormat for colour formats only. Typeless formats fail too, since no row
// holds one in its dxgi column.
ResultOrError<WGPUTextureFormat> FromUncompressedColorDXGITextureFormat(DXGI_FORMAT format) {
    for (const TextureFormatRow& row : kTextureFormats) {
        // The flag keeps the answer unambiguous. Among flagged rows each DXGI format occurs once,
        // whereas DXGI_FORMAT_D32_FLOAT would match two depth rows. A new flagged row must keep
        // its DXGI format unique, or the earlier row wins.
        if (row.uncompressed_color && row.dxgi == format) {
            return row.format;
        }
    }
    // The message shows the enum value in hexadecimal, so DXGI_FORMAT_BC1_UNORM, which is 71,
    // appears as 47.
    return VORN_VALIDATION_ERROR("Unsupported DXGI format %x", static_cast<uint32_t>(format));
}

// Covers more than the table's typeless column, for example DXGI_FORMAT_R32G32B32_TYPELESS, which
// no row uses. A typeless parent newly added to the table needs a case here as well, because the
// default answers false.
bool IsTypelessDXGIFormat(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32B32_TYPELESS:
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R32G32_TYPELESS:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        // This format and DXGI_FORMAT_R24_UNORM_X8_TYPELESS have a typed depth channel and
        // typeless remaining bits, yet they count as typeless here.
        case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
        case DXGI_FORMAT_R10G10B10A2_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R16G16_TYPELESS:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
        case DXGI_FORMAT_R8G8_TYPELESS:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC2_TYPELESS:
        case DXGI_FORMAT_BC3_TYPELESS:
        case DXGI_FORMAT_BC4_TYPELESS:
        case DXGI_FORMAT_BC5_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8X8_TYPELESS:
        case DXGI_FORMAT_BC6H_TYPELESS:
        case DXGI_FORMAT_BC7_TYPELESS:
            return true;
        default:
            return false;
    }
}

// True only for formats that combine both aspects. Depth-only formats such as
// DXGI_FORMAT_D32_FLOAT and DXGI_FORMAT_D16_UNORM give false, so this isn't a general test for
// depth formats. The format that Stencil8 maps to gives true.
bool IsDepthStencilDXGIFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D24_UNORM_S8_UINT;
}

}  // namespace vorn::native::d3d
