// OperandWords: the operand words of one instruction, gathered in place while the printer makes
// them.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_OPERAND_WORDS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_OPERAND_WORDS_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace kest::spirv::writer {

/// The operand words of one instruction, in order, for an instruction record to copy. The printer
/// makes one for almost every instruction it writes, and calls out to look ids up between the
/// words, so it is kept to what that needs: the words of most instructions in the object itself,
/// filled with one test of the count against a constant, and those of the rare longer ones, from
/// the first word past that room on, all on the heap.
class OperandWords {
  public:
    /// The words kept in the object.
    static constexpr size_t kInlineWords = 12;

    OperandWords() = default;
    OperandWords(std::initializer_list<uint32_t> words) {
        if (words.size() <= kInlineWords) [[likely]] {
            // A copy of a list whose length the caller fixes: a few stores.
            std::copy(words.begin(), words.end(), inline_);
            size_ = words.size();
            return;
        }
        for (uint32_t word : words) {
            Push(word);
        }
    }
    OperandWords(const OperandWords&) = delete;
    OperandWords& operator=(const OperandWords&) = delete;

    /// Appends `word`.
    void Push(uint32_t word) {
        if (size_ < kInlineWords) [[likely]] {
            inline_[size_++] = word;
            return;
        }
        PushOnHeap(word);
    }

    /// Appends the characters of `text` as a string operand is written: four to a word, the
    /// first in the lowest-order byte, then a NUL and zero padding.
    void PushString(std::string_view text) {
        const size_t full = text.size() / 4;
        if (size_ + full + 1 > kInlineWords) [[unlikely]] {
            PushStringOnHeap(text);
            return;
        }
        // The names of most values fit the words kept in place, with no call.
        for (size_t i = 0; i < full; i++) {
            inline_[size_++] = WordOf(text.data() + 4 * i);
        }
        uint32_t last = 0;
        for (size_t i = 4 * full; i < text.size(); i++) {
            last |= uint32_t{static_cast<uint8_t>(text[i])} << (8 * (i % 4));
        }
        inline_[size_++] = last;
    }

    size_t Length() const { return size_; }

    /// Drops every word.
    void Clear() {
        size_ = 0;
        heap_.clear();
    }

    /// The word at `index`, which must be less than Length().
    uint32_t& operator[](size_t index) { return Data()[index]; }

    /// The words, valid until the next Push.
    std::span<const uint32_t> Words() const { return {Data(), size_}; }

  private:
    uint32_t* Data() { return size_ <= kInlineWords ? inline_ : heap_.data(); }
    const uint32_t* Data() const { return size_ <= kInlineWords ? inline_ : heap_.data(); }
    /// Push past the words kept in place: moves them to the heap at the first.
    void PushOnHeap(uint32_t word);
    /// PushString past the words kept in place.
    void PushStringOnHeap(std::string_view text);
    /// The four characters at `chars`, the first in the lowest-order byte.
    static uint32_t WordOf(const char* chars) {
        uint32_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&word, chars, 4);
        } else {
            for (int i = 0; i < 4; i++) {
                word |= uint32_t{static_cast<uint8_t>(chars[i])} << (8 * i);
            }
        }
        return word;
    }

    uint32_t inline_[kInlineWords];
    size_t size_ = 0;
    /// Every word, once there are more than kInlineWords.
    std::vector<uint32_t> heap_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_OPERAND_WORDS_H_
