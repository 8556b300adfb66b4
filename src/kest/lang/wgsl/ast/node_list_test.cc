// Tests of the nodes' lists of children kept in the builder's arena: every list of every class
// that keeps one, at lengths below, at and beyond any small room, as made and as cloned.

#include "kest/lang/wgsl/ast/node_list.h"

#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/while_statement.h"

namespace kest::ast {
namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;

/// The children a case made for the list under test, as nodes.
using Children = std::vector<const Node*>;

/// Fresh children of each kind a list holds; each is a node of its own.
struct Kids {
    // The builder of the nodes under test, held by reference. It has to outlive this struct; the
    // tests pass the fixture's own.
    Builder& b;
    // The length of the vectors returned below. The other lists of a node are filled to the same
    // length as the list under test, so a mix-up between two lists shows in the identity of the
    // children, not in their number.
    size_t count;

    // The 2 is the room inside the vector itself. Counts of 0 to 2 fit in it and larger ones need
    // a heap block, so the lengths tried by the tests hand over both forms.
    Vector<const Expression*, 2> Expressions() {
        Vector<const Expression*, 2> out;
        for (size_t i = 0; i < count; i++) {
            out.Push(b.Expr(static_cast<int32_t>(i)));
        }
        return out;
    }
    Vector<const Attribute*, 2> Attributes() {
        Vector<const Attribute*, 2> out;
        for (size_t i = 0; i < count; i++) {
            // Repeating one attribute on a node does no harm here: the trees are built and cloned
            // but not resolved. What matters is that each call makes a separate node, so order and
            // identity can be checked by pointer.
            out.Push(b.Invariant(Source{}));
        }
        return out;
    }
    Vector<const Statement*, 2> Statements() {
        Vector<const Statement*, 2> out;
        for (size_t i = 0; i < count; i++) {
            // A break needs no enclosing loop for the same reason. Its class also differs from the
            // discard statements inserted by the edit test, which tells original statements from
            // inserted ones.
            out.Push(b.Break(Source{}));
        }
        return out;
    }
    Vector<const CaseSelector*, 2> Selectors() {
        Vector<const CaseSelector*, 2> out;
        for (size_t i = 0; i < count; i++) {
            // Each selector gets an expression of its own, which sets it apart from the `default`
            // selector, made with a null expression.
            out.Push(b.create<CaseSelector>(Source{}, b.Expr(static_cast<int32_t>(i))));
        }
        return out;
    }
    Vector<const CaseStatement*, 2> Cases() {
        Vector<const CaseStatement*, 2> out;
        for (size_t i = 0; i < count; i++) {
            // Each case carries a lone `default` selector and its own empty body. Several defaults
            // in one switch are acceptable because nothing here checks the switch as a program.
            out.Push(b.create<CaseStatement>(
                Source{}, Vector<const CaseSelector*, 1>{b.create<CaseSelector>(Source{}, nullptr)},
                Body()));
        }
        return out;
    }
    Vector<const Parameter*, 2> Parameters() {
        Vector<const Parameter*, 2> out;
        for (size_t i = 0; i < count; i++) {
            // The index is part of the name, giving p0, p1, p2 and so on, so a failure that prints
            // names can be traced to a position.
            out.Push(b.create<Parameter>(b.Ident(Source{}, "p" + std::to_string(i)), I32(),
                                         VectorRef<const Attribute*>{}));
        }
        return out;
    }
    Vector<const StructMember*, 2> Members() {
        Vector<const StructMember*, 2> out;
        for (size_t i = 0; i < count; i++) {
            out.Push(b.create<StructMember>(Source{}, b.Ident(Source{}, "m" + std::to_string(i)),
                                            I32(), VectorRef<const Attribute*>{}));
        }
        return out;
    }

    // Makes a new block at each call, so two parents built by one case do not share a body.
    const BlockStatement* Body() {
        return b.create<BlockStatement>(Source{}, VectorRef<const Statement*>{},
                                        VectorRef<const Attribute*>{});
    }
    // Names the type by symbol alone; no declaration of it is looked up in these tests.
    Type I32() { return b.ty(b.Symbols().Register("i32")); }
};

/// Keeps what the case handed to the node, then spoils the caller's vector: a node that kept
/// the caller's storage instead of a copy reads the spoilt elements.
template <typename T, size_t N>
Children Handed(Vector<const T*, N>& handed) {
    // Has to run after the node is created, or the node would be given the nulls. The cases pass
    // the vector to `create` as a named variable, not as a temporary, so it still has its elements
    // here. With three arguments, `children` gets the three pointers and `handed` is left with
    // three nulls; a node that pointed into `handed` would then read nulls and differ from
    // `children`.
    Children children(handed.begin(), handed.end());
    for (auto& element : handed) {
        element = nullptr;
    }
    return children;
}

// Widens the element pointers to Node, so lists of expressions, statements or members can all be
// compared as one type. The nodes themselves are not copied, which keeps pointer comparison
// meaningful.
template <typename T>
Children Kept(const NodeList<T>& list) {
    return Children(list.begin(), list.end());
}

// The table holds plain function pointers, so its lambdas capture nothing and get their state
// through `kids` and `children`. `make` runs first; `read` then takes the node it returned or a
// clone of it, and relies on the node being of the case's class, since it uses the result of the
// cast without a check.
struct ListCase {
    const char* name;
    /// How many children the list holds besides the new ones: the lists that are never empty
    /// get one first.
    size_t always;
    /// Makes a node whose list under test holds `kids.count` new children, which it returns in
    /// `children`.
    const Node* (*make)(Kids& kids, Children& children);
    /// The list under test of a node of the case's class.
    Children (*read)(const Node* node);
};

// The rows share one pattern: build the vector under test as a local, create the node with it,
// pass the same local to Handed, and return the node. A new list in a node class needs a row here
// to be covered by the two table-driven tests. Creating the children inline in the `create` call
// would leave nothing to compare with or to spoil.
const ListCase kListCases[] = {
    {"CallExpression::args", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto args = k.Expressions();
         auto* node =
             k.b.create<CallExpression>(Source{}, k.b.Expr(k.b.Ident(Source{}, "f")), args);
         children = Handed(args);
         return node;
     },
     [](const Node* node) { return Kept(node->As<CallExpression>()->args); }},
    {"BlockStatement::statements", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto statements = k.Statements();
         // The attributes are made inline because this row does not look at them. They still have
         // the same length, so the two lists of the block are stored side by side at each size
         // tried.
         auto* node = k.b.create<BlockStatement>(Source{}, statements, k.Attributes());
         children = Handed(statements);
         return node;
     },
     [](const Node* node) { return Kept(node->As<BlockStatement>()->statements); }},
    {"BlockStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node = k.b.create<BlockStatement>(Source{}, k.Statements(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<BlockStatement>()->attributes); }},
    {"TemplatedIdentifier::arguments", 1,
     [](Kids& k, Children& children) -> const Node* {
         // A template list is never empty: one argument comes first.
         auto arguments = k.Expressions();
         // Put in front of the counted arguments, so a length of 0 gives a list of 1 and a length
         // of 33 gives 34. `always` is 1 in this row to match.
         arguments.Insert(0, k.b.Expr(100));
         auto* node = k.b.create<TemplatedIdentifier>(Source{}, k.b.Symbols().Register("array"),
                                                      arguments, k.Attributes());
         children = Handed(arguments);
         return node;
     },
     [](const Node* node) { return Kept(node->As<TemplatedIdentifier>()->arguments); }},
    {"TemplatedIdentifier::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The argument list stays at one element here, so just the attributes vary in length.
         auto* node =
             k.b.create<TemplatedIdentifier>(Source{}, k.b.Symbols().Register("array"),
                                             Vector<const Expression*, 1>{k.b.Expr(1)}, attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<TemplatedIdentifier>()->attributes); }},
    {"CaseStatement::selectors", 1,
     [](Kids& k, Children& children) -> const Node* {
         // A case is never without a selector: `default` comes first.
         auto selectors = k.Selectors();
         // A null expression makes the `default` selector. With it in front, the list has one
         // element more than `count`, as `always` says.
         selectors.Insert(0, k.b.create<CaseSelector>(Source{}, nullptr));
         auto* node = k.b.create<CaseStatement>(Source{}, selectors, k.Body());
         children = Handed(selectors);
         return node;
     },
     [](const Node* node) { return Kept(node->As<CaseStatement>()->selectors); }},
    {"SwitchStatement::body", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto cases = k.Cases();
         // The last two arguments have the same type and length. Each call to Attributes makes new
         // nodes, so the rows below can tell the two lists apart by pointer.
         auto* node = k.b.create<SwitchStatement>(Source{}, k.b.Expr(1), cases, k.Attributes(),
                                                  k.Attributes());
         children = Handed(cases);
         return node;
     },
     [](const Node* node) { return Kept(node->As<SwitchStatement>()->body); }},
    {"SwitchStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The list under test goes in the first attribute position and fresh nodes in the second.
         // If the constructor swapped them, the lengths would agree but the pointers would not.
         auto* node = k.b.create<SwitchStatement>(Source{}, k.b.Expr(1), k.Cases(), attributes,
                                                  k.Attributes());
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<SwitchStatement>()->attributes); }},
    {"SwitchStatement::body_attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The mirror of the row above: here the list under test goes in the second attribute
         // position.
         auto* node = k.b.create<SwitchStatement>(Source{}, k.b.Expr(1), k.Cases(), k.Attributes(),
                                                  attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<SwitchStatement>()->body_attributes); }},
    {"IfStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The null is the absent else branch, so the node holds a condition, a body and the
         // attributes.
         auto* node =
             k.b.create<IfStatement>(Source{}, k.b.Expr(true), k.Body(), nullptr, attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<IfStatement>()->attributes); }},
    {"LoopStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node = k.b.create<LoopStatement>(Source{}, k.Body(), nullptr, attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<LoopStatement>()->attributes); }},
    {"ForLoopStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // A `for` may leave out its initializer, condition and continuing part, so all three are
         // null and just the body is given.
         auto* node = k.b.create<ForLoopStatement>(Source{}, nullptr, nullptr, nullptr, k.Body(),
                                                   attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<ForLoopStatement>()->attributes); }},
    {"WhileStatement::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node = k.b.create<WhileStatement>(Source{}, k.b.Expr(true), k.Body(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<WhileStatement>()->attributes); }},
    {"Function::params", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto params = k.Parameters();
         // An empty Type means the function returns nothing. The parameters are the list under
         // test, while both attribute lists get nodes of their own.
         auto* node = k.b.create<Function>(Source{}, k.b.Ident(Source{}, "f"), params, Type{},
                                           k.Body(), k.Attributes(), k.Attributes());
         children = Handed(params);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Function>()->params); }},
    {"Function::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // Function also takes two attribute lists of one type. This row tests the first, the next
         // row the second, each against fresh nodes in the other place.
         auto* node = k.b.create<Function>(Source{}, k.b.Ident(Source{}, "f"), k.Parameters(),
                                           Type{}, k.Body(), attributes, k.Attributes());
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Function>()->attributes); }},
    {"Function::return_type_attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // Unlike the two rows above, this one gives the function a return type, because the
         // attributes under test belong to it.
         auto* node = k.b.create<Function>(Source{}, k.b.Ident(Source{}, "f"), k.Parameters(),
                                           k.I32(), k.Body(), k.Attributes(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Function>()->return_type_attributes); }},
    {"Struct::members", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto members = k.Members();
         // Members and attributes are different node types, so here the compiler itself keeps the
         // two lists from being exchanged.
         auto* node =
             k.b.create<Struct>(Source{}, k.b.Ident(Source{}, "S"), members, k.Attributes());
         children = Handed(members);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Struct>()->members); }},
    {"Struct::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node =
             k.b.create<Struct>(Source{}, k.b.Ident(Source{}, "S"), k.Members(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Struct>()->attributes); }},
    {"StructMember::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node =
             k.b.create<StructMember>(Source{}, k.b.Ident(Source{}, "m"), k.I32(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<StructMember>()->attributes); }},
    {"Var::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The three nulls are the address space, the access and the initializer, none of which a
         // var has to have.
         auto* node = k.b.create<Var>(Source{}, k.b.Ident(Source{}, "v"), k.I32(), nullptr, nullptr,
                                      nullptr, attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Var>()->attributes); }},
    {"Let::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The type is left empty, so the let is given an initializer to take its type from.
         auto* node =
             k.b.create<Let>(Source{}, k.b.Ident(Source{}, "l"), Type{}, k.b.Expr(1), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Let>()->attributes); }},
    {"Const::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node =
             k.b.create<Const>(Source{}, k.b.Ident(Source{}, "c"), Type{}, k.b.Expr(1), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Const>()->attributes); }},
    {"Override::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         // The reverse of the let and const rows: an override may go without an initializer, so
         // the type is given and the value is null.
         auto* node =
             k.b.create<Override>(Source{}, k.b.Ident(Source{}, "o"), k.I32(), nullptr, attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Override>()->attributes); }},
    {"Parameter::attributes", 0,
     [](Kids& k, Children& children) -> const Node* {
         auto attributes = k.Attributes();
         auto* node =
             k.b.create<Parameter>(Source{}, k.b.Ident(Source{}, "p"), k.I32(), attributes);
         children = Handed(attributes);
         return node;
     },
     [](const Node* node) { return Kept(node->As<Parameter>()->attributes); }},
};

/// Lengths from empty to well past the few elements any list used to keep in the node itself.
constexpr size_t kLengths[] = {0, 1, 2, 3, 4, 5, 9, 33};

using NodeListTest = AstTest;

// Compares what the node reads back with the pointers saved before the caller's vector was spoilt.
// This runs for each row and each length, so a failure is reported with the list's name and its
// length.
TEST_F(NodeListTest, EveryListKeepsACopyOfItsChildrenInOrder) {
    for (const ListCase& c : kListCases) {
        for (size_t length : kLengths) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(length));
            // Made anew for each length, since `count` sets the size of whatever lists the row
            // asks for.
            Kids kids{b, length};
            Children children;
            const Node* node = c.make(kids, children);
            ASSERT_NE(node, nullptr);
            EXPECT_THAT(Errors(), IsEmpty());
            // Checks the row itself before the node: TemplatedIdentifier::arguments at length 9
            // must yield 1 + 9 = 10 children. Without this, a row that returned too few children
            // could match an equally short list and pass.
            ASSERT_EQ(children.size(), c.always + length);
            // The elements are pointers, so this asks for the same nodes in the same order, not
            // for nodes that look alike.
            EXPECT_THAT(c.read(node), ElementsAreArray(children));
        }
    }
}

TEST_F(NodeListTest, EveryListIsClonedWhole) {
    for (const ListCase& c : kListCases) {
        for (size_t length : kLengths) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(length));
            Kids kids{b, length};
            Children children;
            const Node* node = c.make(kids, children);
            // A new destination and context for each case, so no clone or symbol from an earlier
            // case can affect this one. The builder is declared first because the context is given
            // its address and must be destroyed before it.
            Builder dst;
            CloneContext ctx(&dst, b.ID());
            const Node* copy = ctx.Clone(node);
            EXPECT_THAT(Errors(), IsEmpty());
            ASSERT_NE(copy, nullptr);
            // A clone that handed back the original would pass the length and class checks below,
            // so it is ruled out here.
            ASSERT_NE(copy, node);
            // Reading the copy with the same function works because the copy is expected to have
            // the original's class.
            Children copied = c.read(copy);
            // Stops the test on a mismatch, because the loop below indexes both lists by the
            // length of the copy.
            ASSERT_EQ(copied.size(), children.size());
            for (size_t i = 0; i < copied.size(); i++) {
                ASSERT_NE(copied[i], nullptr);
                // The children have to be cloned along with the list: copying just the pointers
                // would leave the copy referring to nodes of the source builder. The generation
                // check below then confirms that each child belongs to `dst`.
                EXPECT_NE(copied[i], children[i]);
                EXPECT_EQ(copied[i]->generation_id, dst.ID());
                EXPECT_EQ(&copied[i]->ClassRecord(), &children[i]->ClassRecord());
            }
        }
    }
}

TEST_F(NodeListTest, EditsOfANodesListApplyToItsCopy) {
    // Removal and insertions at every place, registered on the node's own list, over lengths
    // that used to fit the node's room and lengths that did not.
    for (size_t length : kLengths) {
        // The edits below use `statements[1]` as an anchor, so lengths 0 and 1 are left out. At
        // length 2 that element is also the last one, so `before` and `after` are placed around
        // the same statement.
        if (length < 2) {
            continue;
        }
        SCOPED_TRACE(length);
        Kids kids{b, length};
        auto statements = kids.Statements();
        auto* block = b.create<BlockStatement>(Source{}, statements, VectorRef<const Attribute*>{});
        Builder dst;
        CloneContext ctx(&dst, b.ID());
        // The inserted statements are made in `dst`, since they appear in the copy as they are and
        // are compared by pointer below. Being discards, they cannot be mistaken for clones of the
        // original breaks.
        const Statement* front = dst.Discard(Source{});
        const Statement* before = dst.Discard(Source{});
        const Statement* after = dst.Discard(Source{});
        const Statement* back = dst.Discard(Source{});
        // The edits are registered on `block->statements`, the list inside the node, and not on
        // the local vector it was made from. They have to be registered before the block is
        // cloned, because they take effect during that clone and leave the original as it is.
        ctx.InsertFront(block->statements, front);
        ctx.InsertBefore(block->statements, block->statements[1], before);
        ctx.InsertAfter(block->statements, block->statements[length - 1], after);
        ctx.InsertBack(block->statements, back);
        // Removes the first original statement. `before` is anchored to the second one, so it
        // keeps its place and ends up directly behind `front`.
        ctx.Remove(block->statements, block->statements[0]);
        auto* copy = ctx.Clone(block);
        EXPECT_THAT(Errors(), IsEmpty());
        ASSERT_NE(copy, nullptr);
        // front, (first removed), before, second ... last, after, back.
        ASSERT_EQ(copy->statements.Length(), length + 3);
        EXPECT_EQ(copy->statements[0], front);
        EXPECT_EQ(copy->statements[1], before);
        // The length - 1 remaining breaks take up indices 2 to length. At length 5 they are at 2
        // to 5, followed by `after` at 6 and `back` at 7, which makes 8 statements in total.
        for (size_t i = 2; i < length + 1; i++) {
            EXPECT_TRUE(copy->statements[i]->Is<BreakStatement>()) << i;
        }
        EXPECT_EQ(copy->statements[length + 1], after);
        EXPECT_EQ(copy->statements[length + 2], back);
    }
}

}  // namespace
}  // namespace kest::ast
