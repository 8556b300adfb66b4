// Function records and their word counts.

#include "kest/lang/spirv/writer/function.h"

#include <utility>

namespace kest::spirv::writer {

Function::Function() : word_count_(declaration_.WordCount() + 3) {}

Function::Function(Instruction declaration, uint32_t label, std::vector<Instruction> params)
    : declaration_(std::move(declaration)), label_(label), params_(std::move(params)) {
    // The first block's OpLabel takes two words and OpFunctionEnd one.
    word_count_ = declaration_.WordCount() + 3;
    for (const Instruction& param : params_) {
        word_count_ += param.WordCount();
    }
}

}  // namespace kest::spirv::writer
