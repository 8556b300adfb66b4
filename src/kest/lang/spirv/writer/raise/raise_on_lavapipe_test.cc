// The raise passes' rewrites, with the robustness clamps and the zero initialisation of workgroup
// memory that the writer's chain adds, run on lavapipe with the validation layer: compute shaders
// whose results are known numbers, written on the IR road and on the syntax-tree road.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/lavapipe_roads_for_testing.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::writer::raise {
namespace {

struct Case {
    const char* name;
    const char* wgsl;
    std::vector<int32_t> expected;
};

/// Every shader reads `input`, which holds 2, 1, 0, 3, so that its indices and operands are not
/// known before it runs, and writes `out`. `tail` holds 5, 6, 7, 8: its runtime-sized array has
/// three elements. `t` is a 4x2 texture whose texel (x, y) holds 10 * y + x, and `ta` a 2x2
/// texture of three layers whose texel (x, y) of layer l holds 100 * l + 10 * y + x.
constexpr const char* kBindings = R"(
struct Tail {
  n : i32,
  items : array<i32>,
}
@group(0) @binding(0) var<storage, read_write> out : array<i32, 8>;
@group(0) @binding(1) var<storage, read> input : array<i32, 4>;
@group(0) @binding(2) var<storage, read_write> tail : Tail;
@group(0) @binding(3) var t : texture_2d<u32>;
@group(0) @binding(5) var ta : texture_2d_array<u32>;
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
    // An index past the end, or a negative one seen as u32, reads and writes the last element.
    {"IndicesOutOfRangeOfValuesAndVariables",
     R"(
var<private> p : array<i32, 4> = array<i32, 4>(1, 2, 3, 4);
@compute @workgroup_size(1)
fn main() {
  let big = input[3] * 1000;
  let neg = input[2] - 1;
  var f = array<i32, 5>(10, 20, 30, 40, 50);
  let a = array<i32, 3>(7, 8, 9);
  let v = vec4<i32>(11, 12, 13, 14);
  var vv = vec3<i32>(21, 22, 23);
  let m = mat3x2<f32>(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  var fm = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);
  out[0] = f[big];
  out[1] = a[neg] * 10 + a[u32(big)];
  out[2] = v[u32(neg)] + v[big];
  out[3] = vv[neg];
  vv[big] = 99;
  out[4] = vv.z;
  out[5] = i32(m[big][neg]) * 10 + i32(fm[neg][big]);
  p[neg] = 40 + p[big];
  fm[big][big] = 8.0;
  out[6] = p[3] * 10 + i32(fm[1][1]);
  f[neg] = 5;
  out[7] = f[4];
}
)",
     {50, 99, 28, 23, 99, 64, 448, 5}},
    {"IndicesOutOfRangeOfBuffersAndWorkgroupMemory",
     R"(
var<workgroup> w : array<vec2<i32>, 3>;
@compute @workgroup_size(1)
fn main() {
  let big = input[3] * 1000;
  let neg = input[2] - 1;
  out[0] = tail.items[big];
  tail.items[neg] = 70;
  out[1] = tail.items[2];
  out[2] = input[big] * 10 + input[u32(neg)];
  w[big] = vec2<i32>(3, 4);
  w[neg][big] = 9;
  out[3] = w[2].x * 10 + w[2].y;
  out[big] = 17;
  out[u32(neg)] = out[7] + 1;
  out[4] = i32(arrayLength(&tail.items));
}
)",
     {8, 70, 33, 39, 3, 0, 0, 18}},
    // Through pointers passed to functions, and into an atomic of a runtime-sized array.
    {"IndicesOutOfRangeThroughPointerParameters",
     R"(
struct Counters {
  items : array<atomic<i32>>,
}
@group(0) @binding(4) var<storage, read_write> counters : Counters;
fn store_at(p : ptr<function, array<i32, 3>>, i : i32, value : i32) {
  (*p)[i] = value;
}
fn read_at(p : ptr<function, vec4<i32>>, i : u32) -> i32 {
  return (*p)[i];
}
@compute @workgroup_size(1)
fn main() {
  let big = input[3] * 1000;
  let neg = input[2] - 1;
  var a = array<i32, 3>(1, 2, 3);
  store_at(&a, big, 30);
  store_at(&a, neg, a[2] + 1);
  out[0] = a[0] * 100 + a[1] * 10 + a[2];
  var v = vec4<i32>(4, 5, 6, 7);
  out[1] = read_at(&v, u32(big)) + read_at(&v, u32(neg));
  atomicAdd(&counters.items[big], 5);
  out[2] = atomicLoad(&counters.items[neg]);
  out[3] = atomicLoad(&counters.items[0]);
}
)",
     // `counters` holds 9, 9, 9, 9.
     {151, 14, 14, 9, 0, 0, 0, 0}},
    // Texel coordinates past the edge read the edge; negative ones read texel 0 of their axis.
    {"TexelsOutOfRange",
     R"(
@compute @workgroup_size(1)
fn main() {
  let big = input[3] * 1000;
  let neg = input[2] - 1;
  out[0] = i32(textureLoad(t, vec2<i32>(big, neg), 0).x);
  out[1] = i32(textureLoad(t, vec2<i32>(neg, big), neg).x);
  out[2] = i32(textureLoad(t, vec2<u32>(u32(big), 1u), u32(big)).x);
  out[3] = i32(textureLoad(t, vec2<i32>(input[1], neg), 0).x);
  out[4] = i32(textureLoad(t, vec2<u32>(u32(neg), 0u), 0).x);
  let size = textureDimensions(t, big);
  out[5] = i32(size.x * 10u + size.y);
  out[6] = i32(textureLoad(ta, vec2<i32>(big, neg), big, 0).x);
  out[7] = i32(textureLoad(ta, vec2<i32>(neg, big), neg, big).x);
}
)",
     {3, 10, 13, 1, 3, 42, 201, 10}},
    // Workgroup memory reads as zero before anything stores to it: every element of an array
    // larger than the workgroup, and the members of a structure with an atomic.
    {"WorkgroupMemoryStartsZeroed",
     R"(
struct W {
  a : i32,
  b : array<vec2<i32>, 3>,
  c : atomic<i32>,
}
var<workgroup> wa : array<i32, 300>;
var<workgroup> ws : W;
var<workgroup> wm : mat2x2<f32>;
var<workgroup> wc : atomic<u32>;
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  atomicAdd(&ws.c, 1);
  atomicAdd(&wc, lid);
  workgroupBarrier();
  if (lid == 0u) {
    var sum = 0;
    var nonzero = 0;
    for (var i = 0; i < 300; i++) {
      sum += wa[i];
      nonzero += select(0, 1, wa[i] != 0);
    }
    out[0] = sum;
    out[1] = nonzero;
    out[2] = ws.a + ws.b[0].x + ws.b[1].y + ws.b[2].x;
    out[3] = atomicLoad(&ws.c);
    out[4] = i32(wm[0][0] + wm[1][1]) + 5;
    out[5] = i32(atomicLoad(&wc));
  }
}
)",
     // 0 + 1 + ... + 63.
     {0, 0, 0, 64, 5, 2016, 0, 0}},
    // A workgroup of three dimensions, with arrays of arrays and of atomics.
    {"WorkgroupMemoryStartsZeroedInThreeDimensions",
     R"(
var<workgroup> grid : array<array<vec3<u32>, 7>, 5>;
var<workgroup> counts : array<atomic<u32>, 9>;
var<workgroup> flag : bool;
@compute @workgroup_size(3, 2, 4)
fn main(@builtin(local_invocation_index) lid : u32) {
  atomicAdd(&counts[lid % 9u], 1u);
  workgroupBarrier();
  if (lid == 23u) {
    var sum = 0u;
    for (var i = 0; i < 5; i++) {
      for (var j = 0; j < 7; j++) {
        sum += grid[i][j].x + grid[i][j].y + grid[i][j].z;
      }
    }
    out[0] = i32(sum);
    out[1] = i32(atomicLoad(&counts[0]));
    out[2] = i32(atomicLoad(&counts[8]));
    out[3] = select(1, 2, flag);
  }
}
)",
     // 24 invocations: indices 0, 9 and 18 count at 0; 8 and 17 at 8.
     {0, 3, 2, 1, 0, 0, 0, 0}},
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
            std::vector<test::BoundBuffer> buffers(6);
            buffers[0].binding = 0;
            buffers[0].words.assign(8, 0);
            buffers[1].binding = 1;
            buffers[1].words = {2, 1, 0, 3};
            buffers[2].binding = 2;
            buffers[2].words = {5, 6, 7, 8};
            buffers[3].binding = 3;
            buffers[3].words = {0, 1, 2, 3, 10, 11, 12, 13};
            buffers[3].image_width = 4;
            buffers[4].binding = 4;
            buffers[4].words = {9, 9, 9, 9};
            buffers[5].binding = 5;
            buffers[5].words = {0, 1, 10, 11, 100, 101, 110, 111, 200, 201, 210, 211};
            buffers[5].image_width = 2;
            buffers[5].image_layers = 3;
            ASSERT_NO_FATAL_FAILURE(
                test::WriteAndRun(lavapipe, std::string(kBindings) + c.wgsl, ir_road, buffers));
            EXPECT_EQ(test::SignedWords(buffers[0].words), c.expected);
        }
    }
    EXPECT_EQ(ran, 2 * std::size(kCases));
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::writer::raise
