// Instruction records and their word counts.

#include "kest/lang/spirv/writer/instruction.h"

#include <utility>

namespace kest::spirv::writer {

Instruction::Instruction(uint32_t opcode, OperandList operands)
    : opcode_(opcode), operands_(std::move(operands)) {}

uint32_t Instruction::WordCount() const {
    uint32_t count = 1;
    for (const Operand& operand : operands_) {
        count += OperandWordCount(operand);
    }
    return count;
}

}  // namespace kest::spirv::writer
