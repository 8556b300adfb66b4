// BinaryWriter: serialises a SPIR-V module as the words of a SPIR-V 1.3 binary.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_BINARY_WRITER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_BINARY_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kest/lang/spirv/writer/instruction.h"
#include "kest/lang/spirv/writer/operand.h"

namespace kest::spirv::writer {

class Module;

/// The generator number in the high half of the header's third word. This compiler has no
/// number in the registry of SPIR-V generators, so both roads write 0 there.
inline constexpr uint32_t kGeneratorNumber = 0;

/// The writer versions in the low half of the header's third word, telling the roads apart.
inline constexpr uint32_t kAstWriterVersion = 0;
inline constexpr uint32_t kIrWriterVersion = 1;

/// The most words one instruction can take: its word count has 16 bits.
inline constexpr uint32_t kMaxInstructionWords = 0xffff;

/// Appends the words of a SPIR-V binary: the five-word header, then every instruction as its
/// word count and opcode followed by its operand words. Words are in host byte order. The writer
/// checks only that each instruction can be encoded: one of more than kMaxInstructionWords words
/// is not written, and the writer then keeps a message that says what was too large.
class BinaryWriter {
  public:
    BinaryWriter();
    ~BinaryWriter();

    /// Appends the header: magic number, version 1.3, the generator word, `bound` and schema 0.
    void WriteHeader(uint32_t bound, uint32_t writer_version);

    /// Appends every instruction of `module` in the order of the binary, after making room for
    /// about the whole module. False when an instruction could not be encoded (Error), after which
    /// the words are not a module.
    bool WriteModule(const Module& module);

    /// Appends `instruction`, or, when it takes more than kMaxInstructionWords words, appends
    /// nothing, keeps the message and returns false.
    bool WriteInstruction(const Instruction& instruction);
    void WriteOperand(const Operand& operand);

    /// Why the first instruction that could not be encoded was refused; empty when none was.
    const std::string& Error() const { return error_; }

    const std::vector<uint32_t>& Result() const { return words_; }
    std::vector<uint32_t>& Result() { return words_; }

  private:
    std::vector<uint32_t> words_;
    std::string error_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_BINARY_WRITER_H_
