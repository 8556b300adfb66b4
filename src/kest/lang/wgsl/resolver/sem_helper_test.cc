// Tests of the semantic helper: the words it gives each kind of expression in "cannot use ..."
// errors, its declaration notes, and its internal errors for missing semantic nodes.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

// The cases cover the five keywords of VariableKind and the six enums that Describe tries; a new
// one of either needs a case here. Positions are line:column, and a note on a variable points at
// its name, not its keyword: in the first case `let` starts at column 10 and the note is at 1:14.
// The enum cases expect the error alone, as NoteDeclaration finds no declaration behind them.
INSTANTIATE_TEST_SUITE_P(
    Descriptions,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"fn f() { let x = 1; var v : x; }",
                  "1:29 error: cannot use let 'x' as type\n1:14 note: let 'x' declared here"},
        ErrorCase{"fn f(p : i32) { var v : p; }",
                  "1:25 error: cannot use parameter 'p' as type\n"
                  "1:6 note: parameter 'p' declared here"},
        ErrorCase{"override o : i32;\nfn f() { var v : o; }",
                  "2:18 error: cannot use override 'o' as type\n"
                  "1:10 note: override 'o' declared here"},
        ErrorCase{"const c = 1;\nfn f() { var v : c; }",
                  "2:18 error: cannot use const 'c' as type\n1:7 note: const 'c' declared here"},
        ErrorCase{"var<private> g : i32;\nfn f() { var v : g; }",
                  "2:18 error: cannot use var 'g' as type\n1:14 note: var 'g' declared here"},
        ErrorCase{"alias A = i32;\nfn f() { let v = A; }",
                  "2:18 error: cannot use type 'i32' as value\n"
                  "2:19 note: are you missing '()' for value constructor?"},
        ErrorCase{"fn f() { let z = vec3<f32>; }",
                  "1:18 error: cannot use type 'vec3<f32>' as value\n"
                  "1:27 note: are you missing '()' for value constructor?"},
        ErrorCase{"fn f() { var v : read; }", "1:18 error: cannot use access 'read' as type"},
        ErrorCase{"fn f() { var v : workgroup; }",
                  "1:18 error: cannot use address space 'workgroup' as type"},
        ErrorCase{"fn f() { var v : position; }",
                  "1:18 error: cannot use builtin value 'position' as type"},
        ErrorCase{"fn f() { var v : rgba8unorm; }",
                  "1:18 error: cannot use texel format 'rgba8unorm' as type"},
        ErrorCase{"fn f() { var v : flat; }",
                  "1:18 error: cannot use interpolation type 'flat' as type"},
        ErrorCase{"fn f() { var v : centroid; }",
                  "1:18 error: cannot use interpolation sampling 'centroid' as type"}));

TEST(SemHelperTest, NodeWithoutSemanticNodeIsAnInternalError) {
    // The capture has to exist before the error is raised, so that the message lands in its list.
    ICECaptureForTesting ice;
    ProgramBuilder b;
    // The identifier is made directly in the builder and no resolver runs, so nothing has given it
    // a semantic node.
    const ast::Identifier* identifier = b.Ident(Source{}, "never_resolved");
    SemHelper helper(&b);
    EXPECT_EQ(helper.Get(identifier), nullptr);
    // ASSERT stops the test here when the list is empty, since the next line reads its first
    // element.
    ASSERT_EQ(ice.Messages().size(), 1u);
    const std::string message = ice.Messages()[0];
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // source and the pointer that follow are not compared, as the address differs between runs.
    EXPECT_EQ(message.rfind("AST node 'kest::ast::Identifier' had no semantic info\nAt: ", 0), 0u);
    EXPECT_NE(message.find("\nPointer: "), std::string::npos);
    // A null node is no error.
    EXPECT_EQ(helper.Get<sem::Expression>(nullptr), nullptr);
    // The count is still the 1 from the first lookup, so the null lookup added no message.
    EXPECT_EQ(ice.Messages().size(), 1u);
}

TEST(SemHelperTest, DescribingNothingIsAnInternalError) {
    ICECaptureForTesting ice;
    ProgramBuilder b;
    SemHelper helper(&b);
    // With the error captured, Describe runs on past it and returns its placeholder.
    EXPECT_EQ(helper.Describe(nullptr), "<unknown>");
    // Comparing the whole list checks the exact text and also that it was raised just once.
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"unhandled sem::Expression type: <null>"});
}

}  // namespace
}  // namespace kest::wgsl::resolver
