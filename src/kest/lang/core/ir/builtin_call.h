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

    ~BuiltinCall() override;

    /// The dialect's function, as the number of its enumerator: the index of its range in the
    /// dialect's table. Each kind's Func() gives it as the dialect's own enumeration.
    virtual size_t FuncNumber() const = 0;
    /// The builtin-overload table of the dialect.
    virtual const core::intrinsic::DialectTable& TableData() const = 0;

  protected:
    BuiltinCall(InstructionResult* result, VectorRef<Value*> args);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BUILTIN_CALL_H_
