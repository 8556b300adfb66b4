// Tests of the generated WGSL enumerations: extensions, severities, rules and behaviors.

#include <string_view>
#include <unordered_map>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/enum_names_test_helpers.h"
#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl {
namespace {

using enum_test::ExpectNameList;
using enum_test::ExpectParse;
using enum_test::ExpectToString;
using enum_test::Name;
using enum_test::WithUndefined;

// Compares the generated enumerations with hand-written name lists in both directions, value to
// text and text to value, and checks how severities, rules and behaviors are used. In the lists
// that go through WithUndefined, the undefined value is 0 and the written names count from 1, so
// f16, the tenth, is 10. Parsing must match the whole text exactly: another case, a shorter prefix
// or a trailing space gives the undefined value. Behaviors have no undefined entry and start at 0.
TEST(ExtensionTest, Names) {
    const std::vector<Name> names = WithUndefined({
        {"brisalin_disable_uniformity_analysis"},
        {"brisalin_experimental_dp4a"},
        {"brisalin_experimental_full_ptr_parameters"},
        {"brisalin_experimental_pixel_local"},
        {"brisalin_experimental_push_constant"},
        {"brisalin_experimental_read_write_storage_texture"},
        {"brisalin_experimental_subgroups"},
        {"brisalin_internal_dual_source_blending"},
        {"brisalin_internal_relaxed_uniform_layout"},
        {"f16"},
    });
    ExpectToString<Extension>(names);
    ExpectParse(names, ParseExtension, Extension::kUndefined);
    ExpectNameList(names, kExtensionNames);
    EXPECT_EQ(static_cast<int>(ParseExtension("f16")), 10);
    EXPECT_EQ(ParseExtension("F16"), Extension::kUndefined);
    EXPECT_EQ(ParseExtension("f1"), Extension::kUndefined);
    EXPECT_EQ(ParseExtension("f16 "), Extension::kUndefined);
    EXPECT_EQ(ParseExtension("brisalin_experimental_dp4a"), Extension::kBrisalinExperimentalDp4a);
}

TEST(DiagnosticSeverityTest, Names) {
    const std::vector<Name> names = WithUndefined({{"error"}, {"info"}, {"off"}, {"warning"}});
    ExpectToString<DiagnosticSeverity>(names);
    ExpectParse(names, ParseDiagnosticSeverity, DiagnosticSeverity::kUndefined);
    ExpectNameList(names, kDiagnosticSeverityNames);
    EXPECT_EQ(ParseDiagnosticSeverity("warning"), DiagnosticSeverity::kWarning);
    EXPECT_EQ(ParseDiagnosticSeverity("warn"), DiagnosticSeverity::kUndefined);
}

// Covers the ends of the table lookup as well as the named severities. ToSeverity subtracts one in
// eight bits, so 0 wraps to 255 and fails the range check, as 5 does with index 4. The value 3,
// off, is within the table and finds the internal-compiler-error entry there.
TEST(DiagnosticSeverityTest, ToSeverity) {
    struct Case {
        int value;
        diag::Severity severity;
    };
    const Case cases[] = {
        {0, diag::Severity::InternalCompilerError},  // undefined
        {1, diag::Severity::Error},
        {2, diag::Severity::Note},                   // info
        {3, diag::Severity::InternalCompilerError},  // off
        {4, diag::Severity::Warning},
        {5, diag::Severity::InternalCompilerError},
        {255, diag::Severity::InternalCompilerError},
    };
    for (const Case& c : cases) {
        // Names the failing value, since several rows expect the same severity.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ToSeverity(static_cast<DiagnosticSeverity>(c.value)), c.severity);
    }
}

TEST(DiagnosticRuleTest, Names) {
    const std::vector<Name> core = WithUndefined({{"derivative_uniformity"}});
    ExpectToString<CoreDiagnosticRule>(core);
    ExpectParse(core, ParseCoreDiagnosticRule, CoreDiagnosticRule::kUndefined);
    ExpectNameList(core, kCoreDiagnosticRuleNames);

    // The second category is numbered on its own, so unreachable_code is 1 here just as
    // derivative_uniformity is 1 in the core list.
    const std::vector<Name> brisalin = WithUndefined({{"unreachable_code"}});
    ExpectToString<BrisalinDiagnosticRule>(brisalin);
    ExpectParse(brisalin, ParseBrisalinDiagnosticRule, BrisalinDiagnosticRule::kUndefined);
    ExpectNameList(brisalin, kBrisalinDiagnosticRuleNames);

    // Each category knows only its own rules.
    EXPECT_EQ(ParseCoreDiagnosticRule("unreachable_code"), CoreDiagnosticRule::kUndefined);
    EXPECT_EQ(ParseBrisalinDiagnosticRule("unreachable_code"),
              BrisalinDiagnosticRule::kUnreachableCode);
    // 0 is undefined and 1 is the only rule, so 2 is the first value without a name.
    EXPECT_EQ(ToString(static_cast<CoreDiagnosticRule>(2)), "<unknown>");
}

// A rule is a map key: the same enumerator value in the two categories is two different rules.
TEST(DiagnosticRuleTest, MapKey) {
    const DiagnosticRule core = CoreDiagnosticRule::kDerivativeUniformity;
    const DiagnosticRule brisalin = BrisalinDiagnosticRule::kUnreachableCode;
    // Both hold the value 1. They differ because a variant compares which alternative it holds
    // before it compares the values.
    EXPECT_NE(core, brisalin);

    // Two entries must remain: if the category were ignored, the second rule would be taken for
    // the first.
    Hashmap<DiagnosticRule, DiagnosticSeverity, 4> severities;
    severities.Add(core, DiagnosticSeverity::kOff);
    severities.Add(brisalin, DiagnosticSeverity::kError);
    EXPECT_EQ(severities.Count(), 2u);
    EXPECT_EQ(severities.Get(core), DiagnosticSeverity::kOff);
    EXPECT_EQ(severities.Get(brisalin), DiagnosticSeverity::kError);

    // The standard map uses std::hash of the variant rather than StdHash, so the key is tried with
    // that hash too.
    std::unordered_map<DiagnosticRule, DiagnosticSeverity> standard;
    standard[core] = DiagnosticSeverity::kWarning;
    standard[brisalin] = DiagnosticSeverity::kInfo;
    EXPECT_EQ(standard.size(), 2u);
}

}  // namespace
}  // namespace kest::wgsl

namespace kest::sem {
namespace {

// Return is 0 and Next is 3, with no undefined value before them. Only the printing direction is
// checked, as the test calls no parser.
TEST(BehaviorTest, Names) {
    const std::vector<enum_test::Name> names = {{"Return"}, {"Break"}, {"Continue"}, {"Next"}};
    enum_test::ExpectToString<Behavior>(names);
    EXPECT_EQ(sizeof(Behavior), 4u);
    EXPECT_EQ(static_cast<int>(Behavior::kNext), 3);
}

// The set is given as Next, Return and must print as Return, Next, so the text does not depend on
// the order of insertion. An empty set still prints its braces.
TEST(BehaviorTest, SetsPrintInValueOrder) {
    auto text = [](Behaviors behaviors) {
        StringStream out;
        out << behaviors;
        return out.str();
    };
    EXPECT_EQ(text(Behaviors{}), "{}");
    EXPECT_EQ(text(Behaviors{Behavior::kNext, Behavior::kReturn}), "{Return, Next}");
    EXPECT_EQ(text(Behaviors{Behavior::kContinue}), "{Continue}");
}

}  // namespace
}  // namespace kest::sem
