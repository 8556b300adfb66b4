// ir::CoreBuiltinCall: a call of a builtin function of the core dialect.

#ifndef SRC_KEST_LANG_CORE_IR_CORE_BUILTIN_CALL_H_
#define SRC_KEST_LANG_CORE_IR_CORE_BUILTIN_CALL_H_

#include <string>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/ir/builtin_call.h"

namespace kest::core::ir {

/// A call of a core builtin function; never of kNone or of the materialize pseudo-function.
class CoreBuiltinCall final : public Castable<CoreBuiltinCall, BuiltinCall> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::CoreBuiltinCall);

    CoreBuiltinCall(ResultArg result, core::BuiltinFn func, VectorRef<Value*> args);
    /// A call of `func` with `result` that takes over the arguments of `from`, another
    /// dialect's call, in place: their uses keep their places in the values' use lists.
    CoreBuiltinCall(InstructionResult* result, core::BuiltinFn func, BuiltinCall& from);
    ~CoreBuiltinCall() = default;

    std::string FriendlyName() const { return core::ToString(func_); }
    CoreBuiltinCall* Clone(CloneContext& ctx);
    size_t FuncNumber() const { return static_cast<size_t>(func_); }
    const core::intrinsic::DialectTable& TableData() const;

    core::BuiltinFn Func() const { return func_; }

  private:
    core::BuiltinFn func_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CORE_BUILTIN_CALL_H_
