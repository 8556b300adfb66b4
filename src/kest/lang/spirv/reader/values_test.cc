// Tests of how an id becomes an expression where it is used: operands, the arguments and
// results of calls, access chains, composites and shuffles. Each case is the body of a compute
// function on a module spirv-val accepts, compared as WGSL, or the exact refusal; the refusals
// only invalid modules reach are given to the parser alone.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::reader {
namespace {

using ast_parser::test::IsValidSpirv;
using ast_parser::test::ParseWithoutValidation;

/// A compute entry point with private variables of several types, a storage buffer `b` with a
/// runtime array, and the functions `functions` after it; `declarations` come before them.
std::string Module(const std::string& declarations,
                   const std::string& instructions,
                   const std::string& functions) {
    // The assembler numbers ids in order of first appearance, and the expected texts rest on that.
    // The template uses up %1 to %38, with %S as %9, %float as %14, %uint as %16 and %entry as
    // %38, so the first new id of a case is %39. An id added to the template, or two lines swapped
    // so that a name shows up earlier, shifts the numbers in expectations such as x_39 or
    // "structure %9". The declarations land after the variables and before the first function, so
    // they may hold types and constants but no names or decorations, which SPIR-V wants earlier.
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %f "f"
               OpName %i "i"
               OpName %u "u"
               OpName %v "v"
               OpName %m "m"
               OpName %s "s"
               OpName %b "b"
               OpMemberName %S 0 "x"
               OpMemberName %S 1 "y"
               OpMemberName %B 0 "r"
               OpDecorate %rt ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %b DescriptorSet 0
               OpDecorate %b Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
       %bool = OpTypeBool
         %v4 = OpTypeVector %float 4
        %v2i = OpTypeVector %int 2
        %mat = OpTypeMatrix %v4 2
          %S = OpTypeStruct %float %v2i
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
      %int_1 = OpConstant %int 1
     %int_m1 = OpConstant %int -1
    %float_1 = OpConstant %float 1
       %true = OpConstantTrue %bool
         %pf = OpTypePointer Private %float
         %pi = OpTypePointer Private %int
         %pu = OpTypePointer Private %uint
         %pv = OpTypePointer Private %v4
         %pm = OpTypePointer Private %mat
         %ps = OpTypePointer Private %S
         %pb = OpTypePointer StorageBuffer %B
        %pbu = OpTypePointer StorageBuffer %uint
         %ff = OpTypePointer Function %float
         %fv = OpTypePointer Function %v4
          %f = OpVariable %pf Private
          %i = OpVariable %pi Private
          %u = OpVariable %pu Private
          %v = OpVariable %pv Private
          %m = OpVariable %pm Private
          %s = OpVariable %ps Private
          %b = OpVariable %pb StorageBuffer
)" + declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + instructions +
           "OpFunctionEnd\n" + functions;
}

// One row of a test table. The three pieces of assembly are spliced into the template by Module,
// and the last field is compared as a whole string, so its indentation and line ends count.
struct Case {
    // Goes into the scoped trace, so a failure tells which row of the table it came from.
    const char* name;
    // Each new id here takes a number before the body does: with one declared type that type is
    // %39 and the first id of the body becomes %40.
    const char* declarations;
    // Follows the label of the entry block directly, so function variables must come first, and
    // the text must end each block with its own terminator. Module adds the OpFunctionEnd.
    const char* instructions;
    // Whole functions, each from OpFunction to its OpFunctionEnd. A callee is usually first
    // mentioned by the call in the body, so its number comes from there and not from its
    // definition.
    const char* functions;
    /// The statements of the entry point's body, or the error.
    const char* expected;
};

/// The statements of main_1 that a case becomes, or the error.
std::string Body(const Case& c) {
    // On a failed read this holds the error text in place of WGSL, which the search below then
    // doesn't match.
    const std::string wgsl = test::ReadAsm(Module(c.declarations, c.instructions, c.functions));
    const std::string open = "fn main_1() {\n";
    // If the function is missing, start is npos, and the next search from npos finds nothing
    // either, so one test covers both.
    const size_t start = wgsl.find(open);
    // Only a brace at the start of a line closes the function, since the braces of nested
    // statements are indented. Searching from start, and not from behind the opening line, lets
    // the newline of that line match, so an empty body gives an empty string.
    const size_t end = wgsl.find("\n}\n", start);
    if (start == std::string::npos || end == std::string::npos) {
        // The whole text is handed back, so an error can be compared as it is and an unexpected
        // one shows up in full in the failure message.
        return wgsl;
    }
    // The added 1 keeps the newline after the last statement. For "fn main_1() {\n  return;\n}\n"
    // the opening line has 14 characters and end is 23, so 23 + 1 - 0 - 14 = 10 characters are
    // taken, which is "  return;\n".
    return wgsl.substr(start + open.size(), end + 1 - start - open.size());
}

// Runs each row of a table. The flag does two things: it is the verdict expected of the validator,
// and it picks the route, the whole reader for a valid module or the parser alone for an invalid
// one. A table therefore can't mix the two kinds.
void CheckAll(const Case* begin, const Case* end, bool valid) {
    for (const Case* c = begin; c != end; c++) {
        SCOPED_TRACE(c->name);
        const std::string module = Module(c->declarations, c->instructions, c->functions);
        // Checked for refused modules as well, so a row meant to be invalid fails if the validator
        // accepts it. As this is an EXPECT, the text below is still compared and the later rows
        // still run.
        EXPECT_EQ(IsValidSpirv(module), valid);
        if (valid) {
            EXPECT_EQ(Body(*c), c->expected);
        } else {
            // This route gives the bare message, without the "error: " that starts the text from
            // ReadAsm, so the expected strings of refused rows leave it out.
            EXPECT_EQ(ParseWithoutValidation(module), c->expected);
        }
    }
}

// Values that are not the result of an ordinary instruction of a block that runs.
TEST(SpirvReaderValuesTest, Operands) {
    // Neither %x nor the phi has an OpName, so their WGSL names come from their numbers. In the
    // last two rows %merge is first mentioned by OpSelectionMerge and takes %39, then %then,
    // %else, %never and %n follow, which makes the phi %44 and its variable x_44_phi. Both
    // expected texts end with the if, as nothing can run after two clauses that return; of the phi
    // only the declaration is left.
    const Case cases[] = {
        {"an undefined value reads as zero", "", R"(
            %x = OpUndef %float
            OpStore %f %x
            OpReturn
        )",
         "", "  f = 0.0f;\n  return;\n"},
        {"a function variable is named by its identifier", "", R"(
            %x = OpVariable %ff Function
            OpStore %x %float_1
            %l = OpLoad %float %x
            OpStore %f %l
            OpReturn
        )",
         "", "  var x_39 : f32;\n  x_39 = 1.0f;\n  f = x_39;\n  return;\n"},
        // The merge block is placed, though control never enters it, and so is the store there
        // of a value that a block the walk never reaches defines.
        {"a value of a block never reached reads as zero", "", R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %then %else
            %then = OpLabel
            OpReturn
            %else = OpLabel
            OpReturn
            %never = OpLabel
            %n = OpIAdd %uint %uint_1 %uint_2
            OpBranch %merge
            %merge = OpLabel
            OpStore %u %n
            OpReturn
        )",
         "", "  if (true) {\n    return;\n  } else {\n    return;\n  }\n"},
        {"a phi that takes a value of a block never reached", "", R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %then %else
            %then = OpLabel
            OpReturn
            %else = OpLabel
            OpReturn
            %never = OpLabel
            %n = OpIAdd %uint %uint_1 %uint_2
            OpBranch %merge
            %merge = OpLabel
            %p = OpPhi %uint %n %never
            OpStore %u %p
            OpReturn
        )",
         "", "  var x_44_phi : u32;\n  if (true) {\n    return;\n  } else {\n    return;\n  }\n"},
    };
    // The last two modules are valid although %n is defined in a block that nothing branches to:
    // %never is the only predecessor of %merge, so the phi needs just that one pair.
    CheckAll(std::begin(cases), std::end(cases), true);
}

// The module whose merge block stores a value of a block never reached runs as glslang's would:
// each clause stores its word and returns, and the merge, never entered, leaves its word alone.
TEST(SpirvReaderValuesTest, ValueOfABlockNeverReachedRuns) {
    // Running the result needs a Vulkan device, so the test is skipped, not failed, on a machine
    // where the driver can't be used.
    writer::test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    // The condition is loaded from word 0 of the buffer, so it isn't known before the shader runs
    // and both clauses stay possible. Word 1 records which clause ran, and word 2 is written by
    // %merge alone.
    const std::vector<uint32_t> words = test::Assemble(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %rt ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %b DescriptorSet 0
               OpDecorate %b Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
         %pb = OpTypePointer StorageBuffer %B
        %pbu = OpTypePointer StorageBuffer %uint
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_5 = OpConstant %uint 5
     %uint_7 = OpConstant %uint 7
     %uint_9 = OpConstant %uint 9
          %b = OpVariable %pb StorageBuffer
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %p0 = OpAccessChain %pbu %b %uint_0 %uint_0
         %p1 = OpAccessChain %pbu %b %uint_0 %uint_1
         %p2 = OpAccessChain %pbu %b %uint_0 %uint_2
          %l = OpLoad %uint %p0
          %c = OpULessThan %bool %l %uint_5
               OpSelectionMerge %merge None
               OpBranchConditional %c %then %else
       %then = OpLabel
               OpStore %p1 %uint_7
               OpReturn
       %else = OpLabel
               OpStore %p1 %uint_9
               OpReturn
      %never = OpLabel
          %n = OpIAdd %uint %l %uint_1
               OpBranch %merge
      %merge = OpLabel
               OpStore %p2 %n
               OpReturn
               OpFunctionEnd
)");
    // These are ASSERTs because each later step takes the result of the one before: the words are
    // read into a program, the program is written back as SPIR-V, and that is run.
    ASSERT_TRUE(test::IsValid(words));
    Program program = Read(words);
    ASSERT_TRUE(program.IsValid()) << test::ToWgsl(program);
    // The program is read once and written by both routes of the writer, so a difference between
    // the two shows up under its own trace.
    for (const bool use_kest_ir : {false, true}) {
        SCOPED_TRACE(use_kest_ir ? "through the IR" : "through the syntax tree");
        const std::vector<uint32_t> written = test::WriteSpirv(program, use_kest_ir);
        ASSERT_FALSE(written.empty());
        // One value on each side of the 5 in the comparison: 3 takes %then and 6 takes %else.
        for (const uint32_t first : {3u, 6u}) {
            // A fresh buffer for each run, so a word left by an earlier run can't be taken for a
            // result of this one.
            std::vector<writer::test::BoundBuffer> buffers{{0, false, {first, 0u, 0u, 0u}}};
            ASSERT_TRUE(lavapipe.Run(written, buffers, 1));
            // Starting with 3 the buffer must end as 3, 7, 0, 0, and starting with 6 as 6, 9, 0,
            // 0. Had %merge been entered, word 2 would hold %n, which is the first word plus 1, so
            // 4 or 7.
            EXPECT_EQ(buffers[0].words,
                      (std::vector<uint32_t>{first, first < 5 ? 7u : 9u, 0u, 0u}));
        }
    }
    // Looked at once after the loops, so it covers the runs of both routes.
    EXPECT_EQ(lavapipe.Messages(), "");
}

// A call's arguments are passed as they are, memory as its address, a pointer as it is; its
// value is named where the call stands, even when it is used once.
TEST(SpirvReaderValuesTest, Calls) {
    // Only the text of main_1 is compared, so these rows pin down the caller's side; the callees
    // must be read without an error but their WGSL isn't matched. In the second row %fnu is %39,
    // the load %40, the call %41 and the callee %42, hence x_42(x_40). In the third the variable
    // is passed as &(x_40) and read again after the call, since the callee may have written
    // through the pointer.
    const Case cases[] = {
        {"a call of a void function without arguments", "", R"(
            %r = OpFunctionCall %void %callee
            OpReturn
        )",
         R"(
     %callee = OpFunction %void None %voidfn
          %l = OpLabel
               OpReturn
               OpFunctionEnd
        )",
         "  x_40();\n  return;\n"},
        {"an unsigned argument, and a value used once", "%fnu = OpTypeFunction %uint %uint\n",
         R"(
            %l = OpLoad %uint %u
            %r = OpFunctionCall %uint %callee %l
            OpStore %u %r
            OpReturn
        )",
         R"(
     %callee = OpFunction %uint None %fnu
          %p = OpFunctionParameter %uint
         %cl = OpLabel
               OpReturnValue %p
               OpFunctionEnd
        )",
         "  let x_40 : u32 = u;\n  let x_41 : u32 = x_42(x_40);\n  u = x_41;\n  return;\n"},
        {"a variable passed as a pointer, which its callee passes on",
         "%fnp = OpTypeFunction %void %ff\n",
         R"(
            %x = OpVariable %ff Function
            %r = OpFunctionCall %void %callee %x
            %l = OpLoad %float %x
            OpStore %f %l
            OpReturn
        )",
         R"(
     %callee = OpFunction %void None %fnp
          %p = OpFunctionParameter %ff
         %cl = OpLabel
         %r2 = OpFunctionCall %void %inner %p
               OpReturn
               OpFunctionEnd
      %inner = OpFunction %void None %fnp
         %ip = OpFunctionParameter %ff
         %il = OpLabel
               OpStore %ip %float_1
               OpReturn
               OpFunctionEnd
        )",
         "  var x_40 : f32;\n  x_42(&(x_40));\n  f = x_40;\n  return;\n"},
    };
    CheckAll(std::begin(cases), std::end(cases), true);
}

// An image or a sampler is passed as the variable or parameter it is loaded from.
TEST(SpirvReaderValuesTest, HandleArguments) {
    // A module of its own, as handles need a fragment entry point, an image and a sampler. The
    // word ARGUMENT stands where a case defines %arg, after both loads and before the call that
    // uses it. The ids before that place run up to %24, for %ls.
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %out
               OpExecutionMode %main OriginUpperLeft
               OpName %t "t"
               OpName %s "s"
               OpName %look "look"
               OpDecorate %t DescriptorSet 0
               OpDecorate %t Binding 0
               OpDecorate %s DescriptorSet 0
               OpDecorate %s Binding 1
               OpDecorate %out Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %v2 = OpTypeVector %float 2
         %v4 = OpTypeVector %float 4
    %float_h = OpConstant %float 0.5
      %coord = OpConstantComposite %v2 %float_h %float_h
        %img = OpTypeImage %float 2D 0 0 0 1 Unknown
        %smp = OpTypeSampler
       %simg = OpTypeSampledImage %img
       %pimg = OpTypePointer UniformConstant %img
       %psmp = OpTypePointer UniformConstant %smp
       %pout = OpTypePointer Output %v4
          %t = OpVariable %pimg UniformConstant
          %s = OpVariable %psmp UniformConstant
        %out = OpVariable %pout Output
      %undef = OpUndef %img
%undef_sampler = OpUndef %smp
     %lookfn = OpTypeFunction %v4 %img %smp
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lt = OpLoad %img %t
         %ls = OpLoad %smp %s
ARGUMENT
          %r = OpFunctionCall %v4 %look %arg %ls
               OpStore %out %r
               OpReturn
               OpFunctionEnd
       %look = OpFunction %v4 None %lookfn
         %pt = OpFunctionParameter %img
         %ps = OpFunctionParameter %smp
       %body = OpLabel
         %si = OpSampledImage %simg %pt %ps
     %sample = OpImageSampleImplicitLod %v4 %si %coord
               OpReturnValue %sample
               OpFunctionEnd
)";
    // Swaps the first ARGUMENT, 8 letters long, for the given instructions. They must define %arg
    // with the type %img, or the call after them isn't valid.
    auto with_argument = [&](const std::string& argument) {
        const std::string text = module;
        const size_t at = text.find("ARGUMENT");
        return text.substr(0, at) + argument + text.substr(at + 8);
    };
    // The copy makes the reader look through one more instruction to get from the argument to the
    // variable. %arg is %25 and the call %26, hence x_26.
    const std::string loaded = with_argument("%arg = OpCopyObject %img %lt");
    EXPECT_TRUE(IsValidSpirv(loaded));
    EXPECT_TRUE(test::Holds(test::ReadAsm(loaded), "let x_26 : vec4f = look(t, s);\n"));
    // The image of a combination with an undefined sampler is still the loaded one.
    const std::string image_of_combined = with_argument(
        "%combined = OpSampledImage %simg %lt %undef_sampler\n%arg = OpImage %img %combined");
    EXPECT_TRUE(IsValidSpirv(image_of_combined));
    // The extra instruction moves the call on by one, to x_27. The sampler argument is still s,
    // because the call takes %ls and not the sampler of the combination.
    EXPECT_TRUE(test::Holds(test::ReadAsm(image_of_combined), "let x_27 : vec4f = look(t, s);\n"));
    // An undefined image comes from no variable that WGSL could pass.
    const std::string undefined = with_argument("%arg = OpCopyObject %img %undef");
    EXPECT_TRUE(IsValidSpirv(undefined));
    // The validator accepts this module, so the refusal comes from the reader itself, and the text
    // has the "error: " in front because it went through ReadAsm.
    EXPECT_EQ(test::ReadAsm(undefined),
              "error: invalid handle object passed as function parameter");
}

// Access chains become member and index accesses, a vector's constant component its letter.
TEST(SpirvReaderValuesTest, AccessChains) {
    // Indices are taken from left to right, each one narrowing the type: for %s, 1 picks the
    // member named y, a vector of two ints, and then 0 picks its x. A constant index into a matrix
    // keeps the type of its SPIR-V constant, hence m[1u]. A loaded index gets a let of its own,
    // x_39 in both rows that have one, and goes into the brackets without any clamp.
    const Case cases[] = {
        {"a structure member, then a vector's constant component", "", R"(
            %p = OpAccessChain %pi %s %uint_1 %uint_0
            %l = OpLoad %int %p
            OpStore %i %l
            OpReturn
        )",
         "", "  i = s.y.x;\n  return;\n"},
        {"a vector's component by a value", "", R"(
            %li = OpLoad %int %i
            %p = OpAccessChain %pf %v %li
            OpStore %p %float_1
            OpReturn
        )",
         "", "  let x_39 : i32 = i;\n  v[x_39] = 1.0f;\n  return;\n"},
        {"a chain without indices is its base", "", R"(
            %p = OpAccessChain %pv %v
            %l = OpLoad %v4 %p
            OpStore %v %l
            OpReturn
        )",
         "", "  v = v;\n  return;\n"},
        {"a runtime array in a storage buffer, unchecked", "", R"(
            %lu = OpLoad %uint %u
            %p = OpAccessChain %pbu %b %uint_0 %lu
            OpStore %p %uint_2
            OpReturn
        )",
         "", "  let x_39 : u32 = u;\n  b.r[x_39] = 2u;\n  return;\n"},
        {"a matrix column", "", R"(
            %p = OpAccessChain %pv %m %uint_1
            %l = OpLoad %v4 %p
            OpStore %v %l
            OpReturn
        )",
         "", "  v = m[1u];\n  return;\n"},
    };
    CheckAll(std::begin(cases), std::end(cases), true);
}

// A structure's index must be a constant within its member count, because the type of the next
// step depends on it, and a scalar has nothing to index. The result of each chain is unused, so
// the refusal comes from the chain itself and not from a later load or store.
TEST(SpirvReaderValuesTest, RefusedAccessChains) {
    // In the first row the load is %39 and the chain %40; in the second there is no load, so the
    // chain is %39. The structure has members 0 and 1, which makes 2 the first index past the end.
    const Case cases[] = {
        {"a structure member by a value", "", R"(
            %lu = OpLoad %uint %u
            %p = OpAccessChain %pf %s %lu
            OpReturn
        )",
         "", "Access chain %40 index %39 is a non-constant index into a structure %9"},
        {"a structure member past the last", "", R"(
            %p = OpAccessChain %pf %s %uint_2
            OpReturn
        )",
         "", "Access chain %39 index value 2 is out of bounds for structure %9 having 2 members"},
        {"an index into a scalar", "", R"(
            %p = OpAccessChain %pf %f %uint_0
            OpReturn
        )",
         "", "Access chain with unknown or invalid pointee type %14: %14 = OpTypeFloat 32"},
    };
    CheckAll(std::begin(cases), std::end(cases), false);
}

// Shuffles take each component from its vector; extracts and inserts follow literal indices.
TEST(SpirvReaderValuesTest, Composites) {
    // A shuffle counts through both vectors in one sequence: with two vectors of 4, 0 to 3 belong
    // to the first and 4 to 7 to the second, so 4 and 5 become x_41.x and x_41.y. The literal
    // 0xFFFFFFFF marks a component without a source, written here as 0.0f. Literal indices come
    // out signed, m[1i], unlike the unsigned constant of an access chain. An insert can't change a
    // value in place, so it copies it to a variable named after the result, such as x_40_1,
    // assigns the one part and reads the variable back.
    const Case cases[] = {
        {"components of two vectors", "", R"(
            %a = OpLoad %v4 %v
            %l = OpLoad %mat %m
            %c = OpCompositeExtract %v4 %l 1
            %r = OpVectorShuffle %v4 %a %c 0 1 4 5
            OpStore %v %r
            OpReturn
        )",
         "", "  let x_41 : vec4f = m[1i];\n  v = vec4f(v.x, v.y, x_41.x, x_41.y);\n  return;\n"},
        {"components of one vector, a swizzle", "%v3 = OpTypeVector %float 3\n", R"(
            %a = OpLoad %v4 %v
            %r = OpVectorShuffle %v3 %a %a 2 1 0
            %x = OpCompositeExtract %float %r 0
            OpStore %f %x
            OpReturn
        )",
         "", "  f = v.zyx.x;\n  return;\n"},
        // An undefined component may be any value.
        {"an undefined component", "", R"(
            %a = OpLoad %v4 %v
            %r = OpVectorShuffle %v4 %a %a 0xFFFFFFFF 1 2 3
            OpStore %v %r
            OpReturn
        )",
         "", "  v = vec4f(0.0f, v.y, v.z, v.w);\n  return;\n"},
        {"a structure member, then a vector component", "", R"(
            %l = OpLoad %S %s
            %x = OpCompositeExtract %int %l 1 1
            OpStore %i %x
            OpReturn
        )",
         "", "  i = s.y.y;\n  return;\n"},
        {"a matrix column", "", R"(
            %l = OpLoad %mat %m
            %x = OpCompositeExtract %v4 %l 1
            OpStore %v %x
            OpReturn
        )",
         "", "  v = m[1i];\n  return;\n"},
        {"an insert of a component", "", R"(
            %l = OpLoad %v4 %v
            %r = OpCompositeInsert %v4 %float_1 %l 2
            OpStore %v %r
            OpReturn
        )",
         "",
         "  let x_39 : vec4f = v;\n  var x_40_1 : vec4f = x_39;\n  x_40_1.z = 1.0f;\n"
         "  v = x_40_1;\n  return;\n"},
        {"an insert of a component by a value", "", R"(
            %l = OpLoad %v4 %v
            %li = OpLoad %int %i
            %r = OpVectorInsertDynamic %v4 %l %float_1 %li
            OpStore %v %r
            OpReturn
        )",
         "",
         "  let x_39 : vec4f = v;\n  let x_40 : i32 = i;\n  var x_41_1 : vec4f = x_39;\n"
         "  x_41_1[x_40] = 1.0f;\n  v = x_41_1;\n  return;\n"},
    };
    CheckAll(std::begin(cases), std::end(cases), true);
}

// Each literal index is checked against the type reached so far, and the message names the
// instruction and that type. Inserts go through the same kind of check as extracts but are
// reported under their own name.
TEST(SpirvReaderValuesTest, RefusedComposites) {
    // The load comes first and is %39, so the refused instruction is %40. The bounds are counts,
    // so the first bad index equals them: 8 for two vectors of 4, 4 for one vector, and 2 for the
    // matrix, which is measured in columns and not in rows. For the runtime array, index 0 is the
    // member of %B and is accepted; it is the 1 after it, into the array, that is refused.
    const Case cases[] = {
        {"a shuffle's component past both vectors", "", R"(
            %a = OpLoad %v4 %v
            %r = OpVectorShuffle %v4 %a %a 0 1 2 8
            OpStore %v %r
            OpReturn
        )",
         "", "invalid vectorshuffle ID %40: index too large: 8"},
        {"a structure member past the last", "", R"(
            %l = OpLoad %S %s
            %x = OpCompositeExtract %int %l 2
            OpReturn
        )",
         "",
         "OpCompositeExtract %40 index value 2 is out of bounds for structure %9 having 2 members"},
        {"a vector component past the last", "", R"(
            %l = OpLoad %v4 %v
            %x = OpCompositeExtract %float %l 4
            OpReturn
        )",
         "", "OpCompositeExtract %40 index value 4 is out of bounds for vector of 4 elements"},
        {"a matrix column past the last", "", R"(
            %l = OpLoad %mat %m
            %x = OpCompositeExtract %v4 %l 2
            OpReturn
        )",
         "", "OpCompositeExtract %40 index value 2 is out of bounds for matrix of 2 elements"},
        {"an index into a scalar", "", R"(
            %l = OpLoad %float %f
            %x = OpCompositeExtract %float %l 0
            OpReturn
        )",
         "", "OpCompositeExtract with bad type %14: %14 = OpTypeFloat 32"},
        {"an element of a runtime array", "", R"(
            %l = OpLoad %B %b
            %x = OpCompositeExtract %uint %l 0 1
            OpReturn
        )",
         "",
         "can't do OpCompositeExtract on a runtime array: %40 = OpCompositeExtract %16 %39 0 1"},
        {"an insert past the last member", "", R"(
            %l = OpLoad %S %s
            %r = OpCompositeInsert %S %float_1 %l 3
            OpReturn
        )",
         "",
         "OpCompositeInsert %40 index value 3 is out of bounds for structure %9 having 2 members"},
    };
    // With false, the validator must refuse each of these modules too, and the messages are then
    // taken from the parser alone.
    CheckAll(std::begin(cases), std::end(cases), false);
}

}  // namespace
}  // namespace kest::spirv::reader
