// FunctionWords: the functions the printer has printed, as the words of a SPIR-V binary.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "kest/lang/spirv/writer/binary_writer.h"
#include "kest/lang/spirv/writer/instruction.h"
#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::spirv::writer {

/// The functions of a module, each written as the words of its instructions as it is printed:
/// no instruction record is made for a function's instructions, nor walked again to write the
/// binary. A function is begun with its declaration, takes its variables and the instructions of
/// its body in any interleaving, and is ended, which puts its variables at the head of its body,
/// as a function's first block needs them. The words of all the functions ended follow the rest
/// of the module in the binary.
class FunctionWords {
  public:
    FunctionWords() = default;
    FunctionWords(const FunctionWords&) = delete;
    FunctionWords& operator=(const FunctionWords&) = delete;

    /// Begins a function: OpFunction of `declaration` (result type, id, control, function type),
    /// an OpFunctionParameter for each of `params` (type, id), then OpLabel `label`. The body
    /// starts with room for `body_words` words and the variables with room for `variables`.
    void Begin(std::span<const uint32_t> declaration,
               std::span<const uint32_t> params,
               uint32_t label,
               size_t body_words,
               size_t variables);
    /// Ends the current function: its variables, its body and OpFunctionEnd.
    void End();

    /// Whether a function is begun and not ended.
    explicit operator bool() const { return in_function_; }
    /// Whether the current function's body has no instruction yet.
    bool BodyIsEmpty() const { return body_.empty(); }
    /// The number of words in the current function's body.
    size_t BodySize() const { return body_.size(); }
    /// The number of variables of the current function.
    size_t VariableCount() const { return variable_count_; }

    /// Appends the instruction `opcode` of `words` to the body.
    void PushInstruction(uint32_t opcode, std::initializer_list<uint32_t> words) {
        Push(body_, opcode, std::span<const uint32_t>(words.begin(), words.size()));
    }
    void PushInstruction(uint32_t opcode, std::span<const uint32_t> words) {
        Push(body_, opcode, words);
    }
    /// Appends OpVariable of `words` to the variables.
    void PushVariable(std::span<const uint32_t> words) {
        variable_count_++;
        Push(variables_, OpVariable, words);
    }

    /// Makes room for `words` words of functions.
    void Reserve(size_t words) { words_.reserve(words); }
    /// The words of the functions ended.
    const std::vector<uint32_t>& Words() const { return words_; }
    /// The first instruction pushed that has too many words for SPIR-V's word count, which is
    /// left out of the words; none if none had.
    const std::optional<Instruction>& TooLarge() const { return too_large_; }

  private:
    void Push(std::vector<uint32_t>& to, uint32_t opcode, std::span<const uint32_t> words) {
        const size_t count = words.size() + 1;
        if (count > kMaxInstructionWords) [[unlikely]] {
            NoteTooLarge(opcode, words);
            return;
        }
        to.push_back(static_cast<uint32_t>(count) << 16 | (opcode & 0xffff));
        to.insert(to.end(), words.begin(), words.end());
    }
    void NoteTooLarge(uint32_t opcode, std::span<const uint32_t> words);

    std::vector<uint32_t> words_;
    std::vector<uint32_t> body_;
    std::vector<uint32_t> variables_;
    size_t variable_count_ = 0;
    bool in_function_ = false;
    std::optional<Instruction> too_large_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_
