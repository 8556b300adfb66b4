// Benchmarks of the resolver area: parsing and resolving a dense module against parsing alone,
// and the uniformity analysis against plain parsing and resolution.
//
// The dense module is dense_module.h's: about 45,000 lines of compute code. Figures:
//   BM_ParseDenseModule            parsing alone, into a syntax tree: the baseline
//   BM_ParseAndResolveDenseModule  parsing and resolving, the uniformity analysis included:
//                                  the reader's whole road to a valid program
//   BM_ResolveDenseModule          resolving alone, the analysis included: the clock stops while
//                                  the tree is parsed and while the program is destroyed
//   BM_DependencyGraphDenseModule  the declaration scan and ordering alone, on the parsed module
//   BM_UniformityDenseModule       the uniformity analysis alone, on the resolved module
// Each reports lines/s; the resolver's share is the difference of the first two times, and the
// last two are parts of it. The same two passes alone on the real-world shaders of
// bench/shaders, each parsed and resolved once beforehand:
//   BM_DependencyGraphShaderSet, BM_UniformityShaderSet
//
// The module is generated: 5,000 functions, each calling the one before it, with loops, branches,
// a switch, a pointer parameter and a barrier in uniform control flow, and one compute entry
// point that calls the last. Figures:
//   BM_ParseAndResolveWithoutUniformity  parse and resolve, the analysis switched off by its
//                                        enable directive: the baseline
//   BM_ParseAndResolve                   the same text without the directive: the analysis runs
//   BM_UniformityAnalysis                the analysis alone, on the resolved program
// The analysis's share is BM_ParseAndResolve / BM_ParseAndResolveWithoutUniformity - 1, and
// BM_UniformityAnalysis / BM_ParseAndResolveWithoutUniformity.
//
// Shapes whose analysis cost the product of two counts, each at N and 2N so that the growth shows:
// the analysis alone, on the resolved program. The analysis's benchmarks give its peak heap in
// peak_MB.
//   BM_UniformityVariablesThenLoops/N/K  N function variables, then N loops of kind K (0 `loop`,
//                                        1 `for`, 2 `while`) that leave at once, then a barrier.
//                                        A loop used to carry every variable in scope: 4,000 took
//                                        2 s and 800 MB, 8,000 four times that
//   BM_UniformityPointerCalls/N          N calls of a function of 255 pointers, each of whose
//                                        results depends on all of them: a call used to cost
//                                        65,025 edges, 1.5 GB at 500 calls
//
// Two shapes whose lists of what each function reaches once grew as the product of two counts,
// parsed and resolved at N and 2N; each time at 2N is about twice the time at N:
//   BM_ParseAndResolveGlobalsUnderAChain/N  N private globals, all assigned by the bottom of a
//                                           chain of N functions, and an entry point that calls
//                                           the top
//   BM_ParseAndResolveChainUnderEntryPoints/N  a chain of N functions, and N entry points that
//                                           each call its top

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dense_module.h"
#include "heap_accounting.h"
#include "shader_set.h"

#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/resolver/uniformity.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_pool.h"

namespace {

constexpr size_t kFunctionCount = 5000;

/// The generated module; with `disabled`, it opens with the directive that switches the
/// analysis off. It resolves without errors and is uniform.
std::string GenerateModule(bool disabled) {
    std::string text = disabled ? "enable brisalin_disable_uniformity_analysis;\n" : "";
    text += R"(
@group(0) @binding(0) var<storage, read_write> results : array<u32>;
@group(0) @binding(1) var<uniform> params : vec4<u32>;
var<workgroup> tile : array<u32, 64>;

fn f0(a : u32, p : ptr<function, u32>) -> u32 {
  *p = a;
  workgroupBarrier();
  return a;
}
)";
    // "$" is the function's number and "#" the number of the one it calls.
    constexpr std::string_view kFunction = R"(
fn f$(a : u32, p : ptr<function, u32>) -> u32 {
  var acc = a;
  for (var i = 0u; i < params.x; i++) {
    if (acc & 1u) == 0u {
      acc = acc / 2u;
    } else {
      acc = acc * 3u + 1u;
    }
    if i > 8u {
      break;
    }
  }
  switch a % 4u {
    case 0u { acc += tile[a % 64u]; }
    default { acc += 2u; }
  }
  let r = f#(a + 1u, p);
  *p = *p + acc;
  workgroupBarrier();
  return r + acc;
}
)";
    for (size_t i = 1; i < kFunctionCount; i++) {
        for (char c : kFunction) {
            if (c == '$') {
                text += std::to_string(i);
            } else if (c == '#') {
                text += std::to_string(i - 1);
            } else {
                text += c;
            }
        }
    }
    text +=
        "\n@compute @workgroup_size(64)\nfn main(@builtin(workgroup_id) wid : vec3<u32>) {\n"
        "  var x = 0u;\n  results[0] = f" +
        std::to_string(kFunctionCount - 1) + "(wid.x, &x);\n}\n";
    return text;
}

const kest::Source::File& Module(bool disabled) {
    static const kest::Source::File with_analysis("uniformity.wgsl", GenerateModule(false));
    static const kest::Source::File without_analysis("uniformity.wgsl", GenerateModule(true));
    return disabled ? without_analysis : with_analysis;
}

/// The text of `file` parsed and resolved.
kest::Program ParseAndResolve(const kest::Source::File& file) {
    kest::wgsl::reader::Parser parser(&file);
    parser.Parse();
    return kest::wgsl::resolver::Resolve(parser.builder());
}

void ParseAndResolve(benchmark::State& state, bool disabled) {
    const kest::Source::File& file = Module(disabled);
    for (auto _ : state) {
        kest::Program program = ParseAndResolve(file);
        benchmark::DoNotOptimize(program.IsValid());
    }
    kest::Program check = ParseAndResolve(file);
    if (!check.IsValid()) {
        state.SkipWithError(check.Diagnostics().Str().c_str());
    }
}

void BM_ParseAndResolveWithoutUniformity(benchmark::State& state) {
    ParseAndResolve(state, /* disabled */ true);
}
BENCHMARK(BM_ParseAndResolveWithoutUniformity)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolve(benchmark::State& state) {
    ParseAndResolve(state, /* disabled */ false);
}
BENCHMARK(BM_ParseAndResolve)->Unit(benchmark::kMillisecond);

/// Times the analysis alone on `program`, resolved, and reports the peak heap of its runs in
/// peak_MB; the benchmark is skipped when the program or its analysis fails.
void TimeAnalysis(benchmark::State& state, const kest::Program& program) {
    if (!program.IsValid()) {
        state.SkipWithError(program.Diagnostics().Str().substr(0, 2000).c_str());
        return;
    }
    kest::diag::List graph_diagnostics;
    kest::wgsl::resolver::DependencyGraph graph;
    kest::wgsl::resolver::DependencyGraph::Compute(*program.AST(), graph_diagnostics, graph);
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    for (auto _ : state) {
        kest::diag::List diagnostics;
        if (!kest::wgsl::resolver::AnalyzeUniformity(program.Sem(), diagnostics, graph)) {
            state.SkipWithError(diagnostics.Str().substr(0, 2000).c_str());
            return;
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
}

void BM_UniformityAnalysis(benchmark::State& state) {
    TimeAnalysis(state, ParseAndResolve(Module(/* disabled */ true)));
}
BENCHMARK(BM_UniformityAnalysis)->Unit(benchmark::kMillisecond);

/// The analysis alone on `wgsl`, parsed and resolved with the analysis switched off.
void AnalyseAlone(benchmark::State& state, const std::string& wgsl) {
    const kest::Source::File file("products.wgsl",
                                  "enable brisalin_disable_uniformity_analysis;\n" + wgsl);
    TimeAnalysis(state, ParseAndResolve(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.content.data.size()));
}

const char* const kProductsHeader =
    "@compute @workgroup_size(64)\n"
    "fn main(@builtin(local_invocation_index) lid : u32) {\n";

void BM_UniformityVariablesThenLoops(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const char* const kinds[] = {"loop", "for (;;)", "while true"};
    std::string wgsl = kProductsHeader;
    for (size_t i = 0; i < count; i++) {
        wgsl += "  var v" + std::to_string(i) + " = 0u;\n";
    }
    for (size_t i = 0; i < count; i++) {
        wgsl += std::string("  ") + kinds[state.range(1)] + " { break; }\n";
    }
    AnalyseAlone(state, wgsl + "  workgroupBarrier();\n}\n");
}
BENCHMARK(BM_UniformityVariablesThenLoops)
    ->ArgsProduct({{4000, 8000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_UniformityPointerCalls(benchmark::State& state) {
    constexpr size_t kPointers = 255;
    std::string params;
    std::string sum;
    std::string stores;
    std::string declarations;
    std::string arguments;
    for (size_t i = 0; i < kPointers; i++) {
        const std::string n = std::to_string(i);
        params += (i == 0 ? "" : ", ") + std::string("p") + n + " : ptr<function, u32>";
        sum += (i == 0 ? "*p" : " + *p") + n;
        stores += "  *p" + n + " = s;\n";
        declarations += "  var v" + n + " = 0u;\n";
        arguments += (i == 0 ? "&v" : ", &v") + n;
    }
    std::string wgsl = "fn f(" + params + ") {\n  let s = " + sum + ";\n" + stores + "}\n" +
                       kProductsHeader + declarations;
    for (int64_t i = 0; i < state.range(0); i++) {
        wgsl += "  f(" + arguments + ");\n";
    }
    AnalyseAlone(state, wgsl + "  if v0 > 0u { workgroupBarrier(); }\n}\n");
}
BENCHMARK(BM_UniformityPointerCalls)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

/// The dense compute module, made once.
const kest::Source::File& DenseModule() {
    static const kest::Source::File file("dense.wgsl", kest::bench::GenerateDenseModule());
    return file;
}

void CountLines(benchmark::State& state, const kest::Source::File& file) {
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * file.content.lines.size()),
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.content.data.size()));
}

void BM_ParseDenseModule(benchmark::State& state) {
    const kest::Source::File& file = DenseModule();
    for (auto _ : state) {
        kest::wgsl::reader::Parser parser(&file);
        benchmark::DoNotOptimize(parser.Parse());
    }
    CountLines(state, file);
}
BENCHMARK(BM_ParseDenseModule)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveDenseModule(benchmark::State& state) {
    const kest::Source::File& file = DenseModule();
    if (kest::Program check = kest::wgsl::reader::Parse(&file); !check.IsValid()) {
        state.SkipWithError(check.Diagnostics().Str().substr(0, 2000).c_str());
        return;
    }
    for (auto _ : state) {
        kest::Program program = kest::wgsl::reader::Parse(&file);
        benchmark::DoNotOptimize(program.IsValid());
    }
    CountLines(state, file);
}
BENCHMARK(BM_ParseAndResolveDenseModule)->Unit(benchmark::kMillisecond);

void BM_ResolveDenseModule(benchmark::State& state) {
    const kest::Source::File& file = DenseModule();
    for (auto _ : state) {
        state.PauseTiming();
        auto parser = std::make_unique<kest::wgsl::reader::Parser>(&file);
        parser->Parse();
        state.ResumeTiming();
        kest::Program program = kest::wgsl::resolver::Resolve(parser->builder());
        state.PauseTiming();
        if (!program.IsValid()) {
            state.SkipWithError(program.Diagnostics().Str().substr(0, 2000).c_str());
            return;
        }
        program = kest::Program();
        parser.reset();
        state.ResumeTiming();
    }
    CountLines(state, file);
}
BENCHMARK(BM_ResolveDenseModule)->Unit(benchmark::kMillisecond);

void BM_DependencyGraphDenseModule(benchmark::State& state) {
    const kest::Source::File& file = DenseModule();
    kest::wgsl::reader::Parser parser(&file);
    parser.Parse();
    const kest::ast::Module& module = *parser.builder().AST();
    for (auto _ : state) {
        kest::diag::List diagnostics;
        kest::wgsl::resolver::DependencyGraph graph;
        graph.identifier_resolutions.Reserve(parser.builder().LastAllocatedNodeID().value + 1);
        if (!kest::wgsl::resolver::DependencyGraph::Compute(module, diagnostics, graph)) {
            state.SkipWithError(diagnostics.Str().substr(0, 2000).c_str());
            return;
        }
        benchmark::DoNotOptimize(graph.sorted_globals.Length());
    }
    CountLines(state, file);
}
BENCHMARK(BM_DependencyGraphDenseModule)->Unit(benchmark::kMillisecond);

void BM_UniformityDenseModule(benchmark::State& state) {
    const kest::Source::File& file = DenseModule();
    TimeAnalysis(state, kest::wgsl::reader::Parse(&file));
    CountLines(state, file);
}
BENCHMARK(BM_UniformityDenseModule)->Unit(benchmark::kMillisecond);

/// N private globals, a function that assigns them all, a chain of N functions above it, each
/// calling the one below, and an entry point that calls the top.
std::string GlobalsUnderAChain(size_t count) {
    std::string text;
    std::string assignments;
    for (size_t i = 0; i < count; i++) {
        text += "var<private> g" + std::to_string(i) + " : i32;\n";
        assignments += "  g" + std::to_string(i) + " = 1;\n";
    }
    text += "fn h0() {\n" + assignments + "}\n";
    for (size_t i = 1; i < count; i++) {
        text += "fn h" + std::to_string(i) + "() { h" + std::to_string(i - 1) + "(); }\n";
    }
    return text + "@compute @workgroup_size(1) fn main() { h" + std::to_string(count - 1) +
           "(); }\n";
}

/// A chain of N functions over one private global, and N entry points that each call its top.
std::string ChainUnderEntryPoints(size_t count) {
    std::string text = "var<private> g : i32;\nfn h0() { g = 1; }\n";
    for (size_t i = 1; i < count; i++) {
        text += "fn h" + std::to_string(i) + "() { h" + std::to_string(i - 1) + "(); }\n";
    }
    for (size_t i = 0; i < count; i++) {
        text += "@compute @workgroup_size(1) fn e" + std::to_string(i) + "() { h" +
                std::to_string(count - 1) + "(); }\n";
    }
    return text;
}

/// A structure of N `@location` members, and N fragment entry points that each take it.
std::string InterfaceUnderEntryPoints(size_t count) {
    std::string text = "struct S {\n";
    for (size_t i = 0; i < count; i++) {
        text += "  @location(" + std::to_string(i) + ") m" + std::to_string(i) + " : f32,\n";
    }
    text += "}\n";
    for (size_t i = 0; i < count; i++) {
        text += "@fragment fn frag" + std::to_string(i) +
                "(v : S) -> @location(0) vec4f { return vec4f(v.m" + std::to_string(i) + "); }\n";
    }
    return text;
}

void ParseAndResolveText(benchmark::State& state, const std::string& text) {
    const kest::Source::File file("shape.wgsl", text);
    for (auto _ : state) {
        kest::Program program = ParseAndResolve(file);
        benchmark::DoNotOptimize(program.IsValid());
    }
    kest::Program check = ParseAndResolve(file);
    if (!check.IsValid()) {
        state.SkipWithError(check.Diagnostics().Str().substr(0, 2000).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseAndResolveGlobalsUnderAChain(benchmark::State& state) {
    ParseAndResolveText(state, GlobalsUnderAChain(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ParseAndResolveGlobalsUnderAChain)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveChainUnderEntryPoints(benchmark::State& state) {
    ParseAndResolveText(state, ChainUnderEntryPoints(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ParseAndResolveChainUnderEntryPoints)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveInterfaceUnderEntryPoints(benchmark::State& state) {
    ParseAndResolveText(state, InterfaceUnderEntryPoints(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ParseAndResolveInterfaceUnderEntryPoints)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

/// A shader of the set, resolved, with the graph of its declarations.
struct ResolvedShader {
    kest::Program program;
    kest::wgsl::resolver::DependencyGraph graph;
};

/// The shaders of bench/shaders, each parsed and resolved once; null when one fails to resolve.
const std::vector<std::unique_ptr<ResolvedShader>>* ResolvedShaderSet() {
    static const auto shaders = [] {
        auto resolved = std::make_unique<std::vector<std::unique_ptr<ResolvedShader>>>();
        for (const auto& file : kest::bench::ShaderSet()) {
            auto shader = std::make_unique<ResolvedShader>();
            shader->program = kest::wgsl::reader::Parse(file.get());
            if (!shader->program.IsValid()) {
                return std::unique_ptr<std::vector<std::unique_ptr<ResolvedShader>>>();
            }
            kest::diag::List diagnostics;
            kest::wgsl::resolver::DependencyGraph::Compute(*shader->program.AST(), diagnostics,
                                                           shader->graph);
            resolved->push_back(std::move(shader));
        }
        return resolved;
    }();
    return shaders.get();
}

void CountShaderSetLines(benchmark::State& state) {
    size_t lines = 0;
    for (const auto& file : kest::bench::ShaderSet()) {
        lines += file->content.lines.size();
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                   benchmark::Counter::kIsRate);
}

/// Runs `pass` on every shader of the resolved set, once an iteration.
template <typename PASS>
void RunOnShaderSet(benchmark::State& state, PASS&& pass) {
    const auto* shaders = ResolvedShaderSet();
    if (shaders == nullptr) {
        state.SkipWithError("a shader of the set does not resolve");
        return;
    }
    for (auto _ : state) {
        for (const auto& shader : *shaders) {
            pass(*shader);
        }
    }
    CountShaderSetLines(state);
}

void BM_DependencyGraphShaderSet(benchmark::State& state) {
    RunOnShaderSet(state, [](const ResolvedShader& shader) {
        kest::diag::List diagnostics;
        kest::wgsl::resolver::DependencyGraph graph;
        kest::wgsl::resolver::DependencyGraph::Compute(*shader.program.AST(), diagnostics, graph);
        benchmark::DoNotOptimize(graph.sorted_globals.Length());
    });
}
BENCHMARK(BM_DependencyGraphShaderSet)->Unit(benchmark::kMicrosecond);

void BM_UniformityShaderSet(benchmark::State& state) {
    RunOnShaderSet(state, [](const ResolvedShader& shader) {
        kest::diag::List diagnostics;
        benchmark::DoNotOptimize(kest::wgsl::resolver::AnalyzeUniformity(
            shader.program.Sem(), diagnostics, shader.graph));
    });
}
BENCHMARK(BM_UniformityShaderSet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
