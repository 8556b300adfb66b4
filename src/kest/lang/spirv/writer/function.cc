// Function records and their word counts.

#include "kest/lang/spirv/writer/function.h"

#include <utility>

namespace kest::spirv::writer {

Function::Function() = default;

Function::Function(Instruction declaration, uint32_t label, std::vector<Instruction> params)
    : declaration_(std::move(declaration)), label_(label), params_(std::move(params)) {}

uint32_t Function::WordCount() const {
    // The first block's OpLabel takes two words and OpFunctionEnd one.
    uint32_t count = declaration_.WordCount() + 3;
    for (const auto* list : {&params_, &variables_, &instructions_}) {
        for (const Instruction& instruction : *list) {
            count += instruction.WordCount();
        }
    }
    return count;
}

}  // namespace kest::spirv::writer
