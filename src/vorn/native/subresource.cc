// Texture aspects and subresource ranges: how one mip level of one layer of one aspect is named.

#include "vorn/native/subresource.h"

#include <bit>

#include "vorn/native/format.h"

namespace vorn::native {

// Builds subresource ranges and turns the API's aspect choice into the internal bit set, then maps
// those bits to slots of per-aspect arrays. The selection functions answer None instead of failing
// when nothing matches, so callers have to test for that. `GetAspectIndex` and `GetAspectCount`
// belong together: an array sized by the count is addressed by the index.
SubresourceRange SubresourceRange::SingleMipAndLayer(uint32_t mip_level,
                                                     uint32_t array_layer,
                                                     Aspect aspects) {
    return SubresourceRange(aspects, array_layer, 1, mip_level, 1);
}

// Gives the same range as `SingleMipAndLayer` but takes the layer before the level. Both are
// `uint32_t`, so swapped arguments compile silently.
SubresourceRange SubresourceRange::MakeSingle(Aspect aspects,
                                              uint32_t array_layer,
                                              uint32_t mip_level) {
    return SubresourceRange(aspects, array_layer, 1, mip_level, 1);
}

SubresourceRange SubresourceRange::MakeFull(Aspect aspects,
                                            uint32_t layer_count,
                                            uint32_t level_count) {
    return SubresourceRange(aspects, 0, layer_count, 0, level_count);
}

Aspect SelectFormatAspects(const Format& format, WGPUTextureAspect aspect) {
    switch (aspect) {
        case WGPUTextureAspect_All:
            return format.aspects;
        case WGPUTextureAspect_StencilOnly:
            // Masking keeps the bit only if the format has it: Depth|Stencil (0x6) gives Stencil
            // (0x4), while a Color format gives None.
            return format.aspects & Aspect::Stencil;
        case WGPUTextureAspect_DepthOnly:
            return format.aspects & Aspect::Depth;
        case WGPUTextureAspect_Plane0Only:
            return format.aspects & Aspect::Plane0;
        case WGPUTextureAspect_Plane1Only:
            return format.aspects & Aspect::Plane1;
        default:
            return Aspect::None;
    }
}

Aspect SelectViewAspects(const Format& view_format, WGPUTextureAspect aspect) {
    // A view with a plain colour format has no plane bits of its own, so masking would yield None;
    // the plane is taken from the requested aspect instead.
    if (view_format.aspects == Aspect::Color) {
        switch (aspect) {
            case WGPUTextureAspect_Plane0Only:
                return Aspect::Plane0;
            case WGPUTextureAspect_Plane1Only:
                return Aspect::Plane1;
            case WGPUTextureAspect_All:
                return Aspect::Color;
            default:
                return Aspect::None;
        }
    }
    return SelectFormatAspects(view_format, aspect);
}

// Meant for a single aspect: a combination such as Depth|Stencil equals neither constant and gives
// 0.
uint8_t GetAspectIndex(Aspect aspect) {
    return aspect == Aspect::Stencil || aspect == Aspect::Plane1 ? 1 : 0;
}

uint8_t GetAspectCount(Aspect aspects) {
    if (aspects == Aspect::Stencil) {
        return 2;
    }
    // One slot per set bit: Depth|Stencil is 0x6 and gives 2, None gives 0.
    return static_cast<uint8_t>(std::popcount(static_cast<uint8_t>(aspects)));
}

}  // namespace vorn::native
