// HoistToDeclBefore and GetInsertionPoint: WGSL in, requests made by a test transform, WGSL out.
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/transform/get_insertion_point.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::ast::transform {
namespace {

using testing::ElementsAre;
using Kind = HoistToDeclBefore::VariableKind;

/// What the test transform does with its hoister before the copy is made.
class Requests final : public Castable<Requests, Data> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Requests);
    using Fn = std::function<void(const Program&, program::CloneContext&, HoistToDeclBefore&)>;
    explicit Requests(Fn f) : fn(std::move(f)) {}
    Fn fn;
};

class Hoisting final : public Castable<Hoisting, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Hoisting);
    // The order matters: the requests register edits in the context, the copy carries them out,
    // and the hoister has to stay alive until Clone returns because its builders run inside it.
    // Resolving at the end sends each test's output through the resolver as well.
    ApplyResult Apply(const Program& src, const DataMap& inputs, DataMap&) const override {
        ProgramBuilder b;
        program::CloneContext ctx(&b, &src, true);
        HoistToDeclBefore hoister(ctx);
        inputs.Get<Requests>()->fn(src, ctx, hoister);
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

/// The calls of the function `name`, in the order of the source.
std::vector<const CallExpression*> CallsOf(const Program& src, std::string_view name) {
    std::vector<const CallExpression*> calls;
    // Goes over the program's nodes, nested ones included: in `g(h(), h())` the name `h` finds two
    // calls and leaves out the call of `g`.
    for (const Node* node : src.ASTNodes().Objects()) {
        auto* call = node->As<CallExpression>();
        if (call != nullptr && call->target->identifier->symbol.NameView() == name) {
            calls.push_back(call);
        }
    }
    return calls;
}

const sem::ValueExpression* Sem(const Program& src, const Expression* expr) {
    return src.Sem().Get(expr);
}

/// `_ = <value>;` in the destination.
const Statement* Phony(program::CloneContext& ctx, int64_t value) {
    // The nodes come from the destination builder, since the statement is put into the copy as it
    // is. The `i` suffix makes 10 print as `10i`, which tells inserted statements apart from the
    // unsuffixed `_ = 1` of the sources.
    ProgramBuilder& b = *ctx.dst;
    return b.Assign(Source{}, b.Phony(Source{}),
                    b.Literal(Source{}, value, IntLiteralExpression::Suffix::kI));
}

class HoistToDeclBeforeTest : public TransformTest {
  protected:
    std::string Hoist(std::string_view wgsl, Requests::Fn fn) {
        DataMap inputs;
        inputs.Add<Requests>(std::move(fn));
        return Apply<Hoisting>(wgsl, inputs);
    }
};

// Laid out as the printer does it, extra parentheses included, so that these functions come back
// unchanged and a difference in a result points to the hoister.
constexpr std::string_view kFunctions = R"(
fn h() -> i32 {
  return 1;
}

fn g(a : i32, b : i32) -> i32 {
  return (a + b);
}
)";

std::string WithFunctions(std::string_view body) {
    return std::string(kFunctions) + std::string(body);
}

constexpr std::string_view kPrintedFunctions = R"(fn h() -> i32 {
  return 1;
}

fn g(a : i32, b : i32) -> i32 {
  return (a + b);
}

)";

std::string PrintedWithFunctions(std::string_view body) {
    return std::string(kPrintedFunctions) + std::string(body);
}

// The source already declares `kest_symbol`, so the default name is given out as `kest_symbol_1`.
// Both calls of `h` belong to one statement, and their declarations stand before it in the order
// of the requests. `abs(2)` is abstract, which a `const` can hold, and its declaration has no
// written type.
TEST_F(HoistToDeclBeforeTest, DeclarationsOfEachKindInRequestOrder) {
    auto* src = R"(
fn f() {
  var kest_symbol : i32;
  let r = g(h(), h());
  let s = (abs(2) + 1);
}
)";
    std::string result = Hoist(WithFunctions(src), [](const Program& src, auto&, auto& hoister) {
        auto calls = CallsOf(src, "h");
        EXPECT_TRUE(hoister.Add(Sem(src, calls[0]), calls[0], Kind::kLet));
        EXPECT_TRUE(hoister.Add(Sem(src, calls[1]), calls[1], Kind::kVar, "v"));
        auto* abs = CallsOf(src, "abs").front();
        EXPECT_TRUE(hoister.Add(Sem(src, abs), abs, Kind::kConst, "c"));
    });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f() {
  var kest_symbol : i32;
  let kest_symbol_1 : i32 = h();
  var v : i32 = h();
  let r = g(kest_symbol_1, v);
  const c = abs(2);
  let s = (c + 1);
}
)"));
}

// A declaration keeps its type while the type spells at most kMaxSpelledArrayDepth levels; a
// deeper one is left for the initializer to give, unless that was materialized from an abstract
// value, whose own type would differ.
TEST_F(HoistToDeclBeforeTest, TypesDeeperThanASpelledTypeAreLeftToTheInitializer) {
    std::string aliases = "alias A1 = array<i32, 1>;\n";
    // Alias `An` nests n arrays, so the last one made is one level deeper than the limit. With a
    // limit of 2 there would be A1, A2 and A3, and A3 would be the deep one.
    for (uint32_t i = 2; i <= core::kMaxSpelledArrayDepth + 1; ++i) {
        aliases += "alias A" + std::to_string(i) + " = array<A" + std::to_string(i - 1) + ", 1>;\n";
    }
    const std::string deep = "A" + std::to_string(core::kMaxSpelledArrayDepth + 1);
    const std::string spelled = "A" + std::to_string(core::kMaxSpelledArrayDepth);
    std::string abstract_value = "1";
    // One turn more than the limit, to match the nesting of `deep`: a limit of 2 would give
    // `array(array(array(1)))`.
    for (uint32_t i = 0; i <= core::kMaxSpelledArrayDepth; ++i) {
        abstract_value = "array(" + abstract_value + ")";
    }
    const std::string src = aliases + "fn d() -> " + deep + " { return " + deep + "(); }\n" +
                            "fn s() -> " + spelled + " { return " + spelled + "(); }\n" +
                            "fn f() {\n  let a = d();\n  let b = s();\n  let c : " + deep + " = " +
                            abstract_value + ";\n}\n";
    std::string result = Hoist(src, [](const Program& src, auto&, auto& hoister) {
        for (const char* name : {"d", "s"}) {
            auto* call = CallsOf(src, name).front();
            EXPECT_TRUE(hoister.Add(Sem(src, call), call, Kind::kLet, "l"));
        }
        // `f` is the last function and `let c` its last statement.
        auto* c = src.AST()->functions.Back()->body->statements.Back();
        auto* value = c->As<VariableDeclStatement>()->variable->initializer;
        EXPECT_TRUE(hoister.Add(Sem(src, value), value, Kind::kVar, "v"));
    });
    std::string spelled_out = "i32";
    // Nests exactly as many levels as the limit; the expected type of `v` below wraps this once
    // more.
    for (uint32_t i = 0; i < core::kMaxSpelledArrayDepth; ++i) {
        spelled_out = "array<" + spelled_out + ", 1u>";
    }
    const std::string body = result.substr(result.find("fn f() {"));
    // The type of `d()` is over the limit, so `l` has no written type; that of `s()` is right at
    // it, so `l_1` has one. `v` is as deep as `l` but spelled out, because its initializer was
    // materialized from an abstract value.
    EXPECT_EQ(body, "fn f() {\n  let l = d();\n  let a = l;\n  let l_1 : " + spelled_out +
                        " = s();\n  let b = l_1;\n  var v : array<" + spelled_out +
                        ", 1u> = " + abstract_value + ";\n  let c : " + deep + " = v;\n}\n");
}

// The declaration goes inside the loop because `h` has to be called again before each test; in
// front of the loop it would be called once. With no initializer there is no outer block, and
// `i++` moves into `continuing`.
TEST_F(HoistToDeclBeforeTest, ForLoopConditionWithoutInitializer) {
    auto* src = R"(
fn f() {
  var i = 0;
  for (; (i < h()); i++) {
    i = 1;
  }
}
)";
    std::string result = Hoist(WithFunctions(src), [](const Program& src, auto&, auto& hoister) {
        auto* call = CallsOf(src, "h").front();
        EXPECT_TRUE(hoister.Add(Sem(src, call), call, Kind::kLet));
    });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f() {
  var i = 0;
  loop {
    let kest_symbol : i32 = h();
    if (!((i < kest_symbol))) {
      break;
    }
    {
      i = 1;
    }

    continuing {
      i++;
    }
  }
}
)"));
}

// Without a condition there is no exit test, and without a continuing statement no `continuing`
// block, so just the `loop` and the nested body remain.
TEST_F(HoistToDeclBeforeTest, ABareForLoopThatIsOnlyPreparedBecomesALoopAroundItsBody) {
    auto* src = R"(
fn f() {
  for (;;) {
    break;
  }
}
)";
    std::string result = Hoist(src, [](const Program& src, auto&, auto& hoister) {
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* loop = node->As<ForLoopStatement>()) {
                // The literal `nullptr` picks the overload that takes a statement pointer, since
                // its conversion to std::function ranks lower.
                EXPECT_TRUE(hoister.InsertBefore(src.Sem().Get(loop), nullptr));
            }
        }
    });
    EXPECT_EQ(result, R"(fn f() {
  loop {
    {
      break;
    }
  }
}
)");
}

// Each declaration runs as often as the call it replaces: `init` once, in the block around the
// loop, and `step` after each iteration, in `continuing`. The outer block also keeps `i` out of
// the rest of the function.
TEST_F(HoistToDeclBeforeTest, ForLoopInitializerAndContinuing) {
    auto* src = R"(
fn f() {
  for (var i = h(); (i < 4); i = (i + h())) {
  }
}
)";
    std::string result = Hoist(WithFunctions(src), [](const Program& src, auto&, auto& hoister) {
        auto calls = CallsOf(src, "h");
        EXPECT_TRUE(hoister.Add(Sem(src, calls[0]), calls[0], Kind::kLet, "init"));
        EXPECT_TRUE(hoister.Add(Sem(src, calls[1]), calls[1], Kind::kLet, "step"));
    });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f() {
  {
    let init : i32 = h();
    var i = init;
    loop {
      if (!((i < 4))) {
        break;
      }
      {
      }

      continuing {
        let step : i32 = h();
        i = (i + step);
      }
    }
  }
}
)"));
}

/// A `let` in a block, then a `while` whose condition calls `h`.
constexpr std::string_view kWhileLoop = R"(
fn f() {
  var i = 0;
  let r = h();
  while ((i < h())) {
    i++;
  }
}
)";

// Nothing is declared here, so `h()` stays in the condition and only the construct around it
// changes.
TEST_F(HoistToDeclBeforeTest, PreparingAWhileConditionMakesALoopAndABlockPositionStaysAsItIs) {
    std::string result =
        Hoist(WithFunctions(kWhileLoop), [](const Program& src, auto&, auto& hoister) {
            for (auto* call : CallsOf(src, "h")) {
                EXPECT_TRUE(hoister.PrepareStatement(Sem(src, call)));
            }
        });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f() {
  var i = 0;
  let r = h();
  loop {
    if (!((i < h()))) {
      break;
    }
    {
      i++;
    }
  }
}
)"));
}

TEST_F(HoistToDeclBeforeTest, OnlyRequestsThatChangeTheCopyAreEdits) {
    // The expectations run inside the request function, between the requests; the printed result
    // is not compared.
    Hoist(WithFunctions(kWhileLoop), [](const Program& src, auto&, auto& hoister) {
        auto calls = CallsOf(src, "h");
        EXPECT_FALSE(hoister.HasEdits());
        // The `let` already stands in a block: preparing it leaves the copy as written.
        EXPECT_TRUE(hoister.PrepareStatement(Sem(src, calls[0])));
        EXPECT_TRUE(hoister.InsertBefore(Sem(src, calls[0])->Stmt(), nullptr));
        EXPECT_FALSE(hoister.HasEdits());
        // The `while` condition can only take statements once the loop is rewritten.
        EXPECT_TRUE(hoister.PrepareStatement(Sem(src, calls[1])));
        EXPECT_TRUE(hoister.HasEdits());
    });
    // Starts with a new hoister, whose flag is unset again. Adding a declaration before a
    // statement in a block counts as an edit although no loop is rewritten.
    Hoist(WithFunctions(kWhileLoop), [](const Program& src, auto&, auto& hoister) {
        auto calls = CallsOf(src, "h");
        EXPECT_TRUE(hoister.Add(Sem(src, calls[0]), calls[0], Kind::kLet, "r"));
        EXPECT_TRUE(hoister.HasEdits());
    });
}

// Each `else if` calls `h`, so a test picks a level of the chain by the index of the call: 0 for
// the `== 2` branch, 1 for the `== 3` branch.
constexpr std::string_view kElseIfChain = R"(
fn f(a : bool) {
  if (a) {
    _ = 1;
  } else if ((h() == 2)) {
    _ = 2;
  } else if ((h() == 3)) {
    _ = 3;
  } else {
    _ = 4;
  }
}
)";

// The final `else` depends on the rewritten condition and moves into the nested `if` with it,
// while the first `else if` has no entry and is copied as written.
TEST_F(HoistToDeclBeforeTest, HoistingFromTheLastElseIfRewritesOnlyIt) {
    std::string result =
        Hoist(WithFunctions(kElseIfChain), [](const Program& src, auto&, auto& hoister) {
            auto* call = CallsOf(src, "h")[1];
            EXPECT_TRUE(hoister.Add(Sem(src, call), call, Kind::kLet));
        });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f(a : bool) {
  if (a) {
    _ = 1;
  } else if ((h() == 2)) {
    _ = 2;
  } else {
    let kest_symbol : i32 = h();
    if ((kest_symbol == 3)) {
      _ = 3;
    } else {
      _ = 4;
    }
  }
}
)"));
}

// Copying the rest of the first `else if` reaches the second, which is rewritten in turn inside
// it. The second hoisted call of `h` thus runs only when the first test failed, as in the source.
TEST_F(HoistToDeclBeforeTest, HoistingFromBothElseIfsRewritesEachLevel) {
    std::string result =
        Hoist(WithFunctions(kElseIfChain), [](const Program& src, auto&, auto& hoister) {
            for (auto* call : CallsOf(src, "h")) {
                EXPECT_TRUE(hoister.Add(Sem(src, call), call, Kind::kLet));
            }
        });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f(a : bool) {
  if (a) {
    _ = 1;
  } else {
    let kest_symbol : i32 = h();
    if ((kest_symbol == 2)) {
      _ = 2;
    } else {
      let kest_symbol_1 : i32 = h();
      if ((kest_symbol_1 == 3)) {
        _ = 3;
      } else {
        _ = 4;
      }
    }
  }
}
)"));
}

// Each anchor here stands in a block, so the loops and the `else if` around it keep their form.
// Only an anchor in their heads would have them rewritten.
TEST_F(HoistToDeclBeforeTest, StatementsInBodiesAreInsertedWithoutRewrites) {
    auto* src = R"(
fn f(a : bool) {
  if (a) {
  } else if (!(a)) {
    _ = h();
  }
  for (var i = 0; (i < 2); i++) {
    _ = h();
  }
  while (a) {
    _ = h();
  }
}
)";
    std::string result =
        Hoist(WithFunctions(src), [](const Program& src, auto& ctx, auto& hoister) {
            int64_t value = 10;
            for (auto* call : CallsOf(src, "h")) {
                // A finished statement and a builder are mixed on one anchor and come out in
                // request order. `value++` passes 10 and leaves 11, which the lambda captures, so
                // the first pair prints 10 and 111, the next 11 and 112, the last 12 and 113.
                EXPECT_TRUE(hoister.InsertBefore(Sem(src, call)->Stmt(), Phony(ctx, value++)));
                EXPECT_TRUE(hoister.InsertBefore(
                    Sem(src, call)->Stmt(), [&ctx, value] { return Phony(ctx, value + 100); }));
            }
        });
    EXPECT_EQ(result, PrintedWithFunctions(R"(fn f(a : bool) {
  if (a) {
  } else if (!(a)) {
    _ = 10i;
    _ = 111i;
    _ = h();
  }
  for(var i = 0; (i < 2); i++) {
    _ = 11i;
    _ = 112i;
    _ = h();
  }
  while(a) {
    _ = 12i;
    _ = 113i;
    _ = h();
  }
}
)"));
}

// The loop is rewritten although no statement is added, because the target is the continuing
// statement of a `for`. The replacement takes the place of `i++`, and the initializer gets its
// outer block.
TEST_F(HoistToDeclBeforeTest, ReplacingAContinuingStatementRewritesTheLoopFirst) {
    auto* src = R"(
fn f() {
  for (var i = 0; (i < 4); i++) {
  }
}
)";
    std::string result = Hoist(src, [](const Program& src, auto& ctx, auto& hoister) {
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* loop = node->As<ForLoopStatement>()) {
                EXPECT_TRUE(hoister.Replace(src.Sem().Get(loop->continuing), Phony(ctx, 7)));
            }
        }
    });
    EXPECT_EQ(result, R"(fn f() {
  {
    var i = 0;
    loop {
      if (!((i < 4))) {
        break;
      }
      {
      }

      continuing {
        _ = 7i;
      }
    }
  }
}
)");
}

// The parent of a body is the `if` or the `for` itself, not a block. Both requests are refused and
// the copy comes out as written, which shows that a refused request registers nothing.
TEST_F(HoistToDeclBeforeTest, PlacesThatCannotTakeAStatementAreInternalErrors) {
    auto* src = R"(
fn f(a : bool) {
  if (a) {
    _ = 1;
  }
  for (var i = 0; (i < 4); i++) {
    _ = 2;
  }
}
)";
    std::string result = Hoist(src, [](const Program& src, auto& ctx, auto& hoister) {
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* if_statement = node->As<IfStatement>()) {
                EXPECT_FALSE(hoister.InsertBefore(src.Sem().Get(if_statement->body), nullptr));
            } else if (auto* loop = node->As<ForLoopStatement>()) {
                EXPECT_FALSE(hoister.InsertBefore(src.Sem().Get(loop->body), nullptr));
            }
        }
    });
    EXPECT_EQ(result, R"(fn f(a : bool) {
  if (a) {
    _ = 1;
  }
  for(var i = 0; (i < 4); i++) {
    _ = 2;
  }
}
)");
    // One message for each refused request, in the order of the source. The first names the class
    // of the parent; the second comes from the `for` case, which knows only the initializer and
    // the continuing statement.
    EXPECT_THAT(ice.Messages(),
                ElementsAre("unhandled expression parent statement type: kest::sem::IfStatement",
                            "unhandled use of expression in for-loop"));
    ice.Reset();
}

TEST_F(HoistToDeclBeforeTest, InsertionPoints) {
    Program src = Parse(R"(
fn f() {
  let x = 1;
  for (var i = 0; (i < 4); i++) {
  }
}
)");
    // GetInsertionPoint takes a clone context, but no copy is made here: the expected answers are
    // nodes of the source.
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, true);
    const ForLoopStatement* loop = nullptr;
    const Statement* let = nullptr;
    // The name is compared because the `var i` of the loop is a VariableDeclStatement too.
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* found = node->As<ForLoopStatement>()) {
            loop = found;
        } else if (auto* decl = node->As<VariableDeclStatement>();
                   decl != nullptr && decl->variable->name->symbol.NameView() == "x") {
            let = decl;
        }
    }
    // `loop` is dereferenced below, so the test must stop here if it was not found.
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(let, nullptr);
    auto* body = src.Sem().Get(src.AST()->functions[0]->body);

    InsertionPoint at_let = GetInsertionPoint(ctx, let);
    EXPECT_EQ(at_let.first, body);
    EXPECT_EQ(at_let.second, let);

    InsertionPoint at_init = GetInsertionPoint(ctx, loop->initializer);
    EXPECT_EQ(at_init.first, body) << "the initializer's statements go before the whole loop";
    EXPECT_EQ(at_init.second, loop);

    // Having no place is no error for a continuing statement: the single message checked at the
    // end comes from the function body.
    InsertionPoint at_continuing = GetInsertionPoint(ctx, loop->continuing);
    EXPECT_EQ(at_continuing.first, nullptr);
    EXPECT_EQ(at_continuing.second, nullptr);

    // The body of a function has no parent statement.
    InsertionPoint at_body = GetInsertionPoint(ctx, src.AST()->functions[0]->body);
    EXPECT_EQ(at_body.first, nullptr);
    EXPECT_THAT(ice.Messages(),
                ElementsAre("expected parent of statement to be either a block or for loop"));
    ice.Reset();
}

}  // namespace
}  // namespace kest::ast::transform
