// ValueConversion: the conversion of a value to another type of the same shape.

#ifndef SRC_KEST_LANG_WGSL_SEM_VALUE_CONVERSION_H_
#define SRC_KEST_LANG_WGSL_SEM_VALUE_CONVERSION_H_

#include "kest/lang/wgsl/sem/call_target.h"

namespace kest::sem {

/// The conversion of a value to another type of the same shape, such as `f32(i)`.
class ValueConversion final : public Castable<ValueConversion, CallTarget> {
  public:
    KEST_CLASS_RECORD(kest::sem::ValueConversion);

    /// `type` is the target type, `source` the one parameter, whose type is the source type.
    ValueConversion(const core::type::Type* type,
                    const Parameter* source,
                    core::EvaluationStage stage);

    const core::type::Type* Source() const;
    const core::type::Type* Target() const { return ReturnType(); }
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VALUE_CONVERSION_H_
