// sem::Parameter: construction as a runtime value with its usage, binding and location.

#include "kest/lang/wgsl/sem/parameter.h"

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
      binding_point_(binding_point),
      location_(location) {}

Parameter::~Parameter() = default;

}  // namespace kest::sem
