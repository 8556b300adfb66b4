// For the backends' tests: compute pipelines whose entry points, with every call inlined, the
// writers count against the budget of the pipeline's module, made through the C functions, and
// their verdicts.

#ifndef SRC_VORN_NATIVE_INLINED_SIZE_PIPELINES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_INLINED_SIZE_PIPELINES_FOR_TESTING_H_

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/inlined_size_shapes_for_testing.h"
#include "vorn/native/workgroup_zeroing_pipelines_for_testing.h"

namespace vorn::native::testing_utils {

/// A pipeline of `main` and its verdict.
struct InlinedSizePipelineCase {
    const char* name;
    std::string code;
    /// Empty when the pipeline is made; else texts that its one error holds, the second after
    /// the first (the names between them are the backend's, which renames the shader's symbols).
    std::string error;
    std::string error_end;
};

/// The pipelines whose verdict is the same on every writer road: calls that double with each
/// level, 8 deep (256 copies of the deepest function) and 17 deep (131,072 copies, 2,490,359
/// expressions and statements, which lavapipe took 7.9 s and 1.1 GB over), and a helper of
/// 1,024 stores called once more than the budget holds. With `at_the_floor`, that helper called
/// as often as the budget holds, which a compiler inlines into 1,041,861 expressions and
/// statements (lavapipe: 4.6 s and 410 MB).
inline std::vector<InlinedSizePipelineCase> InlinedSizePipelineCases(bool at_the_floor) {
    using kest::wgsl::test::CallDoublingShader;
    using kest::wgsl::test::HelperCallsShader;
    const std::string past = "' inlines more than 1048576 expressions and statements";
    std::vector<InlinedSizePipelineCase> cases = {
        {"DoublingEightDeep", CallDoublingShader(8), "", ""},
        {"DoublingSeventeenDeep", CallDoublingShader(17), "the call of '", past},
        {"HelperCalledOnceMore", HelperCallsShader(1024, 114), "entry point '",
         past + ", counted over each entry point alone"},
    };
    if (at_the_floor) {
        cases.push_back({"HelperCalledUpToTheFloor", HelperCallsShader(1024, 113), "", ""});
    }
    return cases;
}

/// ExpectComputePipeline for each of `cases` on `device`, then an ordinary pipeline: the device
/// lives on.
inline void ExpectInlinedSizePipelines(WGPUDevice device,
                                       CallbackRecorder& recorder,
                                       const std::vector<InlinedSizePipelineCase>& cases) {
    for (const InlinedSizePipelineCase& test : cases) {
        SCOPED_TRACE(test.name);
        ExpectComputePipeline(device, recorder, test.code, "main", test.error, test.error_end);
    }
    ExpectComputePipeline(device, recorder, kest::wgsl::test::HelperCallsShader(16, 16), "main",
                          "");
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_INLINED_SIZE_PIPELINES_FOR_TESTING_H_
