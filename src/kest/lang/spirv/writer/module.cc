// Module: capability and extension declarations, and the module's size in words.

#include "kest/lang/spirv/writer/module.h"

#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::spirv::writer {

// Declares capabilities and extensions at most once each, and measures the module as it will be
// written. Both size methods walk the same nine section lists and then the functions, so a new
// section must be added to both of them and to Iterate in the header, or the sizes stop matching
// the output. A sum does not depend on order, so the types may stand before the annotations here
// although Iterate visits them after.
Module::Module() = default;
Module::~Module() = default;

void Module::PushCapability(uint32_t capability) {
    // Add is true only for a value new to the set, so the list keeps the order of first
    // declaration.
    if (capability_set_.Add(capability)) {
        capabilities_.emplace_back(OpCapability, std::initializer_list<Operand>{capability});
    }
}

void Module::PushExtension(std::string_view extension) {
    if (extension_set_.Add(std::string(extension))) {
        extensions_.emplace_back(OpExtension,
                                 std::initializer_list<Operand>{std::string(extension)});
    }
}

uint32_t Module::TotalSize() const {
    uint32_t size = 5;  // The header.
    for (const auto* list : {&capabilities_, &extensions_, &ext_imports_, &memory_model_,
                             &entry_points_, &execution_modes_, &debug_, &types_, &annotations_}) {
        for (const Instruction& instruction : *list) {
            size += instruction.WordCount();
        }
    }
    for (const Function& function : functions_) {
        size += function.WordCount();
    }
    return size;
}

size_t Module::InstructionCount() const {
    size_t count = 0;
    for (const auto* list : {&capabilities_, &extensions_, &ext_imports_, &memory_model_,
                             &entry_points_, &execution_modes_, &debug_, &types_, &annotations_}) {
        count += list->size();
    }
    for (const Function& function : functions_) {
        // The declaration, the first block's OpLabel and OpFunctionEnd.
        count += 3 + function.Params().size() + function.Variables().size() +
                 function.Instructions().size();
    }
    return count;
}

}  // namespace kest::spirv::writer
