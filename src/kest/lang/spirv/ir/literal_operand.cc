// spirv::ir::LiteralOperand: construction and copying.

#include "kest/lang/spirv/ir/literal_operand.h"

namespace kest::spirv::ir {

// Stores nothing beyond the base constant's value; Clone returns the same object, so no second
// operand is made.
LiteralOperand::LiteralOperand(const core::constant::Value* value) : Base(value) {}

LiteralOperand::~LiteralOperand() = default;

LiteralOperand* LiteralOperand::Clone(core::ir::CloneContext&) {
    return this;
}

}  // namespace kest::spirv::ir
