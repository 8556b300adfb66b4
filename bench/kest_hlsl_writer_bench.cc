// Benchmarks of the HLSL writer: WGSL text to HLSL text, against the SPIR-V writer's syntax-tree
// road on the same WGSL, in the same run.
//
// Shaders:
//   Flock  the flock sample's compute pass, about 60 lines;
//   Dense  dense_module.h's generated compute module, about 45,000 lines;
//   TypeSpelling/S/N  the WGSL shapes of type_spelling_shapes_for_testing.h (number S, named in
//          the label) at n = 128 and 256: deep arrays and long names at many places, 5 to 20 KB.
//          Both counts double (the depth is held only from 250); past 256 the zero values'
//          budget, which counts each level, refuses most of them.
// Figures (each reports lines/s):
//   BM_HlslFlock, BM_HlslDense, BM_HlslTypeSpelling  reading and resolving the WGSL, the
//                                 pipeline's override values, the HLSL writer's transforms and its
//                                 printer, to the HLSL text; TypeSpelling also reports the HLSL
//                                 bytes of each WGSL byte, which should not grow from N to 2N
//   BM_SpirvFlock, BM_SpirvDense, BM_SpirvTypeSpelling  the same road to the SPIR-V writer's
//                                 words: the baselines
// The ratio asked for is BM_HlslX / BM_SpirvX, and for TypeSpelling the time at 2N over that at N,
// next to the SPIR-V road's: about 2 to 3 on both, where spelled-out types would make 4.
//
// BM_HlslZeroValues: the same road on the shapes of zero_values_for_testing.h at N and 2N, zero
// values of arrays and structures that the writer prints as a cast of 0 and counts element by
// element: refused ones (a zero array of 256^3 or 512^3 elements; 254-deep structures in 1,000
// or 2,000 variables) cost no more than reading and the count, and written ones (a zero array
// at 32 or 64 places, the last within the floor; 200-deep structures at 500 or 1,000) grow with
// their source. The counter `ok` is whether the text was written.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dense_module.h"
#include "kest/lang/hlsl/writer/type_spelling_shapes_for_testing.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/utils/diagnostic/source.h"
#include "samples/flock/flock.h"

namespace {

size_t LineCount(std::string_view text) {
    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

/// Reads `wgsl`, gives every override its default and hands the program to `write`; false with
/// `error` set when any step fails.
template <typename WRITE>
bool Compile(std::string_view wgsl, WRITE&& write, std::string* error = nullptr) {
    kest::Source::File file("shader.wgsl", wgsl);
    kest::Program program = kest::wgsl::reader::Parse(&file);
    if (!program.IsValid()) {
        if (error) {
            *error = program.Diagnostics().Str();
        }
        return false;
    }
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
    kest::ast::transform::DataMap outputs;
    std::optional<kest::Program> substituted =
        kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs);
    return write(substituted ? *substituted : program, error);
}

bool WriteHlsl(const kest::Program& program, std::string* error) {
    kest::Result<kest::hlsl::writer::Output> result =
        kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
    if (!(result == kest::Success)) {
        if (error) {
            *error = result.Failure().reason.Str();
        }
        return false;
    }
    benchmark::DoNotOptimize(result->hlsl.data());
    return true;
}

bool WriteSpirv(const kest::Program& program, std::string* error) {
    kest::Result<kest::spirv::writer::Output> result =
        kest::spirv::writer::Generate(program, kest::spirv::writer::Options{});
    if (!(result == kest::Success)) {
        if (error) {
            *error = result.Failure().reason.Str();
        }
        return false;
    }
    benchmark::DoNotOptimize(result->spirv.data());
    return true;
}

template <typename WRITE>
void Run(benchmark::State& state, std::string_view wgsl, WRITE write) {
    std::string error;
    if (!Compile(wgsl, write, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Compile(wgsl, write));
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(wgsl) * state.iterations()), benchmark::Counter::kIsRate);
}

const std::string& DenseWgslText() {
    static const std::string text = kest::bench::GenerateDenseModule();
    return text;
}

void BM_HlslFlock(benchmark::State& state) {
    Run(state, samples::flock::kFlockComputeShader, WriteHlsl);
}
BENCHMARK(BM_HlslFlock)->Unit(benchmark::kMicrosecond);

void BM_SpirvFlock(benchmark::State& state) {
    Run(state, samples::flock::kFlockComputeShader, WriteSpirv);
}
BENCHMARK(BM_SpirvFlock)->Unit(benchmark::kMicrosecond);

void BM_HlslDense(benchmark::State& state) {
    Run(state, DenseWgslText(), WriteHlsl);
}
BENCHMARK(BM_HlslDense)->Unit(benchmark::kMillisecond);

void BM_SpirvDense(benchmark::State& state) {
    Run(state, DenseWgslText(), WriteSpirv);
}
BENCHMARK(BM_SpirvDense)->Unit(benchmark::kMillisecond);

/// Range 0: the shape (ZeroValuesBenchmark); range 1: the scale, 1 or 2.
void BM_HlslZeroValues(benchmark::State& state) {
    const kest::wgsl::test::ZeroValuesBenchmarkShape shape = kest::wgsl::test::ZeroValuesBenchmark(
        state.range(0), static_cast<uint32_t>(state.range(1)));
    state.SetLabel(shape.label);
    bool ok = false;
    for (auto _ : state) {
        ok = Compile(shape.wgsl, WriteHlsl);
    }
    state.counters["ok"] = ok ? 1 : 0;
    state.counters["source_bytes"] = static_cast<double>(shape.wgsl.size());
}
BENCHMARK(BM_HlslZeroValues)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMillisecond);

/// The WGSL shapes but the one whose text grows faster than its source up to the access functions'
/// budget, by their place among all shapes.
void TypeSpellingArgs(benchmark::internal::Benchmark* benchmark) {
    for (size_t i = 0; i < std::size(kest::hlsl::writer::test::kTypeSpellingShapes); ++i) {
        const kest::hlsl::writer::test::TypeSpellingShape& shape =
            kest::hlsl::writer::test::kTypeSpellingShapes[i];
        if (!shape.spirv && !shape.budgeted) {
            benchmark->Args({static_cast<int64_t>(i), 128})->Args({static_cast<int64_t>(i), 256});
        }
    }
}

template <typename WRITE>
void RunTypeSpelling(benchmark::State& state, WRITE write) {
    const kest::hlsl::writer::test::TypeSpellingShape& shape =
        kest::hlsl::writer::test::kTypeSpellingShapes[state.range(0)];
    const std::string wgsl = shape.text(static_cast<uint32_t>(state.range(1)));
    state.SetLabel(shape.name);
    Run(state, wgsl, write);
}

void BM_HlslTypeSpelling(benchmark::State& state) {
    size_t hlsl_bytes = 0;
    RunTypeSpelling(state, [&](const kest::Program& program, std::string* error) {
        kest::Result<kest::hlsl::writer::Output> result =
            kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
        if (!(result == kest::Success)) {
            if (error) {
                *error = result.Failure().reason.Str();
            }
            return false;
        }
        hlsl_bytes = result->hlsl.size();
        return true;
    });
    const std::string wgsl = kest::hlsl::writer::test::kTypeSpellingShapes[state.range(0)].text(
        static_cast<uint32_t>(state.range(1)));
    state.counters["hlsl bytes/wgsl byte"] =
        static_cast<double>(hlsl_bytes) / static_cast<double>(wgsl.size());
}
BENCHMARK(BM_HlslTypeSpelling)->Apply(TypeSpellingArgs)->Unit(benchmark::kMillisecond);

void BM_SpirvTypeSpelling(benchmark::State& state) {
    RunTypeSpelling(state, WriteSpirv);
}
BENCHMARK(BM_SpirvTypeSpelling)->Apply(TypeSpellingArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
