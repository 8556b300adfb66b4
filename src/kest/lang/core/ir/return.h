// ir::Return: returns from a function, with or without a value.

#ifndef SRC_KEST_LANG_CORE_IR_RETURN_H_
#define SRC_KEST_LANG_CORE_IR_RETURN_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

class Function;

/// Operand 0 is the function returned from; operand 1, when present, the returned value.
class Return final : public Castable<Return, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Return);

    static constexpr size_t kFunctionOperandOffset = 0;
    static constexpr size_t kArgsOperandOffset = 1;

    explicit Return(Function* func);
    Return(Function* func, ir::Value* value);
    ~Return() = default;

    std::string FriendlyName() const { return "return"; }
    Return* Clone(CloneContext& ctx);
    Slice<ir::Value* const> Args() const { return OperandsFrom(kArgsOperandOffset); }

    /// Operand 0 as a function; null when it is not one.
    Function* Func() const;
    /// The returned value; null without one.
    ir::Value* Value() const { return OperandAt(kArgsOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_RETURN_H_
