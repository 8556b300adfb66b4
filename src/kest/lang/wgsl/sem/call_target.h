// CallTargetSignature and CallTarget: what a call can call, and its signature.

#ifndef SRC_KEST_LANG_WGSL_SEM_CALL_TARGET_H_
#define SRC_KEST_LANG_WGSL_SEM_CALL_TARGET_H_

#include <cstdint>

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/wgsl/sem/node.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

class Parameter;

/// The return type and the parameters of something callable. Names and owners of the
/// parameters take no part in comparisons: two signatures are equal when their types and
/// parameter roles are.
struct CallTargetSignature {
    CallTargetSignature();
    CallTargetSignature(const core::type::Type* return_type,
                        VectorRef<const sem::Parameter*> parameters);
    CallTargetSignature(const CallTargetSignature&);
    ~CallTargetSignature();
    CallTargetSignature& operator=(const CallTargetSignature&);

    /// The index of the first parameter of role `usage`, or -1 when there is none.
    int32_t IndexOf(core::ParameterUsage usage) const;

    bool operator==(const CallTargetSignature& other) const;
    bool operator!=(const CallTargetSignature& other) const { return !(*this == other); }

    /// Consistent with ==; depends on the addresses of the interned types, so it is stable only
    /// within one run.
    uint64_t HashCode() const;

    const core::type::Type* return_type = nullptr;
    /// Room inline for four: nearly every function and builtin takes fewer, and a program has a
    /// target for each builtin overload it calls.
    Vector<const sem::Parameter*, 4> parameters;
};

/// What a call can call: a user function, a builtin, a value constructor or a value conversion.
class CallTarget : public Castable<CallTarget, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::CallTarget);

    /// A target whose signature is filled in later (a user function while it is resolved).
    CallTarget(core::EvaluationStage stage, bool must_use);

    /// A target with its signature; each parameter gets this target as its owner.
    CallTarget(const core::type::Type* return_type,
               VectorRef<const sem::Parameter*> parameters,
               core::EvaluationStage stage,
               bool must_use);

    /// Copies signature, stage and must-use flag; the parameters keep their owner.
    CallTarget(const CallTarget&);

    const core::type::Type* ReturnType() const { return signature_.return_type; }
    void SetReturnType(const core::type::Type* type) { signature_.return_type = type; }

    VectorRef<const sem::Parameter*> Parameters() const { return signature_.parameters; }

    /// Appends `parameter` and makes this target its owner.
    void AddParameter(sem::Parameter* parameter);

    const CallTargetSignature& Signature() const { return signature_; }

    /// The earliest stage at which a call of this target can be evaluated.
    core::EvaluationStage Stage() const { return static_cast<core::EvaluationStage>(stage_); }

    /// Whether a call statement may not drop the result.
    bool MustUse() const { return must_use_; }

  private:
    // First, in bytes, so that they take the room after the class record.
    /// A core::EvaluationStage.
    uint8_t stage_;
    bool must_use_;
    CallTargetSignature signature_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_CALL_TARGET_H_
