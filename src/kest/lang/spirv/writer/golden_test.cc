// Whole shaders through the writer: each testdata/NAME.wgsl is written and compared with the
// disassembly in testdata/NAME.spvasm, and the module must pass SPIRV-Tools' validation. The
// compute shaders among them also run on lavapipe, against what the CPU computes for them.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

namespace fs = std::filesystem;

using test::BoundBuffer;
using test::ReadFile;

fs::path TestData() {
    return test::SourceRoot() / "src/kest/lang/spirv/writer/testdata";
}

/// The test data's shaders, in name order.
std::vector<fs::path> Shaders() {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(TestData())) {
        if (entry.path().extension() == ".wgsl") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

/// The words of `path`'s shader as the writer writes it with its default options; empty, after
/// a failure of the test, when it cannot.
std::vector<uint32_t> Write(const fs::path& path) {
    ICECaptureForTesting ice;
    test::ParsedProgram parsed = test::Parse(ReadFile(path), path.filename().string());
    if (!parsed.program.IsValid()) {
        ADD_FAILURE() << parsed.program.Diagnostics().Str();
        return {};
    }
    Result<Output> result = Generate(parsed.program, Options{});
    if (!(result == Success)) {
        ADD_FAILURE() << result.Failure().reason.Str();
        return {};
    }
    return std::move(result->spirv);
}

TEST(GoldenTest, EveryShaderOfTheTestDataFolder) {
    const std::vector<fs::path> inputs = Shaders();
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const fs::path expected_path = fs::path(input).replace_extension(".spvasm");
        SCOPED_TRACE(input.filename().string());
        const std::vector<uint32_t> words = Write(input);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(test::Validate(words), "");
        ASSERT_TRUE(fs::exists(expected_path)) << "no " << expected_path.filename();
        EXPECT_EQ(test::Disassemble(words), ReadFile(expected_path))
            << "in " << expected_path.filename();
    }
}

/// How a compute shader of the test data runs: the buffers it is given, its workgroups, and
/// what its buffers must hold afterwards.
struct ComputeRun {
    std::vector<BoundBuffer> buffers;
    uint32_t groups = 1;
    std::vector<std::vector<uint32_t>> expected;
};

uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}
uint32_t Bits(int32_t v) {
    return static_cast<uint32_t>(v);
}

// buffers.wgsl: 32 invocations scale 64 positions, each position once, and count them.
ComputeRun BuffersRun() {
    constexpr uint32_t kPositions = 64;
    constexpr float kSpeed = 1.5f;
    // Particles: the count, padding to the array's 8-byte alignment, then the positions.
    std::vector<uint32_t> particles = {0xdeadbeefu, 0x5eedu};
    std::vector<uint32_t> expected = {kPositions, 0x5eedu};
    for (uint32_t i = 0; i < kPositions; i++) {
        const float x = static_cast<float>(i) * 0.25f;
        const float y = -static_cast<float>(i);
        particles.insert(particles.end(), {Bits(x), Bits(y)});
        expected.insert(expected.end(), {Bits(x * kSpeed), Bits(y * kSpeed)});
    }
    const std::vector<uint32_t> speed = {Bits(kSpeed), 0, 0, 0};
    return {{{0, false, particles}, {1, true, speed}}, 1, {expected, speed}};
}

// dynamic_index.wgsl: a table and a matrix column picked at run time, or a matrix element.
ComputeRun DynamicIndexRun() {
    const int32_t indices[] = {0, 1, 2, -1, 7, 1};
    const float table[] = {0.5f, 1.5f, 2.5f};
    const float m[2][2] = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    std::vector<uint32_t> input;
    std::vector<uint32_t> expected;
    for (int32_t index : indices) {
        input.push_back(Bits(index));
        expected.push_back(Bits(index == 0 || index == 1 ? table[index] + m[index][1] : m[1][1]));
    }
    const std::vector<uint32_t> poison(input.size(), 0xdeadbeefu);
    return {{{0, false, input}, {1, false, poison}},
            static_cast<uint32_t>(input.size()),
            {input, expected}};
}

// matrix_conversion.wgsl: an f16 matrix's elements, converted to f32 (all exact in f16).
ComputeRun MatrixConversionRun() {
    const std::vector<uint32_t> poison(4, 0xdeadbeefu);
    return {{{0, false, poison}}, 1, {{Bits(0.5f), Bits(-1.25f), Bits(3.0f), Bits(1024.0f)}}};
}

// merge_return.wgsl: each of four invocations steps its value up to 3 or down to 10.
ComputeRun MergeReturnRun() {
    auto clamp_step = [](int32_t x) {
        if (x > 10) {
            return 10;
        }
        return std::max(x, 3);
    };
    const int32_t values[] = {-5, 2, 7, 12};
    std::vector<uint32_t> input;
    std::vector<uint32_t> expected;
    for (int32_t value : values) {
        input.push_back(Bits(value));
        expected.push_back(Bits(clamp_step(value)));
    }
    return {{{0, false, input}}, 1, {expected}};
}

TEST(GoldenTest, ComputeShadersRunAsOnTheCpu) {
    test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    const struct {
        const char* name;
        ComputeRun (*run)();
    } runs[] = {
        {"buffers.wgsl", &BuffersRun},
        {"dynamic_index.wgsl", &DynamicIndexRun},
        {"matrix_conversion.wgsl", &MatrixConversionRun},
        {"merge_return.wgsl", &MergeReturnRun},
    };
    size_t ran = 0;
    size_t not_run = 0;
    for (const fs::path& input : Shaders()) {
        SCOPED_TRACE(input.filename().string());
        if (ReadFile(input).find("@compute") == std::string::npos) {
            continue;
        }
        const auto* found = std::find_if(std::begin(runs), std::end(runs),
                                         [&](const auto& r) { return input.filename() == r.name; });
        ASSERT_NE(found, std::end(runs)) << "every compute shader of the test data runs here";
        const std::vector<uint32_t> words = Write(input);
        ASSERT_FALSE(words.empty());
        if (ReadFile(input).find("enable f16;") != std::string::npos && !lavapipe.HasFloat16()) {
            // The writer declares 16-bit inputs and outputs with f16, which lavapipe lacks.
            std::cout << input.filename().string()
                      << " not run: the device has no f16 with 16-bit storage\n";
            not_run++;
            continue;
        }
        ComputeRun run = found->run();
        ASSERT_TRUE(lavapipe.Run(words, run.buffers, run.groups));
        for (size_t i = 0; i < run.buffers.size(); i++) {
            EXPECT_EQ(run.buffers[i].words, run.expected[i])
                << "binding " << run.buffers[i].binding;
        }
        ran++;
    }
    EXPECT_EQ(ran + not_run, std::size(runs));
    EXPECT_GE(ran, std::size(runs) - 1);
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::writer
