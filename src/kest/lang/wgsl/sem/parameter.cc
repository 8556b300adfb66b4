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
    : Base(declaration, type, address_space, access, static_cast<uint8_t>(usage), index),
      extra_(binding_point || location
                 ? std::make_unique<Extra>(Extra{nullptr, binding_point, location})
                 : nullptr) {
    static_assert(static_cast<uint8_t>(core::ParameterUsage::kNone) < kNotAParameter);
    // The field the owner shares is the initializer's, which a parameter never has.
    owner_ = nullptr;
}

Parameter::~Parameter() = default;

void Parameter::SetShadows(const CastableBase* shadows) {
    if (extra_ == nullptr) {
        if (shadows == nullptr) {
            return;
        }
        extra_ = std::make_unique<Extra>();
    }
    extra_->shadows = shadows;
}

const Parameter::Extra& Parameter::NoExtra() {
    static const Extra kNoExtra;
    return kNoExtra;
}

}  // namespace kest::sem
