// ZeroInitWorkgroupMemory: WGSL in, compute entry points that zero their workgroup memory out.
#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/utils/test/occurrences.h"

namespace kest::ast::transform {
namespace {

using ZeroInitWorkgroupMemoryTest = TransformTest;

TEST_F(ZeroInitWorkgroupMemoryTest, NoWorkgroupVariableSkips) {
    auto* src = R"(
var<private> p : i32;

@compute @workgroup_size(1)
fn main() {
  p = 1;
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), kSkipped);
}

TEST_F(ZeroInitWorkgroupMemoryTest, ScalarWithOneInvocationAndWithMany) {
    auto* src = R"(
var<workgroup> v : i32;

@compute @workgroup_size(1)
fn one() {
  _ = v;
}

@compute @workgroup_size(8, 8)
fn many() {
  _ = v;
}
)";
    auto* expect = R"(var<workgroup> v : i32;

@compute @workgroup_size(1)
fn one(@builtin(local_invocation_index) local_invocation_index : u32) {
  {
    v = i32();
  }
  workgroupBarrier();
  _ = v;
}

@compute @workgroup_size(8, 8)
fn many(@builtin(local_invocation_index) local_invocation_index_1 : u32) {
  if ((local_invocation_index_1 < 1u)) {
    v = i32();
  }
  workgroupBarrier();
  _ = v;
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, OnlyComputeEntryPointsThatUseWorkgroupMemory) {
    auto* src = R"(
var<workgroup> v : u32;

fn helper() {
  v = 1u;
}

fn indirect() {
  helper();
}

@compute @workgroup_size(1)
fn uses_it() {
  indirect();
}

@compute @workgroup_size(1)
fn does_not() {
}

@fragment
fn fs() -> @location(0) vec4<f32> {
  return vec4<f32>();
}
)";
    auto* expect = R"(var<workgroup> v : u32;

fn helper() {
  v = 1u;
}

fn indirect() {
  helper();
}

@compute @workgroup_size(1)
fn uses_it(@builtin(local_invocation_index) local_invocation_index : u32) {
  {
    v = u32();
  }
  workgroupBarrier();
  indirect();
}

@compute @workgroup_size(1)
fn does_not() {
}

@fragment
fn fs() -> @location(0) vec4<f32> {
  return vec4<f32>();
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

// Entry points that share their calls zero each variable once, in the order their calls first
// reach it: those over d in the order of d's leaves, the one that names w1 itself from w1 on.
TEST_F(ZeroInitWorkgroupMemoryTest, EntryPointsOverSharedCallsZeroInTheOrderTheyReach) {
    auto* src = R"(
var<workgroup> w0 : u32;

var<workgroup> w1 : u32;

var<workgroup> w2 : u32;

fn l0() {
  w2 = 1u;
}

fn l1() {
  w0 = 1u;
}

fn l2() {
  w2 = 2u;
  w1 = 1u;
}

fn d() {
  l0();
  l1();
  l2();
}

@compute @workgroup_size(1)
fn e0() {
  d();
}

@compute @workgroup_size(1)
fn e1() {
  d();
}

@compute @workgroup_size(1)
fn e2() {
  w1 = 2u;
  d();
}
)";
    auto* expect = R"(var<workgroup> w0 : u32;

var<workgroup> w1 : u32;

var<workgroup> w2 : u32;

fn l0() {
  w2 = 1u;
}

fn l1() {
  w0 = 1u;
}

fn l2() {
  w2 = 2u;
  w1 = 1u;
}

fn d() {
  l0();
  l1();
  l2();
}

@compute @workgroup_size(1)
fn e0(@builtin(local_invocation_index) local_invocation_index : u32) {
  {
    w2 = u32();
    w0 = u32();
    w1 = u32();
  }
  workgroupBarrier();
  d();
}

@compute @workgroup_size(1)
fn e1(@builtin(local_invocation_index) local_invocation_index_1 : u32) {
  {
    w2 = u32();
    w0 = u32();
    w1 = u32();
  }
  workgroupBarrier();
  d();
}

@compute @workgroup_size(1)
fn e2(@builtin(local_invocation_index) local_invocation_index_2 : u32) {
  {
    w1 = u32();
    w2 = u32();
    w0 = u32();
  }
  workgroupBarrier();
  w1 = 2u;
  d();
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, ArraysAreSpreadOverTheInvocations) {
    auto* src = R"(
var<workgroup> a : array<f32, 64>;

var<workgroup> b : array<f32, 256>;

var<workgroup> c : array<array<f32, 4>, 8>;

@compute @workgroup_size(64)
fn main() {
  _ = a[0];
  _ = b[0];
  _ = c[0][0];
}
)";
    // 32 and 64 values fit the 64 invocations; 256 need a loop. The groups go in ascending
    // count; the index names were made in the order of the variables, outermost dimension first.
    auto* expect = R"(var<workgroup> a : array<f32, 64>;

var<workgroup> b : array<f32, 256>;

var<workgroup> c : array<array<f32, 4>, 8>;

@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) local_invocation_index : u32) {
  if ((local_invocation_index < 32u)) {
    let i_2 : u32 = (local_invocation_index / 4u);
    let i_3 : u32 = (local_invocation_index % 4u);
    c[i_2][i_3] = f32();
  }
  {
    let i : u32 = local_invocation_index;
    a[i] = f32();
  }
  for(var idx : u32 = local_invocation_index; (idx < 256u); idx = (idx + 64u)) {
    let i_1 : u32 = idx;
    b[i_1] = f32();
  }
  workgroupBarrier();
  _ = a[0];
  _ = b[0];
  _ = c[0][0];
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, StructuresAtomicsAndStructuresInArrays) {
    auto* src = R"(
struct Plain {
  x : f32,
  y : vec3<u32>,
}

struct WithAtomic {
  n : u32,
  counter : atomic<i32>,
}

struct Element {
  a : array<u32, 3>,
  b : u32,
}

var<workgroup> plain : Plain;

var<workgroup> with_atomic : WithAtomic;

var<workgroup> counter : atomic<u32>;

var<workgroup> elements : array<Element, 4>;

@compute @workgroup_size(4)
fn main() {
  _ = plain;
  _ = with_atomic.n;
  _ = atomicLoad(&(counter));
  _ = elements[0];
}
)";
    auto* expect = R"(struct Plain {
  x : f32,
  y : vec3<u32>,
}

struct WithAtomic {
  n : u32,
  counter : atomic<i32>,
}

struct Element {
  a : array<u32, 3>,
  b : u32,
}

var<workgroup> plain : Plain;

var<workgroup> with_atomic : WithAtomic;

var<workgroup> counter : atomic<u32>;

var<workgroup> elements : array<Element, 4>;

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) local_invocation_index : u32) {
  if ((local_invocation_index < 1u)) {
    plain = Plain();
    with_atomic.n = u32();
    atomicStore(&(with_atomic.counter), i32());
    atomicStore(&(counter), u32());
  }
  {
    let i_2 : u32 = local_invocation_index;
    elements[i_2].b = u32();
  }
  for(var idx : u32 = local_invocation_index; (idx < 12u); idx = (idx + 4u)) {
    let i : u32 = (idx / 3u);
    let i_1 : u32 = (idx % 3u);
    elements[i].a[i_1] = u32();
  }
  workgroupBarrier();
  _ = plain;
  _ = with_atomic.n;
  _ = atomicLoad(&(counter));
  _ = elements[0];
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, ExistingLocalInvocationIndexIsUsed) {
    auto* src = R"(
struct In {
  @builtin(local_invocation_id) id : vec3<u32>,
  @builtin(local_invocation_index) index : u32,
}

var<workgroup> a : array<i32, 8>;

@compute @workgroup_size(2)
fn direct(@builtin(local_invocation_index) li : u32) {
  _ = a[li];
}

@compute @workgroup_size(2)
fn in_struct(@builtin(workgroup_id) wg : vec3<u32>, input : In) {
  _ = a[input.index];
}
)";
    auto* expect = R"(struct In {
  @builtin(local_invocation_id)
  id : vec3<u32>,
  @builtin(local_invocation_index)
  index : u32,
}

var<workgroup> a : array<i32, 8>;

@compute @workgroup_size(2)
fn direct(@builtin(local_invocation_index) li : u32) {
  for(var idx : u32 = li; (idx < 8u); idx = (idx + 2u)) {
    let i : u32 = idx;
    a[i] = i32();
  }
  workgroupBarrier();
  _ = a[li];
}

@compute @workgroup_size(2)
fn in_struct(@builtin(workgroup_id) wg : vec3<u32>, input : In) {
  for(var idx_1 : u32 = input.index; (idx_1 < 8u); idx_1 = (idx_1 + 2u)) {
    let i_1 : u32 = idx_1;
    a[i_1] = i32();
  }
  workgroupBarrier();
  _ = a[input.index];
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, OverriddenWorkgroupSizeAlwaysLoops) {
    auto* src = R"(
override x : i32 = 4;

override z : i32 = 2;

var<workgroup> v : f32;

var<workgroup> w : array<f32, 4>;

@compute @workgroup_size(x)
fn one_override() {
  _ = v;
}

@compute @workgroup_size(x, 4, z)
fn two_overrides() {
  _ = w[0];
}
)";
    auto* expect = R"(override x : i32 = 4;

override z : i32 = 2;

var<workgroup> v : f32;

var<workgroup> w : array<f32, 4>;

@compute @workgroup_size(x)
fn one_override(@builtin(local_invocation_index) local_invocation_index : u32) {
  for(var idx : u32 = local_invocation_index; (idx < 1u); idx = (idx + u32(x))) {
    v = f32();
  }
  workgroupBarrier();
  _ = v;
}

@compute @workgroup_size(x, 4, z)
fn two_overrides(@builtin(local_invocation_index) local_invocation_index_1 : u32) {
  for(var idx_1 : u32 = local_invocation_index_1; (idx_1 < 4u); idx_1 = (idx_1 + ((u32(x) * u32(z)) * 4u))) {
    let i : u32 = idx_1;
    w[i] = f32();
  }
  workgroupBarrier();
  _ = w[0];
}
)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

TEST_F(ZeroInitWorkgroupMemoryTest, OverrideSizedArrayIsAnError) {
    auto* src = R"(
override n : u32 = 4u;

var<workgroup> a : array<f32, n>;

@compute @workgroup_size(1)
fn main() {
  _ = a[0];
}
)";
    auto* expect = R"(<invalid>
error: array size is an override-expression, when expected a constant-expression.
Was the SubstituteOverride transform run?)";
    EXPECT_EQ(Apply<ZeroInitWorkgroupMemory>(src), expect);
}

// The stores of every entry point and variable are counted over the module, against the larger
// of 32768 and 4 per syntax-tree node, each store as one when its path is at most 16 steps long
// and as its steps when it is longer: a variable of a structure written out in full is zeroed
// whatever its size, as is every entry point within 65,536 bytes of workgroup memory whose
// paths are of ordinary depth, and a module that zeroes what it declares many times over, or
// along long paths, is refused in place of its copy. A variable that passes the budget alone is
// named as the refused one; else the refusal is the module's, naming the variable at which its
// count passed the budget.
TEST_F(ZeroInitWorkgroupMemoryTest, StoresAreCountedOverTheWholeModule) {
    struct Case {
        wgsl::test::WorkgroupAtomics shape;
        /// Whether the module's budget is its floor, 32768.
        bool at_the_floor;
        bool refused;
    };
    const Case cases[] = {
        {wgsl::test::kOneLargeVariable, false, false},
        {wgsl::test::kManyVariables, false, true},
        {wgsl::test::kManyEntryPoints, false, true},
        {wgsl::test::kSharedMembers, true, false},
        {{.name = "TwoSharedVariablesWithin", .levels = 10, .variables = 2}, true, false},
        {wgsl::test::kTwoSharedVariables, true, false},
        {wgsl::test::kSeventeenSmallVariables, true, false},
        {wgsl::test::kFullWorkgroupMemory, true, false},
        // 32,768 stores of paths of 12 and 16 steps, the floor, and one variable more.
        {{.name = "EightVariablesAtTheFloor", .levels = 11, .variables = 8}, true, false},
        {{.name = "NineVariablesPastTheFloor", .levels = 11, .variables = 9}, true, true},
        {{.name = "SixteenStepsAtTheFloor", .levels = 11, .variables = 8, .wrappers = 4},
         true,
         false},
        // Paths of 17 steps count 17 stores each: 15 variables of 128 atomics are within the
        // floor, 16 past it, and one of 4,096 passes it alone.
        {{.name = "SeventeenStepsWithin", .levels = 6, .variables = 15, .wrappers = 10},
         true,
         false},
        {{.name = "SeventeenStepsPast", .levels = 6, .variables = 16, .wrappers = 10}, true, true},
        {{.name = "OneVariableOfSeventeenSteps", .levels = 11, .wrappers = 5}, true, true},
        {{.name = "OneSharedVariablePast", .levels = 15}, true, true},
        {{.name = "TwoDeepVariables", .atomics = 1024, .variables = 2, .wrappers = 20}, true, true},
        {wgsl::test::kDeeplyWrappedAtomics, true, true},
        {wgsl::test::kDeeplyWrappedVariables, false, true},
    };
    for (const Case& test : cases) {
        const wgsl::test::WorkgroupAtomics& shape = test.shape;
        SCOPED_TRACE(shape.name);
        const std::string wgsl = wgsl::test::WorkgroupAtomicsShader(shape);
        const uint64_t limit = std::max<uint64_t>(32768, 4 * Parse(wgsl).ASTNodes().Count());
        EXPECT_EQ(limit == 32768, test.at_the_floor) << limit;
        const std::string result = Apply<ZeroInitWorkgroupMemory>(wgsl);
        const std::optional<std::string> refused = wgsl::test::RefusedVariable(shape, limit);
        ASSERT_EQ(refused.has_value(), test.refused) << limit;
        if (!refused) {
            // One atomicStore for each atomic of each variable in each entry point.
            const size_t stores = kest::test::Occurrences(result, "atomicStore(");
            EXPECT_EQ(stores, shape.Stores());
            continue;
        }
        // The error points at the name of the variable named.
        const size_t at = wgsl.find("var<workgroup> " + *refused + " ") + 15;
        const size_t line =
            static_cast<size_t>(std::count(wgsl.begin(), wgsl.begin() + at, '\n')) + 1;
        const std::string error =
            "test.wgsl:" + std::to_string(line) + ":" + std::to_string(at - wgsl.rfind('\n', at)) +
            " error: " + wgsl::test::ZeroingRefusal(shape, limit, 4, "syntax-tree node") + "\n";
        EXPECT_EQ(result.substr(0, result.find('\n', result.find('\n') + 1) + 1),
                  "<invalid>\n" + error);
    }
}

}  // namespace
}  // namespace kest::ast::transform
