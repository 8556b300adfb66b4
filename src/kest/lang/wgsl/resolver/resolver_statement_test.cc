// Tests of statements: the behaviour sets of simple and control-flow statements, reachability,
// the nesting limit, switch types, the continue-bypass rule and the statement errors.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {
namespace {

using sem::Behavior;

/// The first statement of the body of `f` in `wgsl`, and its behaviour set.
struct BehaviorCase {
    // Must declare a function named `f` with at least one statement, since the test looks that
    // name up and reads statement 0.
    const char* wgsl;
    // Expected for the first statement alone; the test holds the function as a whole to {Next}.
    sem::Behaviors behaviors;
};

// Lets gtest print the WGSL text of a failing parameter instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const BehaviorCase& c) {
    return out << c.wgsl;
}

class ResolverBehaviorTest : public testing::TestWithParam<BehaviorCase> {};

// Comparing sets as text makes a mismatch show the behaviours themselves in the failure message.
std::string Text(sem::Behaviors behaviors) {
    StringStream out;
    out << behaviors;
    return out.str();
}

TEST_P(ResolverBehaviorTest, FirstStatement) {
    const BehaviorCase& c = GetParam();
    // Has to exist before the program is resolved, so that an internal error raised on the way is
    // captured and found by the last check.
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::Function* f = FindNamed<ast::Function>(program, "f");
    ASSERT_NE(f, nullptr);
    // Fatal, because the next line indexes statement 0.
    ASSERT_FALSE(f->body->statements.IsEmpty());
    const sem::Statement* first = program.Sem().Get(f->body->statements[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(first->Behaviors()), Text(c.behaviors));
    // Whatever the body does, a valid function ends by returning or falling off its end.
    EXPECT_EQ(Text(FindFunction(program, "f")->Behaviors()), Text(sem::Behaviors{Behavior::kNext}));
    EXPECT_TRUE(ice.Reports().empty());
}

const sem::Behaviors kNext{Behavior::kNext};
const sem::Behaviors kReturn{Behavior::kReturn};
// For a statement that returns on some paths and completes on others, such as an `if` that returns
// and has no `else`.
const sem::Behaviors kReturnNext{Behavior::kReturn, Behavior::kNext};

// The loop cases show which behaviours a loop absorbs: `loop { break; }` gives {Next}, while `loop
// { return; }` gives {Return}. `while c { return; }` also has Next, as the condition may fail at
// once, but `for (;;) { return; }` has no condition and so cannot end that way. A `break` in a
// switch ends the switch, whereas the `continue` in the last case passes through it to the loop.
INSTANTIATE_TEST_SUITE_P(
    Statements,
    ResolverBehaviorTest,
    testing::Values(
        BehaviorCase{"fn f() { {} }", kNext},
        BehaviorCase{"fn f() { return; }", kReturn},
        BehaviorCase{"fn f() { discard; }", kNext},
        BehaviorCase{"fn f() { var x = 1; }", kNext},
        BehaviorCase{"fn g() {}\nfn f() { g(); }", kNext},
        BehaviorCase{"fn g() -> i32 { return 1; }\nfn f() -> i32 { return g(); }", kReturn},
        BehaviorCase{"fn f(c : bool) { if c { return; } }", kReturnNext},
        BehaviorCase{"fn f(c : bool) { if c { return; } else { return; } }", kReturn},
        BehaviorCase{"fn f(c : bool) { if c { return; } else if !c { } else { return; } }",
                     kReturnNext},
        BehaviorCase{"fn f() { loop { break; } }", kNext},
        BehaviorCase{"fn f(c : bool) { loop { continuing { break if c; } } }", kNext},
        BehaviorCase{"fn f() { loop { return; } }", kReturn},
        BehaviorCase{"fn f(c : bool) { loop { if c { break; } else { continue; } } }", kNext},
        BehaviorCase{"fn f() { for (var i = 0; i < 4; i++) {} }", kNext},
        BehaviorCase{"fn f() { for (;;) { break; } }", kNext},
        BehaviorCase{"fn f() { for (;;) { return; } }", kReturn},
        BehaviorCase{"fn f(c : bool) { while c { continue; } }", kNext},
        BehaviorCase{"fn f(c : bool) { while c { return; } }", kReturnNext},
        BehaviorCase{"fn f(x : i32) { switch x { case 1 { return; } default { return; } } }",
                     kReturn},
        BehaviorCase{"fn f(x : i32) { switch x { case 1 { break; } default { return; } } }",
                     kReturnNext},
        BehaviorCase{
            "fn f(x : i32) { loop { switch x { case 0 { continue; } default {} } break; } }",
            kNext}));

// The first `return` sits under a condition, so the list goes on; the second ends it, and
// statements 2 and 3 are marked unreachable. The program is still valid, and the body's set is
// {Return} because the unreachable statements add nothing.
TEST(ResolverStatementTest, StatementsAfterAReturnAreUnreachable) {
    Program program = ResolveWgsl("fn f(c : bool) { if c { return; } return; let x = 1; _ = x; }");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::BlockStatement* body = FindNamed<ast::Function>(program, "f")->body;
    EXPECT_TRUE(program.Sem().Get(body->statements[0])->IsReachable());
    EXPECT_TRUE(program.Sem().Get(body->statements[1])->IsReachable());
    EXPECT_FALSE(program.Sem().Get(body->statements[2])->IsReachable());
    EXPECT_FALSE(program.Sem().Get(body->statements[3])->IsReachable());
    EXPECT_EQ(Text(program.Sem().Get(body)->Behaviors()), Text(kReturn));
}

TEST(ResolverStatementTest, ElseIfChainsNestAndSwitchClausesHangUnderTheSwitch) {
    Program program = ResolveWgsl(
        "fn f(a : bool, b : bool, x : u32) { if a {} else if b {} else {} "
        "switch x { case 1u, 2u {} default {} } }");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::BlockStatement* body = FindNamed<ast::Function>(program, "f")->body;
    auto* outer = body->statements[0]->As<ast::IfStatement>();
    // An `else if` is stored directly as an `if` statement in the else slot, with no block around
    // it. The parent checks below rely on that nesting.
    auto* inner = outer->else_statement->As<ast::IfStatement>();
    const sem::IfStatement* outer_sem = program.Sem().Get(outer);
    const sem::IfStatement* inner_sem = program.Sem().Get(inner);
    EXPECT_EQ(inner_sem->Parent(), outer_sem);
    // The last `else {}` belongs to the inner `if`, not to the one that opens the chain.
    EXPECT_EQ(program.Sem().Get(inner->else_statement)->Parent(), inner_sem);
    EXPECT_EQ(program.Sem().Get(outer->body)->Parent(), outer_sem);
    ASSERT_NE(outer_sem->Condition(), nullptr);
    EXPECT_EQ(outer_sem->Condition()->Type()->FriendlyName(), "bool");

    auto* switch_ast = body->statements[1]->As<ast::SwitchStatement>();
    const sem::SwitchStatement* switch_sem = program.Sem().Get(switch_ast);
    ASSERT_EQ(switch_sem->Cases().Length(), 2u);
    const sem::CaseStatement* first = switch_sem->Cases()[0];
    EXPECT_EQ(first->Parent(), switch_sem);
    ASSERT_NE(first->Body(), nullptr);
    EXPECT_EQ(first->Body()->Parent(), first);
    ASSERT_EQ(first->Selectors().Length(), 2u);
    // Selector 1 of `case 1u, 2u`, so the constant is 2.
    EXPECT_EQ(ConstantText(first->Selectors()[1]->Value()), "2");
    EXPECT_EQ(first->Selectors()[1]->Value()->Type()->FriendlyName(), "u32");
    // The default clause is the second one, and its `default` is an ordinary entry in the selector
    // list.
    EXPECT_TRUE(switch_sem->Cases()[1]->Selectors()[0]->IsDefault());
}

TEST(ResolverStatementTest, SwitchCommonType) {
    // All abstract: i32; one u32 among them: u32.
    for (auto [text, type] : {std::pair{"switch 1 { case 2 {} default {} }", "i32"},
                              std::pair{"switch x { case 1 {} default {} }", "u32"},
                              std::pair{"switch 1 { case 1u, 2 {} default {} }", "u32"}}) {
        SCOPED_TRACE(text);
        Program program = ResolveWgsl(std::string("fn f(x : u32) { ") + text + " }");
        ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        auto* switch_ast =
            FindNamed<ast::Function>(program, "f")->body->statements[0]->As<ast::SwitchStatement>();
        // The condition has to end up with the common type as well. In the third case the
        // condition is a bare 1, and it becomes a u32 just because one selector is written 1u.
        EXPECT_EQ(
            program.Sem().Get<sem::ValueExpression>(switch_ast->condition)->Type()->FriendlyName(),
            type);
        const sem::SwitchStatement* switch_sem = program.Sem().Get(switch_ast);
        for (const sem::CaseStatement* clause : switch_sem->Cases()) {
            for (const sem::CaseSelector* selector : clause->Selectors()) {
                // `default` has no value whose type could be compared.
                if (!selector->IsDefault()) {
                    EXPECT_EQ(selector->Value()->Type()->FriendlyName(), type);
                }
            }
        }
    }
}

// Both statements pass through DiscardStatement, which calls SetDiscardStatement each time. The
// one inside the `if` resolves first, and the function must still point to it after the second
// call.
TEST(ResolverStatementTest, DiscardIsRecordedOnce) {
    Program program = ResolveWgsl(
        "@fragment fn f(@builtin(front_facing) c : bool) { if c { discard; } discard; }");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::BlockStatement* body = FindNamed<ast::Function>(program, "f")->body;
    auto* inner = body->statements[0]->As<ast::IfStatement>()->body->statements[0];
    EXPECT_EQ(FindFunction(program, "f")->DiscardStatement(), program.Sem().Get(inner));
}

/// `depth` blocks nested in a function body, the innermost holding `inner`.
std::string NestedBlocks(int depth, const std::string& inner) {
    // The function body adds a pair of braces of its own: depth 2 gives `fn f() {{{`, the inner
    // text, then `}}}`.
    std::string text = "fn f() {";
    for (int i = 0; i < depth; i++) {
        text += "{";
    }
    text += inner;
    for (int i = 0; i < depth; i++) {
        text += "}";
    }
    return text + "}";
}

// The opening `if` counts as the first link, which is why the loop starts at 1: three links give
// one `if` and two `else if`.
std::string ElseIfChain(int links) {
    std::string text = "fn f(c : bool) { if c {}";
    for (int i = 1; i < links; i++) {
        text += " else if c {}";
    }
    return text + " }";
}

/// Builds the nesting that the reader cannot: its own limit is below the resolver's.
const ast::Statement* NestBlocks(ProgramBuilder& b, int depth, const ast::Statement* inner) {
    // Works from the inside out, each round wrapping the result of the round before. With depth 0
    // the statement comes back unwrapped.
    const ast::Statement* statement = inner;
    for (int i = 0; i < depth; i++) {
        Vector<const ast::Statement*, 1> statements;
        // Null can occur in the first round alone and leaves the innermost block empty.
        if (statement != nullptr) {
            statements.Push(statement);
        }
        statement = b.Block(Source{{{static_cast<size_t>(depth - i), 1}}}, statements);
    }
    return statement;
}

TEST(ResolverStatementTest, NestingLimit) {
    // The function body is at depth 1: 126 nested empty blocks stay within 127.
    for (auto [depth, with_statement, error_line] :
         {std::tuple{126, false, 0}, std::tuple{127, false, 127}, std::tuple{125, true, 0},
          std::tuple{126, true, 126}}) {
        SCOPED_TRACE(std::to_string(depth) + (with_statement ? " with a statement" : ""));
        ICECaptureForTesting ice;
        ProgramBuilder b;
        Source statement_source{{{126, 5}}};
        const ast::Statement* inner = with_statement ? b.Return(statement_source) : nullptr;
        b.Func(Source{}, "f", {}, ast::Type{},
               Vector<const ast::Statement*, 1>{NestBlocks(b, depth, inner)});
        Program program = Resolve(b);
        if (error_line == 0) {
            EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        } else {
            // The whole diagnostic text is compared, so the enclosing scopes must not add errors
            // of their own while they unwind.
            EXPECT_EQ(DiagnosticsOf(program),
                      std::to_string(error_line) + (with_statement ? ":5" : ":1") +
                          " error: statement nesting depth / chaining length exceeds limit of "
                          "127");
        }
        EXPECT_TRUE(ice.Reports().empty());
    }
}

// Link i is at depth i + 1 and its body one deeper. With 125 links the last body is at depth 127
// and passes. With 126 the last `if` still fits at 127, but its body makes 128.
TEST(ResolverStatementTest, ElseIfChainLimit) {
    // The reader nests an else-if chain as deep as the resolver counts it; the parser's own
    // depth limit comes first, so these are built rather than parsed.
    for (auto [links, valid] : {std::pair{125, true}, std::pair{126, false}}) {
        SCOPED_TRACE(links);
        ICECaptureForTesting ice;
        ProgramBuilder b;
        const ast::Statement* chain = nullptr;
        // Built from the last link to the first, because an `if` needs its else branch to exist
        // when it is created.
        for (int i = links; i >= 1; i--) {
            // The `if` gets an empty source and the body carries line i, so the expected 126:1 can
            // come from nothing but the body of the last link.
            chain = b.If(Source{}, b.Expr(b.Ident(Source{}, "c")),
                         b.Block(Source{{{static_cast<size_t>(i), 1}}}, {}), chain);
        }
        // The parameter `c` is declared so that the conditions of the chain resolve; the depth is
        // then the one thing that can fail.
        b.Func(Source{}, "f",
               Vector<const ast::Parameter*, 1>{
                   b.create<ast::Parameter>(Source{}, b.Ident(Source{}, "c"), b.ty.bool_(),
                                            Vector<const ast::Attribute*, 0>{})},
               ast::Type{}, Vector<const ast::Statement*, 1>{chain});
        Program program = Resolve(b);
        if (valid) {
            EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        } else {
            EXPECT_EQ(DiagnosticsOf(program),
                      "126:1 error: statement nesting depth / chaining length exceeds limit of "
                      "127");
        }
        EXPECT_TRUE(ice.Reports().empty());
    }
}

// Uses parsed text, unlike the two tests above, so the reader and the resolver must both accept
// the input. With 120 blocks the `let` is at depth 122, and with 120 links the last body is too.
TEST(ResolverStatementTest, ParsedNestingWithinTheLimitResolves) {
    Program blocks = ResolveWgsl(NestedBlocks(120, "let x = 1;"));
    EXPECT_TRUE(blocks.IsValid()) << DiagnosticsOf(blocks);
    Program chain = ResolveWgsl(ElseIfChain(120));
    EXPECT_TRUE(chain.IsValid()) << DiagnosticsOf(chain);
}

// WGSL's grammar has no clause outside a switch, so the tree is built by hand to reach that error
// in Resolver::Statement.
TEST(ResolverStatementTest, CaseClauseOutsideASwitch) {
    ProgramBuilder b;
    Source case_source{{{3, 4}}};
    const ast::CaseStatement* clause =
        b.Case(case_source,
               Vector<const ast::CaseSelector*, 1>{b.create<ast::CaseSelector>(Source{}, nullptr)});
    b.Func(Source{}, "f", {}, ast::Type{}, Vector<const ast::Statement*, 1>{clause});
    Program program = Resolve(b);
    EXPECT_EQ(DiagnosticsOf(program),
              "3:4 error: case statement can only be used inside a switch statement");
}

INSTANTIATE_TEST_SUITE_P(
    Statements,
    ResolverErrorTest,
    testing::Values(ErrorCase{"fn f(x : i32) { switch x { case true {} default {} } }",
                              "1:33 error: case selector must be an i32 or u32 value"},
                    ErrorCase{"fn f(x : i32) { let y = 1; switch x { case y {} default {} } }",
                              "1:44 error: case selector must be a constant expression"},
                    ErrorCase{"fn f() { @must_use {} }",
                              "1:11 error: @must_use is not valid for block statements"},
                    ErrorCase{"fn f(c : bool) { @id(1) if c {} }",
                              "1:19 error: @id is not valid for if statements"},
                    ErrorCase{"fn f(x : i32) { switch x @id(0) { default {} } }",
                              "1:27 error: @id is not valid for switch body"},
                    ErrorCase{R"(fn f(c : bool) {
  loop {
    if c { continue; }
    var v = 1;
    continuing { _ = v; }
  }
})",
                              "3:12 error: continue statement bypasses declaration of 'v'\n"
                              "4:5 note: identifier 'v' declared here\n"
                              "5:22 note: identifier 'v' referenced in continuing block here"}));

// The counterpart of the bypass error: `v` is declared before the conditional `continue`, so it
// exists on both ways into the continuing block.
TEST(ResolverStatementTest, ContinueAfterTheDeclarationIsAccepted) {
    Program program = ResolveWgsl(
        "fn f(c : bool) { loop { var v = 1; if c { continue; } continuing { _ = v; break if c; } } "
        "}");
    EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
}

}  // namespace
}  // namespace kest::wgsl::resolver
