// Printing statements: one line per simple statement, and the layout of every compound one.
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"

namespace kest::wgsl::writer {

/// A statement class that the printer does not know.
class UnknownStatement final : public Castable<UnknownStatement, ast::Statement> {
  public:
    // The printer's error message spells the class by this record, so the text that
    // UnknownStatementFailsThePrint expects depends on the qualified name given here.
    KEST_CLASS_RECORD(kest::wgsl::writer::UnknownStatement);
    // The test calls create without arguments, so the builder has to supply all three of these
    // from its own state.
    UnknownStatement(GenerationID pid, ast::NodeID nid, const Source& src) : Base(pid, nid, src) {}
    // Null is enough here, as the test prints the built tree directly and makes no clone of it.
    const ast::Statement* Clone(ast::CloneContext&) const { return nullptr; }
};

namespace {

using testing::HasSubstr;

// One row of the table below. The pointers own nothing, so the rows are written with string
// literals, which live as long as the test program.
struct StatementCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there, such as letters and digits.
    const char* name;
    /// The body of a function.
    const char* wgsl;
    /// The printed body, each line indented by two spaces within the function.
    const char* expected;
};

// Needs no state of its own: PrintWgsl makes a new parser, program and printer for each row.
class ASTPrinterStatementTest : public testing::TestWithParam<StatementCase> {};

TEST_P(ASTPrinterStatementTest, Prints) {
    // The line break before the closing brace is added here, so a row's source may end without
    // one.
    const std::string text = PrintWgsl("fn f() {\n" + std::string(GetParam().wgsl) + "\n}\n");
    // Nothing is added between the expected body and the brace, so a row must end its last line
    // with a line break itself. For the Empty row the result is just the opening line followed by
    // the closing brace.
    EXPECT_EQ(text, "fn f() {\n" + std::string(GetParam().expected) + "}\n");
}

// The empty prefix gives names such as ASTPrinterStatementTest.Prints/Empty. In the rows a binary
// expression prints with its own parentheses whatever the source had: "if a < b" becomes "if ((a <
// b))", where the outer pair belongs to the if, while "return (1 + 2);" keeps one pair and gains
// no second.
INSTANTIATE_TEST_SUITE_P(
    ,
    ASTPrinterStatementTest,
    testing::Values(
        StatementCase{"Empty", "", ""},
        StatementCase{"Simple", R"(
x = y;
x += y;
x <<= 2u;
x -= 1;
x = a + b;
i++;
i--;
g(a, b);
let l = 1;
var v : i32;
var<function> w : i32 = 2i;
const c = 2;
const_assert true;
_ = x;
discard;
return;
)",
                      R"(  x = y;
  x += y;
  x <<= 2u;
  x -= 1;
  x = (a + b);
  i++;
  i--;
  g(a, b);
  let l = 1;
  var v : i32;
  var<function> w : i32 = 2i;
  const c = 2;
  const_assert true;
  _ = x;
  discard;
  return;
)"},
        StatementCase{"ReturnValue", "return (1 + 2);", "  return (1 + 2);\n"},
        StatementCase{"Blocks", "{} { x = 1; { y = 2; } }", R"(  {
  }
  {
    x = 1;
    {
      y = 2;
    }
  }
)"},
        StatementCase{"If", "if a < b { x = 1; }", "  if ((a < b)) {\n    x = 1;\n  }\n"},
        StatementCase{"ElseIfChain",
                      "if a < b { x = 1; } else if c { x = 2; } else if (d) {} else { x = 3; }",
                      R"(  if ((a < b)) {
    x = 1;
  } else if (c) {
    x = 2;
  } else if (d) {
  } else {
    x = 3;
  }
)"},
        StatementCase{"Loop", R"(
loop {
  if x { break; }
  continue;
  continuing {
    i++;
    break if i > 4;
  }
})",
                      R"(  loop {
    if (x) {
      break;
    }
    continue;

    continuing {
      i++;
      break if (i > 4);
    }
  }
)"},
        // A continuing block without statements is not printed.
        StatementCase{"LoopWithEmptyContinuing", "loop { break; continuing {} }",
                      "  loop {\n    break;\n  }\n"},
        StatementCase{"EmptyLoop", "loop {}", "  loop {\n  }\n"},
        StatementCase{"For", "for (var i = 0; i < n; i++) { x += i; }",
                      "  for(var i = 0; (i < n); i++) {\n    x += i;\n  }\n"},
        StatementCase{"ForWithoutParts", "for (;;) {}", "  for(; ; ) {\n  }\n"},
        StatementCase{"ForAssignments", "for (i = 0; ; i += 2) {}",
                      "  for(i = 0; ; i += 2) {\n  }\n"},
        StatementCase{"ForCall", "for (; x; f()) {}", "  for(; x; f()) {\n  }\n"},
        StatementCase{"While", "while i < n { i++; }", "  while((i < n)) {\n    i++;\n  }\n"},
        StatementCase{"Switch", R"(
switch x {
  case 1, 2: { y = 1; }
  case 3 {}
  default { y = 2; }
}
switch y {
  case 4, default, {}
})",
                      R"(  switch(x) {
    case 1, 2: {
      y = 1;
    }
    case 3: {
    }
    default: {
      y = 2;
    }
  }
  switch(y) {
    case 4, default: {
    }
  }
)"},
        StatementCase{"Attributes", R"(
@diagnostic(off, derivative_uniformity) {}
@diagnostic(off, derivative_uniformity) if x @diagnostic(info, derivative_uniformity) {}
@diagnostic(off, derivative_uniformity) loop @diagnostic(info, derivative_uniformity) { break; }
@diagnostic(off, derivative_uniformity) for (;;) @diagnostic(info, derivative_uniformity) {}
@diagnostic(off, derivative_uniformity) while x @diagnostic(info, derivative_uniformity) {}
@diagnostic(off, derivative_uniformity) switch x @diagnostic(info, derivative_uniformity) {
  default @diagnostic(warning, derivative_uniformity) {}
})",
                      R"(  @diagnostic(off, derivative_uniformity) {
  }
  @diagnostic(off, derivative_uniformity) if (x) @diagnostic(info, derivative_uniformity) {
  }
  @diagnostic(off, derivative_uniformity) loop @diagnostic(info, derivative_uniformity) {
    break;
  }
  @diagnostic(off, derivative_uniformity) for(; ; ) @diagnostic(info, derivative_uniformity) {
  }
  @diagnostic(off, derivative_uniformity) while(x) @diagnostic(info, derivative_uniformity) {
  }
  @diagnostic(off, derivative_uniformity) switch(x) @diagnostic(info, derivative_uniformity) {
    default: @diagnostic(warning, derivative_uniformity) {
    }
  }
)"}),
    [](const testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

TEST_F(ASTPrinterTest, ForInitializerOfSeveralLinesKeepsThem) {
    // Only a tree made by hand has a block as a for-loop's initializer.
    auto* assign =
        b.Assign(Source{}, b.Expr(b.Ident(Source{}, "x")),
                 b.Literal(Source{}, int64_t{1}, ast::IntLiteralExpression::Suffix::kNone));
    auto* init = b.Block(Source{}, Vector<const ast::Statement*, 1>{assign});
    auto* body = b.Block(Source{}, Vector<const ast::Statement*, 0>{});
    // The two nulls are the condition and the continuing statement, which print as nothing between
    // their semicolons.
    auto* loop = b.For(Source{}, init, nullptr, nullptr, body);
    // The extra block puts the loop one level deeper. That shows the initializer's lines being
    // indented from the loop's own depth: four spaces for the loop, six for the assignment inside
    // it.
    auto* outer = b.Block(Source{}, Vector<const ast::Statement*, 1>{loop});
    b.Func(Source{}, "f", {}, ast::Type{}, Vector<const ast::Statement*, 1>{outer});
    // The fixture's builder is moved from here, so the tree has to be complete before this line.
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    EXPECT_EQ(printed.text, R"(fn f() {
  {
    for({
      x = 1;
    }; ; ) {
    }
  }
}
)");
}

TEST_F(ASTPrinterTest, UnknownStatementFailsThePrint) {
    // The unknown statement is the whole body, so it is the one thing in this program that can
    // make the print fail.
    b.Func(Source{}, "f", {}, ast::Type{},
           Vector<const ast::Statement*, 1>{b.create<UnknownStatement>()});
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_FALSE(printed.ok);
    // A substring is matched, so the test does not depend on what the diagnostics put around the
    // message.
    EXPECT_THAT(printed.errors,
                HasSubstr("unknown statement type: kest::wgsl::writer::UnknownStatement"));
}

}  // namespace
}  // namespace kest::wgsl::writer
