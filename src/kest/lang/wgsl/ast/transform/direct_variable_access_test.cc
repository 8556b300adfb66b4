// DirectVariableAccess: WGSL in, functions emitted once per shape of pointer argument, with
// accesses that name the callers' variables directly, out.
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

class DirectVariableAccessTest : public TransformTest {
  protected:
    /// Applies the transform with both pointer options set to `all`.
    std::string Transform(std::string_view wgsl, bool all) {
        DataMap inputs;
        DirectVariableAccess::PointerOptions options;
        options.private_pointer_parameters = all;
        options.function_pointer_parameters = all;
        inputs.Add<DirectVariableAccess::Config>(options);
        return Apply<DirectVariableAccess>(wgsl, inputs);
    }
};

TEST_F(DirectVariableAccessTest, WithoutTheExtensionNothingChanges) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> s : array<i32, 4>;

fn f(p : ptr<function, i32>) -> i32 {
  return *(p);
}

@compute @workgroup_size(1)
fn main() {
  var v : i32;
  let x = f(&(v));
}
)";
    EXPECT_EQ(Transform(src, true), kSkipped);
}

TEST_F(DirectVariableAccessTest, StorageElementIsReachedThroughItsIndices) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  b : i32,
}

struct S {
  a : array<Inner, 4>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

fn f(p : ptr<storage, i32, read_write>) -> i32 {
  return *(p);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let x = f(&(s.a[i].b));
}
)";
    // The parameter keeps its name and carries the index; an i32 index is converted to u32.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  b : i32,
}

struct S {
  a : array<Inner, 4>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

alias s_a_X_b = array<u32, 1u>;

fn f_s_a_X_b(p : s_a_X_b) -> i32 {
  return s.a[p[0]].b;
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let x = f_s_a_X_b(s_a_X_b(u32(i)));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, PathsWithoutIndicesDropTheParameter) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct S {
  v : vec4<f32>,
  w : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : S;

fn g(p : ptr<uniform, vec4<f32>>) -> f32 {
  return (*(p)).x;
}

fn whole(p : ptr<uniform, S>) -> vec4<f32> {
  return (*(p)).w;
}

@compute @workgroup_size(1)
fn main() {
  let a = g(&(u.v));
  let b = g(&(u.w));
  let c = g(&(u.v));
  let d = whole(&(u));
}
)";
    // Equal shapes share a variant; each distinct shape has its own, in the order analysed.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  v : vec4<f32>,
  w : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : S;

fn g_u_v() -> f32 {
  return u.v.x;
}

fn g_u_w() -> f32 {
  return u.w.x;
}

fn whole_u() -> vec4<f32> {
  return u.w;
}

@compute @workgroup_size(1)
fn main() {
  let a = g_u_v();
  let b = g_u_w();
  let c = g_u_v();
  let d = whole_u();
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, ForwardedPointersCarryTheCallersIndices) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct S {
  a : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<uniform> U : array<S, 4>;

fn g(q : ptr<uniform, vec4<f32>>) -> vec4<f32> {
  return *(q);
}

fn f(p : ptr<uniform, array<vec4<f32>, 4>>, j : i32) -> vec4<f32> {
  return g(&((*(p))[j]));
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let r = f(&(U[i].a), 2);
}
)";
    // Every alias stands before the first variant that needs it.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  a : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<uniform> U : array<S, 4>;

alias U_X_a_X = array<u32, 2u>;

fn g_U_X_a_X(q : U_X_a_X) -> vec4<f32> {
  return U[q[0]].a[q[1]];
}

alias U_X_a = array<u32, 1u>;

fn f_U_X_a(p : U_X_a, j : i32) -> vec4<f32> {
  return g_U_X_a_X(U_X_a_X(p[0u], u32(j)));
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let r = f_U_X_a(U_X_a(u32(i)), 2);
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, PointersThroughSeveralCalls) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> W : array<array<array<i32, 4>, 4>, 4>;

fn c(r : ptr<storage, i32, read_write>) {
  *(r) = 1;
}

fn b(q : ptr<storage, array<i32, 4>, read_write>, k : u32) {
  c(&((*(q))[k]));
}

fn a(p : ptr<storage, array<array<i32, 4>, 4>, read_write>) {
  b(&((*(p))[3]), 2u);
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  a(&(W[i]));
}
)";
    // A u32 index is passed as it is, a constant one as a literal without suffix.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> W : array<array<array<i32, 4>, 4>, 4>;

alias W_X_X_X = array<u32, 3u>;

fn c_W_X_X_X(r : W_X_X_X) {
  W[r[0]][r[1]][r[2]] = 1;
}

alias W_X_X = array<u32, 2u>;

fn b_W_X_X(q : W_X_X, k : u32) {
  c_W_X_X_X(W_X_X_X(q[0u], q[1u], k));
}

alias W_X = array<u32, 1u>;

fn a_W_X(p : W_X) {
  b_W_X_X(W_X_X(p[0u], 3), 2u);
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  a_W_X(W_X(i));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, PrivateElementsPassTheWholeVariable) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct S {
  x : i32,
  arr : array<i32, 4>,
}

var<private> v : S;

fn h(p : ptr<private, i32>) -> i32 {
  return *(p);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let e = h(&(v.arr[i]));
  let m = h(&(v.x));
}
)";
    // The callee's alias is made for its parameter's path, the caller's for the path from v:
    // two aliases of the same array type.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  x : i32,
  arr : array<i32, 4>,
}

var<private> v : S;

alias F_arr_X = array<u32, 1u>;

fn h_F_arr_X(p_base : ptr<private, S>, p_indices : F_arr_X) -> i32 {
  return (*(p_base)).arr[p_indices[0]];
}

fn h_F_x(p : ptr<private, S>) -> i32 {
  return (*(p)).x;
}

alias F_arr_X_1 = array<u32, 1u>;

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let e = h_F_arr_X(&(v), F_arr_X_1(u32(i)));
  let m = h_F_x(&(v));
}
)";
    EXPECT_EQ(Transform(src, true), expect);
}

TEST_F(DirectVariableAccessTest, PrivatePointersStayWithoutTheOption) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

var<private> v : array<i32, 4>;

@group(0) @binding(0) var<storage, read_write> s : array<i32, 4>;

fn h(p : ptr<private, i32>, q : ptr<storage, i32, read_write>) {
  *(q) = *(p);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  h(&(v[i]), &(s[1]));
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

var<private> v : array<i32, 4>;

@group(0) @binding(0) var<storage, read_write> s : array<i32, 4>;

alias s_X = array<u32, 1u>;

fn h_s_X(p : ptr<private, i32>, q : s_X) {
  s[q[0]] = *(p);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  h_s_X(&(v[i]), s_X(1));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
    // No Config is the same as both options off.
    EXPECT_EQ(Apply<DirectVariableAccess>(src), expect);
}

TEST_F(DirectVariableAccessTest, FunctionVariablesWithTheOption) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct P {
  x : f32,
  y : f32,
}

fn set_y(p : ptr<function, f32>, x : f32) {
  *(p) = x;
}

fn caller() -> f32 {
  var arr : array<P, 2>;
  var j : u32 = 1u;
  set_y(&(arr[j].y), 2.0);
  return arr[1].y;
}

@fragment
fn main() -> @location(0) vec4<f32> {
  return vec4<f32>(caller());
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct P {
  x : f32,
  y : f32,
}

alias F_X_y = array<u32, 1u>;

fn set_y_F_X_y(p_base : ptr<function, array<P, 2u>>, p_indices : F_X_y, x : f32) {
  (*(p_base))[p_indices[0]].y = x;
}

alias F_X_y_1 = array<u32, 1u>;

fn caller() -> f32 {
  var arr : array<P, 2>;
  var j : u32 = 1u;
  set_y_F_X_y(&(arr), F_X_y_1(j), 2.0);
  return arr[1].y;
}

@fragment
fn main() -> @location(0) vec4<f32> {
  return vec4<f32>(caller());
}
)";
    EXPECT_EQ(Transform(src, true), expect);
    // Without the option the function pointer is passed as it is.
    EXPECT_EQ(Transform(src, false), R"(enable brisalin_experimental_full_ptr_parameters;

struct P {
  x : f32,
  y : f32,
}

fn set_y(p : ptr<function, f32>, x : f32) {
  *(p) = x;
}

fn caller() -> f32 {
  var arr : array<P, 2>;
  var j : u32 = 1u;
  set_y(&(arr[j].y), 2.0);
  return arr[1].y;
}

@fragment
fn main() -> @location(0) vec4<f32> {
  return vec4<f32>(caller());
}
)");
}

TEST_F(DirectVariableAccessTest, FunctionsWithoutCallersAreDroppedOrKept) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> s : i32;

var<private> v : i32;

fn needs_caller(p : ptr<storage, i32, read_write>) {
  *(p) = 1;
}

fn kept(p : ptr<private, i32>, q : ptr<storage, i32, read_write>) {
  *(p) = *(q);
}

@compute @workgroup_size(1)
fn main() {
  v = s;
}
)";
    // The first pointer parameter decides: storage needs a caller, private does not.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> s : i32;

var<private> v : i32;

fn kept(p : ptr<private, i32>, q : ptr<storage, i32, read_write>) {
  *(p) = *(q);
}

@compute @workgroup_size(1)
fn main() {
  v = s;
}
)";
    EXPECT_EQ(Transform(src, true), expect);
}

TEST_F(DirectVariableAccessTest, TheVariantWithoutReplacementsComesFirst) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> s : array<i32, 4>;

var<private> v : i32;

fn f(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn g(q : ptr<storage, i32, read_write>) -> i32 {
  return *(q);
}

fn f_s() {
}

@compute @workgroup_size(1)
fn main() {
  let a = g(&(s[0]));
  let b = f(&(v));
  let c = g(&(s[2]));
}
)";
    // f keeps its pointer: the option is off. Variant names avoid the source's names.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> s : array<i32, 4>;

var<private> v : i32;

fn f(p : ptr<private, i32>) -> i32 {
  return *(p);
}

alias s_X = array<u32, 1u>;

fn g_s_X(q : s_X) -> i32 {
  return s[q[0]];
}

fn f_s() {
}

@compute @workgroup_size(1)
fn main() {
  let a = g_s_X(s_X(0));
  let b = f(&(v));
  let c = g_s_X(s_X(2));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, IndicesEvaluatedElsewhereAreSavedFirst) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> a : array<i32, 8>;

var<private> n : i32;

fn next() -> i32 {
  n = (n + 1);
  return n;
}

fn f(p : ptr<storage, i32, read_write>) {
  *(p) = 1;
}

@compute @workgroup_size(1)
fn main() {
  let q = &(a[next()]);
  f(q);
  f(&(a[next()]));
  let k = 3;
  let r = &(a[k]);
  f(r);
}
)";
    // An index in the statement of the call, or a let, is used as it is.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> a : array<i32, 8>;

var<private> n : i32;

fn next() -> i32 {
  n = (n + 1);
  return n;
}

alias a_X = array<u32, 1u>;

fn f_a_X(p : a_X) {
  a[p[0]] = 1;
}

@compute @workgroup_size(1)
fn main() {
  let ptr_index_save = next();
  let q = &(a[ptr_index_save]);
  f_a_X(a_X(u32(ptr_index_save)));
  f_a_X(a_X(u32(next())));
  let k = 3;
  let r = &(a[k]);
  f_a_X(a_X(u32(k)));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, PointerUsesOfReplacedParametersTakeTheAddress) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct S {
  counters : array<atomic<i32>, 4>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

fn bump(p : ptr<storage, atomic<i32>, read_write>) -> i32 {
  return atomicAdd(p, 1);
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  let x = bump(&(s.counters[i]));
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  counters : array<atomic<i32>, 4>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

alias s_counters_X = array<u32, 1u>;

fn bump_s_counters_X(p : s_counters_X) -> i32 {
  return atomicAdd(&(s.counters[p[0]]), 1);
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  let x = bump_s_counters_X(s_counters_X(i));
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, WorkgroupPointersAreAlwaysReplaced) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

var<workgroup> w : array<f32, 64>;

fn put(p : ptr<workgroup, f32>, value : f32) {
  *(p) = value;
}

@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) index : u32) {
  put(&(w[index]), 1.0);
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

var<workgroup> w : array<f32, 64>;

alias w_X = array<u32, 1u>;

fn put_w_X(p : w_X, value : f32) {
  w[p[0]] = value;
}

@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) index : u32) {
  put_w_X(w_X(index), 1.0);
}
)";
    EXPECT_EQ(Transform(src, false), expect);
}

TEST_F(DirectVariableAccessTest, ReplacementNamesAreSharedAndAvoidTheSourcesNames) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

var<private> a : array<i32, 4>;

var<private> b : array<f32, 4>;

var<private> p_base : i32;

fn f(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn g(p : ptr<private, f32>) -> f32 {
  return *(p);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let x = f(&(a[i]));
  let y = g(&(b[i]));
}
)";
    // p_base is taken, so both functions' base pointers are p_base_1.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

var<private> a : array<i32, 4>;

var<private> b : array<f32, 4>;

var<private> p_base : i32;

alias F_X = array<u32, 1u>;

fn f_F_X(p_base_1 : ptr<private, array<i32, 4u>>, p_indices : F_X) -> i32 {
  return (*(p_base_1))[p_indices[0]];
}

alias F_X_1 = array<u32, 1u>;

fn g_F_X(p_base_1 : ptr<private, array<f32, 4u>>, p_indices : F_X_1) -> f32 {
  return (*(p_base_1))[p_indices[0]];
}

alias F_X_2 = array<u32, 1u>;

alias F_X_3 = array<u32, 1u>;

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let x = f_F_X(&(a), F_X_2(u32(i)));
  let y = g_F_X(&(b), F_X_3(u32(i)));
}
)";
    EXPECT_EQ(Transform(src, true), expect);
}

/// How many times `text` holds `part`.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

// Functions that pass pointers to both members of what they receive make 2^(K+1) - 1 variants:
// beyond the first of each function, K = 12 copies 57,210 expressions into them and is
// transformed, K = 13 copies 114,544 and is refused at the call that starts the paths, on line
// 2K + 5 of the shader.
TEST_F(DirectVariableAccessTest, VariantsThatCopyTooMuchAreRefused) {
    using wgsl::test::PointerTreeSpace;
    ASSERT_LE(wgsl::test::PointerTreeCopiedExpressions(12), core::kMaxCopiedExpressions);
    ASSERT_GT(wgsl::test::PointerTreeCopiedExpressions(13), core::kMaxCopiedExpressions);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        const std::string written =
            Transform(wgsl::test::PointerTreeShader(PointerTreeSpace::kStorage, 12), all);
        // Every variant, and the entry point.
        EXPECT_EQ(Occurrences(written, "\nfn "), wgsl::test::PointerTreeVariants(12) + 1);
        const std::string refused =
            Transform(wgsl::test::PointerTreeShader(PointerTreeSpace::kStorage, 13), all);
        EXPECT_EQ(refused.rfind("<invalid>\ntest.wgsl:31:41 error: direct variable access of "
                                "'f13' copies more than 65536 expressions into function variants\n",
                                0),
                  0u)
            << refused;
    }
}

// The limit holds for the module: two trees each within it copy too much together, and the
// call of the second is named, with the words that say the count is the module's.
TEST_F(DirectVariableAccessTest, TheLimitHoldsForAllTheVariants) {
    std::string wgsl = wgsl::test::PointerTreeShader(wgsl::test::PointerTreeSpace::kStorage, 12);
    const std::string call = "f12(&v); ";
    wgsl.insert(wgsl.find(call) + call.size(), "f12(&w); ");
    wgsl += "@group(0) @binding(1) var<storage, read_write> w : S12;\n";
    const std::string refused = Transform(wgsl, false);
    EXPECT_EQ(refused.rfind("<invalid>\ntest.wgsl:29:50 error: direct variable access of 'f12' "
                            "copies more than 65536 expressions into function variants, counted "
                            "over the whole module, whose budget is 16 per expression and never "
                            "below 65536\n",
                            0),
              0u)
        << refused;
}

// w(p) only calls h(p), h stores 1.0 through p 2,000 times, and main calls w for each of 20
// storage variables: the variants beyond the first copy w and h 19 times, 19 * (6,000 + 2)
// expressions, past the budget of the copies of copies, 16 times the module's 6,103 (h's 6,000,
// w's 2, three for each call of main and two for each variable's attributes, and the workgroup
// size). But the calls ask for each variant of w and, along its paths, of h, so every copy counts
// against the budget of every copy alone, within its floor.
TEST_F(DirectVariableAccessTest, ChainsCopyWhatTheCallsAskFor) {
    constexpr uint64_t kCopies = 19 * (3 * 2000 + 2);
    constexpr uint64_t kModule = 3 * 2000 + 2 + 3 * 20 + 2 * 20 + 1;
    ASSERT_GT(kCopies, core::kCopiesPerModulePart * kModule);
    ASSERT_LE(kCopies + 19 * 2 * core::kPartsPerCopiedFunction, core::kMaxCopiedParts);
    std::string wgsl = "enable brisalin_experimental_full_ptr_parameters;\n";
    std::string calls;
    for (uint32_t i = 0; i < 20; ++i) {
        const std::string name = "a" + std::to_string(i);
        wgsl += "@group(0) @binding(" + std::to_string(i) + ") var<storage, read_write> " + name +
                " : f32;\n";
        calls += " w(&" + name + ");";
    }
    wgsl += "fn h(p : ptr<storage, f32, read_write>) {";
    for (uint32_t i = 0; i < 2000; ++i) {
        wgsl += " *p = 1.0;";
    }
    wgsl += " }\nfn w(p : ptr<storage, f32, read_write>) { h(p); }\n";
    wgsl += "@compute @workgroup_size(1) fn main() {" + calls + " }\n";
    const std::string written = Transform(wgsl, false);
    // Twenty variants of w and of h, and main.
    EXPECT_EQ(Occurrences(written, "\nfn "), 41u) << written.substr(0, 400);
}

}  // namespace
}  // namespace kest::ast::transform
