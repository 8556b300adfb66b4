// ir::UserCall: a call of a function of the module.

#ifndef SRC_KEST_LANG_CORE_IR_USER_CALL_H_
#define SRC_KEST_LANG_CORE_IR_USER_CALL_H_

#include <string>

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

class Function;

/// Operand 0 is the called function, the arguments follow.
class UserCall final : public Castable<UserCall, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::UserCall);

    static constexpr size_t kFunctionOperandOffset = 0;
    static constexpr size_t kArgsOperandOffset = 1;

    UserCall(ResultArg result, Function* function, VectorRef<Value*> args);
    ~UserCall() = default;

    std::string FriendlyName() const { return "call"; }
    UserCall* Clone(CloneContext& ctx);
    Slice<Value* const> Args() const { return OperandsFrom(kArgsOperandOffset); }

    /// Operand 0 as a function; null when it is not one.
    Function* Target() const;
    /// Replaces every argument, keeping the target.
    void SetArgs(VectorRef<Value*> args);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_USER_CALL_H_
