// Enable and diagnostic directives, diagnostic controls and rule names.

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class DirectiveTest : public AstTest {
  protected:
    const DiagnosticRuleName* Rule(std::string_view name) {
        return b.create<DiagnosticRuleName>(b.Ident(Source{}, name));
    }
    const DiagnosticRuleName* Rule(std::string_view category, std::string_view name) {
        return b.create<DiagnosticRuleName>(b.Ident(Source{}, category), b.Ident(Source{}, name));
    }

    Builder dst;
};

TEST_F(DirectiveTest, RuleNameText) {
    EXPECT_EQ(Rule("derivative_uniformity")->String(), "derivative_uniformity");
    EXPECT_EQ(Rule("brisalin", "unreachable_code")->String(), "brisalin.unreachable_code");
}

TEST_F(DirectiveTest, RuleNameCloneKeepsItsCategoryOrNone) {
    CloneContext ctx(&dst, b.ID());
    auto* with = ctx.Clone(Rule("brisalin", "unreachable_code"));
    ASSERT_NE(with->category, nullptr);
    EXPECT_EQ(with->String(), "brisalin.unreachable_code");
    // The name is cloned before the category.
    EXPECT_LT(with->name->node_id.value, with->category->node_id.value);
    auto* without = ctx.Clone(Rule("derivative_uniformity"));
    EXPECT_EQ(without->category, nullptr);
    EXPECT_EQ(without->String(), "derivative_uniformity");
}

TEST_F(DirectiveTest, RuleNameChecks) {
    b.create<DiagnosticRuleName>(static_cast<const Identifier*>(nullptr));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(name != nullptr)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/diagnostic_rule_name.cc");
    ice.Reset();
    b.create<DiagnosticRuleName>(b.Ident(Source{}, "c", Name("f32")),
                                 b.Ident(Source{}, "n", Name("f32")));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!name->Is<TemplatedIdentifier>())",
                                      "KEST_ASSERT(!category->Is<TemplatedIdentifier>())"));
    ice.Reset();
    Builder other;
    b.create<DiagnosticRuleName>(other.Ident(Source{}, "c"), b.Ident(Source{}, "n"));
    EXPECT_THAT(Errors(),
                ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(category, generation_id)"));
}

TEST_F(DirectiveTest, DirectiveWithoutRuleIsReportedOnEveryCopy) {
    auto* directive = b.DiagnosticDirective(
        Source{}, DiagnosticControl(wgsl::DiagnosticSeverity::kError, nullptr));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(rule != nullptr)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/diagnostic_control.cc");
    ice.Reset();
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(directive);
    EXPECT_EQ(copy->control.rule_name, nullptr);
    EXPECT_EQ(copy->control.severity, wgsl::DiagnosticSeverity::kError);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(rule != nullptr)"));
}

TEST_F(DirectiveTest, DirectiveCloneCopiesItsControl) {
    auto* directive = b.DiagnosticDirective(
        At(1, 1, 5),
        DiagnosticControl(wgsl::DiagnosticSeverity::kInfo, Rule("derivative_uniformity")));
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(directive);
    EXPECT_EQ(copy->control.severity, wgsl::DiagnosticSeverity::kInfo);
    EXPECT_EQ(copy->control.rule_name->String(), "derivative_uniformity");
    EXPECT_EQ(copy->control.rule_name->generation_id, dst.ID());
    EXPECT_EQ(copy->source.range, At(1, 1, 5).range);
}

TEST_F(DirectiveTest, EnableListsItsExtensions) {
    auto* f16 = b.Extension(Source{}, wgsl::Extension::kF16);
    auto* again = b.Extension(Source{}, wgsl::Extension::kF16);
    auto* enable = b.create<Enable>(Vector<const ast::Extension*, 2>{f16, again});
    EXPECT_THAT(Elements(enable->extensions), ElementsAre(f16, again));
    EXPECT_TRUE(enable->HasExtension(wgsl::Extension::kF16));
    EXPECT_FALSE(enable->HasExtension(wgsl::Extension::kBrisalinExperimentalSubgroups));
    auto* empty = b.create<Enable>(VectorRef<const ast::Extension*>{});
    EXPECT_FALSE(empty->HasExtension(wgsl::Extension::kF16));
    EXPECT_THAT(Errors(), IsEmpty());

    CloneContext ctx(&dst, b.ID());
    ctx.Remove(enable->extensions, again);
    auto* copy = ctx.Clone(enable);
    ASSERT_EQ(copy->extensions.Length(), 1u);
    EXPECT_EQ(copy->extensions[0]->name, wgsl::Extension::kF16);
}

}  // namespace
}  // namespace kest::ast
