// Tests of what the parser registers before it declares anything: the imported instruction
// sets, the entry points with their names, interfaces and workgroup sizes, the order functions
// are emitted in, and the source of each instruction.

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "source/opt/instruction.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using reader::test::Holds;
using reader::test::ReadAsm;

// Each name is tried on the predicate alone and then in a whole module, so the two cannot drift
// apart: a name the predicate refuses must also stop the reader.
TEST(SpirvReaderEntryPointsTest, EntryPointNames) {
    struct Case {
        const char* name;
        bool valid;
    };
    // An underscore may lead a name but may neither be the whole name nor be doubled at the start:
    // _a passes, _ and __a do not. A leading digit, a hyphen, a space, an empty name and bytes
    // outside ASCII are refused too.
    const Case cases[] = {
        {"main", true}, {"_a", true},  {"a_b9", true}, {"A", true}, {"_", false},
        {"__a", false}, {"9a", false}, {"a-b", false}, {"", false}, {"\xc3\xa9t\xc3\xa9", false},
        {"a b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ASTParser::IsValidWgslIdentifier(c.name), c.valid);
        const std::string module = std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main ")") +
                                   c.name + R"("
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
        // SPIR-V takes these strings as entry point names, even the empty one, so the refusal has
        // to come from the reader and not from validation.
        ASSERT_TRUE(test::IsValidSpirv(module));
        const std::string wgsl = ReadAsm(module);
        if (c.valid) {
            EXPECT_TRUE(Holds(
                wgsl, "@compute @workgroup_size(1i, 1i, 1i)\nfn " + std::string(c.name) + "() {"));
        } else {
            // Comparing the whole result shows that no WGSL comes with the error. For the empty
            // name the message simply ends after the colon and the space.
            EXPECT_EQ(
                wgsl,
                std::string("error: entry point name is not a valid WGSL identifier: ") + c.name);
        }
    }
}

// Instruction sets: GLSL.std.450 is read, the non-semantic ones are left out, any other is
// refused.
TEST(SpirvReaderEntryPointsTest, InstructionSets) {
    // Both modules of the first half are compiled by glslang, so the test depends on it being
    // available.
    SKIP_WITHOUT_GLSLANG();
    // The sqrt call compiles to an instruction of GLSL.std.450, and storing its result in a buffer
    // gives it an effect.
    const char* const kShader = R"(#version 450
layout(local_size_x = 1) in;
layout(binding = 0) buffer B { float y; } b;
void main() { b.y = sqrt(b.y) + 1.0; })";
    std::string error;
    // The same shader without debug instructions; its translation is the reference for the
    // described one.
    const std::vector<uint32_t> plain = reader::test::CompileGlsl("comp", kShader, &error);
    ASSERT_FALSE(plain.empty()) << error;
    // glslang describes the source in instructions of a non-semantic set.
    const std::vector<uint32_t> described =
        reader::test::RunGlslang("comp", "-gVS", kShader, &error);
    ASSERT_FALSE(described.empty()) << error;
    std::string disassembly;
    // The disassembly proves that the second module really imports the non-semantic set and uses
    // it. Without that check the comparison below could pass on two modules that both lack such
    // instructions.
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(described, &disassembly));
    ASSERT_TRUE(Holds(disassembly, "OpExtInstImport \"NonSemantic.Shader.DebugInfo.100\""));
    ASSERT_TRUE(Holds(disassembly, "DebugScope"));
    const std::string wgsl = reader::test::ToWgsl(Read(plain));
    EXPECT_TRUE(Holds(wgsl, "sqrt("));
    // Equal text means the debug instructions leave no trace, neither as statements nor in the
    // names of values.
    EXPECT_EQ(reader::test::ToWgsl(Read(described)), wgsl);

    // A set SPIR-V knows, whose instructions WGSL has no use for.
    const std::string other = R"(
               OpCapability Shader
          %1 = OpExtInstImport "DebugInfo"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValidSpirv(other));
    // The import alone is enough for the refusal, as no instruction of the module uses the set.
    EXPECT_EQ(ReadAsm(other), "error: Unrecognized extended instruction set: DebugInfo");
}

// An execution model WGSL has no stage for is reported, and the entry points after it are still
// registered: the one failure is the whole error.
TEST(SpirvReaderEntryPointsTest, ExecutionModelsWithoutAStage) {
    // The geometry entry point is listed first, so registration has to go on past the failure to
    // reach the compute one. Its execution modes are there to make the module valid.
    const std::string module = R"(
               OpCapability Shader
               OpCapability Geometry
               OpMemoryModel Logical GLSL450
               OpEntryPoint Geometry %geom "geom"
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %geom InputPoints
               OpExecutionMode %geom Invocations 1
               OpExecutionMode %geom OutputPoints
               OpExecutionMode %geom OutputVertices 1
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %geom = OpFunction %void None %voidfn
         %g0 = OpLabel
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValidSpirv(module));
    // The 3 is the number SPIR-V gives the Geometry execution model.
    EXPECT_EQ(ReadAsm(module), "error: unknown SPIR-V execution model: 3");
    // ReadAsm returns just text, so a second parser is run on the same module to look at the
    // records left after the failure.
    ASTParser parser(reader::test::Assemble(module));
    EXPECT_FALSE(parser.Parse());
    ASSERT_EQ(parser.entry_points().size(), 2u);
    for (const auto& [function, records] : parser.entry_points()) {
        ASSERT_EQ(records.size(), 1u);
        // The entry point without a stage still has a record, marked kNone, and the one after it
        // has its proper stage.
        EXPECT_EQ(records[0].stage, records[0].name == "geom" ? ast::PipelineStage::kNone
                                                              : ast::PipelineStage::kCompute);
    }
}

// The records of the entry points: interfaces of each storage class once and in order of their
// ids, and the workgroup size of compute shaders only.
TEST(SpirvReaderEntryPointsTest, Records) {
    // Ids are written as numbers because the records are keyed by function id and list variables
    // by id. The fragment interface is deliberately unsorted, names %12 twice and includes the
    // private %10; the compute interface holds just the workgroup variable %14.
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %5 "frag" %12 %11 %12 %13 %10
               OpEntryPoint GLCompute %6 "comp" %14
               OpEntryPoint GLCompute %6 "again"
               OpExecutionMode %5 OriginUpperLeft
               OpExecutionMode %6 LocalSize 4 2 1
               OpDecorate %11 Location 0
               OpDecorate %12 Location 1
               OpDecorate %13 Location 0
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeFloat 32
          %4 = OpTypePointer Input %3
          %7 = OpTypePointer Output %3
          %8 = OpTypePointer Private %3
          %9 = OpTypePointer Workgroup %3
         %10 = OpVariable %8 Private
         %11 = OpVariable %4 Input
         %12 = OpVariable %4 Input
         %13 = OpVariable %7 Output
         %14 = OpVariable %9 Workgroup
          %5 = OpFunction %1 None %2
         %20 = OpLabel
         %21 = OpLoad %3 %11
         %22 = OpLoad %3 %12
         %23 = OpFAdd %3 %21 %22
               OpStore %13 %23
               OpStore %10 %23
               OpReturn
               OpFunctionEnd
          %6 = OpFunction %1 None %2
         %24 = OpLabel
               OpStore %14 %23
               OpReturn
               OpFunctionEnd
)";
    // The compute function stores a value of the fragment function, which validation refuses:
    // this test is on the records, not on the bodies.
    ASTParser parser(reader::test::Assemble(module));
    // The steps are called one by one, building before translating, and the result of the
    // translation is not asserted because the bodies do not matter here.
    ASSERT_TRUE(parser.BuildSpirvModule());
    parser.TranslateModule();
    const auto& records = parser.entry_points();
    ASSERT_EQ(records.count(5), 1u);
    ASSERT_EQ(records.at(5).size(), 1u);
    const EntryPointRecord& frag = records.at(5)[0];
    EXPECT_EQ(frag.stage, ast::PipelineStage::kFragment);
    // From the interface 12, 11, 12, 13, 10 the two input variables remain, sorted and without the
    // repeat; 13 goes to the outputs, and the private 10 to neither list.
    EXPECT_EQ(frag.inputs, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(frag.outputs, (std::vector<uint32_t>{13}));
    // A fragment shader has no workgroup, so its size stays at zeros.
    EXPECT_EQ(frag.workgroup_size, (std::array<uint32_t, 3>{0, 0, 0}));
    ASSERT_EQ(records.count(6), 1u);
    // Two OpEntryPoint instructions name function 6, which gives it two records in the order of
    // those instructions.
    ASSERT_EQ(records.at(6).size(), 2u);
    const EntryPointRecord& comp = records.at(6)[0];
    const EntryPointRecord& again = records.at(6)[1];
    // The workgroup variable %14 is in the interface but is neither an input nor an output.
    EXPECT_TRUE(comp.inputs.empty());
    EXPECT_TRUE(comp.outputs.empty());
    EXPECT_EQ(comp.workgroup_size, (std::array<uint32_t, 3>{4, 2, 1}));
    EXPECT_TRUE(comp.first_for_function);
    EXPECT_FALSE(again.first_for_function);
    // Both records share one inner function, named after the first entry point, and
    // `first_for_function` marks the record that comes first.
    EXPECT_EQ(comp.inner_implementation_name, "comp_1");
    EXPECT_EQ(again.inner_implementation_name, "comp_1");
    // LocalSize is set on the function and not on an entry point name, so the second record gets
    // the same size.
    EXPECT_EQ(again.workgroup_size, (std::array<uint32_t, 3>{4, 2, 1}));
}

// An interface that names an input twice has one parameter of it.
TEST(SpirvReaderEntryPointsTest, InterfaceThatNamesAVariableTwice) {
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %in %in %out
               OpExecutionMode %main OriginUpperLeft
               OpName %in "color"
               OpDecorate %in Location 0
               OpDecorate %out Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
       %p_in = OpTypePointer Input %v4float
      %p_out = OpTypePointer Output %v4float
         %in = OpVariable %p_in Input
        %out = OpVariable %p_out Output
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %v = OpLoad %v4float %in
               OpStore %out %v
               OpReturn
               OpFunctionEnd
)";
    // Validation accepts the repeated %in, so the reader itself has to drop the second mention.
    ASSERT_TRUE(test::IsValidSpirv(module));
    // The closing parenthesis right after the one parameter is what rules out a second.
    EXPECT_TRUE(Holds(ReadAsm(module), "fn main(@location(0) color_param : vec4f) -> main_out {"));
}

/// Removes the last in-operand of the first execution mode.
void TruncateExecutionMode(ASTParser& parser) {
    // For LocalSize 1 1 1 the in-operands are the function, the mode and three sizes, so index 4
    // is removed and two sizes remain. The return after the first mode leaves later ones alone,
    // and a module without modes is unchanged.
    for (spvtools::opt::Instruction& mode : parser.ir_module()->execution_modes()) {
        mode.RemoveInOperand(mode.NumInOperands() - 1);
        return;
    }
}

// Workgroup sizes WGSL has no counterpart for, most of them in modules that skipped validation.
TEST(SpirvReaderEntryPointsTest, WorkgroupSizesRefusedWithoutValidation) {
    // `builtin` is the id decorated as WorkgroupSize and `declarations` is where a case may define
    // it. Constant %6 and the undefined %7 stand ahead of that place, so a composite can use them
    // as components.
    auto module = [](const std::string& builtin, const std::string& declarations) {
        return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %30 "main"
               OpExecutionMode %30 LocalSize 1 1 1
               OpDecorate )" +
               builtin + R"( BuiltIn WorkgroupSize
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeInt 32 0
          %4 = OpTypeVector %3 3
          %5 = OpTypeVector %3 2
          %6 = OpConstant %3 8
          %7 = OpUndef %3
)" + declarations +
               R"(
         %30 = OpFunction %1 None %2
         %31 = OpLabel
               OpReturn
               OpFunctionEnd
)";
    };
    struct Case {
        const char* name;
        std::string assembly;
        // Changes the module inside the parser, for states that assembly text cannot express; null
        // when the text is enough.
        std::function<void(ASTParser&)> edit;
        const char* error;
        // Whether the assembly passes validation as written, before any edit.
        bool valid = false;
    };
    // In the first case %20 is decorated but not defined. Components are counted from 0 in the
    // messages, so %7 in second place of %6 %7 %6 is reported as component 1.
    const Case cases[] = {
        {"NoDefinition", module("%20", ""), nullptr, "Invalid WorkgroupSize builtin value"},
        {"Scalar", module("%6", ""), nullptr,
         "Invalid WorkgroupSize builtin.  Expected 3-element OpSpecConstantComposite or "
         "OpConstantComposite:  %6 = OpConstant %3 8"},
        {"TwoComponents", module("%20", "%20 = OpConstantComposite %5 %6 %6"), nullptr,
         "Invalid WorkgroupSize builtin.  Expected 3-element OpSpecConstantComposite or "
         "OpConstantComposite:  %20 = OpConstantComposite %5 %6 %6"},
        {"UndefinedComponent", module("%20", "%20 = OpConstantComposite %4 %6 %7 %6"), nullptr,
         "invalid component 1 of workgroupsize %7 = OpUndef %3", true},
        // Changed after it was built, the module no longer disassembles: the mode prints empty.
        {"LocalSizeOfTwoOperands", module("%20", "%20 = OpConstantComposite %4 %6 %6 %6"),
         TruncateExecutionMode, "invalid LocalSize execution mode: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::IsValidSpirv(c.assembly), c.valid);
        EXPECT_EQ(test::ParseWithoutValidation(c.assembly, c.edit), c.error);
        // A case that is valid and needs no edit can also go through the normal path, which must
        // give the same error behind its prefix. Of these cases that is UndefinedComponent.
        if (c.valid && !c.edit) {
            EXPECT_EQ(ReadAsm(c.assembly), std::string("error: ") + c.error);
        }
    }
}

// Every callee is emitted before its callers, each function once, and otherwise in module order.
TEST(SpirvReaderEntryPointsTest, FunctionsInCallOrder) {
    // Taken in module order, %a first pulls in its callees %c and %d, then %b follows with %d
    // already emitted, and %main comes last. %main calls %b before %a, yet %a stays first, because
    // calls move callees ahead of callers and do not reorder the callers' other functions.
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %a "a"
               OpName %b "b"
               OpName %c "c"
               OpName %d "d"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
          %a = OpFunction %void None %voidfn
         %a0 = OpLabel
         %a1 = OpFunctionCall %void %c
         %a2 = OpFunctionCall %void %d
               OpReturn
               OpFunctionEnd
          %b = OpFunction %void None %voidfn
         %b0 = OpLabel
         %b1 = OpFunctionCall %void %d
               OpReturn
               OpFunctionEnd
          %c = OpFunction %void None %voidfn
         %c0 = OpLabel
               OpReturn
               OpFunctionEnd
          %d = OpFunction %void None %voidfn
         %d0 = OpLabel
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %m1 = OpFunctionCall %void %b
         %m2 = OpFunctionCall %void %a
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValidSpirv(module));
    const std::string wgsl = ReadAsm(module);
    std::vector<size_t> at;
    // Listed in the order expected in the output. The leading fn makes the search find
    // declarations and not calls.
    for (const char* function : {"fn c()", "fn d()", "fn a()", "fn b()", "fn main_1()"}) {
        at.push_back(wgsl.find(function));
        // A missing function has to fail here: npos is the largest size_t, so at the end of the
        // list it would still count as sorted.
        ASSERT_NE(at.back(), std::string::npos) << function << "\n" << wgsl;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << wgsl;
}

// An instruction's source is the line and column of the OpLine in effect, and otherwise its
// number in the module, OpLine and OpNoLine counted.
TEST(SpirvReaderEntryPointsTest, SourcesOfInstructions) {
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
          %1 = OpString "shader.comp"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %float_1 = OpConstant %float 1
         %pf = OpTypePointer Private %float
          %x = OpVariable %pf Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %a = OpFAdd %float %float_1 %float_1
               OpLine %1 12 5
          %b = OpFAdd %float %a %float_1
          %c = OpFAdd %float %b %float_1
               OpLine %1 40 2
               OpNoLine
          %d = OpFAdd %float %c %float_1
               OpStore %x %d
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValidSpirv(module));
    // SourceOf takes an instruction of the parser's own module, so the test keeps the parser and
    // walks its module after parsing.
    ASTParser parser(reader::test::Assemble(module));
    ASSERT_TRUE(parser.Parse()) << parser.error();
    std::vector<Source::Location> locations;
    for (const auto& function : *parser.ir_module()) {
        for (const auto& block : function) {
            for (const auto& inst : block) {
                // The four additions are met in the order %a, %b, %c, %d, which is the order of
                // the expected list.
                if (inst.opcode() == spv::Op::OpFAdd) {
                    locations.push_back(parser.SourceOf(&inst).range.begin);
                    // A source is a single point here: its range ends where it begins.
                    EXPECT_EQ(parser.SourceOf(&inst).range.end, locations.back());
                }
            }
        }
    }
    // The optimizer's module gives each instruction an OpLine covers a copy of it, so %c counts
    // one more instruction before it than the text has.
    EXPECT_EQ(locations, (std::vector<Source::Location>{{14, 0}, {12, 5}, {12, 5}, {21, 0}}));
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
