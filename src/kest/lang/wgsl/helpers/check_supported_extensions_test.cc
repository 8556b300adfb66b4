// Tests of CheckSupportedExtensions: passing modules and the one reported extension.

#include "kest/lang/wgsl/helpers/check_supported_extensions.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl {
namespace {

using Ext = wgsl::Extension;

// Checks CheckSupportedExtensions on modules put together with a ProgramBuilder, without parsing
// any source. One test covers modules that pass, the other the content and position of the single
// error. Both use this list as the writer's supported set.
const Vector<Ext, 2> kSupported = {Ext::kF16, Ext::kBrisalinExperimentalDp4a};

TEST(CheckSupportedExtensionsTest, AModuleWithoutUnsupportedExtensionsPasses) {
    ProgramBuilder none;
    diag::List diagnostics;
    EXPECT_TRUE(CheckSupportedExtensions("SPIR-V", *none.AST(), diagnostics, kSupported));

    ProgramBuilder supported;
    supported.Enable(Ext::kF16);
    supported.Enable(Ext::kBrisalinExperimentalDp4a);
    EXPECT_TRUE(CheckSupportedExtensions("SPIR-V", *supported.AST(), diagnostics, kSupported));
    // Both calls above share the list, so a zero count covers the module without extensions as
    // well as the one with two.
    EXPECT_EQ(diagnostics.Count(), 0u);
}

TEST(CheckSupportedExtensionsTest, OnlyTheFirstUnsupportedExtensionIsReported) {
    ProgramBuilder b;
    b.Enable(Ext::kF16);
    // Only the first of the two unsupported names gets a real range, so the range check below
    // tells which one was reported.
    const Source first_source{{{2, 8}, {2, 41}}, nullptr};
    const ast::Extension* pixel_local =
        b.Extension(first_source, Ext::kBrisalinExperimentalPixelLocal);
    const ast::Extension* push_constant =
        b.Extension(Source{}, Ext::kBrisalinExperimentalPushConstant);
    b.AST()->AddEnable(b.create<ast::Enable>(
        Source{}, Vector<const ast::Extension*, 2>{pixel_local, push_constant}));

    diag::List diagnostics;
    EXPECT_FALSE(CheckSupportedExtensions("SPIR-V", *b.AST(), diagnostics, kSupported));
    ASSERT_EQ(diagnostics.Count(), 1u);
    const diag::Diagnostic& error = *diagnostics.begin();
    EXPECT_EQ(error.severity, diag::Severity::Error);
    EXPECT_EQ(error.system, diag::System::Writer);
    // Pins the enumerator's number too, so renumbering the systems fails here.
    EXPECT_EQ(static_cast<int>(error.system), 17);
    EXPECT_EQ(error.message,
              "SPIR-V backend does not support extension 'brisalin_experimental_pixel_local'");
    EXPECT_EQ(error.source.range, first_source.range);

    diag::List hlsl;
    // Nothing is supported now, so f16, enabled first, is reported instead of the pixel local
    // extension.
    EXPECT_FALSE(CheckSupportedExtensions("HLSL", *b.AST(), hlsl, {}));
    ASSERT_EQ(hlsl.Count(), 1u);
    EXPECT_EQ(hlsl.begin()->message, "HLSL backend does not support extension 'f16'");
}

}  // namespace
}  // namespace kest::wgsl
