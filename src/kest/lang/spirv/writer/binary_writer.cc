// BinaryWriter: the header, the instruction words and the operand encodings of SPIR-V.

#include "kest/lang/spirv/writer/binary_writer.h"

#include <bit>
#include <string>

#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::spirv::writer {
namespace {

constexpr uint32_t kMagicNumber = 0x07230203;
constexpr uint32_t kVersion1_3 = 0x00010300;

/// The name of an opcode the writer emits, for messages.
std::string OpcodeName(uint32_t opcode) {
    switch (opcode) {
#define KEST_SPIRV_OP(name, value) \
    case value:                    \
        return "Op" #name;
#define KEST_SPIRV_ENUMERANT(kind, name, value)
#define KEST_SPIRV_GLSL(name, value)
#include "kest/lang/spirv/writer/spirv_enums.def"
#undef KEST_SPIRV_OP
#undef KEST_SPIRV_ENUMERANT
#undef KEST_SPIRV_GLSL
        default:
            return "opcode " + std::to_string(opcode);
    }
}

/// What makes `instruction` large, as a reader of the shader would name it: its longest string,
/// or its constituents, arguments or operands.
std::string WhatIsTooLarge(const Instruction& instruction) {
    const OperandList& operands = instruction.Operands();
    const std::string* longest = nullptr;
    for (const Operand& operand : operands) {
        if (const auto* text = std::get_if<std::string>(&operand)) {
            if (longest == nullptr || text->size() > longest->size()) {
                longest = text;
            }
        }
    }
    if (longest != nullptr && OperandWordCount(*longest) > operands.size()) {
        constexpr size_t kShown = 32;
        return "a string of " + std::to_string(longest->size()) + " characters (\"" +
               longest->substr(0, kShown) + (longest->size() > kShown ? "...\")" : "\")");
    }
    // The operands before the list that grew: result type and result id, or the callee.
    const auto list = [&](size_t before, const char* what, const char* items) {
        const size_t count = operands.size() > before ? operands.size() - before : 0;
        return std::string(what) + " of " + std::to_string(count) + " " + items;
    };
    switch (instruction.Opcode()) {
        case OpConstantComposite:
        case OpSpecConstantComposite:
            return list(2, "a constant composite", "constituents");
        case OpCompositeConstruct:
            return list(2, "a composite construction", "constituents");
        case OpTypeStruct:
            return list(1, "a structure", "members");
        case OpFunctionCall:
            return list(3, "a call", "arguments");
        default:
            return list(0, "an instruction", "operands");
    }
}

}  // namespace

BinaryWriter::BinaryWriter() = default;
BinaryWriter::~BinaryWriter() = default;

void BinaryWriter::WriteHeader(uint32_t bound, uint32_t writer_version) {
    words_.push_back(kMagicNumber);
    words_.push_back(kVersion1_3);
    words_.push_back(kGeneratorNumber << 16 | (writer_version & 0xffff));
    words_.push_back(bound);
    words_.push_back(0);  // Schema.
}

bool BinaryWriter::WriteModule(const Module& module) {
    // Most instructions take three to five words. Counting the words exactly would read every
    // operand twice; a vector that grows a few times more costs less.
    words_.reserve(words_.size() + module.InstructionCount() * 4);
    bool written = true;
    module.Iterate([&](const Instruction& instruction) {
        if (written) {
            written = WriteInstruction(instruction);
        }
    });
    return written;
}

bool BinaryWriter::WriteInstruction(const Instruction& instruction) {
    const OperandList& operands = instruction.Operands();
    size_t count = 1;
    for (const Operand& operand : operands) {
        count += OperandWordCount(operand);
    }
    if (count > kMaxInstructionWords) [[unlikely]] {
        if (error_.empty()) {
            error_ = OpcodeName(instruction.Opcode()) + " for " + WhatIsTooLarge(instruction) +
                     " takes " + std::to_string(count) + " words, more than the " +
                     std::to_string(kMaxInstructionWords) + " a SPIR-V instruction can hold";
        }
        return false;
    }
    // The words are sized once and filled in place; strings rely on the fresh words being zero.
    const size_t start = words_.size();
    words_.resize(start + count, 0);
    uint32_t* word = words_.data() + start;
    *word++ = static_cast<uint32_t>(count) << 16 | (instruction.Opcode() & 0xffff);
    for (const Operand& operand : operands) {
        if (const auto* number = std::get_if<uint32_t>(&operand)) [[likely]] {
            *word++ = *number;
        } else if (const auto* real = std::get_if<float>(&operand)) {
            *word++ = std::bit_cast<uint32_t>(*real);
        } else {
            const std::string& text = std::get<std::string>(operand);
            for (size_t i = 0; i < text.size(); i++) {
                word[i / 4] |= uint32_t{static_cast<unsigned char>(text[i])} << (8 * (i % 4));
            }
            word += OperandWordCount(operand);
        }
    }
    return true;
}

void BinaryWriter::WriteOperand(const Operand& operand) {
    if (const auto* number = std::get_if<uint32_t>(&operand)) {
        words_.push_back(*number);
    } else if (const auto* real = std::get_if<float>(&operand)) {
        // The bits as they are: the sign of a zero and the payload of a NaN are kept.
        words_.push_back(std::bit_cast<uint32_t>(*real));
    } else {
        const std::string& text = std::get<std::string>(operand);
        // Four characters to a word, the first in the lowest-order byte, then the NUL and the
        // zero padding that the fresh zero words already hold.
        const size_t start = words_.size();
        words_.resize(start + OperandWordCount(operand), 0);
        for (size_t i = 0; i < text.size(); i++) {
            words_[start + i / 4] |= uint32_t{static_cast<unsigned char>(text[i])} << (8 * (i % 4));
        }
    }
}

}  // namespace kest::spirv::writer
