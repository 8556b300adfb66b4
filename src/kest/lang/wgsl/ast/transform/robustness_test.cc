// Robustness: WGSL in, clamped and predicated accesses out.
#include "kest/lang/wgsl/ast/transform/robustness.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::ast::transform {
namespace {

using BoundsAction = Robustness::BoundsAction;

// Runs Robustness on WGSL text and returns the printed result, so a test compares whole programs
// as strings. The comparison is exact: parentheses, blank lines and generated names such as
// index_1 all count. The inputs begin with a newline after the opening quote, while the expected
// texts start at once, because the printed program has no leading blank line. Tests that set no
// Config call Apply directly; the others go through ApplyWith, which puts one Config into the
// DataMap that the transform takes its inputs from.
class RobustnessTest : public TransformTest {
  protected:
    std::string ApplyWith(std::string_view wgsl, const Robustness::Config& config) {
        DataMap inputs;
        inputs.Add<Robustness::Config>(config);
        return Apply<Robustness>(wgsl, inputs);
    }

    /// A configuration with every action `action`.
    static Robustness::Config All(BoundsAction action) {
        // Only the action fields are set, so ignored_bindings and skip_runtime_array_clamp keep
        // their defaults. An action left out of this list would keep its own default too, and a
        // test that asks for kLeave everywhere would then still see that one kind of access
        // changed.
        Robustness::Config config;
        config.action_values = action;
        config.action_textures = action;
        config.action_function = action;
        config.action_private = action;
        config.action_push_constant = action;
        config.action_storage = action;
        config.action_uniform = action;
        config.action_workgroup = action;
        return config;
    }
};

TEST_F(RobustnessTest, DefaultConfigClampsEveryDynamicIndex) {
    // The limit is the last valid index of the indexed type: 3u for four elements, 2u for a vec3,
    // and for mat4x2 first 3u for the columns, then 1u for the two components of a column.
    // Converting to u32 before min lets one comparison serve both ends: i = -1 becomes 4294967295u
    // and is brought down to 3u, just as i = 9 is.
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> buf : array<f32>;

var<private> arr : array<f32, 4>;

var<workgroup> m : mat4x2<f32>;

fn f(i : i32, u : u32) -> f32 {
  var v : vec3<f32>;
  let x = ((arr[i] + arr[u]) + arr[2]);
  let y = ((v[i] + v[1]) + m[i][u]);
  let z = (buf[0] + buf[i]);
  return ((x + y) + z);
}
)";
    // Constant indices of fixed-size objects stay; a runtime-sized array is clamped against its
    // length even at index 0; a u32 index is not converted; a matrix is indexed by column.
    auto* expect = R"(@group(0) @binding(0) var<storage, read_write> buf : array<f32>;

var<private> arr : array<f32, 4>;

var<workgroup> m : mat4x2<f32>;

fn f(i : i32, u : u32) -> f32 {
  var v : vec3<f32>;
  let x = ((arr[min(u32(i), 3u)] + arr[min(u, 3u)]) + arr[2]);
  let y = ((v[min(u32(i), 2u)] + v[1]) + m[min(u32(i), 3u)][min(u, 1u)]);
  let z = (buf[min(u32(0), (arrayLength(&(buf)) - 1u))] + buf[min(u32(i), (arrayLength(&(buf)) - 1u))]);
  return ((x + y) + z);
}
)";
    // The first call passes no Config at all and the second a default-constructed one. Both must
    // give the same text, so an absent Config has to act as the default.
    EXPECT_EQ(Apply<Robustness>(src), expect);
    EXPECT_EQ(ApplyWith(src, Robustness::Config{}), expect);
}

TEST_F(RobustnessTest, RuntimeArrayInStructureIsLimitedByItsLength) {
    auto* src = R"(
struct S {
  n : u32,
  data : array<vec4<f32>>,
}

@group(0) @binding(0) var<storage, read> s : S;

fn f(i : u32) -> f32 {
  return s.data[i][i];
}
)";
    // arrayLength takes a pointer to the runtime-sized member s.data, not to the structure around
    // it. WGSL's minimum binding size guarantees at least one element, so the subtraction cannot
    // wrap below zero. The second index selects a vec4 component and gets a constant limit of its
    // own.
    auto* expect = R"(struct S {
  n : u32,
  data : array<vec4<f32>>,
}

@group(0) @binding(0) var<storage, read> s : S;

fn f(i : u32) -> f32 {
  return s.data[min(i, (arrayLength(&(s.data)) - 1u))][min(i, 3u)];
}
)";
    EXPECT_EQ(Apply<Robustness>(src), expect);
}

TEST_F(RobustnessTest, VectorIndexedBySwizzleIsClamped) {
    // A single-component swizzle of a vector is as dynamic as any other index.
    auto* src = R"(
@group(0) @binding(0) var<uniform> idx : vec4<u32>;

fn f() {
  var v : vec4<f32>;
  v[idx.x] = 1.0;
}
)";
    // Only the index of v is limited. Reading idx.x selects a fixed component, so it needs no min,
    // and since it is already a u32 no conversion is added.
    auto* expect = R"(@group(0) @binding(0) var<uniform> idx : vec4<u32>;

fn f() {
  var v : vec4<f32>;
  v[min(idx.x, 3u)] = 1.0;
}
)";
    EXPECT_EQ(Apply<Robustness>(src), expect);
}

TEST_F(RobustnessTest, LeaveChangesNothing) {
    // One access of each sort: memory through buf, a value through the let a, and a texture load
    // with dynamic coordinates and level. The expected text repeats it unchanged, without even a
    // u32 conversion.
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> buf : array<f32>;

@group(0) @binding(1) var t : texture_2d<f32>;

fn f(i : i32) -> f32 {
  let a = array<f32, 2>(1.0, 2.0);
  buf[i] = a[i];
  return textureLoad(t, vec2<i32>(i), i).x;
}
)";
    auto* expect = R"(@group(0) @binding(0) var<storage, read_write> buf : array<f32>;

@group(0) @binding(1) var t : texture_2d<f32>;

fn f(i : i32) -> f32 {
  let a = array<f32, 2>(1.0, 2.0);
  buf[i] = a[i];
  return textureLoad(t, vec2<i32>(i), i).x;
}
)";
    EXPECT_EQ(ApplyWith(src, All(BoundsAction::kLeave)), expect);
}

TEST_F(RobustnessTest, ValuesFollowTheirOwnAction) {
    // Here a and v are let-declared values, so action_values decides for them, while p is a
    // variable and follows action_private. Neither configuration below sets action_private, so p
    // is clamped in both by default.
    auto* src = R"(
var<private> p : array<f32, 4>;

fn f(i : i32) -> f32 {
  let a = array<f32, 4>(1.0, 2.0, 3.0, 4.0);
  let v = vec2<f32>(1.0, 2.0);
  return ((a[i] + v[i]) + p[i]);
}
)";
    {
        SCOPED_TRACE("values left, memory clamped");
        Robustness::Config config;
        config.action_values = BoundsAction::kLeave;
        auto* expect = R"(var<private> p : array<f32, 4>;

fn f(i : i32) -> f32 {
  let a = array<f32, 4>(1.0, 2.0, 3.0, 4.0);
  let v = vec2<f32>(1.0, 2.0);
  return ((a[i] + v[i]) + p[min(u32(i), 3u)]);
}
)";
        EXPECT_EQ(ApplyWith(src, config), expect);
    }
    {
        SCOPED_TRACE("values predicated, memory clamped: no parameter is added");
        Robustness::Config config;
        config.action_values = BoundsAction::kPredicate;
        // A predicated value needs statements ahead of the return: a let that fixes the index, the
        // check, and a var that WGSL zero-initializes. With i = 2, a gives 3.0, v fails its check
        // (2 <= 1 is false) and gives 0.0, and p reads element 2. The clamp on p stays inside the
        // expression because it needs no statement.
        auto* expect = R"(var<private> p : array<f32, 4>;

fn f(i : i32) -> f32 {
  let a = array<f32, 4>(1.0, 2.0, 3.0, 4.0);
  let v = vec2<f32>(1.0, 2.0);
  let index = i;
  let predicate = (u32(index) <= 3u);
  var predicated_expr : f32;
  if (predicate) {
    predicated_expr = a[index];
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 1u);
  var predicated_expr_1 : f32;
  if (predicate_1) {
    predicated_expr_1 = v[index_1];
  }
  return ((predicated_expr + predicated_expr_1) + p[min(u32(i), 3u)]);
}
)";
        EXPECT_EQ(ApplyWith(src, config), expect);
    }
}

TEST_F(RobustnessTest, EachAddressSpaceHasItsOwnAction) {
    // One two-element array per address space, all indexed by the same u32, so each possible clamp
    // reads min(i, 1u). The uniform array holds vec4<u32> because WGSL's uniform layout rules ask
    // for a 16-byte array stride; the .x after it is a fixed component and adds no min of its own.
    auto* src = R"(
enable brisalin_experimental_push_constant;

struct PC {
  a : array<u32, 2>,
}

var<push_constant> pc : PC;

@group(0) @binding(0) var<uniform> uni : array<vec4<u32>, 2>;

@group(0) @binding(1) var<storage, read_write> sto : array<u32, 2>;

var<workgroup> wg : array<u32, 2>;

var<private> pri : array<u32, 2>;

fn f(i : u32) -> u32 {
  var fun : array<u32, 2>;
  return (((((pc.a[i] + uni[i].x) + sto[i]) + wg[i]) + pri[i]) + fun[i]);
}
)";
    // The pointer to member lets the loop switch on one action of a Config without a branch per
    // address space. `clamped` is the exact text that the matching access must turn into.
    struct Case {
        const char* space;
        BoundsAction Robustness::Config::*action;
        const char* clamped;
    };
    const Case cases[] = {
        {"push_constant", &Robustness::Config::action_push_constant, "pc.a[min(i, 1u)]"},
        {"uniform", &Robustness::Config::action_uniform, "uni[min(i, 1u)]"},
        {"storage", &Robustness::Config::action_storage, "sto[min(i, 1u)]"},
        {"workgroup", &Robustness::Config::action_workgroup, "wg[min(i, 1u)]"},
        {"private", &Robustness::Config::action_private, "pri[min(i, 1u)]"},
        {"function", &Robustness::Config::action_function, "fun[min(i, 1u)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        // Starting from kLeave everywhere means that the one action set to kClamp is the only
        // possible source of a min in the output.
        Robustness::Config config = All(BoundsAction::kLeave);
        config.*c.action = BoundsAction::kClamp;
        const std::string out = ApplyWith(src, config);
        EXPECT_NE(out.find(c.clamped), std::string::npos) << out;
        // Exactly one access changed.
        size_t count = 0;
        // The search restarts one character after the last hit, so it moves on and ends at npos.
        // The input has no min of its own, so the count is the number of clamps inserted. Together
        // with the find above, a count of one shows that the right access was clamped and no
        // other.
        for (size_t at = out.find("min("); at != std::string::npos; at = out.find("min(", at + 1)) {
            count++;
        }
        EXPECT_EQ(count, 1u) << out;
    }
}

TEST_F(RobustnessTest, IgnoredBindingsAreLeftAlone) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> a : array<f32, 4>;

@group(1) @binding(0) var<storage, read_write> b : array<f32, 4>;

fn f(i : i32) {
  a[i] = b[i];
}
)";
    auto* expect = R"(@group(0) @binding(0) var<storage, read_write> a : array<f32, 4>;

@group(1) @binding(0) var<storage, read_write> b : array<f32, 4>;

fn f(i : i32) {
  a[min(u32(i), 3u)] = b[i];
}
)";
    Robustness::Config config;
    // BindingPoint takes the group first and then the binding, so {1, 0} names b and not a. The
    // two buffers have the same type and address space, which leaves the binding as the only
    // reason for their different treatment.
    config.ignored_bindings.Add(BindingPoint{1, 0});
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, SkipRuntimeArrayClampOnlyConverts) {
    auto* src = R"(
struct S {
  fixed : array<f32, 4>,
  rt : array<f32>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

fn f(i : i32, u : u32) {
  s.rt[i] = s.fixed[i];
  s.rt[u] = 1.0;
}
)";
    // The i32 index of the runtime-sized member is still converted to u32, and the u32 one stays
    // as written. The option reaches only runtime-sized arrays: s.fixed is in the same buffer and
    // keeps its limit of 3u.
    auto* expect = R"(struct S {
  fixed : array<f32, 4>,
  rt : array<f32>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

fn f(i : i32, u : u32) {
  s.rt[u32(i)] = s.fixed[min(u32(i), 3u)];
  s.rt[u] = 1.0;
}
)";
    Robustness::Config config;
    config.skip_runtime_array_clamp = true;
    EXPECT_EQ(ApplyWith(src, config), expect);
    // Whatever the action: the fixed-size array is predicated, the runtime-sized one is not.
    config.action_storage = BoundsAction::kPredicate;
    // A predicated access would go through a generated name such as index, as the tests below
    // show. Finding u32(i) and u themselves between the brackets of s.rt therefore shows that
    // these stores carry no predicate, while the stored value predicated_expr comes from the
    // guarded read of s.fixed.
    const std::string predicated = ApplyWith(src, config);
    EXPECT_NE(predicated.find("  s.rt[u32(i)] = predicated_expr;\n"), std::string::npos)
        << predicated;
    EXPECT_NE(predicated.find("  s.rt[u] = 1.0;\n"), std::string::npos) << predicated;
}

TEST_F(RobustnessTest, PredicatedReadGivesZeroOutOfRange) {
    auto* src = R"(
var<private> a : array<i32, 4>;

fn f(i : i32) -> i32 {
  var x : i32;
  x = a[i];
  return x;
}
)";
    // With i = -1 the conversion gives 4294967295, the check fails, and predicated_expr keeps the
    // zero that WGSL gives a var without an initializer. With i = 2 the check passes and a[2] is
    // read. The assignment to x runs either way, since only the read of a is in doubt.
    auto* expect = R"(var<private> a : array<i32, 4>;

fn f(i : i32) -> i32 {
  var x : i32;
  let index = i;
  let predicate = (u32(index) <= 3u);
  var predicated_expr : i32;
  if (predicate) {
    predicated_expr = a[index];
  }
  x = predicated_expr;
  return x;
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PredicatedWriteSkipsItsRightHandSide) {
    auto* src = R"(
var<private> a : array<i32, 4>;

fn g() -> i32 {
  return 1;
}

fn f(i : i32) {
  a[i] = g();
  a[i] += 2;
  a[i]++;
}
)";
    // The whole statement moves into the if, so g() is not called when i is out of range. The
    // compound assignment and the increment both read and write the element in one statement, so a
    // single guard covers both halves and no temporary is needed. Each statement gets its own
    // index and predicate because i is evaluated afresh for each.
    auto* expect = R"(var<private> a : array<i32, 4>;

fn g() -> i32 {
  return 1;
}

fn f(i : i32) {
  let index = i;
  let predicate = (u32(index) <= 3u);
  if (predicate) {
    a[index] = g();
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 3u);
  if (predicate_1) {
    a[index_1] += 2;
  }
  let index_2 = i;
  let predicate_2 = (u32(index_2) <= 3u);
  if (predicate_2) {
    a[index_2]++;
  }
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, NestedPredicatesCombineAndOnlyTheValueIsGuarded) {
    auto* src = R"(
var<private> a : array<array<f32, 4>, 8>;

fn f(i : i32, j : u32) -> f32 {
  return a[i][j];
}
)";
    // The inner check is combined with the outer one, and only the final read is guarded; a[index]
    // is never loaded by itself. With i = 2 and j = 5, predicate is true, predicate_1 is false and
    // the result is 0.0. The & evaluates both of its sides, which does no harm here because they
    // only compare numbers.
    auto* expect = R"(var<private> a : array<array<f32, 4>, 8>;

fn f(i : i32, j : u32) -> f32 {
  let index = i;
  let predicate = (u32(index) <= 7u);
  let index_1 = j;
  let predicate_1 = (predicate & (u32(index_1) <= 3u));
  var predicated_expr : f32;
  if (predicate_1) {
    predicated_expr = a[index][index_1];
  }
  return predicated_expr;
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PredicatesTravelThroughMembersPointersAndConstantIndices) {
    auto* src = R"(
struct S {
  v : vec4<f32>,
}

var<private> a : array<S, 4>;

fn f(i : i32) {
  let p = &(a[i].v);
  (*(p))[2] = 1.0;
  let q = &(a[i]);
  (*(q)).v = vec4<f32>();
}
)";
    // Taking an address reads no memory, so the let stays outside the if. The predicate found for
    // a[index] goes along with the pointer and guards the later store through it. Neither the
    // member v nor the constant index 2, which lies within a vec4, adds a check of its own.
    auto* expect = R"(struct S {
  v : vec4<f32>,
}

var<private> a : array<S, 4>;

fn f(i : i32) {
  let index = i;
  let predicate = (u32(index) <= 3u);
  let p = &(a[index].v);
  if (predicate) {
    (*(p))[2] = 1.0;
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 3u);
  let q = &(a[index_1]);
  if (predicate_1) {
    (*(q)).v = vec4<f32>();
  }
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PointerParametersGainPredicates) {
    // The call mixes the cases a caller can meet: a pointer with a dynamic index, a function
    // pointer whose address space is not predicated, and a pointer with a constant index that is
    // in range.
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

var<private> a : array<f32, 4>;

var<private> b : array<f32, 4>;

fn h(p : ptr<private, f32>, q : ptr<function, f32>, r : ptr<private, f32>) -> f32 {
  *(r) = *(q);
  return *(p);
}

fn f(i : i32) -> f32 {
  var l : f32;
  var m : f32;
  let x = h(&(a[i]), &(l), &(b[0]));
  return x;
}
)";
    // Only the private pointers are predicated; the function pointer keeps its place alone.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

var<private> a : array<f32, 4>;

var<private> b : array<f32, 4>;

fn h(p : ptr<private, f32>, p_predicate : bool, q : ptr<function, f32>, r : ptr<private, f32>, r_predicate : bool) -> f32 {
  if (r_predicate) {
    *(r) = *(q);
  }
  var predicated_expr : f32;
  if (p_predicate) {
    predicated_expr = *(p);
  }
  return predicated_expr;
}

fn f(i : i32) -> f32 {
  var l : f32;
  var m : f32;
  let index = i;
  let predicate = (u32(index) <= 3u);
  let x = h(&(a[index]), predicate, &(l), &(b[0]), true);
  return x;
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, ParameterPredicateNamesAreFresh) {
    auto* src = R"(
var<private> a : array<f32, 4>;

fn h(p : ptr<private, f32>) -> f32 {
  let p_predicate = 1.0;
  return (*(p) + p_predicate);
}
)";
    // The body already declares p_predicate as a float, and WGSL puts parameters and the function
    // body in one scope, so a parameter of that name would be a redeclaration. The new parameter
    // takes the suffix _1 and the float keeps its name. Nothing calls h here, yet it gains the
    // parameter all the same.
    auto* expect = R"(var<private> a : array<f32, 4>;

fn h(p : ptr<private, f32>, p_predicate_1 : bool) -> f32 {
  let p_predicate = 1.0;
  var predicated_expr : f32;
  if (p_predicate_1) {
    predicated_expr = *(p);
  }
  return (predicated_expr + p_predicate);
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PredicatedAtomics) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> b : array<atomic<i32>, 4>;

fn f(i : i32) -> i32 {
  atomicAdd(&(b[i]), 1);
  let old = atomicAdd(&(b[i]), 2);
  return old;
}
)";
    // The first call drops its result, so an if around the statement is enough. The second result
    // is used, so it goes through a var of type i32, which is what atomicAdd returns, and not
    // atomic<i32>. When the index is out of range nothing is added and old is 0.
    auto* expect = R"(@group(0) @binding(0) var<storage, read_write> b : array<atomic<i32>, 4>;

fn f(i : i32) -> i32 {
  let index = i;
  let predicate = (u32(index) <= 3u);
  if (predicate) {
    atomicAdd(&(b[index]), 1);
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 3u);
  var predicated_value : i32;
  if (predicate_1) {
    predicated_value = atomicAdd(&(b[index_1]), 2);
  }
  let old = predicated_value;
  return old;
}
)";
    Robustness::Config config;
    config.action_storage = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PredicatedWorkgroupUniformLoadStillReachesTheBarrier) {
    auto* src = R"(
var<workgroup> w : array<i32, 4>;

@group(0) @binding(0) var<uniform> i : u32;

@compute @workgroup_size(1)
fn main() {
  let x = workgroupUniformLoad(&(w[i]));
}
)";
    // workgroupUniformLoad is also a barrier that the invocations of the workgroup must reach
    // together. Guarding it with an if alone would take that synchronization away when the index
    // is out of range, so the else branch runs workgroupBarrier() in its place and x becomes 0.
    auto* expect = R"(var<workgroup> w : array<i32, 4>;

@group(0) @binding(0) var<uniform> i : u32;

@compute @workgroup_size(1)
fn main() {
  let index = i;
  let predicate = (u32(index) <= 3u);
  var predicated_value : i32;
  if (predicate) {
    predicated_value = workgroupUniformLoad(&(w[index]));
  } else {
    workgroupBarrier();
  }
  let x = predicated_value;
}
)";
    Robustness::Config config;
    config.action_workgroup = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, PredicatedAccessInLoopContinuingBecomesALoop) {
    auto* src = R"(
var<private> a : array<i32, 4>;

fn f() {
  for(var i = 0; (i < 8); a[i] = 1) {
    i = (i + 1);
  }
}
)";
    // The continuing part of a for takes a single statement, with no room for the two lets and the
    // if, so the for is unrolled into a loop with a continuing block. The outer braces keep i
    // local to it, and the condition turns into a negated break. The index is taken anew on each
    // pass: the body raises i first, so continuing sees 1 to 8, writes elements 1, 2 and 3, and
    // skips 4 to 8.
    auto* expect = R"(var<private> a : array<i32, 4>;

fn f() {
  {
    var i = 0;
    loop {
      if (!((i < 8))) {
        break;
      }
      {
        i = (i + 1);
      }

      continuing {
        let index = i;
        let predicate = (u32(index) <= 3u);
        if (predicate) {
          a[index] = 1;
        }
      }
    }
  }
}
)";
    Robustness::Config config;
    config.action_private = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, ModuleScopeOverrideIndexIsClampedEvenWhenPredicated) {
    // A module-scope initializer has no statement to guard.
    auto* src = R"(
override o : i32;

const c = array<f32, 3>(1.0, 2.0, 3.0);

var<private> v : f32 = c[o];
)";
    // The value of o is set when the pipeline is made, so the index cannot be checked as a
    // constant. As c is a value, action_values would ask for a predicate, but the result is a min
    // with the limit 2u, which fits inside an expression.
    auto* expect = R"(override o : i32;

const c = array<f32, 3>(1.0, 2.0, 3.0);

var<private> v : f32 = c[min(u32(o), 2u)];
)";
    EXPECT_EQ(ApplyWith(src, All(BoundsAction::kPredicate)), expect);
}

TEST_F(RobustnessTest, OverrideSizedArrayIsAnError) {
    // The size n can be overridden when the pipeline is made, so its default of 4 cannot serve as
    // a limit. The index is a let to keep it from being a constant.
    auto* src = R"(
override n : u32 = 4;

var<workgroup> w : array<f32, n>;

@compute @workgroup_size(1)
fn main() {
  let i = 1u;
  w[i] = 0.0;
}
)";
    // The failure is returned as text: the marker <invalid>, then the diagnostic with the source
    // line. Position 9:3 counts the empty first line of the input, so adding or removing a line
    // above the access changes the expected message.
    auto* expect = R"(<invalid>
test.wgsl:9:3 error: array size is an override-expression, when expected a constant-expression.
Was the SubstituteOverride transform run?
  w[i] = 0.0;
  ^^^^
)";
    EXPECT_EQ(Apply<Robustness>(src), expect);
}

TEST_F(RobustnessTest, ClampedTextureArguments) {
    // The loads vary one thing at a time: signed or unsigned coordinates, a signed or unsigned
    // array index, and a dynamic or constant level. The storage and multisampled textures show
    // calls that have no level argument.
    auto* src = R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var ta : texture_2d_array<u32>;

@group(0) @binding(2) var ts : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(3) var tm : texture_multisampled_2d<f32>;

@group(0) @binding(4) var s : sampler;

fn f(c : vec2<i32>, u : vec2<u32>, l : i32, a : i32, ua : u32, si : i32) {
  let x = textureLoad(t, c, l);
  let y = textureLoad(t, u, l);
  let z = textureLoad(ta, u, a, l);
  let w = textureLoad(ta, c, ua, 0u);
  textureStore(ts, c, vec4<f32>(1.0));
  let m = textureLoad(tm, c, si);
  let d = textureDimensions(t, l);
  let e = textureSampleLevel(t, s, vec2<f32>(), 100.0);
}
)";
    // The level is limited first and kept in a let, because it is used twice: in the load and in
    // the size query that limits the coordinates. For an 8x8 texture at level 1 the size is 4x4,
    // so c = (-2, 9) becomes (0, 3). Signed coordinates and array indices need clamp for their
    // lower end, unsigned ones only min. The sample index si stays as it is, and so does the level
    // of textureSampleLevel.
    auto* expect = R"(@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var ta : texture_2d_array<u32>;

@group(0) @binding(2) var ts : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(3) var tm : texture_multisampled_2d<f32>;

@group(0) @binding(4) var s : sampler;

fn f(c : vec2<i32>, u : vec2<u32>, l : i32, a : i32, ua : u32, si : i32) {
  let level_idx = min(u32(l), (textureNumLevels(t) - 1));
  let x = textureLoad(t, clamp(c, vec2(0), vec2<i32>((textureDimensions(t, level_idx) - vec2(1)))), level_idx);
  let level_idx_1 = min(u32(l), (textureNumLevels(t) - 1));
  let y = textureLoad(t, min(u, (textureDimensions(t, level_idx_1) - vec2(1))), level_idx_1);
  let level_idx_2 = min(u32(l), (textureNumLevels(ta) - 1));
  let z = textureLoad(ta, min(u, (textureDimensions(ta, level_idx_2) - vec2(1))), clamp(a, 0, i32((textureNumLayers(ta) - 1))), level_idx_2);
  let level_idx_3 = min(u32(0u), (textureNumLevels(ta) - 1));
  let w = textureLoad(ta, clamp(c, vec2(0), vec2<i32>((textureDimensions(ta, level_idx_3) - vec2(1)))), min(ua, (textureNumLayers(ta) - 1)), level_idx_3);
  textureStore(ts, clamp(c, vec2(0), vec2<i32>((textureDimensions(ts) - vec2(1)))), vec4<f32>(1.0));
  let m = textureLoad(tm, clamp(c, vec2(0), vec2<i32>((textureDimensions(tm) - vec2(1)))), si);
  let level_idx_4 = min(u32(l), (textureNumLevels(t) - 1));
  let d = textureDimensions(t, level_idx_4);
  let e = textureSampleLevel(t, s, vec2<f32>(), 100.0);
}
)";
    EXPECT_EQ(Apply<Robustness>(src), expect);
}

TEST_F(RobustnessTest, PredicatedTextureArguments) {
    auto* src = R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var ta : texture_2d_array<u32>;

@group(0) @binding(2) var ts : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(3) var t1 : texture_1d<f32>;

fn f(c : vec2<i32>, l : i32, a : i32, x : i32) {
  let v = textureLoad(ta, c, a, l);
  textureStore(ts, c, vec4<f32>(1.0));
  let d = textureDimensions(t, l);
  let e = textureLoad(t1, x, 0);
}
)";
    // The level, coordinates and array index are made unsigned first, so one < rejects negative
    // values as well. The & evaluates both sides, so the size query must get a valid level even
    // when the level check fails: with 3 levels and l = 5, 5 < 3 is false and the size is asked
    // for at level 2. The load then does not run and the result stays zero. textureStore returns
    // nothing, so it needs only the if.
    auto* expect = R"(@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var ta : texture_2d_array<u32>;

@group(0) @binding(2) var ts : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(3) var t1 : texture_1d<f32>;

fn f(c : vec2<i32>, l : i32, a : i32, x : i32) {
  let level_idx = u32(l);
  let num_levels = textureNumLevels(ta);
  let coords = vec2<u32>(c);
  let array_idx = u32(a);
  var predicated_value : vec4<u32>;
  if ((((level_idx < num_levels) & all((coords < textureDimensions(ta, min(level_idx, (num_levels - 1)))))) & (array_idx < textureNumLayers(ta)))) {
    predicated_value = textureLoad(ta, coords, array_idx, level_idx);
  }
  let v = predicated_value;
  let coords_1 = vec2<u32>(c);
  if (all((coords_1 < textureDimensions(ts)))) {
    textureStore(ts, coords_1, vec4<f32>(1.0));
  }
  let level_idx_1 = u32(l);
  let num_levels_1 = textureNumLevels(t);
  var predicated_value_1 : vec2<u32>;
  if ((level_idx_1 < num_levels_1)) {
    predicated_value_1 = textureDimensions(t, level_idx_1);
  }
  let d = predicated_value_1;
  let level_idx_2 = u32(i32(0));
  let num_levels_2 = textureNumLevels(t1);
  let coords_2 = u32(x);
  var predicated_value_2 : vec4<f32>;
  if (((level_idx_2 < num_levels_2) & all((coords_2 < textureDimensions(t1, min(level_idx_2, (num_levels_2 - 1))))))) {
    predicated_value_2 = textureLoad(t1, coords_2, level_idx_2);
  }
  let e = predicated_value_2;
}
)";
    Robustness::Config config;
    config.action_textures = BoundsAction::kPredicate;
    EXPECT_EQ(ApplyWith(src, config), expect);
}

TEST_F(RobustnessTest, NegativeConstantTextureArgumentsGiveValidPrograms) {
    // Each argument converted to u32 keeps the signed type it had in the call, so that a
    // negative constant converts as a value of that type would.
    const char* prelude = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var ta : texture_2d_array<f32>;
@group(0) @binding(2) var ts : texture_storage_2d<rgba8unorm, write>;
const k = -3;
)";
    // The negative constants come as literals, as the named constant k, inside an expression and
    // through a negated vector. They stand as level, coordinates and array index, once beside
    // unsigned coordinates.
    const char* bodies[] = {
        "fn f() -> vec4<f32> { return textureLoad(t, vec2<i32>(), -1); }",
        "fn f() -> vec2<u32> { return textureDimensions(t, -1); }",
        "fn f() -> vec2<u32> { return textureDimensions(t, k); }",
        "fn f() -> vec4<f32> { return textureLoad(t, vec2(-1, -2), k * 2); }",
        "fn f() -> vec4<f32> { return textureLoad(t, -vec2(1, 2), 0); }",
        "fn f() -> vec4<f32> { return textureLoad(ta, vec2(-1, 0), -1, -1); }",
        "fn f() -> vec4<f32> { return textureLoad(ta, vec2(0u), k, 0); }",
        "fn f() { textureStore(ts, vec2(-1, 0), vec4<f32>()); }",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        for (BoundsAction action : {BoundsAction::kClamp, BoundsAction::kPredicate}) {
            SCOPED_TRACE(static_cast<int>(action));
            const std::string out = ApplyWith(std::string(prelude) + body + "\n", All(action));
            // This loop checks only that the result resolves, since a failed program comes back as
            // text that starts with <invalid>. The exact output is compared for one example below.
            EXPECT_FALSE(out.starts_with("<invalid>")) << out;
        }
    }

    auto* src = R"(
@group(0) @binding(0) var t : texture_2d<f32>;

fn f() -> vec2<u32> {
  return textureDimensions(t, -1);
}
)";
    // In WGSL, converting the abstract constant -1 directly to u32 is an error, because the value
    // does not fit. Going through i32 first gives 4294967295, which min brings down to the last
    // level.
    auto* expect = R"(@group(0) @binding(0) var t : texture_2d<f32>;

fn f() -> vec2<u32> {
  let level_idx = min(u32(i32(-(1))), (textureNumLevels(t) - 1));
  return textureDimensions(t, level_idx);
}
)";
    EXPECT_EQ(Apply<Robustness>(src), expect);
}

TEST_F(RobustnessTest, SamplingBuiltinsAreNeverChanged) {
    // The array index a is dynamic, and in a textureLoad it would have been limited. Here it must
    // stay as written under both actions, although All sets action_textures too.
    auto* src = R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;

@group(0) @binding(1) var s : sampler;

fn f(a : i32) -> vec4<f32> {
  return (textureSample(t, s, vec2<f32>(), a) + textureGather(0, t, s, vec2<f32>(), a));
}
)";
    auto* expect = R"(@group(0) @binding(0) var t : texture_2d_array<f32>;

@group(0) @binding(1) var s : sampler;

fn f(a : i32) -> vec4<f32> {
  return (textureSample(t, s, vec2<f32>(), a) + textureGather(0, t, s, vec2<f32>(), a));
}
)";
    for (BoundsAction action : {BoundsAction::kClamp, BoundsAction::kPredicate}) {
        EXPECT_EQ(ApplyWith(src, All(action)), expect);
    }
}

// A copy that Robustness shares with BuiltinPolyfill must be the copy that BuiltinPolyfill makes
// of Robustness's program: the same text, the same nodes made in the same order (the walks of
// the steps that follow go by that order), the same names.
class RobustnessSharedCopyTest : public RobustnessTest {
  protected:
    /// The text of `program`, then the class of each of its nodes in the order they were made,
    /// then its names.
    std::string Fingerprint(const Program& program) {
        // The text alone would not tell apart two programs that print alike but whose nodes were
        // made in a different order, so the node classes are added in the order of creation.
        std::string text = Describe(program) + "\nnodes:";
        for (const Node* node : program.ASTNodes().Objects()) {
            text += std::string(" ") + node->ClassRecord().name;
        }
        // Each copy numbers the names afresh, so only the set of them counts.
        std::vector<std::string> names;
        program.Symbols().Foreach([&](Symbol symbol) { names.push_back(symbol.Name()); });
        std::sort(names.begin(), names.end());
        text += "\nnames:";
        for (const std::string& name : names) {
            text += " " + name;
        }
        return text;
    }

    /// Robustness and then BuiltinPolyfill, as two rounds; empty when the polyfill skips.
    std::string TwoRounds(const Program& program, const DataMap& inputs) {
        // The second transform works on the program that the first one made, not on the input. An
        // empty string stands for a round that gave no program; compared with a copy that does
        // exist, it makes the test fail.
        DataMap outputs;
        Transform::ApplyResult clamped = Robustness{}.Apply(program, inputs, outputs);
        if (!clamped) {
            return "";
        }
        Transform::ApplyResult polyfilled = BuiltinPolyfill{}.Apply(*clamped, inputs, outputs);
        return polyfilled ? Fingerprint(*polyfilled) : "";
    }

    /// Both on one copy; empty when they cannot share it.
    std::string OneCopy(const Program& program, const DataMap& inputs) {
        // Both transforms register their edits on the same CloneContext, Robustness first, and a
        // single ctx.Clone() then makes the copy with all of them. The two SharedEdits stay in
        // scope until the copy has been made and resolved.
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        Vector<const Expression*, 8> early;
        std::unique_ptr<SharedEdits> clamps = Robustness::EditCopy(program, inputs, ctx, early);
        // EditCopy leaves in early the expressions that this check looks through. A call among
        // them that may be polyfilled rules out sharing, as the cases with countLeadingZeros or a
        // float conversion inside an index expect.
        if (clamps == nullptr || BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
            return "";
        }
        bool shareable = false;
        std::unique_ptr<SharedEdits> polyfills =
            BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable);
        if (polyfills == nullptr) {
            return "";
        }
        ctx.Clone();
        return Fingerprint(wgsl::resolver::Resolve(b));
    }

    static BuiltinPolyfill::Builtins Polyfills() {
        // The polyfills switched on match what the cases use: integer_div_mod for / and %,
        // shift_modulo for << and >>, float_to_int for u32(x), and one for each builtin that the
        // cases call. Turning one off could leave a case with nothing to polyfill and change
        // whether it shares a copy.
        BuiltinPolyfill::Builtins builtins;
        builtins.clamp_integer = true;
        builtins.count_leading_zeros = true;
        builtins.extract_bits = BuiltinPolyfill::Level::kClampArguments;
        builtins.float_to_int = true;
        builtins.integer_div_mod = true;
        builtins.shift_modulo = true;
        builtins.saturate = true;
        builtins.bgra8unorm = true;
        return builtins;
    }
};

TEST_F(RobustnessSharedCopyTest, IsTheCopyOfTwoRounds) {
    struct Case {
        const char* name;
        const char* wgsl;
        /// Whether the two can share a copy with the default configuration.
        bool shared;
    };
    // Put in front of each case, so that all can use a runtime-sized array on its own, one inside
    // a structure, a fixed-size storage array and a nested private array.
    const char* prelude = R"(
struct Cell { p : vec4<f32>, w : f32, f : u32, @align(16) t : vec3<f32>, }
struct Buffer { count : u32, cells : array<Cell>, }
@group(0) @binding(0) var<storage, read_write> cells : array<Cell>;
@group(0) @binding(1) var<storage, read_write> buffer : Buffer;
@group(0) @binding(2) var<storage, read> weights : array<vec4<f32>, 64>;
var<private> grid : array<array<u32, 4>, 8>;
)";
    const Case cases[] = {
        {"a remainder, a shift and clamped indices", R"(
fn f(index : u32, seed : vec4<f32>) -> vec4<f32> {
  let i = index % arrayLength(&cells);
  var c : Cell = cells[i];
  var step = 0i;
  let n = weights[(step + 3) & 63];
  c.f ^= (c.f << 1u) | 3u;
  cells[i] = c;
  return n + c.p;
}
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  cells[id.x % arrayLength(&cells)].p = f(id.x, vec4<f32>(1.0));
}
)",
         true},
        {"operators to polyfill inside nested indices", R"(
fn f(i : u32, j : i32) -> u32 {
  var v = vec4<f32>();
  var m = mat3x3<f32>();
  let x = v[i % 4u] + m[j / 2][i >> 1u];
  return grid[i / 3u][buffer.cells[i % 7u].f % 4u] + buffer.cells[grid[i][j % 4]].f + u32(x);
}
)",
         true},
        {"a polyfilled call outside the indices", R"(
fn f(i : u32, x : f32) -> u32 {
  let a = countLeadingZeros(i) + countLeadingZeros(i + 1u);
  return cells[i % a].f + bitcast<u32>(weights[a][i32(i) / 3]);
}
)",
         true},
        {"several polyfill functions made by the walk", R"(
fn f(i : u32, x : f32) -> u32 {
  let a = countLeadingZeros(i) + extractBits(i, 1u, 2u);
  let b = clamp(i32(i), 1, 7);
  return cells[i % a].f + u32(x) + u32(weights[b][i32(i) / b]) + u32(saturate(x));
}
)",
         false},
        {"a polyfilled call inside an index", R"(
fn f(i : u32) -> u32 {
  return cells[countLeadingZeros(i) % 5u].f;
}
)",
         false},
        {"a polyfilled conversion inside an index", R"(
fn f(x : f32) -> f32 {
  return weights[u32(x) % 64u].x;
}
)",
         false},
        {"a clamped texture load", R"(
@group(1) @binding(0) var t : texture_2d<f32>;
fn f(i : vec2<i32>, k : u32) -> vec4<f32> {
  return textureLoad(t, i, 0) + weights[k % 64u];
}
)",
         false},
        {"nothing to polyfill", R"(
fn f(i : u32) -> f32 {
  return cells[i].w + weights[i].y;
}
)",
         false},
        {"nothing to clamp", R"(
fn f(i : u32) -> u32 {
  return (i % 3u) + cells[0].f;
}
)",
         true},
    };
    // The default clamps everything. The other three each change one setting, so a difference
    // between the two ways of copying can be traced to that setting.
    Robustness::Config clamp;
    Robustness::Config skip_runtime;
    skip_runtime.skip_runtime_array_clamp = true;
    Robustness::Config leave_textures;
    leave_textures.action_textures = BoundsAction::kLeave;
    Robustness::Config predicate_values;
    predicate_values.action_values = BoundsAction::kPredicate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed once per case, so both ways of copying start from the same program under each
        // configuration.
        Program program = Parse(std::string(prelude) + c.wgsl);
        for (const Robustness::Config* config :
             {&clamp, &skip_runtime, &leave_textures, &predicate_values}) {
            SCOPED_TRACE(config == &clamp            ? "clamp"
                         : config == &skip_runtime   ? "runtime arrays left to the backend"
                         : config == &leave_textures ? "textures left"
                                                     : "values predicated");
            DataMap inputs;
            inputs.Add<Robustness::Config>(*config);
            inputs.Add<BuiltinPolyfill::Config>(Polyfills());
            const std::string shared = OneCopy(program, inputs);
            // The `shared` flag of a case speaks only for the default configuration. Another one
            // may change the answer, for example when textures are left and a load no longer needs
            // clamping, so for those an empty result is accepted.
            if (config == &clamp) {
                EXPECT_EQ(!shared.empty(), c.shared);
            }
            if (!shared.empty()) {
                // The copies are compared only when there is a shared one, and as it is not empty
                // here, a round that gives nothing in TwoRounds counts as a mismatch.
                EXPECT_EQ(shared, TwoRounds(program, inputs));
            }
        }
    }
}

}  // namespace
}  // namespace kest::ast::transform
