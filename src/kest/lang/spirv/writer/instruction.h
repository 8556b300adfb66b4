// Instruction: one SPIR-V instruction record, an opcode and its operands as words.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
#define SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "kest/lang/spirv/writer/operand.h"
#include "kest/utils/containers/vector.h"

namespace kest::spirv::writer {

/// Operand words gathered one at a time, for instructions whose operands are all numbers.
using WordList = Vector<uint32_t, 8>;

/// One instruction of a module under construction. The record knows nothing about what its
/// opcode means: the operands are given already in the order the instruction takes them, and are
/// kept, unchanged from then on, as the words they are written as. Most instructions fit in the
/// record itself, so making one allocates nothing.
///
/// Operands that are all numbers (ids, literal numbers, enumerants) are given as words; a list
/// with a float or a string is given as Operands.
class Instruction {
  public:
    /// The operand words kept in the record; longer instructions keep theirs on the heap.
    static constexpr uint32_t kInlineWords = 6;

    /// Opcode 0 and no operands.
    Instruction() = default;
    Instruction(uint32_t opcode, std::initializer_list<uint32_t> words)
        : Instruction(opcode, std::span<const uint32_t>(words.begin(), words.size())) {}
    Instruction(uint32_t opcode, std::span<const uint32_t> words);
    /// A braced list of operands that are not all numbers. (A template, so that a list of numbers
    /// takes the overload of words.)
    template <typename = void>
    Instruction(uint32_t opcode, std::initializer_list<Operand> operands)
        : Instruction(opcode, std::span<const Operand>(operands.begin(), operands.size())) {}
    Instruction(uint32_t opcode, const OperandList& operands)
        : Instruction(opcode, std::span<const Operand>(operands.data(), operands.size())) {}
    Instruction(uint32_t opcode, std::span<const Operand> operands);

    Instruction(const Instruction& other);
    Instruction(Instruction&& other) noexcept;
    Instruction& operator=(const Instruction& other);
    Instruction& operator=(Instruction&& other) noexcept;
    ~Instruction();

    /// The SPIR-V opcode number; only its low 16 bits reach the binary.
    uint32_t Opcode() const { return opcode_; }

    /// The words of the operands, in order: a number takes one, a string its characters four to
    /// a word, the first in the lowest-order byte, then a NUL and zero padding.
    std::span<const uint32_t> Words() const { return {Data(), size_}; }

    /// How many operands the instruction was given.
    uint32_t OperandCount() const { return operand_count_; }

    /// The longest string operand, empty when there is none: for messages.
    std::string LongestString() const;

    /// One word for the word count and opcode, plus the words of every operand.
    uint32_t WordCount() const { return 1 + size_; }

    /// Equal opcodes and operand words.
    bool operator==(const Instruction& other) const;

  private:
    const uint32_t* Data() const { return size_ > kInlineWords ? heap_ : inline_; }
    /// Room for `size` words, in the record or on the heap; the words are zero.
    uint32_t* Allocate(uint32_t size);

    uint32_t opcode_ = 0;
    uint32_t operand_count_ = 0;
    // Where the longest string starts among the words, and its length in characters.
    uint32_t longest_string_word_ = 0;
    uint32_t longest_string_size_ = 0;
    uint32_t size_ = 0;
    uint32_t* heap_ = nullptr;
    uint32_t inline_[kInlineWords] = {};
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_INSTRUCTION_H_
