// What the inspector's tests share: a resolved program read from WGSL text, and its inspector.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_TEST_HELPER_H_

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/inspector/inspector.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::inspector {

/// Reads WGSL text into a resolved program and inspects it; no internal compiler error may be
/// raised meanwhile.
class InspectorTest : public testing::Test {
  protected:
    ~InspectorTest() override { EXPECT_TRUE(ice_.Reports().empty()) << ice_.Errors()[0]; }

    /// The inspector of `wgsl`, which must resolve.
    Inspector* Inspect(const std::string& wgsl) {
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        program_ = reader::Parse(file_.get());
        EXPECT_TRUE(program_.IsValid()) << program_.Diagnostics().Str();
        inspector_ = std::make_unique<Inspector>(program_);
        return inspector_.get();
    }

  private:
    ICECaptureForTesting ice_;
    std::unique_ptr<Source::File> file_;
    Program program_;
    std::unique_ptr<Inspector> inspector_;
};

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_TEST_HELPER_H_
