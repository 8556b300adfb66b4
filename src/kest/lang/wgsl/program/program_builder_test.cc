// Tests of ProgramBuilder: node numbering, generations, moves, wrapping and cloning symbols.

#include "kest/lang/wgsl/program/program_builder.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

using core::EvaluationStage;

constexpr char kBuilderMoved[] = "Attempting to use Builder after it has been moved";
// The texts differ by class: accessors inherited from ast::Builder raise the first, those declared
// in ProgramBuilder the second.
constexpr char kProgramBuilderMoved[] = "Attempting to use ProgramBuilder after it has been moved";

// Stands in for the resolver: makes an f32 runtime value for the expression and links the two in
// the semantic table, which is where TypeOf looks. The node lives in the builder's semantic arena,
// so the returned pointer stays good when that arena moves to another builder.
const sem::ValueExpression* AddValue(ProgramBuilder& b, const ast::Expression* expr) {
    auto* value = b.create<sem::ValueExpression>(
        expr, b.Types().GetF32(), EvaluationStage::kRuntime, nullptr, nullptr, false);
    b.Sem().Add(expr, value);
    return value;
}

TEST(ProgramBuilderTest, AFreshBuilderIsValidAndNumbersNodesAfterItsModule) {
    ProgramBuilder b;
    EXPECT_TRUE(b.IsValid());
    // The module takes id 0, so the first node made by the test gets 1.
    EXPECT_EQ(b.AST()->node_id.value, 0u);
    EXPECT_EQ(b.Ident(Source{}, "a")->node_id.value, 1u);
    EXPECT_EQ(b.Sem().Generation(), b.ID());
    b.Diagnostics().AddError(diag::System::Resolver, "bad", Source{});
    // Validity follows the diagnostics: one error is enough to turn it off.
    EXPECT_FALSE(b.IsValid());
}

TEST(ProgramBuilderTest, ConsecutiveBuildersHaveConsecutiveGenerations) {
    ProgramBuilder first;
    ProgramBuilder second;
    // Holds only while nothing else in the process takes a generation between the two
    // constructions.
    EXPECT_EQ(second.ID().Value(), first.ID().Value() + 1);
}

TEST(ProgramBuilderTest, CreatePutsEachKindOfNodeInItsOwnPlace) {
    ProgramBuilder b;
    auto* expr = b.create<ast::IdentifierExpression>(Source{}, b.Ident(Source{}, "x"));
    EXPECT_EQ(b.ASTNodes().Count(), 3u);  // The module, the identifier, the expression.
    auto* value = b.create<sem::ValueExpression>(
        expr, b.Types().GetF32(), EvaluationStage::kRuntime, nullptr, nullptr, false);
    // The f32 type passed to the node lives in the type manager, so it does not count here and the
    // arena holds just the value.
    EXPECT_EQ(b.SemNodes().Count(), 1u);
    EXPECT_EQ(*b.SemNodes().Objects().begin(), value);
}

TEST(ProgramBuilderTest, AMovedBuilderReportsAndTheNewOneCarriesOn) {
    ProgramBuilder original;
    auto* x = original.Expr(original.Ident(Source{}, "x"));
    const sem::ValueExpression* value = AddValue(original, x);
    original.SetSource(Source{{{3, 4}, {3, 5}}, nullptr});
    const GenerationID id = original.ID();

    ProgramBuilder moved(std::move(original));
    // Starts after the move, so it catches reports from the uses below: none from the new builder,
    // then one for each use of the old one.
    ICECaptureForTesting ice;
    EXPECT_EQ(moved.ID(), id);
    EXPECT_EQ(moved.Sem().Get(x), value);
    EXPECT_EQ(moved.TypeOf(x), moved.Types().GetF32());
    // The source set on the original does not travel with the move; the new builder starts from an
    // empty range.
    EXPECT_EQ(moved.CurrentSource().range, Source::Range{});
    // The node counter does travel. The module is 0, the identifier 1 and the expression x 2, so
    // the next identifier gets 3.
    EXPECT_EQ(moved.Ident(Source{}, "y")->node_id.value, x->node_id.value + 1);
    EXPECT_TRUE(ice.Reports().empty());

    original.Sem();
    original.Types();
    original.Symbols();
    // Each misuse reports once and execution continues. Sem and Types are ProgramBuilder's own
    // accessors, while Symbols comes from ast::Builder, hence the two texts in this order.
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{kProgramBuilderMoved, kProgramBuilderMoved,
                                                        kBuilderMoved}));
}

TEST(ProgramBuilderTest, MoveAssignmentMakesAMovedBuilderUsableAndSelfMoveKeepsIt) {
    ProgramBuilder a;
    auto* x = a.Expr(a.Ident(Source{}, "x"));
    const sem::ValueExpression* value = AddValue(a, x);
    ProgramBuilder b(std::move(a));

    ProgramBuilder c;
    auto* y = c.Expr(c.Ident(Source{}, "y"));
    const sem::ValueExpression* y_value = AddValue(c, y);
    // At this point a is moved from; the assignment gives it the contents of c and makes it usable
    // again.
    a = std::move(c);

    ICECaptureForTesting ice;
    EXPECT_EQ(a.Sem().Get(y), y_value);
    // Refilling a must not disturb b, which took over the first arena and table before that.
    EXPECT_EQ(b.Sem().Get(x), value);

    ProgramBuilder& self = b;
    // Both names mean the same object, so operator= has to return early; moving the members onto
    // themselves could lose the nodes checked next.
    b = std::move(self);
    EXPECT_EQ(b.Sem().Get(x), value);
    EXPECT_EQ(b.TypeOf(x), b.Types().GetF32());
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramBuilderTest, WrapContinuesTheProgramsGeneration) {
    ProgramBuilder source;
    auto* x = source.Expr(source.Ident(Source{}, "x"));
    AddValue(source, x);
    source.AST()->AddGlobalVariable(source.Var(Source{}, "v", core::AddressSpace::kPrivate));
    // A warning, not an error, so the program built from this is still valid.
    source.Diagnostics().AddWarning(diag::System::Resolver, "kept", Source{});
    const core::type::Type* f32 = source.Types().GetF32();
    Program program(std::move(source));
    // Read from the program, because the source builder has been moved from.
    const uint64_t highest = program.MaxNodeID().value;

    ICECaptureForTesting ice;
    ProgramBuilder wrapped = ProgramBuilder::Wrap(program);
    EXPECT_EQ(wrapped.ID(), program.ID());
    // Wrap makes a new module on top of the program's nodes. If the program's highest id were 4,
    // that module would get 5 and the identifier z below 6.
    EXPECT_EQ(wrapped.AST()->node_id.value, highest + 1);
    EXPECT_EQ(wrapped.Ident(Source{}, "z")->node_id.value, highest + 2);
    ASSERT_EQ(wrapped.AST()->global_declarations.Length(), 1u);
    // The same pointer, not an equal copy: wrapping shares the program's declarations.
    EXPECT_EQ(wrapped.AST()->global_declarations[0], program.AST()->global_declarations[0]);
    // Wrap passes just the declaration list, so the new module must sort the variables out of it
    // again.
    EXPECT_EQ(wrapped.AST()->global_variables.Length(), 1u);
    EXPECT_EQ(wrapped.TypeOf(x), f32);
    // The program's types are found, not made again; new names do not take the program's.
    EXPECT_EQ(wrapped.Types().GetF32(), f32);
    // New has to avoid a name the program already uses, while Register below returns the existing
    // symbol for it.
    EXPECT_NE(wrapped.Symbols().New("v").Name(), "v");
    EXPECT_EQ(wrapped.Symbols().Register("x"), program.Symbols().Find("x"));
    ASSERT_EQ(wrapped.Diagnostics().Count(), 1u);
    EXPECT_EQ(wrapped.Diagnostics().begin()->message, "kept");
    EXPECT_TRUE(ice.Reports().empty());

    // What the wrapping builder adds is its own.
    const core::type::Type* vec = wrapped.Types().GetVec3(f32);
    // The vector type was made in the wrapping builder, so a lookup in the program finds nothing:
    // additions do not flow back.
    EXPECT_EQ(program.Types().Find<core::type::Vector>(f32, 3u), nullptr);
    // The new program still reaches into the first one for x and its type, so program has to
    // outlive it.
    Program next(std::move(wrapped));
    EXPECT_EQ(next.TypeOf(x), f32);
    EXPECT_EQ(next.Types().Find<core::type::Vector>(f32, 3u), vec);
}

TEST(ProgramBuilderTest, CloningRegistersEverySymbolOfTheSource) {
    ProgramBuilder source;
    // No node uses this name, so copying the tree alone would not bring it along.
    source.Symbols().Register("never_used");
    source.AST()->AddGlobalVariable(source.Var(Source{}, "v", core::AddressSpace::kPrivate));
    Program program(std::move(source));

    ProgramBuilder with;
    {
        // The constructor registers the source's symbols, before Clone copies the first
        // declaration.
        program::CloneContext ctx(&with, &program, /* auto_clone_symbols */ true);
        ctx.Clone();
    }
    EXPECT_TRUE(with.Symbols().Find("never_used").IsValid());
    ASSERT_EQ(with.AST()->global_declarations.Length(), 1u);
    // The copied variable belongs to the destination's generation, unlike a wrapped one, which
    // keeps the program's.
    EXPECT_EQ(with.AST()->global_declarations[0]->generation_id, with.ID());

    ProgramBuilder without;
    {
        program::CloneContext ctx(&without, &program, /* auto_clone_symbols */ false);
        ctx.Clone();
    }
    EXPECT_FALSE(without.Symbols().Find("never_used").IsValid());
    // The name v still arrives without the up-front registration, because copying the variable
    // that uses it clones its symbol.
    EXPECT_TRUE(without.Symbols().Find("v").IsValid());
}

}  // namespace
}  // namespace kest
