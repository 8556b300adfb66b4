// FunctionWords: the functions the printer has printed, as the words of a SPIR-V binary.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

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

    /// Makes room for `words` words of functions in all.
    void Reserve(size_t words) { words_.reserve(words); }
    /// The words of the functions ended.
    std::span<const uint32_t> Words() const { return words_.Words(); }
    /// The first instruction pushed that has too many words for SPIR-V's word count, which is
    /// left out of the words; none if none had.
    const std::optional<Instruction>& TooLarge() const { return too_large_; }

  private:
    /// Words appended a few at a time: room is made once for the words of an instruction, which
    /// are then written in place, without a call.
    class Buffer {
      public:
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        void clear() { size_ = 0; }
        void reserve(size_t count) {
            if (count > capacity_) {
                Grow(count);
            }
        }
        /// Makes `count` more words, and returns the first, for the caller to write them all.
        uint32_t* Extend(size_t count) {
            if (capacity_ - size_ < count) [[unlikely]] {
                Grow(size_ + count);
            }
            uint32_t* first = words_.get() + size_;
            size_ += count;
            return first;
        }
        void Append(const Buffer& other) {
            if (!other.empty()) {
                std::copy_n(other.words_.get(), other.size_, Extend(other.size_));
            }
        }
        std::span<const uint32_t> Words() const { return {words_.get(), size_}; }

      private:
        /// Makes room for at least `count` words, twice as many as before at the least.
        void Grow(size_t count);

        std::unique_ptr<uint32_t[]> words_;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };

    void Push(Buffer& to, uint32_t opcode, std::span<const uint32_t> words) {
        const size_t count = words.size() + 1;
        if (count > kMaxInstructionWords) [[unlikely]] {
            NoteTooLarge(opcode, words);
            return;
        }
        uint32_t* word = to.Extend(count);
        *word++ = static_cast<uint32_t>(count) << 16 | (opcode & 0xffff);
        for (const uint32_t operand : words) {
            *word++ = operand;
        }
    }
    void NoteTooLarge(uint32_t opcode, std::span<const uint32_t> words);

    Buffer words_;
    Buffer body_;
    Buffer variables_;
    size_t variable_count_ = 0;
    bool in_function_ = false;
    std::optional<Instruction> too_large_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_FUNCTION_WORDS_H_
