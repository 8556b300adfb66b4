// Tests of ast::Builder: generations, validity, moves, adopted files and the node factories.

#include "kest/lang/wgsl/ast/builder.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Compared whole against the text that Errors() returns, so it has to match the builder's own
// message character for character.
constexpr const char* kMoved = "Attempting to use Builder after it has been moved";

using BuilderTest = AstTest;

TEST_F(BuilderTest, NewBuilderHoldsOnlyItsModule) {
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.AST()->node_id, NodeID{0});
    EXPECT_EQ(b.AST()->generation_id, b.ID());
    EXPECT_EQ(b.AST()->source.range, Source::Range{});
    EXPECT_EQ(b.Symbols().Generation(), b.ID());
    // The lookup has to come before the identifier below, which registers "a" and would make the
    // symbol valid.
    EXPECT_FALSE(b.Symbols().Find("a").IsValid());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
    // The module is already counted here because the AST() calls above have made it. It takes id
    // 0, so the last allocated id is still 0 while the count is 1.
    EXPECT_EQ(b.ASTNodes().Count(), 1u);
    EXPECT_EQ(b.LastAllocatedNodeID(), NodeID{0});

    auto* ident = b.Ident(Source{}, "a");
    EXPECT_EQ(ident->node_id, NodeID{1});
    EXPECT_EQ(ident->generation_id, b.ID());
    EXPECT_THAT(Errors(), IsEmpty());
}

// A new builder makes its module when it is first asked for it or makes its first node, not
// before, so that the module lands in the room the parser reserves for the tree. Whatever comes
// first, the module is the arena's first object, node 0 of the builder's generation, and the same
// module ever after; a builder that takes over a new one's contents makes it in its stead.
TEST_F(BuilderTest, TheModuleIsMadeFirstWhateverComesFirst) {
    // The steps pass this file to their nodes as a plain pointer, so it is declared ahead of the
    // loop and outlives the builders made there.
    Source::File file("file.wgsl", "");
    // One way of starting to use a builder. The step is a plain function pointer, which a lambda
    // converts to only if it captures nothing; that is why the file arrives as a parameter.
    struct Case {
        const char* name;
        /// Runs the first step on `fresh`, a new builder, and gives the builder to look at.
        std::unique_ptr<Builder> (*first_step)(std::unique_ptr<Builder> fresh,
                                               const Source::File* file);
        /// The nodes the step made besides the module.
        size_t nodes;
    };
    // Each step takes ownership of the new builder and returns the one to inspect, which is a
    // different object in the rows that move. `nodes` leaves the module out, so a step that makes
    // one identifier says 1 and the arena is expected to hold 2 objects.
    const Case cases[] = {
        {"asking for the module",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             fresh->AST();
             return fresh;
         },
         0},
        {"asking a const builder for the module",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             // The cast makes the call go through a const builder, so asking for the module has to
             // be able to make it there too.
             static_cast<const Builder&>(*fresh).AST();
             return fresh;
         },
         0},
        {"an identifier without a file",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             fresh->Ident(Source{}, "a");
             return fresh;
         },
         1},
        {"an identifier of a file",
         [](std::unique_ptr<Builder> fresh, const Source::File* file) {
             fresh->Ident(At(2, 3, 4, file), "a");
             return fresh;
         },
         1},
        {"an identifier at the current source",
         [](std::unique_ptr<Builder> fresh, const Source::File* file) {
             fresh->SetSource(At(5, 1, 2, file));
             // Registering the symbol makes no node, so the row still counts one. With no source
             // argument the identifier takes the one set just above.
             fresh->Ident(fresh->Symbols().Register("a"));
             return fresh;
         },
         1},
        {"moving the builder",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             // No module exists yet when the move happens. The old builder dies with `fresh` once
             // the step is over, so the module the loop looks at has to belong to the new builder.
             return std::make_unique<Builder>(std::move(*fresh));
         },
         0},
        {"moving the builder, then an identifier",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             auto moved = std::make_unique<Builder>(std::move(*fresh));
             moved->Ident(Source{}, "a");
             return moved;
         },
         1},
        {"assigning the builder to one with nodes",
         [](std::unique_ptr<Builder> fresh, const Source::File*) {
             auto target = std::make_unique<Builder>();
             // Gives the target a module and a node of its own, under its own generation. Both
             // have to go in the assignment: the row expects a count of 1 and the generation of
             // the builder assigned from.
             target->Ident(Source{}, "dropped");
             *target = std::move(*fresh);
             return target;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<Builder>();
        // Read before the step runs, because `fresh` is null once it has been handed over. In the
        // rows that move, the result must still carry this generation.
        const GenerationID generation = fresh->ID();
        std::unique_ptr<Builder> builder = c.first_step(std::move(fresh), &file);
        const Module* module = builder->AST();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->node_id, NodeID{0});
        EXPECT_EQ(module->generation_id, generation);
        EXPECT_EQ(builder->ID(), generation);
        EXPECT_EQ(module->source.range, Source::Range{});
        // Holds even in the rows whose first node lies in a file: the module must not pick up the
        // source of the node that caused it to be made.
        EXPECT_EQ(static_cast<const Source::File*>(module->source.file), nullptr);
        EXPECT_EQ(builder->ASTNodes().Count(), c.nodes + 1);
        // A count alone would not show the order, so the first object in the arena is compared
        // with the module itself.
        EXPECT_EQ(*builder->ASTNodes().Objects().begin(), module);
        // Asking again, through either form of AST(), has to return the same object and not make a
        // second module.
        EXPECT_EQ(builder->AST(), module);
        EXPECT_EQ(static_cast<const Builder&>(*builder).AST(), module);
        // Later nodes follow the ones made.
        EXPECT_EQ(builder->Ident(Source{}, "b")->node_id,
                  NodeID{static_cast<uint32_t>(c.nodes + 1)});
        EXPECT_THAT(Errors(), IsEmpty());
    }
}

// The module of a parsed program lies among the tree's nodes, in the room reserved for them.
TEST_F(BuilderTest, TheModuleTakesItsPlaceInTheReservedRoom) {
    Builder builder;
    // The room has to be reserved before the first node. The identifier that follows then causes
    // two allocations in it, the module and after it the identifier.
    builder.ASTNodes().Reserve(256 * 1024);
    const Identifier* ident = builder.Ident(Source{}, "a");
    const auto* module_begin = reinterpret_cast<const std::byte*>(builder.AST());
    const auto* ident_begin = reinterpret_cast<const std::byte*>(ident);
    // Only the record of the arena's objects may lie between them.
    EXPECT_GE(ident_begin, module_begin + sizeof(Module));
    // The upper bound is what shows that the two share the room: the identifier must start less
    // than 1024 bytes past the module's end. A module allocated elsewhere, such as at
    // construction, could lie at any distance.
    EXPECT_LT(ident_begin, module_begin + sizeof(Module) + 1024);
}

TEST_F(BuilderTest, BuildersMadeInTurnHaveConsecutiveGenerations) {
    Builder first;
    Builder second;
    // Holds only while nothing takes a generation between the two constructions, so keep the
    // declarations next to each other.
    EXPECT_EQ(second.ID().Value(), first.ID().Value() + 1);
    EXPECT_EQ(first.Symbols().Generation(), first.ID());
    EXPECT_EQ(second.Symbols().Generation(), second.ID());
}

TEST_F(BuilderTest, ErrorMakesTheBuilderInvalid) {
    // The warning goes first because an error makes the builder invalid, after which the warning's
    // lack of effect could not be seen.
    b.Diagnostics().AddWarning(diag::System::Reader, "careful", Source{});
    EXPECT_TRUE(b.IsValid());
    b.Diagnostics().AddError(diag::System::Reader, "wrong", Source{});
    EXPECT_FALSE(b.IsValid());
}

TEST_F(BuilderTest, MoveConstructionHandsEverythingOver) {
    // Set only to show below that it is not handed over. The identifier is given a source of its
    // own and does not use this one.
    b.SetSource(At(3, 1, 4));
    const Identifier* ident = b.Ident(Source{}, "a");
    const GenerationID id = b.ID();

    Builder moved(std::move(b));
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(moved.ID(), id);
    EXPECT_EQ(moved.LastAllocatedNodeID(), ident->node_id);
    EXPECT_EQ(moved.Symbols().Find("a"), ident->symbol);
    // The module with id 0 and "a" with id 1. Numbering goes on from there in the new builder, so
    // its next node gets id 2.
    EXPECT_EQ(moved.ASTNodes().Count(), 2u);
    // The current source stays behind.
    EXPECT_EQ(moved.CurrentSource().range, Source::Range{});
    // The new builder is live: it makes nodes without complaint.
    EXPECT_EQ(moved.Ident(Source{}, "b")->node_id, NodeID{2});
    EXPECT_THAT(Errors(), IsEmpty());

    // The old one reports every use (twice for an identifier made from text: the name, then the
    // node), and stays memory-safe.
    b.Ident(Source{}, "c");
    EXPECT_NE(b.AST(), nullptr);
    const auto errors = Errors();
    // Two reports come from the identifier and the third from AST(). Counting equal messages
    // leaves room for others in the list.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), kMoved), 3);
}

TEST_F(BuilderTest, MovingAMovedBuilderReportsAgain) {
    Builder first(std::move(b));
    // Clears the record so that the single message expected below can come only from the second
    // move, whose source has already been moved from.
    ice.Reset();
    Builder second(std::move(b));
    EXPECT_THAT(Errors(), ElementsAre(kMoved));
}

TEST_F(BuilderTest, MoveAssignmentKeepsTheCurrentSourceAndClearsTheMovedFlag) {
    Builder other;
    other.Ident(Source{}, "x");
    const GenerationID other_id = other.ID();
    Builder target;
    // Unlike the nodes and symbols, the current source belongs to the builder object and not to
    // its contents, so it must survive the assignment below.
    target.SetSource(At(7, 2, 3));
    target.Ident(Source{}, "dropped");

    target = std::move(other);
    EXPECT_EQ(target.ID(), other_id);
    EXPECT_EQ(target.CurrentSource().range, At(7, 2, 3).range);
    // The module and "x", both from `other`. The target's own module and "dropped" are gone, and
    // so is the symbol of that name.
    EXPECT_EQ(target.ASTNodes().Count(), 2u);
    EXPECT_TRUE(target.Symbols().Find("x").IsValid());
    EXPECT_FALSE(target.Symbols().Find("dropped").IsValid());
    EXPECT_THAT(Errors(), IsEmpty());

    // A moved-from builder that is assigned into is live again.
    other = Builder();
    // Were the moved flag still set, this call would report kMoved twice, as in the move
    // construction test.
    other.Ident(Source{}, "y");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(BuilderTest, SelfMoveAssignmentChangesNothing) {
    const Identifier* ident = b.Ident(Source{}, "a");
    // The reference puts the same object on both sides of the assignment without spelling it as a
    // direct self-move, which compilers can warn about.
    Builder& same = b;
    b = std::move(same);
    EXPECT_THAT(Errors(), IsEmpty());
    // An assignment that dropped the target's contents before taking the source's would lose the
    // module and "a" here. The ids must go on as well, so the next node gets 2.
    EXPECT_EQ(b.ASTNodes().Count(), 2u);
    EXPECT_EQ(b.Symbols().Find("a"), ident->symbol);
    EXPECT_EQ(b.Ident(Source{}, "b")->node_id, NodeID{2});
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(BuilderTest, AdoptedFilesLiveAsLongAsTheNodes) {
    // A weak pointer sees whether the file is alive without keeping it alive, so it does not
    // disturb what is being tested.
    std::weak_ptr<const Source::File> watch;
    const Identifier* ident = nullptr;
    Builder holder;
    {
        // This shared pointer ends with the block. From then on the builder's adopted reference is
        // what keeps the file alive.
        auto file = std::make_shared<const Source::File>("shader.wgsl", "fn main() {}\n");
        watch = file;
        b.AdoptFile(file);
        b.AdoptFile(file);  // Adopting twice keeps one reference.
        // The node's source gets a plain pointer, so making the node does not extend the file's
        // life; adopting the file does.
        ident = b.Ident(At(1, 4, 8, file.get()), "main");
        EXPECT_EQ(b.Files().size(), 1u);
    }
    // The adopted files have to travel with the nodes, otherwise the identifier's source would
    // point to a dead file.
    holder = std::move(b);
    // An assertion and not an expectation, because the next lines read through the pointer to the
    // file.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(ident->source.file->path, "shader.wgsl");
    // The content is split into lines without their line breaks, so the first line lacks the "\n"
    // of the text given above.
    EXPECT_EQ(ident->source.file->content.lines[0], "fn main() {}");
    // Replacing the contents releases the last reference to the file. The identifier's source must
    // not be read after this.
    holder = Builder();
    EXPECT_TRUE(watch.expired());
}

TEST_F(BuilderTest, IdentOfOneNameTwiceSharesTheSymbol) {
    auto* first = b.Ident(Source{}, "x");
    auto* second = b.Ident(Source{}, "x");
    EXPECT_NE(first, second);
    // An identifier made from text costs one id, and finding a name already registered costs none.
    EXPECT_EQ(second->node_id.value, first->node_id.value + 1);
    EXPECT_EQ(first->symbol, second->symbol);
    EXPECT_EQ(first->symbol.Name(), "x");
}

TEST_F(BuilderTest, IdentWithTemplateArguments) {
    auto* f32 = Name("f32");
    // Arguments after the name select the templated form. The expression is used as it stands, so
    // the list holds the very node passed in.
    auto* ident = b.Ident(Source{}, "vec3", f32);
    ASSERT_NE(ident, nullptr);
    EXPECT_THAT(Elements(ident->arguments), ElementsAre(f32));
    EXPECT_TRUE(ident->attributes.IsEmpty());

    // The vector form gives a plain identifier for an empty list.
    const Identifier* plain = b.Ident(Source{}, "f32", VectorRef<const Expression*>{});
    // This form chooses at run time by the length of the list, so it returns the base type and the
    // node has to be asked what it is.
    EXPECT_FALSE(plain->Is<TemplatedIdentifier>());
}

TEST_F(BuilderTest, EnumeratorExpressionIsAtTheCurrentSource) {
    b.SetSource(At(2, 5, 15));
    // An enumerator carries no source, so both nodes it needs, the identifier and then the
    // expression around it, take the current one.
    auto* expr = b.Expr(core::Access::kReadWrite);
    EXPECT_EQ(NameOf(expr), "read_write");
    EXPECT_EQ(expr->identifier->source.range, At(2, 5, 15).range);
    EXPECT_EQ(expr->source.range, At(2, 5, 15).range);
    EXPECT_EQ(expr->node_id.value, expr->identifier.Node()->node_id.value + 1);

    // One call for each of the other enumeration types that Expr accepts; the name must be the
    // WGSL spelling and not the C++ enumerator's.
    EXPECT_EQ(NameOf(b.Expr(core::AddressSpace::kWorkgroup)), "workgroup");
    EXPECT_EQ(NameOf(b.Expr(core::BuiltinValue::kPosition)), "position");
    EXPECT_EQ(NameOf(b.Expr(core::TexelFormat::kRgba8Unorm)), "rgba8unorm");
    EXPECT_EQ(NameOf(b.Expr(core::InterpolationType::kFlat)), "flat");
    EXPECT_EQ(NameOf(b.Expr(core::InterpolationSampling::kCentroid)), "centroid");
    EXPECT_EQ(NameOf(b.Expr(wgsl::BuiltinFn::kTextureLoad)), "textureLoad");
}

TEST_F(BuilderTest, ExprOfAnIdentifierTakesItsSource) {
    auto* ident = b.Ident(At(4, 1, 2), "a");
    EXPECT_EQ(b.Expr(ident)->source.range, At(4, 1, 2).range);
    // Null in gives null out. The cast is what names the identifier overload, since a bare nullptr
    // has no type to choose it by.
    EXPECT_EQ(b.Expr(static_cast<const Identifier*>(nullptr)), nullptr);
}

TEST_F(BuilderTest, Literals) {
    auto* i = b.Expr(7);
    EXPECT_EQ(i->value, 7);
    EXPECT_EQ(i->suffix, IntLiteralExpression::Suffix::kI);
    auto* u = b.Literal(Source{}, uint32_t{0xFFFFFFFF}, IntLiteralExpression::Suffix::kU);
    // The value is held in 64 bits, so this is 4294967295. Passing through a signed 32-bit integer
    // on the way would give -1.
    EXPECT_EQ(u->value, int64_t{0xFFFFFFFF});  // zero-extended
    auto* n = b.Literal(Source{}, int32_t{-1}, IntLiteralExpression::Suffix::kNone);
    EXPECT_EQ(n->value, -1);  // sign-extended
    auto* f = b.Literal(Source{}, 0.1, FloatLiteralExpression::Suffix::kH);
    // The suffix does not round the value: the literal still equals the double 0.1, which half
    // precision cannot hold.
    EXPECT_EQ(f->value, 0.1);
    EXPECT_TRUE(b.Literal(Source{}, true)->value);
}

TEST_F(BuilderTest, CallWithAnIdentifierAndAFloat) {
    auto* target = b.Ident(Source{}, "f");
    auto* x = Name("x");
    // Arguments may be nodes or plain C++ values. `x` is passed through unchanged, while the float
    // becomes a new literal with the f suffix.
    auto* call = b.Call(At(1, 1, 9), target, x, 0.5f);
    ASSERT_EQ(call->args.Length(), 2u);
    EXPECT_EQ(call->args[0], x);
    auto* literal = call->args[1]->As<FloatLiteralExpression>();
    ASSERT_NE(literal, nullptr);
    // 0.5 is exact in both float and double, so plain equality works; 0.1f widened to double would
    // not equal 0.1.
    EXPECT_EQ(literal->value, 0.5);
    EXPECT_EQ(literal->suffix, FloatLiteralExpression::Suffix::kF);
    // Literal, then the target's expression, then the call.
    EXPECT_EQ(call->target->identifier.Node(), target);
    EXPECT_EQ(call->target->source.range, target->source.range);
    EXPECT_LT(literal->node_id.value, call->target->node_id.value);
    EXPECT_LT(call->target->node_id.value, call->node_id.value);
    EXPECT_EQ(call->source.range, At(1, 1, 9).range);
}

TEST_F(BuilderTest, IndexAccessorOfANamedObject) {
    auto* accessor = b.IndexAccessor(Source{}, "arr", 3u);
    auto* index = accessor->index->As<IntLiteralExpression>();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->value, 3);
    EXPECT_EQ(index->suffix, IntLiteralExpression::Suffix::kU);
    EXPECT_EQ(NameOf(accessor->object), "arr");
    // The index literal is made before the expression for the object, although the object comes
    // first in the call. Reordering the factory's steps would change the ids.
    EXPECT_LT(index->node_id.value, accessor->object->node_id.value);
}

TEST_F(BuilderTest, VarMakesItsOptionsInTheOrderGiven) {
    auto f32 = Named("f32");
    auto* init = b.Expr(1);
    // The options are told apart by type and may come in any order. Those that need new nodes get
    // them in the order written, here access before address space, and the variable's name comes
    // after both.
    auto* var = b.Var(At(1, 1, 5), "v", core::Access::kRead, f32, core::AddressSpace::kStorage,
                      init, Vector<const Attribute*, 1>{});
    EXPECT_EQ(var->type, f32);
    EXPECT_EQ(var->initializer, init);
    EXPECT_EQ(NameOf(var->declared_access), "read");
    EXPECT_EQ(NameOf(var->declared_address_space), "storage");
    EXPECT_LT(var->declared_access->node_id.value, var->declared_address_space->node_id.value);
    EXPECT_LT(var->declared_address_space->node_id.value, var->name->node_id.value);
    EXPECT_EQ(var->name->symbol.Name(), "v");

    // An undefined address space counts as none given: the field stays null and no expression is
    // made for it.
    auto* plain = b.Var(Source{}, b.Symbols().Register("w"), core::AddressSpace::kUndefined);
    EXPECT_EQ(plain->declared_address_space, nullptr);
    EXPECT_EQ(plain->declared_access, nullptr);
    EXPECT_FALSE(plain->type);
}

TEST_F(BuilderTest, FuncAppendsTheFunctionToTheModule) {
    b.Func(Source{}, "first", {}, Type{}, {});
    auto* ret = b.Return(Source{});
    auto* func = b.Func(At(2, 1, 3), "second", {}, Type{},
                        Vector<const Statement*, 1>{static_cast<const Statement*>(ret)});
    EXPECT_EQ(b.AST()->global_declarations.Back(), func);
    // The module lists a function twice, among all its declarations and among its functions, and
    // both must end with the newest one.
    EXPECT_EQ(b.AST()->functions.Back(), func);
    EXPECT_EQ(b.AST()->functions.Length(), 2u);
    EXPECT_THAT(Elements(func->body->statements), ElementsAre(ret));
    // Body, then name, then function.
    EXPECT_LT(func->body->node_id.value, func->name->node_id.value);
    EXPECT_LT(func->name->node_id.value, func->node_id.value);
}

TEST_F(BuilderTest, EnableAppendsTheDirectiveToTheModule) {
    auto* enable = b.Enable(wgsl::Extension::kF16);
    EXPECT_THAT(Elements(b.AST()->enables), ElementsAre(enable));
    EXPECT_TRUE(enable->HasExtension(wgsl::Extension::kF16));
}

TEST_F(BuilderTest, CaseWithoutBodyGetsAnEmptyBlock) {
    auto* selector = b.create<CaseSelector>(nullptr);
    auto* clause = b.Case(Source{}, Vector<const CaseSelector*, 1>{selector});
    ASSERT_NE(clause->body, nullptr);
    EXPECT_TRUE(clause->body->statements.IsEmpty());
    // The ids are consecutive, so the empty block is made immediately before the clause and
    // nothing else is made along with it.
    EXPECT_EQ(clause->body->node_id.value + 1, clause->node_id.value);
}

TEST_F(BuilderTest, InterpolateMakesTheSamplingFirst) {
    NodeID before = b.LastAllocatedNodeID();
    auto* flat = b.Interpolate(Source{}, core::InterpolationType::kFlat,
                               core::InterpolationSampling::kUndefined);
    // The identifier "flat", its expression and the attribute. An undefined sampling adds no node.
    EXPECT_EQ(flat->node_id.value - before.value, 3u);
    EXPECT_EQ(flat->sampling, nullptr);
    EXPECT_EQ(NameOf(flat->type), "flat");

    before = b.LastAllocatedNodeID();
    auto* linear = b.Interpolate(Source{}, core::InterpolationType::kLinear,
                                 core::InterpolationSampling::kSample);
    // Two nodes for the sampling, two for the type and one for the attribute.
    EXPECT_EQ(linear->node_id.value - before.value, 5u);
    EXPECT_EQ(NameOf(linear->sampling), "sample");
    EXPECT_LT(linear->sampling->node_id.value, linear->type->node_id.value);
}

TEST_F(BuilderTest, WrapInComputeFunction) {
    auto* func = b.WrapInComputeFunction({});
    EXPECT_EQ(func->name->symbol.Name(), "test_function");
    EXPECT_EQ(func->PipelineStage(), PipelineStage::kCompute);
    // Asserted before indexing. The order matters too, as the workgroup size is looked for in
    // second place.
    ASSERT_EQ(func->attributes.Length(), 2u);
    auto* size = func->attributes[1]->As<WorkgroupAttribute>();
    ASSERT_NE(size, nullptr);
    // Each dimension is a literal of its own with value 1 and the i suffix, which makes the
    // workgroup 1 by 1 by 1.
    for (const Expression* dim : {size->x, size->y, size->z}) {
        auto* one = kest::As<IntLiteralExpression>(dim);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->value, 1);
        EXPECT_EQ(one->suffix, IntLiteralExpression::Suffix::kI);
    }
    EXPECT_EQ(b.AST()->functions.Back(), func);
}

TEST_F(BuilderTest, DeclareAsLetUsesANewSymbol) {
    auto* decl = b.DeclareAsLet(b.Expr(1));
    auto* let = decl->variable->As<Let>();
    ASSERT_NE(let, nullptr);
    EXPECT_EQ(let->name->symbol.Name(), "kest_symbol");
    // The first name is taken in this builder by now, so the second request for a new symbol gets
    // a numbered one.
    EXPECT_EQ(b.DeclareAsLet(b.Expr(2))->variable->name->symbol.Name(), "kest_symbol_1");
}

// Type helpers.

TEST_F(BuilderTest, VecNamesTheWidthAndTakesTheElement) {
    auto f32 = Named("f32");
    // The width becomes part of the name, 4 giving "vec4", and leaves the element type as the sole
    // template argument.
    auto vec4 = b.ty.vec(Source{}, f32, 4);
    ASSERT_TRUE(vec4);
    auto* ident = vec4->identifier->As<TemplatedIdentifier>();
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(ident->symbol.Name(), "vec4");
    EXPECT_THAT(Elements(ident->arguments), ElementsAre(f32.expr));
    EXPECT_EQ(vec4->node_id.value, ident->node_id.value + 1);
}

TEST_F(BuilderTest, RejectedTypeHelpersMakeNoNode) {
    auto f32 = Named("f32");
    struct Case {
        Type type;
        const char* message;
    };
    // Taken after the element type is made and before the table is filled, because filling the
    // table is what runs the helpers.
    const NodeID before = b.LastAllocatedNodeID();
    // Initializers in braces are evaluated from left to right, so the reports arrive in the order
    // of the rows. Each helper has to check its input before it makes anything, then report and
    // return an empty type.
    const Case cases[] = {
        {b.ty.vec(Source{}, f32, 5), "invalid vector width 5"},
        {b.ty.mat(Source{}, f32, 1, 3), "invalid matrix dimensions 1x3"},
        {b.ty.storage_texture(Source{}, core::type::TextureDimension::kCube,
                              core::TexelFormat::kRgba8Unorm, core::Access::kWrite),
         "invalid storage_texture  dimensions: cube"},
        {b.ty.depth_texture(Source{}, core::type::TextureDimension::k3d),
         "invalid depth_texture dimensions: 3d"},
        {b.ty.depth_multisampled_texture(Source{}, core::type::TextureDimension::kCube),
         "invalid depth_multisampled_texture dimensions: cube"},
        {b.ty.multisampled_texture(Source{}, core::type::TextureDimension::k3d, f32),
         "invalid multisampled_texture dimensions: 3d"},
        {b.ty.sampled_texture(Source{}, core::type::TextureDimension::kNone, f32),
         "invalid sampled_texture dimensions: None"},
        {b.ty.sampler(Source{}, static_cast<core::type::SamplerKind>(7)),
         "invalid sampler kind <unknown>"},
    };
    EXPECT_EQ(b.LastAllocatedNodeID(), before);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.type);
        expected.push_back(c.message);
    }
    // Compares the complete list, so an extra, missing or reordered report fails along with a
    // changed text.
    EXPECT_EQ(Errors(), expected);
    for (const auto& report : ice.Reports()) {
        // The reports must name the builder's source file as their origin, not the file of the
        // caller.
        EXPECT_EQ(report.file, "src/kest/lang/wgsl/ast/builder.cc");
    }
}

TEST_F(BuilderTest, NamedTypes) {
    auto f32 = Named("f32");
    struct Case {
        Type type;
        const char* name;
        size_t arguments;
    };
    // Covers both the name and the number of template arguments. The two matrix rows mirror each
    // other, so swapped dimensions would show: 4 and 2 must give "mat4x2". A storage texture has
    // two arguments, its format and its access.
    const Case cases[] = {
        {b.ty.mat(Source{}, f32, 4, 2), "mat4x2", 1},
        {b.ty.mat(Source{}, f32, 2, 4), "mat2x4", 1},
        {b.ty.array(Source{}, f32), "array", 1},
        {b.ty.atomic(Named("u32")), "atomic", 1},
        {b.ty.bool_(), "bool", 0},
        {b.ty.external_texture(), "texture_external", 0},
        {b.ty.sampler(Source{}, core::type::SamplerKind::kSampler), "sampler", 0},
        {b.ty.sampler(Source{}, core::type::SamplerKind::kComparisonSampler), "sampler_comparison",
         0},
        {b.ty.depth_texture(Source{}, core::type::TextureDimension::kCubeArray),
         "texture_depth_cube_array", 0},
        {b.ty.depth_multisampled_texture(Source{}, core::type::TextureDimension::k2d),
         "texture_depth_multisampled_2d", 0},
        {b.ty.multisampled_texture(Source{}, core::type::TextureDimension::k2d, f32),
         "texture_multisampled_2d", 1},
        {b.ty.sampled_texture(Source{}, core::type::TextureDimension::k2dArray, f32),
         "texture_2d_array", 1},
        {b.ty.storage_texture(Source{}, core::type::TextureDimension::k3d,
                              core::TexelFormat::kR32Float, core::Access::kReadWrite),
         "texture_storage_3d", 2},
        {b.ty(core::BuiltinType::kVec2, f32), "vec2", 1},
        {b.ty(b.Symbols().Register("S")), "S", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty type has no expression to take a name from, so the loop stops here before
        // reading through it.
        ASSERT_TRUE(c.type);
        EXPECT_EQ(NameOf(c.type.expr), c.name);
        auto* templated = c.type->identifier->As<TemplatedIdentifier>();
        // A name without arguments is a plain identifier, for which the cast gives null; it counts
        // as 0 arguments.
        EXPECT_EQ(templated != nullptr ? templated->arguments.Length() : 0u, c.arguments);
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(BuilderTest, SizedArrayMakesItsCountFirst) {
    auto f32 = Named("f32");
    const NodeID before = b.LastAllocatedNodeID();
    auto array = b.ty.array(Source{}, f32, 4u);
    // The count literal, the templated identifier and the expression around it. The element type
    // was made before `before` was read and is reused.
    EXPECT_EQ(array->node_id.value - before.value, 3u);
    auto* ident = array->identifier->As<TemplatedIdentifier>();
    ASSERT_NE(ident, nullptr);
    ASSERT_EQ(ident->arguments.Length(), 2u);
    EXPECT_EQ(ident->arguments[0], f32.expr);
    auto* count = ident->arguments[1]->As<IntLiteralExpression>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->value, 4);
    EXPECT_EQ(count->suffix, IntLiteralExpression::Suffix::kU);
    // The count has to exist before the identifier that lists it as its second argument.
    EXPECT_EQ(count->node_id.value, before.value + 1);
}

TEST_F(BuilderTest, PtrTakesTheAccessOnlyWhenGiven) {
    auto f32 = Named("f32");
    auto without = b.ty.ptr(Source{}, core::AddressSpace::kFunction, f32);
    auto* ident = without->identifier->As<TemplatedIdentifier>();
    ASSERT_NE(ident, nullptr);
    // With no access given there are just the address space and the element type; no default
    // access is written out.
    ASSERT_EQ(ident->arguments.Length(), 2u);
    EXPECT_EQ(NameOf(ident->arguments[0]), "function");
    EXPECT_EQ(ident->arguments[1], f32.expr);

    const NodeID before = b.LastAllocatedNodeID();
    auto with = b.ty.ptr(Source{}, core::AddressSpace::kStorage, f32, core::Access::kReadWrite);
    // Two nodes each for the address space and the access, then the templated identifier and its
    // expression. The element type is reused and adds none.
    EXPECT_EQ(with->node_id.value - before.value, 6u);
    ident = with->identifier->As<TemplatedIdentifier>();
    ASSERT_EQ(ident->arguments.Length(), 3u);
    EXPECT_EQ(NameOf(ident->arguments[2]), "read_write");
}

}  // namespace
}  // namespace kest::ast
