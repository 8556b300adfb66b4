// Tests of raise::ChainAnalyses: which analyses read as valid after a pass, and the check that
// finds an analysis that misses a live instruction.

#include "kest/lang/spirv/writer/raise/chain_analyses.h"

#include <string>

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/spirv/writer/raise/raise_test_helper.h"

namespace kest::spirv::writer::raise {
namespace {

using ChainAnalysesTest = RaiseTest;

// A mix call, a call of a builtin the SPIR-V polyfill rewrites (dot) and an access of a value.
constexpr const char* kShader = R"(
@group(0) @binding(0) var<storage, read_write> out : vec4f;
@group(0) @binding(1) var<storage, read_write> index : u32;
@compute @workgroup_size(1)
fn main() {
  let v = vec4f(1.0, 2.0, 3.0, 4.0);
  out = mix(out, v, 0.5);
  out.x = dot(out, v) + v[index];
}
)";

TEST_F(ChainAnalysesTest, OnlyWhatThePassKeepsOrFilledStaysValid) {
    Read(kShader);
    ChainAnalyses analyses(mod);
    EXPECT_EQ(analyses.ReadMixCalls(), nullptr);

    analyses.FillMixCalls();
    analyses.Keep({});
    EXPECT_NE(analyses.ReadMixCalls(), nullptr);
    EXPECT_EQ(analyses.Valid(), AnalysisSet{Analysis::kMixCalls});

    analyses.FillValueAccesses();
    analyses.Keep({Analysis::kNotedCalls});
    EXPECT_EQ(analyses.ReadMixCalls(), nullptr);
    EXPECT_NE(analyses.ReadValueAccesses(), nullptr);

    analyses.Keep(kAllAnalyses);
    EXPECT_NE(analyses.ReadValueAccesses(), nullptr);
    EXPECT_EQ(analyses.ReadNotedCalls(), nullptr);
}

// Each analysis, filled right, passes the check; filled with the live instruction it should
// hold left out (as after a pass that made one the analysis cannot see), the check names it.
TEST_F(ChainAnalysesTest, TheCheckNamesAnAnalysisThatMissesALiveInstruction) {
    struct Case {
        Analysis analysis;
        const char* name;
    };
    for (const Case& c : {
             Case{Analysis::kNotedCalls, "the noted builtin calls"},
             Case{Analysis::kValueAccesses, "the accesses of values"},
             Case{Analysis::kMixCalls, "the mix calls"},
         }) {
        SCOPED_TRACE(c.name);
        Read(kShader);
        for (bool complete : {true, false}) {
            ChainAnalyses analyses(mod);
            core::ir::transform::InstructionCensus& census = analyses.Census();
            switch (c.analysis) {
                case Analysis::kNotedCalls: {
                    core::ir::transform::NotedCalls* noted = analyses.FillNotedCalls();
                    noted->calls.Mark(census);
                    census.ForEach<core::ir::CoreBuiltinCall>([&](core::ir::CoreBuiltinCall* call) {
                        if (complete && (*noted->selected)[static_cast<uint8_t>(call->Func())]) {
                            noted->calls.instructions.Push(call);
                        }
                    });
                    break;
                }
                case Analysis::kValueAccesses: {
                    core::ir::transform::ValueAccesses* accesses = analyses.FillValueAccesses();
                    accesses->Mark(census);
                    census.ForEach<core::ir::Access>([&](core::ir::Access* access) {
                        if (complete) {
                            accesses->instructions.Push(access);
                        }
                    });
                    break;
                }
                case Analysis::kMixCalls: {
                    MixCalls* mixes = analyses.FillMixCalls();
                    census.ForEach<core::ir::CoreBuiltinCall>([&](core::ir::CoreBuiltinCall* call) {
                        if (complete && call->Func() == core::BuiltinFn::kMix) {
                            mixes->Push(call);
                        }
                    });
                    break;
                }
                case Analysis::kCount:
                    break;
            }
            analyses.Keep({});
            EXPECT_EQ(analyses.Check(), complete ? "" : c.name);
        }
    }
}

}  // namespace
}  // namespace kest::spirv::writer::raise
