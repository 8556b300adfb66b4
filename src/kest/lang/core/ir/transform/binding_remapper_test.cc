// Tests of ir::transform::BindingRemapper.

#include "kest/lang/core/ir/transform/binding_remapper.h"

#include <optional>
#include <utility>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

using BindingRemapperTest = TransformTest;

/// Adds a module-scope uniform variable at (group, binding).
Var* Resource(TransformTest& t, const char* name, uint32_t group, uint32_t binding) {
    Var* var = nullptr;
    t.b.Append(t.mod.root_block, [&] {
        var = t.b.Var(name, t.ty_ptr(core::AddressSpace::kUniform, t.ty_i32()));
        var->SetBindingPoint(group, binding);
    });
    return var;
}

struct RemapCase {
    // Used as the suffix of the generated test's name, so it must be unique within the table and
    // hold only characters that GoogleTest accepts there.
    const char* name;
    BindingMap map;
    /// The binding points of the variables before the pass, and what they are after it.
    std::vector<std::pair<BindingPoint, BindingPoint>> vars;
};

class BindingRemapperTableTest : public TransformTest,
                                 public testing::WithParamInterface<RemapCase> {};

TEST_P(BindingRemapperTableTest, MovesEachVariableOnce) {
    const RemapCase& c = GetParam();
    std::vector<Var*> vars;
    for (auto& [before, after] : c.vars) {
        // All variables are named "v"; the checks below go by pointer and by position in `vars`,
        // not by name.
        vars.push_back(Resource(*this, "v", before.group, before.binding));
    }
    // Every variable exists before this single run, so an entry that sends one variable to
    // another's old point would reveal a second lookup.
    ASSERT_EQ(BindingRemapper(mod, c.map), Success);
    for (size_t i = 0; i < vars.size(); i++) {
        // Stops the test before the next line dereferences an empty optional.
        ASSERT_TRUE(vars[i]->BindingPoint().has_value());
        EXPECT_EQ(*vars[i]->BindingPoint(), c.vars[i].second) << "variable " << i;
    }
    ExpectValid();
}

// In NoChains the variable at (0, 0) stops at (0, 1), although (0, 1) is itself a key that leads
// to (0, 2). Swap exchanges two points through entries that lead to each other. In GroupMatters
// both variables have binding 0, and only the one in group 1 moves.
INSTANTIATE_TEST_SUITE_P(
    Maps,
    BindingRemapperTableTest,
    testing::Values(
        RemapCase{"Empty", {}, {{{0, 0}, {0, 0}}, {{1, 2}, {1, 2}}}},
        RemapCase{"OneEntry", {{{0, 0}, {1, 2}}}, {{{0, 0}, {1, 2}}, {{0, 1}, {0, 1}}}},
        RemapCase{"NoChains",
                  {{{0, 0}, {0, 1}}, {{0, 1}, {0, 2}}},
                  {{{0, 0}, {0, 1}}, {{0, 1}, {0, 2}}}},
        RemapCase{"Swap",
                  {{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}},
                  {{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}}},
        RemapCase{"GroupMatters", {{{1, 0}, {3, 3}}}, {{{0, 0}, {0, 0}}, {{1, 0}, {3, 3}}}}),
    [](const testing::TestParamInfo<RemapCase>& info) { return info.param.name; });

TEST_F(BindingRemapperTest, VariablesWithoutBindingPointAndFunctionVariablesStay) {
    Var* priv = nullptr;
    b.Append(mod.root_block, [&] {
        priv = b.Var("p", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
        b.Var("w", ty_ptr(core::AddressSpace::kWorkgroup, ty_i32()));
    });
    Var* res = Resource(*this, "r", 0, 0);
    Function* f = b.Function("f", ty_void());
    // Declared inside a function body, so the pass, which walks only the root block, does not
    // reach it.
    Var* local = nullptr;
    b.Append(f->Block(), [&] {
        local = b.Var("l", ty_function_ptr(ty_i32()));
        b.Return(f);
    });
    const std::string before = Str();
    ASSERT_EQ(BindingRemapper(mod, {{{0, 0}, {4, 5}}}), Success);
    EXPECT_FALSE(priv->BindingPoint().has_value());
    EXPECT_FALSE(local->BindingPoint().has_value());
    EXPECT_EQ(*res->BindingPoint(), (BindingPoint{4, 5}));
    // The expected text is the old one with a single attribute replaced, so a change anywhere else
    // in the module fails the test too. The first match is the right one because only `r` was
    // given a binding point.
    std::string expected = before;
    const std::string from = "@binding_point(0, 0)";
    const size_t at = expected.find(from);
    // std::string::replace throws when its position is npos, so a missing attribute has to end the
    // test here.
    ASSERT_NE(at, std::string::npos) << before;
    expected.replace(at, from.size(), "@binding_point(4, 5)");
    EXPECT_EQ(Str(), expected);
}

// The map has an entry, so the early return comes from the root block having nothing in it and not
// from an empty map.
TEST_F(BindingRemapperTest, EmptyModule) {
    ASSERT_EQ(BindingRemapper(mod, {{{0, 0}, {1, 1}}}), Success);
    EXPECT_EQ(Str(), "");
}

}  // namespace
}  // namespace kest::core::ir::transform
