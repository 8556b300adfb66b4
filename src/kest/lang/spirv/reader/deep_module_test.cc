// Inputs that could drive the native stack: long chains of blocks, of access chains and of
// expressions, and deeply nested constructs, are read on a thread with a 1 MiB stack, and nesting
// past the reader's limit is refused with a message. Types nested or unfolding past the limits,
// values spelling out too many types, and ids that do not fit the header's bound, are refused
// before anything walks them, on a 256 KiB stack.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/utils/test/small_stack.h"

namespace kest::spirv::reader {
namespace {

/// Runs `fn` on a thread whose stack is `stack_size` bytes, 1 MiB unless given.
void OnSmallStack(const std::function<void()>& fn, size_t stack_size = 1 << 20) {
    ::kest::test::RunOnSmallStack(fn, stack_size);
}

/// `count` blocks, each incrementing the counter and branching to the next.
std::string BlockChain(int count) {
    std::string text = test::CounterModulePreamble();
    for (int i = 0; i < count; i++) {
        text += "%b" + std::to_string(i) + " = OpLabel\n";
        text += "%v" + std::to_string(i) + " = OpLoad %int %counter\n";
        text += "%w" + std::to_string(i) + " = OpIAdd %int %v" + std::to_string(i) + " %int_1\n";
        text += "OpStore %counter %w" + std::to_string(i) + "\n";
        text += i + 1 < count ? "OpBranch %b" + std::to_string(i + 1) + "\n" : "OpReturn\n";
    }
    return text + "OpFunctionEnd\n";
}

/// A selection whose clause is `count` blocks, each of which may leave the selection early:
/// the rest of the clause after each one runs inside an if on the selection's flow guard.
std::string EarlyExits(int count) {
    std::string text = test::CounterModulePreamble() +
                       "%entry = OpLabel\nOpSelectionMerge %merge None\n"
                       "OpBranchConditional %cond %e0 %merge\n";
    for (int i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        text += "%e" + n + " = OpLabel\nOpStore %counter %int_1\n";
        text += "OpBranchConditional %cond %merge %e" + std::to_string(i + 1) + "\n";
    }
    text += "%e" + std::to_string(count) + " = OpLabel\nOpBranch %merge\n";
    return text + "%merge = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

TEST(SpirvReaderDeepModuleTest, LongBlockChainOnASmallStack) {
    const std::vector<uint32_t> words = test::Assemble(BlockChain(20000));
    ASSERT_FALSE(words.empty());
    bool valid = false;
    std::string diagnostics;
    OnSmallStack([&] {
        Program program = Read(words);
        valid = program.IsValid();
        diagnostics = program.Diagnostics().Str();
    });
    EXPECT_TRUE(valid) << diagnostics;
}

/// One block of `count` additions, each using the one before: the lets fold into one long
/// expression.
std::string AdditionChain(int count) {
    std::string text =
        test::CounterModulePreamble() + "%entry = OpLabel\n%a0 = OpLoad %int %counter\n";
    for (int i = 1; i <= count; i++) {
        text +=
            "%a" + std::to_string(i) + " = OpIAdd %int %a" + std::to_string(i - 1) + " %int_1\n";
    }
    return text + "OpStore %counter %a" + std::to_string(count) + "\nOpReturn\nOpFunctionEnd\n";
}

TEST(SpirvReaderDeepModuleTest, LongExpressionChainOnASmallStack) {
    const std::vector<uint32_t> words = test::Assemble(AdditionChain(20000));
    ASSERT_FALSE(words.empty());
    bool valid = false;
    std::string diagnostics;
    OnSmallStack([&] {
        Program program = Read(words);
        valid = program.IsValid();
        diagnostics = program.Diagnostics().Str();
        if (valid) {
            diagnostics = test::ToWgsl(program).substr(0, 200);
        }
    });
    EXPECT_TRUE(valid) << diagnostics;
}

/// `links` access chains without indices on the counter, every other one a copy of the pointer
/// before it, and `uses` increments of the counter through the last.
std::string PointerChain(int links, int uses) {
    std::string text =
        test::CounterModulePreamble() + "%entry = OpLabel\n%c0 = OpAccessChain %ptr %counter\n";
    for (int i = 1; i < links; i++) {
        text += "%c" + std::to_string(i) +
                (i % 2 ? " = OpCopyObject %ptr %c" : " = OpAccessChain %ptr %c") +
                std::to_string(i - 1) + "\n";
    }
    const std::string last = "%c" + std::to_string(links - 1);
    for (int i = 0; i < uses; i++) {
        const std::string n = std::to_string(i);
        text += "%l" + n + " = OpLoad %int " + last + "\n";
        text += "%s" + n + " = OpIAdd %int %l" + n + " %int_1\nOpStore " + last + " %s" + n + "\n";
    }
    return text + "OpReturn\nOpFunctionEnd\n";
}

// No chain is refused for its length, and none is walked again at each use.
TEST(SpirvReaderDeepModuleTest, LongPointerChainOnASmallStack) {
    const std::vector<uint32_t> words = test::Assemble(PointerChain(20000, 50));
    ASSERT_FALSE(words.empty());
    bool valid = false;
    std::string wgsl;
    OnSmallStack([&] {
        Program program = Read(words);
        valid = program.IsValid();
        wgsl = test::ToWgsl(program);
    });
    ASSERT_TRUE(valid) << wgsl.substr(0, 400);
    // Each use is the counter itself, incremented.
    size_t increments = 0;
    for (size_t at = wgsl.find(" + 1i);\n"); at != std::string::npos;
         at = wgsl.find(" + 1i);\n", at + 1)) {
        increments++;
    }
    EXPECT_EQ(increments, 50u) << wgsl.substr(0, 400);
}

/// An array of 1 element nested `depth` times, whose innermost element is an int, and an
/// access chain of one index per level into a private variable of it: each link takes the
/// index `i` holds. With `one_instruction`, the chain is one instruction of `depth` indices.
std::string NestedArrayChain(int depth, bool one_instruction) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpName %nested "nested"
OpName %index "index"
OpName %i "i"
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%int = OpTypeInt 32 1
%int_1 = OpConstant %int 1
%uint = OpTypeInt 32 0
%uint_1 = OpConstant %uint 1
%ptr = OpTypePointer Private %int
%index = OpVariable %ptr Private
%t0 = OpTypeArray %int %uint_1
)";
    for (int level = 1; level < depth; level++) {
        text += "%t" + std::to_string(level) + " = OpTypeArray %t" + std::to_string(level - 1) +
                " %uint_1\n";
    }
    for (int level = 0; level < depth; level++) {
        text += "%pt" + std::to_string(level) + " = OpTypePointer Private %t" +
                std::to_string(level) + "\n";
    }
    text += "%nested = OpVariable %pt" + std::to_string(depth - 1) + " Private\n";
    text += "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n%i = OpLoad %int %index\n";
    std::string base = "%nested";
    if (one_instruction) {
        text += "%last = OpAccessChain %ptr %nested";
        for (int level = 0; level < depth; level++) {
            text += " %i";
        }
        text += "\n";
        base = "%last";
    } else {
        for (int level = depth - 2; level >= -1; level--) {
            const std::string link = "%a" + std::to_string(level + 1);
            const std::string type = level >= 0 ? "%pt" + std::to_string(level) : "%ptr";
            text += link + " = OpAccessChain " + type + " " + base + " %i\n";
            base = link;
        }
    }
    return text + "OpStore " + base + " %int_1\nOpReturn\nOpFunctionEnd\n";
}

// The deepest chains the reader's types allow, 63 arrays in one another (one more is refused
// for the type's depth): their expressions are printed, copied and resolved on a small stack.
// No chain can nest deeper, since each index takes one level of the type.
TEST(SpirvReaderDeepModuleTest, DeepestAccessChainsOnASmallStack) {
    constexpr int kDepth = 63;
    std::string store = "  nested";
    for (int level = 0; level < kDepth; level++) {
        store += "[i]";
    }
    store += " = 1i;\n";
    for (const bool one_instruction : {false, true}) {
        SCOPED_TRACE(one_instruction ? "one instruction" : "one link per level");
        const std::vector<uint32_t> words =
            test::Assemble(NestedArrayChain(kDepth, one_instruction));
        ASSERT_FALSE(words.empty());
        std::string wgsl;
        OnSmallStack([&] { wgsl = test::ToWgsl(Read(words)); });
        EXPECT_NE(wgsl.find(store), std::string::npos) << wgsl.substr(0, 2000);
    }
}

/// Reads `accepted` and `refused` on a small stack: the first reads, the second is refused for
/// its nesting.
void ExpectNestingLimit(const std::string& accepted_text, const std::string& refused_text) {
    const std::vector<uint32_t> accepted = test::Assemble(accepted_text);
    const std::vector<uint32_t> refused = test::Assemble(refused_text);
    ASSERT_FALSE(accepted.empty());
    ASSERT_FALSE(refused.empty());
    bool accepted_valid = false;
    std::string accepted_diagnostics;
    std::string refused_diagnostics;
    OnSmallStack([&] {
        Program program = Read(accepted);
        accepted_valid = program.IsValid();
        accepted_diagnostics = program.Diagnostics().Str();
        refused_diagnostics = Read(refused).Diagnostics().Str();
    });
    EXPECT_TRUE(accepted_valid) << accepted_diagnostics;
    EXPECT_EQ(refused_diagnostics, "error: control flow nests deeper than 100 levels");
}

TEST(SpirvReaderDeepModuleTest, NestingUpToTheLimitOnASmallStack) {
    ExpectNestingLimit(test::NestedSelectionsAssembly(40), test::NestedSelectionsAssembly(150));
}

TEST(SpirvReaderDeepModuleTest, EarlyExitsUpToTheLimitOnASmallStack) {
    ExpectNestingLimit(EarlyExits(40), EarlyExits(150));
}

// --- Type nests ----------------------------------------------------------------------------------

constexpr char kTooDeep[] = "error: types nest deeper than 64 levels";
constexpr char kTooLarge[] = "error: types unfold to more than 1048576 types";

/// The validator's message on `words`, as the reader reports it.
std::string ValidatorMessage(const std::vector<uint32_t>& words) {
    return "error: " + test::ValidatorErrors(words);
}

/// `levels` arrays nested around `float`, a Private pointer to them, and a uniform variable of
/// an array of two buffers, which WGSL has no type for.
std::string ArraysOfBuffersAndNestedArrays(int levels) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %Block Block
OpMemberDecorate %Block 0 Offset 0
OpDecorate %buffers DescriptorSet 0
OpDecorate %buffers Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%uint_2 = OpConstant %uint 2
%Block = OpTypeStruct %float
%blocks = OpTypeArray %Block %uint_2
%blocks_ptr = OpTypePointer Uniform %blocks
%buffers = OpVariable %blocks_ptr Uniform
%a0 = OpTypeArray %float %uint_2
)";
    for (int level = 1; level < levels; level++) {
        text += "%a" + std::to_string(level) + " = OpTypeArray %a" + std::to_string(level - 1) +
                " %uint_2\n";
    }
    text += "%ptr = OpTypePointer Private %a" + std::to_string(levels - 1) + "\n";
    return text +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\n"
           "OpFunctionEnd\n";
}

/// GLSL's buffer reference whose block holds a reference of its own type.
constexpr char kSelfReferenceGlsl[] = R"(#version 450
#extension GL_EXT_buffer_reference : require
layout(buffer_reference) buffer Node;
layout(buffer_reference, std430) buffer Node { Node next; float value; };
layout(push_constant) uniform Push { Node head; } push;
layout(location = 0) out vec4 color;
void main() { color = vec4(push.head.next.value); }
)";

struct NestCase {
    std::string name;
    std::vector<uint32_t> words;
    /// Whether spirv-val accepts the words.
    bool valid_spirv = true;
    /// Whether to have spirv-val judge the words: it takes minutes on some.
    bool check_validity = true;
    /// The diagnostics of the read, or with `prefix` their start; empty for a valid program.
    std::string diagnostics;
    bool prefix = false;
};

std::vector<NestCase> NestCases() {
    std::vector<NestCase> cases;
    // Arrays of 1 read; at 63 levels, arrays of 2 are refused as they were, for their size.
    cases.push_back(
        {.name = "63 levels of 1", .words = test::Assemble(test::NestedArraysAssembly(63, 1))});
    cases.push_back({.name = "63 levels",
                     .words = test::Assemble(test::NestedArraysAssembly(63)),
                     .diagnostics = "error: array byte size (0x100000000) must not exceed "
                                    "0xffffffff bytes"});
    for (const int levels : {64, 4000, 8000, 16000}) {
        cases.push_back({.name = std::to_string(levels) + " levels",
                         .words = test::Assemble(test::NestedArraysAssembly(levels)),
                         .diagnostics = kTooDeep});
    }
    cases.push_back({.name = "self reference",
                     .words = test::Assemble(test::SelfReferenceAssembly()),
                     .diagnostics = kTooDeep});
    if (test::HaveGlslang()) {
        std::string error;
        cases.push_back({.name = "self reference from glslang",
                         .words = test::CompileGlsl("frag", kSelfReferenceGlsl, &error),
                         .diagnostics = kTooDeep});
        EXPECT_FALSE(cases.back().words.empty()) << error;
    }
    // Refused for its arrays of buffers, which the reader finds before it converts a type; with
    // the nest too deep, for the nest, before anything else.
    cases.push_back({.name = "arrays of buffers",
                     .words = test::Assemble(ArraysOfBuffersAndNestedArrays(63)),
                     .diagnostics = "error: WGSL does not support arrays of buffers: ",
                     .prefix = true});
    cases.push_back({.name = "arrays of buffers and 64 levels",
                     .words = test::Assemble(ArraysOfBuffersAndNestedArrays(64)),
                     .diagnostics = kTooDeep});
    // Cut short, and garbage after a header: the validator's message.
    const std::vector<uint32_t> shallow = test::Assemble(test::NestedArraysAssembly(63));
    const std::vector<uint32_t> truncated(shallow.begin(), shallow.end() - 3);
    cases.push_back({.name = "truncated",
                     .words = truncated,
                     .valid_spirv = false,
                     .diagnostics = ValidatorMessage(truncated)});
    const std::vector<uint32_t> garbage = {shallow[0], shallow[1], shallow[2], shallow[3],
                                           shallow[4], 0xdeadbeef, 0x12345678, 7};
    cases.push_back({.name = "garbage",
                     .words = garbage,
                     .valid_spirv = false,
                     .diagnostics = ValidatorMessage(garbage)});
    // Structures of two of the one before: the chain of 16 reads, longer ones and more of them
    // are refused for what they unfold to, before the validator, whose time doubles with every
    // structure, walks them.
    cases.push_back(
        {.name = "16 shared structures", .words = test::Assemble(test::SharedStructsAssembly(16))});
    const auto shared = [&cases](const std::string& name, int levels, int more) {
        cases.push_back({.name = name,
                         .words = test::Assemble(test::SharedStructsAssembly(levels, more)),
                         .check_validity = false,
                         .diagnostics = kTooLarge});
    };
    for (const int levels : {24, 28, 32}) {
        shared(std::to_string(levels) + " shared structures", levels, 0);
    }
    shared("16 shared structures and 100 more", 16, 100);
    shared("16 shared structures and 1,000 more", 16, 1000);
    // Values of 60 nested arrays, each of which the reader spells out: within what a module of
    // few words may spell out they read, past it and far past it they are refused before the
    // validator sees them.
    for (const test::DeepValuesShape& shape : test::kDeepValuesShapes) {
        for (const int count : {shape.within, shape.past, shape.far_past}) {
            std::vector<uint32_t> words =
                test::Assemble(test::DeepValuesAssembly(shape.kind, count));
            std::string diagnostics =
                count == shape.within ? "" : "error: " + test::ValuesSpellTooManyText(words.size());
            cases.push_back({.name = std::to_string(count) + " " + shape.name,
                             .words = std::move(words),
                             .check_validity = false,
                             .diagnostics = std::move(diagnostics)});
        }
    }
    // Forward pointers far apart: refused for the bound, which the validator refuses too; with
    // the bound at the validator's limit, for ids past it; otherwise as any types are.
    const auto forward_pointers = [](const std::vector<uint32_t>& ids, bool cycle, uint32_t bound) {
        std::vector<uint32_t> words =
            test::Assemble(test::ForwardPointersAssembly(ids, 65533, cycle));
        if (bound != 0 && !words.empty()) {
            words[3] = bound;
        }
        return words;
    };
    const std::vector<uint32_t> colliding = test::CollidingIds(42043);
    // The first multiple of 42,043 at or past the validator's limit on the bound.
    const uint32_t first_past_the_limit = (0x3FFFFF + 42042) / 42043 * 42043;
    const std::vector<uint32_t> scattered = test::ScatteredIds(42043, 1u << 31);
    const std::vector<uint32_t> scattered_below = test::ScatteredIds(42043, 1u << 21);
    for (const bool cycle : {false, true}) {
        const std::string with = cycle ? ", cycle" : "";
        for (const auto& [name, ids] :
             {std::pair{"colliding", colliding}, {"scattered", scattered}}) {
            cases.push_back({.name = name + with,
                             .words = forward_pointers(ids, cycle, 0),
                             .valid_spirv = false,
                             .check_validity = false,
                             .diagnostics =
                                 "error: line:0: Invalid SPIR-V.  The id bound is larger "
                                 "than the max id bound 4194303."});
        }
        cases.push_back({.name = "colliding, bound at the limit" + with,
                         .words = forward_pointers(colliding, cycle, 0x3FFFFF),
                         .valid_spirv = false,
                         .check_validity = false,
                         .diagnostics = "error: type id " + std::to_string(first_past_the_limit) +
                                        " must be less than the ID bound 4194303"});
    }
    std::vector<uint32_t> below = forward_pointers(scattered_below, false, 0x3FFFFF);
    cases.push_back({.name = "scattered below the limit",
                     .words = below,
                     .valid_spirv = false,
                     .diagnostics = ValidatorMessage(below)});
    cases.push_back({.name = "scattered below the limit, cycle",
                     .words = forward_pointers(scattered_below, true, 0x3FFFFF),
                     .valid_spirv = false,
                     .check_validity = false,
                     .diagnostics = kTooDeep});
    return cases;
}

// Each module is read on a 256 KiB stack, which a walk of a nest of thousands would overflow.
TEST(SpirvReaderDeepModuleTest, TypeNestsOnA256KiBStack) {
    for (const NestCase& test : NestCases()) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.words.empty());
        // The deep modules are valid by construction: the validator takes minutes on them.
        if (test.check_validity && test.words.size() < 2000) {
            EXPECT_EQ(test::IsValid(test.words), test.valid_spirv);
        }
        bool valid = false;
        std::string diagnostics;
        OnSmallStack(
            [&] {
                Program program = Read(test.words);
                valid = program.IsValid();
                diagnostics = program.Diagnostics().Str();
            },
            256 << 10);
        if (test.diagnostics.empty()) {
            EXPECT_TRUE(valid) << diagnostics;
        } else if (test.prefix) {
            EXPECT_EQ(diagnostics.rfind(test.diagnostics, 0), 0u) << diagnostics;
        } else {
            EXPECT_EQ(diagnostics, test.diagnostics);
        }
    }
}

}  // namespace
}  // namespace kest::spirv::reader
