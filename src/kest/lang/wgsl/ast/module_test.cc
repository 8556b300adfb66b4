// Tests of ast::Module: kind lists, additions in source order, copies and type lookup.

#include "kest/lang/wgsl/ast/module.h"

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/var.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Checks that the kind lists and the source-order list of a module agree however the declarations
// came in: by constructor, by the Add operations or by a copy into a second builder. The fixture
// makes small declarations in the builder b, and each test then compares node pointers. Failed
// checks in the code under test are gathered as reports, so a test can expect an exact set of them
// or none, and go on afterwards.
class ModuleTest : public AstTest {
  protected:
    const ast::Struct* MakeStruct(std::string_view name) {
        return b.Struct(Source{}, b.Ident(Source{}, name), {});
    }
    // Takes the builder as a parameter so that a test can make a function belonging to another
    // generation than b's.
    const Function* MakeFunction(Builder& builder, std::string_view name) {
        return builder.create<Function>(builder.Ident(Source{}, name),
                                        VectorRef<const Parameter*>{}, Type{},
                                        builder.Block(Source{}, {}), VectorRef<const Attribute*>{},
                                        VectorRef<const Attribute*>{});
    }
    const Function* MakeFunction(std::string_view name) { return MakeFunction(b, name); }
    const ast::Enable* MakeEnable() {
        return b.create<ast::Enable>(
            Vector<const ast::Extension*, 1>{b.Extension(Source{}, wgsl::Extension::kF16)});
    }
};

TEST_F(ModuleTest, ConstructorSortsTheDeclarationsByKind) {
    auto* s = MakeStruct("S");
    auto* f = MakeFunction("f");
    auto* e = MakeEnable();
    // The null between the structure and the function shows that sorting goes on past it, and that
    // the constructor makes no report of it.
    auto* module = b.create<Module>(Vector<const Node*, 4>{s, nullptr, f, e});
    EXPECT_THAT(Elements(module->global_declarations), ElementsAre(s, nullptr, f, e));
    EXPECT_THAT(Elements(module->type_decls), ElementsAre(s));
    EXPECT_THAT(Elements(module->functions), ElementsAre(f));
    EXPECT_THAT(Elements(module->enables), ElementsAre(e));
    EXPECT_TRUE(module->global_variables.IsEmpty());
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ModuleTest, AddOperationsKeepSourceOrder) {
    Module* module = b.AST();
    auto* f1 = MakeFunction("f1");
    auto* t = MakeStruct("T");
    auto* f2 = MakeFunction("f2");
    // A type stands between the two functions, so a list grouped by kind would not pass for source
    // order.
    module->AddFunction(f1);
    module->AddTypeDecl(t);
    module->AddFunction(f2);
    EXPECT_THAT(Elements(module->global_declarations), ElementsAre(f1, t, f2));
    EXPECT_THAT(Elements(module->functions), ElementsAre(f1, f2));
    EXPECT_THAT(Elements(module->type_decls), ElementsAre(t));
}

TEST_F(ModuleTest, AddOperationsReportNullAndStrangers) {
    Builder other;
    Module* module = b.AST();
    // Null sets off the first assert only, as the generation check is silent on it. With the one
    // report for the stranger that makes two in all.
    module->AddFunction(nullptr);
    module->AddFunction(MakeFunction(other, "g"));
    EXPECT_THAT(Errors(),
                ElementsAre("KEST_ASSERT(func)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(func, generation_id)"));
    // The null is dropped; the stranger is added all the same.
    EXPECT_EQ(module->functions.Length(), 1u);
    EXPECT_EQ(module->global_declarations.Length(), 1u);
    // A report names the file where the assert stands, not that of the caller.
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/module.cc");
}

TEST_F(ModuleTest, DeclarationOfNoKindIsReported) {
    // A statement is a Node, so it can be passed in, but it matches none of the kinds a module
    // sorts.
    auto* stmt = b.Return(Source{});
    auto* module = b.create<Module>(Vector<const Node*, 1>{stmt});
    EXPECT_THAT(Errors(), ElementsAre("Unknown global declaration type"));
    EXPECT_THAT(Elements(module->global_declarations), ElementsAre(stmt));

    // And again on every copy.
    ice.Reset();
    Builder dst;
    CloneContext ctx(&dst, b.ID());
    // Copy sorts the cloned list afresh, so the statement meets the same check a second time, now
    // in the destination.
    dst.AST()->Copy(ctx, module);
    EXPECT_THAT(Errors(), ElementsAre("Unknown global declaration type"));
    EXPECT_EQ(dst.AST()->global_declarations.Length(), 1u);

    // Drops the copy's report, so the next expectation sees only the one from
    // AddGlobalDeclaration.
    ice.Reset();
    b.AST()->AddGlobalDeclaration(stmt);
    EXPECT_THAT(Errors(), ElementsAre("Unknown global declaration type"));
    EXPECT_THAT(Elements(b.AST()->global_declarations), ElementsAre(stmt));
}

TEST_F(ModuleTest, EveryKindListFillsFromGlobalDeclarations) {
    Module* module = b.AST();
    auto* alias = b.create<Alias>(b.Ident(Source{}, "A"), Named("f32"));
    auto* func = MakeFunction("f");
    auto* var = b.Var(Source{}, "v", Named("f32"));
    DiagnosticControl control(
        wgsl::DiagnosticSeverity::kOff,
        b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity));
    auto* directive = b.DiagnosticDirective(Source{}, control);
    auto* enable = MakeEnable();
    auto* assertion = b.create<ConstAssert>(b.Literal(Source{}, true));
    // One declaration for each branch of the sorting. The casts give the braced list a single
    // element type, since the pointers are of different classes.
    for (const Node* decl :
         {static_cast<const Node*>(alias), static_cast<const Node*>(func),
          static_cast<const Node*>(var), static_cast<const Node*>(directive),
          static_cast<const Node*>(enable), static_cast<const Node*>(assertion)}) {
        module->AddGlobalDeclaration(decl);
    }
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Elements(module->type_decls), ElementsAre(alias));
    EXPECT_THAT(Elements(module->functions), ElementsAre(func));
    EXPECT_THAT(Elements(module->global_variables), ElementsAre(var));
    EXPECT_THAT(Elements(module->diagnostic_directives), ElementsAre(directive));
    EXPECT_THAT(Elements(module->enables), ElementsAre(enable));
    EXPECT_THAT(Elements(module->const_asserts), ElementsAre(assertion));
    EXPECT_EQ(module->global_declarations.Length(), 6u);
}

TEST_F(ModuleTest, CopyAppendsAfterWhatTheModuleHolds) {
    b.AST()->AddTypeDecl(MakeStruct("S"));
    b.AST()->AddConstAssert(b.create<ConstAssert>(b.Literal(Source{}, true)));
    b.AST()->AddFunction(MakeFunction("f"));

    Builder dst;
    // Put in the destination before the copy, this type shows that old entries stay in front and
    // are not sorted in twice.
    auto* kept = dst.Struct(Source{}, dst.Ident(Source{}, "Kept"), {});
    dst.AST()->AddTypeDecl(kept);
    CloneContext ctx(&dst, b.ID());
    dst.AST()->Copy(ctx, b.AST());
    const Module* out = dst.AST();
    // One declaration kept and three copied.
    ASSERT_EQ(out->global_declarations.Length(), 4u);
    EXPECT_EQ(out->global_declarations[0], kept);
    // Each kind list holds each declaration once, in the order of the global declarations.
    ASSERT_EQ(out->type_decls.Length(), 2u);
    EXPECT_EQ(out->type_decls[0], kept);
    // Compares pointers: the kind list must hold the very clone that stands in
    // global_declarations, not a second one.
    EXPECT_EQ(out->type_decls[1], out->global_declarations[1]);
    ASSERT_EQ(out->const_asserts.Length(), 1u);
    EXPECT_EQ(out->const_asserts[0], out->global_declarations[2]);
    ASSERT_EQ(out->functions.Length(), 1u);
    EXPECT_EQ(out->functions[0], out->global_declarations[3]);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ModuleTest, CopyReportsANullDeclaration) {
    // The null comes first, so the structure is sorted only if the copy carries on after its
    // report.
    auto* module = b.create<Module>(Vector<const Node*, 2>{nullptr, MakeStruct("S")});
    Builder dst;
    CloneContext ctx(&dst, b.ID());
    dst.AST()->Copy(ctx, module);
    // A single report, made by Copy; constructing the source module with a null made none.
    EXPECT_THAT(Errors(), ElementsAre("src global declaration was nullptr"));
    EXPECT_EQ(dst.AST()->global_declarations.Length(), 2u);
    EXPECT_EQ(dst.AST()->type_decls.Length(), 1u);
}

TEST_F(ModuleTest, CloneOfAModuleCarriesTheDestinationsCurrentSource) {
    b.AST()->AddFunction(MakeFunction("f"));
    Builder dst;
    // Set before the clone, because the new module takes the builder's source at the moment it is
    // created.
    dst.SetSource(At(9, 1, 2));
    CloneContext ctx(&dst, b.ID());
    const Module* copy = ctx.Clone(static_cast<const Module*>(b.AST()));
    ASSERT_NE(copy, nullptr);
    // Cloning makes a separate module and leaves the destination's root alone, unlike a direct
    // call of Copy on that root.
    EXPECT_NE(copy, dst.AST());
    EXPECT_EQ(copy->source.range, At(9, 1, 2).range);
    EXPECT_EQ(copy->functions.Length(), 1u);
}

TEST_F(ModuleTest, LookupTypeFindsTheFirstOfAName) {
    auto* first = MakeStruct("S");
    auto* second = MakeStruct("S");
    b.AST()->AddTypeDecl(first);
    b.AST()->AddTypeDecl(second);
    // Registering a name again yields the symbol its identifiers already carry, so the lookup can
    // match by symbol.
    EXPECT_EQ(b.AST()->LookupType(b.Symbols().Register("S")), first);
    // The name T has a symbol by now, but no type declares it.
    EXPECT_EQ(b.AST()->LookupType(b.Symbols().Register("T")), nullptr);
}

}  // namespace
}  // namespace kest::ast
