// What the printer's tests share: reading WGSL text and printing programs.
#ifndef SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_TEST_HELPER_H_

#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::writer {

/// What printing one program gave.
struct Printed {
    bool ok = false;
    std::string text;
    /// The printer's diagnostics, as text.
    std::string errors;
};

/// Prints `program` with a fresh printer.
inline Printed PrintProgram(const Program& program) {
    ASTPrinter printer(program);
    Printed printed;
    printed.ok = printer.Generate();
    printed.text = printer.Result();
    printed.errors = printer.Diagnostics().Str();
    return printed;
}

/// Parses `wgsl` and prints it; the text must parse and print without error. The printer needs
/// only the syntax tree, so the text is not resolved: it may name what it never declares.
inline std::string PrintWgsl(std::string_view wgsl) {
    Source::File file("test.wgsl", std::string(wgsl));
    reader::Parser parser(&file);
    parser.Parse();
    Program program(std::move(parser.builder()));
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Printed printed = PrintProgram(program);
    EXPECT_TRUE(printed.ok) << printed.errors;
    return printed.text;
}

/// Builds the program that `builder` holds and prints it.
inline Printed PrintBuilt(ProgramBuilder&& builder) {
    Program program(std::move(builder));
    return PrintProgram(program);
}

/// A printer test: a builder for programs made by hand, and a capture of the internal compiler
/// errors raised meanwhile.
class ASTPrinterTest : public testing::Test {
  protected:
    ICECaptureForTesting ice;
    ProgramBuilder b;
};

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_TEST_HELPER_H_
