// ir::transform::MultiplanarExternalTexture: splits every external texture into two planes and a
// buffer of conversion parameters.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_

#include <unordered_map>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/ir/transform/binding_remapper.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Where the second plane and the parameter buffer of one external texture are bound.
struct ExternalTextureBindings {
    BindingPoint plane_1;
    BindingPoint params;
};

/// The bindings of each external texture variable, by its own binding point.
struct MultiplanarOptions {
    std::unordered_map<BindingPoint, ExternalTextureBindings, BindingPointHash> bindings_map;
};

/// Replaces every external texture variable and parameter by a plane-0 texture (at the old
/// binding point), a plane-1 texture and a uniform parameter buffer (at the bindings `options`
/// gives), and its textureLoad and textureSampleBaseClampToEdge calls by calls of helpers that
/// read the planes and convert to RGB.
Result<SuccessType> MultiplanarExternalTexture(Module& mod, const MultiplanarOptions& options);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
