// ir::ExitIf: leaves an if, carrying the values of its results.

#ifndef SRC_KEST_LANG_CORE_IR_EXIT_IF_H_
#define SRC_KEST_LANG_CORE_IR_EXIT_IF_H_

#include <string>

#include "kest/lang/core/ir/exit.h"

namespace kest::core::ir {

class If;

/// The arguments are all the operands.
class ExitIf final : public Castable<ExitIf, Exit> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::ExitIf);

    ExitIf(ir::If* target, VectorRef<Value*> args = {});
    ~ExitIf() = default;

    std::string FriendlyName() const { return "exit_if"; }
    ExitIf* Clone(CloneContext& ctx);

    ir::If* If() const;
    void SetIf(ir::If* target);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_EXIT_IF_H_
