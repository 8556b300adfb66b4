// For transform tests: WGSL text in, a transform applied, the printed WGSL text out.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_TEST_HELPER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::ast::transform {

/// What Apply gives for a transform that returned no program.
inline constexpr std::string_view kSkipped = "<skipped>";

/// A transform test. Apply and Run read WGSL text (which must be valid), transform it and give
/// the printed result: the text of the new program; `kSkipped` when the transform returned no
/// program; or "<invalid>" followed by a line break and the diagnostics when the new program is
/// not valid. Every valid result is also read and resolved again from its text: a transform's
/// output is a program like any other.
///
/// Internal compiler errors are captured; a test that expects some checks `ice` and resets it,
/// and any other makes the test fail.
class TransformTest : public testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(ice.Messages().empty()) << Join(ice.Messages()); }

    /// Reads and resolves `wgsl`; the test fails when it is not valid. The program may point into
    /// its text, which the fixture keeps.
    Program Parse(std::string_view wgsl) {
        files_.push_back(std::make_unique<Source::File>("test.wgsl", std::string(wgsl)));
        Program program = wgsl::reader::Parse(files_.back().get());
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        return program;
    }

    /// Applies one T to `wgsl` with `inputs`; the output records go to `outputs` when given.
    template <typename T>
    std::string Apply(std::string_view wgsl,
                      const DataMap& inputs = DataMap{},
                      DataMap* outputs = nullptr) {
        Program program = Parse(wgsl);
        DataMap own_outputs;
        Transform::ApplyResult result =
            T{}.Apply(program, inputs, outputs != nullptr ? *outputs : own_outputs);
        if (!result) {
            return std::string(kSkipped);
        }
        return Describe(*result);
    }

    /// Runs a manager of TRANSFORMS, in that order, on `wgsl`.
    template <typename... TRANSFORMS>
    std::string Run(std::string_view wgsl,
                    const DataMap& inputs = DataMap{},
                    DataMap* outputs = nullptr) {
        Program program = Parse(wgsl);
        Manager manager;
        (manager.Add<TRANSFORMS>(), ...);
        DataMap own_outputs;
        Program result = manager.Run(program, inputs, outputs != nullptr ? *outputs : own_outputs);
        return Describe(result);
    }

    /// The printed text of `program`, or "<invalid>" and its diagnostics; the text of a valid
    /// program must read back to a valid program.
    std::string Describe(const Program& program) {
        if (!program.IsValid()) {
            return "<invalid>\n" + program.Diagnostics().Str();
        }
        std::string text = Print(program);
        // Attributes that only the compiler makes cannot be written in WGSL text; such a program
        // is checked by having been resolved.
        if (text.find("@internal(") == std::string::npos) {
            Parse(text);
        }
        return text;
    }

    /// The printed text of `program`; the test fails when it cannot be printed.
    std::string Print(const Program& program) {
        Result<wgsl::writer::Output> printed = wgsl::writer::Generate(program);
        if (!(printed == Success)) {
            ADD_FAILURE() << printed.Failure().reason.Str();
            return {};
        }
        return printed->wgsl;
    }

    static std::string Join(const std::vector<std::string>& lines) {
        std::string joined;
        for (const std::string& line : lines) {
            joined += line + "\n";
        }
        return joined;
    }

    ICECaptureForTesting ice;

  private:
    std::vector<std::unique_ptr<Source::File>> files_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_TEST_HELPER_H_
