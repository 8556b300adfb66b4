// Benchmarks of the SPIR-V reader: SPIR-V words to a resolved, lowered program, beside what
// SPIRV-Tools alone takes of it on the same words, in the same run.
//
// Modules, each written by Kest's SPIR-V writer from WGSL before the timing starts:
//   Flock           the flock sample's compute pass, about 60 lines of WGSL;
//   Dense           dense_module.h's generated compute module, about 45,000 lines;
//   IfBlocks/N      one function of N if-blocks in a row (2,000, 4,000 and 8,000);
//   SmallFunctions  small_functions_module.h's 5,000 small functions and their caller.
// One more is written as SPIR-V assembly, since WGSL has no access chains to write it from:
//   LongChains      one function whose pointer is 4,000 access chains without indices, each on
//                   the one before, then 16,000 loads and stores through the last of them;
//   Nested/N        deep_types_for_testing.h's N arrays of 2 nested around a float (4,000,
//                   8,000 and 16,000), a Private variable of them loaded and stored.
// And the shapes whose types unfold far past their words, or whose ids are far apart, all from
// deep_types_for_testing.h:
//   SharedStructs/K     %s0 = {float, float} and %sK = {%s(K-1), %s(K-1)}, 500 to 800 bytes:
//                       K = 16 reads, K = 24, 28 and 32 are refused for what they unfold to;
//   SharedStructsAndMore/N  the chain of K = 16 and N more {%s16, %s16} (100 and 1,000);
//   WideStruct          one structure of 16,383 members, each the same 60 arrays of 1 (64 KB);
//   DecoratedMembers    a buffer of one structure of 16,383 floats, each with its Offset
//                       (390 KB);
//   ForwardPointers/N   42,043 forward pointers and one structure of 65,533 members over them
//                       (750 KB), shape N of kForwardPointerShapes: ids at multiples of 42,043
//                       or scattered, with a cycle or without, the header's bound as assembled
//                       (past the validator's limit) or at the limit.
// And the shapes whose values spell out a deep type, from deep_types_for_testing.h's
// DeepValuesAssembly, N values of 60 arrays of 1 nested around a float:
//   DeepValues/K/N      K = 0 to 4: N function parameters, OpUndef, OpConstantNull, function
//                       variables or stores of one OpConstantNull; at N and 2N that are read
//                       (N = 500, 250 of OpConstantNull: 8 to 30 KB), and at N and 2N that
//                       are refused for what their values spell out (0.5 and 1 MB, the sizes
//                       that took the reader 13 to 67 s and 1.4 to 3.9 GB);
//   WriteDeepValues/K/N/W  the program read from DeepValues/K/N written by writer W: 0 HLSL,
//                       1 SPIR-V from the syntax tree, 2 SPIR-V from the IR, 3 WGSL.
// And the shapes whose cost was the product of two of their counts, from deep_types_for_testing.h,
// at N and 2N:
//   Product/0/N         a Private variable whose debug name is cut to 1 KB, stored N times
//                       (500 and 1,000): the writers print the name at each store;
//   Product/1/N         the same with a name of 200 KB, stored 10,000 and 20,000 times, which the
//                       reader refuses for what the names take at their uses (320 and 440 KB);
//   Product/2/N         one structure of N members of 60 nested arrays (8,000 and 16,000), whose
//                       deep member type is declared once;
//   Product/3/N         N OpCompositeExtract whose literal index equals the id of a 60-level
//                       OpConstantNull (2,000 and 4,000), which are no uses of it;
//   Product/4/N         one structure of N members of one debug name (6,000 and 12,000);
//   Product/5/N         one access chain through 60 nested structures, loaded and stored N times
//                       (250 and 500), which spells out its 61 steps at each use;
//                       At 20,000 and 40,000 the reader refuses it for the access steps its uses
//                       spell out (0.56 and 1.1 MB);
//   Product/6/N         N entry points of one function (900 and 1,800), which the validator checks
//                       each against all; at 6,500 and 13,000 (128 and 256 KB) the reader refuses
//                       them before the validator sees them;
//   Product/7/N         N entry points of their own functions (800 and 1,600), whose names the
//                       validator checks each against all; at 8,000 and 16,000 (0.6 and 1.3 MB)
//                       the reader refuses them;
//   Product/8/N         a buffer of one structure of N decorated arrays, each member with its
//                       Offset (1,024 and 2,047), whose strides the validator looks for among all
//                       of the structure's decorations; at 8,192 and 16,383 (0.2 and 0.4 MB) the
//                       reader refuses them;
//   WriteProduct/K/N/W  the program read from Product/K/N written by writer W, as
//                       WriteDeepValues numbers them.
// And the shapes SPIRV-Tools' naming of ids makes slow, which the reader's validation meets:
//   EqualTypes/N        equal_types_module.h's 2^N equal arrays (N = 12 and 16; 2^20 unfold
//                       past the reader's limit) with an extension the validator warns of, valid,
//                       or with an invalid instruction at the end: SPIRV-Tools names every id
//                       for the warning and the error;
//   NamesPastTheBound/N 42,043 OpName of ids at multiples of 42,043, past the header's bound
//                       (800 KB); with N = 1 after 4,096 equal names of other ids.
// And, where glslang is linked, what the reader makes written again:
//   DenseGlsl/N         glslang's SPIR-V of the dense module in GLSL with N functions (2,500
//                       and 5,000), each of which takes its arguments as pointers: the reader's
//                       WGSL of it is parsed and written on each writer road.
// Figures (each reports words/s):
//   BM_KestReadX       the reader's whole road: validation, the optimizer's module, the program,
//                      resolving and the lowering transforms
//   BM_SpirvToolsX     what of that road is SPIRV-Tools': validating the words as the reader
//                      does, then building the optimizer's module with the three analyses the
//                      reader asks of it (constants, types, decorations)
//   BM_SpirvValX       SPIRV-Tools' validation of the words alone, as spirv-val does it
//   BM_KestRefuseX     the reader's refusal of a module whose types nest or unfold past its
//                      limits, or whose ids do not fit its bound, or that is invalid
//   BM_SpirvParseX     SPIRV-Tools' parse of the words, with no callback: the least any reader
//                      of them does
//   BM_KestWriteDenseGlsl  the writers' road on the reader's WGSL, with its peak_MB; it should
//                      grow with N: direct variable access makes one variant of each function
// BM_KestReadProduct and BM_KestWriteProduct should double from N to 2N and no more, but for
// Product/6, /7 and /8 within the floors, where SPIRV-Tools' validator checks the entry points,
// or a structure's strided members, each against all, up to the floor's worth.
// The reader's own share of X is BM_KestReadX less BM_SpirvToolsX; over the IfBlocks sizes it
// should grow no faster than the size. On LongChains it should not grow with the length of the
// chains either: each chain is worked out once, however many uses it has. BM_KestRefuseNested
// should stay a small multiple of BM_SpirvParseNested at every depth: the nest is refused from
// one pass over the words, before the validator or the optimizer's module sees it. So should
// BM_KestRefuseSharedStructs and BM_KestRefuseForwardPointers be of their parses, however much
// the types unfold and however the ids fall; BM_KestReadSharedStructs/16 and
// BM_KestReadWideStruct convert each type once, so they grow with the words, not with what the
// types unfold to; BM_KestReadDecoratedMembers reads each member's decorations once, so it
// stays a small multiple of BM_SpirvToolsDecoratedMembers. BM_KestReadEqualTypes,
// BM_KestRefuseEqualTypes and BM_KestRefuseNamesPastTheBound should grow with the words, as
// BM_SpirvParseEqualTypes and BM_SpirvParseNamesPastTheBound do: the ids of a module that
// SPIRV-Tools would be slow to name are shown by number, and ids past the bound are refused
// before the validator's tables hold them. BM_KestReadDeepValues and BM_KestWriteDeepValues
// should double from N to 2N and no more, and the refusals stay a small multiple of
// BM_SpirvParseDeepValues: each value is read once, and a module whose values spell out more
// types than its budget holds is refused from the pass over its words. The reader's and the
// writers' figures report peak_MB, the peak of live heap bytes the read or the write adds, in
// millions.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dense_module.h"
#include "equal_types_module.h"
#include "heap_accounting.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_pool.h"
#include "samples/flock/flock.h"
#include "small_functions_module.h"
#include "source/opt/build_module.h"
#include "source/opt/ir_context.h"
#include "spirv-tools/libspirv.hpp"

#ifdef KEST_BENCH_HAVE_GLSLANG
#include "glslang_compile.h"
#endif

namespace {

// --- Modules -------------------------------------------------------------------------------------

/// The words of `assembly`, numeric ids kept as they are written.
std::vector<uint32_t> Assembled(const std::string& assembly, const char* what) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::vector<uint32_t> words;
    if (!tools.Assemble(assembly, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) {
        std::fprintf(stderr, "the %s module does not assemble\n", what);
        std::abort();
    }
    return words;
}

/// What `make()` makes, made once for each `key`. A deque, so that what an earlier call returned
/// stays where it is when later keys are made.
template <typename Make>
const auto& Memoized(int64_t key, Make make) {
    static std::deque<std::pair<int64_t, decltype(make())>> made;
    for (const auto& [made_key, words] : made) {
        if (made_key == key) {
            return words;
        }
    }
    made.emplace_back(key, make());
    return made.back().second;
}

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

/// One compute function of `count` if-blocks in a row, each of which reads and writes the value
/// the ones before it left.
std::string IfBlocksModule(size_t count) {
    std::string text = R"(@group(0) @binding(0) var<storage, read_write> data : array<u32>;

@compute @workgroup_size(1)
fn main() {
  var x = data[0];
)";
    for (size_t i = 0; i < count; i++) {
        const std::string k = std::to_string(i % 97);
        text += "  if (x > " + k + "u) {\n    x = x * 3u + " + k + "u;\n  }\n";
    }
    text += "  data[0] = x;\n}\n";
    return text;
}

const std::vector<uint32_t>& IfBlocksWords(size_t count) {
    return Memoized(static_cast<int64_t>(count), [&] { return WordsOf(IfBlocksModule(count)); });
}

const std::vector<uint32_t>& SmallFunctionsWords() {
    static const std::vector<uint32_t> words =
        WordsOf(kest::bench::GenerateSmallFunctionsModule(kest::bench::kSmallFunctionCount));
    return words;
}

/// The LongChains module: a compute function whose pointer to a private word goes through
/// `links` access chains without indices, and `uses` loads and stores through the last one.
std::vector<uint32_t> LongChainsWords(size_t links, size_t uses) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%uint_1 = OpConstant %uint 1
%ptr = OpTypePointer Private %uint
%var = OpVariable %ptr Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
%p0 = OpAccessChain %ptr %var
)";
    for (size_t i = 1; i < links; i++) {
        text +=
            "%p" + std::to_string(i) + " = OpAccessChain %ptr %p" + std::to_string(i - 1) + "\n";
    }
    const std::string last = "%p" + std::to_string(links - 1);
    for (size_t i = 0; i < uses; i++) {
        const std::string n = std::to_string(i);
        text += "%v" + n + " = OpLoad %uint " + last + "\n";
        text += "%w" + n + " = OpIAdd %uint %v" + n + " %uint_1\n";
        text += "OpStore " + last + " %w" + n + "\n";
    }
    text += "OpReturn\nOpFunctionEnd\n";
    return Assembled(text, "LongChains");
}

const std::vector<uint32_t>& LongChainsWords() {
    static const std::vector<uint32_t> words = LongChainsWords(4000, 16000);
    return words;
}

const std::vector<uint32_t>& NestedWords(size_t levels) {
    return Memoized(static_cast<int64_t>(levels), [&] {
        return Assembled(kest::spirv::reader::test::NestedArraysAssembly(static_cast<int>(levels)),
                         "Nested");
    });
}

const std::vector<uint32_t>& SharedStructsWords(int levels, int more = 0) {
    return Memoized(levels * 100000 + more, [&] {
        return Assembled(kest::spirv::reader::test::SharedStructsAssembly(levels, more),
                         "SharedStructs");
    });
}

const std::vector<uint32_t>& WideStructWords() {
    static const std::vector<uint32_t> words =
        Assembled(kest::spirv::reader::test::WideStructAssembly(16383, 60), "WideStruct");
    return words;
}

const std::vector<uint32_t>& DecoratedMembersWords() {
    static const std::vector<uint32_t> words =
        Assembled(kest::spirv::reader::test::DecoratedMembersAssembly(16383), "DecoratedMembers");
    return words;
}

/// The forward-pointer modules, each with its ids, its cycle and its bound.
struct ForwardPointerShape {
    const char* label;
    bool colliding;
    bool cycle;
    /// The header's bound: as assembled when 0, else this.
    uint32_t bound;
};
constexpr uint32_t kIdBoundLimit = 0x3FFFFF;
constexpr ForwardPointerShape kForwardPointerShapes[] = {
    {"colliding", true, false, 0},
    {"colliding, cycle", true, true, 0},
    {"scattered", false, false, 0},
    {"scattered, cycle", false, true, 0},
    {"colliding, bound at the limit", true, false, kIdBoundLimit},
    {"scattered below the limit", false, false, kIdBoundLimit},
    {"scattered below the limit, cycle", false, true, kIdBoundLimit},
};

const std::vector<uint32_t>& ForwardPointersWords(size_t shape_index) {
    return Memoized(static_cast<int64_t>(shape_index), [&] {
        namespace test = kest::spirv::reader::test;
        const ForwardPointerShape& shape = kForwardPointerShapes[shape_index];
        constexpr uint32_t kCount = 42043;
        // Scattered over as wide a range as the colliding ones, or below the limit.
        const std::vector<uint32_t> ids =
            shape.colliding ? test::CollidingIds(kCount)
                            : test::ScatteredIds(kCount, shape.bound != 0 ? 1u << 21 : 1u << 31);
        std::vector<uint32_t> words =
            Assembled(test::ForwardPointersAssembly(ids, 65533, shape.cycle), "ForwardPointers");
        if (shape.bound != 0) {
            words[3] = shape.bound;
        }
        return words;
    });
}

/// 2^`log2_count` equal arrays and the unknown extension, valid or not.
const std::vector<uint32_t>& EqualTypesWords(int64_t log2_count, bool invalid) {
    return Memoized(log2_count * 2 + (invalid ? 1 : 0), [&] {
        return kest::bench::EqualTypesModule(kest::bench::EqualTypes::kArrays,
                                             size_t{1} << log2_count, invalid, true);
    });
}

const std::vector<uint32_t>& NamesPastTheBoundWords(bool equal_names_first) {
    return Memoized(equal_names_first ? 1 : 0, [&] {
        namespace test = kest::spirv::reader::test;
        const uint32_t equal_names = equal_names_first ? 4096 : 0;
        std::vector<uint32_t> words =
            Assembled(test::NamesPastTheBoundAssembly(test::CollidingIds(42043), equal_names),
                      "NamesPastTheBound");
        words[3] = test::kFirstEquallyNamedId + equal_names;
        return words;
    });
}

/// DeepValuesAssembly of `count` values of kind `kind`, the index of a DeepValues.
const std::vector<uint32_t>& DeepValuesWords(int64_t kind, int64_t count) {
    return Memoized(kind * 1000000 + count, [&] {
        return Assembled(
            kest::spirv::reader::test::DeepValuesAssembly(
                static_cast<kest::spirv::reader::test::DeepValues>(kind), static_cast<int>(count)),
            "DeepValues");
    });
}

/// The product shapes of the header, at a count `n`.
const std::vector<uint32_t>& ProductWords(int64_t product, int64_t n) {
    return Memoized(product * 1000000 + n, [&] {
        namespace test = kest::spirv::reader::test;
        const int count = static_cast<int>(n);
        std::string assembly;
        switch (product) {
            case 0:
                assembly = test::LongNameAssembly(std::string(1024, 'n'), count);
                break;
            case 1:
                assembly = test::LongNameAssembly(std::string(200000, 'n'), count);
                break;
            case 2:
                assembly = test::WideStructAssembly(count, 60);
                break;
            case 3:
                assembly = test::LiteralIndicesAssembly(5, count);
                break;
            case 4:
                assembly = test::EqualMemberNamesAssembly(count);
                break;
            case 5:
                assembly = test::ReusedAccessChainAssembly(60, count);
                break;
            case 6:
                assembly = test::EntryPointsAssembly(count - 1, true);
                break;
            case 7:
                assembly = test::EntryPointsAssembly(count - 1, false);
                break;
            default:
                assembly = test::DecoratedMembersAssembly(count, true);
                break;
        }
        return Assembled(assembly, "Product");
    });
}

void KestRead(benchmark::State& state, const std::vector<uint32_t>& words) {
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    for (auto _ : state) {
        kest::Program program = kest::spirv::reader::Read(words);
        if (!program.IsValid()) {
            state.SkipWithError(program.Diagnostics().Str().c_str());
            return;
        }
        benchmark::DoNotOptimize(program);
    }
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// What the reader asks of SPIRV-Tools before it reads a single instruction itself.
void SpirvTools(benchmark::State& state, const std::vector<uint32_t>& words) {
    for (auto _ : state) {
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        spvtools::ValidatorOptions options;
        options.SetFriendlyNames(false);
        if (!tools.Validate(words.data(), words.size(), options)) {
            state.SkipWithError("the words do not validate");
            return;
        }
        std::unique_ptr<spvtools::opt::IRContext> context =
            spvtools::BuildModule(SPV_ENV_VULKAN_1_1, nullptr, words.data(), words.size());
        if (!context) {
            state.SkipWithError("the optimizer's module is not built");
            return;
        }
        benchmark::DoNotOptimize(context->get_constant_mgr());
        benchmark::DoNotOptimize(context->get_type_mgr());
        benchmark::DoNotOptimize(context->get_decoration_mgr());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// The reader on words it refuses.
void KestRefuse(benchmark::State& state, const std::vector<uint32_t>& words) {
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    for (auto _ : state) {
        kest::Program program = kest::spirv::reader::Read(words);
        if (program.IsValid()) {
            state.SkipWithError("the words are not refused");
            return;
        }
        benchmark::DoNotOptimize(program);
    }
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// The reader on words it reads or refuses, labelled with which.
void KestReadOrRefuse(benchmark::State& state, const std::vector<uint32_t>& words) {
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    bool valid = false;
    for (auto _ : state) {
        kest::Program program = kest::spirv::reader::Read(words);
        valid = program.IsValid();
        benchmark::DoNotOptimize(program);
    }
    state.SetLabel(valid ? "read" : "refused");
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// The writers of a program read from SPIR-V, in the order of WriteDeepValues' last argument.
enum class Writer { kHlsl, kSpirv, kSpirvFromIR, kWgsl };

/// The bytes that `writer` makes of `program`, 0 on failure.
size_t Written(const kest::Program& program, Writer writer) {
    switch (writer) {
        case Writer::kHlsl: {
            auto hlsl = kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
            return hlsl == kest::Success ? hlsl->hlsl.size() : 0;
        }
        case Writer::kSpirv:
        case Writer::kSpirvFromIR: {
            kest::spirv::writer::Options options;
            options.use_kest_ir = writer == Writer::kSpirvFromIR;
            auto spirv = kest::spirv::writer::Generate(program, options);
            return spirv == kest::Success ? spirv->spirv.size() * sizeof(uint32_t) : 0;
        }
        case Writer::kWgsl: {
            auto wgsl = kest::wgsl::writer::Generate(program);
            return wgsl == kest::Success ? wgsl->wgsl.size() : 0;
        }
    }
    return 0;
}

/// `writer` on the program read from `words`, which is read once, before the timing.
void KestWrite(benchmark::State& state, const std::vector<uint32_t>& words, Writer writer) {
    const kest::Program program = kest::spirv::reader::Read(words);
    if (!program.IsValid()) {
        state.SkipWithError(program.Diagnostics().Str().c_str());
        return;
    }
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    for (auto _ : state) {
        if (Written(program, writer) == 0) {
            state.SkipWithError("the program is not written");
            return;
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// SPIRV-Tools' parse of the words into instructions, handed to no one.
void SpirvParse(benchmark::State& state, const std::vector<uint32_t>& words) {
    spvtools::Context context(SPV_ENV_VULKAN_1_1);
    for (auto _ : state) {
        if (spvBinaryParse(context.CContext(), nullptr, words.data(), words.size(), nullptr,
                           nullptr, nullptr) != SPV_SUCCESS) {
            state.SkipWithError("the words do not parse");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// SPIRV-Tools' validation alone, with spirv-val's default options.
void SpirvVal(benchmark::State& state, const std::vector<uint32_t>& words) {
    for (auto _ : state) {
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        if (!tools.Validate(words.data(), words.size(), spvtools::ValidatorOptions())) {
            state.SkipWithError("the words do not validate");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

void BM_KestReadFlock(benchmark::State& state) {
    KestRead(state, FlockWords());
}
void BM_SpirvToolsFlock(benchmark::State& state) {
    SpirvTools(state, FlockWords());
}
void BM_KestReadDense(benchmark::State& state) {
    KestRead(state, DenseWords());
}
void BM_SpirvToolsDense(benchmark::State& state) {
    SpirvTools(state, DenseWords());
}
void BM_KestReadIfBlocks(benchmark::State& state) {
    KestRead(state, IfBlocksWords(static_cast<size_t>(state.range(0))));
}
void BM_SpirvToolsIfBlocks(benchmark::State& state) {
    SpirvTools(state, IfBlocksWords(static_cast<size_t>(state.range(0))));
}
void BM_KestReadSmallFunctions(benchmark::State& state) {
    KestRead(state, SmallFunctionsWords());
}
void BM_SpirvToolsSmallFunctions(benchmark::State& state) {
    SpirvTools(state, SmallFunctionsWords());
}
void BM_KestReadLongChains(benchmark::State& state) {
    KestRead(state, LongChainsWords());
}
void BM_SpirvToolsLongChains(benchmark::State& state) {
    SpirvTools(state, LongChainsWords());
}
void BM_SpirvValLongChains(benchmark::State& state) {
    SpirvVal(state, LongChainsWords());
}
void BM_KestRefuseNested(benchmark::State& state) {
    KestRefuse(state, NestedWords(static_cast<size_t>(state.range(0))));
}
void BM_SpirvParseNested(benchmark::State& state) {
    SpirvParse(state, NestedWords(static_cast<size_t>(state.range(0))));
}

void BM_KestReadSharedStructs(benchmark::State& state) {
    KestRead(state, SharedStructsWords(static_cast<int>(state.range(0))));
}
void BM_SpirvValSharedStructs(benchmark::State& state) {
    SpirvVal(state, SharedStructsWords(static_cast<int>(state.range(0))));
}
void BM_KestRefuseSharedStructs(benchmark::State& state) {
    KestRefuse(state, SharedStructsWords(static_cast<int>(state.range(0))));
}
void BM_SpirvParseSharedStructs(benchmark::State& state) {
    SpirvParse(state, SharedStructsWords(static_cast<int>(state.range(0))));
}
void BM_KestRefuseSharedStructsAndMore(benchmark::State& state) {
    KestRefuse(state, SharedStructsWords(16, static_cast<int>(state.range(0))));
}
void BM_SpirvParseSharedStructsAndMore(benchmark::State& state) {
    SpirvParse(state, SharedStructsWords(16, static_cast<int>(state.range(0))));
}
void BM_KestReadWideStruct(benchmark::State& state) {
    KestRead(state, WideStructWords());
}
void BM_SpirvToolsWideStruct(benchmark::State& state) {
    SpirvTools(state, WideStructWords());
}
void BM_KestReadDecoratedMembers(benchmark::State& state) {
    KestRead(state, DecoratedMembersWords());
}
void BM_SpirvToolsDecoratedMembers(benchmark::State& state) {
    SpirvTools(state, DecoratedMembersWords());
}
void BM_KestRefuseForwardPointers(benchmark::State& state) {
    const auto shape = static_cast<size_t>(state.range(0));
    state.SetLabel(kForwardPointerShapes[shape].label);
    KestRefuse(state, ForwardPointersWords(shape));
}
void BM_SpirvParseForwardPointers(benchmark::State& state) {
    const auto shape = static_cast<size_t>(state.range(0));
    state.SetLabel(kForwardPointerShapes[shape].label);
    SpirvParse(state, ForwardPointersWords(shape));
}

void BM_KestReadDeepValues(benchmark::State& state) {
    KestReadOrRefuse(state, DeepValuesWords(state.range(0), state.range(1)));
}
void BM_SpirvParseDeepValues(benchmark::State& state) {
    SpirvParse(state, DeepValuesWords(state.range(0), state.range(1)));
}
void BM_KestWriteDeepValues(benchmark::State& state) {
    KestWrite(state, DeepValuesWords(state.range(0), state.range(1)),
              static_cast<Writer>(state.range(2)));
}

void BM_KestReadProduct(benchmark::State& state) {
    KestReadOrRefuse(state, ProductWords(state.range(0), state.range(1)));
}
void BM_KestWriteProduct(benchmark::State& state) {
    KestWrite(state, ProductWords(state.range(0), state.range(1)),
              static_cast<Writer>(state.range(2)));
}

void BM_KestReadEqualTypes(benchmark::State& state) {
    KestRead(state, EqualTypesWords(state.range(0), false));
}
void BM_KestRefuseEqualTypes(benchmark::State& state) {
    KestRefuse(state, EqualTypesWords(state.range(0), true));
}
void BM_SpirvParseEqualTypes(benchmark::State& state) {
    SpirvParse(state, EqualTypesWords(state.range(0), false));
}
void BM_KestRefuseNamesPastTheBound(benchmark::State& state) {
    KestRefuse(state, NamesPastTheBoundWords(state.range(0) != 0));
}
void BM_SpirvParseNamesPastTheBound(benchmark::State& state) {
    SpirvParse(state, NamesPastTheBoundWords(state.range(0) != 0));
}

BENCHMARK(BM_KestReadFlock);
BENCHMARK(BM_SpirvToolsFlock);
BENCHMARK(BM_KestReadDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestReadIfBlocks)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsIfBlocks)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestReadSmallFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsSmallFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestReadLongChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsLongChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvValLongChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestRefuseNested)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpirvParseNested)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KestReadSharedStructs)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvValSharedStructs)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestRefuseSharedStructs)->Arg(24)->Arg(28)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpirvParseSharedStructs)->Arg(24)->Arg(28)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KestRefuseSharedStructsAndMore)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpirvParseSharedStructsAndMore)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KestReadWideStruct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsWideStruct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestReadDecoratedMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvToolsDecoratedMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestRefuseForwardPointers)
    ->DenseRange(0, std::size(kForwardPointerShapes) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvParseForwardPointers)
    ->DenseRange(0, std::size(kForwardPointerShapes) - 1)
    ->Unit(benchmark::kMillisecond);
/// The kinds of DeepValues with the counts of each that are read, then those that are refused.
void DeepValuesRead(benchmark::internal::Benchmark* benchmark) {
    for (const int64_t kind : {0, 1, 3, 4}) {
        benchmark->Args({kind, 500})->Args({kind, 1000});
    }
    benchmark->Args({2, 250})->Args({2, 500});
}
void DeepValuesRefused(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({0, 32500})->Args({0, 65000});
    benchmark->Args({1, 21500})->Args({1, 43000});
    benchmark->Args({2, 21500})->Args({2, 43000});
    benchmark->Args({3, 8000})->Args({3, 16000});
    benchmark->Args({4, 43500})->Args({4, 87000});
}
void DeepValuesWritten(benchmark::internal::Benchmark* benchmark) {
    for (const int64_t writer : {0, 1, 2, 3}) {
        for (const int64_t kind : {0, 1, 3, 4}) {
            benchmark->Args({kind, 500, writer})->Args({kind, 1000, writer});
        }
        benchmark->Args({2, 250, writer})->Args({2, 500, writer});
    }
}

BENCHMARK(BM_KestReadDeepValues)
    ->Apply(DeepValuesRead)
    ->Apply(DeepValuesRefused)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvParseDeepValues)->Apply(DeepValuesRefused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestWriteDeepValues)->Apply(DeepValuesWritten)->Unit(benchmark::kMillisecond);
/// Each product shape of the header at N and 2N.
void Products(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({0, 500})->Args({0, 1000});
    benchmark->Args({1, 10000})->Args({1, 20000});
    benchmark->Args({2, 8000})->Args({2, 16000});
    benchmark->Args({3, 2000})->Args({3, 4000});
    benchmark->Args({4, 6000})->Args({4, 12000});
    benchmark->Args({5, 250})->Args({5, 500});
    benchmark->Args({5, 20000})->Args({5, 40000});
    benchmark->Args({6, 900})->Args({6, 1800});
    benchmark->Args({6, 6500})->Args({6, 13000});
    benchmark->Args({7, 800})->Args({7, 1600});
    benchmark->Args({7, 8000})->Args({7, 16000});
    benchmark->Args({8, 1024})->Args({8, 2047});
    benchmark->Args({8, 8192})->Args({8, 16383});
}
/// The product shapes the reader reads, on each writer.
void ProductsWritten(benchmark::internal::Benchmark* benchmark) {
    for (const int64_t writer : {0, 1, 2, 3}) {
        benchmark->Args({0, 500, writer})->Args({0, 1000, writer});
        benchmark->Args({2, 8000, writer})->Args({2, 16000, writer});
        benchmark->Args({3, 2000, writer})->Args({3, 4000, writer});
        benchmark->Args({4, 6000, writer})->Args({4, 12000, writer});
        benchmark->Args({5, 250, writer})->Args({5, 500, writer});
        benchmark->Args({6, 900, writer})->Args({6, 1800, writer});
        benchmark->Args({7, 800, writer})->Args({7, 1600, writer});
        benchmark->Args({8, 1024, writer})->Args({8, 2047, writer});
    }
}
BENCHMARK(BM_KestReadProduct)->Apply(Products)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestWriteProduct)->Apply(ProductsWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestReadEqualTypes)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestRefuseEqualTypes)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvParseEqualTypes)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestRefuseNamesPastTheBound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpirvParseNamesPastTheBound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef KEST_BENCH_HAVE_GLSLANG

// --- What the reader makes, written again --------------------------------------------------------

/// The WGSL that the reader makes of glslang's SPIR-V of the dense module in GLSL with
/// `functions` functions, made once for each count.
const std::string& DenseGlslWgsl(int64_t functions) {
    return Memoized(functions, [&] {
        static kest::bench::GlslangProcess process;
        std::string error;
        const std::vector<uint32_t> words = kest::bench::GlslangCompile(
            kest::bench::GenerateDenseGlsl(static_cast<size_t>(functions)), &error);
        const kest::Program program = kest::spirv::reader::Read(words);
        auto wgsl = program.IsValid() ? kest::wgsl::writer::Generate(program)
                                      : kest::Failure{program.Diagnostics()};
        if (words.empty() || wgsl != kest::Success) {
            std::fprintf(stderr, "the dense module in GLSL is not read: %s\n", error.c_str());
            std::abort();
        }
        return wgsl->wgsl;
    });
}

/// The roads of BM_KestWriteDenseGlsl, with their labels.
constexpr struct {
    const char* label;
    Writer writer;
} kWriterRoads[] = {
    {"SPIR-V AST", Writer::kSpirv},
    {"SPIR-V IR", Writer::kSpirvFromIR},
    {"HLSL", Writer::kHlsl},
};

/// Range 0: the functions of the dense module in GLSL; range 1: the road, in kWriterRoads. The
/// reader's WGSL of it is parsed, given the default of its override and written, as a pipeline
/// would have it written. glslang passes every argument as a pointer into function memory, and
/// each function is called along one set of access paths: direct variable access makes one
/// variant of each, which takes its place, so the time and the memory grow with the functions.
void BM_KestWriteDenseGlsl(benchmark::State& state) {
    const std::string& wgsl = DenseGlslWgsl(state.range(0));
    const kest::Source::File file("dense.wgsl", wgsl);
    const vorn::bench::PeakHeap peak;
    size_t written = 0;
    for (auto _ : state) {
        const kest::Program program = kest::wgsl::reader::Parse(&file);
        kest::ast::transform::DataMap inputs;
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        kest::ast::transform::DataMap outputs;
        std::optional<kest::Program> substituted =
            kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs);
        written =
            Written(substituted ? *substituted : program, kWriterRoads[state.range(1)].writer);
        if (written == 0) {
            state.SkipWithError("the reader's WGSL is not written");
            return;
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.counters["wgsl_MB"] = static_cast<double>(wgsl.size()) / 1e6;
    state.counters["written_MB"] = static_cast<double>(written) / 1e6;
    state.SetLabel(kWriterRoads[state.range(1)].label);
}
// The 5,000 functions of the issue and half as many.
BENCHMARK(BM_KestWriteDenseGlsl)
    ->ArgsProduct({{2500, 5000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#endif  // KEST_BENCH_HAVE_GLSLANG

}  // namespace

BENCHMARK_MAIN();
