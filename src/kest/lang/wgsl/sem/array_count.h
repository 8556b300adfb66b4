// The override-sized array counts: by a named override, and by an override-expression.

#ifndef SRC_KEST_LANG_WGSL_SEM_ARRAY_COUNT_H_
#define SRC_KEST_LANG_WGSL_SEM_ARRAY_COUNT_H_

#include <string>

#include "kest/lang/core/type/array_count.h"

namespace kest::sem {

class GlobalVariable;
class ValueExpression;

/// The count of an array sized by an override, as in `array<i32, N>`.
class NamedOverrideArrayCount final
    : public Castable<NamedOverrideArrayCount, core::type::ArrayCount> {
  public:
    KEST_CLASS_RECORD(kest::sem::NamedOverrideArrayCount);

    explicit NamedOverrideArrayCount(const GlobalVariable* variable);
    ~NamedOverrideArrayCount() override;

    bool Equals(const core::type::UniqueNode& other) const override;

    /// The override's name.
    std::string FriendlyName() const override;

    /// Not possible: the count refers to a variable of this program.
    const core::type::ArrayCount* Clone(core::type::CloneContext& ctx) const override;

    const GlobalVariable* Variable() const { return variable_; }

  private:
    const GlobalVariable* const variable_;
};

/// The count of an array sized by an override-expression, as in `array<i32, N * 2>`.
class UnnamedOverrideArrayCount final
    : public Castable<UnnamedOverrideArrayCount, core::type::ArrayCount> {
  public:
    KEST_CLASS_RECORD(kest::sem::UnnamedOverrideArrayCount);

    explicit UnnamedOverrideArrayCount(const ValueExpression* expr);
    ~UnnamedOverrideArrayCount() override;

    bool Equals(const core::type::UniqueNode& other) const override;

    /// "[unnamed override-expression]".
    std::string FriendlyName() const override;

    /// Not possible: the count refers to an expression of this program.
    const core::type::ArrayCount* Clone(core::type::CloneContext& ctx) const override;

    const ValueExpression* Expr() const { return expr_; }

  private:
    const ValueExpression* const expr_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_ARRAY_COUNT_H_
