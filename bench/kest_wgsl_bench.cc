// Benchmarks of the WGSL reader, each against a baseline doing plainer work over the same input in
// the same run. Sections:
//   1. Lexer: lexing (and classifying the template lists of) a generated module of about 1 MB,
//      against a plain byte scan of the same text.
//   2. Syntax tree: copying a program of 10,000 nodes through the clone context, against building
//      the same tree afresh with the builder's factories.
//   3. Parser: lexing and parsing the module of section 1 into a syntax tree, against lexing alone.
//   4. Front end on shader-shaped text: lexing, parsing, and reading into resolved programs the
//      dense compute module of dense_module.h, the shaders of bench/shaders and the module of
//      section 1, against a memchr scan of the same bytes; the teardown of the programs; and the
//      peak heap memory a read takes per source byte. The module of many small functions of
//      small_functions_module.h is read, scanned and measured too.
//   5. Chained overrides: the peak heap memory and the time of reading a module of 1,000 to
//      20,000 overrides, each the one before plus one, against as many overrides that name none.
//      The chain costs what the unrelated overrides cost when each override records only the one
//      it names; a record of every override's whole chain made it quadratic (10,000 took 2.3 GB).
//   6. Structures that share member types: the time and the peak heap memory of reading, and of
//      writing through each writer road, the shaders of shared_members_for_testing.h for K = 16
//      to 32, whose last structure unfolds into 2^(K+1) leaves, against parsing their text
//      alone. Walks that visited each member type once per path made K = 28 take 21 s to
//      resolve, and as long again in the writers.
//   7. Trees of pointer calls: the time and the peak heap memory of writing, through each writer
//      road, the shaders of pointer_call_tree_for_testing.h for K = 8 to 24, whose K + 1
//      functions are called along 2^(K+1) - 1 sets of access paths, each a function variant
//      once direct variable access has run, and the last of them that the writers' limit on
//      what the variants copy lets through. Without the limit K = 16 took the syntax-tree
//      SPIR-V road 5.9 s and 955 MB and the IR road 79 s; K = 20 ran out of 6 GB.
//   8. Pointer parameters within a module's budget: the time and the peak heap memory of reading,
//      and of writing through each writer road, the shaders of pointer_parameters_for_testing.h
//      at N and 2N: functions that each take a pointer and are called once, which direct variable
//      access copies nothing of, and a long helper called for 8, 17 and 18 private arrays, which
//      the IR road copies once for each array beyond the first, within the module's budget for 17
//      and past it for 18. Each should grow with N, as its source does.
//   9. Workgroup zeroing and padded stores: the time and the peak heap memory of writing,
//      through each writer road, the shaders of workgroup_zeroing_for_testing.h and
//      padded_stores_for_testing.h at N and 2N, against reading them alone: the written shapes
//      grow with their source, and the refused ones cost no more than the count. The 512
//      variables of a 4096-atomic structure, or entry points sharing one, once took the SPIR-V
//      writer 12-30 s and 4.8 GB and ran the HLSL writer out of memory; 64 variables of 4,096
//      atomics at the end of 240 nested structures did too, each store writing its whole path.
//      The IR road walked every function below each of N entry points over a function that calls
//      N others: 1.26 G instructions at N = 2,000, 4.9 times as many as at 1,000. N entry points
//      each with a workgroup variable of its own had the HLSL road scan the module's declarations
//      at each structure and wrapper it placed beside one: 1,003 M instructions at N = 4,000,
//      2.2 times as many as at 2,000.
//  10. Constants printed once: the time and the peak heap memory of writing the shaders of
//      repeated_constants_for_testing.h as HLSL and as WGSL through the IR, each at N and 2N:
//      literal tables, a constant that holds another twice at every level, copied into
//      variables or not, and a lookup table indexed at many places, against parsing their text
//      alone. Printed in full at every use, 15 levels in 32 variables made 16.8 MB of HLSL, and
//      on the IR road each level of 40 bytes doubled the text (870 bytes took 5.5 s).
//  11. Writers on the modules of the front end: the time and the peak heap memory of reading, and
//      of writing through each writer road, the dense module, the small-functions module and the
//      module of section 1 at the sizes of sections 1 and 4 and at twice them. Each should grow
//      with its source. Tables filled in another table's slot order once made the syntax-tree
//      roads grow 2.2-2.4 times on the small-functions module, and about 3 times on the reader's
//      WGSL of the dense module in GLSL.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dense_module.h"
#include "heap_accounting.h"
#include "shader_set.h"
#include "small_functions_module.h"

#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/sample_module_for_testing.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/padded_stores_for_testing.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/ast/transform/pointer_parameters_for_testing.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/lang/wgsl/reader/parser/classify_template_args.h"
#include "kest/lang/wgsl/reader/parser/lexer.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/shared_members_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_pool.h"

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

struct SimParams {
  strength : f32,
  dt : f32,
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

////////////////////////////////////////////////////////////////////////////////////////////////////
// 4. Front end on shader-shaped text
////////////////////////////////////////////////////////////////////////////////////////////////////

/// The dense compute module of dense_module.h, made once.
const kest::Source::File& DenseModule() {
    static const kest::Source::File file("dense.wgsl", kest::bench::GenerateDenseModule());
    return file;
}

using kest::bench::ShaderSet;

size_t LineCount(const kest::Source::File& file) {
    return file.content.lines.size();
}

/// The module of many small functions of small_functions_module.h, made once.
const kest::Source::File& SmallFunctionsModule() {
    static const kest::Source::File file("small_functions.wgsl",
                                         kest::bench::GenerateSmallFunctionsModule());
    return file;
}

/// The names of the inputs of this section, by the number given to the benchmarks.
constexpr const char* kInputNames[] = {"dense module", "shader set", "bench module",
                                       "small functions"};

/// The inputs of this section, by the number given to the benchmarks: the dense module, the
/// shader set, the module of section 1 and the module of many small functions.
std::vector<const kest::Source::File*> Inputs(int64_t which) {
    switch (which) {
        case 0:
            return {&DenseModule()};
        case 1: {
            std::vector<const kest::Source::File*> files;
            for (const auto& file : ShaderSet()) {
                files.push_back(file.get());
            }
            return files;
        }
        case 3:
            return {&SmallFunctionsModule()};
        default:
            return {&Module()};
    }
}

const char* InputName(int64_t which) {
    return kInputNames[std::clamp<int64_t>(which, 0, std::size(kInputNames) - 1)];
}

void NameInput(benchmark::State& state) {
    state.SetLabel(InputName(state.range(0)));
}

void CountInput(benchmark::State& state, const std::vector<const kest::Source::File*>& files) {
    size_t bytes = 0;
    size_t lines = 0;
    for (const kest::Source::File* file : files) {
        bytes += file->content.data.size();
        lines += LineCount(*file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                   benchmark::Counter::kIsRate);
    NameInput(state);
}

/// Baseline: a memchr scan for the line breaks of the same bytes.
void BM_ScanInput(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    for (auto _ : state) {
        size_t lines = 0;
        for (const kest::Source::File* file : files) {
            const char* at = file->content.data.data();
            const char* end = at + file->content.data.size();
            while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
                lines++;
                at++;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    CountInput(state, files);
}
BENCHMARK(BM_ScanInput)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

/// Lexing and template-list classification alone.
void BM_LexInput(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    for (auto _ : state) {
        for (const kest::Source::File* file : files) {
            kest::wgsl::reader::Lexer lexer(file);
            std::vector<kest::wgsl::reader::Token> tokens = lexer.Lex();
            kest::wgsl::reader::ClassifyTemplateArguments(tokens);
            benchmark::DoNotOptimize(tokens.data());
        }
    }
    CountInput(state, files);
}
BENCHMARK(BM_LexInput)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

/// Lexing and parsing into a syntax tree, without resolving; the builder is destroyed each time.
void BM_ParseInput(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    for (const kest::Source::File* file : files) {
        kest::wgsl::reader::Parser parser(file);
        if (!parser.Parse()) {
            state.SkipWithError(file->path.c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const kest::Source::File* file : files) {
            kest::wgsl::reader::Parser parser(file);
            benchmark::DoNotOptimize(parser.Parse());
        }
    }
    CountInput(state, files);
}
BENCHMARK(BM_ParseInput)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

/// The reader's whole road from text to a resolved program, the program destroyed each time.
void BM_ReadInput(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    for (const kest::Source::File* file : files) {
        kest::Program program = kest::wgsl::reader::Parse(file);
        if (!program.IsValid()) {
            state.SkipWithError(file->path.c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const kest::Source::File* file : files) {
            kest::Program program = kest::wgsl::reader::Parse(file);
            benchmark::DoNotOptimize(&program);
        }
    }
    CountInput(state, files);
}
// The module of section 1 is made for the parser and does not resolve.
BENCHMARK(BM_ReadInput)->DenseRange(0, 1)->Arg(3)->Unit(benchmark::kMicrosecond);

/// The teardown alone: programs read beforehand (outside the timing) and then destroyed.
void BM_DestroyProgram(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<kest::Program> programs;
        for (const kest::Source::File* file : files) {
            programs.push_back(kest::wgsl::reader::Parse(file));
        }
        state.ResumeTiming();
        programs.clear();
    }
    CountInput(state, files);
}
BENCHMARK(BM_DestroyProgram)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

/// What reading one file cost in memory, in bytes.
struct ReadMemory {
    int64_t peak_heap = 0;
    int64_t kept_heap = 0;
};

/// Reads `file` on a thread of its own with the block pool emptied first, so that no memory kept
/// from an earlier read is reused and every byte the read needs is counted. What the program
/// keeps is counted once the thread has ended, with the program (or, when `resolve` is false,
/// the parser's syntax tree) alive.
ReadMemory MeasureRead(const kest::Source::File* file, bool resolve) {
    ReadMemory memory;
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap heap;
    std::optional<kest::Program> program;
    std::optional<kest::wgsl::reader::Parser> parser;
    std::thread reader([&] {
        if (resolve) {
            program.emplace(kest::wgsl::reader::Parse(file));
        } else {
            parser.emplace(file);
            parser->Parse();
        }
    });
    reader.join();
    memory.peak_heap = heap.Bytes();
    memory.kept_heap = heap.KeptBytes();
    benchmark::DoNotOptimize(&program);
    benchmark::DoNotOptimize(&parser);
    return memory;
}

/// The peak of live heap bytes while one file is parsed (range 1 is 0) or read into a resolved
/// program (1), and the heap bytes the result keeps, each per source byte. For the shader set,
/// the sums over its files and, apart, the largest peak ratio of any one file (small files carry
/// the fixed cost of a program).
void BM_PeakMemory(benchmark::State& state) {
    const auto files = Inputs(state.range(0));
    const bool resolve = state.range(1) != 0;
    ReadMemory sum;
    int64_t source_sum = 0;
    double largest_ratio = 0;
    for (auto _ : state) {
        sum = {};
        source_sum = 0;
        for (const kest::Source::File* file : files) {
            const ReadMemory memory = MeasureRead(file, resolve);
            const auto bytes = static_cast<int64_t>(file->content.data.size());
            sum.peak_heap += memory.peak_heap;
            sum.kept_heap += memory.kept_heap;
            source_sum += bytes;
            largest_ratio = std::max(
                largest_ratio, static_cast<double>(memory.peak_heap) / static_cast<double>(bytes));
        }
    }
    const auto per_byte = [&](int64_t value) {
        return static_cast<double>(value) / static_cast<double>(source_sum);
    };
    state.counters["peak/byte"] = per_byte(sum.peak_heap);
    state.counters["kept/byte"] = per_byte(sum.kept_heap);
    state.counters["max_peak/byte"] = largest_ratio;
    state.SetLabel(std::string(InputName(state.range(0))) + (resolve ? ", resolved" : ", parsed"));
}
// The module of section 1 is made for the parser and does not resolve.
BENCHMARK(BM_PeakMemory)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 5. Chained overrides
////////////////////////////////////////////////////////////////////////////////////////////////////

/// `count` overrides: with `chained`, each the one before plus one (as hostile input may write
/// them), else each its own literal plus one, a module of nearly the same bytes that names none.
std::string OverrideModule(int64_t count, bool chained) {
    std::string text = "override o0 : i32 = 1;\n";
    for (int64_t i = 1; i < count; i++) {
        const std::string before = chained ? "o" + std::to_string(i - 1) : std::to_string(i);
        text += "override o" + std::to_string(i) + " : i32 = " + before + " + 1;\n";
    }
    return text;
}

/// Range 0: the number of overrides; range 1: chained (1) or the baseline (0). The peak of live
/// heap bytes while the module is read into a resolved program, in MB and per override, and the
/// time of the read (which the measurement's thread and trim of the block pool add to).
void BM_OverridesPeakMemory(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool chained = state.range(1) != 0;
    const kest::Source::File file("overrides.wgsl", OverrideModule(count, chained));
    ReadMemory memory;
    for (auto _ : state) {
        memory = MeasureRead(&file, /* resolve */ true);
    }
    state.counters["peak_MB"] = static_cast<double>(memory.peak_heap) / 1e6;
    state.counters["peak/override"] =
        static_cast<double>(memory.peak_heap) / static_cast<double>(count);
    state.counters["peak/byte"] =
        static_cast<double>(memory.peak_heap) / static_cast<double>(file.content.data.size());
    state.SetLabel(chained ? "chained" : "unrelated (baseline)");
}
BENCHMARK(BM_OverridesPeakMemory)
    ->ArgsProduct({{1000, 2000, 5000, 10000, 20000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 6. Structures that share member types
////////////////////////////////////////////////////////////////////////////////////////////////////

/// What a case of section 6 does with a shader's text.
enum class SharedMembersStep {
    /// Parses the text alone: the baseline.
    kParse,
    /// Reads it into a resolved program.
    kRead,
    /// Reads it and writes SPIR-V on the syntax-tree road.
    kSpirvAst,
    /// Reads it and writes SPIR-V on the IR road.
    kSpirvIr,
    /// Reads it and writes HLSL.
    kHlsl,
    /// Reads it, lowers it to IR and writes WGSL from the IR.
    kWgslIr,
};

constexpr const char* kSharedMembersSteps[] = {"parse",     "read", "SPIR-V AST",
                                               "SPIR-V IR", "HLSL", "WGSL IR"};

/// Runs `step` on `file`: the size in bytes of what it made (the text itself for the first two
/// steps), 0 when the step fails. With `substitute_overrides`, the writers are given the program
/// with its overrides at their defaults, as a pipeline has it written.
size_t RunSharedMembersStep(const kest::Source::File& file,
                            SharedMembersStep step,
                            bool substitute_overrides = false) {
    if (step == SharedMembersStep::kParse) {
        kest::wgsl::reader::Parser parser(&file);
        return parser.Parse() ? file.content.data.size() : 0;
    }
    kest::Program program = kest::wgsl::reader::Parse(&file);
    if (!program.IsValid()) {
        return 0;
    }
    if (substitute_overrides && step != SharedMembersStep::kRead) {
        kest::ast::transform::DataMap inputs;
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        kest::ast::transform::DataMap outputs;
        if (std::optional<kest::Program> substituted =
                kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs)) {
            program = std::move(*substituted);
        }
    }
    switch (step) {
        case SharedMembersStep::kSpirvAst:
        case SharedMembersStep::kSpirvIr: {
            kest::spirv::writer::Options options;
            options.use_kest_ir = step == SharedMembersStep::kSpirvIr;
            auto result = kest::spirv::writer::Generate(program, options);
            return result == kest::Success ? result->spirv.size() * sizeof(uint32_t) : 0;
        }
        case SharedMembersStep::kHlsl: {
            auto result = kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
            return result == kest::Success ? result->hlsl.size() : 0;
        }
        case SharedMembersStep::kWgslIr: {
            auto ir = kest::wgsl::reader::ProgramToIR(program);
            if (!(ir == kest::Success)) {
                return 0;
            }
            auto result = kest::wgsl::writer::GenerateFromIR(*ir);
            return result == kest::Success ? result->wgsl.size() : 0;
        }
        default:
            return file.content.data.size();
    }
}

/// Runs `step` on `file` once per iteration, on a thread of its own with the block pool emptied
/// first as MeasureRead runs; the counters are the peak of live heap bytes in MB, the bytes made
/// and whether the step succeeded.
void MeasureStep(benchmark::State& state,
                 const kest::Source::File& file,
                 SharedMembersStep step,
                 bool substitute_overrides = false) {
    int64_t peak = 0;
    size_t made = 0;
    for (auto _ : state) {
        kest::BlockPool::Trim();
        const vorn::bench::PeakHeap heap;
        std::thread run([&] { made = RunSharedMembersStep(file, step, substitute_overrides); });
        run.join();
        peak = heap.Bytes();
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["made_bytes"] = static_cast<double>(made);
    state.counters["ok"] = made != 0 ? 1 : 0;
}

/// Range 0: K; range 1: the use, an index into kSharedMembersCases; range 2: the step, measured
/// by MeasureStep. The step fails where the resolver refuses a structure past 0xffffffff bytes,
/// and where a writer refuses a shape past its limit on what it writes part by part, both at
/// once.
void BM_SharedMembers(benchmark::State& state) {
    const auto k = static_cast<uint32_t>(state.range(0));
    const kest::wgsl::test::SharedMembersCase& shape =
        kest::wgsl::test::kSharedMembersCases[state.range(1)];
    const auto step = static_cast<SharedMembersStep>(state.range(2));
    const kest::Source::File file("shared_members.wgsl",
                                  kest::wgsl::test::SharedMembersShader(shape.use, k));
    MeasureStep(state, file, step);
    state.SetLabel(std::string(shape.name) + ", " + kSharedMembersSteps[state.range(2)]);
}
BENCHMARK(BM_SharedMembers)
    ->ArgsProduct(
        {{16, 20, 24, 28, 32},
         benchmark::CreateDenseRange(0, std::size(kest::wgsl::test::kSharedMembersCases) - 1, 1),
         benchmark::CreateDenseRange(0, 4, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The part-by-part uses at the last K within their writers' limits: 4095 helpers for the padded
// store (K = 12), 32,768 stores for the atomics (K = 14); the constant in HLSL at K = 15, the
// last within the limit of 65536 scalars before its levels were named; and in HLSL the zero
// values of SK, whose elements the compilers build, at the last K within their floor (K = 13 for
// two of them, K = 14 for the workgroup variable's). What the limits let through costs this much
// at most.
BENCHMARK(BM_SharedMembers)
    ->Name("BM_SharedMembersAtTheLimits")
    ->Args({12, 6, 2})
    ->Args({12, 6, 3})
    ->Args({14, 7, 2})
    ->Args({14, 7, 3})
    ->Args({14, 7, 4})
    ->Args({15, 5, 4})
    ->Args({13, 4, 4})
    ->Args({14, 3, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 7. Trees of pointer calls
////////////////////////////////////////////////////////////////////////////////////////////////////

/// The shaders of section 7: the trees of kPointerTreeCases, then the one without the extension.
constexpr int64_t kPointerWindowShape = std::size(kest::wgsl::test::kPointerTreeCases);

/// Range 0: K; range 1: the shape, an index into kPointerTreeCases or kPointerWindowShape;
/// range 2: the step of section 6; range 3: the statements of f0 in a tree, measured by
/// MeasureStep. The writers refuse a shape whose variants make more copies of copies than their
/// limit (kMaxCopiedExpressions, kMaxCopiedInstructionsAndOperands) at once.
void BM_PointerCallTree(benchmark::State& state) {
    const auto k = static_cast<uint32_t>(state.range(0));
    const bool window = state.range(1) == kPointerWindowShape;
    const auto step = static_cast<SharedMembersStep>(state.range(2));
    const auto statements = static_cast<uint32_t>(state.range(3));
    const kest::Source::File file(
        "pointer_call_tree.wgsl",
        window ? kest::wgsl::test::PointerWindowShader(k)
               : kest::wgsl::test::PointerTreeShader(
                     kest::wgsl::test::kPointerTreeCases[state.range(1)].space, k, statements));
    MeasureStep(state, file, step);
    state.SetLabel(
        std::string(window ? "Window" : kest::wgsl::test::kPointerTreeCases[state.range(1)].name) +
        ", " + kSharedMembersSteps[state.range(2)]);
}
BENCHMARK(BM_PointerCallTree)
    ->ArgsProduct({{8, 16, 20, 24},
                   benchmark::CreateDenseRange(0, kPointerWindowShape, 1),
                   benchmark::CreateDenseRange(2, 4, 1),
                   {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The last shapes within the limits: the trees at K = 12 (57,210 expressions copied beyond the
// first variant of each function on the syntax-tree roads, 89,922 instructions and operands on
// the IR road), the shader without the extension at K = 11 (67,243), and 127 variants of an f0
// of 257 statements (65,334 expressions) and of 344 (130,956 instructions and operands), whose
// modules are small enough for the limits to be their budgets. What the limits let through
// costs this much at most.
BENCHMARK(BM_PointerCallTree)
    ->Name("BM_PointerCallTreeAtTheLimits")
    ->ArgsProduct({{12}, {0, 1, 2, 3}, {2, 3, 4}, {1}})
    ->Args({11, kPointerWindowShape, 3, 1})
    ->ArgsProduct({{6}, {3}, {2, 4}, {257}})
    ->Args({6, 3, 3, 344})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 8. Pointer parameters within a module's budget
////////////////////////////////////////////////////////////////////////////////////////////////////

/// A shape of section 8, from pointer_parameters_for_testing.h, made for N.
struct PointerParametersCase {
    const char* label;
    std::string (*shader)(uint32_t n);
};

/// The shapes of section 8, by range 0.
const PointerParametersCase kPointerParametersCases[] = {
    // 0-2: N functions that each take a ptr<function, vec4f>, ptr<private, vec4f> or
    // ptr<storage, vec4f, read_write> (with the extension) and are called once.
    {"function pointers",
     [](uint32_t n) { return kest::wgsl::test::PointerParameterFunctionsShader("function", n); }},
    {"private pointers",
     [](uint32_t n) { return kest::wgsl::test::PointerParameterFunctionsShader("private", n); }},
    {"storage pointers",
     [](uint32_t n) {
         return kest::wgsl::test::PointerParameterFunctionsShader("storage", n, true);
     }},
    // 3-5: a helper of N statements called for 8 private arrays; for 17, the most that 16 times
    // its module let the IR road copy before the calls' copies had a budget of their own; for 18,
    // which that refused.
    {"helper, 8 arrays",
     [](uint32_t n) { return kest::wgsl::test::PrivateArrayHelperShader(n, 8); }},
    {"helper, 17 arrays",
     [](uint32_t n) { return kest::wgsl::test::PrivateArrayHelperShader(n, 17); }},
    {"helper, 18 arrays",
     [](uint32_t n) { return kest::wgsl::test::PrivateArrayHelperShader(n, 18); }},
    // 6-9: a helper of N statements over two pointers called for 64 and for 17 pairs of private
    // arrays, which the IR road copies for each pair, and of storage buffers, which every road
    // copies.
    {"pairs helper, 64 pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("private", n, 64); }},
    {"pairs helper, 17 pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("private", n, 17); }},
    {"pairs helper, 64 storage pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("storage", n, 64); }},
    {"pairs helper, 17 storage pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("storage", n, 17); }},
    // 10-11: the most pairs of a helper of 250 statements within the floor of every copy: 131
    // of private arrays on the IR road, 182 of storage buffers on the syntax-tree roads.
    {"pairs helper, 131 pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("private", n, 131); }},
    {"pairs helper, 182 storage pairs",
     [](uint32_t n) { return kest::wgsl::test::ArrayPairsHelperShader("storage", n, 182); }},
    // 12: a helper of N statements called for 3 private arrays: past half the floor, the module
    // may copy twice what it holds.
    {"helper, 3 arrays",
     [](uint32_t n) { return kest::wgsl::test::PrivateArrayHelperShader(n, 3); }},
};

/// Range 0: the shape; range 1: N; range 2: the step of section 6, measured by MeasureStep.
void BM_PointerParameters(benchmark::State& state) {
    const PointerParametersCase& shape = kPointerParametersCases[state.range(0)];
    const auto n = static_cast<uint32_t>(state.range(1));
    const auto step = static_cast<SharedMembersStep>(state.range(2));
    const kest::Source::File file("pointer_parameters.wgsl", shape.shader(n));
    MeasureStep(state, file, step);
    state.SetLabel(std::string(shape.label) + ", " + kSharedMembersSteps[state.range(2)]);
}
// Each shape at N and 2N: the functions' shapes at 4,000 and 8,000 functions, which last turn's
// count refused on the IR road past 3,360; the helpers' at 1,000 and 2,000 statements; the pairs
// helper's for 64 pairs at 250 and 500 statements and for 17 at 1,000 and 2,000, all within the
// floor of every copy; the helper for 3 arrays at 11,000 and 22,000 statements (470 and 950 KB),
// past half of it.
BENCHMARK(BM_PointerParameters)
    ->ArgsProduct({{0, 1, 2}, {4000, 8000}, {1, 2, 3, 4}})
    ->ArgsProduct({{3, 4, 5}, {1000, 2000}, {1, 2, 3, 4}})
    ->ArgsProduct({{6, 8}, {250, 500}, {1, 2, 3, 4}})
    ->ArgsProduct({{7, 9}, {1000, 2000}, {1, 2, 3, 4}})
    ->ArgsProduct({{12}, {11000, 22000}, {1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The most pairs within the floor of every copy: what the floor lets through costs this much at
// most, on the road that copies each shape.
BENCHMARK(BM_PointerParameters)
    ->Name("BM_PointerParametersAtTheFloor")
    ->ArgsProduct({{10}, {250}, {1, 3}})
    ->ArgsProduct({{11}, {250}, {1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 9. Workgroup zeroing and padded stores
////////////////////////////////////////////////////////////////////////////////////////////////////

/// The shape of section 9 at `scale` (1 or 2) times its size, with a label: range 0 picks
/// it. The written shapes grow in what they declare, from 8000 atomics (a structure holds at
/// most 16383 members), 4200 padded members, 17 variables of 256 atomics and 16,384 atomics 14
/// steps deep (the most workgroup memory a device allows; twice that is 32,768 stores, the
/// floor), 1024 variables that a helper reaches, below a chain of 1024 functions, and 1024 entry
/// points over a function that calls 1024 others, which name the one variable or leave it to the
/// function above them, and 4096 entry points that each zero a variable of their own; the refused
/// ones in what they multiply, from 256 variables, entry points or structures, and 32 variables of
/// 4,096 atomics 252 steps deep.
std::string BudgetShader(int64_t shape, uint32_t scale, std::string* label) {
    kest::wgsl::test::WorkgroupAtomics atomics = kest::wgsl::test::kOneLargeVariable;
    kest::wgsl::test::PaddedStores padded = kest::wgsl::test::kLargePaddedStructure;
    switch (shape) {
        case 0:
            atomics.atomics = 8000 * scale;
            break;
        case 1:
            atomics = kest::wgsl::test::kManyVariables;
            atomics.variables = 256 * scale;
            break;
        case 2:
            atomics = kest::wgsl::test::kManyEntryPoints;
            atomics.entry_points = 256 * scale;
            break;
        case 3:
            padded.members *= scale;
            break;
        case 4:
            padded = kest::wgsl::test::kManyPaddedWrappers;
            padded.wrappers = 256 * scale;
            break;
        case 5:
            atomics = kest::wgsl::test::kSeventeenSmallVariables;
            atomics.variables *= scale;
            break;
        case 6:
            atomics = kest::wgsl::test::kFullWorkgroupMemory;
            atomics.levels += scale - 1;
            break;
        case 7:
            atomics = kest::wgsl::test::kDeeplyWrappedAtomics;
            atomics.variables = 32 * scale;
            break;
        case 8:
            *label = "helper under a chain, " + std::to_string(1024 * scale) + " stores";
            return kest::wgsl::test::HelperUnderAChainShader(1024 * scale, 1024 * scale);
        case 11:
            *label = std::to_string(4096 * scale) + " entry points of a variable each";
            return kest::wgsl::test::EntryPointsOfTheirOwnShader(4096 * scale);
        default: {
            const bool at_leaves = shape == 9;
            *label = std::to_string(1024 * scale) + " entry points over " +
                     std::to_string(1024 * scale) + " functions, " +
                     (at_leaves ? "w at the leaves" : "w above them");
            return kest::wgsl::test::DiamondUnderEntryPointsShader(1024 * scale, 1024 * scale,
                                                                   at_leaves);
        }
    }
    if (shape < 3 || shape > 4) {
        *label = std::string(atomics.name) + ", " + std::to_string(atomics.Stores()) + " stores";
        return kest::wgsl::test::WorkgroupAtomicsShader(atomics);
    }
    *label = std::string(padded.name) + ", " + std::to_string(padded.Helpers()) + " helpers";
    return kest::wgsl::test::PaddedStoresShader(padded);
}

/// Range 0: the shape; range 1: the scale; range 2: the step of section 6, measured by
/// MeasureStep. The step fails where a writer refuses the shape.
void BM_ZeroingAndPaddingBudgets(benchmark::State& state) {
    std::string label;
    const kest::Source::File file(
        "budgets.wgsl",
        BudgetShader(state.range(0), static_cast<uint32_t>(state.range(1)), &label));
    MeasureStep(state, file, static_cast<SharedMembersStep>(state.range(2)));
    state.SetLabel(label + ", " + kSharedMembersSteps[state.range(2)]);
}
BENCHMARK(BM_ZeroingAndPaddingBudgets)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {1, 2, 3, 4, 5}})
    ->ArgsProduct({{3, 4}, {1, 2}, {1, 2, 3}})
    ->ArgsProduct({{5, 6, 7, 8, 9, 10, 11}, {1, 2}, {1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 10. Constants printed once
////////////////////////////////////////////////////////////////////////////////////////////////////

/// The shapes of section 10, each of size n.
enum class RepeatedConstantsShape {
    /// A table of n literal vec4u, read once.
    kLiteralTable,
    /// c0 = array(1u, 2u), ci = array(c(i-1), c(i-1)) up to c15, copied into n variables.
    kNestedInVariables,
    /// The same up to cn, copied into one variable.
    kNestedLevels,
    /// A table of 256 vec4u (1,024 scalars) indexed at n places.
    kLookupTable,
};

constexpr const char* kRepeatedConstantsShapes[] = {"literal table", "nested in variables",
                                                    "nested levels", "lookup table"};

/// Range 0: the shape; range 1: n; range 2: the step of section 6, measured by MeasureStep.
void BM_RepeatedConstants(benchmark::State& state) {
    const auto shape = static_cast<RepeatedConstantsShape>(state.range(0));
    const auto n = static_cast<uint32_t>(state.range(1));
    const auto step = static_cast<SharedMembersStep>(state.range(2));
    std::string text;
    switch (shape) {
        case RepeatedConstantsShape::kLiteralTable:
            text = kest::wgsl::test::LiteralTableShader(n);
            break;
        case RepeatedConstantsShape::kNestedInVariables:
            text = kest::wgsl::test::NestedConstantShader(15, n);
            break;
        case RepeatedConstantsShape::kNestedLevels:
            text = kest::wgsl::test::NestedConstantShader(n, 1);
            break;
        case RepeatedConstantsShape::kLookupTable:
            text = kest::wgsl::test::LookupTableShader(256, n);
            break;
    }
    const kest::Source::File file("repeated_constants.wgsl", text);
    MeasureStep(state, file, step);
    state.counters["source_bytes"] = static_cast<double>(text.size());
    state.SetLabel(std::string(kRepeatedConstantsShapes[state.range(0)]) + ", " +
                   kSharedMembersSteps[state.range(2)]);
}
BENCHMARK(BM_RepeatedConstants)
    ->ArgsProduct({{0}, {16385, 32768}, {0, 4, 5}})
    ->ArgsProduct({{1}, {32, 64}, {0, 4, 5}})
    ->ArgsProduct({{2}, {12, 24}, {0, 4, 5}})
    ->ArgsProduct({{3}, {100, 200}, {0, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 11. Writers on the modules of the front end
////////////////////////////////////////////////////////////////////////////////////////////////////

constexpr const char* kGrowthModules[] = {"dense module", "small functions", "bench module"};

/// The module `module` of section 11 (an index into kGrowthModules) at `scale` times the size its
/// front-end figures are quoted for.
std::string GrowthModule(int64_t module, size_t scale) {
    switch (module) {
        case 0:
            return kest::bench::GenerateDenseModule(kest::bench::kDenseModuleLines * scale);
        case 1:
            return kest::bench::GenerateSmallFunctionsModule(kest::bench::kSmallFunctionCount *
                                                             scale);
        default:
            return GenerateModule((size_t{1} << 20) * scale);
    }
}

/// Range 0: the module, an index into kGrowthModules; range 1: the scale, 1 or 2; range 2: the
/// step of section 6, measured by MeasureStep.
void BM_WritersOnTheFrontEndModules(benchmark::State& state) {
    const kest::Source::File file(
        "growth.wgsl", GrowthModule(state.range(0), static_cast<size_t>(state.range(1))));
    MeasureStep(state, file, static_cast<SharedMembersStep>(state.range(2)),
                /* substitute_overrides */ true);
    state.SetLabel(std::string(kGrowthModules[state.range(0)]) + " x" +
                   std::to_string(state.range(1)) + ", " + kSharedMembersSteps[state.range(2)]);
}
BENCHMARK(BM_WritersOnTheFrontEndModules)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
