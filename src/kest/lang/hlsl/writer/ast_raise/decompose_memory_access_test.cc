// DecomposeMemoryAccess: WGSL in, buffer accesses as calls of byte-offset access functions out.

#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using DecomposeMemoryAccessTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

TEST_F(DecomposeMemoryAccessTest, WithoutBuffersNothingChanges) {
    EXPECT_EQ(Apply<DecomposeMemoryAccess>(R"(
var<private> p : vec4f;
fn f() -> f32 { return p.y; }
)"),
              kSkipped);
}

TEST_F(DecomposeMemoryAccessTest, AnUnusedBufferStillGivesACopy) {
    EXPECT_EQ(Apply<DecomposeMemoryAccess>(R"(
@group(0) @binding(0) var<storage, read_write> sb : u32;
)"),
              R"(@group(0) @binding(0) var<storage, read_write> sb : u32;
)");
}

TEST_F(DecomposeMemoryAccessTest, OffsetsFoldConstantsAndConvertIndices) {
    // A component of a vector member: one f32 at 16 + 4. An element of an array member at 32
    // with stride 16, by an i32 index: 32u + 16u * u32(i). A swizzle of two components loads the
    // whole vector; an index of a vector by a u32 is used as it is.
    EXPECT_EQ(Apply<DecomposeMemoryAccess>(R"(
struct S { a : f32, v : vec4f, arr : array<vec4i, 3> }
@group(0) @binding(0) var<storage, read_write> sb : S;
fn f(i : i32, u : u32) -> f32 {
  let x = sb.v.y;
  let y = sb.arr[i];
  let z = sb.v.xz;
  let w = sb.v[u];
  return x + f32(y.x) + z.x + w;
}
)"),
              R"(struct S {
  a : f32,
  v : vec4f,
  arr : array<vec4i, 3>,
}

@group(0) @binding(0) var<storage, read_write> sb : S;

@internal(intrinsic_load_storage_f32) @internal(disable_validation__function_has_no_body)
fn sb_load(offset : u32) -> f32

@internal(intrinsic_load_storage_vec4_i32) @internal(disable_validation__function_has_no_body)
fn sb_load_1(offset : u32) -> vec4<i32>

@internal(intrinsic_load_storage_vec4_f32) @internal(disable_validation__function_has_no_body)
fn sb_load_2(offset : u32) -> vec4<f32>

fn f(i : i32, u : u32) -> f32 {
  let x = sb_load(20u);
  let y = sb_load_1((32u + (16u * u32(i))));
  let z = sb_load_2(16u).xz;
  let w = sb_load((16u + (4u * u)));
  return (((x + f32(y.x)) + z.x) + w);
}
)");
}

TEST_F(DecomposeMemoryAccessTest, WholeStructuresLoadTheirMembersFirst) {
    EXPECT_EQ(Apply<DecomposeMemoryAccess>(R"(
struct S { a : f32, v : vec4f, m : mat2x2f, arr : array<vec4f, 2> }
@group(0) @binding(0) var<uniform> ub : S;
fn f() -> f32 {
  let s = ub;
  return s.a + ub.a;
}
)"),
              R"(struct S {
  a : f32,
  v : vec4f,
  m : mat2x2f,
  arr : array<vec4f, 2>,
}

@group(0) @binding(0) var<uniform> ub : S;

@internal(intrinsic_load_uniform_f32) @internal(disable_validation__function_has_no_body)
fn ub_load_1(offset : u32) -> f32

@internal(intrinsic_load_uniform_vec4_f32) @internal(disable_validation__function_has_no_body)
fn ub_load_2(offset : u32) -> vec4<f32>

@internal(intrinsic_load_uniform_vec2_f32) @internal(disable_validation__function_has_no_body)
fn ub_load_4(offset : u32) -> vec2<f32>

fn ub_load_3(offset : u32) -> mat2x2<f32> {
  return mat2x2<f32>(ub_load_4((offset + 0u)), ub_load_4((offset + 8u)));
}

fn ub_load_5(offset : u32) -> array<vec4<f32>, 2u> {
  var arr_1 : array<vec4<f32>, 2u>;
  for(var i = 0u; (i < 2u); i = (i + 1u)) {
    arr_1[i] = ub_load_2((offset + (i * 16u)));
  }
  return arr_1;
}

fn ub_load(offset : u32) -> S {
  let kest_symbol = S(ub_load_1((offset + 0u)), ub_load_2((offset + 16u)), ub_load_3((offset + 32u)), ub_load_5((offset + 48u)));
  return kest_symbol;
}

fn f() -> f32 {
  let s = ub_load(0u);
  return (s.a + ub_load_1(0u));
}
)");
}

TEST_F(DecomposeMemoryAccessTest, StoresTakeTheirValueAndAtomicsTheirOperands) {
    // An assignment of one member to another stores what a load gives; an atomic on the buffer
    // becomes its own function, one on workgroup memory stays; arrayLength keeps its argument
    // through the access rewriting and becomes, in the same copy, the length that the
    // buffer's size gives.
    EXPECT_EQ(
        Apply<DecomposeMemoryAccess>(R"(
struct S { a : i32, b : i32, c : atomic<u32>, d : atomic<i32>, rt : array<u32> }
@group(0) @binding(0) var<storage, read_write> sb : S;
var<workgroup> w : atomic<u32>;
fn f() {
  sb.a = sb.b;
  let x = atomicAdd(&sb.c, 1u);
  let y = atomicAdd(&sb.d, 1);
  let z = atomicCompareExchangeWeak(&sb.d, 1, 2);
  atomicStore(&sb.c, x);
  let v = atomicAdd(&w, 1u);
  sb.rt[0] = arrayLength(&sb.rt);
}
)"),
        R"(@internal(intrinsic_buffer_size) @internal(disable_validation__function_has_no_body)
fn kest_symbol(@internal(disable_validation__function_parameter) buffer : ptr<storage, S, read_write>, result : ptr<function, u32>)

struct S {
  a : i32,
  b : i32,
  c : atomic<u32>,
  d : atomic<i32>,
  rt : array<u32>,
}

@group(0) @binding(0) var<storage, read_write> sb : S;

var<workgroup> w : atomic<u32>;

@internal(intrinsic_store_storage_i32) @internal(disable_validation__function_has_no_body)
fn sb_store(offset : u32, value : i32)

@internal(intrinsic_load_storage_i32) @internal(disable_validation__function_has_no_body)
fn sb_load(offset : u32) -> i32

@internal(intrinsic_atomic_add_storage_u32) @internal(disable_validation__function_has_no_body)
fn sbatomicAdd(offset : u32, param_1 : u32) -> u32

@internal(intrinsic_atomic_add_storage_i32) @internal(disable_validation__function_has_no_body)
fn sbatomicAdd_1(offset : u32, param_1 : i32) -> i32

@internal(intrinsic_atomic_compare_exchange_weak_storage_i32) @internal(disable_validation__function_has_no_body)
fn sbatomicCompareExchangeWeak(offset : u32, param_1 : i32, param_2 : i32) -> __atomic_compare_exchange_result_i32

@internal(intrinsic_atomic_store_storage_u32) @internal(disable_validation__function_has_no_body)
fn sbatomicStore(offset : u32, param_1 : u32)

@internal(intrinsic_store_storage_u32) @internal(disable_validation__function_has_no_body)
fn sb_store_1(offset : u32, value : u32)

fn f() {
  var kest_symbol_1 : u32 = 0u;
  kest_symbol(&(sb), &(kest_symbol_1));
  let kest_symbol_2 : u32 = ((kest_symbol_1 - 16u) / 4u);
  sb_store(0u, sb_load(4u));
  let x = sbatomicAdd(8u, 1u);
  let y = sbatomicAdd_1(12u, 1);
  let z = sbatomicCompareExchangeWeak(12u, 1, 2);
  sbatomicStore(8u, x);
  let v = atomicAdd(&(w), 1u);
  sb_store_1(16u, kest_symbol_2);
}
)");
}

/// `levels` arrays of one element nested around f32, with the count as `count` spells it.
std::string NestedArrays(uint32_t levels, const std::string& count) {
    std::string type = "f32";
    for (uint32_t i = 0; i < levels; ++i) {
        type = "array<" + type + ", " + count + ">";
    }
    return type;
}

/// The most "array<" that `wgsl` holds one inside another, one after another.
uint32_t LongestArrayRun(const std::string& wgsl) {
    uint32_t longest = 0;
    uint32_t run = 0;
    for (size_t i = 0; i < wgsl.size(); ++i) {
        if (wgsl.compare(i, 6, "array<") == 0) {
            longest = std::max(longest, ++run);
            i += 5;
        } else {
            run = 0;
        }
    }
    return longest;
}

// The functions of a deep array, one for each level, spell at most kMaxSpelledArrayDepth levels:
// a deeper stretch is an alias, declared once, whose own spelling names the alias of the stretch
// within it.
TEST_F(DecomposeMemoryAccessTest, DeepArraysAreSpelledThroughAliases) {
    constexpr uint32_t kDepth = kMaxSpelledArrayDepth;
    const std::string result = Apply<DecomposeMemoryAccess>(
        "@group(0) @binding(0) var<storage, read_write> sb : " + NestedArrays(2 * kDepth + 3, "1") +
        ";\nfn f() {\n  let whole = sb;\n}\n");
    EXPECT_NE(result.find("alias kest_buffer_array = " + NestedArrays(kDepth + 1, "1u") + ";"),
              std::string::npos)
        << result;
    std::string second = "kest_buffer_array";
    for (uint32_t i = 0; i <= kDepth; ++i) {
        second = "array<" + second + ", 1u>";
    }
    EXPECT_NE(result.find("alias kest_buffer_array_1 = " + second + ";"), std::string::npos)
        << result;
    EXPECT_EQ(result.find("alias kest_buffer_array_2"), std::string::npos) << result;
    // The buffer's own declaration is copied as the source spells it.
    EXPECT_EQ(LongestArrayRun(result.substr(result.find("\nfn "))), kDepth + 1) << result;
}

TEST_F(DecomposeMemoryAccessTest, OffsetsPastFourGigabytesStayOutOfBounds) {
    // 67092 elements of 64016 bytes end 5824 bytes short of 2^32, and the member at 64000
    // passes it: the sum must not wrap onto bytes near the start of the buffer. A product past
    // 2^32 must not wrap either. Both take 0xC0000000, past any buffer the backends bind.
    EXPECT_EQ(Apply<DecomposeMemoryAccess>(R"(
struct E { pad : array<vec4f, 4000>, v : vec4f }
@group(0) @binding(0) var<storage, read_write> sb : array<E>;
fn f() -> vec4f {
  return sb[67092].v + sb[67093].pad[1] + sb[67091].v;
}
)"),
              R"(struct E {
  pad : array<vec4f, 4000>,
  v : vec4f,
}

@group(0) @binding(0) var<storage, read_write> sb : array<E>;

@internal(intrinsic_load_storage_vec4_f32) @internal(disable_validation__function_has_no_body)
fn sb_load(offset : u32) -> vec4<f32>

fn f() -> vec4f {
  return ((sb_load(3221225472u) + sb_load(3221225472u)) + sb_load(4294961456u));
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
