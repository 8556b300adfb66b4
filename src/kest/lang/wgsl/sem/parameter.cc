// sem::Parameter: construction as a runtime value with its usage, binding and location.

#include "kest/lang/wgsl/sem/parameter.h"

namespace kest::sem {

// Builds a parameter and manages its optional side record, which the constructor or SetShadows
// allocates, the accessors read and the destructor deletes.
Parameter::Parameter(const ast::Variable* declaration,
                     uint32_t index,
                     const core::type::Type* type,
                     core::AddressSpace address_space,
                     core::Access access,
                     core::ParameterUsage usage,
                     std::optional<kest::BindingPoint> binding_point,
                     std::optional<uint32_t> location)
    : Base(declaration, type, address_space, access, static_cast<uint8_t>(usage), index) {
    static_assert(static_cast<uint8_t>(core::ParameterUsage::kNone) < kNotAParameter);
    // Position 65534 alone needs no record; 65535 is the marker itself, so it does.
    if (binding_point || location || index >= kIndexElsewhere) {
        parameter_extra_ = new ParameterExtra{nullptr, binding_point, location, index};
    }
}

Parameter::~Parameter() {
    delete parameter_extra_;
}

void Parameter::SetShadows(const CastableBase* shadows) {
    if (parameter_extra_ == nullptr) {
        if (shadows == nullptr) {
            return;
        }
        // The record's index stays 0, which is harmless: Index() reads it only for positions whose
        // record the constructor already made.
        parameter_extra_ = new ParameterExtra;
    }
    parameter_extra_->shadows = shadows;
}

// One constant record serves all parameters without their own.
const ParameterExtra& Parameter::NoExtra() {
    static const ParameterExtra kNoExtra;
    return kNoExtra;
}

}  // namespace kest::sem
