// ir::NextIteration: ends a loop's initializer or continuing block: starts the next iteration.

#ifndef SRC_KEST_LANG_CORE_IR_NEXT_ITERATION_H_
#define SRC_KEST_LANG_CORE_IR_NEXT_ITERATION_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

class Loop;

/// The arguments are all the operands.
class NextIteration final : public Castable<NextIteration, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::NextIteration);

    explicit NextIteration(ir::Loop* loop, VectorRef<Value*> args = {});
    ~NextIteration() = default;

    std::string FriendlyName() const { return "next_iteration"; }
    NextIteration* Clone(CloneContext& ctx);

    ir::Loop* Loop() const { return loop_; }

  private:
    ir::Loop* loop_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_NEXT_ITERATION_H_
