// ir::transform::Robustness: clamps indices, texel coordinates, layers and levels so that they
// stay inside what they address.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_ROBUSTNESS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_ROBUSTNESS_H_

#include "kest/lang/core/binding_point.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

class InstructionCensus;

/// What the robustness transform clamps.
struct RobustnessConfig {
    /// The indices of accesses into values (not through pointers).
    bool clamp_value = true;
    /// The coordinates, layers and levels of textureLoad, textureStore and textureDimensions.
    bool clamp_texture = true;
    /// Accesses through pointers, by address space.
    bool clamp_function = true;
    bool clamp_private = true;
    bool clamp_push_constant = true;
    bool clamp_storage = true;
    bool clamp_uniform = true;
    bool clamp_workgroup = true;
    /// Resources to leave unclamped: not supported; a non-empty set is reported as an internal
    /// compiler error and everything is clamped.
    Hashset<BindingPoint, 4> bindings_ignored;
    /// Leaves indices into runtime-sized arrays unclamped.
    bool disable_runtime_sized_array_index_clamping = false;
};

/// Clamps every index and texture argument that `config` selects against its largest valid
/// value, with `min`: no branches are added.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus).
Result<SuccessType> Robustness(Module& mod,
                               const RobustnessConfig& config,
                               InstructionCensus* census = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_ROBUSTNESS_H_
