// Printing attributes and diagnostic controls: each attribute class with its exact text.
#include <functional>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::writer {

/// An attribute class that the printer does not know.
class UnknownAttribute final : public Castable<UnknownAttribute, ast::Attribute> {
  public:
    // The qualified name given here matches the one UnknownAttributeFailsThePrint expects inside
    // the quotes of its message, so renaming or moving the class means changing those expected
    // strings too.
    KEST_CLASS_RECORD(kest::wgsl::writer::UnknownAttribute);
    UnknownAttribute(GenerationID pid, ast::NodeID nid, const Source& src) : Base(pid, nid, src) {}
    // There is no copy to give: a test that puts this node in a program can print that program,
    // but must not rely on cloning it.
    const ast::Attribute* Clone(ast::CloneContext&) const { return nullptr; }
    // The expected error quotes the class's qualified name, not this string.
    std::string Name() const { return "unknown"; }
};

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using IntSuffix = ast::IntLiteralExpression::Suffix;

/// An abstract integer literal.
const ast::Expression* Int(ProgramBuilder& b, int64_t value) {
    // With no suffix the value prints as bare digits, which is why the expected texts read "64"
    // and not "64i" or "64u".
    return b.Literal(Source{}, value, IntSuffix::kNone);
}

// An identifier used as an expression. Nothing has to declare the name: the `n` in the workgroup
// size case refers to nothing in its program, and still prints, because the attribute is printed
// straight from the tree.
const ast::Expression* Name(ProgramBuilder& b, std::string_view name) {
    return b.Expr(b.Ident(Source{}, name));
}

// One attribute and its exact text. The attribute is held as a function because the cases are
// built when the tests are registered, while the node has to be created by the builder that each
// test run makes for itself.
struct AttributeCase {
    const char* expected;
    std::function<const ast::Attribute*(ProgramBuilder&)> make;
};

class ASTPrinterAttributeTest : public testing::TestWithParam<AttributeCase> {};

// Calls PrintAttributes directly on a one-element list, so the expected text holds the attribute
// alone, with no declaration, indentation or line end around it.
TEST_P(ASTPrinterAttributeTest, Prints) {
    // Declared before the builder and the printer, so that it is in place for all their work and
    // outlives them.
    ICECaptureForTesting ice;
    ProgramBuilder b;
    // The node must be made before the builder is moved into the program. The pointer stays usable
    // afterwards, as the program takes over the builder's nodes.
    const ast::Attribute* attr = GetParam().make(b);
    Program program(std::move(b));
    ASTPrinter printer(program);
    StringStream out;
    printer.PrintAttributes(out, Vector<const ast::Attribute*, 1>{attr});
    EXPECT_EQ(out.str(), GetParam().expected);
    EXPECT_FALSE(printer.Diagnostics().ContainsErrors()) << printer.Diagnostics().Str();
    // Checked apart from the diagnostics because a failure to print can show in both places, as
    // UnknownAttributeFailsThePrint expects.
    EXPECT_TRUE(ice.Reports().empty());
}

// The prefix is empty and no name generator is given, so each test is named by the position of its
// case, and inserting one renumbers those after it. The stride case passes a plain integer instead
// of an expression; its 4294967295 is the largest 32-bit unsigned value, which would print as -1
// if it went through a signed 32-bit type.
INSTANTIATE_TEST_SUITE_P(
    ,
    ASTPrinterAttributeTest,
    testing::Values(
        AttributeCase{"@workgroup_size(64)",
                      [](ProgramBuilder& b) { return b.WorkgroupSize(Source{}, Int(b, 64)); }},
        AttributeCase{
            "@workgroup_size(8, 4)",
            [](ProgramBuilder& b) { return b.WorkgroupSize(Source{}, Int(b, 8), Int(b, 4)); }},
        AttributeCase{"@workgroup_size(8, 4, n)",
                      [](ProgramBuilder& b) {
                          // All three sizes are given here, while the cases above leave out the
                          // trailing ones: an omitted size must print neither a value nor a comma.
                          // The last one also shows that a size need not be a literal.
                          return b.WorkgroupSize(Source{}, Int(b, 8), Int(b, 4), Name(b, "n"));
                      }},
        AttributeCase{
            "@vertex",
            [](ProgramBuilder& b) { return b.Stage(Source{}, ast::PipelineStage::kVertex); }},
        AttributeCase{
            "@fragment",
            [](ProgramBuilder& b) { return b.Stage(Source{}, ast::PipelineStage::kFragment); }},
        AttributeCase{
            "@compute",
            [](ProgramBuilder& b) { return b.Stage(Source{}, ast::PipelineStage::kCompute); }},
        AttributeCase{"@binding(1)",
                      [](ProgramBuilder& b) { return b.Binding(Source{}, Int(b, 1)); }},
        AttributeCase{"@group(2)", [](ProgramBuilder& b) { return b.Group(Source{}, Int(b, 2)); }},
        AttributeCase{"@location(0)",
                      [](ProgramBuilder& b) { return b.Location(Source{}, Int(b, 0)); }},
        AttributeCase{"@index(1)", [](ProgramBuilder& b) { return b.Index(Source{}, Int(b, 1)); }},
        AttributeCase{
            "@builtin(position)",
            [](ProgramBuilder& b) { return b.Builtin(Source{}, core::BuiltinValue::kPosition); }},
        AttributeCase{
            "@diagnostic(off, derivative_uniformity)",
            [](ProgramBuilder& b) {
                return b.create<ast::DiagnosticAttribute>(ast::DiagnosticControl(
                    wgsl::DiagnosticSeverity::kOff,
                    b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity)));
            }},
        AttributeCase{"@diagnostic(warning, brisalin.unreachable_code)",
                      [](ProgramBuilder& b) {
                          // A rule name in two parts, which must print joined by "." with no
                          // spaces; the case above has a rule of one part and no dot.
                          auto* rule = b.create<ast::DiagnosticRuleName>(
                              b.Ident(Source{}, "brisalin"), b.Ident(Source{}, "unreachable_code"));
                          return b.create<ast::DiagnosticAttribute>(
                              ast::DiagnosticControl(wgsl::DiagnosticSeverity::kWarning, rule));
                      }},
        AttributeCase{"@interpolate(flat)",
                      [](ProgramBuilder& b) {
                          // A null sampling means that none was written, so only the type prints,
                          // with no comma after it.
                          return b.create<ast::InterpolateAttribute>(
                              b.Expr(core::InterpolationType::kFlat), nullptr);
                      }},
        AttributeCase{"@interpolate(perspective, centroid)",
                      [](ProgramBuilder& b) {
                          return b.create<ast::InterpolateAttribute>(
                              b.Expr(core::InterpolationType::kPerspective),
                              b.Expr(core::InterpolationSampling::kCentroid));
                      }},
        AttributeCase{"@invariant", [](ProgramBuilder& b) { return b.Invariant(Source{}); }},
        AttributeCase{"@id(7)",
                      [](ProgramBuilder& b) { return b.create<ast::IdAttribute>(Int(b, 7)); }},
        AttributeCase{"@must_use",
                      [](ProgramBuilder& b) { return b.create<ast::MustUseAttribute>(); }},
        AttributeCase{"@offset(16)",
                      [](ProgramBuilder& b) {
                          return b.create<ast::StructMemberOffsetAttribute>(Int(b, 16));
                      }},
        AttributeCase{"@size(32)",
                      [](ProgramBuilder& b) { return b.MemberSize(Source{}, Int(b, 32)); }},
        AttributeCase{"@align(8)",
                      [](ProgramBuilder& b) { return b.MemberAlign(Source{}, Int(b, 8)); }},
        AttributeCase{"@stride(4294967295)",
                      [](ProgramBuilder& b) { return b.Stride(Source{}, 4294967295u); }},
        AttributeCase{"@internal(disable_validation__function_has_no_body)", [](ProgramBuilder& b) {
                          // The validation kind prints as a name inside "@internal(...)", not as a
                          // number.
                          return b.create<ast::DisableValidationAttribute>(
                              ast::ValidationKind::kFunctionHasNoBody);
                      }}));

// Both lists go to the same stream. The empty one must leave it untouched, or the second
// comparison would see leftover text; the pair then shows that the space stands only between
// attributes, not after the last, and that list order is kept.
TEST_F(ASTPrinterTest, AttributeListsAreSpaceSeparated) {
    const ast::Attribute* group = b.Group(Source{}, Int(b, 0));
    const ast::Attribute* binding = b.Binding(Source{}, Int(b, 1));
    Program program(std::move(b));
    ASTPrinter printer(program);
    StringStream out;
    printer.PrintAttributes(out, Vector<const ast::Attribute*, 0>{});
    EXPECT_EQ(out.str(), "");
    printer.PrintAttributes(out, Vector<const ast::Attribute*, 2>{group, binding});
    EXPECT_EQ(out.str(), "@group(0) @binding(1)");
}

TEST_F(ASTPrinterTest, UnknownAttributeFailsThePrint) {
    // The attribute is reported, and the print fails instead of leaving a lone "@" as success.
    const ast::Attribute* unknown = b.create<UnknownAttribute>();
    // The attribute hangs on a function because this test prints a whole program, and so needs a
    // declaration that leads the printer to it.
    b.Func(Source{}, "f", {}, ast::Type{}, {}, Vector<const ast::Attribute*, 1>{unknown});
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_FALSE(printed.ok);
    EXPECT_THAT(printed.errors,
                HasSubstr("Unsupported attribute 'kest::wgsl::writer::UnknownAttribute'"));
    // The function carries no other attribute, so any "@" in the text could only come from the
    // unknown one. A printer that wrote "@" before finding out the attribute's class would fail
    // here.
    EXPECT_THAT(printed.text, testing::Not(HasSubstr("@")));
    // ElementsAre takes the whole list, so the attribute must be reported exactly once, with
    // exactly this message; the check on the errors above accepts other text around it.
    EXPECT_THAT(ice.Messages(),
                ElementsAre("Unsupported attribute 'kest::wgsl::writer::UnknownAttribute'"));
}

}  // namespace
}  // namespace kest::wgsl::writer
