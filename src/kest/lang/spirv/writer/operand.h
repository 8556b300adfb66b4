// Operand and OperandList: the operands of a SPIR-V instruction record, and their word counts.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_OPERAND_H_
#define SRC_KEST_LANG_SPIRV_WRITER_OPERAND_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kest::spirv::writer {

/// One operand of an instruction: a 32-bit integer (an id, a literal number or an enumerant), a
/// 32-bit float literal, or a literal string. The alternatives keep this order.
using Operand = std::variant<uint32_t, float, std::string>;

/// The operands of one instruction, in SPIR-V order (result type id, result id, then the rest).
using OperandList = std::vector<Operand>;

/// The number of words `operand` takes: 1 for a number; for a string of n characters
/// (n + 4) / 4, which leaves room for the terminating NUL and pads to whole words.
inline uint32_t OperandWordCount(const Operand& operand) {
    if (const auto* text = std::get_if<std::string>(&operand)) [[unlikely]] {
        return static_cast<uint32_t>((text->size() + 4) / 4);
    }
    return 1;
}

/// Writes `text` into `words`, which must be OperandWordCount words that are zero: four
/// characters to a word, the first in the lowest-order byte; the zeros left are the NUL and the
/// padding.
inline void PackString(const std::string& text, uint32_t* words) {
    for (size_t i = 0; i < text.size(); i++) {
        words[i / 4] |= uint32_t{static_cast<unsigned char>(text[i])} << (8 * (i % 4));
    }
}

/// A copy of an operand list with its hash, computed once: the key of the maps that share an
/// instruction between requests with equal operands. Two keys are equal when their lists hold the
/// same alternatives with equal values in the same order (floats compared as numbers).
class HashedOperandList {
  public:
    explicit HashedOperandList(OperandList operands);

    const OperandList& Operands() const { return operands_; }
    uint64_t HashCode() const { return hash_; }

    bool operator==(const HashedOperandList& other) const {
        return hash_ == other.hash_ && operands_ == other.operands_;
    }

  private:
    OperandList operands_;
    uint64_t hash_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_OPERAND_H_
