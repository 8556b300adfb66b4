// BinaryWriter: the header, instruction words and operand encodings, checked by number and by
// SPIRV-Tools' disassembler.

#include "kest/lang/spirv/writer/binary_writer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"

namespace kest::spirv::writer {
namespace {

// Drives BinaryWriter with single operands, single instructions and whole modules, and compares
// the appended words with literals, with disassembled text or with the validator's answer. Words
// only accumulate, so a header has to be written before the instructions that follow it, and
// separate checks use separate writers. The last two tests stand on both sides of the 65,535-word
// limit, first for one instruction, then for a module, where the refusal has to come back through
// WriteModule.
TEST(BinaryWriterTest, HeaderOfEachRoad) {
    Module module;
    BinaryWriter ir;
    ir.WriteHeader(module.IdBound(), kIrWriterVersion);
    // The empty module adds no words, so the five expected ones are the header alone; the bound is
    // 1 because no id has been taken.
    ir.WriteModule(module);
    EXPECT_EQ(ir.Result(), (std::vector<uint32_t>{0x07230203, 0x00010300, 0x00000001, 1, 0}));

    BinaryWriter ast;
    ast.WriteHeader(module.IdBound(), kAstWriterVersion);
    EXPECT_EQ(ast.Result(), (std::vector<uint32_t>{0x07230203, 0x00010300, 0x00000000, 1, 0}));
}

TEST(BinaryWriterTest, Capability) {
    BinaryWriter writer;
    writer.WriteInstruction(Instruction(OpCapability, {CapabilityShader}));
    EXPECT_EQ(writer.Result(), (std::vector<uint32_t>{2u << 16 | 17u, 1u}));
}

TEST(BinaryWriterTest, StringsPackFourCharactersToAWordAndEndInANul) {
    BinaryWriter writer;
    writer.WriteInstruction(
        Instruction(OpExtension, {std::string("SPV_KHR_storage_buffer_storage_class")}));
    const std::vector<uint32_t>& words = writer.Result();
    // The 36 characters fill nine words exactly, leaving no room for the NUL, so a tenth string
    // word follows; the word of count and opcode makes it 11.
    ASSERT_EQ(words.size(), 11u);
    EXPECT_EQ(words[0], 11u << 16 | 10u);
    EXPECT_EQ(words[1],
              uint32_t{'S'} | uint32_t{'P'} << 8 | uint32_t{'V'} << 16 | uint32_t{'_'} << 24);
    EXPECT_EQ(words[10], 0u);

    BinaryWriter empty;
    // An empty string still needs its NUL, so it takes one zero word.
    empty.WriteOperand(Operand{std::string()});
    EXPECT_EQ(empty.Result(), std::vector<uint32_t>{0u});
}

TEST(BinaryWriterTest, FloatsKeepTheirBits) {
    BinaryWriter writer;
    // Negative zero equals 0.0f as a number, so the sign bit in the word is what shows that the
    // bits were kept.
    writer.WriteOperand(Operand{-0.0f});
    writer.WriteOperand(Operand{1.0f});
    EXPECT_EQ(writer.Result(), (std::vector<uint32_t>{0x80000000u, 0x3f800000u}));
}

TEST(BinaryWriterTest, ModuleWordsAreItsTotalSizeAndDisassemble) {
    Module module;
    module.PushCapability(CapabilityShader);
    module.PushMemoryModel(OpMemoryModel, {AddressingModelLogical, MemoryModelGLSL450});
    // Ids are taken before anything uses them, since the entry point names the function ahead of
    // its definition. The order of these calls fixes %1 to %4 in the expected text.
    const uint32_t void_id = module.NextId();
    const uint32_t function_type_id = module.NextId();
    const uint32_t function_id = module.NextId();
    const uint32_t label_id = module.NextId();
    module.PushEntryPoint(OpEntryPoint,
                          {ExecutionModelGLCompute, function_id, std::string("main")});
    module.PushExecutionMode(OpExecutionMode, {function_id, ExecutionModeLocalSize, 1u, 1u, 1u});
    module.PushType(OpTypeVoid, {void_id});
    module.PushType(OpTypeFunction, {function_type_id, void_id});
    Function function(
        Instruction(OpFunction, {void_id, function_id, FunctionControlNone, function_type_id}),
        label_id, {});
    function.PushInstruction(OpReturn, {});
    module.PushFunction(function);

    const std::vector<uint32_t> words = test::Words(module);
    EXPECT_EQ(words.size(), module.TotalSize());
    EXPECT_EQ(test::Disassemble(words), test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %3 "main"
        OpExecutionMode %3 LocalSize 1 1 1
        %1 = OpTypeVoid
        %2 = OpTypeFunction %1
        %3 = OpFunction %1 None %2
        %4 = OpLabel
        OpReturn
        OpFunctionEnd
    )"));
    EXPECT_EQ(test::Validate(words), "");
}

// The operand id 7 lies past the header's bound of 2, which does not matter because these words
// are never validated. The messages count without result operands: 65,535 operands of
// OpCompositeConstruct, less the result type and result id, are 65,533 constituents, while
// OpTypeStruct has only a result id to subtract, leaving 65,534 members.
TEST(BinaryWriterTest, AnInstructionPastTheWordCountIsRefused) {
    struct Case {
        const char* name;
        Instruction instruction;
        bool written;
        const char* error;
    };
    const Case cases[] = {
        // 2 + (262,131 + 4) / 4 words: the characters and their NUL fill the last word.
        {"NameOfTheMostWords", Instruction(OpName, {1u, std::string(262131, 'n')}), true, ""},
        {"NameOneWordTooLong", Instruction(OpName, {1u, std::string(262132, 'n')}), false,
         "OpName for a string of 262132 characters (\"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\") "
         "takes 65536 words, more than the 65535 a SPIR-V instruction can hold"},
        {"ConstructOfTheMostWords",
         Instruction(OpCompositeConstruct, OperandList(kMaxInstructionWords - 1, Operand{7u})),
         true, ""},
        {"ConstructOneWordTooLong",
         Instruction(OpCompositeConstruct, OperandList(kMaxInstructionWords, Operand{7u})), false,
         "OpCompositeConstruct for a composite construction of 65533 constituents takes 65536 "
         "words, more than the 65535 a SPIR-V instruction can hold"},
        {"StructOneWordTooLong",
         Instruction(OpTypeStruct, OperandList(kMaxInstructionWords, Operand{7u})), false,
         "OpTypeStruct for a structure of 65534 members takes 65536 words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryWriter writer;
        writer.WriteHeader(2, kAstWriterVersion);
        EXPECT_EQ(writer.WriteInstruction(c.instruction), c.written);
        if (c.written) {
            EXPECT_EQ(writer.Result().size(), 5u + kMaxInstructionWords);
            // The instruction starts after the five header words, with its word count in the high
            // 16 bits, here all set.
            EXPECT_EQ(writer.Result()[5] >> 16, kMaxInstructionWords);
            EXPECT_EQ(writer.Error(), "");
        } else {
            // Nothing of the instruction is left.
            EXPECT_EQ(writer.Result().size(), 5u);
            // Only as much of the message is compared as the case spells out, so a case may stop
            // early, as the struct's does.
            EXPECT_EQ(writer.Error().substr(0, std::string(c.error).size()), c.error);
        }
    }
}

// One more character moves the OpName from 65,535 to 65,536 words. The rest of the module is the
// same for both lengths, so the name alone decides the outcome.
TEST(BinaryWriterTest, AModuleWithAnInstructionPastTheWordCountIsNotWritten) {
    // spirv-val takes the longest name that fits and the module is refused one character later.
    for (const size_t length : {size_t{262131}, size_t{262132}}) {
        SCOPED_TRACE(length);
        Module module;
        module.PushCapability(CapabilityShader);
        module.PushMemoryModel(OpMemoryModel, {AddressingModelLogical, MemoryModelGLSL450});
        const uint32_t void_id = module.NextId();
        const uint32_t function_type_id = module.NextId();
        const uint32_t function_id = module.NextId();
        const uint32_t label_id = module.NextId();
        module.PushEntryPoint(OpEntryPoint,
                              {ExecutionModelGLCompute, function_id, std::string("main")});
        module.PushExecutionMode(OpExecutionMode,
                                 {function_id, ExecutionModeLocalSize, 1u, 1u, 1u});
        module.PushDebug(OpName, {function_id, std::string(length, 'f')});
        module.PushType(OpTypeVoid, {void_id});
        module.PushType(OpTypeFunction, {function_type_id, void_id});
        Function function(
            Instruction(OpFunction, {void_id, function_id, FunctionControlNone, function_type_id}),
            label_id, {});
        function.PushInstruction(OpReturn, {});
        module.PushFunction(function);

        BinaryWriter writer;
        writer.WriteHeader(module.IdBound(), kAstWriterVersion);
        const bool written = writer.WriteModule(module);
        EXPECT_EQ(written, length == 262131);
        if (written) {
            EXPECT_EQ(test::Validate(writer.Result()), "");
        } else {
            // The words are no module after a refusal, so only the message is looked at, and just
            // for the opcode, as the wording is checked on single instructions above.
            EXPECT_NE(writer.Error().find("OpName"), std::string::npos) << writer.Error();
        }
    }
}

}  // namespace
}  // namespace kest::spirv::writer
