// sem::BuiltinFn: one overload of a builtin function, shared by every call to it.

#ifndef SRC_KEST_LANG_WGSL_SEM_BUILTIN_FN_H_
#define SRC_KEST_LANG_WGSL_SEM_BUILTIN_FN_H_

#include <cstdint>

#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/sem/call_target.h"

namespace kest::sem {

/// One overload of a builtin function. The resolver makes one per distinct overload and shares
/// it between all calls that resolve to it.
class BuiltinFn final : public Castable<BuiltinFn, CallTarget> {
  public:
    KEST_CLASS_RECORD(kest::sem::BuiltinFn);

    /// `supported_stages` has bit n set when the builtin may be used in an entry point of
    /// pipeline stage n.
    BuiltinFn(wgsl::BuiltinFn type,
              const core::type::Type* return_type,
              VectorRef<const Parameter*> parameters,
              core::EvaluationStage eval_stage,
              uint64_t supported_stages,
              bool is_deprecated,
              bool must_use);

    wgsl::BuiltinFn Fn() const { return type_; }

    /// The pipeline stages that may use the builtin, one bit per stage value.
    uint64_t SupportedStages() const { return supported_stages_; }

    bool IsDeprecated() const { return is_deprecated_; }

    /// The WGSL name of the builtin.
    const char* str() const;

    bool IsCoarseDerivative() const { return wgsl::IsCoarseDerivative(type_); }
    bool IsFineDerivative() const { return wgsl::IsFineDerivative(type_); }
    bool IsDerivative() const { return wgsl::IsDerivative(type_); }
    bool IsTexture() const { return wgsl::IsTexture(type_); }
    bool IsImageQuery() const { return wgsl::IsImageQuery(type_); }
    bool IsDataPacking() const { return wgsl::IsDataPacking(type_); }
    bool IsDataUnpacking() const { return wgsl::IsDataUnpacking(type_); }
    bool IsBarrier() const { return wgsl::IsBarrier(type_); }
    bool IsAtomic() const { return wgsl::IsAtomic(type_); }
    bool IsDP4a() const { return wgsl::IsDP4a(type_); }
    bool IsSubgroup() const { return wgsl::IsSubgroup(type_); }
    bool HasSideEffects() const { return wgsl::HasSideEffects(type_); }

    /// The extension a program must enable to call the builtin; kUndefined when none is needed.
    wgsl::Extension RequiredExtension() const;

  private:
    const uint64_t supported_stages_;
    const wgsl::BuiltinFn type_;
    const bool is_deprecated_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BUILTIN_FN_H_
