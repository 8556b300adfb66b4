// Tests of the module-scope declarations a read makes and the decorations they carry: the
// workgroup size and the specialization constants, the names of declarations without debug
// names, the builtins WGSL has unsigned only, interpolation, workgroup variables, and the
// pipeline variables that entry points take and return, flattened to their leaves. Modules
// come from glslang where GLSL or HLSL writes them, and from assembly otherwise.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using ast_parser::test::IsValidSpirv;
using test::Holds;
using test::ReadAsm;
using test::ReadGlsl;

// The builtin made from its three components when a body asks for it, each the recorded literal:
// a component that is a specialization constant gives its default value, and it is an override
// as well.
TEST(SpirvReaderDeclarationsTest, WorkgroupSizeOfSpecializationConstants) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("comp", R"(#version 450
layout(local_size_x = 8, local_size_x_id = 3, local_size_y = 2) in;
layout(std430, binding = 0) buffer Data { uint v[]; } d;
void main() {
    uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * gl_WorkGroupSize.x;
    d.v[i] = i;
})");
    EXPECT_TRUE(Holds(wgsl, "@id(3) override x_19 : u32 = 8u;\n"));
    EXPECT_TRUE(Holds(wgsl, "* vec3u(8u, 2u, 1u).x)"));
    EXPECT_TRUE(Holds(wgsl, "@compute @workgroup_size(8i, 2i, 1i)\n"));
}

// glslang folds operations on specialization constants into OpSpecConstantOp whether or not
// anything uses the result: one that nothing asks for is left out, one asked for is refused.
TEST(SpirvReaderDeclarationsTest, OperationsOnSpecializationConstants) {
    SKIP_WITHOUT_GLSLANG();
    const std::string unused = ReadGlsl("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(constant_id = 7) const int K = 4;
const int K2 = K * 2;
layout(std430, binding = 0) buffer Data { int v[]; } d;
void main() {
    d.v[gl_GlobalInvocationID.x] = K;
})");
    EXPECT_TRUE(Holds(unused, "@id(7) override K : i32 = 4i;\n"));
    EXPECT_TRUE(Holds(unused, "d.v[x_19] = K;"));

    const std::string used = ReadGlsl("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(constant_id = 7) const int K = 4;
const int K2 = K * 2;
layout(std430, binding = 0) buffer Data { int v[]; } d;
void main() {
    d.v[gl_GlobalInvocationID.x] = K2;
})");
    EXPECT_EQ(used, "error: unimplemented: OpSpecConstantOp and OpSpecConstantComposite");
}

std::string SpecIdModule(const std::string& spec_id) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %17 SpecId )" +
           spec_id + R"(
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
        %int = OpTypeInt 32 1
         %17 = OpSpecConstant %int 5
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

TEST(SpirvReaderDeclarationsTest, SpecIds) {
    const std::string largest = SpecIdModule("65535");
    EXPECT_TRUE(Holds(ReadAsm(largest), "@id(65535) override x_17 : i32 = 5i;\n"));
    const std::string too_large = SpecIdModule("65536");
    EXPECT_TRUE(IsValidSpirv(too_large));
    EXPECT_EQ(ReadAsm(too_large),
              "error: SpecId too large. WGSL override IDs must be between 0 and 65535: ID %17 "
              "has SpecId 65536");
}

// Float constants outside the finite range, written as their bits: WGSL has no constant
// expression of an infinity, nor of a NaN.
TEST(SpirvReaderDeclarationsTest, FloatConstantsOutsideTheFiniteRange) {
    struct Case {
        const char* constant;
        const char* result;
    };
    const Case cases[] = {
        {"OpConstant %float !0x7f7fffff", "x = 340282346638528859811704183484516925440.0f;"},
        {"OpConstant %float !0xff7fffff", "x = -340282346638528859811704183484516925440.0f;"},
        {"OpConstant %float !0x7f800000", "error: value cannot be represented as 'f32': inf"},
        {"OpConstant %float !0xff800000", "error: value cannot be represented as 'f32': -inf"},
        {"OpConstant %float !0x7fc00000", "error: value cannot be represented as 'f32': nan"},
        {"OpSpecConstant %float !0x7f800000", "error: value cannot be represented as 'f32': inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constant);
        const std::string module = std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %x "x"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
     %pfloat = OpTypePointer Private %float
          %x = OpVariable %pfloat Private
          %c = )") + c.constant +
                                   R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpStore %x %c
               OpReturn
               OpFunctionEnd
)";
        EXPECT_TRUE(Holds(ReadAsm(module), c.result));
    }
}

// Declarations without debug names are named for what they are.
TEST(SpirvReaderDeclarationsTest, NamesOfUnnamedDeclarations) {
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %arr ArrayStride 16
               OpDecorate %rtarr ArrayStride 4
               OpMemberDecorate %block 0 Offset 0
               OpMemberDecorate %block 1 Offset 64
               OpDecorate %block Block
               OpDecorate %buffer DescriptorSet 0
               OpDecorate %buffer Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %uint_4 = OpConstant %uint 4
        %arr = OpTypeArray %uint %uint_4
      %rtarr = OpTypeRuntimeArray %uint
      %block = OpTypeStruct %arr %rtarr
     %pblock = OpTypePointer StorageBuffer %block
     %buffer = OpVariable %pblock StorageBuffer
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    // The strided array's element is the lowering's; the names are the reader's.
    const std::string wgsl = ReadAsm(module);
    EXPECT_TRUE(Holds(wgsl, "alias Arr = array<"));
    EXPECT_TRUE(Holds(wgsl, "alias RTArr = array<u32>;\n"));
    EXPECT_TRUE(Holds(wgsl, "struct S {\n"));
    EXPECT_TRUE(Holds(wgsl, "  field0 : Arr,\n"));
    EXPECT_TRUE(Holds(wgsl, "  field1 : RTArr,\n"));
    EXPECT_TRUE(Holds(wgsl, "var<storage, read_write> x_5 : S;\n"));
}

// glslang names the per-vertex block's variable with an empty name: it is the position.
TEST(SpirvReaderDeclarationsTest, PositionOfThePerVertexBlock) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("vert", R"(#version 450
layout(location = 0) in vec4 position;
void main() {
    gl_Position = position * 2.0;
})");
    EXPECT_TRUE(Holds(wgsl, "var<private> gl_Position : vec4f;\n"));
    EXPECT_TRUE(Holds(wgsl, "  gl_Position = (position_1 * 2.0f);\n"));
    EXPECT_TRUE(Holds(wgsl, "  @builtin(position)\n  gl_Position : vec4f,\n"));
    EXPECT_TRUE(Holds(wgsl, "  return main_out(gl_Position);\n"));
}

// The builtins WGSL has only as u32 or a vector of u32, declared signed: the entry point takes
// them unsigned and bitcasts them into the signed variable the body reads.
TEST(SpirvReaderDeclarationsTest, SignedBuiltinsBecomeUnsigned) {
    struct Case {
        const char* builtin;
        uint32_t number;
        const char* stage;
        bool vector;
        const char* wgsl_builtin;
    };
    const Case cases[] = {
        {"SampleId", 18, "Fragment", false, "sample_index"},
        {"NumWorkgroups", 24, "GLCompute", true, "num_workgroups"},
        {"WorkgroupId", 26, "GLCompute", true, "workgroup_id"},
        {"LocalInvocationId", 27, "GLCompute", true, "local_invocation_id"},
        {"GlobalInvocationId", 28, "GLCompute", true, "global_invocation_id"},
        {"LocalInvocationIndex", 29, "GLCompute", false, "local_invocation_index"},
        {"VertexIndex", 42, "Vertex", false, "vertex_index"},
        {"InstanceIndex", 43, "Vertex", false, "instance_index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        const std::string stage = c.stage;
        const std::string type = c.vector ? "%v3int" : "%int";
        std::string module = "OpCapability Shader\n";
        if (stage == "Fragment") {
            module += "OpCapability SampleRateShading\n";
        }
        module += "OpMemoryModel Logical GLSL450\n";
        module += "OpEntryPoint " + stage + " %main \"main\" %50" +
                  (stage == "Vertex" ? " %position\n" : "\n");
        if (stage == "GLCompute") {
            module += "OpExecutionMode %main LocalSize 1 1 1\n";
        } else if (stage == "Fragment") {
            module += "OpExecutionMode %main OriginUpperLeft\n";
        }
        module += std::string("OpDecorate %50 BuiltIn ") + c.builtin + "\n";
        if (stage == "Fragment") {
            module += "OpDecorate %50 Flat\n";
        }
        if (stage == "Vertex") {
            module += "OpDecorate %position BuiltIn Position\n";
        }
        module += R"(
               %void = OpTypeVoid
             %voidfn = OpTypeFunction %void
                %int = OpTypeInt 32 1
              %v3int = OpTypeVector %int 3
              %float = OpTypeFloat 32
            %v4float = OpTypeVector %float 4
            %pinput = OpTypePointer Input )" +
                  type + R"(
          %pprivate = OpTypePointer Private )" +
                  type + R"(
          %poutput = OpTypePointer Output %v4float
                 %50 = OpVariable %pinput Input
               %copy = OpVariable %pprivate Private
           %position = OpVariable %poutput Output
               %main = OpFunction %void None %voidfn
              %entry = OpLabel
              %value = OpLoad )" +
                  type + R"( %50
                       OpStore %copy %value
                       OpReturn
                       OpFunctionEnd
)";
        EXPECT_TRUE(IsValidSpirv(module));
        const std::string wgsl = ReadAsm(module);
        const std::string signed_type = c.vector ? "vec3i" : "i32";
        const std::string unsigned_type = c.vector ? "vec3u" : "u32";
        // The variable keeps its type: only the entry point's parameter changes.
        EXPECT_TRUE(Holds(wgsl, "var<private> x_50 : " + signed_type + ";\n"));
        EXPECT_TRUE(Holds(
            wgsl, std::string("@builtin(") + c.wgsl_builtin + ") x_50_param : " + unsigned_type));
        EXPECT_TRUE(Holds(wgsl, "x_50 = bitcast<" + signed_type + ">(x_50_param);\n"));

        ast_parser::ASTParser parser(test::Assemble(module));
        ASSERT_TRUE(parser.Parse()) << parser.error();
        EXPECT_EQ(parser.SpecialBuiltin(50), c.number);
    }
}

// What HLSL's signed system values become through glslang.
TEST(SpirvReaderDeclarationsTest, SignedSystemValuesOfHlsl) {
    SKIP_WITHOUT_GLSLANG();
    std::string error;
    const std::vector<uint32_t> words = test::CompileHlsl("comp", R"(
RWStructuredBuffer<int> data : register(u0);
[numthreads(4, 1, 1)]
void main(int3 id : SV_DispatchThreadID, int3 group : SV_GroupID, int index : SV_GroupIndex) {
    data[id.x] = id.x * 3 + group.x * 100 + index;
})",
                                                          &error);
    ASSERT_FALSE(words.empty()) << error;
    const std::string wgsl = test::ToWgsl(Read(words));
    EXPECT_TRUE(Holds(wgsl, "@builtin(global_invocation_id) id_param : vec3u"));
    EXPECT_TRUE(Holds(wgsl, "@builtin(workgroup_id) group_param : vec3u"));
    EXPECT_TRUE(Holds(wgsl, "@builtin(local_invocation_index) index_param : u32"));
}

// Integers are never interpolated: interpolation decorations on one are refused.
TEST(SpirvReaderDeclarationsTest, InterpolationOfIntegers) {
    SKIP_WITHOUT_GLSLANG();
    struct Case {
        const char* qualifier;
        const char* error;
    };
    const Case cases[] = {
        {"noperspective", "error: NoPerspective is invalid on integral IO"},
        {"centroid", "error: Centroid interpolation sampling is invalid on integral IO"},
        {"sample", "error: Sample interpolation sampling is invalid on integral IO"},
        {"flat", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualifier);
        const std::string wgsl =
            ReadGlsl("vert", std::string("#version 450\nlayout(location = 0) ") + c.qualifier +
                                 " out ivec2 v;\nvoid main() { v = ivec2(1, 2); gl_Position = "
                                 "vec4(0.0); }\n");
        if (c.error[0] != '\0') {
            EXPECT_EQ(wgsl, c.error);
        } else {
            EXPECT_TRUE(Holds(wgsl, "@location(0) @interpolate(flat)\n  v_1 : vec2i,\n"));
        }
    }
}

// glslang sizes gl_SampleMask by the largest index written; WGSL has one word of it.
TEST(SpirvReaderDeclarationsTest, SampleMaskOfMoreThanOneWord) {
    SKIP_WITHOUT_GLSLANG();
    const char* const kShader = R"(#version 450
layout(location = 0) out vec4 color;
void main() {
    color = vec4(1.0);
    gl_SampleMask[INDEX] = 0;
})";
    std::string one_word = kShader;
    one_word.replace(one_word.find("INDEX"), 5, "0");
    EXPECT_TRUE(
        Holds(ReadGlsl("frag", one_word), "@builtin(sample_mask)\n  gl_SampleMask_1 : u32,"));
    std::string two_words = kShader;
    two_words.replace(two_words.find("INDEX"), 5, "1");
    EXPECT_EQ(ReadGlsl("frag", two_words),
              "error: WGSL supports a sample mask of at most 32 bits. SampleMask must be an "
              "array of 1 element.");
}

// A flat structure input: its integer member is flat by its variable already, and is not made
// flat a second time.
TEST(SpirvReaderDeclarationsTest, FlatStructureWithAnIntegerMember) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("frag", R"(#version 450
struct S { int a; float b; ivec2 c; };
layout(location = 0) flat in S s;
layout(location = 0) out vec4 color;
void main() { color = vec4(float(s.a), s.b, vec2(s.c)); })");
    EXPECT_TRUE(Holds(wgsl, "@location(0) @interpolate(flat) s_param : i32"));
    EXPECT_TRUE(Holds(wgsl, "@location(1) @interpolate(flat) s_param_1 : f32"));
    EXPECT_TRUE(Holds(wgsl, "@location(2) @interpolate(flat) s_param_2 : vec2i"));
}

// GLSL's `shared T t = { };` is a null initializer, and workgroup memory starts at zero in
// WGSL, which allows it no initializer.
TEST(SpirvReaderDeclarationsTest, WorkgroupVariableWithANullInitializer) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("comp", R"(#version 450
#extension GL_EXT_null_initializer : enable
layout(local_size_x = 4) in;
struct T { uint a; ivec2 b; };
shared T t = { };
shared uint total = { };
layout(std430, binding = 0) buffer Data { uint v[]; } d;
void main() {
    d.v[gl_LocalInvocationID.x] = t.a + uint(t.b.y) + total;
})");
    EXPECT_TRUE(Holds(wgsl, "var<workgroup> t : T;\n"));
    EXPECT_TRUE(Holds(wgsl, "var<workgroup> total : u32;\n"));
}

// Matrices, arrays and structures of the pipeline become one parameter or member per column,
// element and member, at locations that follow one another from the variable's.
TEST(SpirvReaderDeclarationsTest, PipelineVariablesFlattenedToLeaves) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("vert", R"(#version 450
layout(location = 1) in mat3x4 m;
layout(location = 4) in vec4 arr[2];
struct S { vec2 a; float b; };
layout(location = 0) out S so;
layout(location = 2) out vec4 oa[2];
layout(location = 6) out mat2 om;
void main() {
    so.a = m[0].xy;
    so.b = m[2].w + arr[1].x;
    oa[0] = arr[0];
    oa[1] = m[1];
    om = mat2(1.0);
    gl_Position = vec4(1.0);
})");
    EXPECT_TRUE(Holds(wgsl, R"(struct main_out {
  @location(0)
  so_1 : vec2f,
  @location(1)
  so_2 : f32,
  @location(2)
  oa_1 : vec4f,
  @location(3)
  oa_2 : vec4f,
  @location(6)
  om_1 : vec2f,
  @location(7)
  om_2 : vec2f,
  @builtin(position)
  gl_Position : vec4f,
}

@vertex
fn main(@location(1) m_param : vec4f, @location(2) m_param_1 : vec4f, @location(3) m_param_2 : vec4f, @location(4) arr_param : vec4f, @location(5) arr_param_1 : vec4f) -> main_out {
  m[0i] = m_param;
  m[1i] = m_param_1;
  m[2i] = m_param_2;
  arr[0i] = arr_param;
  arr[1i] = arr_param_1;
  main_1();
  return main_out(so.a, so.b, oa[0i], oa[1i], om[0i], om[1i], gl_Position);
}
)"));
}

// A member's own location restarts the numbering, for it and the members after it.
TEST(SpirvReaderDeclarationsTest, MemberLocationsRestartTheNumbering) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("frag", R"(#version 450
layout(location = 0) in Block { vec2 a; layout(location = 5) float b; vec3 c; } inputs;
layout(location = 0) out vec4 color;
void main() { color = vec4(inputs.a, inputs.b, inputs.c.x); })");
    EXPECT_TRUE(Holds(wgsl,
                      "fn main(@location(0) inputs_param : vec2f, @location(5) inputs_param_1 : "
                      "f32, @location(6) inputs_param_2 : vec3f) -> main_out {\n"
                      "  inputs.a = inputs_param;\n  inputs.b = inputs_param_1;\n"
                      "  inputs.c = inputs_param_2;\n"));
}

// The sample mask is one word in WGSL, unsigned: a signed array of one element is its first
// element, through a bitcast.
TEST(SpirvReaderDeclarationsTest, SampleMaskInAndOut) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = ReadGlsl("frag", R"(#version 450
layout(location = 0) out vec4 color;
void main() {
    color = vec4(float(gl_SampleMaskIn[0]));
    gl_SampleMask[0] = gl_SampleMaskIn[0] & 3;
})");
    EXPECT_TRUE(Holds(wgsl, "  gl_SampleMask[0i] = (gl_SampleMaskIn[0i] & 3i);\n"));
    EXPECT_TRUE(Holds(wgsl, "@builtin(sample_mask)\n  gl_SampleMask_1 : u32,\n"));
    EXPECT_TRUE(Holds(wgsl,
                      "fn main(@builtin(sample_mask) gl_SampleMaskIn_param : u32) -> "
                      "main_out {\n  gl_SampleMaskIn[0i] = "
                      "bitcast<i32>(gl_SampleMaskIn_param);\n"));
    EXPECT_TRUE(Holds(wgsl, "  return main_out(color, bitcast<u32>(gl_SampleMask[0i]));\n"));
}

// WGSL passes no array of runtime size between stages; validation refuses one first, so the
// parser alone is given it.
TEST(SpirvReaderDeclarationsTest, RuntimeSizedPipelineInput) {
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %in
               OpExecutionMode %main OriginUpperLeft
               OpDecorate %in Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %rt = OpTypeRuntimeArray %float
        %pin = OpTypePointer Input %rt
         %in = OpVariable %pin Input
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    EXPECT_FALSE(IsValidSpirv(module));
    EXPECT_EQ(ast_parser::test::ParseWithoutValidation(module),
              "runtime-size array not allowed on pipeline IO");
}

}  // namespace
}  // namespace kest::spirv::reader
