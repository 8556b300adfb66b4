// The corpus's compute shaders on buffers, run on lavapipe with the validation layer twice: once
// as glslang wrote them, once read into WGSL and written again by the SPIR-V writer. The second
// module owes nothing to the first but the reader's translation, so the bytes they leave must be
// the same.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/glslang_corpus_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::reader {
namespace {

using spirv::writer::test::BoundBuffer;
using spirv::writer::test::Lavapipe;
using test::CorpusShader;
using test::kCorpus;

/// `count` words of both signs and of every width: small and large, near zero and near the
/// ends of the range, in an order that differs from one slot to the next.
std::vector<uint32_t> MixedInts(size_t count) {
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; i++) {
        const auto n = static_cast<uint32_t>(i);
        const uint32_t magnitude = (n * 2654435761u) >> (n % 29);
        words[i] = n % 2 == 0 ? magnitude : 0u - magnitude;
    }
    return words;
}

/// The bit patterns of `values`.
std::vector<uint32_t> Floats(std::initializer_list<float> values) {
    std::vector<uint32_t> words;
    for (float value : values) {
        words.push_back(std::bit_cast<uint32_t>(value));
    }
    return words;
}

/// `a` followed by `b`.
std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// One run of a corpus shader: its name, the buffers it is given and how many workgroups run.
/// The words of the first buffer from `unordered_begin` to `unordered_end` depend on the order
/// the invocations run in: they are compared as a set.
struct CorpusRun {
    const char* name;
    std::vector<BoundBuffer> buffers;
    uint32_t groups;
    size_t unordered_begin = 0;
    size_t unordered_end = 0;
};

std::vector<CorpusRun> Runs() {
    // A particle: a position and a velocity of mixed signs, one of them with a negative zero.
    std::vector<uint32_t> particles;
    for (int i = 0; i < 16; i++) {
        const auto f = static_cast<float>(i);
        particles = Concat(
            particles, Floats({f - 7.5f, 0.25f * f, -f, 1.0f, -0.0f, 3.0f - f, 0.125f * f, -2.0f}));
    }
    // std140: a column-major mat4, dt and a count that stops some invocations early; padded to
    // sixteen bytes.
    const std::vector<uint32_t> sim =
        Concat(Concat(Floats({1.0f, 0.5f, -2.0f, 0.0f, -0.25f, 2.0f, 0.0f, 0.0f, 0.0f, 1.5f, -1.0f,
                              0.0f, 3.0f, -4.0f, 0.75f, 1.0f, 0.5f}),
                      {13u}),
               {0u, 0u});
    // Data { vec4 v[4]; ivec4 iv; uvec4 uv; }: v[0] is the shader's input, the rest is
    // overwritten; iv and uv are read before they are written.
    const std::vector<uint32_t> conversions =
        Concat(Concat(Floats({2.5f, -0.75f, -3.0f, 8.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f,
                              9.0f, 9.0f, 9.0f, 9.0f, 9.0f}),
                      {0xfffffff9u, 5u, 0x80000000u, 0x7fffffffu}),
               {0xf0f0f0f0u, 0u, 0x40000001u, 0xffffffffu});
    // Data { uint sum; int low; uint high; uint swapped; uint bits; uint rest[]; }: 64
    // invocations read rest[0..63], their workgroups write rest[64..79].
    const std::vector<uint32_t> atomics =
        Concat({100u, 0x7fffffffu, 0u, 10u, 0u}, Concat(MixedInts(64), std::vector<uint32_t>(16)));
    // Counters { uint count; int total; uint slots[]; }: the count starts at one, so each of the
    // 64 invocations takes one of slots[1..64] and slots[0] only gathers the workgroups' counts;
    // a total below zero tells a signed maximum from an unsigned one.
    const std::vector<uint32_t> counters =
        Concat({1u, 0xfffffffbu, 1000u}, std::vector<uint32_t>(64, 0xdeadbeefu));
    // Out { uint count; uint data[]; }: 32 invocations take a slot each, in any order, of words
    // that all start the same.
    const std::vector<uint32_t> append = Concat({0u}, std::vector<uint32_t>(32, 5u));
    // In { float scale; uint a[]; }, read only: uint(scale) is 2.
    const std::vector<uint32_t> scaled = Concat(Floats({2.75f}), MixedInts(16));
    return {
        {"PlainArraysBesideBufferArrays", {{0, false, MixedInts(20)}}, 1},
        {"AppendBuffer", {{0, false, append}}, 4, 1, 33},
        {"AtomicsInNestedStructures", {{0, false, MixedInts(22)}}, 1},
        {"ReadonlyWriteonlyAndRelaxedMembers",
         {{0, false, std::vector<uint32_t>(20, 0xdeadbeefu)}, {1, false, scaled}},
         2},
        {"ComputeStraightLine", {{0, false, MixedInts(64)}}, 8},
        {"IfElseAndLoops", {{0, false, MixedInts(64)}}, 16},
        {"Switches", {{0, false, MixedInts(64)}}, 16},
        {"PhisFromShortCircuits", {{0, false, MixedInts(64)}}, 16},
        {"GlslStd450AndConversions", {{0, false, conversions}}, 1},
        {"FunctionsWithPointers", {{0, false, Floats({7.0f, -1.5f, 2.25f, -0.0f})}}, 1},
        {"Atomics", {{0, false, counters}}, 4, 3, 67},
        {"AtomicsWithPlainUses", {{0, false, atomics}}, 8},
        {"ComputeMatricesAndStructs", {{0, false, particles}, {1, true, sim}}, 8},
        {"ReturnsFromEveryCaseAndContinueInSwitch", {{0, false, MixedInts(64)}}, 16},
        {"SharedClausesAndBreaksFromNestedIfs", {{0, false, MixedInts(64)}}, 16},
    };
}

/// The corpus's compute shaders left out, and why.
constexpr std::string_view kNotRun[] = {
    // Storage and sampled float images, which the harness does not bind.
    "StorageImageAndBarrier",
    "TexelFetchAndQueries",
};

const CorpusShader* Find(std::string_view name) {
    for (const CorpusShader& shader : kCorpus) {
        if (name == shader.name) {
            return &shader;
        }
    }
    return nullptr;
}

/// `ran`'s words that `run` leaves to the order of the invocations, sorted.
void SortUnordered(const CorpusRun& run, std::vector<BoundBuffer>& ran) {
    std::vector<uint32_t>& words = ran[0].words;
    ASSERT_LE(run.unordered_end, words.size());
    std::sort(words.begin() + static_cast<std::ptrdiff_t>(run.unordered_begin),
              words.begin() + static_cast<std::ptrdiff_t>(run.unordered_end));
}

TEST(GlslangCorpusOnLavapipeTest, EveryComputeShaderIsRunOrLeftOutForAReason) {
    const std::vector<CorpusRun> runs = Runs();
    for (const CorpusShader& shader : kCorpus) {
        if (std::string_view(shader.stage) != "comp") {
            continue;
        }
        const bool run = std::any_of(runs.begin(), runs.end(), [&](const CorpusRun& r) {
            return std::string_view(r.name) == shader.name;
        });
        const bool left_out =
            std::find(std::begin(kNotRun), std::end(kNotRun), shader.name) != std::end(kNotRun);
        EXPECT_NE(run, left_out) << shader.name;
    }
}

TEST(GlslangCorpusOnLavapipeTest, GlslangAndReadModulesGiveTheSameBytes) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    for (const CorpusRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        const CorpusShader* shader = Find(run.name);
        ASSERT_NE(shader, nullptr);
        std::string error;
        const std::vector<uint32_t> glslang = test::CompileGlsl("comp", shader->glsl, &error);
        ASSERT_FALSE(glslang.empty()) << error;
        Program program = Read(glslang);
        const std::string wgsl = test::ToWgsl(program);
        ASSERT_TRUE(program.IsValid()) << wgsl;
        std::vector<BoundBuffer> expected = run.buffers;
        ASSERT_TRUE(lavapipe.Run(glslang, expected, run.groups));
        SortUnordered(run, expected);
        // Both of the writer's roads: each is its own translation of the read program.
        for (const bool use_kest_ir : {false, true}) {
            SCOPED_TRACE(use_kest_ir ? "through the IR" : "through the syntax tree");
            spirv::writer::Options options;
            options.use_kest_ir = use_kest_ir;
            auto written = spirv::writer::Generate(program, options);
            ASSERT_EQ(written, Success) << written.Failure().reason.Str() << "\n" << wgsl;
            std::vector<BoundBuffer> actual = run.buffers;
            ASSERT_TRUE(lavapipe.Run(written->spirv, actual, run.groups)) << wgsl;
            SortUnordered(run, actual);
            for (size_t i = 0; i < expected.size(); i++) {
                EXPECT_EQ(actual[i].words, expected[i].words)
                    << "binding " << expected[i].binding << "\n"
                    << wgsl;
            }
        }
        // Each shader changes its buffer: equal bytes are not equally untouched ones.
        EXPECT_NE(expected[0].words, run.buffers[0].words);
    }
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::reader
