// Instruction records: the operand words and the longest string, kept for messages.

#include "kest/lang/spirv/writer/instruction.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kest::spirv::writer {

// Stores an instruction's operand words in a small array inside the record or, past six words, in
// a heap array that the record owns. The size set here decides which of the two Data() reads, so
// size and storage must change together. Constructors get room here and then fill it; moves take
// over the heap array and copy the inline one. An earlier heap array is not released here, so the
// call belongs on a freshly constructed record.
uint32_t* Instruction::Allocate(uint32_t size) {
    size_ = size;
    if (size > kInlineWords) {
        heap_ = new uint32_t[size]();
        return heap_;
    }
    return inline_;
}

Instruction::Instruction(uint32_t opcode, std::span<const uint32_t> words)
    : opcode_(opcode), operand_count_(static_cast<uint32_t>(words.size())) {
    uint32_t* data = Allocate(static_cast<uint32_t>(words.size()));
    std::copy(words.begin(), words.end(), data);
}

Instruction::Instruction(uint32_t opcode, std::span<const Operand> operands)
    : opcode_(opcode), operand_count_(static_cast<uint32_t>(operands.size())) {
    // Counting comes first so that the storage is allocated once, at its final size, before any
    // operand is written.
    size_t count = 0;
    for (const Operand& operand : operands) {
        count += OperandWordCount(operand);
    }
    uint32_t* word = Allocate(static_cast<uint32_t>(count));
    uint32_t* const start = word;
    for (const Operand& operand : operands) {
        if (const auto* number = std::get_if<uint32_t>(&operand)) [[likely]] {
            *word++ = *number;
        } else if (const auto* real = std::get_if<float>(&operand)) {
            // The bits as they are: the sign of a zero and the payload of a NaN are kept.
            *word++ = std::bit_cast<uint32_t>(*real);
        } else {
            const std::string& text = std::get<std::string>(operand);
            // The strict comparison keeps the first of equally long strings. For the operands 5,
            // "ab", "main" the words start at 0, 1 and 2, so the record ends with word 2 and size
            // 4.
            if (longest_string_size_ == 0 || text.size() > longest_string_size_) {
                longest_string_word_ = static_cast<uint32_t>(word - start);
                longest_string_size_ = static_cast<uint32_t>(text.size());
            }
            PackString(text, word);
            word += OperandWordCount(operand);
        }
    }
}

Instruction::Instruction(const Instruction& other)
    : opcode_(other.opcode_),
      operand_count_(other.operand_count_),
      longest_string_word_(other.longest_string_word_),
      longest_string_size_(other.longest_string_size_) {
    uint32_t* data = Allocate(other.size_);
    std::copy(other.Words().begin(), other.Words().end(), data);
}

Instruction::Instruction(Instruction&& other) noexcept
    : opcode_(other.opcode_),
      operand_count_(other.operand_count_),
      longest_string_word_(other.longest_string_word_),
      longest_string_size_(other.longest_string_size_),
      size_(other.size_),
      heap_(std::exchange(other.heap_, nullptr)) {
    std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
    // With size zero the source reads its inline array again, not the heap pointer it has just
    // given up.
    other.size_ = 0;
    other.operand_count_ = 0;
    other.longest_string_size_ = 0;
}

Instruction& Instruction::operator=(const Instruction& other) {
    if (this != &other) {
        // Copying before anything is released leaves this record intact if the allocation throws.
        Instruction copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Instruction& Instruction::operator=(Instruction&& other) noexcept {
    if (this != &other) {
        // The old array must go before its pointer is overwritten; for inline records the pointer
        // is null and this does nothing.
        delete[] heap_;
        opcode_ = other.opcode_;
        operand_count_ = std::exchange(other.operand_count_, 0);
        longest_string_word_ = other.longest_string_word_;
        longest_string_size_ = std::exchange(other.longest_string_size_, 0);
        size_ = std::exchange(other.size_, 0);
        heap_ = std::exchange(other.heap_, nullptr);
        std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
    }
    return *this;
}

Instruction::~Instruction() {
    delete[] heap_;
}

// Operand kinds and counts are not compared: the float 1.0 equals the number 0x3f800000.
bool Instruction::operator==(const Instruction& other) const {
    const std::span<const uint32_t> words = Words();
    const std::span<const uint32_t> other_words = other.Words();
    return opcode_ == other.opcode_ &&
           std::equal(words.begin(), words.end(), other_words.begin(), other_words.end());
}

std::string Instruction::LongestString() const {
    std::string text;
    text.reserve(longest_string_size_);
    const uint32_t* words = Data();
    for (uint32_t i = 0; i < longest_string_size_; i++) {
        // Character 5, for example, is bits 8 to 15 of the string's second word.
        text += static_cast<char>((words[longest_string_word_ + i / 4] >> (8 * (i % 4))) & 0xff);
    }
    return text;
}

}  // namespace kest::spirv::writer
