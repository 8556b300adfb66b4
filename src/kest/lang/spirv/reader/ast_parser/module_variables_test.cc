// Tests of the module-scope variables the parser declares and of the decorations it turns into
// their attributes: interpolation of pipeline values, bindings, the builtin members of a block,
// and what it refuses. Modules come from glslang where GLSL writes them; the ones only a module
// that skipped validation can hold are read by the parser alone, some of them changed after
// they were built.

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
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader::ast_parser {
namespace {

using reader::test::Holds;
using reader::test::ReadGlsl;

// A pipeline value's interpolation comes from its decorations: perspective and center sampling
// are WGSL's defaults and are not written, an integer is flat whatever it says.
TEST(SpirvReaderModuleVariablesTest, InterpolationOfPipelineValues) {
    SKIP_WITHOUT_GLSLANG();
    struct Case {
        const char* qualifiers;
        const char* type;
        const char* member;
    };
    const Case cases[] = {
        {"", "vec4", "@location(0)\n  v_1 : vec4f,"},
        {"flat", "vec4", "@location(0) @interpolate(flat)\n  v_1 : vec4f,"},
        {"noperspective", "vec4", "@location(0) @interpolate(linear)\n  v_1 : vec4f,"},
        {"centroid", "vec4", "@location(0) @interpolate(perspective, centroid)\n  v_1 : vec4f,"},
        {"sample", "vec4", "@location(0) @interpolate(perspective, sample)\n  v_1 : vec4f,"},
        {"noperspective centroid", "vec4",
         "@location(0) @interpolate(linear, centroid)\n  v_1 : vec4f,"},
        {"noperspective sample", "vec2",
         "@location(0) @interpolate(linear, sample)\n  v_1 : vec2f,"},
        {"", "uint", "@location(0) @interpolate(flat)\n  v_1 : u32,"},
        {"", "ivec3", "@location(0) @interpolate(flat)\n  v_1 : vec3i,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qualifiers) + " " + c.type);
        const std::string wgsl =
            ReadGlsl("vert", std::string("#version 450\nlayout(location = 0) ") + c.qualifiers +
                                 " out " + c.type + " v;\nvoid main() { v = " + c.type +
                                 "(1); gl_Position = vec4(0.0); }\n");
        EXPECT_TRUE(Holds(wgsl, c.member));
    }
}

// The group and the binding of a resource come from its decorations, whatever else the
// variable is.
TEST(SpirvReaderModuleVariablesTest, GroupsAndBindings) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(set = 1, binding = 3) buffer B { uint x; } b;
layout(set = 2, binding = 0) uniform U { uint y; } u;
layout(set = 0, binding = 7) uniform texture2D t;
layout(set = 3, binding = 1) uniform sampler s;
void main() { b.x = u.y + uint(texture(sampler2D(t, s), vec2(0.5)).x); })");
    EXPECT_TRUE(Holds(wgsl, "@group(1) @binding(3) var<storage, read_write> b : B;"));
    EXPECT_TRUE(Holds(wgsl, "@group(2) @binding(0) var<uniform> u : U;"));
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(7) var t : texture_2d<f32>;"));
    EXPECT_TRUE(Holds(wgsl, "@group(3) @binding(1) var s : sampler;"));
}

// A builtin member of a block has no member of the declared structure, so nothing else its
// decorations say is looked at: an invariant position reads as a position.
TEST(SpirvReaderModuleVariablesTest, DecorationsOfBuiltinMembers) {
    SKIP_WITHOUT_GLSLANG();
    std::string error;
    const std::vector<uint32_t> words = reader::test::CompileGlsl("vert", R"(#version 450
invariant gl_Position;
layout(location = 0) in vec4 p;
void main() { gl_Position = p; })",
                                                                  &error);
    ASSERT_FALSE(words.empty()) << error;
    std::string disassembly;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(words, &disassembly));
    ASSERT_TRUE(Holds(disassembly, "OpMemberDecorate %gl_PerVertex 0 Invariant"));
    const std::string wgsl = reader::test::ToWgsl(Read(words));
    EXPECT_TRUE(Holds(wgsl, "  @builtin(position)\n  gl_Position : vec4f,\n"));
    EXPECT_TRUE(Holds(wgsl, "  gl_Position = p;\n"));
}

/// A compute shader "main" with a float, a private pointer to one and %20, a private variable of
/// it; `declarations` follow them.
std::string ComputeModule(const std::string& decorations, const std::string& declarations) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %30 "main"
               OpExecutionMode %30 LocalSize 1 1 1
)" + decorations +
           R"(
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeFloat 32
          %4 = OpTypePointer Private %3
         %20 = OpVariable %4 Private
)" + declarations +
           R"(
         %30 = OpFunction %1 None %2
         %31 = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

/// A vertex shader "main" with the output %21, decorated with `decorations`, beside the position
/// %22.
std::string VertexModule(const std::string& decorations) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %30 "main" %21 %22
               OpDecorate %22 BuiltIn Position
)" + decorations +
           R"(
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeFloat 32
          %4 = OpTypeVector %3 4
          %5 = OpTypePointer Output %4
         %21 = OpVariable %5 Output
         %22 = OpVariable %5 Output
         %30 = OpFunction %1 None %2
         %31 = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

/// Drops the last operand of the first decoration of `target` whose kind is `kind`, or its kind
/// too when `with_kind`: decorations no assembler writes.
std::function<void(ASTParser&)> Truncate(uint32_t target, spv::Decoration kind, bool with_kind) {
    return [=](ASTParser& parser) {
        for (spvtools::opt::Instruction& inst : parser.ir_module()->annotations()) {
            if (inst.opcode() == spv::Op::OpDecorate && inst.GetSingleWordInOperand(0) == target &&
                inst.GetSingleWordInOperand(1) == static_cast<uint32_t>(kind)) {
                while (inst.NumInOperands() > (with_kind ? 1u : 2u)) {
                    inst.RemoveInOperand(inst.NumInOperands() - 1);
                }
                return;
            }
        }
        ADD_FAILURE() << "no decoration to truncate";
    };
}

// What a module that skipped validation may hold, and validation refuses.
TEST(SpirvReaderModuleVariablesTest, RefusedWithoutValidation) {
    struct Case {
        const char* name;
        std::string assembly;
        std::function<void(ASTParser&)> edit;
        const char* error;
    };
    const Case cases[] = {
        {"FunctionMemoryAtModuleScope",
         ComputeModule("", "%10 = OpTypePointer Function %3\n%11 = OpVariable %10 Function"),
         nullptr,
         "invalid SPIR-V storage class 7 for module scope variable: %11 = OpVariable %10 "
         "Function"},
        {"VariableOfNoPointerType", ComputeModule("", "%11 = OpVariable %3 Private"), nullptr,
         "variable with ID 11 has non-pointer type 3"},
        // Each pointer to the per-vertex block converted takes the place of the one before, so
        // the output variable's pointer is no longer the one its block becomes.
        {"PointerToThePerVertexBlockInPrivate", R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %out
               OpMemberDecorate %6 0 BuiltIn Position
               OpDecorate %6 Block
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeFloat 32
          %4 = OpTypeVector %3 4
          %6 = OpTypeStruct %4
          %7 = OpTypePointer Output %6
          %8 = OpTypePointer Private %6
        %out = OpVariable %7 Output
       %main = OpFunction %1 None %2
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)",
         nullptr, "internal error: failed to register Kest AST type for SPIR-V type with ID: 7"},
        {"DescriptorSetWithoutOperand",
         ComputeModule("OpDecorate %20 DescriptorSet 0\nOpDecorate %20 Binding 0", ""),
         Truncate(20, spv::Decoration::DescriptorSet, false),
         "malformed DescriptorSet decoration on ID 20: has no operand"},
        {"BindingWithoutOperand",
         ComputeModule("OpDecorate %20 DescriptorSet 0\nOpDecorate %20 Binding 0", ""),
         Truncate(20, spv::Decoration::Binding, false),
         "malformed Binding decoration on ID 20: has no operand"},
        {"BuiltInWithoutOperand", VertexModule("OpDecorate %21 Location 0"),
         Truncate(22, spv::Decoration::BuiltIn, false),
         "malformed BuiltIn decoration on ID 22: has no operand"},
        {"EmptyDecoration", ComputeModule("OpDecorate %20 RelaxedPrecision", ""),
         Truncate(20, spv::Decoration::RelaxedPrecision, true),
         "malformed decoration on ID 20: it is empty"},
        {"LocationWithoutOperand", VertexModule("OpDecorate %21 Location 0"),
         Truncate(21, spv::Decoration::Location, false),
         "malformed Location decoration on ID requires one literal operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.edit) {
            EXPECT_FALSE(test::IsValidSpirv(c.assembly));
        }
        EXPECT_EQ(test::ParseWithoutValidation(c.assembly, c.edit), c.error);
    }
    // Unchanged, the modules that are changed read.
    EXPECT_TRUE(test::IsValidSpirv(VertexModule("OpDecorate %21 Location 0")));
    EXPECT_EQ(test::ParseWithoutValidation(VertexModule("OpDecorate %21 Location 0")), "");
    EXPECT_EQ(test::ParseWithoutValidation(
                  ComputeModule("OpDecorate %20 DescriptorSet 0\nOpDecorate %20 Binding 0", "")),
              "");
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
