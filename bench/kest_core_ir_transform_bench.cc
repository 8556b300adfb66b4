// Benchmarks of the IR transforms on the IR of the dense 45,000-line compute module.
//
// Figures:
//   IRTransform/Lower      lowering the resolved program to IR: the baseline, the cost of the
//                          fresh module that every transform is run on
//   IRTransform/<Name>     one transform run in place on a freshly lowered module (the lowering
//                          is not timed). The goal: at most a tenth of the syntax-tree road's
//                          corresponding transform (kest_wgsl_ast_transform_bench), which copies
//                          and resolves the whole program.

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dense_module.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/add_empty_entry_point.h"
#include "kest/lang/core/ir/transform/binary_polyfill.h"
#include "kest/lang/core/ir/transform/binding_remapper.h"
#include "kest/lang/core/ir/transform/block_decorated_structs.h"
#include "kest/lang/core/ir/transform/builtin_polyfill.h"
#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/conversion_polyfill.h"
#include "kest/lang/core/ir/transform/demote_to_helper.h"
#include "kest/lang/core/ir/transform/direct_variable_access.h"
#include "kest/lang/core/ir/transform/preserve_padding.h"
#include "kest/lang/core/ir/transform/robustness.h"
#include "kest/lang/core/ir/transform/std140.h"
#include "kest/lang/core/ir/transform/zero_init_workgroup_memory.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

namespace {

using kest::core::ir::Module;
namespace transform = kest::core::ir::transform;

/// The dense program with its overrides replaced by their initializers, as the IR road takes it.
const kest::Program& DenseProgram() {
    static const kest::Source::File file("dense.wgsl", kest::bench::GenerateDenseModule());
    static const kest::Program program = [] {
        kest::Program parsed = kest::wgsl::reader::Parse(&file);
        if (!parsed.IsValid()) {
            return parsed;
        }
        kest::ast::transform::DataMap inputs;
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        kest::ast::transform::DataMap outputs;
        std::optional<kest::Program> substituted =
            kest::ast::transform::SubstituteOverride().Apply(parsed, inputs, outputs);
        return substituted ? std::move(*substituted) : std::move(parsed);
    }();
    return program;
}

/// Why the dense program did not lower, when it did not.
std::string& LowerError() {
    static std::string error;
    return error;
}

/// A fresh IR module of the dense program; nothing when it cannot be made.
std::optional<Module> Lower() {
    auto result = kest::wgsl::reader::ProgramToIR(DenseProgram());
    if (result != kest::Success) {
        LowerError() = result.Failure().reason.Str().substr(0, 300);
        return std::nullopt;
    }
    return std::move(result.Get());
}

void BM_Lower(benchmark::State& state) {
    if (!DenseProgram().IsValid()) {
        state.SkipWithError("the dense module does not resolve");
        return;
    }
    for (auto _ : state) {
        auto mod = Lower();
        if (!mod) {
            state.SkipWithError(("the dense module does not lower: " + LowerError()).c_str());
            return;
        }
        benchmark::DoNotOptimize(mod->functions.Length());
    }
}

struct Step {
    const char* name;
    std::function<bool(Module&)> run;
};

std::vector<Step> Steps() {
    transform::BuiltinPolyfillConfig builtins;
    builtins.clamp_int = builtins.count_leading_zeros = builtins.count_trailing_zeros = true;
    builtins.first_leading_bit = builtins.first_trailing_bit = builtins.saturate = true;
    builtins.texture_sample_base_clamp_to_edge_2d_f32 = true;
    builtins.extract_bits = builtins.insert_bits =
        transform::BuiltinPolyfillLevel::kClampParameters;
    return {
        {"BindingRemapper",
         [](Module& m) {
             return transform::BindingRemapper(m, {{{0, 0}, {1, 0}}}) == kest::Success;
         }},
        {"BinaryPolyfill",
         [](Module& m) {
             return transform::BinaryPolyfill(m, {true, true}) == kest::Success;
         }},
        {"BuiltinPolyfill",
         [builtins](Module& m) {
             return transform::BuiltinPolyfill(m, builtins) == kest::Success;
         }},
        {"ConversionPolyfill",
         [](Module& m) { return transform::ConversionPolyfill(m, {true}) == kest::Success; }},
        {"Robustness", [](Module& m) { return transform::Robustness(m, {}) == kest::Success; }},
        {"ZeroInitWorkgroupMemory",
         [](Module& m) { return transform::ZeroInitWorkgroupMemory(m) == kest::Success; }},
        {"DemoteToHelper", [](Module& m) { return transform::DemoteToHelper(m) == kest::Success; }},
        {"DirectVariableAccess",
         [](Module& m) {
             return transform::DirectVariableAccess(m, {true, true}) == kest::Success;
         }},
        {"Std140", [](Module& m) { return transform::Std140(m) == kest::Success; }},
        {"PreservePadding",
         [](Module& m) { return transform::PreservePadding(m) == kest::Success; }},
        {"BlockDecoratedStructs",
         [](Module& m) { return transform::BlockDecoratedStructs(m) == kest::Success; }},
        {"CombineAccessInstructions",
         [](Module& m) { return transform::CombineAccessInstructions(m) == kest::Success; }},
        {"AddEmptyEntryPoint",
         [](Module& m) { return transform::AddEmptyEntryPoint(m) == kest::Success; }},
    };
}

void BM_Transform(benchmark::State& state, const Step& step) {
    if (!DenseProgram().IsValid()) {
        state.SkipWithError("the dense module does not resolve");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto mod = Lower();
        state.ResumeTiming();
        if (!mod || !step.run(*mod)) {
            state.SkipWithError("the transform failed");
            return;
        }
        benchmark::DoNotOptimize(mod->functions.Length());
        state.PauseTiming();
        mod.reset();
        state.ResumeTiming();
    }
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("IRTransform/Lower", BM_Lower)->Unit(benchmark::kMillisecond);
    static const std::vector<Step> steps = Steps();
    for (const Step& step : steps) {
        benchmark::RegisterBenchmark(
            (std::string("IRTransform/") + step.name).c_str(),
            [&step](benchmark::State& state) { BM_Transform(state, step); })
            ->Unit(benchmark::kMillisecond)
            // Each iteration lowers a fresh module untimed, which costs far more than most
            // transforms: a fixed count keeps the run short.
            ->Iterations(20);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
