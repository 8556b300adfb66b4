// BinaryWriter: the header, the instruction words and the operand encodings of SPIR-V.

#include "kest/lang/spirv/writer/binary_writer.h"

#include <bit>
#include <string>

#include "kest/lang/spirv/writer/module.h"

namespace kest::spirv::writer {
namespace {

constexpr uint32_t kMagicNumber = 0x07230203;
constexpr uint32_t kVersion1_3 = 0x00010300;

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

void BinaryWriter::WriteModule(const Module& module) {
    // The size counts the header too, so a module written after its header fits exactly.
    words_.reserve(module.TotalSize());
    module.Iterate([this](const Instruction& instruction) { WriteInstruction(instruction); });
}

void BinaryWriter::WriteInstruction(const Instruction& instruction) {
    // The first word takes the word count, known once the operands are written.
    const size_t start = words_.size();
    words_.push_back(0);
    for (const Operand& operand : instruction.Operands()) {
        WriteOperand(operand);
    }
    const auto count = static_cast<uint32_t>(words_.size() - start);
    words_[start] = count << 16 | (instruction.Opcode() & 0xffff);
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
