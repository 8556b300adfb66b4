// ValueConversion: construction and the type it converts from.

#include "kest/lang/wgsl/sem/value_conversion.h"

#include "kest/lang/wgsl/sem/parameter.h"

namespace kest::sem {

// Describes a conversion as a call target with a single parameter, whose type doubles as the
// source type, so no separate field has to agree with it.
ValueConversion::ValueConversion(const core::type::Type* type,
                                 const Parameter* source,
                                 core::EvaluationStage stage)
    : Base(type, Vector<const Parameter*, 1>{source}, stage, /* must_use */ true) {}

const core::type::Type* ValueConversion::Source() const {
    const VectorRef<const Parameter*> parameters = Parameters();
    // A null `source` still makes a one-entry list, so the entry is tested too.
    return !parameters.IsEmpty() && parameters[0] ? parameters[0]->Type() : nullptr;
}

}  // namespace kest::sem
