// FunctionWords: the functions the printer has printed, as the words of a SPIR-V binary.

#include "kest/lang/spirv/writer/printer/function_words.h"

#include <utility>

namespace kest::spirv::writer {

// Begin writes a function's head straight to words_, while its variables and body gather in two
// scratch buffers that End appends in that order. The scratch buffers keep their storage between
// functions, and a second Begin without an End drops what they hold.
void FunctionWords::Begin(std::span<const uint32_t> declaration,
                          std::span<const uint32_t> params,
                          uint32_t label,
                          size_t body_words,
                          size_t variables) {
    in_function_ = true;
    body_.clear();
    body_.reserve(body_words);
    variables_.clear();
    // OpVariable takes four or five words.
    variables_.reserve(5 * variables);
    variable_count_ = 0;
    Push(words_, OpFunction, declaration);
    // Testing i + 1 keeps each pair in range and lets an empty span through: 1 < 0 is false.
    for (size_t i = 0; i + 1 < params.size(); i += 2) {
        Push(words_, OpFunctionParameter, params.subspan(i, 2));
    }
    const uint32_t label_words[] = {label};
    Push(words_, OpLabel, label_words);
}

void FunctionWords::End() {
    words_.Append(variables_);
    words_.Append(body_);
    Push(words_, OpFunctionEnd, {});
    in_function_ = false;
}

void FunctionWords::Buffer::Grow(size_t count) {
    // At capacity 8, a need for 9 words gives 16, and a need for 40 gives 40.
    const size_t capacity = std::max(count, 2 * capacity_);
    std::unique_ptr<uint32_t[]> words(new uint32_t[capacity]);
    if (size_ != 0) {
        std::copy_n(words_.get(), size_, words.get());
    }
    words_ = std::move(words);
    capacity_ = capacity;
}

void FunctionWords::NoteTooLarge(uint32_t opcode, std::span<const uint32_t> words) {
    // Nothing resets this between functions, so the first one recorded stands for the whole
    // module.
    if (!too_large_) {
        too_large_.emplace(opcode, words);
    }
}

}  // namespace kest::spirv::writer
