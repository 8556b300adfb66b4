// ir::BuiltinCall: the base of the calls of builtin functions of every dialect.

#ifndef SRC_KEST_LANG_CORE_IR_BUILTIN_CALL_H_
#define SRC_KEST_LANG_CORE_IR_BUILTIN_CALL_H_

#include <cstddef>

#include "kest/lang/core/ir/call.h"

namespace kest::core::intrinsic {
struct DialectTable;
}  // namespace kest::core::intrinsic

namespace kest::core::ir {

/// The arguments are the operands, in order; one result. Each dialect's kind adds its function.
class BuiltinCall : public Castable<BuiltinCall, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::BuiltinCall);

    ~BuiltinCall() = default;

    /// The operations of builtin call class T: those of a call, its FuncNumber and its
    /// TableData.
    template <typename T>
    static constexpr InstructionClassOps kKestClassOps = [] {
        InstructionClassOps ops = Call::kKestClassOps<T>;
        if constexpr (instruction_detail::kNotRoot<BuiltinCall, &T::FuncNumber>) {
            ops.func_number = [](const Instruction& inst) {
                return static_cast<const T&>(inst).T::FuncNumber();
            };
        }
        if constexpr (instruction_detail::kNotRoot<BuiltinCall, &T::TableData>) {
            ops.table_data = [](const Instruction& inst) -> const core::intrinsic::DialectTable& {
                return static_cast<const T&>(inst).T::TableData();
            };
        }
        return ops;
    }();

    // Each kind declares its own of the two below; these call the instruction's through its
    // class operations.

    /// The dialect's function, as the number of its enumerator: the index of its range in the
    /// dialect's table. Each kind's Func() gives it as the dialect's own enumeration.
    size_t FuncNumber() const { return ClassOps().func_number(*this); }
    /// The builtin-overload table of the dialect.
    const core::intrinsic::DialectTable& TableData() const { return ClassOps().table_data(*this); }

  protected:
    // Inline, as are the levels below: each kind's constructor is then the one call that makes
    // it, and sets the class record once for all levels before the operands' uses are recorded.
    BuiltinCall(const ResultArg& result, VectorRef<Value*> args) {
        SetFlag(kSequenced);
        AddFirstOperandsAndList(args);
        AddResult(result);
    }
    /// A call with `result` that takes over the arguments of `from` (see TakeOperandsFrom).
    BuiltinCall(const ResultArg& result, BuiltinCall& from) {
        SetFlag(kSequenced);
        TakeOperandsFrom(from);
        AddResult(result);
    }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BUILTIN_CALL_H_
