// For the builder's tests: WGSL in, the builder run over it, the disassembled module out.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_TEST_HELPER_H_

#include <cctype>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {

/// Runs the builder alone over WGSL that is already in the shape the sanitising chain leaves,
/// so that a test sees exactly what the builder makes of it. Internal compiler errors are
/// captured: a test that expects some checks `ice` and resets it; any other fails the test.
class BuilderTest : public testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& message : ice.Messages()) {
            ADD_FAILURE() << "internal compiler error: " << message;
        }
    }

    /// Reads and resolves `wgsl` (the test fails when it is not valid) and makes a builder
    /// over it.
    Builder& MakeBuilder(std::string_view wgsl,
                         bool zero_initialize_workgroup_memory = false,
                         bool require_subgroup_uniform_control_flow = false) {
        parsed = test::Parse(wgsl);
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        builder = std::make_unique<Builder>(parsed.program, zero_initialize_workgroup_memory,
                                            require_subgroup_uniform_control_flow);
        return *builder;
    }

    /// Builds `wgsl` and gives the disassembly of the whole module, after checking that the
    /// build succeeds and that SPIRV-Tools finds the module valid for Vulkan 1.1.
    std::string Build(std::string_view wgsl,
                      bool zero_initialize_workgroup_memory = false,
                      bool require_subgroup_uniform_control_flow = false) {
        Builder& b = MakeBuilder(wgsl, zero_initialize_workgroup_memory,
                                 require_subgroup_uniform_control_flow);
        if (!b.Build()) {
            ADD_FAILURE() << "build failed: " << b.Diagnostics().Str();
            return "<build failed>";
        }
        words = test::Words(b.Module());
        EXPECT_EQ(test::Validate(words), "") << test::Disassemble(words);
        return test::Disassemble(words);
    }

    /// As Build, with the expectation written as an indented raw string.
    void ExpectBuild(std::string_view wgsl, std::string_view expected) {
        EXPECT_EQ(Build(wgsl), test::Dedent(expected));
    }

    /// Whether a line of `text` has the shape `shape`: the text of an instruction in which each
    /// "%" not followed by a digit stands for any id.
    static bool HasInstruction(const std::string& text, std::string_view shape) {
        std::string pattern;
        for (size_t i = 0; i < shape.size(); i++) {
            const char c = shape[i];
            const bool placeholder =
                c == '%' &&
                (i + 1 == shape.size() || !std::isdigit(static_cast<unsigned char>(shape[i + 1])));
            if (placeholder) {
                pattern += "%[0-9]+";
            } else if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
                pattern += '\\';
                pattern += c;
            } else {
                pattern += c;
            }
        }
        const std::regex line_pattern(pattern);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_search(line, line_pattern)) {
                return true;
            }
        }
        return false;
    }

    ICECaptureForTesting ice;
    test::ParsedProgram parsed;
    std::unique_ptr<Builder> builder;
    std::vector<uint32_t> words;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_TEST_HELPER_H_
