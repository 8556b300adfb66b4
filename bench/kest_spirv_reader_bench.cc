// Benchmarks of the SPIR-V reader: SPIR-V words to a resolved, lowered program, against
// spirv-cross turning the same words into GLSL, in the same run.
//
// Two modules, each written by Kest's SPIR-V writer from WGSL before the timing starts:
//   Flock  the flock sample's compute pass, about 60 lines of WGSL;
//   Dense  dense_module.h's generated compute module, about 45,000 lines.
// Figures (each reports words/s):
//   BM_KestReadFlock, BM_KestReadDense              the reader's whole road: validation, the
//                                                   optimizer's module, the program, resolving
//                                                   and the lowering transforms
//   BM_SpirvCrossFlock, BM_SpirvCrossDense          spirv-cross parsing the words and writing
//                                                   GLSL 450: the baselines
// The ratio asked for is BM_KestReadX / BM_SpirvCrossX.

#include <benchmark/benchmark.h>

#include <spirv_cross/spirv_cross_c.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dense_module.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "samples/flock/flock.h"

namespace {

std::vector<uint32_t> WordsOf(const std::string& wgsl) {
    kest::Source::File file("bench.wgsl", wgsl);
    kest::Program program = kest::wgsl::reader::Parse(&file);
    if (!program.IsValid()) {
        std::fprintf(stderr, "the benchmark's WGSL does not resolve\n");
        std::abort();
    }
    // Every override takes its default, as a pipeline that sets none would give it.
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
    kest::ast::transform::DataMap outputs;
    std::optional<kest::Program> substituted =
        kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs);
    auto result = kest::spirv::writer::Generate(substituted ? *substituted : program,
                                                kest::spirv::writer::Options{});
    if (result != kest::Success) {
        std::fprintf(stderr, "the benchmark's WGSL is not written\n");
        std::abort();
    }
    return result->spirv;
}

const std::vector<uint32_t>& FlockWords() {
    static const std::vector<uint32_t> words = WordsOf(samples::flock::kFlockComputeShader);
    return words;
}

const std::vector<uint32_t>& DenseWords() {
    static const std::vector<uint32_t> words = WordsOf(kest::bench::GenerateDenseModule());
    return words;
}

void KestRead(benchmark::State& state, const std::vector<uint32_t>& words) {
    for (auto _ : state) {
        kest::Program program = kest::spirv::reader::Read(words);
        if (!program.IsValid()) {
            state.SkipWithError(program.Diagnostics().Str().c_str());
            return;
        }
        benchmark::DoNotOptimize(program);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

void SpirvCross(benchmark::State& state, const std::vector<uint32_t>& words) {
    for (auto _ : state) {
        spvc_context context = nullptr;
        spvc_context_create(&context);
        spvc_parsed_ir ir = nullptr;
        spvc_compiler compiler = nullptr;
        spvc_compiler_options options = nullptr;
        const char* glsl = nullptr;
        if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
            spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir,
                                         SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &compiler) != SPVC_SUCCESS ||
            spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS ||
            spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450) !=
                SPVC_SUCCESS ||
            spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS ||
            spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
            state.SkipWithError(spvc_context_get_last_error_string(context));
            spvc_context_destroy(context);
            return;
        }
        benchmark::DoNotOptimize(glsl);
        spvc_context_destroy(context);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

void BM_KestReadFlock(benchmark::State& state) {
    KestRead(state, FlockWords());
}
void BM_SpirvCrossFlock(benchmark::State& state) {
    SpirvCross(state, FlockWords());
}
void BM_KestReadDense(benchmark::State& state) {
    KestRead(state, DenseWords());
}
void BM_SpirvCrossDense(benchmark::State& state) {
    SpirvCross(state, DenseWords());
}

BENCHMARK(BM_KestReadFlock);
BENCHMARK(BM_SpirvCrossFlock);
BENCHMARK(BM_KestReadDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvCrossDense)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
