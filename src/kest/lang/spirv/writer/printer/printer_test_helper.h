// For the printer's tests: a module built with the IR builder, printed, validated by SPIRV-Tools
// and disassembled.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_TEST_HELPER_H_

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::test {

class PrinterTest : public testing::Test, public core::ir::IRModuleForTesting {
  protected:
    /// The printer over the test's module, made at the first call.
    Printer& printer() {
        if (!printer_) {
            printer_ = std::make_unique<Printer>(mod, zero_init_workgroup_memory);
        }
        return *printer_;
    }

    /// Adds a compute entry point that does nothing, for modules that only declare things: a
    /// Vulkan module needs an entry point.
    void AddEmptyEntryPoint() {
        auto* main = b.Function("main", ty_void(), core::ir::Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
        b.Append(main->Block(), [&] { b.Return(main); });
    }

    /// Prints the module and returns its disassembly. The test fails when printing raises an
    /// internal compiler error or the module is not valid Vulkan 1.1 SPIR-V.
    std::string Print() {
        auto result = printer().Generate();
        if (result != Success) {
            ADD_FAILURE() << "Generate failed: " << result.Failure().reason.Str();
            return "";
        }
        words = *result;
        EXPECT_THAT(ices.Messages(), testing::IsEmpty());
        EXPECT_EQ(Validate(words), "") << Disassemble(words);
        return Disassemble(words);
    }

    bool zero_init_workgroup_memory = false;
    ICECaptureForTesting ices;
    std::vector<uint32_t> words;

  private:
    std::unique_ptr<Printer> printer_;
};

/// Matches a disassembly that holds `lines` (a raw string, dedented) as consecutive lines.
inline testing::Matcher<std::string> HasLines(std::string_view lines) {
    return testing::HasSubstr(Dedent(lines));
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_TEST_HELPER_H_
