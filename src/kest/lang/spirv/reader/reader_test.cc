// Tests of the reader's entry: whole modules in, WGSL or the exact error out.

#include "kest/lang/spirv/reader/reader.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using test::Dedent;
using test::ReadAsm;

// Feeds small SPIR-V assembly modules through the reader and checks the text that comes back: WGSL
// for an accepted module, an error message for a refused one. The text reflects parsing, options,
// resolving and the transforms together, so a change in any of them can alter an expected string.
// A shared preamble and a helper build compute modules, and a second helper adds the entry point
// to the expected WGSL. Names such as x_11 carry ids numbered by first appearance in the assembly;
// the preamble takes 1 to 3 (main, void, voidfn), so a new id there renumbers what follows.
constexpr const char* kComputePreamble = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
)";

/// `inner`, dedented, followed by the compute entry point that calls main_1.
std::string WithComputeEntry(std::string_view inner,
                             std::string_view workgroup_size = "1i, 1i, 1i") {
    // The leading line break gives the blank line between the last declaration of the inner text
    // and the entry point. The sizes are pasted in as written, so a caller passes them with their
    // i suffix, as in 16i, 1i, 1i. The names are fixed: this fits only a module whose entry point
    // is called main.
    return Dedent(inner) + "\n@compute @workgroup_size(" + std::string(workgroup_size) +
           ")\nfn main() {\n  main_1();\n}\n";
}

// The smallest accepted module shows the shape the other compute tests rely on: the SPIR-V
// function becomes main_1, and a separate function called main carries the stage attributes and
// calls it.
TEST(SpirvReaderTest, EmptyComputeShader) {
    const std::string text = std::string(kComputePreamble) + R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        fn main_1() {
          return;
        }
    )"));
}

// Two entry points of one function share one inner function, each with its own wrapper.
TEST(SpirvReaderTest, TwoEntryPointsOfOneFunction) {
    // The execution mode names the function id, not an entry point name, so its LocalSize 2 1 1
    // holds for both entry points. The preamble is not used because it declares a single entry
    // point called main.
    const std::string text = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "first"
               OpEntryPoint GLCompute %main "second"
               OpExecutionMode %main LocalSize 2 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
    )";
    // The inner function takes its name from the first entry point, so the wrapper of the second
    // calls first_1 as well, and no second_1 appears.
    EXPECT_EQ(ReadAsm(text), Dedent(R"(
        fn first_1() {
          return;
        }

        @compute @workgroup_size(2i, 1i, 1i)
        fn first() {
          first_1();
        }

        @compute @workgroup_size(2i, 1i, 1i)
        fn second() {
          first_1();
        }
    )"));
}

// This module takes no derivative, yet the directive is still expected: the reader adds it to a
// parsed module on the strength of the option alone, without looking for derivatives.
TEST(SpirvReaderTest, NonUniformDerivativesOption) {
    const std::string text = std::string(kComputePreamble) + R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    Options options;
    options.allow_non_uniform_derivatives = true;
    const std::string wgsl = ReadAsm(text, options);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The position matters because WGSL wants its directives ahead of the declarations.
    EXPECT_EQ(wgsl.rfind("diagnostic(off, derivative_uniformity);\n", 0), 0u) << wgsl;
    // The same module read with default options must not mention a diagnostic at all, which ties
    // the directive to the option and not to the module.
    EXPECT_EQ(ReadAsm(text).find("diagnostic"), std::string::npos);
}

/// A compute shader that reads and writes one storage image.
constexpr const char* kReadWriteStorageImage = R"(
            OpCapability Shader
            OpMemoryModel Logical GLSL450
            OpEntryPoint GLCompute %main "main"
            OpExecutionMode %main LocalSize 1 1 1
            OpName %img "img"
            OpDecorate %img DescriptorSet 0
            OpDecorate %img Binding 0
            %void = OpTypeVoid
            %voidfn = OpTypeFunction %void
            %float = OpTypeFloat 32
            %v4 = OpTypeVector %float 4
            %int = OpTypeInt 32 1
            %v2i = OpTypeVector %int 2
            %c0 = OpConstant %int 0
            %coord = OpConstantComposite %v2i %c0 %c0
            %im = OpTypeImage %float 2D 0 0 0 2 Rgba32f
            %imptr = OpTypePointer UniformConstant %im
            %img = OpVariable %imptr UniformConstant
            %main = OpFunction %void None %voidfn
            %entry = OpLabel
            %i = OpLoad %im %img
            %t = OpImageRead %v4 %i %coord
            OpImageWrite %i %coord %t
            OpReturn
            OpFunctionEnd
)";

// Builds a module around the function main. The declarations land after the types of the preamble,
// so they can use %void but cannot hold decorations, which SPIRV wants before the types. The body
// starts inside the block %entry, which phis may name as a predecessor, and must bring its own
// terminator, since only OpFunctionEnd is added. Both strings have to end their last line, or the
// next instruction would be glued to it.
std::string Compute(const std::string& declarations, const std::string& body) {
    return std::string(kComputePreamble) + declarations +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body + "OpFunctionEnd\n";
}

// Modules the reader refuses, with the exact reason.
TEST(SpirvReaderTest, Failures) {
    // One refused module with its message. The assembly is a std::string because some rows are put
    // together by a helper at run time; the name is printed when the comparison fails.
    struct Case {
        const char* name;
        std::string assembly;
        // Compared in full, including ids. In MultisampledCubeImage, main is 1, tex 2, void 3,
        // voidfn 4, float 5, im 6 and ptr 7, hence "%2 = OpVariable %7". Adding or moving an
        // instruction that introduces an id earlier in such a row changes its message.
        const char* error;
    };
    // The rows run with default options. The storage image row parses and is then stopped by the
    // check on enabled extensions, before resolving. HalfFloat does not get that far: the f16
    // exemption in that check does not help, because the parser already refuses the 16-bit width.
    const Case cases[] = {
        {"EmptyModule", "", "error: line:0: Missing required OpMemoryModel instruction."},
        {"UnknownInstructionSet",
         "OpCapability Shader\n%1 = OpExtInstImport \"OpenCL.std\"\n"
         "OpMemoryModel Logical GLSL450\nOpEntryPoint GLCompute %main \"main\"\n"
         "OpExecutionMode %main LocalSize 1 1 1\n%void = OpTypeVoid\n"
         "%voidfn = OpTypeFunction %void\n%main = OpFunction %void None %voidfn\n"
         "%entry = OpLabel\nOpReturn\nOpFunctionEnd\n",
         "error: Unrecognized extended instruction set: OpenCL.std"},
        {"InvalidEntryPointName",
         "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
         "OpEntryPoint GLCompute %main \"__main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
         "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n"
         "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n",
         "error: entry point name is not a valid WGSL identifier: __main"},
        {"HalfFloat",
         "OpCapability Shader\nOpCapability Float16\nOpMemoryModel Logical GLSL450\n"
         "OpEntryPoint GLCompute %main \"main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
         "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%half = OpTypeFloat 16\n"
         "%ptr = OpTypePointer Private %half\n%v = OpVariable %ptr Private\n"
         "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n",
         "error: unhandled float width: 16"},
        {"ReadWriteStorageImageWithoutExtensions", kReadWriteStorageImage,
         "error: module requires brisalin_experimental_read_write_storage_texture, but "
         "'allow-brisalin-extensions' was not passed"},
        {"MultisampledCubeImage",
         "OpCapability Shader\nOpCapability ImageQuery\nOpMemoryModel Logical GLSL450\n"
         "OpEntryPoint GLCompute %main \"main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
         "OpName %tex \"tex\"\nOpDecorate %tex DescriptorSet 0\nOpDecorate %tex Binding 0\n"
         "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n"
         "%im = OpTypeImage %float Cube 0 0 1 1 Unknown\n"
         "%ptr = OpTypePointer UniformConstant %im\n%tex = OpVariable %ptr UniformConstant\n"
         "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n",
         "error: WGSL multisampled textures must be 2d and non-arrayed: invalid multisampled "
         "texture variable or function parameter tex: %2 = OpVariable %7 "
         "UniformConstant"},
        {"RuntimeArrayOfImages",
         "OpCapability Shader\nOpCapability RuntimeDescriptorArray\n"
         "OpExtension \"SPV_EXT_descriptor_indexing\"\nOpMemoryModel Logical GLSL450\n"
         "OpEntryPoint GLCompute %main \"main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
         "OpDecorate %tex DescriptorSet 0\nOpDecorate %tex Binding 0\n"
         "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n"
         "%im = OpTypeImage %float 2D 0 0 0 1 Unknown\n%arr = OpTypeRuntimeArray %im\n"
         "%ptr = OpTypePointer UniformConstant %arr\n%tex = OpVariable %ptr UniformConstant\n"
         "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n",
         "error: arrays of textures or samplers are not supported in WGSL; can't translate "
         "variable or function parameter: %2 = OpVariable %8 UniformConstant"},
        {"FallthroughBetweenCases",
         Compute("%uint = OpTypeInt 32 0\n%c1 = OpConstant %uint 1\n",
                 "OpSelectionMerge %merge None\nOpSwitch %c1 %merge 1 %one 2 %two\n"
                 "%one = OpLabel\nOpBranch %two\n%two = OpLabel\nOpBranch %merge\n"
                 "%merge = OpLabel\nOpReturn\n"),
         "error: Fallthrough not permitted in WGSL"},
    };
    for (const Case& c : cases) {
        // A mismatch is reported without ending the loop, so one run shows the failing rows
        // together.
        EXPECT_EQ(ReadAsm(c.assembly), c.error) << c.name;
    }
}

// The module is the one refused in the failure table; only the option differs. That pins the
// refusal on the missing option and not on the image itself.
TEST(SpirvReaderTest, ReadWriteStorageImageWithExtensions) {
    const std::string text = kReadWriteStorageImage;
    Options options;
    options.allow_brisalin_extensions = true;
    // The coordinate is a composite constant of two zeros and is written as vec2i() in both
    // places, although it is used twice. The value read keeps a let of its own, x_15, which holds
    // the texel before the store to the same image.
    EXPECT_EQ(ReadAsm(text, options), WithComputeEntry(R"(
        enable brisalin_experimental_read_write_storage_texture;

        @group(0) @binding(0) var img : texture_storage_2d<rgba32float, read_write>;

        fn main_1() {
          let x_15 : vec4f = textureLoad(img, vec2i());
          textureStore(img, vec2i(), x_15);
          return;
        }
    )"));
}

// The WorkgroupSize builtin wins over the LocalSize mode.
TEST(SpirvReaderTest, StorageImageTypesFromUsageAndDecorations) {
    // A storage image that is only read is a sampled texture; one that nothing uses takes its
    // access from its decorations, and without any it is read and written.
    struct Case {
        const char* name;
        // Placed among the annotations, before the first type, as the layout of a SPIR-V module
        // requires. An empty string leaves the image with just its set and binding.
        const char* decorations;
        const char* body;
        // A piece of the output to look for, not the whole of it. For the row with both access
        // decorations it is the error message, found by the same search since errors come back as
        // text too.
        const char* declaration;
    };
    // The image type is the same throughout, 2D with format Rgba8, so the differences come from
    // the body and the decorations alone. The format shows only in the storage types, as
    // rgba8unorm; the sampled form texture_2d<f32> has no place for it.
    const Case cases[] = {
        {"ReadOnly", "", "%l = OpLoad %im %img\n%t = OpImageRead %v4 %l %coord\n",
         "var img : texture_2d<f32>;"},
        {"UnusedNonWritable", "OpDecorate %img NonWritable\n", "", "var img : texture_2d<f32>;"},
        {"UnusedNonReadable", "OpDecorate %img NonReadable\n", "",
         "var img : texture_storage_2d<rgba8unorm, write>;"},
        {"UnusedWithoutAccessDecorations", "", "",
         "var img : texture_storage_2d<rgba8unorm, read_write>;"},
        {"BothAccessDecorations", "OpDecorate %img NonWritable\nOpDecorate %img NonReadable\n", "",
         "error: storage image variable is both NonWritable and NonReadable%2 = OpVariable %12 "
         "UniformConstant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assembly =
            std::string(
                "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
                "OpEntryPoint GLCompute %main \"main\"\n"
                "OpExecutionMode %main LocalSize 1 1 1\nOpName %img \"img\"\n"
                "OpDecorate %img DescriptorSet 0\nOpDecorate %img Binding 0\n") +
            c.decorations +
            "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n"
            "%int = OpTypeInt 32 1\n%v4 = OpTypeVector %float 4\n%v2i = OpTypeVector %int 2\n"
            "%int_0 = OpConstant %int 0\n%coord = OpConstantComposite %v2i %int_0 %int_0\n"
            "%im = OpTypeImage %float 2D 0 0 0 2 Rgba8\n"
            "%ptr = OpTypePointer UniformConstant %im\n%img = OpVariable %ptr UniformConstant\n"
            "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" +
            c.body + "OpReturn\nOpFunctionEnd\n";
        Options options;
        // The row without access decorations yields a read_write storage texture, which needs an
        // enabled extension. With the default options the reader would answer with the extension
        // error instead of a declaration.
        options.allow_brisalin_extensions = true;
        const std::string wgsl = ReadAsm(assembly, options);
        EXPECT_NE(wgsl.find(c.declaration), std::string::npos) << wgsl;
    }
}

TEST(SpirvReaderTest, WorkgroupSizeBuiltin) {
    // The mode says 8 4 2 and the decorated constant 16 1 1. They differ in all three dimensions,
    // so the output shows which source was taken, and a mix of the two would be noticed.
    const std::string text = R"(
            OpCapability Shader
            OpMemoryModel Logical GLSL450
            OpEntryPoint GLCompute %main "main"
            OpExecutionMode %main LocalSize 8 4 2
            OpDecorate %wg BuiltIn WorkgroupSize
            %void = OpTypeVoid
            %voidfn = OpTypeFunction %void
            %uint = OpTypeInt 32 0
            %v3 = OpTypeVector %uint 3
            %c16 = OpConstant %uint 16
            %c1 = OpConstant %uint 1
            %wg = OpConstantComposite %v3 %c16 %c1 %c1
            %main = OpFunction %void None %voidfn
            %entry = OpLabel
            OpReturn
            OpFunctionEnd
    )";
    // The components are unsigned constants in the module, but the attribute is expected with
    // signed literals, the same form that sizes from LocalSize take.
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        fn main_1() {
          return;
        }
    )",
                                              "16i, 1i, 1i"));
}

// Phis that read each other take the values of the block they come from: a swap.
TEST(SpirvReaderTest, PhisThatReadEachOther) {
    // Here %a starts at 0 and %b at 1, and they trade values on every way back to the header: 0
    // and 1, then 1 and 0, and so on. The counter %i leads to ten rounds, as %next runs from 1 to
    // 10 and the loop goes on while it is below 10. The sum after the loop reads %a and %b outside
    // the block that defines them.
    const std::string text = Compute(R"(
            %bool = OpTypeBool
            %int = OpTypeInt 32 1
            %int_0 = OpConstant %int 0
            %int_1 = OpConstant %int 1
            %int_10 = OpConstant %int 10
        )",
                                     R"(
            OpBranch %header
            %header = OpLabel
            %a = OpPhi %int %int_0 %entry %b %header
            %b = OpPhi %int %int_1 %entry %a %header
            %i = OpPhi %int %int_0 %entry %next %header
            %next = OpIAdd %int %i %int_1
            %cond = OpSLessThan %bool %next %int_10
            OpLoopMerge %merge %header None
            OpBranchConditional %cond %header %merge
            %merge = OpLabel
            %sum = OpIAdd %int %a %b
            OpReturn
        )");
    // Phi variables are assigned one after another, while SPIR-V phis take their values at once.
    // The _next lets make up for that: x_12_phi_next_1 saves x_11 before any phi variable is
    // written. The copies x_11 and x_12, made at the top of the loop, hold the values of the
    // current round, so writing x_11_phi does not disturb what x_12_phi receives. With 0 and 1 on
    // entry, the first round leaves 1 and 0.
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        fn main_1() {
          var x_11_phi : i32;
          var x_11 : i32;
          var x_12_phi : i32;
          var x_12 : i32;
          var x_13_phi : i32;
          let x_12_phi_next = 1i;
          let x_13_phi_next = 0i;
          x_11_phi = 0i;
          x_12_phi = x_12_phi_next;
          x_13_phi = x_13_phi_next;
          loop {
            x_11 = x_11_phi;
            x_12 = x_12_phi;
            let x_14 : i32 = (x_13_phi + 1i);
            let x_15 : bool = (x_14 < 10i);
            let x_12_phi_next_1 = x_11;
            let x_13_phi_next_1 = x_14;
            x_11_phi = x_12;
            x_12_phi = x_12_phi_next_1;
            x_13_phi = x_13_phi_next_1;
            if (x_15) {
            } else {
              break;
            }
          }
          let x_17 : i32 = (x_11 + x_12);
          return;
        }
    )"));
}

// A phi that takes its own value keeps it; a phi nothing reads is still written, which changes
// nothing.
TEST(SpirvReaderTest, PhisOfThemselvesAndUnread) {
    // Shared by both modules below, so the ids agree up to 9 for %int_3 and the numbering of the
    // bodies starts at 10 for %entry. A new constant here shifts the names in both expected texts.
    const std::string declarations = R"(
            %bool = OpTypeBool
            %true = OpConstantTrue %bool
            %int = OpTypeInt 32 1
            %int_1 = OpConstant %int 1
            %int_2 = OpConstant %int 2
            %int_3 = OpConstant %int 3
        )";
    // %same enters as 1 and is its own value on the back edge, which comes out as x_12_phi =
    // x_12_phi. With %sum also starting at 1, %next is 2 in the first round and 3 in the second,
    // where 3 < 3 ends the loop.
    EXPECT_EQ(ReadAsm(Compute(declarations, R"(
            OpBranch %header
            %header = OpLabel
            %same = OpPhi %int %int_1 %entry %same %header
            %sum = OpPhi %int %int_1 %entry %next %header
            %next = OpIAdd %int %sum %same
            %cond = OpSLessThan %bool %next %int_3
            OpLoopMerge %merge %header None
            OpBranchConditional %cond %header %merge
            %merge = OpLabel
            OpReturn
        )")),
              WithComputeEntry(R"(
        fn main_1() {
          var x_12_phi : i32;
          var x_13_phi : i32;
          let x_13_phi_next = 1i;
          x_12_phi = 1i;
          x_13_phi = x_13_phi_next;
          loop {
            let x_14 : i32 = (x_13_phi + x_12_phi);
            let x_15 : bool = (x_14 < 3i);
            let x_13_phi_next_1 = x_14;
            x_12_phi = x_12_phi;
            x_13_phi = x_13_phi_next_1;
            if (x_15) {
            } else {
              break;
            }
          }
          return;
        }
    )"));
    // The value for the direct edge from %entry is written before the if, and the one for %then
    // inside it, overwriting the first. With the condition true x_13_phi ends as 2. The let x_13
    // is expected even though nothing reads it.
    EXPECT_EQ(ReadAsm(Compute(declarations, R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %then %merge
            %then = OpLabel
            OpBranch %merge
            %merge = OpLabel
            %unread = OpPhi %int %int_1 %entry %int_2 %then
            OpReturn
        )")),
              WithComputeEntry(R"(
        fn main_1() {
          var x_13_phi : i32;
          x_13_phi = 1i;
          if (true) {
            x_13_phi = 2i;
          }
          let x_13 : i32 = x_13_phi;
          return;
        }
    )"));
}

// A switch whose default is its merge gets an empty default clause.
TEST(SpirvReaderTest, SwitchWithDefaultAtTheMerge) {
    // The selector is 5 and the cases are 1 and 2, so control goes to the default target, which is
    // the merge block itself, and neither store runs.
    const std::string text = Compute(R"(
            %uint = OpTypeInt 32 0
            %uint_1 = OpConstant %uint 1
            %uint_5 = OpConstant %uint 5
            %ptr = OpTypePointer Function %uint
        )",
                                     R"(
            %v = OpVariable %ptr Function
            OpSelectionMerge %merge None
            OpSwitch %uint_5 %merge 1 %one 2 %two
            %one = OpLabel
            OpStore %v %uint_1
            OpBranch %merge
            %two = OpLabel
            OpStore %v %uint_5
            OpBranch %merge
            %merge = OpLabel
            OpReturn
        )");
    // WGSL requires a default clause in every switch, so one appears although no block of the
    // module belongs to it. The clauses come out as 2, then 1, the reverse of the module; each
    // leaves the switch at its end, so their order does not affect the result.
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        fn main_1() {
          var x_9 : u32;
          switch(5u) {
            case 2u: {
              x_9 = 5u;
            }
            case 1u: {
              x_9 = 1u;
            }
            default: {
            }
          }
          return;
        }
    )"));
}

// Unordered comparisons are the negation of the opposite ordered one; a scalar specialization
// constant is an override with its id.
TEST(SpirvReaderTest, ComparisonsAndSpecConstants) {
    // The specialization constant is 1.5 and is compared with 2, so both comparisons hold and %r
    // becomes true. Its SpecId is missing here because the helper offers no place for decorations.
    const std::string text = Compute(R"(
            %float = OpTypeFloat 32
            %bool = OpTypeBool
            %size = OpSpecConstant %float 1.5
            %float2 = OpConstant %float 2
            %ptr = OpTypePointer Private %bool
            %r = OpVariable %ptr Private
        )",
                                     R"(
            %lt = OpFUnordLessThan %bool %size %float2
            %ne = OpFOrdNotEqual %bool %size %float2
            %and = OpLogicalAnd %bool %lt %ne
            OpStore %r %and
            OpReturn
        )");
    // Puts the decoration in front of the first type, where annotations belong. It is also the
    // first mention of %size, which gives that constant id 2 and so the name x_2; the ids after it
    // move up by one. The search text must match the spacing of the preamble, since insert throws
    // when find comes back empty-handed.
    const std::string with_id =
        std::string(text).insert(text.find("%void = OpTypeVoid"), "OpDecorate %size SpecId 7\n");
    // With a NaN operand x_2 >= 2.0f is false and its negation true, which is what an unordered
    // less-than demands; a plain x_2 < 2.0f would give false. The logical and becomes &, which
    // evaluates both sides, as OpLogicalAnd does with its two computed operands.
    EXPECT_EQ(ReadAsm(with_id), WithComputeEntry(R"(
        @id(7) override x_2 : f32 = 1.5f;

        var<private> x_9 : bool;

        fn main_1() {
          x_9 = (!((x_2 >= 2.0f)) & (x_2 != 2.0f));
          return;
        }
    )"));
}

// Strided arrays become arrays of padded structures, and matrices with a column stride of their
// own arrays of columns, converted where the matrix is used whole.
TEST(SpirvReaderTest, StridedArraysAndMatrices) {
    // Both strides are wider than WGSL would choose. The floats take 4 bytes but stand 16 apart,
    // so four of them fill 64 bytes and the matrix starts at offset 64. Its columns take 8 bytes
    // and stand 16 apart, while the columns of a WGSL mat2x2f would be 8 apart.
    const std::string text = R"(
            OpCapability Shader
            OpMemoryModel Logical GLSL450
            OpEntryPoint GLCompute %main "main"
            OpExecutionMode %main LocalSize 1 1 1
            OpName %Params "Params"
            OpMemberName %Params 0 "weights"
            OpMemberName %Params 1 "m"
            OpName %params "params"
            OpName %out "out"
            OpDecorate %arr ArrayStride 16
            OpDecorate %Params Block
            OpMemberDecorate %Params 0 Offset 0
            OpMemberDecorate %Params 1 Offset 64
            OpMemberDecorate %Params 1 ColMajor
            OpMemberDecorate %Params 1 MatrixStride 16
            OpDecorate %params DescriptorSet 0
            OpDecorate %params Binding 0
            %void = OpTypeVoid
            %voidfn = OpTypeFunction %void
            %float = OpTypeFloat 32
            %v2 = OpTypeVector %float 2
            %mat = OpTypeMatrix %v2 2
            %uint = OpTypeInt 32 0
            %c0 = OpConstant %uint 0
            %c1 = OpConstant %uint 1
            %c4 = OpConstant %uint 4
            %arr = OpTypeArray %float %c4
            %Params = OpTypeStruct %arr %mat
            %pptr = OpTypePointer Uniform %Params
            %params = OpVariable %pptr Uniform
            %fptr = OpTypePointer Uniform %float
            %mptr = OpTypePointer Uniform %mat
            %optr = OpTypePointer Private %v2
            %out = OpVariable %optr Private
            %main = OpFunction %void None %voidfn
            %entry = OpLabel
            %wp = OpAccessChain %fptr %params %c0 %c1
            %w = OpLoad %float %wp
            %mp = OpAccessChain %mptr %params %c1
            %m = OpLoad %mat %mp
            %col = OpCompositeExtract %v2 %m 1
            %scaled = OpVectorTimesScalar %v2 %col %w
            OpStore %out %scaled
            OpReturn
            OpFunctionEnd
    )";
    // The @size(16) on el pads each element to its stride: weights[1] lies at byte 16 and column 1
    // of m at 64 + 16 = 80. The module loads the whole matrix and then extracts column 1, but only
    // that column is expected to be read, as m[1i].el, with no conversion back to a matrix.
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        struct strided_arr {
          @size(16)
          el : f32,
        }

        alias Arr = array<strided_arr, 4u>;

        struct strided_arr_1 {
          @size(16)
          el : vec2<f32>,
        }

        struct Params {
          /* @offset(0) */
          weights : Arr,
          /* @offset(64) */
          m : array<strided_arr_1, 2u>,
        }

        @group(0) @binding(0) var<uniform> params : Params;

        var<private> out_1 : vec2f;

        fn main_1() {
          out_1 = (params.m[1i].el * params.weights[1u].el);
          return;
        }
    )"));
}

// A composite constant used more than once is declared once as a module-scope const; one used
// once is written where it is used, and a vector of one repeated constant is a splat.
TEST(SpirvReaderTest, CompositeConstants) {
    // %pair is stored twice and %ones once, so the two sides of the rule meet in one module. The
    // components of %pair differ, which keeps it from being written as a splat.
    const std::string text = Compute(R"(
            %float = OpTypeFloat 32
            %v2 = OpTypeVector %float 2
            %one = OpConstant %float 1
            %two = OpConstant %float 2
            %pair = OpConstantComposite %v2 %one %two
            %ones = OpConstantComposite %v2 %one %one
            %ptr = OpTypePointer Private %v2
            %a = OpVariable %ptr Private
            %b = OpVariable %ptr Private
        )",
                                     R"(
            OpStore %a %pair
            OpStore %b %pair
            OpStore %a %ones
            OpReturn
        )");
    // %pair has id 8 and becomes the const x_8, read by both stores. The single use of %ones is
    // written in place as vec2f(1.0f), and no x_9 is declared for it.
    EXPECT_EQ(ReadAsm(text), WithComputeEntry(R"(
        var<private> x_11 : vec2f;

        var<private> x_12 : vec2f;

        const x_8 : vec2f = vec2f(1.0f, 2.0f);

        fn main_1() {
          x_11 = x_8;
          x_12 = x_8;
          x_11 = vec2f(1.0f);
          return;
        }
    )"));
}

}  // namespace
}  // namespace kest::spirv::reader
