// The builtins that the writer's chain polyfills, written as SPIR-V and run on lavapipe with the
// validation layer, against the C++ standard library on tables of inputs with their edges.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/polyfill_on_lavapipe_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::writer {
namespace {

using lavapipe::Case;
using lavapipe::Cases;
using lavapipe::Lavapipe;
using lavapipe::Operands;
using lavapipe::Shader;

// Both tests take each case of the shared table from WGSL through parsing and SPIR-V generation to
// a run on the device. The first compares the results with the case's expected function. The
// second compares the outputs of two generation paths with each other, so a mistake common to both
// shows only in the first. One Lavapipe serves a whole test, and its messages are checked after
// the last case.
TEST(PolyfillOnLavapipeTest, PolyfilledBuiltinsMatchTheStandardLibrary) {
    Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    for (const Case& builtin : Cases()) {
        SCOPED_TRACE(builtin.name);
        const std::string wgsl = Shader(builtin.body);
        test::ParsedProgram parsed = test::Parse(wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> written = Generate(parsed.program, Options{});
        ASSERT_EQ(written, Success) << written.Failure().reason.Str();
        ASSERT_EQ(test::Validate(written->spirv), "");
        const std::vector<uint32_t> results = lavapipe.Run(written->spirv, builtin.inputs);
        // A wrong size has to end the test here, because the loop below uses positions in results
        // to index the inputs.
        ASSERT_EQ(results.size(), builtin.inputs.size());
        for (size_t i = 0; i < results.size(); i++) {
            const Operands& v = builtin.inputs[i];
            EXPECT_EQ(results[i], builtin.expected(v))
                << std::hex << "a=0x" << v.a << " b=0x" << v.b << " c=0x" << v.c << " d=0x" << v.d;
        }
    }
    // The check sits outside the loop, where the SCOPED_TRACE has ended, so a failure here does
    // not name the case.
    EXPECT_EQ(lavapipe.Messages(), "");
}

// The IR road computes what the syntax-tree road computes on every edge of the table.
TEST(PolyfillOnLavapipeTest, TheIrRoadGivesTheBytesOfTheSyntaxTreeRoad) {
    Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    for (const Case& builtin : Cases()) {
        SCOPED_TRACE(builtin.name);
        const std::string wgsl = Shader(builtin.body);
        test::ParsedProgram parsed = test::Parse(wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Options options;
        Result<Output> ast_road = Generate(parsed.program, options);
        // The same Options object is reused, so this flag is the only setting that differs between
        // the two Generate calls.
        options.use_kest_ir = true;
        Result<Output> ir_road = Generate(parsed.program, options);
        ASSERT_EQ(ast_road, Success) << ast_road.Failure().reason.Str();
        ASSERT_EQ(ir_road, Success) << ir_road.Failure().reason.Str();
        // Only the IR binary is validated here; the test above validates the one made with default
        // options.
        ASSERT_EQ(test::Validate(ir_road->spirv), "") << test::Disassemble(ir_road->spirv);
        EXPECT_EQ(lavapipe.Run(ir_road->spirv, builtin.inputs),
                  lavapipe.Run(ast_road->spirv, builtin.inputs));
    }
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::writer
