// Generate: the writer's entry, its failures, its output records and its options end to end.

#include "kest/lang/hlsl/writer/writer.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/ast_printer/sanitize.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/wgsl/resolver/analysis_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

// Feeds small WGSL shaders through the whole HLSL writer and checks what comes back: the text, the
// entry-point records, the array-length indices used, or the diagnostics of a failure. Most tests
// call Write, which parses the source into the fixture and hands the program to Generate, so a
// second Write in one test replaces the program of the first while the earlier Output stays
// usable. Expected text is mostly searched for as fragments, registers above all, and the output
// is then often passed to CheckAllEntryPoints, where an empty string means no complaint. The test
// of the step order also asks the sanitizer for its list of steps, and the one on copied options
// runs no shader.
class HlslWriterTest : public testing::Test {
  protected:
    /// Writes `wgsl`, which must be valid, with `options`.
    Result<Output> Write(std::string_view wgsl, const Options& options = Options{}) {
        parsed = test::Parse(wgsl);
        // An EXPECT, since gtest's ASSERT macros return nothing and cannot stand in a function
        // that returns a value. After an invalid parse Generate still runs and returns the
        // program's own diagnostics.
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

    // Declared before the program, so it is constructed first and destroyed last.
    ICECaptureForTesting ice;
    test::ParsedProgram parsed;
};

// Generate lists the entry points of the sanitized program, not of the source, which is why a
// module that declares none still reports one here.
TEST_F(HlslWriterTest, AnEmptyModuleGetsTheUnusedComputeEntryPoint) {
    Result<Output> result = Write("");
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    ASSERT_EQ(result->entry_points.size(), 1u);
    EXPECT_EQ(result->entry_points[0].first, "unused_entry_point");
    EXPECT_EQ(result->entry_points[0].second, ast::PipelineStage::kCompute);
    EXPECT_TRUE(result->used_array_length_indices.empty());
    // The whole text is compared, not a fragment, so anything more printed for an empty module
    // fails the test.
    EXPECT_EQ(result->hlsl, test::Dedent(R"(
        [numthreads(1, 1, 1)]
        void unused_entry_point() {
          return;
        }
    )"));
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

// Generate returns at its first check, before the sanitizer runs, so the text must equal the
// program's diagnostics exactly, with nothing added. The program is parsed directly because Write
// expects a valid one.
TEST_F(HlslWriterTest, AnInvalidProgramFailsWithItsOwnDiagnostics) {
    test::ParsedProgram invalid = test::Parse("fn f() -> i32 { return 1.5; }");
    ASSERT_FALSE(invalid.program.IsValid());
    Result<Output> result = Generate(invalid.program, Options{});
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(), invalid.program.Diagnostics().Str());
}

// The helper has no pipeline stage, so the loop that fills the records skips it although cs calls
// it. The three stages are declared in an order that is neither alphabetical nor that of the
// pipeline, so a sorted list would fail.
TEST_F(HlslWriterTest, EntryPointsAreListedInModuleOrderWithTheirStages) {
    Result<Output> result = Write(R"(
fn helper() {}
@fragment fn fs() -> @location(0) vec4f { return vec4f(); }
@compute @workgroup_size(1) fn cs() { helper(); }
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
)");
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    using Stage = ast::PipelineStage;
    const std::vector<std::pair<std::string, Stage>> expected{
        {"fs", Stage::kFragment}, {"cs", Stage::kCompute}, {"vs", Stage::kVertex}};
    EXPECT_EQ(result->entry_points, expected);
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

TEST_F(HlslWriterTest, UsedArrayLengthIndicesAreThoseOfTheLengthsRead) {
    const std::string wgsl = R"(
@group(0) @binding(0) var<storage, read_write> a : array<u32>;
@group(0) @binding(1) var<storage, read_write> b : array<u32>;
@group(1) @binding(0) var<storage, read_write> c : array<u32>;
@compute @workgroup_size(1) fn main() { a[0] = arrayLength(&b) + arrayLength(&c); }
)";
    // Without a map every length comes from GetDimensions.
    Result<Output> unmapped = Write(wgsl);
    ASSERT_EQ(unmapped, Success) << unmapped.Failure().reason.Str();
    // Lengths read with GetDimensions need no size index, so the set stays empty though three
    // buffers are involved.
    EXPECT_TRUE(unmapped->used_array_length_indices.empty());
    EXPECT_NE(unmapped->hlsl.find("b.GetDimensions("), std::string::npos);

    Options options;
    // Group 4, binding 2: the uniform that holds the sizes is looked for below as register(b2,
    // space4).
    options.array_length_from_uniform.ubo_binding = {4, 2};
    // Each key is a group and a binding, each value the index of that buffer's size: a has 7, b
    // has 3 and c has 5. The indices differ from the binding numbers, so reporting a binding in
    // place of an index would show.
    options.array_length_from_uniform.bindpoint_to_size_index = {
        {{0, 0}, 7}, {{0, 1}, 3}, {{1, 0}, 5}};
    Result<Output> mapped = Write(wgsl, options);
    ASSERT_EQ(mapped, Success) << mapped.Failure().reason.Str();
    // The clamp of a[0] reads a's length too.
    EXPECT_EQ(mapped->used_array_length_indices, (std::unordered_set<uint32_t>{3, 5, 7}));
    EXPECT_NE(mapped->hlsl.find("register(b2, space4)"), std::string::npos) << mapped->hlsl;
    EXPECT_EQ(mapped->hlsl.find("b.GetDimensions("), std::string::npos) << mapped->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*mapped), "");
}

// Each container is changed in the copy in a different way: an existing entry is overwritten, a
// list grows and a map is cleared. If the copy shared storage with the original, the matching
// check on the original would fail.
TEST_F(HlslWriterTest, CopiesOfOptionsShareNothing) {
    Options options;
    options.remapped_binding_points[{0, 1}] = {2, 3};
    options.robustness_ignored_bindings.push_back({1, 1});
    options.external_texture_options.bindings_map[{0, 0}] = {{0, 5}, {0, 6}};
    Options copy = options;
    copy.remapped_binding_points[{0, 1}] = {9, 9};
    copy.robustness_ignored_bindings.push_back({2, 2});
    copy.external_texture_options.bindings_map.clear();
    EXPECT_EQ(options.remapped_binding_points.at({0, 1}), (BindingPoint{2, 3}));
    EXPECT_EQ(options.robustness_ignored_bindings.size(), 1u);
    EXPECT_EQ(options.external_texture_options.bindings_map.size(), 1u);
}

// Remapping src to read access is valid for this shader because it only loads from it. dst has no
// entry in either map.
TEST_F(HlslWriterTest, BindingsAndAccessAreRemapped) {
    Options options;
    options.remapped_binding_points[{0, 0}] = {3, 7};
    options.remapped_access[{0, 0}] = core::Access::kRead;
    Result<Output> result = Write(R"(
@group(0) @binding(0) var<storage, read_write> src : array<u32, 4>;
@group(0) @binding(1) var<storage, read_write> dst : array<u32, 4>;
@compute @workgroup_size(1) fn main() { dst[0] = src[1]; }
)",
                                  options);
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    // Both maps are keyed by the source's binding point {0, 0}. The new point {3, 7} gives space3
    // and number 7, and read access turns a read-write buffer in a u register into a
    // ByteAddressBuffer in a t register.
    EXPECT_NE(result->hlsl.find("ByteAddressBuffer src : register(t7, space3);"), std::string::npos)
        << result->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

// The barrier stands for the zeroing: the shader calls none itself, so one in the text comes from
// the step that clears w and makes the group wait before main reads it.
TEST_F(HlslWriterTest, WorkgroupMemoryIsZeroedUnlessDisabled) {
    const std::string wgsl = R"(
var<workgroup> w : array<u32, 4>;
@group(0) @binding(0) var<storage, read_write> out : u32;
@compute @workgroup_size(4) fn main() { out = w[1]; }
)";
    Result<Output> zeroed = Write(wgsl);
    ASSERT_EQ(zeroed, Success) << zeroed.Failure().reason.Str();
    EXPECT_NE(zeroed->hlsl.find("GroupMemoryBarrierWithGroupSync();"), std::string::npos);
    Options options;
    options.disable_workgroup_init = true;
    Result<Output> raw = Write(wgsl, options);
    ASSERT_EQ(raw, Success) << raw.Failure().reason.Str();
    EXPECT_EQ(raw->hlsl.find("GroupMemoryBarrierWithGroupSync();"), std::string::npos);
}

// Both writes use the same set of locations, which holds only 1, so the flag alone decides whether
// it has an effect.
TEST_F(HlslWriterTest, VertexOutputsAreTruncatedOnlyWhenAsked) {
    const std::string wgsl = R"(
struct O { @builtin(position) p : vec4f, @location(0) a : f32, @location(1) b : f32 }
@vertex fn vs() -> O { return O(vec4f(), 1, 2); }
)";
    Options options;
    options.interstage_locations.set(1);
    Result<Output> whole = Write(wgsl, options);
    ASSERT_EQ(whole, Success) << whole.Failure().reason.Str();
    EXPECT_NE(whole->hlsl.find(": TEXCOORD0;"), std::string::npos);
    options.truncate_interstage_variables = true;
    Result<Output> truncated = Write(wgsl, options);
    ASSERT_EQ(truncated, Success) << truncated.Failure().reason.Str();
    EXPECT_EQ(truncated->hlsl.find(": TEXCOORD0;"), std::string::npos) << truncated->hlsl;
    // The output that is kept holds its own location: b stays at TEXCOORD1 and does not move down
    // into the place that a leaves.
    EXPECT_NE(truncated->hlsl.find("float b : TEXCOORD1;"), std::string::npos) << truncated->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*truncated), "");
}

TEST_F(HlslWriterTest, TheWorkgroupCountComesFromTheRootConstantBinding) {
    Options options;
    options.root_constant_binding_point = BindingPoint{5, 0};
    Result<Output> result = Write(R"(
@group(0) @binding(0) var<storage, read_write> buf : vec3u;
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) { buf = n; }
)",
                                  options);
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    // Group 5, binding 0 becomes b0 in space5. HLSL has no system value for the number of
    // workgroups, so the builtin is read from a constant buffer.
    EXPECT_NE(result->hlsl.find(" : register(b0, space5) {"), std::string::npos) << result->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

// Without a root-constant binding the workgroup count is still written: its uniform takes
// binding 0 of the group after the highest one the shader binds.
TEST_F(HlslWriterTest, WithoutARootConstantBindingTheWorkgroupCountTakesTheNextGroup) {
    Result<Output> result = Write(R"(
@group(0) @binding(0) var<storage, read_write> buf : vec3u;
@group(2) @binding(3) var<storage, read_write> other : vec3u;
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) { buf = n; other = n; }
)");
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    // The highest group bound is 2, so the uniform goes to group 3. Its binding is 0 whatever the
    // bindings of group 2 are, here 3.
    EXPECT_NE(result->hlsl.find(" : register(b0, space3) {"), std::string::npos) << result->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

// The array-length step stands in both chains whether or not a size index is given, after
// DemoteToHelper, once.
TEST_F(HlslWriterTest, TheArrayLengthStepIsInTheChainAlways) {
    parsed = test::Parse(R"(
@group(0) @binding(0) var<storage, read_write> buf : array<u32>;
@compute @workgroup_size(1) fn main() { buf[0] = arrayLength(&buf); }
)");
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    // The two flags give four runs. The planned flag only chooses the chain that SanitizeSteps
    // lists; Generate takes no such flag and is run with the same options each time.
    for (bool planned : {false, true}) {
        for (bool sizes : {false, true}) {
            SCOPED_TRACE(std::string(planned ? "planned" : "plain") +
                         (sizes ? ", with a size index" : ", without size indices"));
            Options options;
            options.array_length_from_uniform.ubo_binding = {0, 30};
            if (sizes) {
                options.array_length_from_uniform.bindpoint_to_size_index[{0, 0}] = 0;
            }
            const std::vector<std::string> steps = SanitizeSteps(parsed.program, options, planned);
            size_t count = 0;
            // Both positions start one past the end, so a missing DemoteToHelper cannot pass:
            // demote + 1 is then size + 1, which no value of `at` reaches. A missing array-length
            // step is caught by the count, since `at` could still equal demote + 1 if
            // DemoteToHelper came last.
            size_t demote = steps.size();
            size_t at = steps.size();
            for (size_t i = 0; i < steps.size(); ++i) {
                if (steps[i] == "kest::ast::transform::ArrayLengthFromUniform") {
                    count++;
                    at = i;
                } else if (steps[i] == "kest::ast::transform::DemoteToHelper") {
                    demote = i;
                }
            }
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(at, demote + 1);
            // The record it reads is there too: the chain runs.
            Result<Output> result = Generate(parsed.program, options);
            ASSERT_EQ(result, Success) << result.Failure().reason.Str();
            // Without a size index the step is in the chain but has nothing to map for buf, so no
            // index is reported.
            EXPECT_EQ(result->used_array_length_indices.size(), sizes ? 1u : 0u);
        }
    }
}

TEST_F(HlslWriterTest, ExternalTexturesExpandIntoTheirPlanesAndParameters) {
    Options options;
    // The first plane keeps the texture's own binding, t0. The second plane goes to binding 1 as a
    // texture, t1, and the parameters to binding 2 as a constant buffer, b2. All are in group 0,
    // whose registers are printed without a space.
    options.external_texture_options.bindings_map[{0, 0}] = {/* plane_1 */ {0, 1},
                                                             /* params */ {0, 2}};
    Result<Output> result = Write(R"(
@group(0) @binding(0) var ext : texture_external;
@fragment fn main() -> @location(0) vec4f { return textureLoad(ext, vec2u(1, 2)); }
)",
                                  options);
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    EXPECT_NE(result->hlsl.find("Texture2D<float4> ext : register(t0);"), std::string::npos)
        << result->hlsl;
    EXPECT_NE(result->hlsl.find(" : register(t1);"), std::string::npos) << result->hlsl;
    EXPECT_NE(result->hlsl.find(" : register(b2) {"), std::string::npos) << result->hlsl;
    EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
}

// Both shaders are valid WGSL, as Write checks, so the refusal is the writer's and not the
// parser's. One override sizes an array, the other the workgroup.
TEST_F(HlslWriterTest, OverridesMustHaveBeenSubstituted) {
    struct Case {
        const char* wgsl;
        const char* message;
    };
    const Case cases[] = {
        {R"(
override n = 4u;
var<workgroup> w : array<f32, n>;
@compute @workgroup_size(1) fn main() { w[0] = 1.0; }
)",
         "array size is an override-expression, when expected a constant-expression.\nWas the "
         "SubstituteOverride transform run?"},
        {R"(
override size = 8u;
@compute @workgroup_size(size) fn main() {}
)",
         "override-expressions should have been removed with the SubstituteOverride transform"},
    };
    for (const Case& c : cases) {
        Options options;
        // With zeroing off, the step that clears workgroup variables plays no part in what the
        // first case reports.
        options.disable_workgroup_init = true;
        Result<Output> result = Write(c.wgsl, options);
        ASSERT_NE(result, Success) << c.wgsl;
        EXPECT_NE(result.Failure().reason.Str().find(c.message), std::string::npos)
            << result.Failure().reason.Str();
    }
}

TEST_F(HlslWriterTest, TheDeepestProgramsTheResolverTakesPrintOnASmallStack) {
    // The resolver takes expressions up to 512 deep, and the reader statements nested up to 127
    // levels, where an if and its block take two.
    struct Case {
        const char* name;
        std::string body;
        const char* expected;
    };
    // Sizes stay just under the limits: 500 additions or && operators nest about 500 deep, against
    // 512, and 60 ifs with their blocks take 120 levels, against 127. The && chain must come out
    // as if statements on temporaries, which keeps its short-circuit order.
    const Case cases[] = {
        {"arithmetic", "let x = a" + wgsl::resolver::Repeat(" + a * a", 500) + ";",
         "const int x = "},
        {"short circuit", "let y = c" + wgsl::resolver::Repeat(" && c", 500) + ";",
         "if (kest_tmp_499) {"},
        {"nested blocks",
         wgsl::resolver::Repeat("if (c) { ", 60) + "a = 1;" + wgsl::resolver::Repeat(" }", 60),
         "a = 1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wgsl =
            "var<private> a : i32;\nvar<private> c : bool;\n"
            "@compute @workgroup_size(1) fn main() {\n" +
            c.body + "\n}\n";
        // Filled inside the small stack and checked outside it. On a failure it holds the
        // diagnostics instead of HLSL, so the searches below fail and print the reason.
        std::string hlsl;
        wgsl::resolver::RunOnSmallStack([&] {
            // A local that hides the fixture's member, so that the program is parsed, written and
            // also destroyed on the small stack.
            test::ParsedProgram parsed = test::Parse(wgsl);
            if (!parsed.program.IsValid()) {
                hlsl = parsed.program.Diagnostics().Str();
                return;
            }
            Result<Output> result = Generate(parsed.program, Options{});
            hlsl = result == Success ? result->hlsl : result.Failure().reason.Str();
        });
        // The text of these programs can be very long, so a failure prints its first 2000
        // characters only.
        EXPECT_NE(hlsl.find("[numthreads(1, 1, 1)]"), std::string::npos) << hlsl.substr(0, 2000);
        EXPECT_NE(hlsl.find(c.expected), std::string::npos) << hlsl.substr(0, 2000);
    }
}

// The enable directive makes the shader valid, so parsing succeeds and the refusal comes from
// Generate. The entry point reads pc, so the variable is in use and not merely declared.
TEST_F(HlslWriterTest, PushConstantsHaveNoForm) {
    Result<Output> result = Write(R"(
enable brisalin_experimental_push_constant;
var<push_constant> pc : u32;
@compute @workgroup_size(1) fn main() { _ = pc; }
)");
    ASSERT_NE(result, Success);
    EXPECT_NE(result.Failure().reason.Str().find("unhandled address space push_constant"),
              std::string::npos)
        << result.Failure().reason.Str();
}

}  // namespace
}  // namespace kest::hlsl::writer
