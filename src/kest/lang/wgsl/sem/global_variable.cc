// GlobalVariable: construction with its binding point, location and index.

#include "kest/lang/wgsl/sem/global_variable.h"

namespace kest::sem {

// Builds a module-scope variable by handing the common properties to the base and fixing the
// binding point, location and index, which are const members and cannot change afterwards. The
// override id starts at 0 and the list of referenced overrides empty; SetOverrideId and
// AddReferencedOverride fill them later.
GlobalVariable::GlobalVariable(const ast::Variable* declaration,
                               const core::type::Type* type,
                               core::EvaluationStage stage,
                               core::AddressSpace address_space,
                               core::Access access,
                               const core::constant::Value* constant_value,
                               std::optional<kest::BindingPoint> binding_point,
                               std::optional<uint32_t> location,
                               std::optional<uint32_t> index)
    : Base(declaration, type, stage, address_space, access, constant_value),
      binding_point_(binding_point),
      location_(location),
      index_(index) {}

}  // namespace kest::sem
