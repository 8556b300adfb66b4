// Tests of the atomics lowering's stubs: what the parser leaves for the lowering, a body-less
// function whose attribute names the builtin, and that none of it survives a read.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::spirv::reader {
namespace {

using test::Holds;

// Reads one small module twice and compares the WGSL: once stopped after parsing, where the stubs
// and the plain variable must show, and once through the full Read, where both must be gone. The
// first atomic works on a copied pointer and the second on the variable itself, so both ways of
// naming w are covered. The second also uses the first one's result, which keeps the two in order.
constexpr const char* kModule = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %w "w"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
       %p_wg = OpTypePointer Workgroup %uint
          %w = OpVariable %p_wg Workgroup
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %p = OpCopyObject %p_wg %w
          %r = OpAtomicIAdd %uint %p %uint_2 %uint_0 %uint_1
          %s = OpAtomicOr %uint %w %uint_2 %uint_0 %r
               OpReturn
               OpFunctionEnd
)";

TEST(SpirvReaderAtomicsStubTest, StubsBeforeAndAfterTheLowering) {
    const std::vector<uint32_t> words = test::Assemble(kModule);
    ASSERT_TRUE(test::IsValid(words));

    // The parser's program, resolved as the read resolves it, before any lowering.
    ast_parser::ASTParser parser(words);
    ASSERT_TRUE(parser.Parse()) << parser.error();
    Program parsed(std::move(parser.builder()));
    ProgramBuilder clone;
    {
        // Cloning fills a fresh builder for Resolve. It also passes through Stub::Clone, so the
        // expectations below show that the attribute survives a copy.
        program::CloneContext ctx(&clone, &parsed, false);
        ctx.Clone();
    }
    const Program resolved = wgsl::resolver::Resolve(clone);
    const std::string stubs = test::ToWgsl(resolved);
    // The location is passed as p0 by value, since w is still a plain u32 here. The second
    // attribute lets a function without a body pass validation.
    EXPECT_TRUE(Holds(stubs,
                      "@internal(spirv-atomic atomicAdd) "
                      "@internal(disable_validation__function_has_no_body)\n"
                      "fn stub_atomicAdd(p0 : u32, p1 : u32) -> u32\n"));
    EXPECT_TRUE(Holds(stubs, "@internal(spirv-atomic atomicOr) "));
    EXPECT_TRUE(Holds(stubs, "var<workgroup> w : u32;"));

    const std::string read = test::ToWgsl(Read(words));
    EXPECT_TRUE(Holds(read, "var<workgroup> w : atomic<u32>;"));
    // The copied pointer is gone: the builtin takes the address of w directly.
    EXPECT_TRUE(Holds(read, "atomicAdd(&(w), 1u)"));
    EXPECT_TRUE(Holds(read, "atomicOr(&(w), "));
    // Neither a stub's declaration nor a call of one may remain, and no internal attribute either.
    EXPECT_FALSE(Holds(read, "stub_"));
    EXPECT_FALSE(Holds(read, "@internal"));
}

}  // namespace
}  // namespace kest::spirv::reader
