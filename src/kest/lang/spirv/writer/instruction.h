// Instruction: one SPIR-V instruction record, an opcode and its operands.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
#define SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_

#include <cstdint>

#include "kest/lang/spirv/writer/operand.h"

namespace kest::spirv::writer {

/// One instruction of a module under construction. The record knows nothing about what its
/// opcode means: the operands are pushed already in the order the instruction takes them.
class Instruction {
  public:
    /// Opcode 0 and no operands.
    Instruction() = default;
    /// Takes over `operands`.
    Instruction(uint32_t opcode, OperandList operands);

    /// The SPIR-V opcode number; only its low 16 bits reach the binary.
    uint32_t Opcode() const { return opcode_; }
    const OperandList& Operands() const { return operands_; }

    /// One word for the word count and opcode, plus the words of every operand.
    uint32_t WordCount() const;

  private:
    uint32_t opcode_ = 0;
    OperandList operands_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
