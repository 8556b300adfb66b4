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
#include "kest/lang/spirv/writer/spirv_enums.def"
#undef KEST_SPIRV_OP
#undef KEST_SPIRV_ENUMERANT
        default:
            return "opcode " + std::to_string(opcode);
    }
}

/// What makes `instruction` large, as a reader of the shader would name it: its longest string,
/// or its constituents, arguments or operands.
std::string WhatIsTooLarge(const Instruction& instruction) {
    const size_t operand_count = instruction.OperandCount();
    const std::string longest = instruction.LongestString();
    if (!longest.empty() && (longest.size() + 4) / 4 > operand_count) {
        constexpr size_t kShown = 32;
        return "a string of " + std::to_string(longest.size()) + " characters (\"" +
               longest.substr(0, kShown) + (longest.size() > kShown ? "...\")" : "\")");
    }
    // The operands before the list that grew: result type and result id, or the callee.
    const auto list = [&](size_t before, const char* what, const char* items) {
        const size_t count = operand_count > before ? operand_count - before : 0;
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
    // Each record knows its word count, so the words are sized once and filled in place; the
    // size is cut back to what was written.
    const size_t start = words_.size();
    words_.resize(start + module.TotalSize());
    uint32_t* const first = words_.data() + start;
    uint32_t* const end = words_.data() + words_.size();
    uint32_t* cursor = first;
    bool written = true;
    module.Iterate([&](const Instruction& instruction) {
        if (!written) {
            return;
        }
        const uint32_t count = instruction.WordCount();
        if (count > kMaxInstructionWords) [[unlikely]] {
            written = WriteInstruction(instruction);  // Keeps the message, appends nothing.
            return;
        }
        if (count > static_cast<size_t>(end - cursor)) [[unlikely]] {
            if (error_.empty()) {
                error_ = "the module's instructions take more words than it counted";
            }
            written = false;
            return;
        }
        *cursor++ = count << 16 | (instruction.Opcode() & 0xffff);
        for (uint32_t word : instruction.Words()) {
            *cursor++ = word;
        }
    });
    words_.resize(start + static_cast<size_t>(cursor - first));
    return written;
}

bool BinaryWriter::WriteInstruction(const Instruction& instruction) {
    const uint32_t count = instruction.WordCount();
    if (count > kMaxInstructionWords) [[unlikely]] {
        if (error_.empty()) {
            error_ = OpcodeName(instruction.Opcode()) + " for " + WhatIsTooLarge(instruction) +
                     " takes " + std::to_string(count) + " words, more than the " +
                     std::to_string(kMaxInstructionWords) + " a SPIR-V instruction can hold";
        }
        return false;
    }
    words_.push_back(count << 16 | (instruction.Opcode() & 0xffff));
    words_.insert(words_.end(), instruction.Words().begin(), instruction.Words().end());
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
        // The NUL and the zero padding are the fresh zero words.
        const size_t start = words_.size();
        words_.resize(start + OperandWordCount(operand), 0);
        PackString(text, words_.data() + start);
    }
}

}  // namespace kest::spirv::writer
