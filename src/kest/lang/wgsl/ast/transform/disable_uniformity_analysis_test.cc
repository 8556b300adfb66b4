// DisableUniformityAnalysis: WGSL in, the same module with the opt-out directive first out.
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using DisableUniformityAnalysisTest = TransformTest;

TEST_F(DisableUniformityAnalysisTest, AlreadyDisabledSkips) {
    auto* src = R"(
enable brisalin_disable_uniformity_analysis;

fn f() {
}
)";
    EXPECT_EQ(Apply<DisableUniformityAnalysis>(src), kSkipped);
}

TEST_F(DisableUniformityAnalysisTest, TheDirectiveComesFirstAndOnlyOnce) {
    auto* src = R"(
enable f16;

var<private> h : f16;
)";
    auto* expect = R"(enable brisalin_disable_uniformity_analysis;
enable f16;

var<private> h : f16;
)";
    EXPECT_EQ(Apply<DisableUniformityAnalysis>(src), expect);
    EXPECT_EQ((Run<DisableUniformityAnalysis, DisableUniformityAnalysis>(src)), expect);
}

TEST_F(DisableUniformityAnalysisTest, AnEmptyModuleGetsTheDirectiveAlone) {
    // A program of directives alone ends with the blank line that follows them.
    EXPECT_EQ(Apply<DisableUniformityAnalysis>(""),
              "enable brisalin_disable_uniformity_analysis;\n\n");
}

}  // namespace
}  // namespace kest::ast::transform
