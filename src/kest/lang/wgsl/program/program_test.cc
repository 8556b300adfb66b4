// Tests of Program: building from a builder, validity, type queries, moves, files and cloning.

#include "kest/lang/wgsl/program/program.h"

#include <memory>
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
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

using core::EvaluationStage;

// Checks what a Program takes over from the builder it is made of, when it counts as valid, and
// what keeps its nodes, types and source files alive. Several tests start from Resolved, whose
// builder is moved into a Program while its raw node pointers stay behind as keys for TypeOf and
// for comparing addresses. Uses after a move are observed through ICECaptureForTesting, and the
// recorded messages must equal the strings below, so a reworded assertion has to be changed here
// too. Where a capture is opened or reset matters: it holds only the reports raised from that
// point on.
constexpr char kProgramMoved[] = "KEST_ASSERT(!moved_)";
constexpr char kBuilderMoved[] = "Attempting to use Builder after it has been moved";
constexpr char kProgramBuilderMoved[] = "Attempting to use ProgramBuilder after it has been moved";

/// A builder with a module-scope variable `v` of type f32, initialised with `x`, and semantic
/// nodes for the variable, its initializer and its type name.
struct Resolved {
    // No resolver runs here: the semantic nodes are added by hand, and the `x` of the initializer
    // names no declaration. Each expression node must exist before the variable that refers to it,
    // and each AST node before its semantic node.
    Resolved() {
        f32_name = b.Expr(b.Ident(Source{}, "f32"));
        x = b.Expr(b.Ident(Source{}, "x"));
        var = b.Var(Source{}, "v", ast::Type{f32_name}, core::AddressSpace::kPrivate, x);
        b.AST()->AddGlobalVariable(var);
        const core::type::Type* f32 = b.Types().GetF32();
        b.Sem().Add(f32_name, b.create<sem::TypeExpression>(f32_name, nullptr, f32));
        b.Sem().Add(x, b.create<sem::ValueExpression>(x, f32, EvaluationStage::kRuntime, nullptr,
                                                      nullptr, false));
        b.Sem().Add(var, b.create<sem::GlobalVariable>(var, f32, EvaluationStage::kRuntime,
                                                       core::AddressSpace::kPrivate,
                                                       core::Access::kReadWrite, nullptr,
                                                       std::nullopt, std::nullopt, std::nullopt));
    }

    ProgramBuilder b;
    // These point at nodes that the builder allocated. They stay usable after `b` is moved into a
    // Program, but then last only as long as the program that holds the nodes.
    const ast::IdentifierExpression* f32_name = nullptr;
    const ast::IdentifierExpression* x = nullptr;
    const ast::Var* var = nullptr;
};

TEST(ProgramTest, ADefaultProgramIsEmptyAndInvalid) {
    // Opened before the program is made, so a report from the default constructor would be caught
    // as well.
    ICECaptureForTesting ice;
    Program program;
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(program.ID(), GenerationID{});
    EXPECT_EQ(program.AST(), nullptr);
    EXPECT_EQ(program.Diagnostics().Count(), 0u);
    // The cast picks the expression overload, as a bare nullptr would fit the variable and type
    // declaration overloads equally well.
    EXPECT_EQ(program.TypeOf(static_cast<const ast::Expression*>(nullptr)), nullptr);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramTest, ValidityFollowsTheBuildersErrors) {
    {
        ProgramBuilder b;
        // A warning is carried into the program but does not make it invalid; the second block
        // differs only in severity.
        b.Diagnostics().AddWarning(diag::System::Resolver, "just a warning", Source{});
        Program program(std::move(b));
        EXPECT_TRUE(program.IsValid());
        ASSERT_EQ(program.Diagnostics().Count(), 1u);
        EXPECT_EQ(program.Diagnostics().begin()->message, "just a warning");
    }
    {
        ProgramBuilder b;
        b.Diagnostics().AddError(diag::System::Resolver, "an error", Source{});
        Program program(std::move(b));
        EXPECT_FALSE(program.IsValid());
        ASSERT_EQ(program.Diagnostics().Count(), 1u);
        EXPECT_EQ(program.Diagnostics().begin()->message, "an error");
        EXPECT_EQ(program.Diagnostics().ErrorCount(), 1u);
    }
}

TEST(ProgramTest, BuildingTakesOverTheBuildersContents) {
    Resolved r;
    // The ID, last node ID and node count are read before the move, because the builder reports an
    // internal error when used afterwards.
    const GenerationID id = r.b.ID();
    const ast::NodeID last = r.b.LastAllocatedNodeID();
    const size_t node_count = r.b.ASTNodes().Count();
    Program program(std::move(r.b));

    EXPECT_EQ(program.ID(), id);
    EXPECT_EQ(program.MaxNodeID(), last);
    EXPECT_EQ(program.ASTNodes().Count(), node_count);
    // One semantic node each for the type name, the initializer and the variable.
    EXPECT_EQ(program.SemNodes().Count(), 3u);
    ASSERT_NE(program.AST(), nullptr);
    ASSERT_EQ(program.AST()->global_declarations.Length(), 1u);
    // Compares addresses: the program holds the very node the builder made, not a copy of it.
    EXPECT_EQ(program.AST()->global_declarations[0], r.var);
    EXPECT_EQ(program.TypeOf(r.x), program.Types().Find<core::type::F32>());
    // Find could come back null, and two nulls would satisfy the comparison above, so the type is
    // also required to exist.
    EXPECT_NE(program.TypeOf(r.x), nullptr);
    EXPECT_EQ(program.Symbols().Find("v").Name(), "v");
}

// A builder that made no node and was never asked for its module has not made it yet; the
// program made of it has the module all the same, as its one node.
TEST(ProgramTest, AProgramOfANewBuilderHasItsModule) {
    ICECaptureForTesting ice;
    ProgramBuilder builder;
    const GenerationID id = builder.ID();
    Program program(std::move(builder));

    ASSERT_NE(program.AST(), nullptr);
    EXPECT_EQ(program.AST()->node_id, ast::NodeID{0});
    EXPECT_EQ(program.AST()->generation_id, id);
    EXPECT_EQ(program.ID(), id);
    EXPECT_TRUE(program.AST()->global_declarations.IsEmpty());
    EXPECT_EQ(program.ASTNodes().Count(), 1u);
    EXPECT_EQ(*program.ASTNodes().Objects().begin(), program.AST());
    EXPECT_TRUE(program.IsValid());
    EXPECT_TRUE(ice.Messages().empty());
}

TEST(ProgramTest, AConsumedBuilderReportsEveryUse) {
    Resolved r;
    Program program(std::move(r.b));
    // Opened after the move into the program, which is a proper use and not part of what is
    // checked.
    ICECaptureForTesting ice;
    r.b.Expr(r.b.Ident(Source{}, "late"));
    // Stops the test before messages[0] would be read from an empty list. Only the first message
    // is compared, since this one statement calls the builder twice.
    ASSERT_FALSE(ice.Messages().empty());
    EXPECT_EQ(ice.Messages()[0], kBuilderMoved);
    ice.Reset();
    r.b.Sem();
    // Sem() is guarded by ProgramBuilder itself and so reports a different text from the node
    // creation above, which goes through the Builder guard.
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{kProgramBuilderMoved});

    // The builder kept nothing that the program owns.
    ice.Reset();
    EXPECT_NE(r.b.AST(), program.AST());
}

TEST(ProgramTest, BuildingFromAMovedBuilderReportsEachStepAndGivesAnInvalidProgram) {
    ProgramBuilder a;
    // Leaves `a` moved-from; `b` serves only to receive its contents.
    ProgramBuilder b(std::move(a));
    ICECaptureForTesting ice;
    Program program(std::move(a));
    // Pins both the number and the order of the reports, one for each guarded access while the
    // program is built: three from Builder and four from ProgramBuilder. Adding, removing or
    // reordering such an access in the constructor changes this list.
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{kBuilderMoved, kProgramBuilderMoved, kProgramBuilderMoved,
                                        kProgramBuilderMoved, kBuilderMoved, kProgramBuilderMoved,
                                        kBuilderMoved}));
    // From here on only the queries on the finished program are recorded. Unlike a moved-from
    // program, this one answers without a report.
    ice.Reset();
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(program.AST(), nullptr);
    ASSERT_EQ(program.Diagnostics().Count(), 1u);
    const diag::Diagnostic& error = *program.Diagnostics().begin();
    EXPECT_EQ(error.message, "invalid program generated");
    EXPECT_EQ(error.severity, diag::Severity::Error);
    EXPECT_EQ(error.system, diag::System::Program);
    EXPECT_EQ(error.source.range, Source::Range{});
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramTest, TypeOfAnswersForExpressionsVariablesAndTypes) {
    Resolved r;
    // Gets no semantic node, so its type query has to end in null, without an internal error.
    const ast::IdentifierExpression* unresolved = r.b.Expr(r.b.Ident(Source{}, "y"));
    auto* decl = r.b.Struct(Source{}, r.b.Ident(Source{}, "S"), {});
    const core::type::Type* declared = r.b.Types().GetI32();
    // A type declaration is mapped straight to its type, with no semantic node in between, which
    // is how TypeOf looks it up.
    r.b.Sem().Add(decl, declared);
    Program program(std::move(r.b));

    ICECaptureForTesting ice;
    const core::type::Type* f32 = program.Types().Find<core::type::F32>();
    EXPECT_EQ(program.TypeOf(r.x), f32);
    EXPECT_EQ(program.TypeOf(r.f32_name), f32);
    EXPECT_EQ(program.TypeOf(r.var), f32);
    EXPECT_EQ(program.TypeOf(decl), declared);
    EXPECT_EQ(program.TypeOf(unresolved), nullptr);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramTest, AMovedProgramAnswersAsBeforeAndItsSourceReports) {
    Resolved r;
    Program a(std::move(r.b));
    const GenerationID id = a.ID();
    // Read before the move, so that the comparison below shows the type object itself has kept its
    // address.
    const core::type::Type* type = a.TypeOf(r.x);

    Program b(std::move(a));
    ICECaptureForTesting ice;
    EXPECT_EQ(b.ID(), id);
    EXPECT_EQ(b.TypeOf(r.x), type);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.AST()->global_declarations[0], r.var);
    EXPECT_TRUE(ice.Reports().empty());

    // The results are dropped on purpose; each of the four calls has to add exactly one report,
    // which gives the four equal messages expected below.
    a.ID();
    a.AST();
    a.Diagnostics();
    a.IsValid();
    EXPECT_EQ(ice.Messages(), std::vector<std::string>(4, kProgramMoved));
}

TEST(ProgramTest, MoveAssigningAMovedFromProgramReportsOnce) {
    Resolved r;
    Program a(std::move(r.b));
    Program b(std::move(a));
    Program c;
    ICECaptureForTesting ice;
    // `a` gave its contents to `b` above, so this assignment reads a source that is already
    // moved-from.
    c = std::move(a);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{kProgramMoved});
    // The target is usable: it holds the empty remains.
    ice.Reset();
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.AST(), nullptr);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramTest, MoveAssignmentReplacesTheContentsAndSelfMoveKeepsThem) {
    Resolved first;
    Resolved second;
    Program target(std::move(first.b));
    Program source(std::move(second.b));
    const GenerationID id = source.ID();
    target = std::move(source);

    ICECaptureForTesting ice;
    EXPECT_EQ(target.ID(), id);
    EXPECT_EQ(target.AST()->global_declarations[0], second.var);
    EXPECT_NE(target.TypeOf(second.x), nullptr);

    // Compilers can warn about a direct self-move, so the same object is reached through a
    // reference. An assignment that cleared its target before taking the source would lose
    // everything here.
    Program& self = target;
    target = std::move(self);
    EXPECT_EQ(target.ID(), id);
    EXPECT_TRUE(target.IsValid());
    EXPECT_EQ(target.AST()->global_declarations[0], second.var);
    EXPECT_NE(target.TypeOf(second.x), nullptr);
    EXPECT_TRUE(ice.Reports().empty());

    // A moved-from program that receives a move is usable again.
    Program later(std::move(target));
    target = std::move(later);
    EXPECT_EQ(target.ID(), id);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ProgramTest, AProgramKeepsItsSourceFilesAlive) {
    // Watches the file without owning it, so expired() tells whether any shared owner is left.
    std::weak_ptr<const Source::File> watch;
    // Declared outside the block so that it outlives the builder and the local shared pointer.
    Program program;
    {
        auto file = std::make_shared<const Source::File>("shader.wgsl", "var<private> v : f32;");
        watch = file;
        ProgramBuilder b;
        b.AdoptFile(file);
        // A Source holds only a raw file pointer, so adopting the file is what keeps it alive.
        // Columns count from 1: `var<private>` fills 1 to 12, and the range from 14 to 15 covers
        // the `v`.
        Source source{{{1, 14}, {1, 15}}, file.get()};
        b.Diagnostics().AddWarning(diag::System::Resolver, "look here", source);
        b.AST()->AddGlobalVariable(b.Var(source, "v", core::AddressSpace::kPrivate));
        program = Program(std::move(b));
    }
    // The local pointer and the builder are gone by now, leaving the program as the owner. A
    // failure has to stop the test here, as the lines below would read a destroyed file.
    ASSERT_FALSE(watch.expired());
    const Source& source = program.AST()->global_declarations[0]->source;
    ASSERT_NE(source.file, nullptr);
    EXPECT_EQ(source.file->content.lines[0], "var<private> v : f32;");
    EXPECT_EQ(program.Diagnostics().begin()->source.file, source.file);

    // Copies share the files: their nodes keep the originals' sources.
    Program copy = program.Clone();
    // Destroys the tree that `source` refers to, so that reference must not be used below. The
    // copy alone now keeps the file alive, and clearing it too must release the last owner.
    program = Program();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy.AST()->global_declarations[0]->source.file->path, "shader.wgsl");
    copy = Program();
    EXPECT_TRUE(watch.expired());
}

TEST(ProgramTest, ACloneContextKeepsTheSourceFilesAliveInItsDestination) {
    auto file = std::make_shared<const Source::File>("shader.wgsl", "var<private> v : f32;");
    std::weak_ptr<const Source::File> watch = file;
    // Held by pointer so that the original can be destroyed at a chosen moment, before the
    // transformed program is examined.
    auto original = std::make_unique<Program>([&] {
        ProgramBuilder b;
        b.AdoptFile(std::move(file));
        // `file` was given away on the line before, so the raw pointer is read back from the
        // builder.
        Source source{{{1, 14}, {1, 15}}, b.Files()[0].get()};
        b.AST()->AddGlobalVariable(b.Var(source, "v", core::AddressSpace::kPrivate));
        return Program(std::move(b));
    }());

    // What a transform does: copy through the context into a builder of its own.
    ProgramBuilder b;
    {
        // The context refers to both the builder and the original program, so its scope ends
        // before either is moved or destroyed.
        program::CloneContext ctx(&b, original.get());
        ctx.Clone();
    }
    Program transformed(std::move(b));
    original.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(transformed.AST()->global_declarations[0]->source.file->content.lines[0],
              "var<private> v : f32;");
}

TEST(ProgramTest, CloneCopiesTheTreeIntoANewGenerationWithoutSemantics) {
    Resolved r;
    r.b.AST()->AddGlobalVariable(
        r.b.Var(Source{}, "w", ast::Type{r.b.Expr(r.b.Ident(Source{}, "i32"))}));
    // No node uses this symbol, so copying the tree alone would not bring it into the clone.
    r.b.Symbols().Register("unused");
    Program program(std::move(r.b));

    Program copy = program.Clone();
    // Missing semantic information does not make a program invalid; validity follows the
    // diagnostics, and there are no errors.
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.ID(), program.ID());
    ASSERT_EQ(copy.AST()->global_declarations.Length(), 2u);
    const ast::Node* v = copy.AST()->global_declarations[0];
    const ast::Node* w = copy.AST()->global_declarations[1];
    ASSERT_TRUE(v->Is<ast::Var>());
    ASSERT_TRUE(w->Is<ast::Var>());
    EXPECT_EQ(v->As<ast::Var>()->name->symbol.Name(), "v");
    EXPECT_EQ(w->As<ast::Var>()->name->symbol.Name(), "w");
    EXPECT_EQ(v->generation_id, copy.ID());
    EXPECT_EQ(copy.TypeOf(v->As<ast::Var>()), nullptr);
    EXPECT_EQ(copy.TypeOf(v->As<ast::Var>()->initializer), nullptr);
    // Every symbol of the source is registered, used or not.
    EXPECT_TRUE(copy.Symbols().Find("unused").IsValid());
}

TEST(ProgramTest, TheDefaultPrinterSaysNoneIsAssigned) {
    Program program;
    // The printer is reached through the class rather than the object, so this text holds only
    // while nothing else in the test process has assigned one.
    EXPECT_EQ(Program::printer(program), "<no program printer assigned>");
}

}  // namespace
}  // namespace kest
