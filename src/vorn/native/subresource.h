// Texture aspects and subresource ranges: how one mip level of one layer of one aspect is named.

#ifndef SRC_VORN_NATIVE_SUBRESOURCE_H_
#define SRC_VORN_NATIVE_SUBRESOURCE_H_

#include <cstdint>

#include "webgpu/webgpu.h"

namespace vorn::native {

/// The aspects of a texture format, as a set of bits.
enum class Aspect : uint8_t {
    None = 0x0,
    Color = 0x1,
    Depth = 0x2,
    Stencil = 0x4,
    Plane0 = 0x8,
    Plane1 = 0x10,
};

constexpr Aspect operator|(Aspect a, Aspect b) {
    return static_cast<Aspect>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr Aspect operator&(Aspect a, Aspect b) {
    return static_cast<Aspect>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr Aspect& operator|=(Aspect& a, Aspect b) {
    return a = a | b;
}
/// Whether any bit of `bits` is in `aspects`.
constexpr bool HasAny(Aspect aspects, Aspect bits) {
    return (aspects & bits) != Aspect::None;
}

class Format;

/// A block of subresources: some aspects, a run of array layers and a run of mip levels.
struct SubresourceRange {
    SubresourceRange() = default;
    SubresourceRange(Aspect aspects,
                     uint32_t base_array_layer,
                     uint32_t layer_count,
                     uint32_t base_mip_level,
                     uint32_t level_count)
        : aspects(aspects),
          baseArrayLayer(base_array_layer),
          layerCount(layer_count),
          baseMipLevel(base_mip_level),
          levelCount(level_count) {}

    static SubresourceRange SingleMipAndLayer(uint32_t mip_level,
                                              uint32_t array_layer,
                                              Aspect aspects);
    static SubresourceRange MakeSingle(Aspect aspects, uint32_t array_layer, uint32_t mip_level);
    /// Layers 0 to `layer_count` - 1 and levels 0 to `level_count` - 1.
    static SubresourceRange MakeFull(Aspect aspects, uint32_t layer_count, uint32_t level_count);

    bool operator==(const SubresourceRange&) const = default;

    Aspect aspects = Aspect::None;
    uint32_t baseArrayLayer = 0;
    uint32_t layerCount = 0;
    uint32_t baseMipLevel = 0;
    uint32_t levelCount = 0;
};

/// The aspects of `format` that the API's aspect selects; None when the format lacks it.
Aspect SelectFormatAspects(const Format& format, WGPUTextureAspect aspect);
/// As `SelectFormatAspects`, except that a colour view selects one plane of a multi-planar
/// texture through the plane aspects.
Aspect SelectViewAspects(const Format& view_format, WGPUTextureAspect aspect);
/// The slot of one aspect in a format's per-aspect records: 0 for Color, Depth and Plane0, 1 for
/// Stencil and Plane1.
uint8_t GetAspectIndex(Aspect aspect);
/// The number of per-aspect slots that `aspects` occupy; a lone stencil aspect takes two, so that
/// its index 1 exists.
uint8_t GetAspectCount(Aspect aspects);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SUBRESOURCE_H_
