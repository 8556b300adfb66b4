// Short-circuits whose constant left operand decides them, and the right operands that are then
// never evaluated: written on both roads, checked by the validator, and run on lavapipe with the
// validation layer, where their results and the calls they make are known numbers.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/lavapipe_roads_for_testing.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::writer {
namespace {

struct Case {
    const char* name;
    /// The body of `main`, which writes `out[0]` and `out[1]`.
    const char* body;
    std::vector<int32_t> expected;
};

/// `u` holds a = 3 and b = 5. Each call of `h1` adds its argument to `out[3]`, and each call of
/// `h0` adds 100 to `out[2]`, so the results count the calls that ran.
constexpr const char* kPrelude = R"(
struct U { a : i32, b : i32 }
@group(0) @binding(0) var<storage, read_write> out : array<i32, 4>;
@group(0) @binding(2) var<uniform> u : U;
var<workgroup> wn : i32;
var<private> q1 : i32 = 2;
fn h1(x : i32) -> bool {
  out[3] += x;
  return x > 0;
}
fn h0() -> bool {
  out[2] += 100;
  return u.a > 4;
}
@compute @workgroup_size(1) fn main() {
)";

const Case kCases[] = {
    {"FalseAndACall", "  out[0] = select(1, 2, false && h1(3));", {1, 0, 0, 0}},
    {"TrueOrACall", "  out[0] = select(1, 2, true || h1(3));", {2, 0, 0, 0}},
    {"DecidedInsideADeadOperand",
     "  out[0] = select(1, 2, false && ((u.a > 1) && (false && h1(2))));\n"
     "  out[1] = select(1, 2, true || ((u.a > 1) || (true || h1(2))));",
     {1, 2, 0, 0}},
    {"DecidedInsideALiveOperand",
     "  out[0] = select(1, 2, (u.a > 1) && (false && h1(2)));\n"
     "  out[1] = select(1, 2, (u.a > 7) || (true || h1(2)));",
     {1, 2, 0, 0}},
    {"UndecidedInsideALiveOperand",
     "  out[0] = select(1, 2, (u.a > 1) && (true && h1(2)));\n"
     "  out[1] = select(1, 2, (u.a > 7) || (false || h1(4)));",
     {2, 2, 0, 6}},
    {"ALetOfADeadSelectBeforeABarrier",
     "  let c = (false) && (select(h0(), true, u.a > 2));\n"
     "  if c { workgroupBarrier(); }\n"
     "  out[0] = select(1, 2, c);",
     {1, 0, 0, 0}},
    {"ADeadSelectInASwitchCase",
     "  var v25 = u.a;\n"
     "  var v27 = u.b;\n"
     "  switch u.a {\n"
     "    case 3 {\n"
     "      let c28 = (((0) >= (3)) && (select(h0(), (9) == (v27), ((5) < (q1)) || ((u.a) == "
     "(v25))))) || ((1) < (v27));\n"
     "      out[0] = select(1, 2, c28);\n"
     "    }\n"
     "    default {}\n"
     "  }\n"
     "  out[1] = select(1, 2, (((0) >= (3)) && h0()) || ((9) < (v27)));",
     {2, 1, 0, 0}},
};

TEST(ShortCircuitTest, ADecidingConstantLeavesTheRightOperandUnevaluatedOnBothRoads) {
    test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    size_t ran = 0;
    for (const Case& c : kCases) {
        for (const bool ir_road : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ir_road ? " on the IR road" : " on the AST road"));
            const std::string wgsl = std::string(kPrelude) + c.body + "\n}\n";
            std::vector<test::BoundBuffer> buffers(2);
            buffers[0].binding = 0;
            buffers[0].words.assign(4, 0);
            buffers[1].binding = 2;
            buffers[1].uniform = true;
            buffers[1].words = {3, 5, 0, 0};
            ASSERT_NO_FATAL_FAILURE(test::WriteAndRun(lavapipe, wgsl, ir_road, buffers));
            EXPECT_EQ(test::SignedWords(buffers[0].words), c.expected);
            ran++;
        }
    }
    EXPECT_EQ(ran, 2 * std::size(kCases));
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::writer
