// Tests of override-sized array counts: one per variable or expression, never cloned.

#include "kest/lang/wgsl/sem/array_count.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;

// Checks that the type manager hands back one count per override variable or expression node, and
// that cloning a count reports an error and gives null. The tests build their variables and
// expressions with the fixture's ProgramBuilder, and take the counts from that same builder's type
// manager. Uniqueness is seen through the pointers Get returns, while equality across the two
// count classes is asked of Equals directly.
class SemArrayCountTest : public testing::Test {
  protected:
    // Each call creates a new variable, even for a name used before, so a test that wants the same
    // count twice has to keep the pointer.
    const GlobalVariable* Override(const char* name) {
        auto* declaration =
            b.create<ast::Override>(Source{}, b.Ident(Source{}, name), ast::Type{},
                                    /* initializer */ nullptr, VectorRef<const ast::Attribute*>{});
        return b.create<GlobalVariable>(declaration, b.Types().GetU32(), EvaluationStage::kOverride,
                                        core::AddressSpace::kUndefined, core::Access::kUndefined,
                                        nullptr, std::nullopt, std::nullopt, std::nullopt);
    }

    ProgramBuilder b;
};

TEST_F(SemArrayCountTest, CountsAreUniquePerVariableOrExpression) {
    const GlobalVariable* n = Override("N");
    const GlobalVariable* m = Override("M");
    core::type::Manager& types = b.Types();
    auto* count_n = types.Get<NamedOverrideArrayCount>(n);
    // Both counts carry the hash of their class, so it is Equals that finds the existing node for
    // `n` and keeps `m` apart.
    EXPECT_EQ(types.Get<NamedOverrideArrayCount>(n), count_n);
    EXPECT_NE(types.Get<NamedOverrideArrayCount>(m), count_n);
    EXPECT_EQ(count_n->Variable(), n);
    EXPECT_EQ(count_n->FriendlyName(), "N");

    // This expression also names N, yet its count is keyed by the expression node and has to
    // differ from count_n.
    auto* expr = b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "N")), types.GetU32(),
                                           EvaluationStage::kOverride, nullptr, nullptr, false);
    auto* count_expr = types.Get<UnnamedOverrideArrayCount>(expr);
    EXPECT_EQ(types.Get<UnnamedOverrideArrayCount>(expr), count_expr);
    EXPECT_EQ(count_expr->FriendlyName(), "[unnamed override-expression]");
    // Both directions are checked because each class has its own Equals, with its own cast.
    EXPECT_FALSE(count_expr->Equals(*count_n));
    EXPECT_FALSE(count_n->Equals(*count_expr));
}

TEST_F(SemArrayCountTest, CountsCannotBeCloned) {
    auto* named = b.Types().Get<NamedOverrideArrayCount>(Override("N"));
    auto* expr = b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "e")), b.Types().GetU32(),
                                           EvaluationStage::kOverride, nullptr, nullptr, false);
    auto* unnamed = b.Types().Get<UnnamedOverrideArrayCount>(expr);
    core::type::CloneContext ctx;
    // The capture has to exist before the Clone calls, so that their errors are collected and the
    // null results can be examined.
    ICECaptureForTesting ice;
    EXPECT_EQ(named->Clone(ctx), nullptr);
    EXPECT_EQ(unnamed->Clone(ctx), nullptr);
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{"Named override array count clone not available",
                                        "Unnamed override array count clone not available"}));
}

}  // namespace
}  // namespace kest::sem
