// Generate: the writer's entry, its failures, its output records and its options end to end.

#include "kest/lang/hlsl/writer/writer.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

class HlslWriterTest : public testing::Test {
  protected:
    /// Writes `wgsl`, which must be valid, with `options`.
    Result<Output> Write(std::string_view wgsl, const Options& options = Options{}) {
        parsed = test::Parse(wgsl);
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        return Generate(parsed.program, options);
    }

    /// The text of a Generate that must succeed, after glslang took every entry point.
    std::string WriteValid(std::string_view wgsl, const Options& options = Options{}) {
        Result<Output> result = Write(wgsl, options);
        if (!(result == Success)) {
            ADD_FAILURE() << result.Failure().reason.Str();
            return {};
        }
        EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
        return result->hlsl;
    }

    ICECaptureForTesting ice;
    test::ParsedProgram parsed;
};

TEST_F(HlslWriterTest, AnEmptyModuleGetsTheUnusedComputeEntryPoint) {
    Result<Output> result = Write("");
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    ASSERT_EQ(result->entry_points.size(), 1u);
    EXPECT_EQ(result->entry_points[0].first, "unused_entry_point");
    EXPECT_EQ(result->entry_points[0].second, ast::PipelineStage::kCompute);
    EXPECT_TRUE(result->used_array_length_indices.empty());
    EXPECT_EQ(result->hlsl, test::Dedent(R"(
        [numthreads(1, 1, 1)]
        void unused_entry_point() {
          return;
        }
    )"));
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

}  // namespace
}  // namespace kest::hlsl::writer
