// Load: the read of the value a reference refers to.

#ifndef SRC_KEST_LANG_WGSL_SEM_LOAD_H_
#define SRC_KEST_LANG_WGSL_SEM_LOAD_H_

#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::sem {

/// The read of the value that a reference refers to. It stands in for the reference expression
/// and shares its syntax node.
class Load final : public Castable<Load, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::Load);

    /// `reference` must have a reference type; the load has its store type.
    Load(const ValueExpression* reference, const Statement* statement);
    ~Load() override;

    /// The reference that is read.
    const ValueExpression* Reference() const { return RootOperand(); }

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Load;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_LOAD_H_
