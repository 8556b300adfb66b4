// ir::Loop: an initializer, a body and a continuing block, run until an exit leaves the loop.

#ifndef SRC_KEST_LANG_CORE_IR_LOOP_H_
#define SRC_KEST_LANG_CORE_IR_LOOP_H_

#include <string>

#include "kest/lang/core/ir/control_instruction.h"

namespace kest::core::ir {

class MultiInBlock;

/// No operands. The body and the continuing block are multi-in blocks.
class Loop final : public Castable<Loop, ControlInstruction> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Loop);

    Loop(ir::Block* initializer, MultiInBlock* body, MultiInBlock* continuing);
    ~Loop() = default;

    std::string FriendlyName() const { return "loop"; }
    Loop* Clone(CloneContext& ctx);
    void ForeachBlock(const std::function<void(ir::Block*)>& fn) const;

    ir::Block* Initializer() const { return initializer_; }
    MultiInBlock* Body() const { return body_; }
    MultiInBlock* Continuing() const { return continuing_; }
    /// True when the initializer block ends in a terminator.
    bool HasInitializer() const;

  private:
    ir::Block* initializer_ = nullptr;
    MultiInBlock* body_ = nullptr;
    MultiInBlock* continuing_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LOOP_H_
