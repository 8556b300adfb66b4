// Tests of control barriers: the WGSL barriers they become, one per memory class in the order
// workgroup, storage, texture, and the barriers WGSL cannot express, refused with the reason.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using ast_parser::test::IsValidSpirv;
using ast_parser::test::ParseWithoutValidation;

/// A compute entry point whose body is `instructions`.
std::string Module(const std::string& instructions) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
     %uint_6 = OpConstant %uint 6
     %uint_8 = OpConstant %uint 8
    %uint_10 = OpConstant %uint 10
    %uint_72 = OpConstant %uint 72
   %uint_264 = OpConstant %uint 264
   %uint_280 = OpConstant %uint 280
   %uint_328 = OpConstant %uint 328
  %uint_2056 = OpConstant %uint 2056
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + instructions +
           "OpReturn\nOpFunctionEnd\n";
}

/// The statements of main_1 that `instructions` become, or the error.
std::string Body(const std::string& instructions) {
    Options options;
    options.allow_brisalin_extensions = true;
    const std::string wgsl = test::ReadAsm(Module(instructions), options);
    const std::string open = "fn main_1() {\n";
    const size_t start = wgsl.find(open);
    const size_t end = wgsl.find("  return;\n}", start);
    if (start == std::string::npos || end == std::string::npos) {
        return wgsl;
    }
    return wgsl.substr(start + open.size(), end - start - open.size());
}

struct Case {
    const char* instructions;
    const char* result;
};

TEST(SpirvReaderControlBarrierTest, BarriersWgslHas) {
    const Case cases[] = {
        {"OpControlBarrier %uint_2 %uint_2 %uint_264\n", "  workgroupBarrier();\n"},
        {"OpControlBarrier %uint_2 %uint_2 %uint_72\n", "  storageBarrier();\n"},
        {"OpControlBarrier %uint_2 %uint_2 %uint_328\n",
         "  workgroupBarrier();\n  storageBarrier();\n"},
        {"OpControlBarrier %uint_2 %uint_2 %uint_2056\n", "  textureBarrier();\n"},
        // Acquire and release alone order nothing WGSL names.
        {"OpControlBarrier %uint_2 %uint_2 %uint_8\n", ""},
        // No memory class asks for the memory scope.
        {"OpControlBarrier %uint_2 %uint_1 %uint_8\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instructions);
        EXPECT_TRUE(IsValidSpirv(Module(c.instructions)));
        EXPECT_EQ(Body(c.instructions), c.result);
    }
}

TEST(SpirvReaderControlBarrierTest, TextureBarriersEnableTheExtensionOnce) {
    Options options;
    options.allow_brisalin_extensions = true;
    const std::string wgsl = test::ReadAsm(Module("OpControlBarrier %uint_2 %uint_2 %uint_2056\n"
                                                  "OpControlBarrier %uint_2 %uint_2 %uint_2056\n"),
                                           options);
    const std::string enable = "enable brisalin_experimental_read_write_storage_texture;\n";
    EXPECT_EQ(wgsl.find(enable), 0u) << wgsl;
    EXPECT_EQ(wgsl.find(enable, 1), std::string::npos) << wgsl;
}

// Barriers of valid modules that WGSL cannot express: a wider memory scope than the workgroup
// would otherwise become a weaker barrier.
TEST(SpirvReaderControlBarrierTest, RefusedValidBarriers) {
    const Case cases[] = {
        {"OpControlBarrier %uint_2 %uint_1 %uint_264\n",
         "error: workgroupBarrier requires workgroup memory scope"},
        {"OpControlBarrier %uint_2 %uint_1 %uint_72\n",
         "error: storageBarrier requires workgroup memory scope"},
        {"OpControlBarrier %uint_2 %uint_1 %uint_2056\n",
         "error: textureBarrier requires workgroup memory scope"},
        {"OpControlBarrier %uint_3 %uint_2 %uint_264\n",
         "error: unsupported control barrier execution scope: expected Workgroup (2), got: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instructions);
        EXPECT_TRUE(IsValidSpirv(Module(c.instructions)));
        EXPECT_EQ(Body(c.instructions), c.result);
    }
}

// Barriers that validation refuses before the reader sees them, given to the parser alone.
TEST(SpirvReaderControlBarrierTest, RefusedInvalidBarriers) {
    const Case cases[] = {
        // Acquire and Release without AcquireRelease.
        {"OpControlBarrier %uint_2 %uint_2 %uint_6\n",
         "control barrier semantics requires acquire and release"},
        // Acquire beside AcquireRelease.
        {"OpControlBarrier %uint_2 %uint_2 %uint_10\n", "unsupported control barrier semantics: 2"},
        // Sequentially consistent beside workgroup memory.
        {"OpControlBarrier %uint_2 %uint_2 %uint_280\n",
         "unsupported control barrier semantics: 16"},
        {"%s = OpIAdd %uint %uint_8 %uint_264\nOpControlBarrier %uint_2 %uint_2 %s\n",
         "invalid or missing operands for control barrier"},
        {"%s = OpIAdd %uint %uint_1 %uint_1\nOpControlBarrier %s %uint_2 %uint_264\n",
         "invalid or missing operands for control barrier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instructions);
        EXPECT_FALSE(IsValidSpirv(Module(c.instructions)));
        EXPECT_EQ(ParseWithoutValidation(Module(c.instructions)), c.result);
    }
}

// What glslang writes for barrier(), and for a barrier whose memory scope is the device.
TEST(SpirvReaderControlBarrierTest, GlslangBarriers) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    struct GlslCase {
        const char* barrier;
        const char* expected;
    };
    const GlslCase cases[] = {
        {"barrier();", "workgroupBarrier();"},
        {"controlBarrier(gl_ScopeWorkgroup, gl_ScopeDevice, gl_StorageSemanticsBuffer, "
         "gl_SemanticsAcquireRelease);",
         "error: storageBarrier requires workgroup memory scope"},
    };
    for (const GlslCase& c : cases) {
        SCOPED_TRACE(c.barrier);
        const std::string glsl = std::string(R"(#version 450
#extension GL_KHR_memory_scope_semantics : require
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { uint v[]; } d;
shared uint first;
void main() {
    if (gl_LocalInvocationID.x == 0u) {
        first = d.v[gl_GlobalInvocationID.x];
    }
    )") + c.barrier + R"(
    d.v[gl_GlobalInvocationID.x] += first;
})";
        std::string error;
        const std::vector<uint32_t> words = test::CompileGlsl("comp", glsl, &error);
        ASSERT_FALSE(words.empty()) << error;
        const std::string wgsl = test::ToWgsl(Read(words));
        EXPECT_NE(wgsl.find(c.expected), std::string::npos) << wgsl;
    }
}

}  // namespace
}  // namespace kest::spirv::reader
