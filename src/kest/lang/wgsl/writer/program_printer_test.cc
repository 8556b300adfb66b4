// The installed program printer: a program's WGSL text, or why it cannot be printed.
#include "kest/lang/wgsl/writer/program_printer.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

// Puts back whatever printer the process had, so that no other test sees this one's.
class ProgramPrinterTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = Program::printer;
        Program::printer = [](const Program&) { return std::string("placeholder"); };
    }
    void TearDown() override { Program::printer = saved_; }

  private:
    Program::Printer saved_ = nullptr;
};

TEST_F(ProgramPrinterTest, PrintsAProgramAsWgsl) {
    Source::File file("shader.wgsl",
                      "@fragment fn main() -> @location(0) vec4f { return vec4f(1.0); }");
    Program program = wgsl::reader::Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    InstallProgramPrinter();
    EXPECT_EQ(Program::printer(program),
              "@fragment\nfn main() -> @location(0) vec4f {\n  return vec4f(1.0);\n}\n");
    // A second installation keeps the same printer.
    Program::Printer installed = Program::printer;
    InstallProgramPrinter();
    EXPECT_EQ(Program::printer, installed);
}

TEST_F(ProgramPrinterTest, PrintsWhyAProgramCannotBePrinted) {
    ICECaptureForTesting ice;
    ProgramBuilder b;
    // A statement where only declarations may stand has no WGSL form.
    b.AST()->global_declarations.Push(b.Return(Source{}));
    Program program(std::move(b));
    InstallProgramPrinter();
    std::string printed = Program::printer(program);
    EXPECT_NE(printed.find("error: unknown global declaration: kest::ast::ReturnStatement"),
              std::string::npos)
        << printed;
}

}  // namespace
}  // namespace kest
