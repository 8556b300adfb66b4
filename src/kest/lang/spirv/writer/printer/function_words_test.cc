// Tests of the words the printer writes its functions as.

#include "kest/lang/spirv/writer/printer/function_words.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::spirv::writer {
namespace {

/// The first word of an instruction of `count` words.
constexpr uint32_t Head(uint32_t count, uint32_t opcode) {
    return count << 16 | opcode;
}

TEST(FunctionWordsTest, WritesEachFunctionWithItsVariablesAheadOfItsBody) {
    FunctionWords functions;
    EXPECT_FALSE(functions);
    const uint32_t declaration[] = {1, 2, 0, 3};
    const uint32_t params[] = {4, 5, 6, 7};
    functions.Begin(declaration, params, 8, 0, 0);
    EXPECT_TRUE(functions);
    EXPECT_TRUE(functions.BodyIsEmpty());
    functions.PushInstruction(OpReturn, {});
    // A variable pushed after the body's first instruction still heads the function's block.
    const uint32_t variable[] = {9, 10, 7};
    functions.PushVariable(variable);
    functions.PushInstruction(OpIAdd, {1, 11, 12, 13});
    EXPECT_FALSE(functions.BodyIsEmpty());
    EXPECT_EQ(functions.BodySize(), 6u);
    EXPECT_EQ(functions.VariableCount(), 1u);
    functions.End();
    EXPECT_FALSE(functions);
    // A second function, without parameters or variables, follows the first.
    functions.Begin(declaration, {}, 14, 0, 0);
    EXPECT_TRUE(functions.BodyIsEmpty());
    EXPECT_EQ(functions.VariableCount(), 0u);
    functions.PushInstruction(OpUnreachable, {});
    functions.End();

    const std::vector<uint32_t> expected{
        Head(5, OpFunction),
        1,
        2,
        0,
        3,  //
        Head(3, OpFunctionParameter),
        4,
        5,  //
        Head(3, OpFunctionParameter),
        6,
        7,  //
        Head(2, OpLabel),
        8,  //
        Head(4, OpVariable),
        9,
        10,
        7,                  //
        Head(1, OpReturn),  //
        Head(5, OpIAdd),
        1,
        11,
        12,
        13,                      //
        Head(1, OpFunctionEnd),  //
        Head(5, OpFunction),
        1,
        2,
        0,
        3,  //
        Head(2, OpLabel),
        14,                      //
        Head(1, OpUnreachable),  //
        Head(1, OpFunctionEnd),
    };
    EXPECT_EQ(std::vector<uint32_t>(functions.Words().begin(), functions.Words().end()), expected);
    EXPECT_FALSE(functions.TooLarge());
}

TEST(FunctionWordsTest, LeavesOutAndKeepsTheFirstInstructionTooLargeToEncode) {
    FunctionWords functions;
    const uint32_t declaration[] = {1, 2, 0, 3};
    functions.Begin(declaration, {}, 4, 0, 0);
    // 65,535 words in all is the most an instruction holds; one more is too many.
    const std::vector<uint32_t> largest(kMaxInstructionWords - 1, 5);
    const std::vector<uint32_t> too_large(kMaxInstructionWords, 6);
    const std::vector<uint32_t> also_too_large(kMaxInstructionWords + 1, 7);
    functions.PushInstruction(OpCompositeConstruct, largest);
    functions.PushInstruction(OpCompositeConstruct, too_large);
    functions.PushInstruction(OpFunctionCall, also_too_large);
    functions.End();

    ASSERT_TRUE(functions.TooLarge());
    EXPECT_EQ(functions.TooLarge()->Opcode(), OpCompositeConstruct);
    EXPECT_EQ(functions.TooLarge()->WordCount(), kMaxInstructionWords + 1);
    // The declaration, the label, the largest instruction and the end.
    EXPECT_EQ(functions.Words().size(), 5u + 2u + kMaxInstructionWords + 1u);
    EXPECT_EQ(functions.Words()[7], Head(kMaxInstructionWords, OpCompositeConstruct));
}

}  // namespace
}  // namespace kest::spirv::writer
