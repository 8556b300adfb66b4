// Tests of the node classes' operations: Clone, Name, InternalName and Kind called through a base
// reach the class's own, for every class of node.

#include <set>
#include <string>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/sample_module_for_testing.h"

namespace kest::ast {
namespace {

using testing::IsEmpty;

// Builds nodes in the fixture's builder, calls their operations through base-class pointers and
// checks that the results belong to the node's own class. One test walks a whole sample module,
// one compares names and kinds with literals, and one clones identifiers by three routes. Tests
// that clone make a CloneContext from `b` to `dst`, so an original and its copy sit in separate
// builders.
class NodeClassOpsTest : public AstTest {
  protected:
    Builder dst;
};

TEST_F(NodeClassOpsTest, EveryNodeOfASampleModuleClonesAsItsOwnClassThroughNode) {
    BuildSampleModule(b, 2);
    // Made by hand so that at least one InternalAttribute is among the nodes and the InternalName
    // checks below have something to run on.
    b.create<DisableValidationAttribute>(ValidationKind::kIgnoreStride);
    CloneContext ctx(&dst, b.ID());
    std::set<std::string> classes;
    // Copies are made in `dst`, not in `b`, so cloning inside the loop does not extend the list
    // being walked.
    for (const Node* object : b.ASTNodes().Objects()) {
        const Node& node = *object;
        const ClassInfo& record = node.ClassRecord();
        SCOPED_TRACE(record.name);
        // Recorded before the Module is skipped, so Module counts towards the total too. The set
        // keeps one entry per class however many nodes share it.
        classes.insert(record.name);
        const NodeClassOps& ops = node.ClassOps();
        // The entries of a family are there exactly for its classes.
        EXPECT_EQ(ops.name != nullptr, node.Is<Attribute>());
        EXPECT_EQ(ops.internal_name != nullptr, node.Is<InternalAttribute>());
        EXPECT_EQ(ops.kind != nullptr, node.Is<Variable>());
        if (node.Is<Module>()) {
            continue;  // The module copies itself into the destination's own (see Module::Copy).
        }
        const Node* copy = node.Clone(ctx);
        ASSERT_NE(copy, nullptr);
        // The addresses of the records are compared, so a Clone that fell back to a parent class
        // would fail here even though it returned a valid node.
        EXPECT_EQ(&copy->ClassRecord(), &record);
        EXPECT_EQ(copy->source.range, node.source.range);
        // This shows that copy and original agree; the exact texts are pinned in the next test.
        if (auto* attr = node.As<Attribute>()) {
            EXPECT_EQ(copy->As<Attribute>()->Name(), attr->Name());
        }
        if (auto* internal = node.As<InternalAttribute>()) {
            EXPECT_EQ(copy->As<InternalAttribute>()->InternalName(), internal->InternalName());
        }
        if (auto* variable = node.As<Variable>()) {
            EXPECT_STREQ(copy->As<Variable>()->Kind(), variable->Kind());
        }
    }
    // The sample and the attribute above hold sixty classes of node.
    EXPECT_GE(classes.size(), 60u);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(NodeClassOpsTest, NamesAndKindsThroughTheirBases) {
    auto* one = b.Expr(1);
    struct Case {
        const Node* node;
        // A null expectation means that operation is not checked for the row: the `let` row has
        // just a kind, while the internal attribute has both a name and an internal name.
        const char* name;
        const char* internal_name;
        const char* kind;
    };
    const Case cases[] = {
        {b.Binding(Source{}, one), "binding", nullptr, nullptr},
        {b.Stride(Source{}, 4), "stride", nullptr, nullptr},
        {b.create<DisableValidationAttribute>(ValidationKind::kFunctionHasNoBody), "internal",
         "disable_validation__function_has_no_body", nullptr},
        {b.Var(Source{}, "v"), nullptr, nullptr, "var"},
        {b.Let(Source{}, b.Symbols().Register("l"), one), nullptr, nullptr, "let"},
        {b.Const(Source{}, b.Ident(Source{}, "c"), Type{}, one), nullptr, nullptr, "const"},
        {b.create<Override>(b.Ident(Source{}, "o"), Type{}, nullptr, VectorRef<const Attribute*>{}),
         nullptr, nullptr, "override"},
        {b.create<Parameter>(b.Ident(Source{}, "p"), Named("f32"), VectorRef<const Attribute*>{}),
         nullptr, nullptr, "parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node->ClassRecord().name);
        if (c.name != nullptr) {
            // Asserted first because As gives null for a node of another class, and the next line
            // calls through its result.
            ASSERT_TRUE(c.node->Is<Attribute>());
            EXPECT_EQ(c.node->As<Attribute>()->Name(), c.name);
        }
        if (c.internal_name != nullptr) {
            ASSERT_TRUE(c.node->Is<InternalAttribute>());
            EXPECT_EQ(c.node->As<InternalAttribute>()->InternalName(), c.internal_name);
        }
        if (c.kind != nullptr) {
            ASSERT_TRUE(c.node->Is<Variable>());
            EXPECT_STREQ(c.node->As<Variable>()->Kind(), c.kind);
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(NodeClassOpsTest, AnIdentifierClonesAsTemplatedOrNotThroughEveryBase) {
    auto* plain = b.Ident(Source{}, "f32");
    auto* templated = b.Ident(Source{}, "vec4", Name("f32"));
    ASSERT_TRUE(templated->Is<TemplatedIdentifier>());
    CloneContext ctx(&dst, b.ID());
    struct Case {
        const Identifier* ident;
        bool is_templated;
    };
    for (const Case& c : {Case{plain, false}, Case{templated, true}}) {
        SCOPED_TRACE(c.ident->symbol.Name());
        const Node* as_node = c.ident;
        // The three routes differ in the static type the call starts from: Identifier, Node, and
        // the context's own Clone. The second returns a Node and has to be cast back before it can
        // join the array.
        const Identifier* copies[] = {c.ident->Clone(ctx), as_node->Clone(ctx)->As<Identifier>(),
                                      ctx.Clone(c.ident)};
        for (const Identifier* copy : copies) {
            ASSERT_NE(copy, nullptr);
            // Checked for both values, so a plain name that came back templated fails as surely as
            // a templated one that lost its arguments.
            EXPECT_EQ(copy->Is<TemplatedIdentifier>(), c.is_templated);
            EXPECT_EQ(copy->symbol.Name(), c.ident->symbol.Name());
            // Null for the plain case, which has no arguments to compare.
            if (auto* with_arguments = copy->As<TemplatedIdentifier>()) {
                ASSERT_EQ(with_arguments->arguments.Length(), 1u);
                EXPECT_EQ(NameOf(with_arguments->arguments[0]), "f32");
            }
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
}  // namespace kest::ast
