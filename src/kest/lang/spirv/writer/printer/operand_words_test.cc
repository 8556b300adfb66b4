// Tests of the operand words the printer gathers for one instruction.

#include "kest/lang/spirv/writer/printer/operand_words.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/instruction.h"

namespace kest::spirv::writer {
namespace {

TEST(OperandWordsTest, KeepsEveryWordInOrderAcrossTheMoveToTheHeap) {
    // Totals (the two first words and `count` more) either side of the room kept in place, and
    // far past it.
    constexpr size_t kRoom = OperandWords::kInlineWords;
    for (size_t count : {size_t{0}, size_t{1}, kRoom - 3, kRoom - 2, kRoom - 1, size_t{1000}}) {
        SCOPED_TRACE(count);
        OperandWords words{7, 8};
        std::vector<uint32_t> expected{7, 8};
        for (uint32_t i = 0; i < count; i++) {
            words.Push(100 + i);
            expected.push_back(100 + i);
        }
        // A word rewritten after all are in, as the printer rewrites the leading ones.
        words[1] = 9;
        expected[1] = 9;
        ASSERT_EQ(words.Length(), expected.size());
        EXPECT_EQ(std::vector<uint32_t>(words.Words().begin(), words.Words().end()), expected);
    }
}

TEST(OperandWordsTest, AListLongerThanTheRoomIsKeptWhole) {
    OperandWords words{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    ASSERT_GT(words.Length(), OperandWords::kInlineWords);
    words.Push(15);
    std::vector<uint32_t> expected;
    for (uint32_t i = 1; i <= 15; i++) {
        expected.push_back(i);
    }
    EXPECT_EQ(std::vector<uint32_t>(words.Words().begin(), words.Words().end()), expected);
}

TEST(OperandWordsTest, AStringTakesTheWordsOfAStringOperand) {
    // Lengths either side of a word's end, texts that fill the room kept in place or pass it
    // with the string or with words before it, and one far past it; each after one or eleven
    // words already in.
    constexpr size_t kRoom = OperandWords::kInlineWords;
    for (size_t before : {size_t{1}, kRoom - 1}) {
        for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{7},
                              size_t{8}, 4 * (kRoom - 2) - 1, 4 * (kRoom - 1), size_t{1001}}) {
            SCOPED_TRACE(testing::Message() << before << " words, then " << length << " chars");
            std::string text;
            for (size_t i = 0; i < length; i++) {
                text += static_cast<char>('a' + i % 26);
            }
            OperandWords words;
            OperandList operands;
            for (uint32_t i = 0; i < before; i++) {
                words.Push(i);
                operands.emplace_back(i);
            }
            words.PushString(text);
            words.Push(77);
            operands.emplace_back(text);
            operands.emplace_back(77u);
            // The module model packs a string operand itself: both make the same words.
            const Instruction expected(0, operands);
            EXPECT_EQ(std::vector<uint32_t>(words.Words().begin(), words.Words().end()),
                      std::vector<uint32_t>(expected.Words().begin(), expected.Words().end()));
        }
    }
}

}  // namespace
}  // namespace kest::spirv::writer
