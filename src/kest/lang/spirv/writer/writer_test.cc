// Generate: the writer's entry, its checks and failures, and its options end to end.

#include "kest/lang/spirv/writer/writer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

class WriterTest : public testing::Test {
  protected:
    /// Generates SPIR-V for `wgsl` (which must be valid) with `options`.
    Result<Output> Write(std::string_view wgsl, const Options& options = Options{}) {
        parsed = test::Parse(wgsl);
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        return Generate(parsed.program, options);
    }

    /// The disassembly of a Generate that must succeed with a valid module.
    std::string WriteValid(std::string_view wgsl, const Options& options = Options{}) {
        Result<Output> result = Write(wgsl, options);
        if (!(result == Success)) {
            ADD_FAILURE() << result.Failure().reason.Str();
            return {};
        }
        EXPECT_EQ(test::Validate(result->spirv), "") << test::Disassemble(result->spirv);
        return test::Disassemble(result->spirv);
    }

    ICECaptureForTesting ice;
    test::ParsedProgram parsed;
};

TEST_F(WriterTest, HeaderOfTheSyntaxTreeRoad) {
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}");
    ASSERT_EQ(result, Success);
    const std::vector<uint32_t>& words = result->spirv;
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(words[0], 0x07230203u);
    EXPECT_EQ(words[1], 0x00010300u);
    EXPECT_EQ(words[2], 0x00000000u) << "generator 0, writer version 0";
    EXPECT_EQ(words[3], 5u) << "ids 1 to 4 are used";
    EXPECT_EQ(words[4], 0u);
    EXPECT_EQ(test::Validate(words), "");
}

TEST_F(WriterTest, InvalidProgramGivesItsOwnDiagnostics) {
    parsed = test::Parse("fn f( {");
    ASSERT_FALSE(parsed.program.IsValid());
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_FALSE(result == Success);
    EXPECT_EQ(result.Failure().reason.Str(), parsed.program.Diagnostics().Str());
}

TEST_F(WriterTest, BindingConflictStopsBeforeEitherRoad) {
    Options options;
    options.bindings.uniform[{0, 0}] = {0, 0};
    options.bindings.storage[{0, 1}] = {0, 0};
    options.use_kest_ir = true;
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}", options);
    ASSERT_FALSE(result == Success);
    const diag::List& reason = result.Failure().reason;
    ASSERT_EQ(reason.Count(), 2u);
    EXPECT_EQ(reason.ErrorCount(), 1u);
    EXPECT_NE(reason.Str().find("Found duplicate SPIR-V binding point: [group: 0, binding: 0]"),
              std::string::npos)
        << reason.Str();
}

TEST_F(WriterTest, TheIrRoadIsAClearFailure) {
    Options options;
    options.use_kest_ir = true;
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}", options);
    ASSERT_FALSE(result == Success);
    EXPECT_NE(result.Failure().reason.Str().find("IR path (use_kest_ir) is not available"),
              std::string::npos)
        << result.Failure().reason.Str();
}

TEST_F(WriterTest, AnInternalErrorIsAFailureThatSaysSo) {
    // Without the entry-point IO rewrite the builder meets parameters it cannot write.
    Result<Output> result = Write(R"(
@fragment fn main(@builtin(position) p : vec4<f32>) {}
)");
    ASSERT_FALSE(result == Success);
    const std::string reason = result.Failure().reason.Str();
    EXPECT_NE(reason.find("internal compiler error: entry point 'main' still has parameters"),
              std::string::npos)
        << reason;
    EXPECT_NE(reason.find("(raised at src/kest/lang/spirv/writer/ast_printer/builder.cc:"),
              std::string::npos)
        << reason;
    ice.Reset();
}

TEST_F(WriterTest, BuffersAreBlocksAndBindingsMove) {
    Options options;
    options.bindings.storage[{0, 0}] = {2, 5};
    const std::string text = WriteValid(R"(
struct Data { values : array<u32> }
@group(0) @binding(0) var<storage, read_write> data : Data;
@group(0) @binding(1) var<uniform> scale : u32;
@compute @workgroup_size(64)
fn main() {
  for (var i = 0u; i < 4u; i++) {
    data.values[i] += scale;
  }
}
)",
                                        options);
    for (const char* expected : {
             "OpDecorate %3 Block\n",
             "OpDecorate %1 DescriptorSet 2\n",
             "OpDecorate %1 Binding 5\n",
             "OpLoopMerge",
         }) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(WriterTest, WorkgroupZeroInitialisationOptions) {
    const char* src = R"(
var<workgroup> w : array<u32, 4>;
@compute @workgroup_size(1) fn main() { w[0] = 1u; }
)";
    Options extension;
    extension.use_zero_initialize_workgroup_memory_extension = true;
    Result<Output> with_null = Write(src, extension);
    ASSERT_EQ(with_null, Success);
    EXPECT_NE(test::Disassemble(with_null->spirv).find("OpVariable %2 Workgroup %"),
              std::string::npos)
        << test::Disassemble(with_null->spirv);

    Options disabled = extension;
    disabled.disable_workgroup_init = true;
    Result<Output> without = Write(src, disabled);
    ASSERT_EQ(without, Success);
    EXPECT_NE(test::Disassemble(without->spirv).find("OpVariable %2 Workgroup\n"),
              std::string::npos)
        << test::Disassemble(without->spirv);
}

TEST_F(WriterTest, FragDepthClampingComesFirstInTheChain) {
    parsed = test::Parse(R"(
@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }
)");
    ASSERT_TRUE(parsed.program.IsValid());
    Options options;
    options.clamp_frag_depth = true;
    const Program sanitized = Sanitize(parsed.program, options);
    ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
    Result<wgsl::writer::Output> printed = wgsl::writer::Generate(sanitized);
    ASSERT_EQ(printed, Success);
    EXPECT_NE(printed->wgsl.find("return clamp_frag_depth(0.5);"), std::string::npos)
        << printed->wgsl;
    EXPECT_NE(printed->wgsl.find("var<push_constant> frag_depth_clamp_args"), std::string::npos)
        << printed->wgsl;

    const Program unclamped = Sanitize(parsed.program, Options{});
    Result<wgsl::writer::Output> plain = wgsl::writer::Generate(unclamped);
    ASSERT_EQ(plain, Success);
    EXPECT_EQ(plain->wgsl.find("clamp_frag_depth"), std::string::npos) << plain->wgsl;
}

TEST_F(WriterTest, ExternalTexturesAreRefusedUntilTheyCanBeExpanded) {
    Options options;
    options.bindings.external_texture[{0, 0}] = ExternalTextureBinding{{0, 2}, {0, 0}, {0, 1}};
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}", options);
    ASSERT_FALSE(result == Success);
    EXPECT_NE(result.Failure().reason.Str().find("does not support external textures"),
              std::string::npos);
}

}  // namespace
}  // namespace kest::spirv::writer
