// Tests of the uniformity analysis: violations with their notes and severities, and robustness.

#include "kest/lang/wgsl/resolver/uniformity.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

using ::testing::ElementsAre;

TEST(UniformityRobustnessTest, UnresolvedProgramIsAnInternalErrorNotACrash) {
    // Without semantic information every lookup fails: the analysis reports the first failure
    // and stops.
    Source::File file("test.wgsl",
                      "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : "
                      "u32) {\n  if i > 0 { workgroupBarrier(); }\n}\n");
    reader::Parser parser(&file);
    ASSERT_TRUE(parser.Parse());
    ProgramBuilder& builder = parser.builder();
    DependencyGraph graph;
    ASSERT_TRUE(DependencyGraph::Compute(*builder.AST(), builder.Diagnostics(), graph));

    ICECaptureForTesting ice;
    EXPECT_FALSE(AnalyzeUniformity(builder, graph));
    EXPECT_THAT(ice.Messages(), ElementsAre("AST node 'kest::ast::Function' had no semantic info"));
    ASSERT_EQ(builder.Diagnostics().Count(), 1u);
    const diag::Diagnostic& d = *builder.Diagnostics().begin();
    EXPECT_EQ(d.severity, diag::Severity::InternalCompilerError);
    EXPECT_EQ(d.system, diag::System::Resolver);
    EXPECT_EQ(d.source.range.begin.line, 1u);
}

}  // namespace
}  // namespace kest::wgsl::resolver
