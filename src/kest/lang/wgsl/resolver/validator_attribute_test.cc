// Tests of the validator's checks of attribute lists and diagnostic controls.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/resolver/validator.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// Checks that repeated attributes and contradictory diagnostic controls are rejected, with the
// error at the later occurrence and a note at the first. The table cases pass WGSL source through
// the shared case helper, along with the expected diagnostics and a corrected source. The last
// test calls the validator directly, because the attributes it needs are built as nodes and not
// written in the source.
class ValidatorAttributeCase : public testing::TestWithParam<InvalidCase> {};
TEST_P(ValidatorAttributeCase, Check) {
    CheckCase(GetParam());
}

// Repeats are found by attribute class, which is why @vertex with @fragment counts as a duplicate
// stage attribute. DuplicateBeforeConflict puts the conflict first in the source, yet expects the
// must_use error: diagnostic controls are compared after the whole list has been searched for
// repeats. In ConflictingDirectivesOfAKnownRule the first and third controls clash across an
// unrelated one, so comparing neighbours would not be enough. The #2 in a marker is needed where
// the same text ends both directives and the error lies at the second.
INSTANTIATE_TEST_SUITE_P(
    Attributes,
    ValidatorAttributeCase,
    testing::Values(
        InvalidCase{
            "TwoLocationsOnAParameter",
            "@fragment fn main(@location(0) @location(1) v : f32) {}",
            {Error("location(1)", "duplicate location attribute"),
             Note("location(0)", "first attribute declared here")},
            "@fragment fn main(@location(0) v : f32) {}",
        },
        InvalidCase{
            "TwoStagesOnAFunction",
            "@compute @compute @workgroup_size(1) fn main() {}",
            {Error("compute @workgroup", "duplicate stage attribute"),
             Note("compute", "first attribute declared here")},
            "@compute @workgroup_size(1) fn main() {}",
        },
        InvalidCase{
            "TwoSizesOnAMember",
            "struct S { @size(4) @size(8) a : f32 }",
            {Error("size(8)", "duplicate size attribute"),
             Note("size(4)", "first attribute declared here")},
            "struct S { @size(8) a : f32 }",
        },
        InvalidCase{
            "TwoStagesOfDifferentKinds",
            "@vertex @fragment fn main() -> @builtin(position) vec4<f32> { return vec4<f32>(); }",
            {Error("fragment", "duplicate stage attribute"),
             Note("vertex", "first attribute declared here")},
            "@vertex fn main() -> @builtin(position) vec4<f32> { return vec4<f32>(); }",
        },
        InvalidCase{
            "TwoGroupsOnAVariable",
            "@group(0) @group(1) @binding(0) var<uniform> u : vec4<f32>;",
            {Error("group(1)", "duplicate group attribute"),
             Note("group(0)", "first attribute declared here")},
            "@group(1) @binding(0) var<uniform> u : vec4<f32>;",
        },
        InvalidCase{
            "TwoInvariantsOnAReturnType",
            "@vertex fn main() -> @builtin(position) @invariant @invariant vec4<f32> "
            "{ return vec4<f32>(); }",
            {Error("invariant vec4", "duplicate invariant attribute"),
             Note("invariant", "first attribute declared here")},
            "@vertex fn main() -> @builtin(position) @invariant vec4<f32> "
            "{ return vec4<f32>(); }",
        },
        InvalidCase{
            "ConflictingAttributes",
            "@diagnostic(off, derivative_uniformity)\n"
            "@diagnostic(info, derivative_uniformity) fn f() {}",
            {Error("derivative_uniformity) fn", "conflicting diagnostic attribute"),
             Note("derivative_uniformity",
                  "severity of 'derivative_uniformity' set to 'off' "
                  "here")},
            "@diagnostic(off, derivative_uniformity)\n"
            "@diagnostic(off, derivative_uniformity) fn f() {}",
        },
        InvalidCase{
            "ConflictingAttributesOnAStatement",
            "fn f() { @diagnostic(warning, brisalin.unreachable_code)\n"
            "@diagnostic(error, brisalin.unreachable_code) {} }",
            {Error("brisalin.unreachable_code) {}", "conflicting diagnostic attribute"),
             Note("brisalin.unreachable_code",
                  "severity of 'brisalin.unreachable_code' set to "
                  "'warning' here")},
            "fn f() { @diagnostic(warning, brisalin.unreachable_code)\n"
            "@diagnostic(off, derivative_uniformity) {} }",
        },
        InvalidCase{
            "DuplicateBeforeConflict",
            "@diagnostic(off, derivative_uniformity) @diagnostic(info, derivative_uniformity)\n"
            "@must_use @must_use fn f() -> i32 { return 1; }",
            {Error("must_use fn", "duplicate must_use attribute"),
             Note("must_use", "first attribute declared here")},
            "@diagnostic(off, derivative_uniformity) @diagnostic(off, derivative_uniformity)\n"
            "@must_use fn f() -> i32 { return 1; }",
        },
        InvalidCase{
            "ConflictingDirectives",
            "diagnostic(off, x.y);\ndiagnostic(warning, x.y);",
            {Error("x.y);#2", "conflicting diagnostic directive"),
             Note("x.y", "severity of 'x.y' set to 'off' here")},
            "diagnostic(off, z.y);\ndiagnostic(warning, x.y);",
        },
        InvalidCase{
            "ConflictingDirectivesOfAKnownRule",
            "diagnostic(off, brisalin.unreachable_code);\n"
            "diagnostic(off, derivative_uniformity);\n"
            "diagnostic(error, brisalin.unreachable_code);",
            {Error("brisalin.unreachable_code);#2", "conflicting diagnostic directive"),
             Note("brisalin", "severity of 'brisalin.unreachable_code' set to 'off' here")},
            "diagnostic(off, brisalin.unreachable_code);\n"
            "diagnostic(off, derivative_uniformity);\n"
            "diagnostic(off, brisalin.unreachable_code);",
        }),
    CaseName{});

/// Internal attributes that transforms attach may repeat.
TEST(ValidatorAttributeTest, InternalAttributesMayRepeat) {
    // The builder creates the attribute nodes and collects the diagnostics, so the test needs no
    // WGSL source.
    ProgramBuilder builder;
    SemHelper sem(&builder);
    Validator::EnabledExtensions extensions;
    Validator::AtomicSources atomic_sources;
    Validator::CheckedLayouts checked_layouts;
    // The extensions, atomic sources and checked layouts are there to satisfy the constructor; the
    // attribute check reads none of them.
    Validator validator(&builder, sem, extensions, atomic_sources, checked_layouts);

    // All three nodes share one class, so the second and third are both refused by the map of seen
    // attributes and pass just because they are internal. The list covers an exact repeat,
    // kIgnoreStride twice, and a different kind of the same class. It needs two entries at least,
    // since a shorter list is accepted before any comparison.
    Vector<const ast::Attribute*, 3> attributes{
        builder.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreStride),
        builder.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreStride),
        builder.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionParameter),
    };
    // With no diagnostic attributes in the list, the conflict check that follows gets an empty
    // list and returns true, so the result depends on the repeats alone.
    EXPECT_TRUE(validator.NoDuplicateAttributes(attributes));
    // Makes sure the repeats are accepted silently, without even a warning or a note.
    EXPECT_EQ(builder.Diagnostics().Count(), 0u);
}

}  // namespace
}  // namespace kest::wgsl::resolver
