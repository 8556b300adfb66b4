// spirv::ir::LiteralOperand: a constant that the SPIR-V printer writes as a literal word.

#ifndef SRC_KEST_LANG_SPIRV_IR_LITERAL_OPERAND_H_
#define SRC_KEST_LANG_SPIRV_IR_LITERAL_OPERAND_H_

#include "kest/lang/core/ir/constant.h"

namespace kest::spirv::ir {

/// A constant operand written as the literal words of an instruction rather than as the id of a
/// constant declaration. Made directly in the module's value arena, not through the constant
/// cache.
class LiteralOperand final : public Castable<LiteralOperand, core::ir::Constant> {
  public:
    KEST_CLASS_RECORD(kest::spirv::ir::LiteralOperand);

    explicit LiteralOperand(const core::constant::Value* value);
    ~LiteralOperand();

    /// Shared like every constant: the copy is the operand itself.
    LiteralOperand* Clone(core::ir::CloneContext& ctx);
};

}  // namespace kest::spirv::ir

#endif  // SRC_KEST_LANG_SPIRV_IR_LITERAL_OPERAND_H_
