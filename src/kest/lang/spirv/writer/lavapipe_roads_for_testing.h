// For tests: a compute shader written from WGSL on the IR road or on the syntax-tree road, checked
// by the SPIR-V validator, and run on lavapipe.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_ROADS_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_ROADS_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::writer::test {

/// Writes `wgsl` on the IR road when `ir_road`, else on the syntax-tree road, and runs its
/// entry point "main" on `lavapipe` in one workgroup with `buffers`, which then hold what the
/// shader left in them. A program that does not parse, a write that fails, SPIR-V that is not
/// valid and a run that does not happen are fatal failures: call it in ASSERT_NO_FATAL_FAILURE.
inline void WriteAndRun(Lavapipe& lavapipe,
                        const std::string& wgsl,
                        bool ir_road,
                        std::vector<BoundBuffer>& buffers) {
    ParsedProgram parsed = Parse(wgsl);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.use_kest_ir = ir_road;
    Result<Output> written = Generate(parsed.program, options);
    ASSERT_EQ(written, Success) << written.Failure().reason.Str() << wgsl;
    ASSERT_EQ(Validate(written->spirv), "") << Disassemble(written->spirv);
    ASSERT_TRUE(lavapipe.Run(written->spirv, buffers, 1));
}

/// `words` read as signed integers.
inline std::vector<int32_t> SignedWords(const std::vector<uint32_t>& words) {
    std::vector<int32_t> values;
    for (uint32_t word : words) {
        values.push_back(static_cast<int32_t>(word));
    }
    return values;
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_ROADS_FOR_TESTING_H_
