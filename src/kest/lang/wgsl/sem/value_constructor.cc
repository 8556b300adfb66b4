// ValueConstructor's constructor and destructor.

#include "kest/lang/wgsl/sem/value_constructor.h"

namespace kest::sem {

// Forwards type, parameters and stage to the call target and fixes must_use to true, so no caller
// can choose otherwise.
ValueConstructor::ValueConstructor(const core::type::Type* type,
                                   VectorRef<const Parameter*> parameters,
                                   core::EvaluationStage stage)
    : Base(type, parameters, stage, /* must_use */ true) {}

}  // namespace kest::sem
