// ir::TerminateInvocation: ends the invocation.

#ifndef SRC_KEST_LANG_CORE_IR_TERMINATE_INVOCATION_H_
#define SRC_KEST_LANG_CORE_IR_TERMINATE_INVOCATION_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

/// No operands.
class TerminateInvocation final : public Castable<TerminateInvocation, Terminator> {
  public:
    // This kind declares no Args of its own, so Terminator::Args() falls back to the operands from
    // index 0, and since there are no operands the slice it returns is empty.
    KEST_CLASS_RECORD(kest::core::ir::TerminateInvocation);

    TerminateInvocation();
    ~TerminateInvocation() = default;

    std::string FriendlyName() const { return "terminate_invocation"; }
    TerminateInvocation* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_TERMINATE_INVOCATION_H_
