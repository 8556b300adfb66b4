// OperandWords: the operand words of one instruction, gathered in place while the printer makes
// them.

#include "kest/lang/spirv/writer/printer/operand_words.h"

namespace kest::spirv::writer {

void OperandWords::PushOnHeap(uint32_t word) {
    if (size_ == kInlineWords) {
        heap_.assign(inline_, inline_ + kInlineWords);
    }
    heap_.push_back(word);
    size_++;
}

}  // namespace kest::spirv::writer
