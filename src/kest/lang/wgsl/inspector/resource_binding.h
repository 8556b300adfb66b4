// ResourceBinding: one resource an entry point binds, and the conversions that describe textures.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_RESOURCE_BINDING_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_RESOURCE_BINDING_H_

#include <cstdint>

#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::wgsl::inspector {

/// A resource variable that an entry point uses, with its group and binding and what kind of
/// resource it is. Fields that a kind does not use keep their defaults.
struct ResourceBinding {
    enum class ResourceType : uint32_t {
        kUniformBuffer,
        kStorageBuffer,
        kReadOnlyStorageBuffer,
        kSampler,
        kComparisonSampler,
        kSampledTexture,
        kMultisampledTexture,
        kWriteOnlyStorageTexture,
        kReadOnlyStorageTexture,
        kReadWriteStorageTexture,
        kDepthTexture,
        kDepthMultisampledTexture,
        kExternalTexture,
    };

    enum class TextureDimension : uint8_t {
        k1d,
        k2d,
        k2dArray,
        k3d,
        kCube,
        kCubeArray,
        kNone,
    };

    /// The kind of value that a sampled or storage texture gives.
    enum class SampledKind : uint8_t {
        kFloat,
        kUInt,
        kSInt,
        kUnknown,
    };

    /// The texel format of a storage texture, in the order the WebGPU side numbers them.
    enum class TexelFormat : uint8_t {
        kBgra8Unorm,
        kRgba8Unorm,
        kRgba8Snorm,
        kRgba8Uint,
        kRgba8Sint,
        kRgba16Uint,
        kRgba16Sint,
        kRgba16Float,
        kR32Uint,
        kR32Sint,
        kR32Float,
        kRg32Uint,
        kRg32Sint,
        kRg32Float,
        kRgba32Uint,
        kRgba32Sint,
        kRgba32Float,
        kNone,
    };

    ResourceType resource_type = ResourceType::kUniformBuffer;
    uint32_t bind_group = 0;
    uint32_t binding = 0;
    /// Buffers: the byte size of the store type.
    uint64_t size = 0;
    /// Buffers: a structure's size without its trailing padding; otherwise `size`.
    uint64_t size_no_padding = 0;
    /// Textures.
    TextureDimension dim = TextureDimension::kNone;
    /// Sampled, multisampled and storage textures.
    SampledKind sampled_kind = SampledKind::kUnknown;
    /// Storage textures.
    TexelFormat image_format = TexelFormat::kNone;
};

/// The binding's dimension of a texture dimension; none for none and for values out of range.
ResourceBinding::TextureDimension ToBindingTextureDimension(core::type::TextureDimension dim);

/// The sampled kind of a texture's element type, looking through one array, matrix or vector.
/// Unknown for null and for anything but f32, u32 and i32.
ResourceBinding::SampledKind SampledKindOf(const core::type::Type* type);

/// The binding's texel format of the format of the same name; none for undefined and for values
/// out of range.
ResourceBinding::TexelFormat ToBindingTexelFormat(core::TexelFormat format);

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_RESOURCE_BINDING_H_
