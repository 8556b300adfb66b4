// LocalVariable: a variable declared in a function body.

#ifndef SRC_KEST_LANG_WGSL_SEM_LOCAL_VARIABLE_H_
#define SRC_KEST_LANG_WGSL_SEM_LOCAL_VARIABLE_H_

#include "kest/lang/wgsl/sem/variable.h"

namespace kest::sem {

class Statement;

/// A variable declared in a function body.
class LocalVariable final : public Castable<LocalVariable, Variable> {
  public:
    KEST_CLASS_RECORD(kest::sem::LocalVariable);

    /// `statement` is the declaring statement.
    LocalVariable(const ast::Variable* declaration,
                  const core::type::Type* type,
                  core::EvaluationStage stage,
                  core::AddressSpace address_space,
                  core::Access access,
                  const Statement* statement,
                  const core::constant::Value* constant_value);

    /// The declaring statement.
    const Statement* Stmt() const { return static_cast<const Statement*>(ReadWord(statement_)); }

    /// The semantic node (or type) of the declaration that this variable shadows, or null.
    const CastableBase* Shadows() const {
        return static_cast<const CastableBase*>(ReadWord(shadows_));
    }
    void SetShadows(const CastableBase* shadows) { shadows_ = MakeWord(shadows); }

  private:
    const uint32_t statement_;
    uint32_t shadows_ = NodeWord::kFarBit;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_LOCAL_VARIABLE_H_
