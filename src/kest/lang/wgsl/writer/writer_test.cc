// The writer's entry: text on success, the printer's diagnostics on failure.
#include "kest/lang/wgsl/writer/writer.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::writer {
namespace {

TEST(WriterTest, GeneratesTheText) {
    Source::File file("shader.wgsl",
                      "@fragment fn main() -> @location(0) vec4f { return vec4f(1.0); }");
    Program program = reader::Parse(&file);
    // A parse error stops the test here with its own diagnostics, so it can't pass for a printing
    // failure.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Result<Output> result = Generate(program);
    // The streamed message is evaluated only when the assertion fails, so Failure() is never asked
    // of a successful result.
    ASSERT_TRUE(result == Success) << result.Failure().reason.Str();
    EXPECT_EQ(result->wgsl,
              "@fragment\nfn main() -> @location(0) vec4f {\n  return vec4f(1.0);\n}\n");
    // The same program always prints the same bytes.
    EXPECT_EQ(Generate(program)->wgsl, result->wgsl);
}

TEST(WriterTest, FailureCarriesThePrinterDiagnostics) {
    ICECaptureForTesting ice;
    ProgramBuilder b;
    // A return statement belongs inside a function body; pushed straight into the module's
    // declarations, it is a node the printer can't print there.
    b.AST()->global_declarations.Push(b.Return(Source{}));
    // Generate doesn't test IsValid(), so this malformed program goes straight to the printer,
    // whose diagnostics come back as the failure.
    Program program(std::move(b));
    Result<Output> result = Generate(program);
    ASSERT_FALSE(result == Success);
    const diag::List& reason = result.Failure().reason;
    // Asserted, not just expected, because begin() of an empty list must not be dereferenced
    // below.
    ASSERT_EQ(reason.Count(), 1u);
    const diag::Diagnostic& error = *reason.begin();
    EXPECT_EQ(error.severity, diag::Severity::Error);
    EXPECT_EQ(error.system, diag::System::Writer);
    EXPECT_EQ(error.message, "unknown global declaration: kest::ast::ReturnStatement");
}

}  // namespace
}  // namespace kest::wgsl::writer
