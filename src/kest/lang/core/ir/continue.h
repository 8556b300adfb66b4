// ir::Continue: ends a loop's body: goes on to the continuing block.

#ifndef SRC_KEST_LANG_CORE_IR_CONTINUE_H_
#define SRC_KEST_LANG_CORE_IR_CONTINUE_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

class Loop;

/// The arguments are all the operands.
class Continue final : public Castable<Continue, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Continue);

    explicit Continue(ir::Loop* loop, VectorRef<Value*> args = {});
    ~Continue() = default;

    std::string FriendlyName() const { return "continue"; }
    Continue* Clone(CloneContext& ctx);

    ir::Loop* Loop() const { return loop_; }

  private:
    ir::Loop* loop_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CONTINUE_H_
