// Functions that pass two different pointers on to the level below, written by both roads:
// direct variable access copies a function's body for each set of access paths along which it
// is called, so the copies double with every level, and a module whose copies pass the limit is
// refused. The time at the limit is measured in bench/kest_wgsl_bench.cc.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

using wgsl::test::PointerTreeSpace;

/// A family of shaders: the text for K (and the statements of f0), and what each road copies for
/// it into function variants.
struct TreeCase {
    const char* name;
    bool use_ir;
    std::function<std::string(uint32_t k, uint32_t statements)> shader;
    std::function<uint64_t(uint32_t k, uint32_t statements)> copied;
    /// The road's limit on what is copied.
    uint64_t limit = 0;
    /// Whether the variants take a pointer to the root, for which SPIRV-Tools' validator takes
    /// time quadratic in their number (17 s for the 8191 at K = 12): it checks those at K = 8.
    bool root_pointers = false;
};

void PrintTo(const TreeCase& tree, std::ostream* out) {
    *out << tree.name << (tree.use_ir ? " on the IR road" : " on the syntax-tree road");
}

std::string Tree(PointerTreeSpace space, uint32_t k, uint32_t statements) {
    return wgsl::test::PointerTreeShader(space, k, statements);
}

/// The trees of each space on both roads; with `window`, also the shader without the extension
/// on the IR road.
std::vector<TreeCase> Cases(bool window) {
    std::vector<TreeCase> cases;
    for (const wgsl::test::PointerTreeCase& tree : wgsl::test::kPointerTreeCases) {
        const PointerTreeSpace space = tree.space;
        auto shader = [space](uint32_t k, uint32_t statements) {
            return Tree(space, k, statements);
        };
        // The syntax-tree road passes a pointer to a private root, the IR road refers to the
        // module's variable.
        cases.push_back(
            {tree.name, false, shader, wgsl::test::PointerTreeCopiedExpressions,
             core::kMaxCopiedExpressions,
             space == PointerTreeSpace::kFunction || space == PointerTreeSpace::kPrivate});
        cases.push_back(
            {tree.name, true, shader, wgsl::test::PointerTreeCopiedInstructionsAndOperands,
             core::kMaxCopiedInstructionsAndOperands, space == PointerTreeSpace::kFunction});
    }
    if (!window) {
        return cases;
    }
    // Without the extension only the IR road makes variants.
    cases.push_back({"Window", true,
                     [](uint32_t k, uint32_t) { return wgsl::test::PointerWindowShader(k); },
                     [](uint32_t k, uint32_t) {
                         return wgsl::test::PointerWindowCopiedInstructionsAndOperands(k);
                     },
                     core::kMaxCopiedInstructionsAndOperands});
    return cases;
}

class SpirvPointerCallTreeTest : public testing::TestWithParam<TreeCase> {
  protected:
    /// The words of `wgsl` on the road of the test; empty, with the failure's text in `error`,
    /// when the writer refuses it. The shader must resolve.
    std::vector<uint32_t> Write(const std::string& wgsl, std::string& error) {
        test::ParsedProgram parsed = test::Parse(wgsl);
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Options options;
        options.use_kest_ir = GetParam().use_ir;
        Result<Output> result = Generate(parsed.program, options);
        if (result != Success) {
            error = result.Failure().reason.Str();
            return {};
        }
        return result->spirv;
    }

    /// The error of the shader whose root call is `fK`.
    std::string LimitError(uint32_t k) {
        return "direct variable access of 'f" + std::to_string(k) + "' copies more than " +
               (GetParam().use_ir ? "131072 instructions and operands" : "65536 expressions") +
               " into function variants";
    }

    /// Writes the shader of (`k`, `statements`), which copies as much as the limit lets
    /// through, and checks that the next larger one, (`k` + `more_k`, `statements` +
    /// `more_statements`), is refused.
    void WrittenThenRefused(uint32_t k,
                            uint32_t statements,
                            uint32_t more_k,
                            uint32_t more_statements) {
        const TreeCase& tree = GetParam();
        ASSERT_LE(tree.copied(k, statements), tree.limit);
        ASSERT_GT(tree.copied(k + more_k, statements + more_statements), GetParam().limit);
        std::string error;
        const std::vector<uint32_t> words = Write(tree.shader(k, statements), error);
        ASSERT_FALSE(words.empty()) << error;
        if (!tree.root_pointers || k <= 8) {
            EXPECT_EQ(test::Validate(words), "");
        }
        EXPECT_TRUE(Write(tree.shader(k + more_k, statements + more_statements), error).empty());
        EXPECT_NE(error.find(LimitError(k + more_k)), std::string::npos) << error;
    }

    ICECaptureForTesting ice;
};

TEST_P(SpirvPointerCallTreeTest, TheLastKWithinTheLimitIsWrittenAndTheNextRefused) {
    uint32_t k = 1;
    while (GetParam().copied(k + 1, 1) <= GetParam().limit) {
        k++;
    }
    WrittenThenRefused(k, 1, 1, 0);
    EXPECT_TRUE(ice.Messages().empty());
}

TEST_P(SpirvPointerCallTreeTest, AtKEqualToEightTheVariantsAreValid) {
    std::string error;
    const std::vector<uint32_t> words = Write(GetParam().shader(8, 1), error);
    ASSERT_FALSE(words.empty()) << error;
    EXPECT_EQ(test::Validate(words), "");
}

/// The trees, whose f0 may hold any number of statements.
class SpirvPointerCallTreeBodyTest : public SpirvPointerCallTreeTest {};

// Few variants of a long function copy as much as many of a short one: 127 variants, of which
// 63 are copies of f0 beyond its first.
TEST_P(SpirvPointerCallTreeBodyTest, TheCopiedBodiesCountNotTheVariants) {
    uint32_t statements = 1;
    while (GetParam().copied(6, statements + 1) <= GetParam().limit) {
        statements++;
    }
    WrittenThenRefused(6, statements, 0, 1);
}

std::string CaseName(const testing::TestParamInfo<TreeCase>& info) {
    return std::string(info.param.name) + (info.param.use_ir ? "IR" : "AST");
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvPointerCallTreeTest,
                         testing::ValuesIn(Cases(/* window */ true)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvPointerCallTreeBodyTest,
                         testing::ValuesIn(Cases(/* window */ false)),
                         CaseName);

// The syntax-tree road leaves pointers to whole variables as they are, without the extension:
// the shader that makes 2^14 - 1 variants on the IR road is written whole. Its calls double with
// each level all the same, for lavapipe to inline: 24 levels are refused for that.
TEST(SpirvPointerWindowTest, TheSyntaxTreeRoadPassesWholeVariables) {
    test::ParsedProgram parsed = test::Parse(wgsl::test::PointerWindowShader(13));
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    EXPECT_EQ(test::Validate(result->spirv), "");
    EXPECT_LT(result->spirv.size(), size_t{20000});

    test::ParsedProgram deep = test::Parse(wgsl::test::PointerWindowShader(24));
    ASSERT_TRUE(deep.program.IsValid()) << deep.program.Diagnostics().Str();
    Result<Output> refused = Generate(deep.program, Options{});
    ASSERT_NE(refused, Success);
    ASSERT_EQ(refused.Failure().reason.Count(), 1u);
    EXPECT_EQ(refused.Failure().reason.begin()->message,
              "the call of 'f24' in entry point 'main' inlines more than 1048576 expressions and "
              "statements");
}

}  // namespace
}  // namespace kest::spirv::writer
