// ir::Constant: the IR value of one constant value, shared by every use in a module.

#ifndef SRC_KEST_LANG_CORE_IR_CONSTANT_H_
#define SRC_KEST_LANG_CORE_IR_CONSTANT_H_

#include "kest/lang/core/ir/value.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::ir {

/// Wraps one constant value. A module holds one per constant value (Module::constant_cache).
class Constant : public Castable<Constant, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Constant);

    explicit Constant(const core::constant::Value* value);
    ~Constant();

    /// Constants are shared: the copy is the constant itself.
    Constant* Clone(CloneContext& ctx);

    const core::constant::Value* Value() const { return value_; }

  private:
    const core::constant::Value* value_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CONSTANT_H_
