// Generate: the writer's entry, its checks and failures, and its options end to end.

#include "kest/lang/spirv/writer/writer.h"

#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

// Fixture for the tests below. A test turns WGSL into `parsed`, by way of Write or directly, then
// runs Generate on it or compares against Sanitize and ASTPrinter used by hand. GoogleTest builds
// a fresh fixture for each test, so nothing carries over between tests, but the loops inside one
// test share `parsed` and `ice` from one pass to the next.
class WriterTest : public testing::Test {
  protected:
    /// Generates SPIR-V for `wgsl` (which must be valid) with `options`.
    Result<Output> Write(std::string_view wgsl, const Options& options = Options{}) {
        // The parse goes into the member, not a local, because callers hand the same program to
        // Sanitize or SanitizeForBuilder after Write returns. Each call replaces the program
        // before it, so whatever reads `parsed` afterwards sees the latest source.
        parsed = test::Parse(wgsl);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // Result, so a source that does not parse is recorded here with its diagnostics and
        // Generate still runs on it.
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        return Generate(parsed.program, options);
    }

    /// The disassembly of a Generate that must succeed with a valid module.
    std::string WriteValid(std::string_view wgsl, const Options& options = Options{}) {
        Result<Output> result = Write(wgsl, options);
        // The words may be read only once the result is known to be a success. On failure the test
        // gets an empty string, so a caller that goes on to look for expected text reports that
        // text as missing as well.
        if (!(result == Success)) {
            ADD_FAILURE() << result.Failure().reason.Str();
            return {};
        }
        // Validate's empty string stands for a module that passes; otherwise its text is printed
        // together with the disassembly, which makes the ids in the message readable.
        EXPECT_EQ(test::Validate(result->spirv), "") << test::Disassemble(result->spirv);
        return test::Disassemble(result->spirv);
    }

    /// Expects `Generate`'s words for `wgsl` with `options` to be valid and to equal the
    /// printer's words on `Sanitize()`'s program: whatever steps the writer's own road leaves to
    /// the builder or shares a copy for, it must write what the whole chain writes.
    void ExpectTheWordsOfTheChain(std::string_view wgsl, const Options& options = Options{}) {
        Result<Output> written = Write(wgsl, options);
        // An ASSERT in this helper returns from the helper alone. A test that loops over sources
        // goes on with its next case, which is why the callers set a SCOPED_TRACE first.
        ASSERT_EQ(written, Success) << written.Failure().reason.Str();
        EXPECT_EQ(test::Validate(written->spirv), "");

        // The reference side starts from the very program that Write parsed and Generate has just
        // read, so a difference in the words comes from the two ways of writing, not from two
        // parses.
        const Program sanitized = Sanitize(parsed.program, options);
        ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
        // The first flag has to be worked out as Generate's output reflects it: the extension
        // counts only while workgroup initialisation is on. With both options set it is true &&
        // !true, so false, and workgroup variables carry no initializer. A different rule here
        // would make the words differ for programs with workgroup variables.
        ASTPrinter printer(sanitized,
                           options.use_zero_initialize_workgroup_memory_extension &&
                               !options.disable_workgroup_init,
                           false);
        ASSERT_TRUE(printer.Generate()) << printer.Diagnostics().Str();
        // The disassemblies are compared first so that a mismatch shows up as readable
        // instructions. The comparison of the raw words after it is the strict one, and it covers
        // ids, names and the order of instructions.
        EXPECT_EQ(test::Disassemble(written->spirv), test::Disassemble(printer.Result()));
        EXPECT_EQ(written->spirv, printer.Result());
    }

    // Collects the internal compiler errors raised while a test runs. Tests read them through
    // Messages(), and call Reset() once they have provoked one on purpose or before a stretch in
    // which none may appear.
    ICECaptureForTesting ice;
    test::ParsedProgram parsed;
};

// An empty entry point gives the smallest module with a function, so the five header words can be
// compared with exact values. It runs with default options, which select the syntax-tree road.
TEST_F(WriterTest, HeaderOfTheSyntaxTreeRoad) {
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}");
    ASSERT_EQ(result, Success);
    const std::vector<uint32_t>& words = result->spirv;
    // A SPIR-V header is five words. The check is an ASSERT because the lines after it index words
    // 0 to 4.
    ASSERT_GE(words.size(), 5u);
    // The magic number, read as a plain uint32_t with no byte swap, which is what host byte order
    // means for a caller.
    EXPECT_EQ(words[0], 0x07230203u);
    // The version word holds the major number in its third byte and the minor in its second:
    // 0x00010300 is 1.3.
    EXPECT_EQ(words[1], 0x00010300u);
    EXPECT_EQ(words[2], 0x00000000u) << "generator 0, writer version 0";
    // The bound is one more than the highest id in use. The void type, the function type, the
    // function and its label take ids 1 to 4, so the bound is 5, and one id allocated without need
    // would raise it.
    EXPECT_EQ(words[3], 5u) << "ids 1 to 4 are used";
    EXPECT_EQ(words[4], 0u);
    EXPECT_EQ(test::Validate(words), "");
}

TEST_F(WriterTest, InvalidProgramGivesItsOwnDiagnostics) {
    // Parses directly because Write would record an invalid program as a test failure.
    parsed = test::Parse("fn f( {");
    ASSERT_FALSE(parsed.program.IsValid());
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_FALSE(result == Success);
    // The texts are compared whole, so the writer may neither add a diagnostic of its own nor drop
    // one of the parser's.
    EXPECT_EQ(result.Failure().reason.Str(), parsed.program.Diagnostics().Str());
}

TEST_F(WriterTest, BindingConflictStopsBeforeEitherRoad) {
    Options options;
    // The two source points differ, {0, 0} and {0, 1}, but both are sent to {0, 0}, and the
    // targets are what must be distinct. The shader declares no resource at all, so the conflict
    // is found from the options alone.
    options.bindings.uniform[{0, 0}] = {0, 0};
    options.bindings.storage[{0, 1}] = {0, 0};
    options.use_kest_ir = true;
    Result<Output> result = Write("@compute @workgroup_size(1) fn main() {}", options);
    ASSERT_FALSE(result == Success);
    const diag::List& reason = result.Failure().reason;
    // One error and one further entry that is not an error. The count is an ASSERT so that a wrong
    // list stops the test before its text is searched.
    ASSERT_EQ(reason.Count(), 2u);
    EXPECT_EQ(reason.ErrorCount(), 1u);
    EXPECT_NE(reason.Str().find("Found duplicate SPIR-V binding point: [group: 0, binding: 0]"),
              std::string::npos)
        << reason.Str();
}

TEST_F(WriterTest, HeaderAndValidityOfTheIrRoad) {
    Options options;
    options.use_kest_ir = true;
    Result<Output> result = Write(R"(
struct Data { values : array<u32, 4> }
@group(0) @binding(0) var<storage, read_write> data : Data;
@compute @workgroup_size(4)
fn main() {
  for (var i = 0u; i < 4u; i++) {
    data.values[i] = data.values[i] * 2u + i;
  }
}
)",
                                  options);
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    ASSERT_GE(result->spirv.size(), 5u);
    // The generator word keeps the tool's number in its upper half and the tool's version in its
    // lower half. The mask leaves the version: 1 on this road against 0 on the syntax-tree road,
    // so a module's header tells which road wrote it.
    EXPECT_EQ(result->spirv[2] & 0xffffu, 1u) << "writer version 1";
    EXPECT_EQ(test::Validate(result->spirv), "") << test::Disassemble(result->spirv);
}

TEST_F(WriterTest, AnInternalErrorOnTheIrRoadIsAFailureThatSaysSo) {
    // Pixel-local storage has no SPIR-V storage class: the printer meets a variable it cannot
    // encode, goes on, and the writer hands out nothing.
    Options options;
    options.use_kest_ir = true;
    Result<Output> result = Write(R"(
enable brisalin_experimental_pixel_local;
struct P { a : u32 }
var<pixel_local> p : P;
@fragment fn main() { p.a = 1u; }
)",
                                  options);
    ASSERT_FALSE(result == Success);
    const std::string reason = result.Failure().reason.Str();
    // The expected text stops at the printer's directory. It therefore pins the message and the
    // part of the writer that raised it, while the raising line can move within that directory
    // without breaking the test.
    EXPECT_NE(reason.find("internal compiler error: unimplemented variable address space "
                          "pixel_local (raised at src/kest/lang/spirv/writer/printer/"),
              std::string::npos)
        << reason;
    // The internal error was provoked on purpose, so the capture is cleared before the fixture
    // goes away.
    ice.Reset();
}

// The builder keeps its internal error for a caller inside the system that hands it a program
// whose overrides were not substituted; Generate refuses such a program before either road.
TEST_F(WriterTest, AnOverrideReachesTheBuilderOnlyPastGenerate) {
    Result<Output> result = Write(R"(
override k : f32 = 1.0;
var<private> v : f32;
@compute @workgroup_size(1) fn main() { v = k; }
)");
    // The refusal must be an ordinary diagnostic. Two things are checked: its text does not speak
    // of an internal error, and none was raised along the way.
    ASSERT_FALSE(result == Success);
    const std::string reason = result.Failure().reason.Str();
    EXPECT_EQ(reason.find("internal compiler error"), std::string::npos) << reason;
    EXPECT_TRUE(ice.Messages().empty());

    // Goes round Generate by calling the chain and the printer directly. Sanitize accepts the
    // override and gives a valid program that still holds it, so the builder is the first to
    // stumble on it.
    const Program sanitized = Sanitize(parsed.program, Options{});
    ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
    ASTPrinter printer(sanitized, /* zero_initialize_workgroup_memory */ false,
                       /* experimental_require_subgroup_uniform_control_flow */ false);
    EXPECT_FALSE(printer.Generate());
    // The size is asserted before Messages()[0] is read. Exactly one message also shows that the
    // builder does not raise the error again for the later use of `k` in `main`.
    ASSERT_EQ(ice.Messages().size(), 1u);
    EXPECT_EQ(ice.Messages()[0],
              "override-expressions should have been removed with the SubstituteOverride "
              "transform");
    ice.Reset();
}

TEST_F(WriterTest, BuffersAreBlocksAndBindingsMove) {
    Options options;
    // The remap sends `data` from {0, 0} to {2, 5}. The expected lines below name ids such as %1
    // and %3, so they depend on the order in which the writer hands out ids, and a change in that
    // order shows up here.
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
    // Both roads hand the printer the same flag.
    for (bool use_kest_ir : {false, true}) {
        SCOPED_TRACE(use_kest_ir ? "IR road" : "syntax-tree road");
        Options extension;
        extension.use_kest_ir = use_kest_ir;
        extension.use_zero_initialize_workgroup_memory_extension = true;
        Result<Output> with_null = Write(src, extension);
        ASSERT_EQ(with_null, Success);
        EXPECT_EQ(test::Validate(with_null->spirv), "");
        // An operand after the storage class is the variable's initializer, so the trailing "%"
        // shows that one was written. The second half of the test looks for a line break in the
        // same place, which means there is none.
        EXPECT_NE(test::Disassemble(with_null->spirv).find("OpVariable %2 Workgroup %"),
                  std::string::npos)
            << test::Disassemble(with_null->spirv);

        // A copy with the extension still switched on, to show that disable_workgroup_init wins
        // when both options are set.
        Options disabled = extension;
        disabled.disable_workgroup_init = true;
        Result<Output> without = Write(src, disabled);
        ASSERT_EQ(without, Success);
        EXPECT_EQ(test::Validate(without->spirv), "");
        EXPECT_NE(test::Disassemble(without->spirv).find("OpVariable %2 Workgroup\n"),
                  std::string::npos)
            << test::Disassemble(without->spirv);
    }
}

TEST_F(WriterTest, FragDepthClampingComesFirstInTheChain) {
    parsed = test::Parse(R"(
@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }
)");
    ASSERT_TRUE(parsed.program.IsValid());
    Options options;
    options.clamp_frag_depth = true;
    // Runs the chain alone and prints its result as WGSL, because the helper call and the
    // push-constant variable are easier to recognise there than in SPIR-V.
    const Program sanitized = Sanitize(parsed.program, options);
    ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
    Result<wgsl::writer::Output> printed = wgsl::writer::Generate(sanitized);
    ASSERT_EQ(printed, Success);
    // The whole return statement is searched for: the clamp must wrap the literal 0.5 itself,
    // before any other step has rewritten the return value.
    EXPECT_NE(printed->wgsl.find("return clamp_frag_depth(0.5);"), std::string::npos)
        << printed->wgsl;
    EXPECT_NE(printed->wgsl.find("var<push_constant> frag_depth_clamp_args"), std::string::npos)
        << printed->wgsl;

    // The counterpart with default options, from the same parsed program: clamping has to be asked
    // for.
    const Program unclamped = Sanitize(parsed.program, Options{});
    Result<wgsl::writer::Output> plain = wgsl::writer::Generate(unclamped);
    ASSERT_EQ(plain, Success);
    EXPECT_EQ(plain->wgsl.find("clamp_frag_depth"), std::string::npos) << plain->wgsl;
}

TEST_F(WriterTest, ExternalTexturesExpandIntoTheirBindings) {
    Options options;
    // One texture becomes three bindings, numbered 1, 2 and 3 in group 0. The storage buffer sits
    // at 5 to stay clear of them, since each number is searched for separately in the disassembly.
    options.bindings.external_texture[{0, 0}] = ExternalTextureBinding{{0, 2}, {0, 3}, {0, 1}};
    const std::string text = WriteValid(R"(
@group(0) @binding(0) var t : texture_external;
@group(0) @binding(5) var<storage, read_write> out : vec4<f32>;
@compute @workgroup_size(1) fn main() { out = textureLoad(t, vec2<u32>(1u, 2u)); }
)",
                                        options);
    // Plane 0 moves to {0, 3}; plane 1 and the parameter buffer take the bindings given.
    for (const char* binding : {"Binding 3", "Binding 1", "Binding 2", "Binding 5"}) {
        EXPECT_NE(text.find(binding), std::string::npos) << binding << "\n" << text;
    }
    // The texture's own binding, {0, 0}, is given up and not kept beside the three new ones.
    EXPECT_EQ(text.find("Binding 0"), std::string::npos) << text;
}

// A program as a user writes it may keep its overrides (the device substitutes them first, the
// stage repeater does not): both roads refuse it with one error that names the override, and
// no internal one.
TEST_F(WriterTest, AnOverrideIsRefusedOnBothRoadsWithOneError) {
    for (bool ir : {false, true}) {
        SCOPED_TRACE(ir ? "IR road" : "syntax-tree road");
        Options options;
        options.use_kest_ir = ir;
        Result<Output> result = Write(R"(
override w : f32;
override size : u32 = 64;
var<private> g : f32;
@compute @workgroup_size(size) fn main() {
  let c = vec2f(w, w);
  g = c.x;
}
)",
                                      options);
        ASSERT_FALSE(result == Success);
        const diag::List& list = result.Failure().reason;
        // One error is expected although the program has two overrides and reads `w` twice: the
        // refusal names `w`, the first one declared, and stops there.
        EXPECT_EQ(list.Count(), 1u) << list.Str();
        EXPECT_EQ(list.begin()->severity, diag::Severity::Error);
        EXPECT_EQ(list.begin()->message,
                  "override 'w' has no value: override-expressions should have been removed with "
                  "the SubstituteOverride transform");
        EXPECT_EQ(list.begin()->source.range.begin.line, 2u);
        // GoogleTest evaluates the streamed text only when the expectation fails, and then there
        // is at least one message, so the index [0] is not reached on an empty list.
        EXPECT_TRUE(ice.Messages().empty()) << ice.Messages()[0];
        ice.Reset();
    }
}

// Both roads check the external textures' bindings before either starts, with the syntax-tree
// road's message, once for each texture without them.
TEST_F(WriterTest, AnExternalTextureWithoutBindingsIsRefusedOnBothRoads) {
    for (bool ir : {false, true}) {
        SCOPED_TRACE(ir ? "IR road" : "syntax-tree road");
        Options options;
        options.use_kest_ir = ir;
        // Bindings are given for `a` at {0, 0} and for neither of the other two textures, so
        // exactly two errors must follow.
        options.bindings.external_texture[{0, 0}] = ExternalTextureBinding{{0, 4}, {0, 5}, {0, 6}};
        Result<Output> result = Write(R"(
@group(0) @binding(0) var a : texture_external;
@group(0) @binding(2) var t : texture_external;
@group(1) @binding(3) var u : texture_external;
@fragment fn main() -> @location(0) vec4<f32> {
  return textureLoad(a, vec2<u32>()) + textureLoad(t, vec2<u32>()) + textureLoad(u, vec2<u32>());
}
)",
                                      options);
        ASSERT_FALSE(result == Success);
        const diag::List& list = result.Failure().reason;
        ASSERT_EQ(list.Count(), 2u) << list.Str();
        // The errors are read in list order, {0,2} before {1,3}, which is the order of
        // declaration. The count asserted above guarantees that both steps of the iterator land on
        // an entry.
        auto it = list.begin();
        EXPECT_EQ(it->message, "missing new binding points for texture_external at binding {0,2}");
        EXPECT_EQ(it->severity, diag::Severity::Error);
        ++it;
        EXPECT_EQ(it->message, "missing new binding points for texture_external at binding {1,3}");
        EXPECT_TRUE(ice.Messages().empty()) << ice.Messages()[0];
        ice.Reset();
    }
}

// The same check with no external-texture bindings in the options at all, on the road that default
// options select.
TEST_F(WriterTest, AnExternalTextureWithoutBindingsIsRefused) {
    Result<Output> result = Write(R"(
@group(0) @binding(0) var t : texture_external;
@fragment fn main() -> @location(0) vec4<f32> { return textureLoad(t, vec2<u32>()); }
)");
    ASSERT_FALSE(result == Success);
    EXPECT_NE(result.Failure().reason.Str().find(
                  "missing new binding points for texture_external at binding {0,0}"),
              std::string::npos)
        << result.Failure().reason.Str();
}

// Two fragment entry points that write the depth, one as its value and one as a structure
// member, share the one push-constant block of clamping bounds: Vulkan gives each pipeline one
// push-constant range, and the backend fills it once.
TEST_F(WriterTest, ClampedDepthWritersShareOnePushConstantBlock) {
    Options options;
    options.clamp_frag_depth = true;
    const std::string text = WriteValid(R"(
struct Out {
  @location(0) color : vec4<f32>,
  @builtin(frag_depth) depth : f32,
}
@fragment fn a() -> @builtin(frag_depth) f32 { return 0.5; }
@fragment fn b() -> Out { return Out(vec4<f32>(), 0.25); }
)",
                                        options);
    std::istringstream lines(text);
    size_t blocks = 0;
    for (std::string line; std::getline(lines, line);) {
        // Adds 0 or 1 for each line. Both texts are needed: the pointer type's line also names
        // PushConstant but is an OpTypePointer, and other variables are OpVariable lines with
        // another storage class. A block for each entry point would give 2.
        blocks += line.find("= OpVariable ") != std::string::npos &&
                  line.find(" PushConstant") != std::string::npos;
    }
    EXPECT_EQ(blocks, 1u) << text;
    EXPECT_NE(text.find("NClamp"), std::string::npos) << text;
}

/// What one set of options must and must not leave in the sanitised program.
struct ChainCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture. Each one changes a
    // fresh Options, and what a case sets does not reach the next.
    void (*configure)(Options&);
    // Texts that must occur somewhere in the printed WGSL; `absent` lists those that must not
    // occur anywhere in it. They are matched letter by letter, so a change in the WGSL writer's
    // spacing or in the names of the helpers has to be carried over here.
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

// Each option of the chain, seen in the sanitised WGSL: robustness clamps (arrays, runtime
// arrays, textures), polyfills (integer division, bit counts, shifts, float-to-integer; asinh
// left alone), workgroup zero-initialisation, entry-point variables with the point size, and the
// std140 form of a narrow-column matrix.
TEST_F(WriterTest, TheChainFollowsTheOptions) {
    parsed = test::Parse(R"(
struct U { m : mat3x2<f32> }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> data : array<i32>;
@group(0) @binding(2) var tex : texture_2d<f32>;
var<workgroup> w : array<i32, 4>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  let j = i32(i);
  data[i] = data[i] / j + countLeadingZeros(j) + (j << i) + i32(asinh(u.m[i].x)) + w[i];
  data[0] = i32(textureLoad(tex, vec2<i32>(j), 0).x);
  var q = j;
  q /= j;
  q %= j;
  data[1] = q;
}
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)");
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    // The last index of the four elements: i = 9 gives w[3], while i = 2 stays w[2].
    const char* const kArrayClamp = "w[min(i, 3u)]";
    // The bound is read at run time, so with 10 elements an index of 12 becomes min(12, 9) = 9.
    // The array is reached through `inner` because the chain has wrapped the bare runtime array in
    // a structure by then.
    const char* const kRuntimeArrayClamp = "min(i, (arrayLength(&(data.inner)) - 1u))";
    // The text ends after the first argument, which leaves the bounds of the clamp out of the
    // match.
    const char* const kTextureClamp = "kest_clamp(vec2<i32>(j)";
    // The source above holds no barrier of its own, so finding one in the output shows that the
    // zeroing code was inserted.
    const char* const kZeroInit = "workgroupBarrier();";
    const char* const kPointSize = "vertex_point_size = 1.0f;";
    // The first entry shows what the default options produce; each later one changes a single
    // option and lists what has to vanish and, beside it, something that has to stay. Shift
    // amounts are masked with 31, so j << 33 shifts by 1. With image robustness off,
    // textureNumLevels must be gone too, so that no clamp on the mip level is left behind.
    const ChainCase cases[] = {
        {"defaults",
         [](Options&) {},
         // Compound divisions are expanded before the polyfills, so they reach them too.
         {kArrayClamp, kRuntimeArrayClamp, kTextureClamp, kZeroInit, kPointSize, "kest_div(",
          "q = kest_div(q, j);", "q = kest_mod(q, j);", "kest_count_leading_zeros(j)",
          "(j << (i & 31))", "kest_ftoi(asinh(", "var<__in> ", "struct U_std140",
          "@internal(block)"},
         {"data[i]", "/=", "%="}},
        {"disable_robustness",
         [](Options& options) { options.disable_robustness = true; },
         {"kest_div(", kZeroInit},
         {kArrayClamp, kRuntimeArrayClamp, kTextureClamp}},
        {"disable_image_robustness",
         [](Options& options) { options.disable_image_robustness = true; },
         {kArrayClamp, kRuntimeArrayClamp},
         {kTextureClamp, "textureNumLevels"}},
        {"disable_runtime_sized_array_index_clamping",
         [](Options& options) { options.disable_runtime_sized_array_index_clamping = true; },
         {kArrayClamp, kTextureClamp},
         {kRuntimeArrayClamp}},
        {"disable_workgroup_init",
         [](Options& options) { options.disable_workgroup_init = true; },
         {kArrayClamp},
         {kZeroInit}},
        {"use_zero_initialize_workgroup_memory_extension",
         [](Options& options) { options.use_zero_initialize_workgroup_memory_extension = true; },
         {kArrayClamp},
         {kZeroInit}},
        {"emit_vertex_point_size off",
         [](Options& options) { options.emit_vertex_point_size = false; },
         {"var<__out> "},
         {kPointSize, "__point_size"}},
    };
    for (const ChainCase& chain : cases) {
        SCOPED_TRACE(chain.name);
        // Built anew for each case, so the case differs from the defaults in its own option alone.
        Options options;
        chain.configure(options);
        const Program sanitized = Sanitize(parsed.program, options);
        ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
        Result<wgsl::writer::Output> printed = wgsl::writer::Generate(sanitized);
        // An ASSERT here ends the whole test, so the cases after a failed one are not run; the
        // scoped trace names the case at which it stopped.
        ASSERT_EQ(printed, Success);
        for (const char* text : chain.present) {
            EXPECT_NE(printed->wgsl.find(text), std::string::npos) << text << "\n" << printed->wgsl;
        }
        for (const char* text : chain.absent) {
            EXPECT_EQ(printed->wgsl.find(text), std::string::npos) << text << "\n" << printed->wgsl;
        }
        // The WGSL above shows the chain's program; this run takes the original input through the
        // whole writer with the same options and asks for a valid module. The words themselves are
        // not compared in this test.
        Result<Output> written = Generate(parsed.program, options);
        ASSERT_EQ(written, Success) << written.Failure().reason.Str();
        EXPECT_EQ(test::Validate(written->spirv), "");
    }
}

// The writer leaves the expansion of compound assignments that need no new declaration, the
// block form of the buffers and, for compute shaders that take builtin values, the entry-point
// interface to the builder, when nothing in the chain depends on them; the words must be those
// of the whole chain with those steps, which the printer writes from Sanitize's program.
TEST_F(WriterTest, TheBuilderLaysOutBuffersAsTheChainDoes) {
    struct Case {
        const char* name;
        const char* wgsl;
    };
    // The early programs have buffers, entry points and assignments that can be left to the
    // builder; others hold something that makes the chain do the work. The test compares only
    // words, not which side did the work. OpName strings are among those words, so generated names
    // have to agree too. That is why some programs already use names such as `x_block`,
    // `x_block_1`, `main_inner` and `id_1`, which a generated name must step around in the same
    // way on both sides.
    const Case cases[] = {
        {"every buffer shape", R"(
struct S { a : vec4<f32>, b : array<vec4<u32>, 4>, m : mat2x2<f32>, }
struct R { n : u32, data : array<vec2<f32>>, }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<uniform> uf : vec4<f32>;
@group(0) @binding(2) var<storage, read_write> sa : array<u32>;
@group(0) @binding(3) var<storage, read> r : R;
@group(0) @binding(4) var<storage, read_write> r2 : R;
@group(0) @binding(5) var<storage, read> sa2 : array<u32>;
@group(0) @binding(6) var<storage, read_write> at : atomic<u32>;
@group(0) @binding(7) var<storage, read_write> ats : array<atomic<i32>, 8>;
@group(0) @binding(8) var<uniform> u2 : S;
@group(0) @binding(9) var<storage, read_write> whole : S;
fn helper(i : u32) -> f32 {
  return u.a.x + uf[i % 4u] + f32(sa[i]) + r.data[i].y;
}
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let s = u;
  let v = uf;
  let sw = uf.zyx;
  let sw1 = u.a.yw;
  var total = helper(li) + s.a.x + v.w + sw.x + sw1.y + u.m[1][0];
  let n = arrayLength(&sa) + arrayLength(&r.data) + arrayLength(&sa2);
  sa[li] = n + atomicAdd(&at, 1u);
  atomicStore(&ats[li % 8u], i32(total));
  r2.data[li] = vec2<f32>(total, u2.a.y);
  whole = u2;
  whole.b[li % 4u] = u.b[2];
  let x_block = 3u;
  sa[0] = x_block + sa2[li] + u.b[1].y;
}
)"},
        {"wrapper names already taken", R"(
@group(0) @binding(0) var<storage, read_write> x : array<f32>;
struct x_block { q : f32, }
@group(0) @binding(1) var<uniform> y : x_block;
@group(0) @binding(2) var<uniform> y_block : vec4<f32>;
@group(0) @binding(3) var<uniform> z : vec4<f32>;
@group(0) @binding(4) var<storage> x_block_1 : array<f32, 4>;
@fragment
fn frag(@location(0) c : vec4<f32>) -> @location(0) vec4<f32> {
  return c * y.q + y_block + z + vec4<f32>(x_block_1[1], x[0], 0.0, 1.0);
}
@compute @workgroup_size(1)
fn cs() {
  x[1] = y.q + z.x;
}
)"},
        {"matrices and f16", R"(
enable f16;
struct M { m : mat3x2<f32>, h : vec3<f16>, }
@group(0) @binding(0) var<storage, read_write> mats : array<mat4x4<f32>, 2>;
@group(0) @binding(1) var<storage, read> m : M;
@group(0) @binding(2) var<storage, read_write> out : array<vec4<f32>>;
@vertex
fn vs(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let a = mats[vi % 2u] * vec4<f32>(f32(vi));
  out[vi] = a + vec4<f32>(m.m[0], f32(m.h.x), 1.0);
  return a + mats[1][2];
}
)"},
        {"atomics, pointers and whole values", R"(
@group(0) @binding(0) var<storage, read_write> counter : atomic<u32>;
@group(0) @binding(1) var<storage, read_write> values : array<vec4<u32>, 16>;
var<workgroup> shared_v : array<u32, 64>;
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) i : u32, @builtin(workgroup_id) w : vec3<u32>) {
  shared_v[i] = atomicLoad(&counter);
  workgroupBarrier();
  let k = atomicExchange(&counter, shared_v[63u - i]);
  values[i % 16u].y = k;
  values[i % 16u][2] = w.x;
  let p = &values;
  (*p)[3] = vec4<u32>(1u);
  let all = values;
  values[0] = all[i % 16u];
}
)"},
        {"entry points and their inputs", R"(
var<workgroup> tile : array<f32, 64>;
@group(0) @binding(0) var<storage, read_write> out : array<f32>;
fn main_inner(x : u32) -> f32 { return f32(x); }
@compute @workgroup_size(8, 8)
fn main(@builtin(local_invocation_id) id : vec3<u32>, @builtin(num_workgroups) n : vec3<u32>) {
  let id_1 = 2u;
  tile[id.x] = main_inner(id.y + n.x + id_1);
  workgroupBarrier();
  out[id.x] = later(tile[63u - id.x]);
}
@compute @workgroup_size(1)
fn second(@builtin(global_invocation_id) id : vec3<u32>, @builtin(workgroup_id) w : vec3<u32>) {
  out[0] = f32(id.z + w.y);
}
@compute @workgroup_size(1)
fn no_inputs() { out[1] = 1.0; }
fn later(v : f32) -> f32 { return v * 2.0; }
)"},
        {"compound assignments", R"(
struct S { f : f32, v : vec4<f32>, u : u32, }
@group(0) @binding(0) var<storage, read_write> buf : S;
var<private> p : vec3<f32>;
var<workgroup> w : atomic<u32>;
var<workgroup> wc : u32;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var f = 1.0;
  var i = 3i;
  var u = li;
  var v = vec4<f32>(1.0);
  var m = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);
  var s : S;
  f += 1;
  f -= v.x;
  f *= 2.0;
  f /= 3.0;
  f %= 0.5;
  v += 1.0;
  v *= f;
  v -= vec4<f32>(f);
  v.y += 2.0;
  v.w /= f;
  m += m;
  m *= m;
  m *= 2.0;
  i += 1;
  i *= i;
  i -= 4;
  i++;
  i--;
  u &= 7u;
  u |= li;
  u ^= 2u;
  u++;
  s.f += f;
  s.v *= 0.5;
  s.u--;
  buf.f += f + s.f;
  buf.u++;
  p.z -= 1.0;
  p += vec3<f32>(v.xyz);
  wc += u;
  for (var k = 0u; k < 4u; k++) {
    f += f32(k);
    continue;
  }
  var j = 0i;
  loop {
    if (j > 3) { break; }
    continuing { j++; }
  }
  buf.f = f + f32(i) + f32(u) + v.x + m[1][1] + p.x + f32(wc + atomicLoad(&w));
}
)"},
        {"compound assignments the chain expands", R"(
@group(0) @binding(0) var<storage, read_write> buf : array<i32, 4>;
fn side() -> i32 { buf[0] = 1; return 2; }
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var i = 3i;
  var a = array<i32, 4>();
  var v = vec4<i32>();
  i /= 2;
  i %= 3;
  i <<= 1u;
  i >>= li;
  a[li % 4u] += 1;
  v[li % 4u] -= 1;
  i += side();
  buf[1] += i + a[0] + v.x;
  var s = vec4<f32>();
  s.x *= 2.0;
  var t = array<vec4<f32>, 2>();
  t[1].y += s.x;
  buf[2] += i32(t[1].y);
}
)"},
        {"no entry point", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32>;
fn f(i : u32) { out[i] = 1.0; }
)"},
        // Programs for which a step after the block layout has work, so the chain does it all.
        {"a discard", R"(
@group(0) @binding(0) var<storage, read_write> o : array<f32>;
@group(0) @binding(1) var<uniform> u : vec4<f32>;
@fragment
fn main(@location(0) c : vec4<f32>) -> @location(0) vec4<f32> {
  if (c.x < u.x) { discard; }
  o[0] = c.y;
  return c;
}
)"},
        {"a uniform matrix", R"(
struct U { m : mat3x2<f32>, v : vec4<f32>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> o : array<vec2<f32>>;
@compute @workgroup_size(1)
fn main() { o[0] = u.m[1] + u.v.xy; }
)"},
        {"a dynamic index of a value", R"(
@group(0) @binding(0) var<storage, read_write> o : array<f32>;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  let a = array<f32, 3>(1.0, 2.0, 3.0);
  o[i] = a[i % 3u];
}
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default options, so robustness, the polyfills and workgroup initialisation are at work
        // around the steps being compared.
        ExpectTheWordsOfTheChain(c.wgsl);
    }
}

// When the only work of PromoteSideEffectsToDecl is to move the index of a storage buffer's
// element, written by an assignment whose value is a call, into a `let`, the builder evaluates
// that index first instead; the words must be those of the whole chain, also where a constant
// of the access chain is first needed by that statement.
// A compound assignment left to the builder whose value BuiltinPolyfill turns into a call of its
// helper: the analysis that the plan read holds of the input only, and the polyfill hands on the
// one for polyfilled programs, which every later step keeps.
TEST_F(WriterTest, CompoundAssignmentsLeftToTheBuilderOutliveThePolyfill) {
    const char* wgsl = R"(
@group(0) @binding(0) var<storage, read_write> out : vec4<i32>;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var v = vec4<i32>(1, 2, 3, 4);
  v.x += clamp(i32(li), 0, 3);
  v.y++;
  out = v;
}
)";
    // With robustness on and off, because the plan for compound assignments has to survive the
    // polyfill in both settings.
    for (bool robust : {true, false}) {
        SCOPED_TRACE(robust ? "robust" : "unchecked");
        Options options;
        options.disable_robustness = !robust;
        ExpectTheWordsOfTheChain(wgsl, options);
        // Emptied after the comparison, so the messages read below come from SanitizeForBuilder
        // alone.
        ice.Reset();
        // Called directly to look at the plan in `steps`, which the words do not show. It is asked
        // to check the analysis after each step, and no internal error may come of that.
        const SanitizedProgram sanitized =
            SanitizeForBuilder(parsed.program, options, AnalysisCheck::kAfterEveryStep);
        EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
        ASSERT_TRUE(sanitized.program.IsValid()) << sanitized.program.Diagnostics().Str();
        // The plan has to leave the compound assignments to the builder; otherwise the chain would
        // expand them and the comparison of words would pass without touching the case this test
        // is about.
        EXPECT_TRUE(sanitized.steps.compound_assignments);
        EXPECT_TRUE(Builder::SupportsCompoundAssignments(parsed.program));
        // The helper's call is a value with side effects, as far as the input's rule can tell.
        EXPECT_FALSE(Builder::SupportsCompoundAssignments(sanitized.program));
        // The same program is refused one line earlier and accepted here. Code that asks about a
        // program after the polyfill must pass the flag, or `v.x += clamp(...)`, by then a call of
        // a helper, counts as unsupported.
        EXPECT_TRUE(Builder::SupportsCompoundAssignments(sanitized.program, /* polyfilled */ true));
    }
}

TEST_F(WriterTest, TheBuilderEvaluatesHoistedIndicesAsTheChainDoes) {
    struct Case {
        const char* name;
        const char* wgsl;
        // Whether the plan leaves the indices to the builder when runtime arrays are clamped. It
        // does not state what the words are: those must match the chain's in either case.
        bool builder_hoists;
    };
    // Both buffers are bare runtime arrays, so an index into them is clamped by arrayLength, and
    // `update` and `count` supply values that are calls. A case is appended to this text, so it
    // must not declare these names again.
    const char* prelude = R"(
struct C { p : vec4<f32>, v : vec4<f32>, }
@group(0) @binding(0) var<storage, read_write> cells : array<C>;
@group(0) @binding(1) var<storage, read_write> counts : array<u32>;
fn update(i : u32) -> vec4<f32> { return vec4<f32>(f32(i)); }
fn count(i : u32) -> u32 { return i * 7u; }
)";
    // WGSL evaluates the index on the left before the value on the right, so in counts[count(li)]
    // = count(li) the call in the index comes first. The entries marked true keep to storage
    // buffers, unsigned indices and a value that is a call. Each entry marked false departs from
    // that in one way, such as a signed index, a sum as the value, access through a pointer, or a
    // parameter that has already taken the name `kest_symbol`.
    const Case cases[] = {
        {"an index computed from a builtin value", R"(
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  cells[id.x * 3u + 2u].v = update(id.x);
}
)",
         true},
        {"the remainder of an array length", R"(
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let seed = vec4<f32>(vec3<f32>(id), 1.0);
  cells[id.x % arrayLength(&cells)].v = update(id.x);
  cells[1u].p = seed;
  cells[0] = cells[1];
}
)",
         true},
        {"an index that is a call", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  counts[count(li)] = count(li);
}
)",
         true},
        {"a variable, a whole element and a nested block", R"(
@compute @workgroup_size(8)
fn main(@builtin(local_invocation_index) li : u32) {
  var k = li;
  counts[k] = count(k);
  for (var i = 0u; i < 4u; i++) {
    if (i > li) {
      counts[k + i] = count(i);
      k = k + 1u;
    }
  }
  loop {
    continuing {
      counts[k * 2u] = count(k);
      break if k > 8u;
    }
  }
}
)",
         true},
        {"indices the builder need not move", R"(
@compute @workgroup_size(8)
fn main(@builtin(local_invocation_index) li : u32) {
  let j = li * 2u;
  cells[j].v = update(j);
  cells[li].p = update(li);
  counts[3u] = count(li);
  counts[j] = li / (j + 1u);
  counts[li + 1u] = count(li);
}
)",
         true},
        {"several entry points", R"(
@compute @workgroup_size(1)
fn a(@builtin(workgroup_id) w : vec3<u32>) {
  counts[w.y + w.z] = count(w.x);
}
@compute @workgroup_size(1)
fn b(@builtin(local_invocation_id) l : vec3<u32>) {
  cells[l.x ^ 1u].p = update(l.y);
  counts[l.z] = count(l.x);
}
)",
         true},
        // Programs the chain must hoist itself.
        {"a signed index", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var k = i32(li);
  counts[k] = count(li);
}
)",
         false},
        {"a value that is more than a call", R"(
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let seed = vec4<f32>(vec3<f32>(id), 1.0);
  cells[id.x % arrayLength(&cells)].v = update(id.x) + seed;
}
)",
         false},
        {"a call argument to hoist", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var k = li;
  counts[k] = count(k) + count(counts[k]);
}
)",
         false},
        {"a pointer parameter", R"(
var<private> arr : array<u32, 4>;
fn store(p : ptr<private, array<u32, 4>>, k : u32) {
  (*p)[k * 2u] = count(k);
}
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  store(&arr, li);
  counts[li] = arr[li % 4u];
}
)",
         false},
        {"a pointer let", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let q = &counts;
  (*q)[li + 1u] = count(li);
}
)",
         false},
        {"a value that becomes a call, indexed by an expression", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let j = li * 2u;
  counts[j + 1u] = li % (j + 1u);
  counts[li] = count(j);
}
)",
         false},
        {"a taken name", R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) kest_symbol : u32) {
  counts[kest_symbol + 1u] = count(kest_symbol);
}
)",
         false},
        {"a discard", R"(
@group(0) @binding(2) var<uniform> u : vec4<f32>;
@fragment
fn frag(@location(0) c : vec4<f32>) -> @location(0) vec4<f32> {
  if (c.x < u.x) { discard; }
  counts[u32(c.y) + 1u] = count(u32(c.z));
  return c;
}
)",
         false},
    };
    const Options clamped;
    Options unclamped;
    unclamped.disable_runtime_sized_array_index_clamping = true;
    // Turns robustness off altogether, whereas `unclamped` drops only the clamp on runtime arrays.
    Options unchecked;
    unchecked.disable_robustness = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wgsl = std::string(prelude) + c.wgsl;
        // The elements of a braced list in a range-for must share one type. `clamped` is const and
        // the other two are not, so their addresses are cast to match.
        for (const Options* options : {&clamped, static_cast<const Options*>(&unclamped),
                                       static_cast<const Options*>(&unchecked)}) {
            SCOPED_TRACE(options == &clamped ? "clamped" : "not clamped");
            ExpectTheWordsOfTheChain(wgsl, *options);
            // Uses the program the comparison just parsed. For an entry marked true the plan says
            // true with `clamped` and false with the other two; for an entry marked false it says
            // false with all three. A change that moves a program from one side to the other fails
            // here even when the words still agree.
            EXPECT_EQ(SanitizeForBuilder(parsed.program, *options).steps.hoisted_indices,
                      c.builder_hoists && options == &clamped);
        }
    }
}

TEST_F(WriterTest, SharedCopiesWriteWhatTheChainWrites) {
    // Robustness and BuiltinPolyfill edit one copy where they can: the words must be those of
    // the chain's own program, whether they share it or not.
    const char* prelude = R"(
struct Cell { p : vec4<f32>, w : f32, f : u32, @align(16) t : vec3<f32>, }
@group(0) @binding(0) var<storage, read_write> cells : array<Cell>;
@group(0) @binding(1) var<storage, read> weights : array<vec4<f32>, 64>;
@group(0) @binding(2) var<uniform> limit : vec4<u32>;
)";
    // Sharing depends on what stands where: operators may be polyfilled within an index, but a
    // polyfilled call there rules it out, as do a clamped texture builtin and a program with
    // nothing to polyfill. The groups describe the default options. The test does not ask whether
    // a copy was shared, so a program that changes group still passes as long as its words stay
    // the same.
    const char* cases[] = {
        // Shared: operators to polyfill beside and inside clamped indices.
        R"(
fn f(index : u32, seed : vec4<f32>) -> vec4<f32> {
  let i = index % arrayLength(&cells);
  var c : Cell = cells[i];
  var step = 0i;
  let n = weights[(step + 3) & 63];
  c.f ^= (c.f << 1u) | 3u;
  cells[i] = c;
  var v = vec4<f32>();
  v[i / 3u] = f32(i32(index) / step);
  return n + c.p + v;
}
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  cells[id.x % arrayLength(&cells)].p = f(id.x, vec4<f32>(1.0));
}
)",
        // Shared: polyfilled calls outside the indices.
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let a = countLeadingZeros(li) + extractBits(li, 1u, 2u);
  let b = clamp(i32(li), 1, 7);
  cells[li % a].f = u32(weights[b][i32(li) / b]) + u32(saturate(cells[li].w));
}
)",
        // Not shared: a polyfilled call inside an index.
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  cells[countLeadingZeros(li) % 5u].f = li % limit.x;
}
)",
        // Not shared: a clamped texture builtin.
        R"(
@group(1) @binding(0) var t : texture_2d<f32>;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  cells[li].p = textureLoad(t, vec2<i32>(i32(li)), 0) + weights[li % 64u];
}
)",
        // Not shared: nothing to polyfill.
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  cells[li].p = weights[li];
}
)",
    };
    Options defaults;
    Options unclamped;
    unclamped.disable_runtime_sized_array_index_clamping = true;
    Options unchecked;
    unchecked.disable_robustness = true;
    Options remapped;
    // Moves `weights` from {0, 1} to {3, 11}, so a binding changes in the same run in which the
    // copy may be shared.
    remapped.bindings.storage[{0, 1}] = {3, 11};
    Options textures_unchecked;
    textures_unchecked.disable_image_robustness = true;
    for (const char* c : cases) {
        // The cases have no names, so the source itself is the trace.
        SCOPED_TRACE(c);
        const std::string wgsl = std::string(prelude) + c;
        // Five programs under five sets of options make 25 comparisons. Switching robustness off
        // wholly or in part takes away work that the shared copy would otherwise combine with the
        // polyfills.
        for (const Options* options :
             {&defaults, &unclamped, &unchecked, &remapped, &textures_unchecked}) {
            ExpectTheWordsOfTheChain(wgsl, *options);
        }
    }
}

TEST_F(WriterTest, PaddingLeftToTheSharedCopyWritesWhatTheChainWrites) {
    // PreservePadding can leave its helper, in the form DirectVariableAccess gives it, to the
    // copy that Robustness shares: the words must be those of the chain's own program, whether
    // it does or not.
    const char* prelude = R"(
struct Cell { p : vec4<f32>, w : f32, f : u32, @align(16) t : vec3<f32>, }
@group(0) @binding(0) var<storage, read_write> cells : array<Cell>;
@group(0) @binding(1) var<storage, read_write> others : array<Cell>;
@group(0) @binding(2) var<uniform> limit : vec4<u32>;
fn make(i : u32) -> Cell { return Cell(vec4<f32>(f32(i)), 1.0, i, vec3<f32>()); }
)";
    // In `Cell`, `p` fills bytes 0 to 15, `w` 16 to 19 and `f` 20 to 23; `t` is aligned to 32 and
    // ends at 44, and the size rounds up to 48. Bytes 24 to 31 and 44 to 47 are padding, which a
    // store of a whole `Cell` to a storage buffer must leave alone. The programs therefore store
    // whole cells from variables, constructors, calls, workgroup memory and nested structures.
    const char* cases[] = {
        // Left to the copy.
        R"(
fn g(i : u32) -> u32 {
  return i / 3u;
}
fn f(index : u32) {
  let i = index % arrayLength(&cells);
  var c : Cell = cells[i];
  c.f = c.f << (index & 7u);
  cells[i] = c;
  let d = Cell(c.p, f32(i % 5u), c.f, c.t);
  cells[(i + 1u) / 2u] = d;
}
fn h(index : u32) {
  var c = make(index);
  cells[index] = c;
}
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  f(id.x);
  let k = g(id.y);
  h(k);
  cells[id.x % arrayLength(&cells)].p = vec4<f32>(1.0);
}
)",
        // Made by the chain itself.
        R"(
var<private> value : u32;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  cells[li] = c;
  value = li;
}
)",
        R"(
fn store(p : ptr<function, u32>) { *p = 3u; }
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  var k = li;
  store(&k);
  cells[k] = c;
}
)",
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  cells[li] = c;
  others[li] = c;
}
)",
        R"(
struct Outer { c : Cell, k : u32, }
@group(1) @binding(0) var<storage, read_write> outers : array<Outer>;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let o = Outer(make(li), li);
  outers[li] = o;
}
)",
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  cells[2] = c;
  cells[i32(li)] = c;
}
)",
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  cells[li] = make(li);
}
)",
        R"(
@fragment
fn frag(@location(0) x : vec4<f32>) -> @location(0) vec4<f32> {
  var c = make(u32(x.x));
  cells[u32(x.y)] = c;
  return x;
}
)",
        R"(
var<workgroup> shared_cell : Cell;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  shared_cell.f = li;
  cells[li] = shared_cell;
}
)",
        R"(enable brisalin_experimental_full_ptr_parameters;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  cells[li] = c;
}
)",
        // Left, but the copy cannot take it: its step runs the transforms it stands for.
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  cells[countLeadingZeros(li) % 7u] = c;
}
)",
        R"(
@group(1) @binding(0) var t : texture_2d<f32>;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  c.p = textureLoad(t, vec2<i32>(i32(li)), 0);
  cells[li % limit.x] = c;
}
)",
        R"(
fn g(i : u32) -> u32 {
  return i + 1u;
}
fn h(i : u32) {
  var c = make(i);
  cells[i] = c;
}
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  h(g(li));
}
)",
        R"(
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  var c = make(li);
  var k = 0u;
  while (k < li) {
    k = k + 1u;
  }
  cells[k] = c;
}
)",
    };
    Options defaults;
    Options unclamped;
    unclamped.disable_runtime_sized_array_index_clamping = true;
    Options unchecked;
    unchecked.disable_robustness = true;
    Options remapped;
    // Moves `others`, the second buffer of cells, to {3, 11}.
    remapped.bindings.storage[{0, 1}] = {3, 11};
    Options extension;
    // Matters for the program with the workgroup variable `shared_cell`, which then gets an
    // initializer in place of code that zeroes it.
    extension.use_zero_initialize_workgroup_memory_extension = true;
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // A directive comes first.
        const std::string_view text(c);
        // WGSL wants directives before declarations, so an `enable` line must come ahead of the
        // prelude. Here the line is 49 characters with its semicolon, the line break is at index
        // 49 and the split is 50. The other programs start with a line break, so for them the
        // split is 0 and the front part is empty. The directive must be the very first text of its
        // case for this to work.
        const size_t split = text.starts_with("enable") ? text.find('\n') + 1 : 0;
        const std::string wgsl =
            std::string(text.substr(0, split)) + prelude + std::string(text.substr(split));
        for (const Options* options : {&defaults, &unclamped, &unchecked, &remapped, &extension}) {
            ExpectTheWordsOfTheChain(wgsl, *options);
        }
    }
}

TEST_F(WriterTest, NegativeConstantMipLevelsCompileWithRobustness) {
    const char* prelude = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> out : vec4<f32>;
)";
    // One body loads a texel and the other asks for the dimensions, both at level -1. The level is
    // a constant, so a rewrite by the chain has to leave a program that still passes constant
    // evaluation.
    const char* bodies[] = {
        "@compute @workgroup_size(1) fn main() { out = textureLoad(t, vec2<i32>(), -1); }",
        "@compute @workgroup_size(1) fn main() { out = vec4<f32>(vec2<f32>(textureDimensions(t, "
        "-1)), 0.0, 0.0); }",
    };
    Options images_unchecked;
    // Without image robustness the negative level is not clamped on its way to the module, which
    // must still validate.
    images_unchecked.disable_image_robustness = true;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        for (const Options& options : {Options{}, images_unchecked}) {
            // The returned text is not needed; WriteValid itself records a failed Generate or a
            // module that does not validate.
            WriteValid(std::string(prelude) + body + "\n", options);
        }
    }
}

/// WGSL whose SPIR-V has an instruction too large to encode, and what the failure must name.
struct TooLargeCase {
    const char* name;
    // An owned string, because the sources are put together at run time from hundreds of thousands
    // of characters.
    std::string wgsl;
    const char* message;
};

void ExpectTooLarge(const Result<Output>& result, const TooLargeCase& c) {
    // If words came back, what the validator makes of them is more useful than a missing message,
    // so it is printed. The return keeps Failure() from being read on a success.
    if (result == Success) {
        ADD_FAILURE() << "generated " << result->spirv.size() << " words; spirv-val says:\n"
                      << test::Validate(result->spirv);
        return;
    }
    const std::string reason = result.Failure().reason.Str();
    // Two parts are looked for: the case's own text with the instruction and its word count, and
    // the wording common to all cases. The printout is cut to 2000 characters because the sources
    // have lines far too long for a test log.
    EXPECT_NE(reason.find(c.message), std::string::npos) << reason.substr(0, 2000);
    EXPECT_NE(reason.find("a SPIR-V instruction can hold"), std::string::npos)
        << reason.substr(0, 2000);
}

// The word count of a SPIR-V instruction has 16 bits, so 65,535 words is the most one can hold.
// Each source here passes that limit by a small amount and through a different instruction.
std::vector<TooLargeCase> TooLargeCases() {
    std::string constants;
    // A constant composite takes three words besides its constituents: the opcode with its count,
    // the type and the result id. 65,534 + 3 gives the 65,537 in the message. All the constituents
    // are the same constant, so the array needs many operands but not many constants.
    for (int i = 0; i < 65534; i++) {
        constants += i == 0 ? "1u" : ",1u";
    }
    std::string values;
    // `x` is loaded from the buffer, so the array is built at run time by OpCompositeConstruct.
    // With its three leading words, 65,533 + 3 = 65,536 is one word too many; 65,532 elements
    // would still fit.
    for (int i = 0; i < 65533; i++) {
        values += i == 0 ? "x" : ",x";
    }
    // Past 262,131 characters OpName takes more than 65,535 words.
    const std::string name = "n" + std::string(262200, 'a');
    // The long name has 1 + 262,200 = 262,201 characters. With the closing zero byte that is
    // 262,202 bytes, or 65,551 words after rounding up, and the opcode and the target id bring it
    // to the 65,553 in the message. The counts above and these messages have to change together.
    return {
        {"ConstantArray",
         "@group(0) @binding(0) var<storage, read_write> out : u32;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  var a = array<u32, 65534>(" +
             constants + ");\n  out = a[out];\n}\n",
         "OpConstantComposite for a constant composite of 65534 constituents takes 65537 words"},
        {"ArrayConstructor",
         "@group(0) @binding(0) var<storage, read_write> out : u32;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  let x = out;\n"
         "  var a = array<u32, 65533>(" +
             values + ");\n  out = a[x];\n}\n",
         "OpCompositeConstruct for a composite construction of 65533 constituents takes 65536 "
         "words"},
        {"LongName",
         "@group(0) @binding(0) var<storage, read_write> out : u32;\n"
         "var<private> " +
             name +
             " : u32;\n"
             "@compute @workgroup_size(1) fn main() {\n"
             "  " +
             name + " = out;\n  out = " + name + " + 1u;\n}\n",
         "OpName for a string of 262201 characters (\"naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\") "
         "takes 65553 words"},
    };
}

TEST_F(WriterTest, AnInstructionTooLargeToEncodeIsAFailure) {
    for (const TooLargeCase& c : TooLargeCases()) {
        SCOPED_TRACE(c.name);
        // Default options: the syntax-tree road has to report the overflow as a failure instead of
        // handing out words with a wrapped count.
        Result<Output> result = Write(c.wgsl);
        ExpectTooLarge(result, c);
    }
}

TEST_F(WriterTest, AnInstructionTooLargeToEncodeIsAFailureOnTheIrRoad) {
    Options options;
    // The same cases and the same expected messages as on the other road, so the wording of these
    // diagnostics has to stay alike on both.
    options.use_kest_ir = true;
    for (const TooLargeCase& c : TooLargeCases()) {
        SCOPED_TRACE(c.name);
        Result<Output> result = Write(c.wgsl, options);
        ExpectTooLarge(result, c);
    }
}

}  // namespace
}  // namespace kest::spirv::writer
