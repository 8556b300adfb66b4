// ValueConstructor: the constructor of a value of a type, such as `vec3<f32>(x, y, z)`.

#ifndef SRC_KEST_LANG_WGSL_SEM_VALUE_CONSTRUCTOR_H_
#define SRC_KEST_LANG_WGSL_SEM_VALUE_CONSTRUCTOR_H_

#include "kest/lang/wgsl/sem/call_target.h"

namespace kest::sem {

/// The constructor of a value of a type, such as `vec3<f32>(x, y, z)` or `S(a, b)`.
class ValueConstructor final : public Castable<ValueConstructor, CallTarget> {
  public:
    KEST_CLASS_RECORD(kest::sem::ValueConstructor);

    /// `type` is the constructed type; its result must always be used.
    ValueConstructor(const core::type::Type* type,
                     VectorRef<const Parameter*> parameters,
                     core::EvaluationStage stage);
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VALUE_CONSTRUCTOR_H_
