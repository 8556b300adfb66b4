// The SPIR-V numbers of the core language's enumerations, shared by both of the writer's roads.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_CORE_ENUM_MAPPING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_CORE_ENUM_MAPPING_H_

#include <cstdint>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/texel_format.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::type {
class Texture;
}  // namespace kest::core::type

namespace kest::spirv::writer {

class Module;

/// The storage class of pointers into `address_space`; kSpirvEnumMax for the address spaces
/// that have none (undefined, pixel_local).
uint32_t StorageClassOf(core::AddressSpace address_space);

/// The image format of a storage texture of `format`, declaring in `module` the capability the
/// format needs. bgra8unorm raises an internal compiler error and gives Unknown: it is rewritten
/// to rgba8unorm before any writer sees it.
uint32_t ImageFormatOf(core::TexelFormat format, Module& module);

/// The BuiltIn of `builtin` on a variable of `address_space`, declaring in `module` the
/// capability it needs. position is Position on outputs and FragCoord on inputs. kSpirvEnumMax
/// for the undefined builtin.
uint32_t BuiltInOf(core::BuiltinValue builtin, core::AddressSpace address_space, Module& module);

/// The Dim and arrayed operands of the image declaration of `texture`, declaring in `module` the
/// capability that a 1-D image (Sampled1D, or Image1D for storage) or a sampled cube array
/// (SampledCubeArray) needs.
struct ImageDimension {
    uint32_t dim;
    uint32_t arrayed;
};
ImageDimension ImageDimensionOf(const core::type::Texture* texture, Module& module);

/// Decorates `id` with the interpolation of `type` and `sampling` (perspective and center are
/// SPIR-V's defaults and give nothing); sample rate shading declares its capability.
void PushInterpolationDecorations(Module& module,
                                  uint32_t id,
                                  core::InterpolationType type,
                                  core::InterpolationSampling sampling);

/// A constant's scalar value read as the low 32 bits of an integer; a float is truncated toward
/// zero first and no value reads as 0.
uint32_t LowBitsOf(const core::constant::Value* value);

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_CORE_ENUM_MAPPING_H_
