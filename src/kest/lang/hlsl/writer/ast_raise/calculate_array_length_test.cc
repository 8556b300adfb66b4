// CalculateArrayLength: WGSL in, arrayLength from the buffers' byte sizes out.

#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using CalculateArrayLengthTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// The buffer is read but never measured, so Apply returns before it builds a copy, and the helper
// reports the transform as skipped.
TEST_F(CalculateArrayLengthTest, WithoutArrayLengthNothingChanges) {
    EXPECT_EQ(Apply<CalculateArrayLength>(R"(
@group(0) @binding(0) var<storage, read> sb : array<u32>;
fn f() -> u32 { return sb[0]; }
)"),
              kSkipped);
}

// The numbers follow from the layout: `n` takes 4 bytes and vec2f aligns to 8, so `data` starts at
// 8 with elements of 8 bytes, hence `- 8u) / 8u`. Symbols follow the order of the calls, not of
// the output: the nested block takes 3 to 6, and `ro`, measured last in the return, takes 7 to 9
// although its read is printed near the top of the function.
TEST_F(CalculateArrayLengthTest, OneSizePerBufferAndBlockAndOneFunctionPerType) {
    // Two lengths of sb in one block share one size; the nested block reads its own; sb and sb2
    // share a function, the bare array ro of another type gets one of its own and no offset.
    EXPECT_EQ(
        Apply<CalculateArrayLength>(R"(
struct S { n : u32, data : array<vec2f> }
@group(0) @binding(0) var<storage, read_write> sb : S;
@group(0) @binding(1) var<storage, read_write> sb2 : S;
@group(0) @binding(2) var<storage, read> ro : array<u32>;
fn f(c : bool) -> u32 {
  var x = arrayLength(&sb.data) + arrayLength(&sb.data);
  if (c) {
    x += arrayLength(&sb.data) + arrayLength(&sb2.data);
  }
  return x + arrayLength(&ro);
}
)"),
        R"(@internal(intrinsic_buffer_size) @internal(disable_validation__function_has_no_body)
fn kest_symbol(@internal(disable_validation__function_parameter) buffer : ptr<storage, S, read_write>, result : ptr<function, u32>)

@internal(intrinsic_buffer_size) @internal(disable_validation__function_has_no_body)
fn kest_symbol_7(@internal(disable_validation__function_parameter) buffer : ptr<storage, array<u32>, read>, result : ptr<function, u32>)

struct S {
  n : u32,
  data : array<vec2f>,
}

@group(0) @binding(0) var<storage, read_write> sb : S;

@group(0) @binding(1) var<storage, read_write> sb2 : S;

@group(0) @binding(2) var<storage, read> ro : array<u32>;

fn f(c : bool) -> u32 {
  var kest_symbol_1 : u32 = 0u;
  kest_symbol(&(sb), &(kest_symbol_1));
  let kest_symbol_2 : u32 = ((kest_symbol_1 - 8u) / 8u);
  var kest_symbol_8 : u32 = 0u;
  kest_symbol_7(&(ro), &(kest_symbol_8));
  let kest_symbol_9 : u32 = (kest_symbol_8 / 4u);
  var x = (kest_symbol_2 + kest_symbol_2);
  if (c) {
    var kest_symbol_3 : u32 = 0u;
    kest_symbol(&(sb), &(kest_symbol_3));
    let kest_symbol_4 : u32 = ((kest_symbol_3 - 8u) / 8u);
    var kest_symbol_5 : u32 = 0u;
    kest_symbol(&(sb2), &(kest_symbol_5));
    let kest_symbol_6 : u32 = ((kest_symbol_5 - 8u) / 8u);
    x += (kest_symbol_4 + kest_symbol_6);
  }
  return (x + kest_symbol_9);
}
)");
}

// SimplifyPointers has to run first: it turns `p` back into `&ro`. Given the plain identifier `p`,
// the plan would find no address-of expression and raise an internal compiler error. The phony
// assignment is not a call statement, so the call is replaced by the length rather than removed. A
// u32 element gives the divisor 4u, and the bare array has no offset to subtract.
TEST_F(CalculateArrayLengthTest, APointerLetReachesItsBuffer) {
    EXPECT_EQ(
        (Run<ast::transform::SimplifyPointers, CalculateArrayLength>(R"(
@group(0) @binding(0) var<storage, read> ro : array<u32>;
fn f() {
  let p = &ro;
  _ = arrayLength(p);
}
)")),
        R"(@internal(intrinsic_buffer_size) @internal(disable_validation__function_has_no_body)
fn kest_symbol(@internal(disable_validation__function_parameter) buffer : ptr<storage, array<u32>, read>, result : ptr<function, u32>)

@group(0) @binding(0) var<storage, read> ro : array<u32>;

fn f() {
  var kest_symbol_1 : u32 = 0u;
  kest_symbol(&(ro), &(kest_symbol_1));
  let kest_symbol_2 : u32 = (kest_symbol_1 / 4u);
  _ = kest_symbol_2;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
