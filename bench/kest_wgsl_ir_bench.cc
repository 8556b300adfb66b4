// Benchmarks of the conversions between WGSL programs and IR, over the dense 45,000-line compute
// module and over the real-world shaders of bench/shaders.
//
// Figures:
//   BM_ParseAndResolveDense  reading the dense module into a resolved program: the baseline
//   BM_LowerDense            lowering its resolved program to IR: the conversion and the
//                            rewrite of its WGSL builtin calls into core ones, as the reader's
//                            WgslToIR does (the goal: at most 0.3 times the baseline). Like the
//                            baseline, which frees the program it makes, it frees the module.
//   BM_RaiseDense            raising that IR back into a resolved program
//   BM_ParseAndResolveSet, BM_LowerSet, BM_RaiseSet: the same over the shader set
// The dense module's overrides take their default values first, outside the timing: lowering
// takes none.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/dense_module.h"
#include "bench/shader_set.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/ir_to_program/ir_to_program.h"

namespace {

/// The program of `file` with its overrides at their default values.
kest::Program ReadWithoutOverrides(const kest::Source::File* file) {
    kest::Program program = kest::wgsl::reader::Parse(file);
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>(
        kest::ast::transform::SubstituteOverride::Config{});
    auto output = kest::ast::transform::SubstituteOverride().Run(program, inputs);
    return output.program.IsValid() ? std::move(output.program) : std::move(program);
}

const kest::Source::File& DenseFile() {
    static const kest::Source::File file("dense.wgsl", kest::bench::GenerateDenseModule());
    return file;
}

/// Lowers `program` as the reader's WgslToIR does: the conversion, with the rewrite of the WGSL
/// dialect's calls into core ones.
kest::Result<kest::core::ir::Module> LowerProgram(const kest::Program& program) {
    return kest::wgsl::reader::ProgramToCoreIR(program);
}

const kest::Program& DenseProgram() {
    static const kest::Program program = ReadWithoutOverrides(&DenseFile());
    return program;
}

/// The shader set's programs that lower, overrides substituted.
const std::vector<kest::Program>& SetPrograms() {
    static const std::vector<kest::Program> programs = [] {
        std::vector<kest::Program> result;
        for (const auto& file : kest::bench::ShaderSet()) {
            kest::Program program = ReadWithoutOverrides(file.get());
            if (kest::wgsl::reader::ProgramToIR(program) == kest::Success) {
                result.push_back(std::move(program));
            }
        }
        return result;
    }();
    return programs;
}

void BM_ParseAndResolveDense(benchmark::State& state) {
    for (auto _ : state) {
        kest::Program program = kest::wgsl::reader::Parse(&DenseFile());
        benchmark::DoNotOptimize(program.IsValid());
    }
}
BENCHMARK(BM_ParseAndResolveDense)->Unit(benchmark::kMillisecond);

void BM_LowerDense(benchmark::State& state) {
    const kest::Program& program = DenseProgram();
    for (auto _ : state) {
        auto ir = LowerProgram(program);
        if (!(ir == kest::Success)) {
            state.SkipWithError("the dense module does not lower");
            return;
        }
        benchmark::DoNotOptimize(ir->functions.Length());
    }
}
BENCHMARK(BM_LowerDense)->Unit(benchmark::kMillisecond);

void BM_RaiseDense(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto ir = kest::wgsl::reader::ProgramToIR(DenseProgram());
        state.ResumeTiming();
        if (!(ir == kest::Success)) {
            state.SkipWithError("the dense module does not lower");
            return;
        }
        kest::Program raised = kest::wgsl::writer::ConvertIrToProgram(*ir);
        benchmark::DoNotOptimize(raised.IsValid());
    }
}
BENCHMARK(BM_RaiseDense)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveSet(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& file : kest::bench::ShaderSet()) {
            kest::Program program = kest::wgsl::reader::Parse(file.get());
            benchmark::DoNotOptimize(program.IsValid());
        }
    }
}
BENCHMARK(BM_ParseAndResolveSet)->Unit(benchmark::kMicrosecond);

void BM_LowerSet(benchmark::State& state) {
    for (auto _ : state) {
        for (const kest::Program& program : SetPrograms()) {
            auto ir = LowerProgram(program);
            benchmark::DoNotOptimize(ir == kest::Success);
        }
    }
}
BENCHMARK(BM_LowerSet)->Unit(benchmark::kMicrosecond);

void BM_RaiseSet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<kest::core::ir::Module> modules;
        for (const kest::Program& program : SetPrograms()) {
            auto ir = kest::wgsl::reader::ProgramToIR(program);
            if (ir == kest::Success) {
                modules.push_back(std::move(ir.Get()));
            }
        }
        state.ResumeTiming();
        for (kest::core::ir::Module& mod : modules) {
            kest::Program raised = kest::wgsl::writer::ConvertIrToProgram(mod);
            benchmark::DoNotOptimize(raised.IsValid());
        }
    }
}
BENCHMARK(BM_RaiseSet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
