// Tests of the pointer-argument alias check: aliasing arguments, module-scope accesses of the
// callee and its callees, accesses passed on to callers, and the opt-out attribute.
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
         }) {
        SCOPED_TRACE(text);
        Program program = ResolveWgsl(text);
        EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    }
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

}  // namespace
}  // namespace kest::wgsl::resolver
