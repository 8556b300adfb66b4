// sem::Parameter: construction as a runtime value with its usage, binding and location.

#include "kest/lang/wgsl/sem/parameter.h"

#include <memory>

namespace kest::sem {

Parameter::Parameter(const ast::Variable* declaration,
                     uint32_t index,
                     const core::type::Type* type,
                     core::AddressSpace address_space,
                     core::Access access,
                     core::ParameterUsage usage,
                     std::optional<kest::BindingPoint> binding_point,
                     std::optional<uint32_t> location)
    : Base(declaration,
           type,
           core::EvaluationStage::kRuntime,
           address_space,
           access,
           /* constant_value */ nullptr),
      index_(index),
      usage_(usage),
      placement_(binding_point || location
                     ? std::make_unique<const Placement>(Placement{binding_point, location})
                     : nullptr) {}

Parameter::~Parameter() = default;

const Parameter::Placement& Parameter::NoPlacement() {
    static const Placement kNoPlacement;
    return kNoPlacement;
}

}  // namespace kest::sem
