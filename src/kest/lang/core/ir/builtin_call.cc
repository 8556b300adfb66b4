// ir::BuiltinCall: the shared construction of builtin calls.

#include "kest/lang/core/ir/builtin_call.h"

namespace kest::core::ir {

BuiltinCall::BuiltinCall(InstructionResult* result, VectorRef<Value*> args) {
    SetFlag(kSequenced);
    AddOperands(0, args);
    AddResult(result);
}

BuiltinCall::BuiltinCall(InstructionResult* result, BuiltinCall& from) {
    SetFlag(kSequenced);
    TakeOperandsFrom(from);
    AddResult(result);
}

}  // namespace kest::core::ir
