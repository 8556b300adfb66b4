// Load: the read of the value a reference refers to.

#ifndef SRC_KEST_LANG_WGSL_SEM_LOAD_H_
#define SRC_KEST_LANG_WGSL_SEM_LOAD_H_

#include "kest/lang/core/type/reference.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::sem {

/// The read of the value that a reference refers to. It stands in for the reference expression
/// and shares its syntax node.
class Load final : public Castable<Load, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::Load);

    /// `reference` must have a reference type; the load has its store type.
    Load(const ValueExpression* reference, const Statement* statement)
        : Base(reference ? reference->Declaration() : nullptr,
               StoreTypeOf(reference),
               core::EvaluationStage::kRuntime,
               statement,
               /* constant */ nullptr,
               reference ? reference->HasSideEffects() : false) {
        // The root is the reference's; the reference is kept in its place.
        SetRootToThatOfOperand(reference);
        // Spelled out so that a null reference or type is reported the same way instead of read.
        if (!(reference && reference->Type() && reference->Type()->Is<core::type::Reference>()))
            [[unlikely]] {
            ReportNotAReference();
        }
    }

    /// The reference that is read.
    const ValueExpression* Reference() const { return RootOperand(); }

  private:
    static const core::type::Type* StoreTypeOf(const ValueExpression* reference) {
        return reference && reference->Type() ? reference->Type()->UnwrapRef() : nullptr;
    }

    /// Reports the internal compiler error of a load from an expression that is not a reference.
    [[gnu::cold, gnu::noinline]] static void ReportNotAReference();
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_LOAD_H_
