// Constants written as WGSL on the IR road: the IR holds a constant wherever it is used, and a
// large one that would be printed more than once is declared once as a module-scope `const` and
// named, so that the text grows with the source; one printed at one place, or small, stays where it
// is used. The time and memory are measured in bench/kest_wgsl_bench.cc.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::writer {
namespace {

using test::CountOf;

/// The WGSL text of `wgsl` raised from its IR, which resolves (GenerateFromIR resolves it);
/// empty, with a failure, when there is none.
std::string ThroughIR(const std::string& wgsl) {
    Source::File file("test.wgsl", wgsl);
    Program program = reader::Parse(&file);
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    auto ir = reader::ProgramToIR(program);
    if (!(ir == Success)) {
        ADD_FAILURE() << ir.Failure().reason.Str();
        return "";
    }
    auto text = GenerateFromIR(*ir);
    if (!(text == Success)) {
        ADD_FAILURE() << text.Failure().reason.Str();
        return "";
    }
    return text->wgsl;
}

/// The first entry of the literal tables as the writer prints it.
std::string FirstEntry() {
    return test::FirstLiteralTableEntry("vec4<u32>");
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
    /// The constants declared at module scope at size `n`.
    std::function<size_t(uint32_t n)> declared;
    /// A part of the text, and how many times the text holds it at size `n`.
    std::function<std::string()> part;
    std::function<size_t(uint32_t n)> parts;
};

const ShapeCase kShapes[] = {
    {"LiteralTables", [](uint32_t n) { return test::LiteralTableShader(n); }, 16385,
     [](uint32_t) { return size_t{0}; }, FirstEntry, [](uint32_t) { return size_t{1}; }},
    // Levels of more than 64 scalars (c6 on) are each printed twice in the one above; the last,
    // used once, is printed in place. Each level of source (40 bytes) is one more declaration,
    // where the text doubled once. c0 is printed 2^6 times, in the declaration of c6 alone.
    {"NestedConstant", [](uint32_t n) { return test::NestedConstantShader(n, 1); }, 12,
     [](uint32_t n) { return size_t{n - 6}; }, [] { return std::string("array<u32, 2u>(1u, 2u)"); },
     [](uint32_t) { return size_t{64}; }},
    {"NestedConstantInVariables", [](uint32_t n) { return test::NestedConstantShader(15, n); }, 32,
     [](uint32_t) { return size_t{10}; }, [] { return std::string(" = kest_constant_9;"); },
     [](uint32_t n) { return n; }},
    {"LookupTableAtManyPlaces", [](uint32_t n) { return test::LookupTableShader(256, n); }, 100,
     [](uint32_t) { return size_t{1}; }, FirstEntry, [](uint32_t) { return size_t{1}; }},
    {"SmallTableAtManyPlaces",
     [](uint32_t n) { return test::LookupTableShader(core::kMaxRepeatedConstantScalars / 4, n); },
     100, [](uint32_t) { return size_t{0}; }, FirstEntry, [](uint32_t n) { return n; }},
    // Past the module's share of small prints, 4,096 of this table, the print that passes it and
    // the one after it are in full, and then the table is named: its declaration is the last.
    {"SmallTableAtManyPlacesPastTheShare",
     [](uint32_t n) { return test::LookupTableShader(core::kMaxRepeatedConstantScalars / 4, n); },
     kSmallTablesInTheShare + 64, [](uint32_t) { return size_t{1}; }, FirstEntry,
     [](uint32_t) { return size_t{kSmallTablesInTheShare + 3}; }},
};

class IrRoadRepeatedConstantsTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(IrRoadRepeatedConstantsTest, TextGrowsLinearlyAndHoldsEachLargeConstantOnce) {
    const ShapeCase& shape = GetParam();
    size_t sizes[2] = {};
    for (const uint32_t n : {shape.n, 2 * shape.n}) {
        SCOPED_TRACE(n);
        const std::string wgsl = ThroughIR(shape.shader(n));
        ASSERT_FALSE(wgsl.empty());
        EXPECT_EQ(CountOf(wgsl, "\nconst kest_constant"), shape.declared(n));
        EXPECT_EQ(CountOf(wgsl, shape.part()), shape.parts(n));
        sizes[n == shape.n ? 0 : 1] = wgsl.size();
        // The text reads back and raises again to itself.
        EXPECT_EQ(ThroughIR(wgsl), wgsl);
    }
    // Twice the source is at most twice the text.
    EXPECT_LE(sizes[1], 2 * sizes[0] + 64) << sizes[0] << " -> " << sizes[1];
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         IrRoadRepeatedConstantsTest,
                         testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

/// "0u, 1u, ..." up to `count` - 1.
std::string Numbers(uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(i) + "u";
    }
    return text;
}

// A structure constant of 66 scalars used twice is declared once, after the structure and ahead
// of the function that first names it, after the module-scope variables; a name that the module
// takes is not taken again.
TEST(IrRoadNamedConstantTest, AStructureUsedTwiceIsAModuleScopeConst) {
    const std::string wgsl = R"(
struct S { values : array<u32, 65>, scale : u32 }
@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;
fn take(s : S) -> u32 { let kest_constant = s.scale; return kest_constant; }
@compute @workgroup_size(1) fn main() {
  const k = S(array<u32, 65>()" +
                             Numbers(65) +
                             R"(), 3u);
  var a = k;
  buf[0] = take(k) + a.values[1];
}
)";
    EXPECT_EQ(ThroughIR(wgsl),
              R"(@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4u>;

struct S {
  values : array<u32, 65u>,
  scale : u32,
}

fn take(s : S) -> u32 {
  let kest_constant = s.scale;
  return kest_constant;
}

const kest_constant_1 = S(array<u32, 65u>()" +
                  Numbers(65) + R"(), 3u);

@compute @workgroup_size(1, 1, 1)
fn main() {
  var a : S = kest_constant_1;
  buf[0i] = (take(kest_constant_1) + a.values[1i]);
}
)");
}

}  // namespace
}  // namespace kest::wgsl::writer
