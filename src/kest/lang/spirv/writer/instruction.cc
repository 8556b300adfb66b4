// Instruction records: the operand words and the longest string, kept for messages.

#include "kest/lang/spirv/writer/instruction.h"

#include <bit>

namespace kest::spirv::writer {

namespace {

template <typename OPERANDS>
size_t WordsOf(const OPERANDS& operands) {
    size_t count = 0;
    for (const Operand& operand : operands) {
        count += OperandWordCount(operand);
    }
    return count;
}

}  // namespace

Instruction::Instruction(uint32_t opcode, std::initializer_list<Operand> operands)
    : opcode_(opcode), operand_count_(static_cast<uint32_t>(operands.size())) {
    words_.Reserve(WordsOf(operands));
    for (const Operand& operand : operands) {
        Append(operand);
    }
}

Instruction::Instruction(uint32_t opcode, const OperandList& operands)
    : opcode_(opcode), operand_count_(static_cast<uint32_t>(operands.size())) {
    words_.Reserve(WordsOf(operands));
    for (const Operand& operand : operands) {
        Append(operand);
    }
}

void Instruction::Append(const Operand& operand) {
    if (const auto* number = std::get_if<uint32_t>(&operand)) [[likely]] {
        words_.Push(*number);
    } else if (const auto* real = std::get_if<float>(&operand)) {
        // The bits as they are: the sign of a zero and the payload of a NaN are kept.
        words_.Push(std::bit_cast<uint32_t>(*real));
    } else {
        const std::string& text = std::get<std::string>(operand);
        const size_t start = words_.Length();
        if (longest_string_size_ == 0 || text.size() > longest_string_size_) {
            longest_string_word_ = static_cast<uint32_t>(start);
            longest_string_size_ = static_cast<uint32_t>(text.size());
        }
        words_.Resize(start + OperandWordCount(operand));
        PackString(text, words_.begin() + start);
    }
}

std::string Instruction::LongestString() const {
    std::string text;
    text.reserve(longest_string_size_);
    for (uint32_t i = 0; i < longest_string_size_; i++) {
        text += static_cast<char>((words_[longest_string_word_ + i / 4] >> (8 * (i % 4))) & 0xff);
    }
    return text;
}

}  // namespace kest::spirv::writer
