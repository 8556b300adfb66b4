// Module and Function: sections, de-duplication, layout order and sizes.

#include "kest/lang/spirv/writer/module.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"

namespace kest::spirv::writer {
namespace {

// Checks the order in which Module and Function hand out instructions, the single declaration of
// capabilities and extensions, the word and instruction counts, and the equality and hash of
// operand lists. Opcodes flattens a module through Iterate, so a layout test can compare a plain
// list of opcodes whatever order the pushes came in. Each test builds its own objects and shares
// no state with the others.
std::vector<uint32_t> Opcodes(const Module& module) {
    std::vector<uint32_t> opcodes;
    module.Iterate(
        [&](const Instruction& instruction) { opcodes.push_back(instruction.Opcode()); });
    return opcodes;
}

TEST(ModuleTest, NewModule) {
    Module module;
    EXPECT_TRUE(Opcodes(module).empty());
    EXPECT_EQ(module.TotalSize(), 5u);
    EXPECT_EQ(module.NextId(), 1u);
    // The bound is 2 only because NextId has just handed out 1; before that call it was 1.
    EXPECT_EQ(module.IdBound(), 2u);
}

TEST(ModuleTest, CapabilitiesAndExtensionsAreDeclaredOnceInFirstOrder) {
    Module module;
    module.PushCapability(CapabilityShader);
    module.PushCapability(CapabilityFloat16);
    // The repeat comes after a different capability, so appending it again or moving the first
    // entry would both show up below.
    module.PushCapability(CapabilityShader);
    module.PushExtension("SPV_KHR_integer_dot_product");
    module.PushExtension("SPV_KHR_integer_dot_product");
    ASSERT_EQ(module.Capabilities().size(), 2u);
    EXPECT_EQ(module.Capabilities()[0].Words()[0], CapabilityShader);
    EXPECT_EQ(module.Capabilities()[1].Words()[0], CapabilityFloat16);
    EXPECT_EQ(module.Extensions().size(), 1u);
}

TEST(ModuleTest, StringOperandsTakeRoomForTheirTerminator) {
    // The count is (n + 4) / 4 in whole numbers: 0 characters give 4 / 4 = 1, 3 give 7 / 4 = 1, 4
    // give 8 / 4 = 2, 7 give 11 / 4 = 2 and 8 give 12 / 4 = 3.
    EXPECT_EQ(OperandWordCount(Operand{std::string()}), 1u);
    EXPECT_EQ(OperandWordCount(Operand{std::string("abc")}), 1u);
    EXPECT_EQ(OperandWordCount(Operand{std::string("abcd")}), 2u);
    EXPECT_EQ(OperandWordCount(Operand{std::string("abcdefg")}), 2u);
    EXPECT_EQ(OperandWordCount(Operand{std::string("abcdefgh")}), 3u);
    EXPECT_EQ(OperandWordCount(Operand{1.5f}), 1u);
    // One word for the opcode and length, one for the id and two for the four characters with
    // their NUL.
    EXPECT_EQ(Instruction(OpName, {1u, std::string("main")}).WordCount(), 4u);
}

TEST(ModuleTest, AnnotationsComeBeforeTypes) {
    Module module;
    // The type is pushed first and must come out last, so the test passes only if the section, not
    // the time of the push, decides the place.
    module.PushType(OpTypeVoid, {1u});
    module.PushAnnotation(OpDecorate, {2u, DecorationBlock});
    module.PushDebug(OpName, {1u, std::string("v")});
    module.PushCapability(CapabilityShader);
    module.PushExecutionMode(OpExecutionMode, {3u, ExecutionModeOriginUpperLeft});
    module.PushEntryPoint(OpEntryPoint, {ExecutionModelFragment, 3u, std::string("f")});
    module.PushMemoryModel(OpMemoryModel, {AddressingModelLogical, MemoryModelGLSL450});
    module.PushExtInstImport(OpExtInstImport, {4u, std::string("GLSL.std.450")});
    module.PushExtension("SPV_KHR_integer_dot_product");
    EXPECT_EQ(Opcodes(module), (std::vector<uint32_t>{OpCapability, OpExtension, OpExtInstImport,
                                                      OpMemoryModel, OpEntryPoint, OpExecutionMode,
                                                      OpName, OpDecorate, OpTypeVoid}));
    EXPECT_EQ(module.InstructionCount(), 9u);
}

TEST(ModuleTest, FunctionsIterateWithLabelVariablesFirstAndEnd) {
    Function empty(Instruction(OpFunction, {1u, 2u, FunctionControlNone, 3u}), 4u, {});
    // OpFunction takes 1 + 4 words; the other 3 are OpLabel with its id (2) and OpFunctionEnd (1).
    EXPECT_EQ(empty.WordCount(), 5u + 3u);

    Function function(Instruction(OpFunction, {1u, 2u, FunctionControlNone, 3u}), 4u,
                      {Instruction(OpFunctionParameter, {5u, 6u})});
    // The return goes in before the variable but must come out after it, because SPIR-V wants a
    // function's variables at the start of its first block.
    function.PushInstruction(OpReturn, {});
    function.PushVariable({7u, 8u, StorageClassFunction});
    std::vector<uint32_t> opcodes;
    std::vector<uint32_t> label;
    function.Iterate([&](const Instruction& instruction) {
        opcodes.push_back(instruction.Opcode());
        if (instruction.Opcode() == OpLabel) {
            label.push_back(instruction.Words()[0]);
        }
    });
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{OpFunction, OpFunctionParameter, OpLabel, OpVariable,
                                              OpReturn, OpFunctionEnd}));
    EXPECT_EQ(label, std::vector<uint32_t>{4u});
    // 5 (OpFunction) + 3 (parameter) + 2 (label) + 4 (variable) + 1 (return) + 1 (end).
    EXPECT_EQ(function.WordCount(), 16u);

    Module module;
    module.PushFunction(function);
    EXPECT_EQ(module.TotalSize(), 5u + 16u);
    // The count is 3 + 1 parameter + 1 variable + 1 instruction = 6, and must agree with what
    // Iterate visited.
    EXPECT_EQ(module.InstructionCount(), opcodes.size());
}

TEST(ModuleTest, HashedOperandListsCompareByValue) {
    const HashedOperandList a({1u, 0u, 3u});
    const HashedOperandList b({1u, 0u, 3u});
    const HashedOperandList c({1u, 0u, 4u});
    const HashedOperandList d({1u, 0.0f});
    const HashedOperandList e({1u, -0.0f});
    const HashedOperandList f({1u, 0u});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.HashCode(), b.HashCode());
    EXPECT_FALSE(a == c);
    // Floats compare as numbers; a float is not the integer with the same bits.
    EXPECT_EQ(d, e);
    // The two zeros differ in their bits, yet must hash alike: operator== compares the hashes
    // first, so different hashes would make equal lists unequal.
    EXPECT_EQ(d.HashCode(), e.HashCode());
    EXPECT_FALSE(d == f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal to itself, so a list that holds one never matches another list, even with
    // the same hash.
    EXPECT_FALSE(HashedOperandList({nan}) == HashedOperandList({nan}));
}

}  // namespace
}  // namespace kest::spirv::writer
