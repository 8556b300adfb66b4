// Tests of the pointer-argument alias check: aliasing arguments, module-scope accesses of the
// callee and its callees, accesses passed on to callers, and the opt-out attribute.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

TEST(ResolverAliasAnalysisTest, AcceptedCalls) {
    for (const char* text : {
             // Distinct variables.
             "fn f(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
             "fn g() { var a : i32; var b : i32; f(&a, &b); }",
             // Reads through both do not conflict.
             "fn f(p : ptr<function, i32>, q : ptr<function, i32>) -> i32 { return *p + *q; }\n"
             "fn g() { var a : i32; _ = f(&a, &a); }",
             // The callee writes another module-scope variable.
             "var<private> g1 : i32;\nvar<private> g2 : i32;\n"
             "fn f(p : ptr<private, i32>) { g2 = *p; }\nfn g() { f(&g1); }",
             // A function that writes the variable is resolved before the callee, but the callee
             // does not reach it.
             "var<private> g : i32;\nfn x() { g = 1; }\n"
             "fn f(p : ptr<private, i32>) { *p = 1; }\nfn k() { x(); f(&g); }",
         }) {
        SCOPED_TRACE(text);
        Program program = ResolveWgsl(text);
        EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    }
}

TEST(ResolverAliasAnalysisTest, CalleesTouchingManyVariables) {
    // h reads twelve module-scope variables (one of them twice) and writes one, and f passes
    // what h does on to its callers. Passing any of them to f through the pointer that f writes
    // is reported, with the first access in h: the records of f and h hold more variables than a
    // short list.
    constexpr size_t kCount = 12;
    std::string text;
    for (size_t i = 0; i < kCount; i++) {
        text += "var<private> g" + std::to_string(i) + " : i32;\n";
    }
    std::string h = "fn h() { ";
    std::vector<size_t> columns;
    for (size_t i = 0; i < kCount; i++) {
        h += "_ = ";
        columns.push_back(h.size() + 1);
        h += "g" + std::to_string(i) + "; ";
    }
    h += "_ = g5; g11 = 1; }\n";
    text += h;
    text += "fn f(p : ptr<private, i32>) { h(); *p = 2; }\n";
    for (size_t i = 0; i < kCount; i++) {
        SCOPED_TRACE(i);
        const std::string program_text = text + "fn k() { f(&g" + std::to_string(i) + "); }";
        Program program = ResolveWgsl(program_text);
        EXPECT_FALSE(program.IsValid());
        // g11 is also written; a write is looked for after the reads.
        EXPECT_EQ(DiagnosticsOf(program),
                  std::to_string(kCount + 3) + ":12 error: invalid aliased pointer argument\n" +
                      std::to_string(kCount + 1) + ":" + std::to_string(columns[i]) +
                      " note: aliases with module-scope variable read in 'h'");
    }
    // A variable h does not touch is no alias.
    Program program = ResolveWgsl(text + "var<private> other : i32;\nfn k() { f(&other); }");
    EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
}

INSTANTIATE_TEST_SUITE_P(
    Aliasing,
    ResolverErrorTest,
    testing::Values(ErrorCase{"fn f(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                              "fn g() { var a : i32; f(&a, &a); }",
                              "2:29 error: invalid aliased pointer argument\n"
                              "2:25 note: aliases with another argument passed here"},
                    ErrorCase{"var<private> g : i32;\n"
                              "fn f(p : ptr<private, i32>) -> i32 { g = 2; return *p; }\n"
                              "fn h() { _ = f(&g); }",
                              "3:16 error: invalid aliased pointer argument\n"
                              "2:38 note: aliases with module-scope variable write in 'f'"},
                    ErrorCase{"var<private> g : i32;\n"
                              "fn h() { g = 1; }\n"
                              "fn f(p : ptr<private, i32>) { h(); *p = 2; }\n"
                              "fn k() { f(&g); }",
                              "4:12 error: invalid aliased pointer argument\n"
                              "2:10 note: aliases with module-scope variable write in 'h'"},
                    ErrorCase{"var<private> g : i32;\n"
                              "fn f(p : ptr<private, i32>) { *p = g; }\n"
                              "fn k() { f(&g); }",
                              "3:12 error: invalid aliased pointer argument\n"
                              "2:36 note: aliases with module-scope variable read in 'f'"},
                    // A write through a parameter passes on to the callers of the caller.
                    ErrorCase{
                        "fn f(p : ptr<function, i32>) { *p = 1; }\n"
                        "fn k(p : ptr<function, i32>, q : ptr<function, i32>) { f(p); _ = *q; }\n"
                        "fn m() { var a : i32; k(&a, &a); }",
                        "3:29 error: invalid aliased pointer argument\n"
                        "3:25 note: aliases with another argument passed here"}));

// The access reported is the first in the order in which the callee's body and, at their first
// calls, its callees' bodies access the variable.
INSTANTIATE_TEST_SUITE_P(
    FirstAccess,
    ResolverErrorTest,
    testing::Values(
        // A callee called before the body's own read.
        ErrorCase{"var<private> g : i32;\n"
                  "fn h() { _ = g; }\n"
                  "fn f(p : ptr<private, i32>) { h(); _ = g; *p = 1; }\n"
                  "fn k() { f(&g); }",
                  "4:12 error: invalid aliased pointer argument\n"
                  "2:14 note: aliases with module-scope variable read in 'h'"},
        // The body's own read before the call.
        ErrorCase{"var<private> g : i32;\n"
                  "fn h() { _ = g; }\n"
                  "fn f(p : ptr<private, i32>) { _ = g; h(); *p = 1; }\n"
                  "fn k() { f(&g); }",
                  "4:12 error: invalid aliased pointer argument\n"
                  "3:35 note: aliases with module-scope variable read in 'f'"},
        // Two callees share one that writes another variable: the second finds the write.
        ErrorCase{"var<private> g : i32;\n"
                  "var<private> o : i32;\n"
                  "fn c() { o = 1; }\n"
                  "fn a() { c(); }\n"
                  "fn b() { c(); g = 2; }\n"
                  "fn f(p : ptr<private, i32>) { a(); b(); *p = 1; }\n"
                  "fn k() { f(&g); }",
                  "7:12 error: invalid aliased pointer argument\n"
                  "5:15 note: aliases with module-scope variable write in 'b'"},
        // A pointer argument to a callee that writes through it is the caller's write.
        ErrorCase{"var<private> g : i32;\n"
                  "fn w(q : ptr<private, i32>) { *q = 1; }\n"
                  "fn f(p : ptr<private, i32>) { w(&g); *p = 2; }\n"
                  "fn k() { f(&g); }",
                  "4:12 error: invalid aliased pointer argument\n"
                  "3:33 note: aliases with module-scope variable write in 'f'"},
        // The deepest callee's write comes first when each level calls before it writes.
        ErrorCase{"var<private> g : i32;\n"
                  "fn h2() { g = 3; }\n"
                  "fn h1() { h2(); g = 2; }\n"
                  "fn f(p : ptr<private, i32>) { h1(); *p = 1; }\n"
                  "fn k() { f(&g); }",
                  "5:12 error: invalid aliased pointer argument\n"
                  "2:11 note: aliases with module-scope variable write in 'h2'"}));

}  // namespace
}  // namespace kest::wgsl::resolver
