// SingleEntryPoint: WGSL in, the program reduced to one entry point out.
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

// Runs the transform on WGSL text and compares the printed result, or the error text after
// "<invalid>", with the expected string. Most tests go through Keep, which wraps the entry point's
// name in the transform's input record; the missing-record case calls Apply directly. The expected
// strings are exact, so they also pin the order of declarations and where the entry point ends up.
class SingleEntryPointTest : public TransformTest {
  protected:
    std::string Keep(std::string_view wgsl, std::string entry_point) {
        DataMap inputs;
        inputs.Add<SingleEntryPoint::Config>(std::move(entry_point));
        return Apply<SingleEntryPoint>(wgsl, inputs);
    }
};

TEST_F(SingleEntryPointTest, MissingConfigurationIsAnError) {
    // No DataMap is passed, so the record lookup fails before any entry point is searched for. The
    // source itself is valid, which leaves the missing record as the only cause.
    EXPECT_EQ(Apply<SingleEntryPoint>("@compute @workgroup_size(1) fn main() {}"),
              "<invalid>\nerror: missing transform data for "
              "kest::ast::transform::SingleEntryPoint");
}

TEST_F(SingleEntryPointTest, TheNameMustBeThatOfAnEntryPointExactly) {
    auto* src = R"(
fn Main() {
}

@compute @workgroup_size(1)
fn main() {
}
)";
    // A function called Main does exist, but it has no stage attribute, so it is not an entry
    // point.
    EXPECT_EQ(Keep(src, "Main"), "<invalid>\nerror: entry point 'Main' not found");
    // Differs from both declared names only in case, so a comparison that ignored case would
    // wrongly find main.
    EXPECT_EQ(Keep(src, "MAIN"), "<invalid>\nerror: entry point 'MAIN' not found");
}

TEST_F(SingleEntryPointTest, KeepsTheCalleesInOrderAndMovesTheEntryPointLast) {
    auto* src = R"(
@compute @workgroup_size(1)
fn a() {
  a_only();
  helper();
}

fn helper() {
}

fn a_only() {
  helper();
}

fn b_only() {
}

@fragment
fn b() {
  b_only();
  helper();
}
)";
    // helper comes before a_only because the source declares them so, although a calls a_only
    // first. The entry point a was declared first and is now last.
    auto* expect = R"(fn helper() {
}

fn a_only() {
  helper();
}

@compute @workgroup_size(1)
fn a() {
  a_only();
  helper();
}
)";
    EXPECT_EQ(Keep(src, "a"), expect);

    // The same source reduced to the other entry point: helper is shared and stays again, while
    // a_only goes along with a.
    auto* expect_b = R"(fn helper() {
}

fn b_only() {
}

@fragment
fn b() {
  b_only();
  helper();
}
)";
    EXPECT_EQ(Keep(src, "b"), expect_b);
}

// through_call is named only in helper, so it stays only if references are followed through calls.
// b_only is used, but by the other entry point, and unused by neither.
TEST_F(SingleEntryPointTest, KeepsTheVariablesTheEntryPointUsesDirectlyOrThroughCalls) {
    auto* src = R"(
var<private> direct : i32;

var<private> through_call : i32;

var<private> b_only : i32;

@group(0) @binding(0) var<uniform> unused : vec4<f32>;

fn helper() {
  through_call = 1;
}

@compute @workgroup_size(1)
fn a() {
  direct = 2;
  helper();
}

@compute @workgroup_size(1)
fn b() {
  b_only = 3;
}
)";
    auto* expect = R"(var<private> direct : i32;

var<private> through_call : i32;

fn helper() {
  through_call = 1;
}

@compute @workgroup_size(1)
fn a() {
  direct = 2;
  helper();
}
)";
    EXPECT_EQ(Keep(src, "a"), expect);
}

// with_id must come out with its single @id(7), and implicit_b must gain an attribute. The second
// entry point uses the remaining overrides, which shows that use elsewhere does not keep them.
TEST_F(SingleEntryPointTest, OverridesThatStayKeepTheirIds) {
    auto* src = R"(
@id(7) override with_id : i32 = 1;

override implicit_a : i32 = 2;

override implicit_b : f32;

override unused : u32 = 3u;

@compute @workgroup_size(1)
fn main() {
  _ = with_id;
  _ = implicit_b;
}

@compute @workgroup_size(1)
fn other() {
  _ = implicit_a;
  _ = unused;
}
)";
    // The resolver gives the overrides without an id the free ids in declaration order: 0 to
    // implicit_a, 1 to implicit_b. Without implicit_a, implicit_b would get 0 when resolved
    // again, so it takes its id along.
    auto* expect = R"(@id(7) override with_id : i32 = 1;

@id(1) override implicit_b : f32;

@compute @workgroup_size(1)
fn main() {
  _ = with_id;
  _ = implicit_b;
}
)";
    EXPECT_EQ(Keep(src, "main"), expect);
}

// main never names n; it reaches it only through the type of w, whose size is n. That keeps n and
// UsesN, and n takes along its implicit id 0. m belongs to the other entry point, so it goes, and
// UsesM with it, while Constant stays because its size is a literal.
TEST_F(SingleEntryPointTest, DeclarationsKeptRegardlessOfUse) {
    auto* src = R"(
enable f16;

diagnostic(off, derivative_uniformity);

const unused_const = 1;

const_assert (unused_const == 1);

struct Unused {
  a : i32,
}

alias Constant = array<i32, 4>;

override n : i32 = 4;

override m : i32 = 8;

alias UsesN = array<i32, n>;

alias UsesM = array<i32, (m * 2)>;

var<workgroup> w : UsesN;

@compute @workgroup_size(1)
fn main() {
  _ = w[0];
}

@compute @workgroup_size(1)
fn other() {
  _ = m;
}
)";
    auto* expect = R"(enable f16;
diagnostic(off, derivative_uniformity);

const unused_const = 1;

const_assert (unused_const == 1);

struct Unused {
  a : i32,
}

alias Constant = array<i32, 4>;

@id(0) override n : i32 = 4;

alias UsesN = array<i32, n>;

var<workgroup> w : UsesN;

@compute @workgroup_size(1)
fn main() {
  _ = w[0];
}
)";
    EXPECT_EQ(Keep(src, "main"), expect);
}

}  // namespace
}  // namespace kest::ast::transform
