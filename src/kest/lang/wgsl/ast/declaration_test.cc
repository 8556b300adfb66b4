// Variables, constant assertions, aliases, structures and functions.

#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Builds declaration nodes in the fixture's builder `b` and checks which asserts bad input sets
// off, what the nodes report about themselves, and what a clone looks like in a second builder. A
// failing assert is captured as a message and construction goes on, so a node made from bad input
// can still be inspected. Captured messages pile up until `ice.Reset()`, so a test that provokes
// several failures resets between them. The clone tests link the ID of `b` to `dst` through a
// CloneContext and examine the copy it returns.
class DeclarationTest : public AstTest {
  protected:
    // Takes the builder as an argument so that a test can also make a parameter of a foreign
    // generation. The type is `f32` and there are no attributes.
    const Parameter* Param(Builder& builder, std::string_view name) {
        return builder.create<Parameter>(builder.Ident(Source{}, name),
                                         builder.ty(builder.Symbols().Register("f32")),
                                         VectorRef<const Attribute*>{});
    }
    const Parameter* Param(std::string_view name) { return Param(b, name); }
    // Makes a function with no parameters, no return type and an empty body, for tests where just
    // the name and the attributes matter.
    const Function* Func(std::string_view name, VectorRef<const Attribute*> attributes = {}) {
        return b.Func(Source{}, name, {}, Type{}, {}, std::move(attributes));
    }

    // Receives the clones. Its generation differs from that of `b`, so a node's generation ID
    // tells which of the two trees it belongs to.
    Builder dst;
};

TEST_F(DeclarationTest, Kinds) {
    auto* init = b.Expr(1);
    EXPECT_STREQ(b.Var(Source{}, "v")->Kind(), "var");
    EXPECT_STREQ(b.Let(Source{}, b.Symbols().Register("l"), init)->Kind(), "let");
    EXPECT_STREQ(b.Const(Source{}, b.Ident(Source{}, "c"), Type{}, init)->Kind(), "const");
    EXPECT_STREQ(
        b.create<Override>(b.Ident(Source{}, "o"), Type{}, nullptr, VectorRef<const Attribute*>{})
            ->Kind(),
        "override");
    EXPECT_STREQ(Param("p")->Kind(), "parameter");
    // A var without type or initializer, and an override without initializer, are no fault here.
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(DeclarationTest, LetAndConstNeedAnInitializer) {
    b.Let(Source{}, b.Symbols().Register("l"), nullptr);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(init != nullptr)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/let.cc");
    // Without the reset, the list expected below would also hold the message of the `let`.
    ice.Reset();
    auto* c = b.Const(Source{}, b.Ident(Source{}, "c"), Type{}, nullptr);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(init != nullptr)"));
    // Both declarations fail with the same text, so the file name is what shows that each
    // constructor makes its own check.
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/const.cc");
    // The failed assert does not stop construction: the node exists and keeps the null
    // initializer.
    EXPECT_EQ(c->initializer, nullptr);
}

TEST_F(DeclarationTest, VariableChecks) {
    b.create<Var>(static_cast<const Identifier*>(nullptr), Type{}, nullptr, nullptr, nullptr,
                  VectorRef<const Attribute*>{});
    // The single message also shows that the check for a templated name is not reached when the
    // name is null.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(name)"));
    ice.Reset();
    // The extra argument turns the name into the templated identifier `c<f32>`, which a
    // declaration must not have. The report comes from variable.cc, the shared base, and not from
    // const.cc.
    b.Const(Source{}, b.Ident(Source{}, "c", Name("f32")), Type{}, b.Expr(1));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!name->Is<TemplatedIdentifier>())"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/variable.cc");
    ice.Reset();
    Builder other;
    // Only the initializer comes from `other`; the name is made by `b`, so exactly one generation
    // mismatch is reported.
    b.Var(Source{}, "v", other.Expr(1));
    EXPECT_THAT(
        Errors(),
        ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(initializer, generation_id)"));
}

TEST_F(DeclarationTest, ParameterClonesWithoutInitializer) {
    auto* param = b.create<Parameter>(b.Ident(Source{}, "p"), Named("i32"),
                                      Vector<const Attribute*, 1>{b.Invariant(Source{})});
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(param);
    // A parameter is created without an initializer argument, so the member it has as a variable
    // stays null in the copy too.
    EXPECT_EQ(copy->initializer, nullptr);
    EXPECT_EQ(copy->name->symbol.Name(), "p");
    EXPECT_EQ(NameOf(copy->type.expr), "i32");
    EXPECT_EQ(copy->attributes.Length(), 1u);
}

TEST_F(DeclarationTest, VarCloneKeepsItsAddressSpaceAndAccess) {
    auto* var = b.Var(Source{}, "buffer", core::AddressSpace::kStorage, core::Access::kReadWrite,
                      Named("u32"));
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(var);
    // The enum values passed to `b.Var` are held as name expressions, so the copy is compared with
    // their WGSL spellings.
    EXPECT_EQ(NameOf(copy->declared_address_space), "storage");
    EXPECT_EQ(NameOf(copy->declared_access), "read_write");
    EXPECT_EQ(NameOf(copy->type.expr), "u32");
    // Name, type, address space, access, then the var itself.
    EXPECT_LT(copy->name->node_id.value, copy->type->node_id.value);
    // Node IDs grow in order of creation, so this chain of comparisons pins the order in which the
    // clone copies its children.
    EXPECT_LT(copy->type->node_id.value, copy->declared_address_space->node_id.value);
    EXPECT_LT(copy->declared_address_space->node_id.value, copy->declared_access->node_id.value);
    EXPECT_LT(copy->declared_access->node_id.value, copy->node_id.value);
}

TEST_F(DeclarationTest, StructChecks) {
    auto* a = b.Member(Source{}, b.Ident(Source{}, "a"), Named("f32"));
    auto* s = b.Struct(Source{}, b.Ident(Source{}, "S"), Vector<const StructMember*, 2>{a, nullptr},
                       Vector<const Attribute*, 1>{nullptr});
    // Members are checked before attributes, and the valid member `a` adds no message.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(mem)", "KEST_ASSERT(attr)"));
    // The null entry is reported but not dropped, so code that walks the members of such a struct
    // can meet a null.
    EXPECT_EQ(s->members.Length(), 2u);
    EXPECT_EQ(s->members[1], nullptr);

    ice.Reset();
    // Three faults in one call: the templated name `m<f32>`, an empty type and a null attribute.
    // The expected list is ordered, so it fixes the order of the checks as well.
    b.Member(Source{}, b.Ident(Source{}, "m", Name("f32")), Type{},
             Vector<const Attribute*, 1>{nullptr});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!name->Is<TemplatedIdentifier>())",
                                      "KEST_ASSERT(type)", "KEST_ASSERT(attr)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/struct_member.cc");

    ice.Reset();
    b.create<Alias>(b.Ident(Source{}, "A"), Type{});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(type)"));
    ice.Reset();
    b.create<ConstAssert>(static_cast<const Expression*>(nullptr));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(cond)"));
}

TEST_F(DeclarationTest, StructCloneWithoutOneMember) {
    Vector<const StructMember*, 3> members;
    for (const char* name : {"a", "b", "c"}) {
        members.Push(b.Member(Source{}, b.Ident(Source{}, name), Named("f32")));
    }
    auto* s = b.Struct(Source{}, b.Ident(Source{}, "S"), members);
    CloneContext ctx(&dst, b.ID());
    // The removal has to be registered before the clone, because the context applies it while
    // copying the list. It names both the list and the element; here `a, b, c` becomes `a, c`.
    ctx.Remove(s->members, s->members[1]);
    auto* copy = ctx.Clone(s);
    std::vector<std::string> names;
    for (const StructMember* member : copy->members) {
        names.push_back(member->name->symbol.Name());
    }
    EXPECT_THAT(names, ElementsAre("a", "c"));
}

TEST_F(DeclarationTest, PipelineStageTexts) {
    EXPECT_EQ(ToString(PipelineStage::kVertex), "vertex");
    EXPECT_EQ(ToString(PipelineStage::kFragment), "fragment");
    EXPECT_EQ(ToString(PipelineStage::kCompute), "compute");
    EXPECT_EQ(ToString(PipelineStage::kNone), "none");
    // The value 4 matches no stage, so the text falls back to a placeholder.
    EXPECT_EQ(ToString(static_cast<PipelineStage>(4)), "<unknown>");
}

TEST_F(DeclarationTest, FunctionStageIsItsFirstStageAttribute) {
    auto* compute =
        Func("c", Vector<const Attribute*, 2>{b.Stage(Source{}, PipelineStage::kCompute),
                                              b.WorkgroupSize(Source{}, b.Expr(1))});
    EXPECT_EQ(compute->PipelineStage(), PipelineStage::kCompute);
    EXPECT_TRUE(compute->IsEntryPoint());
    // A workgroup size alone does not make an entry point: without a stage attribute the stage is
    // `kNone`.
    auto* plain = Func("p", Vector<const Attribute*, 1>{b.WorkgroupSize(Source{}, b.Expr(1))});
    EXPECT_EQ(plain->PipelineStage(), PipelineStage::kNone);
    EXPECT_FALSE(plain->IsEntryPoint());
    // With two stage attributes the earlier one in the list decides, here `kVertex`.
    auto* two = Func("t", Vector<const Attribute*, 2>{b.Stage(Source{}, PipelineStage::kVertex),
                                                      b.Stage(Source{}, PipelineStage::kFragment)});
    EXPECT_EQ(two->PipelineStage(), PipelineStage::kVertex);
}

TEST_F(DeclarationTest, FunctionListLookups) {
    auto* f = Func("f");
    auto* main =
        Func("main", Vector<const Attribute*, 1>{b.Stage(Source{}, PipelineStage::kFragment)});
    const FunctionList& functions = b.AST()->functions;
    // Registering `f` a second time has to yield the symbol the function already holds, or this
    // lookup would find nothing.
    EXPECT_EQ(functions.Find(b.Symbols().Register("f")), f);
    EXPECT_EQ(functions.Find(b.Symbols().Register("nothing")), nullptr);
    // With a stage given, name and stage must both match: `main` is found as a fragment function
    // but not as a vertex one, and `f`, which has no stage, is not found as a fragment function.
    EXPECT_EQ(functions.Find(b.Symbols().Register("main"), PipelineStage::kFragment), main);
    EXPECT_EQ(functions.Find(b.Symbols().Register("main"), PipelineStage::kVertex), nullptr);
    EXPECT_EQ(functions.Find(b.Symbols().Register("f"), PipelineStage::kFragment), nullptr);
    EXPECT_TRUE(functions.HasStage(PipelineStage::kFragment));
    EXPECT_FALSE(functions.HasStage(PipelineStage::kCompute));
}

TEST_F(DeclarationTest, FunctionChecksNameEachStranger) {
    Builder other;
    // Every non-null part comes from `other`, so each generation check fails once, and the second
    // parameter is null to set off the kind check as well.
    b.create<Function>(other.Ident(Source{}, "f"),
                       Vector<const Parameter*, 2>{Param(other, "p"), nullptr},
                       other.ty(other.Symbols().Register("f32")), other.Block(Source{}, {}),
                       Vector<const Attribute*, 1>{other.Invariant(Source{})},
                       Vector<const Attribute*, 1>{other.Invariant(Source{})});
    // The order is name, return type, body, parameters, attributes, return type attributes. The
    // null parameter fails only the `Is<Parameter>` check, since the generation check passes over
    // null. The last two messages are alike because each attribute list holds one foreign
    // attribute.
    EXPECT_THAT(Errors(),
                ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(name, generation_id)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(return_ty, generation_id)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(param, generation_id)",
                            "KEST_ASSERT(kest::Is<Parameter>(param))",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/function.cc");

    ice.Reset();
    b.create<Function>(static_cast<const Identifier*>(nullptr), VectorRef<const Parameter*>{},
                       Type{}, b.Block(Source{}, {}), VectorRef<const Attribute*>{},
                       VectorRef<const Attribute*>{});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(name)"));
}

TEST_F(DeclarationTest, FunctionCloneNumbersItselfLast) {
    auto* func = b.Func(At(1, 1, 3), "f", Vector<const Parameter*, 2>{Param("a"), Param("b")},
                        Named("f32"), Vector<const Statement*, 1>{b.Return(Source{}, Name("a"))},
                        Vector<const Attribute*, 1>{b.Stage(Source{}, PipelineStage::kVertex)},
                        Vector<const Attribute*, 1>{b.Invariant(Source{})});
    CloneContext ctx(&dst, b.ID());
    // Taken before cloning, so that any higher ID in `dst` must belong to a node the clone
    // created.
    const NodeID before = dst.LastAllocatedNodeID();
    auto* copy = ctx.Clone(func);
    ASSERT_NE(copy, nullptr);
    // The function is created after all its children, so its ID is the last one handed out.
    EXPECT_EQ(copy->node_id, dst.LastAllocatedNodeID());
    // From here the IDs must rise from name to parameters, return type, body, attributes and
    // return type attributes. Reordering the copies inside the function's clone breaks this chain.
    EXPECT_GT(copy->name->node_id.value, before.value);
    EXPECT_LT(copy->name->node_id.value, copy->params[0]->node_id.value);
    EXPECT_LT(copy->params[1]->node_id.value, copy->return_type->node_id.value);
    EXPECT_LT(copy->return_type->node_id.value, copy->body->node_id.value);
    EXPECT_LT(copy->body->node_id.value, copy->attributes[0]->node_id.value);
    EXPECT_LT(copy->attributes[0]->node_id.value, copy->return_type_attributes[0]->node_id.value);
    EXPECT_EQ(copy->PipelineStage(), PipelineStage::kVertex);
    EXPECT_EQ(copy->source.range, At(1, 1, 3).range);
    for (const Parameter* param : copy->params) {
        EXPECT_EQ(param->generation_id, dst.ID());
    }
    EXPECT_EQ(copy->body->generation_id, dst.ID());
    // An empty list means that no generation check failed, so no checked child of the copy still
    // belongs to `b`.
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
}  // namespace kest::ast
