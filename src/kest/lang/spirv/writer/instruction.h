// Instruction: one SPIR-V instruction record, an opcode and its operands as words.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
#define SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "kest/lang/spirv/writer/operand.h"
#include "kest/utils/containers/vector.h"

namespace kest::spirv::writer {

/// One instruction of a module under construction. The record knows nothing about what its
/// opcode means: the operands are given already in the order the instruction takes them, and are
/// kept as the words they are written as. Most instructions fit in the record itself, so pushing
/// one allocates nothing.
class Instruction {
  public:
    /// The operand words kept in the record before it moves them to the heap.
    static constexpr size_t kInlineWords = 6;

    /// Opcode 0 and no operands.
    Instruction() = default;
    Instruction(uint32_t opcode, std::initializer_list<Operand> operands);
    Instruction(uint32_t opcode, const OperandList& operands);

    // Moving the words never allocates: the lists that hold records move them when they grow,
    // rather than copying every one.
    Instruction(const Instruction&) = default;
    Instruction(Instruction&&) noexcept = default;
    Instruction& operator=(const Instruction&) = default;
    Instruction& operator=(Instruction&&) noexcept = default;

    /// The SPIR-V opcode number; only its low 16 bits reach the binary.
    uint32_t Opcode() const { return opcode_; }

    /// The words of the operands, in order: a number takes one, a string its characters four to
    /// a word, the first in the lowest-order byte, then a NUL and zero padding.
    const Vector<uint32_t, kInlineWords>& Words() const { return words_; }

    /// How many operands the instruction was given.
    uint32_t OperandCount() const { return operand_count_; }

    /// The longest string operand, empty when there is none: for messages.
    std::string LongestString() const;

    /// One word for the word count and opcode, plus the words of every operand.
    uint32_t WordCount() const { return 1 + static_cast<uint32_t>(words_.Length()); }

    /// Equal opcodes and operand words.
    bool operator==(const Instruction& other) const {
        return opcode_ == other.opcode_ && words_ == other.words_;
    }

  private:
    void Append(const Operand& operand);

    uint32_t opcode_ = 0;
    uint32_t operand_count_ = 0;
    // Where the longest string starts among the words, and its length in characters.
    uint32_t longest_string_word_ = 0;
    uint32_t longest_string_size_ = 0;
    Vector<uint32_t, kInlineWords> words_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
