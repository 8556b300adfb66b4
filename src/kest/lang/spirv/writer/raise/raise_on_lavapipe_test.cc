// The raise passes' rewrites run on lavapipe with the validation layer: compute shaders whose
// results are known numbers, written on the IR road and on the syntax-tree road.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::writer::raise {
namespace {

struct Case {
    const char* name;
    const char* wgsl;
    std::vector<int32_t> expected;
};

/// Every shader reads `input`, which holds 2, 1, 0, 3, so that its indices and operands are not
/// known before it runs, and writes `out`.
constexpr const char* kBindings = R"(
@group(0) @binding(0) var<storage, read_write> out : array<i32, 8>;
@group(0) @binding(1) var<storage, read> input : array<i32, 4>;
)";

const Case kCases[] = {
    {"ReturnsFromLoopsAndSwitches",
     R"(
fn first_square_over(limit : i32) -> i32 {
  for (var i = 0; i < 10; i++) {
    if (i * i > limit) {
      return i;
    }
  }
  return -1;
}
fn classify(x : i32) -> i32 {
  switch (x) {
    case 0: {
      return 10;
    }
    case 1, 2: {
      if (x == 2) {
        return 22;
      }
    }
    default: {
    }
  }
  return 99;
}
@compute @workgroup_size(1)
fn main() {
  out[0] = first_square_over(input[0] * 5);
  out[1] = first_square_over(input[0] * 50);
  out[2] = classify(input[2]);
  out[3] = classify(input[1]);
  out[4] = classify(input[0]);
  out[5] = classify(input[3] + 4);
}
)",
     // 4 * 4 > 10; no square of 0..9 is over 100.
     {4, -1, 10, 99, 22, 99, 0, 0}},
    {"ValuesIndexedAtRunTime",
     R"(
struct S {
  a : i32,
  b : vec2<i32>,
}
@compute @workgroup_size(1)
fn main() {
  let a = array<i32, 4>(10, 20, 30, 40);
  let m = mat3x3<f32>(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);
  let s = array<S, 2>(S(1, vec2<i32>(2, 3)), S(4, vec2<i32>(5, 6)));
  out[0] = a[input[0]];
  out[1] = a[input[1]] + a[input[3]];
  out[2] = i32(m[input[0]][input[1]]);
  out[3] = i32(m[input[1]].z);
  out[4] = s[input[1]].b[input[1]];
  out[5] = s[input[2]].a;
}
)",
     {30, 60, 8, 6, 6, 1, 0, 0}},
    {"MatrixArithmetic",
     R"(
@compute @workgroup_size(1)
fn main() {
  let m = mat2x2<f32>(f32(input[0]), 1.0, 0.0, f32(input[1]));
  let v = vec2<f32>(3.0, 4.0);
  let mv = m * v;
  let vm = v * m;
  let same = (m + m) - m;
  let twice = 2.0 * m;
  let h = mat2x2<f32>(m[0] * f32(input[3]), vec2<f32>(1.0));
  out[0] = i32(mv.x);
  out[1] = i32(mv.y);
  out[2] = i32(vm.x);
  out[3] = i32(vm.y);
  out[4] = i32(same[0][0] + same[1][1]);
  out[5] = i32(twice[0][1]);
  out[6] = i32((m * m)[0][0]);
  out[7] = i32(h[0][0] * v.y);
}
)",
     // m = [[2, 1], [0, 1]] by columns.
     {6, 7, 10, 4, 3, 2, 4, 24}},
    {"BuiltinsInSpirvForm",
     R"(
var<workgroup> w : atomic<i32>;
@compute @workgroup_size(1)
fn main() {
  out[0] = dot(vec3<i32>(input[0], input[1], 3), vec3<i32>(4, 5, 6));
  let s = select(vec2<i32>(1, 2), vec2<i32>(3, 4), input[2] == 0);
  out[1] = s.x * 10 + s.y;
  atomicStore(&w, 5);
  atomicAdd(&w, input[3]);
  out[2] = atomicMax(&w, 2);
  let r = atomicCompareExchangeWeak(&w, 8, 11);
  out[3] = r.old_value;
  out[4] = select(0, 1, r.exchanged);
  out[5] = atomicLoad(&w);
  out[6] = atomicMin(&w, -input[1]);
  out[7] = atomicLoad(&w);
}
)",
     {31, 34, 8, 8, 1, 11, 11, -1}},
};

TEST(RaiseOnLavapipeTest, RewrittenShadersComputeTheirKnownResults) {
    test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    size_t ran = 0;
    for (const Case& c : kCases) {
        for (const bool ir_road : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ir_road ? " on the IR road" : " on the AST road"));
            ran++;
            test::ParsedProgram parsed = test::Parse(std::string(kBindings) + c.wgsl);
            ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
            Options options;
            options.use_kest_ir = ir_road;
            Result<Output> written = Generate(parsed.program, options);
            ASSERT_EQ(written, Success) << written.Failure().reason.Str();
            ASSERT_EQ(test::Validate(written->spirv), "") << test::Disassemble(written->spirv);

            std::vector<test::BoundBuffer> buffers(2);
            buffers[0].binding = 0;
            buffers[0].words.assign(8, 0);
            buffers[1].binding = 1;
            buffers[1].words = {2, 1, 0, 3};
            ASSERT_TRUE(lavapipe.Run(written->spirv, buffers, 1));
            std::vector<int32_t> results;
            for (uint32_t word : buffers[0].words) {
                results.push_back(static_cast<int32_t>(word));
            }
            EXPECT_EQ(results, c.expected);
        }
    }
    EXPECT_EQ(ran, 2 * std::size(kCases));
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::writer::raise
