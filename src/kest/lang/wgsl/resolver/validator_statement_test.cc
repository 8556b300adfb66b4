// Tests of the validator's checks of statements.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

/// A switch over `x` with `clauses` case clauses, the last of them the default.
std::string SwitchWithClauses(size_t clauses) {
    // The default is appended after the loop whatever `clauses` is, so a count of 0 yields the
    // same switch as a count of 1.
    std::string text = "fn f(x : u32) {\n  switch (x) {\n";
    // Comparing `i + 1` instead of subtracting from `clauses` keeps a count of 0 from wrapping
    // into a huge unsigned bound. With `clauses` = 3 the loop writes `case 0u` and `case 1u`, and
    // the default makes three.
    for (size_t i = 0; i + 1 < clauses; i++) {
        // The values are the loop indices, so no two selectors are equal and the duplicate check
        // stays quiet. The `u` suffix matches the type of `x`, as the selector type check demands.
        text += "    case " + std::to_string(i) + "u: {}\n";
    }
    return text + "    default: {}\n  }\n}";
}

// The fixture adds no state. It binds InvalidCase as the parameter type, so that the five groups
// of cases below share one test body. Within a group, GoogleTest requires the names that CaseName
// yields to be unique.
class ValidatorStatementCase : public testing::TestWithParam<InvalidCase> {};
// Runs once per InvalidCase. A case pairs a faulty program and its expected diagnostics with a
// close relative in which the fault is gone, so that a rule is seen to reject the fault and not
// the construct around it. The first argument of Error and Note is a fragment of the program that
// marks where the diagnostic belongs.
TEST_P(ValidatorStatementCase, Check) {
    CheckCase(GetParam());
}

// A switch can take a `break` but not a `continue`, which passes through to the loop around it. A
// loop nested in a continuing block makes both legal again. In BreakAfterLoop the fragment `break;
// }` occurs twice, and `#2` selects the one behind the loop, where the permission has ended. A
// `continue` nested in an `if` also brings a note at the continuing block; one that is a direct
// child does not. The accepted program of ContinueOutsideLoop needs its `if (c) { break; }`, since
// a loop must have an exit.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow,
    ValidatorStatementCase,
    testing::Values(
        InvalidCase{
            "BreakOutsideLoop",
            "fn f() { break; }",
            {Error("break", "break statement must be in a loop or switch case")},
            "fn f() { loop { break; } }",
        },
        InvalidCase{
            "BreakInContinuing",
            "fn f() { loop { continuing { break; } } }",
            {Error("break",
                   "`break` must not be used to exit from a continuing block. Use "
                   "`break-if` instead.")},
            "fn f() { loop { continuing { loop { break; } break if true; } } }",
        },
        InvalidCase{
            "BreakAfterLoop",
            "fn f() { for (var i = 0; i < 4; i++) { switch (i) { default: { break; } } } break; }",
            {Error("break; }#2", "break statement must be in a loop or switch case")},
            "fn f() { for (var i = 0; i < 4; i++) { switch (i) { default: { break; } } } }",
        },
        InvalidCase{
            "ContinueInContinuing",
            "fn f() { loop { continuing { continue; } } }",
            {Error("continue;", "continuing blocks must not contain a continue statement")},
            "fn f() { var i = 0; loop { if (i > 2) { continue; } i++; continuing { break if i > "
            "4; } } }",
        },
        InvalidCase{
            "ContinueNestedInContinuing",
            "fn f() { loop { continuing { if (true) { continue; } break if true; } } }",
            {Error("continue;", "continuing blocks must not contain a continue statement"),
             Note("{ if (true)", "see continuing block here")},
            "fn f() { loop { continuing { if (true) { loop { if (true) { continue; } break; } } "
            "break "
            "if true; } } }",
        },
        InvalidCase{
            "ContinueOutsideLoop",
            "fn f() { switch (1) { default: { continue; } } }",
            {Error("continue", "continue statement must be in a loop")},
            "fn f(c : bool) { loop { if (c) { break; } switch (1) { default: { continue; } } } }",
        },
        InvalidCase{
            "BreakIfNotLast",
            "fn f() { loop { continuing { break if true; let x = 1; } } }",
            {Error("break if", "break-if must be the last statement in a continuing block"),
             Note("{ break if", "see continuing block here")},
            "fn f() { loop { continuing { let x = 1; break if x > 0; } } }",
        },
        InvalidCase{
            "BreakIfOfI32",
            "fn f() { loop { let c = 1; continuing { break if c; } } }",
            {Error("c; }", "break-if statement condition must be bool, got i32")},
            "fn f() { loop { let c = 1; continuing { break if c == 1; } } }",
        },
        InvalidCase{
            "LoopWithoutExit",
            "fn f() { loop {} }",
            {Error("loop", "loop does not exit")},
            "fn f() { loop { break; } }",
        },
        InvalidCase{
            "ForLoopWithoutExit",
            "fn f() { for (;;) {} }",
            {Error("for", "for-loop does not exit")},
            "fn f() { for (;;) { break; } }",
        },
        InvalidCase{
            "ForLoopConditionOfI32",
            "fn f() { for (var i = 0; i; i++) { break; } }",
            {Error("i; i++", "for-loop condition must be bool, got i32")},
            "fn f() { for (var i = 0; i < 4; i++) { break; } }",
        },
        InvalidCase{
            "WhileConditionOfI32",
            "fn f() { var i = 0; while (i) { break; } }",
            {Error("i) {", "while condition must be bool, got i32")},
            "fn f() { var i = 0; while (i < 1) { break; } }",
        },
        InvalidCase{
            "IfConditionOfU32",
            "fn f() { let c = 1u; if (c) {} }",
            {Error("c) {", "if statement condition must be bool, got u32")},
            "fn f() { let c = 1u; if (c != 0u) {} }",
        }),
    CaseName{});

// A bare `return` is compared as type void, so a missing value, an unwanted value and a value of
// another type share one message. `return 1` suits an f32 result because the literal is an
// abstract integer that converts, whereas vec2<u32> does not turn into vec2<i32>. In a loop's body
// a `return` counts as the exit the loop needs. In a continuing block it is refused, with a note
// at the block's brace when it is nested deeper.
INSTANTIATE_TEST_SUITE_P(
    Returns,
    ValidatorStatementCase,
    testing::Values(
        InvalidCase{
            "BareReturnWithResult",
            "fn f() -> f32 { return; }",
            {Error("return",
                   "return statement type must match its function return type, "
                   "returned 'void', expected 'f32'")},
            "fn f() -> f32 { return 1; }",
        },
        InvalidCase{
            "ValueFromVoidFunction",
            "fn f() { return 1u; }",
            {Error("return",
                   "return statement type must match its function return type, "
                   "returned 'u32', expected 'void'")},
            "fn f() { return; }",
        },
        InvalidCase{
            "ReturnOfOtherType",
            "fn f() -> vec2<i32> { return vec2<u32>(); }",
            {Error("return",
                   "return statement type must match its function return type, "
                   "returned 'vec2<u32>', expected 'vec2<i32>'")},
            "fn f() -> vec2<i32> { return vec2<i32>(); }",
        },
        InvalidCase{
            "ReturnInContinuing",
            "fn f() { loop { continuing { return; } } }",
            {Error("return", "continuing blocks must not contain a return statement")},
            "fn f() { loop { return; } }",
        },
        InvalidCase{
            "ReturnNestedInContinuing",
            "fn f() { loop { continuing { if (true) { return; } break if true; } } }",
            {Error("return", "continuing blocks must not contain a return statement"),
             Note("{ if (true)", "see continuing block here")},
            "fn f() { loop { if (true) { return; } continuing { break if true; } } }",
        }),
    CaseName{});

// The default counts towards the limit: 16384 clauses are the values 0 to 16382 plus the default,
// one more than allowed. Selectors are compared after conversion to the type of the switch
// expression, so 4294967295u and 4294967295 collide in a u32 switch. The value is printed by that
// type: the same 32 bits read -1 for i32 and 4294967295 for u32. List items are examined one by
// one, so the `1` in `case 2, 1` collides with an earlier clause.
INSTANTIATE_TEST_SUITE_P(
    Switches,
    ValidatorStatementCase,
    testing::Values(
        InvalidCase{
            "TooManyClauses",
            SwitchWithClauses(16384),
            {Error("switch", "switch statement has 16384 case selectors, max is 16383")},
            SwitchWithClauses(16383),
        },
        InvalidCase{
            "SelectorOfF32",
            "fn f() { let x = 1.0; switch (x) { default: {} } }",
            {Error("x) {",
                   "switch statement selector expression must be of a scalar integer "
                   "type")},
            "fn f() { let x = 1; switch (x) { default: {} } }",
        },
        InvalidCase{
            "SelectorOfOtherType",
            "fn f() { let x = 1; switch (x) { case 1u: {} default: {} } }",
            {Error("1u:",
                   "the case selector values must have the same type as the selector "
                   "expression.")},
            "fn f() { let x = 1; switch (x) { case 1: {} default: {} } }",
        },
        InvalidCase{
            "DuplicateSelector",
            "fn f() { let x = 1; switch (x) { case 1: {} case 2, 1: {} default: {} } }",
            {Error("1: {} default", "duplicate switch case '1'"),
             Note("1: {} case", "previous case declared here")},
            "fn f() { let x = 1; switch (x) { case 1: {} case 2, 3: {} default: {} } }",
        },
        InvalidCase{
            "DuplicateNegativeSelector",
            "fn f() { let x = 1; switch (x) { case -1: {} case -1: {} default: {} } }",
            {Error("-1: {} default", "duplicate switch case '-1'"),
             Note("-1", "previous case declared here")},
            "fn f() { let x = 1; switch (x) { case -1: {} case 1: {} default: {} } }",
        },
        InvalidCase{
            "DuplicateLargestUnsignedSelector",
            "fn f() { let x = 1u; switch (x) {\n"
            "  case 4294967295u: {}\n  case 4294967295: {}\n  default: {} } }",
            {Error("4294967295:", "duplicate switch case '4294967295'"),
             Note("4294967295u", "previous case declared here")},
            "fn f() { let x = 1u; switch (x) {\n"
            "  case 4294967295u: {}\n  case 0: {}\n  default: {} } }",
        },
        InvalidCase{
            "TwoDefaultClauses",
            "fn f() { let x = 1; switch (x) { default: {} case 1: {} default: {} } }",
            {Error("default: {} }", "switch statement must have exactly one default clause"),
             Note("default", "previous default case")},
            "fn f() { let x = 1; switch (x) { default: {} case 1: {} } }",
        },
        InvalidCase{
            "TwoDefaultsInOneClause",
            "fn f() { let x = 1; switch (x) { case default, 2, default: {} } }",
            {Error("default: {}", "switch statement must have exactly one default clause"),
             Note("default", "previous default case")},
            "fn f() { let x = 1; switch (x) { case default, 2: {} } }",
        },
        InvalidCase{
            "NoDefault",
            "fn f() { let x = 1; switch (x) { case 1: {} } }",
            {Error("switch", "switch statement must have a default clause")},
            "fn f() { let x = 1; switch (x) { case 1, default: {} } }",
        }),
    CaseName{});

// Assigning to a let, parameter or override yields an error, a note on immutability and a note at
// the declaration. For `s.a` the error speaks of a value of type i32, because a member of a let is
// no reference, yet the notes still lead back to `s`. `var<storage>` without an access mode is
// read-only, and that error is placed at the `=`. In OfNonConstructibleType both sides are
// atomic<i32>, so matching types alone are not enough.
INSTANTIATE_TEST_SUITE_P(
    Assignments,
    ValidatorStatementCase,
    testing::Values(
        InvalidCase{
            "PhonyOfRuntimeArray",
            "@group(0) @binding(0) var<storage> s : array<f32>;\nfn f() { _ = s; }",
            {Error("s; }",
                   "cannot assign 'array<f32>' to '_'. '_' can only be assigned a "
                   "constructible, pointer, texture or sampler type")},
            "@group(0) @binding(0) var<storage> s : array<f32>;\nfn f() { _ = &s; _ = s[0]; }",
        },
        InvalidCase{
            "ToLet",
            "fn f() { let x = 1; x = 2; }",
            {Error("x = 2", "cannot assign to let 'x'"),
             Note("x = 2", "'let' variables are immutable"),
             Note("x = 1", "let 'x' declared here")},
            "fn f() { var x = 1; x = 2; }",
        },
        InvalidCase{
            "ToMemberOfLet",
            "struct S { a : i32 }\nfn f() { let s = S(); s.a = 1; }",
            {Error("s.a", "cannot assign to value expression of type 'i32'"),
             Note("s.a", "'let' variables are immutable"), Note("s = S", "let 's' declared here")},
            "struct S { a : i32 }\nfn f() { var s = S(); s.a = 1; }",
        },
        InvalidCase{
            "ToParameter",
            "fn f(p : i32) { p = 1; }",
            {Error("p = 1", "cannot assign to parameter 'p'"),
             Note("p = 1", "parameters are immutable"),
             Note("p : i32", "parameter 'p' declared here")},
            "fn f(p : i32) { var q = p; q = 1; }",
        },
        InvalidCase{
            "ToOverride",
            "override o = 1;\nfn f() { o = 2; }",
            {Error("o = 2", "cannot assign to override 'o'"),
             Note("o = 2", "'override' variables are immutable"),
             Note("o = 1", "override 'o' declared here")},
            "override o = 1;\nfn f() { var v = o; v = 2; }",
        },
        InvalidCase{
            "CompoundToLet",
            "fn f() { let x = 1; x += 1; }",
            {Error("x +=", "cannot assign to let 'x'"),
             Note("x +=", "'let' variables are immutable"), Note("x = 1", "let 'x' declared here")},
            "fn f() { var x = 1; x += 1; }",
        },
        InvalidCase{
            "ToReadOnlyStorage",
            "@group(0) @binding(0) var<storage> s : i32;\nfn f() { s = 1; }",
            {Error("= 1;", "cannot store into a read-only type 'ref<storage, i32, read>'")},
            "@group(0) @binding(0) var<storage, read_write> s : i32;\nfn f() { s = 1; }",
        },
        InvalidCase{
            "OfOtherType",
            "fn f() { var x : i32; x = 1u; }",
            {Error("= 1u", "cannot assign 'u32' to 'i32'")},
            "fn f() { var x : i32; x = 1; }",
        },
        InvalidCase{
            "OfNonConstructibleType",
            "var<workgroup> a : atomic<i32>;\nvar<workgroup> b : atomic<i32>;\nfn f() { a = b; }",
            {Error("= b", "storage type of assignment must be constructible")},
            "var<workgroup> a : atomic<i32>;\nvar<workgroup> b : atomic<i32>;\n"
            "fn f() { atomicStore(&a, atomicLoad(&b)); }",
        }),
    CaseName{});

// For a parameter, let or override the error names the kind, and a note marks the declaration. A
// `const` gets no note: `c` is a plain value, so the message gives its type, abstract-int. The
// operand must be a single integer, so `x--` fails on a vec2<i32> while `x.y--` passes. For
// read-only storage the error is placed at the `++` and not at the variable.
INSTANTIATE_TEST_SUITE_P(
    IncrementsAndDecrements,
    ValidatorStatementCase,
    testing::Values(
        InvalidCase{
            "OfParameter",
            "fn f(p : i32) { p++; }",
            {Error("p++", "cannot modify function parameter"),
             Note("p : i32", "'p' is declared here:")},
            "fn f(p : i32) { var q = p; q++; }",
        },
        InvalidCase{
            "OfLet",
            "fn f() { let x = 1; x--; }",
            {Error("x--", "cannot modify 'let'"), Note("x = 1", "'x' is declared here:")},
            "fn f() { var x = 1; x--; }",
        },
        InvalidCase{
            "OfOverride",
            "override o : i32;\nfn f() { o++; }",
            {Error("o++", "cannot modify 'override'"), Note("o :", "'o' is declared here:")},
            "override o : i32;\nfn f() { var v = o; v++; }",
        },
        InvalidCase{
            "OfConst",
            "fn f() { const c = 1; c++; }",
            {Error("c++", "cannot modify value of type 'abstract-int'")},
            "fn f() { var c = 1; c++; }",
        },
        InvalidCase{
            "IncrementOfF32",
            "fn f() { var x = 1.0; x++; }",
            {Error("x++", "increment statement can only be applied to an integer scalar")},
            "fn f() { var x = 1u; x++; }",
        },
        InvalidCase{
            "DecrementOfVector",
            "fn f() { var x = vec2<i32>(); x--; }",
            {Error("x--", "decrement statement can only be applied to an integer scalar")},
            "fn f() { var x = vec2<i32>(); x.y--; }",
        },
        InvalidCase{
            "OfReadOnlyStorage",
            "@group(0) @binding(0) var<storage> s : u32;\nfn f() { s++; }",
            {Error("++", "cannot modify read-only type 'ref<storage, u32, read>'")},
            "@group(0) @binding(0) var<storage, read_write> s : u32;\nfn f() { s++; }",
        }),
    CaseName{});

/// The unreachable-code diagnostic: one, at the first unreachable statement, at the severity
/// in force.
TEST(ValidatorStatementTest, UnreachableCode) {
    // `is_valid` is kept apart from the diagnostics because a valid program may still be reported
    // on: of the severities used below, just `error` makes it invalid. An empty list means that
    // silence is expected.
    struct Case {
        std::string name;
        std::string program;
        bool is_valid;
        std::vector<Expected> diagnostics;
    };
    // Two statements follow the `return` so that a repeated report would show up: `let b` is as
    // unreachable as `let a`, but no expectation below names it.
    const std::string body = "fn f() { return; let a = 2; let b = 3; }";
    // With no directive the severity is warning. A `diagnostic(...)` directive must stand before
    // the declarations, hence its place in front of `body`, while the attribute form applies to
    // the function it precedes. In the nested case no jump stands directly before `let a`: it is
    // unreachable because one branch of the `if` breaks and the other continues, so neither falls
    // through.
    const std::vector<Case> cases = {
        {"default", body, true, {Warning("let a", "code is unreachable")}},
        {"off", "diagnostic(off, brisalin.unreachable_code);\n" + body, true, {}},
        {"info",
         "diagnostic(info, brisalin.unreachable_code);\n" + body,
         true,
         {Note("let a", "code is unreachable")}},
        {"error",
         "diagnostic(error, brisalin.unreachable_code);\n" + body,
         false,
         {Error("let a", "code is unreachable")}},
        {"off on the function", "@diagnostic(off, brisalin.unreachable_code)\n" + body, true, {}},
        {"in a nested block",
         "fn f() { loop { if (true) { break; } else { continue; } let a = 2; } }",
         true,
         {Warning("let a", "code is unreachable")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of Resolved so that it already exists while the program is being
        // resolved; its messages are read at the end of the iteration.
        ICECaptureForTesting ice;
        Resolved resolved(c.program);
        EXPECT_EQ(resolved.program().IsValid(), c.is_valid);
        // The expected list goes through the same Resolved object because `let a` has to be
        // located in this program's text, and a directive in front moves it. The lists are
        // compared whole, so a surplus report fails just as a lacking one does.
        EXPECT_EQ(resolved.Diagnostics(), resolved.Expect(c.diagnostics));
        EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
    }
}

// The `for` and the `while` each own their `break`, so both are legal although a continuing block
// encloses them. Neither leaves the outer loop, whose exit is the closing `break if`.
TEST(ValidatorStatementTest, BreakInsideALoopInsideAContinuingBlock) {
    CheckValid(
        "fn f() { var i = 0; loop { i++; continuing { for (;;) { break; } "
        "while (i < 2) { break; } break if i > 3; } } }");
}

// A `return` leaves the function, and so the continuing block too, whichever loops lie between. An
// inner loop therefore lifts the ban on `break` and `continue` but not this one.
TEST(ValidatorStatementTest, ReturnInsideALoopInsideAContinuingBlockIsStillRejected) {
    ICECaptureForTesting ice;
    Resolved resolved("fn f() { loop { continuing { loop { return; } } } }");
    EXPECT_FALSE(resolved.program().IsValid());
    // The fragment of the note runs up to `return` because `{ loop {` alone would also match the
    // start of the function's body, earlier in the text.
    EXPECT_EQ(resolved.Diagnostics(),
              resolved.Expect({Error("return",
                                     "continuing blocks must not contain a return "
                                     "statement"),
                               Note("{ loop { return", "see continuing block here")}));
}

}  // namespace
}  // namespace kest::wgsl::resolver
