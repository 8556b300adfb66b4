// Constants written as HLSL: a large one that would be printed more than once is declared once as
// a `static const` and named, so that the text grows with the source; one printed at one place,
// or small, stays where it is used. The time and memory are measured in bench/kest_wgsl_bench.cc.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using wgsl::test::CountOf;

/// The first entry of the literal tables as the writer prints it.
std::string FirstEntry() {
    return wgsl::test::FirstLiteralTableEntry("uint4");
}

/// The HLSL text of `wgsl`, with the writer's default options; empty, with a failure, when it
/// is refused.
std::string Write(const std::string& wgsl) {
    return test::WriteWithDefaultOptions(wgsl);
}

/// The prints of a table of kMaxRepeatedConstantScalars scalars that the module's share of small
/// prints holds.
constexpr uint32_t kSmallTablesInTheShare =
    core::kMaxRepeatedSmallConstantScalars / core::kMaxRepeatedConstantScalars;

/// A shape at two sizes, N and 2N, with what its text holds at size `n`.
struct ShapeCase {
    const char* name;
    std::function<std::string(uint32_t n)> shader;
    uint32_t n;
    /// The constants declared at module scope.
    size_t declared;
    /// A part of the text, and how many times the text holds it at size `n`.
    std::function<std::string()> part;
    std::function<size_t(uint32_t n)> parts;
};

const ShapeCase kShapes[] = {
    // Tables of more than 65536 scalars, which a limit on one constant once refused: printed in
    // place, once.
    {"LiteralTables", [](uint32_t n) { return wgsl::test::LiteralTableShader(n); }, 16385, 0,
     FirstEntry, [](uint32_t) { return size_t{1}; }},
    // c6 to c9 are each printed twice in the one above, and c9 at each variable: four names. Each
    // variable is a copy of c9's 2,047 elements, 32 of them within the budget of copies.
    {"NestedConstantInVariables", [](uint32_t n) { return wgsl::test::NestedConstantShader(9, n); },
     16, 4, [] { return std::string(" = kest_constant_3;"); }, [](uint32_t n) { return n; }},
    // Read in one block, a table is copied into one `let` that the reads share, printed in place.
    {"LookupTableInOneBlock", [](uint32_t n) { return wgsl::test::LookupTableShader(256, n); }, 100,
     0, FirstEntry, [](uint32_t) { return size_t{1}; }},
    // Read in blocks of their own, each read copies it, and the copies name it: 32 copies of its
    // 1,025 elements are within the budget of copies.
    {"LookupTableAtManyPlaces",
     [](uint32_t n) { return wgsl::test::LookupTableShader(256, n, /* blocks */ true); }, 16, 1,
     FirstEntry, [](uint32_t) { return size_t{1}; }},
    // 64 scalars: printed wherever the table is copied.
    {"SmallTableAtManyPlaces",
     [](uint32_t n) {
         return wgsl::test::LookupTableShader(core::kMaxRepeatedConstantScalars / 4, n,
                                              /* blocks */ true);
     },
     100, 0, FirstEntry, [](uint32_t n) { return n; }},
    // Past the module's share of small prints, 4,096 of this table, the print that passes it and
    // the one after it are in full, and then the table is named: its declaration is the last.
    {"SmallTableAtManyPlacesPastTheShare",
     [](uint32_t n) {
         return wgsl::test::LookupTableShader(core::kMaxRepeatedConstantScalars / 4, n,
                                              /* blocks */ true);
     },
     kSmallTablesInTheShare + 64, 1, FirstEntry,
     [](uint32_t) { return size_t{kSmallTablesInTheShare + 3}; }},
};

class HlslRepeatedConstantsTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(HlslRepeatedConstantsTest, TextGrowsLinearlyAndHoldsEachLargeConstantOnce) {
    const ShapeCase& shape = GetParam();
    size_t sizes[2] = {};
    for (const uint32_t n : {shape.n, 2 * shape.n}) {
        SCOPED_TRACE(n);
        const std::string hlsl = Write(shape.shader(n));
        ASSERT_FALSE(hlsl.empty());
        EXPECT_EQ(CountOf(hlsl, "static const "), shape.declared);
        EXPECT_EQ(CountOf(hlsl, shape.part()), shape.parts(n));
        sizes[n == shape.n ? 0 : 1] = hlsl.size();
    }
    // Twice the source is at most twice the text.
    EXPECT_LE(sizes[1], 2 * sizes[0] + 64) << sizes[0] << " -> " << sizes[1];
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslRepeatedConstantsTest,
                         testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The table of 32,768 entries too, and the largest nested constant that may be copied, of 65,535
// elements (14 levels), is a few kilobytes. The one that became 16.8 MB of HLSL, 32 copies of 15
// levels, is refused for its copies, as the SPIR-V writers refuse it.
TEST(HlslRepeatedConstantsSizeTest, TheLargestShapesAreWrittenSmall) {
    const std::string table = Write(wgsl::test::LiteralTableShader(32768));
    EXPECT_EQ(CountOf(table, FirstEntry()), 1u);
    EXPECT_EQ(CountOf(table, "kest_constant"), 0u);
    const std::string nested = Write(wgsl::test::NestedConstantShader(14, 1));
    EXPECT_LT(nested.size(), 64u * 1024);
    test::ParsedProgram parsed = test::Parse(wgsl::test::NestedConstantShader(15, 32));
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> refused = Generate(parsed.program, Options{});
    ASSERT_FALSE(refused == Success);
    const std::string refusal = refused.Failure().reason.Str();
    EXPECT_EQ(refusal.rfind("error: a copy of a constant of type '" +
                                wgsl::test::NestedConstantType(15) + "' holds more than ",
                            0),
              0u)
        << refusal;
}

// glslang's HLSL front end takes the declarations and the names in initializers.
TEST(HlslRepeatedConstantsGlslangTest, NamedConstantsCompile) {
    const std::string shaders[] = {
        wgsl::test::NestedConstantShader(10, 4),
        wgsl::test::LookupTableShader(256, 8, /* blocks */ true),
    };
    for (const std::string& wgsl : shaders) {
        test::ParsedProgram parsed = test::Parse(wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, Options{});
        ASSERT_TRUE(result == Success) << result.Failure().reason.Str();
        EXPECT_NE(result->hlsl.find("static const "), std::string::npos);
        EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
    }
}

using HlslNamedConstantTest = test::GoldenTest;

/// "0u, 1u, ..." up to `count` - 1, as `suffix` prints them.
std::string Numbers(uint32_t count, const char* suffix) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(i) + suffix;
    }
    return text;
}

// A structure constant of 66 scalars used twice is declared once, ahead of the function that
// first names it, as a brace list; an array inside it prints as one too. The initializer and the
// argument (which the chain makes a `let` of) name it.
TEST_F(HlslNamedConstantTest, AStructureUsedTwiceIsAStaticConst) {
    const std::string wgsl = R"(
struct S { values : array<u32, 65>, scale : u32 }
fn take(s : S) -> u32 { return s.scale; }
@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;
const k = S(array<u32, 65>()" +
                             Numbers(65, "u") +
                             R"(), 3u);
@compute @workgroup_size(1) fn main() {
  var a = k;
  buf[0] = take(k);
  buf[1] = a.values[1];
}
)";
    EXPECT_EQ(Write(wgsl), R"(struct S {
  uint values[65];
  uint scale;
};

uint take(S s) {
  return s.scale;
}

RWByteAddressBuffer buf : register(u0);

static const S kest_constant = {{)" +
                               Numbers(65, "u") +
                               R"(}, 3u};

[numthreads(1, 1, 1)]
void main() {
  S a = kest_constant;
  const S kest_symbol = kest_constant;
  buf.Store(0u, asuint(take(kest_symbol)));
  buf.Store(4u, asuint(a.values[1]));
  return;
}
)");
}

// One more scalar than a constant printed at each use may have: 65 are named where used twice, 64
// are printed twice.
TEST_F(HlslNamedConstantTest, TheSizeOfARepeatedConstantIsTheLimit) {
    for (const uint32_t count : {uint32_t{core::kMaxRepeatedConstantScalars},
                                 uint32_t{core::kMaxRepeatedConstantScalars + 1}}) {
        SCOPED_TRACE(count);
        const std::string n = std::to_string(count);
        const std::string wgsl = "const t = array<u32, " + n + ">(" + Numbers(count, "u") +
                                 ");\n"
                                 "@group(0) @binding(0) var<storage, read_write> buf : "
                                 "array<u32, 2>;\n"
                                 "@compute @workgroup_size(1) fn main() {\n"
                                 "  var a = t;\n  var b = t;\n  buf[0] = a[1] + b[2];\n}\n";
        const std::string hlsl = Write(wgsl);
        const bool named = count > core::kMaxRepeatedConstantScalars;
        EXPECT_EQ(CountOf(hlsl, "{" + Numbers(count, "u") + "}"), named ? 1u : 2u) << hlsl;
        EXPECT_EQ(CountOf(hlsl, "static const uint kest_constant[" + n + "] = {"), named ? 1u : 0u);
        EXPECT_EQ(CountOf(hlsl, "] = kest_constant;"), named ? 2u : 0u);
    }
}

}  // namespace
}  // namespace kest::hlsl::writer
