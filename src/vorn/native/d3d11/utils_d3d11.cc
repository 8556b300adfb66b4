// Helpers the Direct3D 11 objects share: debug names of native objects and the translation of
// WebGPU state values (comparisons, blend factors and operations, stencil operations, sampler
// filters and address modes) to Direct3D 11's.

#include "vorn/native/d3d11/utils_d3d11.h"

#include <algorithm>
#include <iterator>

#include "vorn/native/device.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d11 {
namespace {

// WKPDID_D3DDebugObjectName.
constexpr GUID kDebugObjectNameGuid = {0x429b8c22,
                                       0x9188,
                                       0x4b0c,
                                       {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};

// Tables indexed by the WebGPU value; a value past the end (which validation rejects) takes the
// first row.
template <typename T, size_t N>
T Lookup(const T (&table)[N], uint32_t index) {
    // The index is unsigned, so this single comparison also catches a value that wrapped below
    // zero in the caller's arithmetic.
    return index < N ? table[index] : table[0];
}

}  // namespace

// The table rows follow the WebGPU order, which differs from Direct3D's numbering, so a plain cast
// or offset would not do: GreaterEqual sits in row 4 but maps to the Direct3D value 7.
D3D11_COMPARISON_FUNC ToD3D11ComparisonFunc(WGPUCompareFunction function) {
    static constexpr D3D11_COMPARISON_FUNC kTable[] = {
        D3D11_COMPARISON_NEVER,     D3D11_COMPARISON_LESS,          D3D11_COMPARISON_LESS_EQUAL,
        D3D11_COMPARISON_GREATER,   D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_EQUAL,
        D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_ALWAYS,
    };
    // WebGPU's Never is 1, hence the shift down to row 0. An input of 0 wraps to 4294967295, which
    // is past the end, so it gives NEVER.
    return Lookup(kTable, static_cast<uint32_t>(function) - 1);
}

// Builds the text alone, without touching a native object. The prefix must not be null, because a
// std::string is constructed from it.
std::string DebugName(DeviceBase* device, const char* prefix, const std::string& label) {
    std::string name = prefix;
    // The empty check comes first, so the device is consulted only for a label that could be
    // appended. With the toggle on, prefix "A" and label "b" give "A_b"; with it off, the result
    // is "A".
    if (!label.empty() && device->IsToggleEnabled(Toggle::UseUserDefinedLabelsInBackend)) {
        name += "_" + label;
    }
    return name;
}

void SetDebugName(DeviceBase* device,
                  ID3D11DeviceChild* object,
                  const char* prefix,
                  std::string label) {
    if (object == nullptr) {
        return;
    }
    std::string name = DebugName(device, prefix, label);
    // The size is in bytes and leaves out the terminating zero. The runtime keeps its own copy of
    // the data, so the local string may end with this call.
    object->SetPrivateData(kDebugObjectNameGuid, static_cast<UINT>(name.size()), name.data());
}

// Rows must stay in the order of the WebGPU values, as nothing but position links them. Direct3D
// puts destination alpha before destination colour, so Dst in row 6 becomes 9 while DstAlpha in
// row 8 becomes 7.
D3D11_BLEND ToD3D11ColorBlendFactor(WGPUBlendFactor factor) {
    static constexpr D3D11_BLEND kTable[] = {
        D3D11_BLEND_ZERO,
        D3D11_BLEND_ONE,
        D3D11_BLEND_SRC_COLOR,
        D3D11_BLEND_INV_SRC_COLOR,
        D3D11_BLEND_SRC_ALPHA,
        D3D11_BLEND_INV_SRC_ALPHA,
        D3D11_BLEND_DEST_COLOR,
        D3D11_BLEND_INV_DEST_COLOR,
        D3D11_BLEND_DEST_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA,
        D3D11_BLEND_SRC_ALPHA_SAT,
        D3D11_BLEND_BLEND_FACTOR,
        D3D11_BLEND_INV_BLEND_FACTOR,
        D3D11_BLEND_SRC1_COLOR,
        D3D11_BLEND_INV_SRC1_COLOR,
        D3D11_BLEND_SRC1_ALPHA,
        D3D11_BLEND_INV_SRC1_ALPHA,
    };
    return Lookup(kTable, static_cast<uint32_t>(factor));
}

// Direct3D 11 does not accept the _COLOR factors in the alpha half of a blend state, so each row
// that names a colour in the table above names the matching alpha here. Src and SrcAlpha therefore
// both give SRC_ALPHA; the saturated and constant rows are the same in both tables.
D3D11_BLEND ToD3D11AlphaBlendFactor(WGPUBlendFactor factor) {
    static constexpr D3D11_BLEND kTable[] = {
        D3D11_BLEND_ZERO,
        D3D11_BLEND_ONE,
        D3D11_BLEND_SRC_ALPHA,
        D3D11_BLEND_INV_SRC_ALPHA,
        D3D11_BLEND_SRC_ALPHA,
        D3D11_BLEND_INV_SRC_ALPHA,
        D3D11_BLEND_DEST_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA,
        D3D11_BLEND_DEST_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA,
        D3D11_BLEND_SRC_ALPHA_SAT,
        D3D11_BLEND_BLEND_FACTOR,
        D3D11_BLEND_INV_BLEND_FACTOR,
        D3D11_BLEND_SRC1_ALPHA,
        D3D11_BLEND_INV_SRC1_ALPHA,
        D3D11_BLEND_SRC1_ALPHA,
        D3D11_BLEND_INV_SRC1_ALPHA,
    };
    return Lookup(kTable, static_cast<uint32_t>(factor));
}

D3D11_BLEND_OP ToD3D11BlendOperation(WGPUBlendOperation operation) {
    static constexpr D3D11_BLEND_OP kTable[] = {
        D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT, D3D11_BLEND_OP_REV_SUBTRACT,
        D3D11_BLEND_OP_MIN, D3D11_BLEND_OP_MAX,
    };
    return Lookup(kTable, static_cast<uint32_t>(operation));
}

// Direct3D numbers the saturating steps before invert, so the rows are not simply the WebGPU value
// plus one: invert in row 3 becomes 6, while INCR_SAT in row 4 becomes 4.
D3D11_STENCIL_OP ToD3D11StencilOperation(WGPUStencilOperation operation) {
    static constexpr D3D11_STENCIL_OP kTable[] = {
        D3D11_STENCIL_OP_KEEP,   D3D11_STENCIL_OP_ZERO,     D3D11_STENCIL_OP_REPLACE,
        D3D11_STENCIL_OP_INVERT, D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_DECR_SAT,
        D3D11_STENCIL_OP_INCR,   D3D11_STENCIL_OP_DECR,
    };
    return Lookup(kTable, static_cast<uint32_t>(operation));
}

D3D11_FILTER ToD3D11Filter(WGPUFilterMode min_filter,
                           WGPUFilterMode mag_filter,
                           WGPUMipmapFilterMode mipmap_filter,
                           uint16_t max_anisotropy,
                           bool has_compare) {
    // From 2 upwards the three filter modes are not consulted, and a request of 32 is still
    // anisotropic. Values 0 and 1 fall through to the basic encoding.
    if (std::min<uint16_t>(max_anisotropy, 16) >= 2) {
        return has_compare ? D3D11_FILTER_COMPARISON_ANISOTROPIC : D3D11_FILTER_ANISOTROPIC;
    }
    // Each of the three filters is one bit (point 0, linear 1) of the basic encoding.
    auto bit = [](uint32_t mode) { return mode == 1 ? 1u : 0u; };
    // Minification is bit 4, magnification bit 2 and mipmapping bit 0. Linear, nearest, linear
    // gives 16 + 0 + 1 = 17, or 0x11.
    uint32_t filter = bit(min_filter) * 16 + bit(mag_filter) * 4 + bit(mipmap_filter);
    // The sum so far is at most 21, so adding 128 sets the comparison bit without a carry: all
    // linear goes from 0x15 to 0x95.
    if (has_compare) {
        filter += 128;
    }
    return static_cast<D3D11_FILTER>(filter);
}

D3D11_TEXTURE_ADDRESS_MODE ToD3D11AddressMode(WGPUAddressMode mode) {
    static constexpr D3D11_TEXTURE_ADDRESS_MODE kTable[] = {
        D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_MIRROR, D3D11_TEXTURE_ADDRESS_CLAMP};
    return Lookup(kTable, static_cast<uint32_t>(mode));
}

// Starts from row-major matrix packing, which applies to every shader, and ORs in the rest. With
// all four arguments false the result is 0x8 + 0x2000 + 0x4000 = 0x6008.
uint32_t FXCCompileFlags(bool disable_ieee_strictness,
                         bool emit_debug_symbols,
                         bool use_dxc,
                         bool fxc_optimizations) {
    uint32_t flags = D3DCOMPILE_PACK_MATRIX_ROW_MAJOR;
    // The argument is a negative: strictness is on unless it is explicitly disabled.
    if (!disable_ieee_strictness) {
        flags |= D3DCOMPILE_IEEE_STRICTNESS;
    }
    if (emit_debug_symbols) {
        flags |= D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION;
    }
    // Level 0 is requested only when FXC is the compiler in use and its optimizations are off.
    // Otherwise no level bit is set, which leaves FXC at its default, level 1, whose flag value is
    // 0.
    if (!use_dxc && !fxc_optimizations) {
        flags |= D3DCOMPILE_OPTIMIZATION_LEVEL0;
    }
    return flags;
}

// The four parameters of the other overload are all bool, so the compiler would accept them in a
// wrong order; keep this list in step with its declaration.
uint32_t FXCCompileFlags(const DeviceBase* device) {
    return FXCCompileFlags(device->IsToggleEnabled(Toggle::D3DDisableIEEEStrictness),
                           device->IsToggleEnabled(Toggle::EmitHLSLDebugSymbols),
                           device->IsToggleEnabled(Toggle::UseDXC),
                           device->IsToggleEnabled(Toggle::FxcOptimizations));
}

}  // namespace vorn::native::d3d11
