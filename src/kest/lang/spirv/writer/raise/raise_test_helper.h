// RaiseTest: the fixture of the raise pass tests: a module read from WGSL or built with the
// builder, checked valid before and after each pass, and its text.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_TEST_HELPER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::raise {

using core::ir::transform::Text;

class RaiseTest : public core::ir::transform::TransformTest {
  protected:
    /// Replaces the module by the IR of `wgsl`, which must convert and validate.
    void Read(const std::string& wgsl) {
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        auto ir = wgsl::reader::WgslToIR(file_.get());
        ASSERT_EQ(ir, Success) << ir.Failure().reason.Str();
        mod = std::move(*ir);
        ExpectValid();
    }

    /// Runs `pass` over the module, which must be valid before, and expects success.
    template <typename PASS>
    void Run(PASS&& pass) {
        ExpectValid();
        auto result = Call(pass);
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    }

  private:
    /// `pass` over the module; a pass that may take the raise chain's census, and what an
    /// earlier pass noted for it, runs with neither.
    template <typename PASS>
    auto Call(PASS&& pass) {
        if constexpr (std::is_invocable_v<PASS, core::ir::Module&>) {
            return pass(mod);
        } else if constexpr (std::is_invocable_v<PASS, core::ir::Module&, std::nullptr_t>) {
            return pass(mod, nullptr);
        } else if constexpr (std::is_invocable_v<PASS, core::ir::Module&, std::nullptr_t,
                                                 std::nullptr_t>) {
            return pass(mod, nullptr, nullptr);
        } else {
            return pass(mod, nullptr, nullptr, nullptr);
        }
    }

    std::unique_ptr<Source::File> file_;
};

/// One case of a pass's table: WGSL in, the module's text after the pass out.
struct RaiseCase {
    const char* name;
    const char* wgsl;
    const char* expected;
};

/// The test name of a case.
inline std::string CaseName(const testing::TestParamInfo<RaiseCase>& info) {
    return info.param.name;
}

/// The fixture of a pass's table of cases.
class RaiseCaseTest : public RaiseTest, public testing::WithParamInterface<RaiseCase> {
  protected:
    /// Reads the case's WGSL, runs `pass` and expects the case's text, with no internal error.
    template <typename PASS>
    void Check(PASS&& pass) {
        Read(GetParam().wgsl);
        ICECaptureForTesting ices;
        Run(pass);
        EXPECT_EQ(ices.Messages(), std::vector<std::string>{});
        EXPECT_EQ(Str(), Text(GetParam().expected));
    }
};

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_TEST_HELPER_H_
