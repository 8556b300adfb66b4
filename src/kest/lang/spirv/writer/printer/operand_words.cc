// OperandWords: the operand words of one instruction, gathered in place while the printer makes
// them.

#include "kest/lang/spirv/writer/printer/operand_words.h"

namespace kest::spirv::writer {

void OperandWords::PushStringOnHeap(std::string_view text) {
    const size_t full = text.size() / 4;
    for (size_t i = 0; i < full; i++) {
        Push(WordOf(text.data() + 4 * i));
    }
    uint32_t last = 0;
    for (size_t i = 4 * full; i < text.size(); i++) {
        last |= uint32_t{static_cast<uint8_t>(text[i])} << (8 * (i % 4));
    }
    Push(last);
}

void OperandWords::PushOnHeap(uint32_t word) {
    if (size_ == kInlineWords) {
        heap_.assign(inline_, inline_ + kInlineWords);
    }
    heap_.push_back(word);
    size_++;
}

}  // namespace kest::spirv::writer
