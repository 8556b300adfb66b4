// Benchmarks of the WGSL reader, each against a baseline doing plainer work over the same input in
// the same run. Sections:
//   1. Lexer: lexing (and classifying the template lists of) a generated module of about 1 MB,
//      against a plain byte scan of the same text.
//   2. Syntax tree: copying a program of 10,000 nodes through the clone context, against building
//      the same tree afresh with the builder's factories.
//   3. Parser: lexing and parsing the module of section 1 into a syntax tree, against lexing alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/sample_module_for_testing.h"
#include "kest/lang/wgsl/reader/parser/classify_template_args.h"
#include "kest/lang/wgsl/reader/parser/lexer.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"

namespace {

////////////////////////////////////////////////////////////////////////////////////////////////////
// 1. Lexer
////////////////////////////////////////////////////////////////////////////////////////////////////

/// A module of at least `size` bytes made of the declarations and statements that real shaders are
/// full of: structures, bindings with template lists, functions with arithmetic, calls, loops,
/// literals of every kind and comments.
std::string GenerateModule(size_t size) {
    std::string text = R"(// Generated for benchmarking.
enable f16;

struct Particle {
  position : vec4<f32>,
  velocity : vec4<f32>,
  @align(16) mass : f32,
}

@group(0) @binding(0) var<uniform> params : SimParams;
@group(0) @binding(1) var<storage, read_write> particles : array<Particle>;
@group(0) @binding(2) var samp : sampler;
@group(0) @binding(3) var tex : texture_2d<f32>;
)";
    // One function per step; each "$" becomes the step's number.
    constexpr std::string_view kFunction = R"(
/* Steps particle $ of the simulation.
   Block comments /* nest */ in WGSL. */
@compute @workgroup_size(64)
fn step_$(@builtin(global_invocation_id) id : vec3<u32>) {
  let index = id.x + $u;
  if (index >= arrayLength(&particles)) {
    return;
  }
  var p : Particle = particles[index];
  var acc = vec3<f32>(0.0, -9.81, 0.0);
  for (var j = 0i; j < 16i; j++) {
    let d = p.position.xyz - vec3f(f32(j), 0x1.8p1f, 2.5e-3);
    let r2 = max(dot(d, d), 1e-6);
    acc += d * (params.strength / (r2 * sqrt(r2)));  // inverse square
    if ((r2 < 0.25 && j != 3) || (index & 0xffu) == 7u) {
      continue;
    }
  }
  p.velocity = vec4<f32>(p.velocity.xyz + acc * params.dt, 0.0);
  p.position += p.velocity * params.dt;
  let c : vec4<f32> = textureSampleLevel(tex, samp, p.position.xy, 0.0);
  let h = vec2<f16>(1.5h, 0.25h);
  particles[index] = p;
  p.mass = select(p.mass, 1.0f, c.w > 0.5 && bitcast<u32>(c.x) >> 3u != 0u);
}
)";
    for (size_t n = 0; text.size() < size; n++) {
        const std::string number = std::to_string(n);
        for (char c : kFunction) {
            if (c == '$') {
                text.append(number);
            } else {
                text.push_back(c);
            }
        }
    }
    return text;
}

/// The module shared by the benchmarks of this section, made once.
const kest::Source::File& Module() {
    static const kest::Source::File file("bench.wgsl", GenerateModule(1 << 20));
    return file;
}

/// Baseline: one pass over the bytes that only finds the line breaks, the least any lexer does.
void BM_ScanBytes(benchmark::State& state) {
    const std::string& text = Module().content.data;
    for (auto _ : state) {
        size_t lines = 0;
        const char* at = text.data();
        const char* end = at + text.size();
        while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
            lines++;
            at++;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanBytes);

/// Baseline: the length of the text as the C library finds it.
void BM_Strlen(benchmark::State& state) {
    const std::string& text = Module().content.data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strlen(text.c_str()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Strlen);

void BM_Lex(benchmark::State& state) {
    const kest::Source::File& file = Module();
    size_t token_count = 0;
    for (auto _ : state) {
        kest::wgsl::reader::Lexer lexer(&file);
        std::vector<kest::wgsl::reader::Token> tokens = lexer.Lex();
        token_count = tokens.size();
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.content.data.size()));
    state.counters["tokens"] = static_cast<double>(token_count);
    kest::wgsl::reader::Lexer check(&file);
    if (check.Lex().back().type() != kest::wgsl::reader::Token::Type::kEndOfFile) {
        state.SkipWithError("the generated module does not lex");
    }
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_LexAndClassify(benchmark::State& state) {
    const kest::Source::File& file = Module();
    for (auto _ : state) {
        kest::wgsl::reader::Lexer lexer(&file);
        std::vector<kest::wgsl::reader::Token> tokens = lexer.Lex();
        kest::wgsl::reader::ClassifyTemplateArguments(tokens);
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.content.data.size()));
}
BENCHMARK(BM_LexAndClassify)->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 2. Syntax tree
////////////////////////////////////////////////////////////////////////////////////////////////////

constexpr size_t kTreeNodes = 10000;

/// The number of functions for which the sample module holds at least kTreeNodes nodes.
int SampleFunctionsFor(size_t nodes) {
    auto count = [](int functions) {
        kest::ast::Builder b;
        kest::ast::BuildSampleModule(b, functions);
        return b.ASTNodes().Count();
    };
    const size_t one = count(1);
    const size_t per_function = count(2) - one;
    return 1 + static_cast<int>((nodes - std::min(nodes, one) + per_function - 1) / per_function);
}

/// The baseline: the tree made anew, node by node, and freed with its builder.
void BM_BuildTree(benchmark::State& state) {
    const int functions = SampleFunctionsFor(kTreeNodes);
    size_t nodes = 0;
    for (auto _ : state) {
        kest::ast::Builder b;
        kest::ast::BuildSampleModule(b, functions);
        nodes = b.ASTNodes().Count();
        benchmark::DoNotOptimize(b.AST());
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nodes));
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMicrosecond);

/// The same tree copied from a built one into a new builder, without edits, and freed.
void BM_CloneTree(benchmark::State& state) {
    kest::ast::Builder src;
    kest::ast::BuildSampleModule(src, SampleFunctionsFor(kTreeNodes));
    size_t nodes = 0;
    for (auto _ : state) {
        kest::ast::Builder dst;
        kest::ast::CloneContext ctx(&dst, src.ID());
        dst.AST()->Copy(ctx, src.AST());
        nodes = dst.ASTNodes().Count();
        benchmark::DoNotOptimize(dst.AST());
    }
    if (nodes != src.ASTNodes().Count()) {
        state.SkipWithError("the copy does not hold as many nodes as the original");
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nodes));
}
BENCHMARK(BM_CloneTree)->Unit(benchmark::kMicrosecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 3. Parser
////////////////////////////////////////////////////////////////////////////////////////////////////

/// The whole road from text to syntax tree: lexing, template-list classification and parsing,
/// with the builder's nodes and symbols made and freed each time. BM_LexAndClassify above is
/// its baseline: the difference is the parser's own cost.
void BM_LexAndParse(benchmark::State& state) {
    const kest::Source::File& file = Module();
    for (auto _ : state) {
        kest::wgsl::reader::Parser parser(&file);
        benchmark::DoNotOptimize(parser.Parse());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.content.data.size()));
    kest::wgsl::reader::Parser check(&file);
    if (!check.Parse()) {
        state.SkipWithError(check.builder().Diagnostics().Str().c_str());
    }
}
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
