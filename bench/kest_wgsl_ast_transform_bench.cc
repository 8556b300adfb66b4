// Benchmarks of the transform area: the manager running every rewriting transform on the dense
// module, and each transform alone on the program that the transforms before it produced.
//
// The module is dense_module.h's: about 45,000 lines of compute code. Figures:
//   Transform/ResolvedCopy      copying the module through a clone context and resolving the
//                               copy, which every transform that produces a program does: the
//                               baseline
//   Transform/Manager           the manager running the whole chain below, in that order
//   Transform/<Name>            one transform of the chain, applied to the program it gets in
//                               the chain (a transform with nothing to do only scans)
//   Transform/Alone/<Name>      a transform that the chain does not run, applied to the module
//                               with its overrides substituted: the polyfills, robustness and the
//                               other rewrites that the IR transforms of
//                               kest_core_ir_transform_bench are measured against, with the same
//                               options
// A transform's share is its time over the sum of the chain's times; the manager's time is that
// sum and a little more. Comparing a transform with ResolvedCopy shows what it adds to the copy.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dense_module.h"

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"
#include "kest/lang/wgsl/ast/transform/binding_remapper.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"
#include "kest/lang/wgsl/ast/transform/promote_initializers_to_let.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/robustness.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"
#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

namespace {

namespace transform = kest::ast::transform;

/// One transform of the chain.
struct Step {
    const char* name;
    std::function<std::unique_ptr<transform::Transform>()> make;
    std::function<void(transform::Manager&)> add;
};

template <typename T>
Step StepOf(const char* name) {
    return Step{name, [] { return std::make_unique<T>(); },
                [](transform::Manager& manager) { manager.Add<T>(); }};
}

/// The chain, in the order a backend and its writer's sanitizer would run it.
const std::vector<Step>& Chain() {
    static const std::vector<Step> chain = {
        StepOf<transform::SingleEntryPoint>("SingleEntryPoint"),
        StepOf<transform::SubstituteOverride>("SubstituteOverride"),
        StepOf<transform::DisableUniformityAnalysis>("DisableUniformityAnalysis"),
        StepOf<transform::BindingRemapper>("BindingRemapper"),
        StepOf<transform::Unshadow>("Unshadow"),
        StepOf<transform::RemoveUnreachableStatements>("RemoveUnreachableStatements"),
        StepOf<transform::PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl"),
        StepOf<transform::SimplifyPointers>("SimplifyPointers"),
        StepOf<transform::ExpandCompoundAssignment>("ExpandCompoundAssignment"),
        StepOf<transform::VectorizeScalarMatrixInitializers>("VectorizeScalarMatrixInitializers"),
        StepOf<transform::RemovePhonies>("RemovePhonies"),
        StepOf<transform::PromoteInitializersToLet>("PromoteInitializersToLet"),
        StepOf<transform::DemoteToHelper>("DemoteToHelper"),
        StepOf<transform::PreservePadding>("PreservePadding"),
        StepOf<transform::AddEmptyEntryPoint>("AddEmptyEntryPoint"),
        StepOf<transform::AddBlockAttribute>("AddBlockAttribute"),
        StepOf<transform::Renamer>("Renamer"),
    };
    return chain;
}

const kest::Source::File& DenseModule() {
    static const kest::Source::File file("dense.wgsl", kest::bench::GenerateDenseModule());
    return file;
}

/// The configuration records of the chain: the last entry point is kept (it reaches every
/// function), overrides take their initializers, and one binding point moves.
const transform::DataMap& Inputs(const kest::Program& program) {
    static const transform::DataMap inputs = [&program] {
        transform::DataMap map;
        std::string last_entry_point;
        for (const kest::ast::Function* function : program.AST()->functions) {
            if (function->IsEntryPoint()) {
                last_entry_point = function->name->symbol.Name();
            }
        }
        map.Add<transform::SingleEntryPoint::Config>(last_entry_point);
        map.Add<transform::SubstituteOverride::Config>();
        transform::BindingRemapper::BindingPoints points;
        points.Add(kest::BindingPoint{0, 2}, kest::BindingPoint{1, 0});
        map.Add<transform::BindingRemapper::Remappings>(std::move(points),
                                                        transform::BindingRemapper::AccessModes{});
        return map;
    }();
    return inputs;
}

/// The programs of the chain: the parsed module first, then what each step gave (the program it
/// got when it skipped). Empty, after an error, when some program of the chain is invalid.
struct ChainPrograms {
    std::vector<std::unique_ptr<kest::Program>> owned;
    std::vector<const kest::Program*> inputs;  // inputs[i] is what step i gets
    std::string error;
};

const ChainPrograms& Programs() {
    static const ChainPrograms programs = [] {
        ChainPrograms result;
        result.owned.push_back(
            std::make_unique<kest::Program>(kest::wgsl::reader::Parse(&DenseModule())));
        const kest::Program* current = result.owned.back().get();
        if (!current->IsValid()) {
            result.error = current->Diagnostics().Str().substr(0, 2000);
            return result;
        }
        const transform::DataMap& inputs = Inputs(*current);
        for (const Step& step : Chain()) {
            result.inputs.push_back(current);
            transform::DataMap outputs;
            std::optional<kest::Program> produced = step.make()->Apply(*current, inputs, outputs);
            if (produced) {
                if (!produced->IsValid()) {
                    result.error = std::string(step.name) + ": " +
                                   produced->Diagnostics().Str().substr(0, 2000);
                    return result;
                }
                result.owned.push_back(std::make_unique<kest::Program>(std::move(*produced)));
                current = result.owned.back().get();
            }
        }
        return result;
    }();
    return programs;
}

void CountLines(benchmark::State& state) {
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * DenseModule().content.lines.size()),
        benchmark::Counter::kIsRate);
}

void BM_ResolvedCopy(benchmark::State& state) {
    const ChainPrograms& programs = Programs();
    if (!programs.error.empty()) {
        state.SkipWithError(programs.error.c_str());
        return;
    }
    for (auto _ : state) {
        kest::Program copy = transform::ResolvedCopy(*programs.owned.front());
        benchmark::DoNotOptimize(copy.IsValid());
    }
    CountLines(state);
}

void BM_Manager(benchmark::State& state) {
    const ChainPrograms& programs = Programs();
    if (!programs.error.empty()) {
        state.SkipWithError(programs.error.c_str());
        return;
    }
    const kest::Program& source = *programs.owned.front();
    transform::Manager manager;
    for (const Step& step : Chain()) {
        step.add(manager);
    }
    for (auto _ : state) {
        transform::DataMap outputs;
        kest::Program result = manager.Run(source, Inputs(source), outputs);
        benchmark::DoNotOptimize(result.IsValid());
    }
    CountLines(state);
}

void BM_Step(benchmark::State& state, size_t index) {
    const ChainPrograms& programs = Programs();
    if (!programs.error.empty()) {
        state.SkipWithError(programs.error.c_str());
        return;
    }
    const kest::Program& input = *programs.inputs[index];
    std::unique_ptr<transform::Transform> step = Chain()[index].make();
    const transform::DataMap& inputs = Inputs(*programs.owned.front());
    for (auto _ : state) {
        transform::DataMap outputs;
        std::optional<kest::Program> result = step->Apply(input, inputs, outputs);
        benchmark::DoNotOptimize(result.has_value());
    }
    CountLines(state);
}

/// A transform outside the chain with its input records.
struct Alone {
    const char* name;
    std::function<std::unique_ptr<transform::Transform>()> make;
    std::function<void(transform::DataMap&)> configure;
};

/// The transforms outside the chain. The polyfill options are those the IR benchmark gives its
/// binary, builtin and conversion polyfills, which the syntax-tree road does in one transform.
const std::vector<Alone>& AloneTransforms() {
    static const std::vector<Alone> transforms = {
        {"BuiltinPolyfill", [] { return std::make_unique<transform::BuiltinPolyfill>(); },
         [](transform::DataMap& map) {
             transform::BuiltinPolyfill::Builtins builtins;
             builtins.integer_div_mod = builtins.shift_modulo = true;
             builtins.clamp_integer = builtins.count_leading_zeros = true;
             builtins.count_trailing_zeros = builtins.first_leading_bit = true;
             builtins.first_trailing_bit = builtins.saturate = true;
             builtins.texture_sample_base_clamp_to_edge = builtins.float_to_int = true;
             builtins.extract_bits = builtins.insert_bits =
                 transform::BuiltinPolyfill::Level::kClampArguments;
             map.Add<transform::BuiltinPolyfill::Config>(builtins);
         }},
        {"Robustness", [] { return std::make_unique<transform::Robustness>(); },
         [](transform::DataMap& map) { map.Add<transform::Robustness::Config>(); }},
        {"ZeroInitWorkgroupMemory",
         [] { return std::make_unique<transform::ZeroInitWorkgroupMemory>(); },
         [](transform::DataMap&) {}},
        {"DirectVariableAccess", [] { return std::make_unique<transform::DirectVariableAccess>(); },
         [](transform::DataMap& map) {
             map.Add<transform::DirectVariableAccess::Config>(
                 transform::DirectVariableAccess::PointerOptions{true, true});
         }},
        {"Std140", [] { return std::make_unique<transform::Std140>(); },
         [](transform::DataMap&) {}},
    };
    return transforms;
}

/// The parsed module with its overrides substituted, as the IR benchmark lowers it.
const kest::Program* SubstitutedProgram() {
    const ChainPrograms& programs = Programs();
    // The chain's second step substitutes the overrides; its output is the third program.
    for (size_t i = 0; i < Chain().size(); i++) {
        if (std::string_view(Chain()[i].name) == "SubstituteOverride") {
            return i + 1 < programs.inputs.size() ? programs.inputs[i + 1] : nullptr;
        }
    }
    return nullptr;
}

void BM_Alone(benchmark::State& state, const Alone& alone) {
    const ChainPrograms& programs = Programs();
    const kest::Program* input = programs.error.empty() ? SubstitutedProgram() : nullptr;
    if (input == nullptr) {
        state.SkipWithError(programs.error.empty() ? "no substituted program"
                                                   : programs.error.c_str());
        return;
    }
    transform::DataMap inputs;
    alone.configure(inputs);
    std::unique_ptr<transform::Transform> step = alone.make();
    {
        // A transform that breaks the module would measure an error path.
        transform::DataMap outputs;
        std::optional<kest::Program> result = step->Apply(*input, inputs, outputs);
        if (result && !result->IsValid()) {
            state.SkipWithError(result->Diagnostics().Str().substr(0, 2000).c_str());
            return;
        }
    }
    for (auto _ : state) {
        transform::DataMap outputs;
        std::optional<kest::Program> result = step->Apply(*input, inputs, outputs);
        benchmark::DoNotOptimize(result.has_value());
    }
    CountLines(state);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Transform/ResolvedCopy", BM_ResolvedCopy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Transform/Manager", BM_Manager)->Unit(benchmark::kMillisecond);
    for (size_t i = 0; i < Chain().size(); i++) {
        benchmark::RegisterBenchmark((std::string("Transform/") + Chain()[i].name).c_str(),
                                     [i](benchmark::State& state) { BM_Step(state, i); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const Alone& alone : AloneTransforms()) {
        benchmark::RegisterBenchmark((std::string("Transform/Alone/") + alone.name).c_str(),
                                     [&alone](benchmark::State& state) { BM_Alone(state, alone); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
