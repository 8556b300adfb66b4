// ResourceBinding: one resource an entry point binds, and the conversions that describe textures.
#include "kest/lang/wgsl/inspector/resource_binding.h"

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/casting/castable.h"

namespace kest::wgsl::inspector {

// Maps name to name, so the two enumerations may number their values differently. The default
// branch takes kNone as well as values that match no enumerator. Because of that branch a
// compiler's check for unhandled enumerators stays quiet, so a dimension added to the core
// enumeration comes out as kNone until it gets its own case.
ResourceBinding::TextureDimension ToBindingTextureDimension(core::type::TextureDimension dim) {
    using Dim = ResourceBinding::TextureDimension;
    switch (dim) {
        case core::type::TextureDimension::k1d:
            return Dim::k1d;
        case core::type::TextureDimension::k2d:
            return Dim::k2d;
        case core::type::TextureDimension::k2dArray:
            return Dim::k2dArray;
        case core::type::TextureDimension::k3d:
            return Dim::k3d;
        case core::type::TextureDimension::kCube:
            return Dim::kCube;
        case core::type::TextureDimension::kCubeArray:
            return Dim::kCubeArray;
        default:
            return Dim::kNone;
    }
}

// Removes at most one wrapper and then tests for the three scalar types. vec4<u32> becomes u32 and
// gives kUInt; array<vec4<f32>, 4> becomes vec4<f32>, which is no scalar, and gives kUnknown.
ResourceBinding::SampledKind SampledKindOf(const core::type::Type* type) {
    using Kind = ResourceBinding::SampledKind;
    // Returns before the casts, so the code below always starts from a real type.
    if (type == nullptr) {
        return Kind::kUnknown;
    }
    // The else-if chain is what limits this to one level: once an array is unwrapped, its element
    // is not examined as a matrix or vector. Making these separate ifs would let a vector inside
    // an array through and change the result for array<vec4<f32>, 4>.
    if (const auto* array = As<core::type::Array>(type)) {
        type = array->ElementType();
    } else if (const auto* matrix = As<core::type::Matrix>(type)) {
        type = matrix->ElementType();
    } else if (const auto* vector = As<core::type::Vector>(type)) {
        type = vector->ElementType();
    }
    if (Is<core::type::F32>(type)) {
        return Kind::kFloat;
    }
    if (Is<core::type::U32>(type)) {
        return Kind::kUInt;
    }
    if (Is<core::type::I32>(type)) {
        return Kind::kSInt;
    }
    // Other scalars such as f16 and bool end here, as do types that are still composite after one
    // unwrapping.
    return Kind::kUnknown;
}

ResourceBinding::TexelFormat ToBindingTexelFormat(core::TexelFormat format) {
    using Format = ResourceBinding::TexelFormat;
    // The two enumerations order the formats differently, so this is a table, not an offset.
    switch (format) {
        // The results are numbered in the order of the binding's own enumeration, from 0 for this
        // format to 16 for kRgba32Float.
        case core::TexelFormat::kBgra8Unorm:
            return Format::kBgra8Unorm;
        case core::TexelFormat::kRgba8Unorm:
            return Format::kRgba8Unorm;
        case core::TexelFormat::kRgba8Snorm:
            return Format::kRgba8Snorm;
        case core::TexelFormat::kRgba8Uint:
            return Format::kRgba8Uint;
        case core::TexelFormat::kRgba8Sint:
            return Format::kRgba8Sint;
        case core::TexelFormat::kRgba16Uint:
            return Format::kRgba16Uint;
        case core::TexelFormat::kRgba16Sint:
            return Format::kRgba16Sint;
        case core::TexelFormat::kRgba16Float:
            return Format::kRgba16Float;
        case core::TexelFormat::kR32Uint:
            return Format::kR32Uint;
        case core::TexelFormat::kR32Sint:
            return Format::kR32Sint;
        case core::TexelFormat::kR32Float:
            return Format::kR32Float;
        case core::TexelFormat::kRg32Uint:
            return Format::kRg32Uint;
        case core::TexelFormat::kRg32Sint:
            return Format::kRg32Sint;
        case core::TexelFormat::kRg32Float:
            return Format::kRg32Float;
        case core::TexelFormat::kRgba32Uint:
            return Format::kRgba32Uint;
        case core::TexelFormat::kRgba32Sint:
            return Format::kRgba32Sint;
        case core::TexelFormat::kRgba32Float:
            return Format::kRgba32Float;
        // Takes the undefined format and values outside the enumeration, and gives kNone, which is
        // 17. A format that has no case above is reported the same way, without any error, so a
        // new one has to be added here as well as in the binding's enumeration.
        default:
            return Format::kNone;
    }
}

}  // namespace kest::wgsl::inspector
