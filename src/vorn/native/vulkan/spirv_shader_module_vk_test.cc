// SPIR-V shader modules on the Vulkan backend: compute shaders compiled from GLSL by glslang go
// in through the C API, are read by Kest's SPIR-V reader and written again for Vulkan; their
// dispatches give the expected output, and the same output as the module that Kest's reader
// and writer make of glslang's words, run as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/glslang_corpus_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

class SpirvShaderModuleTest : public VulkanGpuTest {
  protected:
    /// Runs `pipeline` over one storage buffer at binding 0 that holds `input` at first, and
    /// returns what it holds afterwards.
    std::vector<uint32_t> Run(wgpu::ComputePipeline pipeline,
                              const std::vector<uint32_t>& input,
                              uint32_t workgroups) {
        return DispatchWithStorageBuffers(pipeline, {input}, workgroups)[0];
    }

    static const kest::spirv::reader::test::CorpusShader& Shader(const std::string& name) {
        for (const auto& shader : kest::spirv::reader::test::kCorpus) {
            if (name == shader.name) {
                return shader;
            }
        }
        ADD_FAILURE() << "no corpus shader " << name;
        return kest::spirv::reader::test::kCorpus[0];
    }

    std::vector<uint32_t> Compile(const std::string& name) {
        std::string error;
        const auto& shader = Shader(name);
        std::vector<uint32_t> words =
            kest::spirv::reader::test::CompileGlsl(shader.stage, shader.glsl, &error);
        EXPECT_FALSE(words.empty()) << error;
        return words;
    }
};

TEST_F(SpirvShaderModuleTest, GlslangComputeShaderGivesTheExpectedOutput) {
    if (!kest::spirv::reader::test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    std::vector<uint32_t> words = Compile("ComputeStraightLine");
    ASSERT_FALSE(words.empty());
    std::vector<uint32_t> input(64);
    for (uint32_t i = 0; i < input.size(); i++) {
        input[i] = 1000 + 3 * i;
    }
    wgpu::ComputePipeline pipeline = PipelineFromWords(words);
    ASSERT_NE(pipeline, nullptr);
    std::vector<uint32_t> output = Run(pipeline, input, 8);
    for (uint32_t i = 0; i < input.size(); i++) {
        EXPECT_EQ(output[i], input[i] * 2 + i) << i;
    }
}

// Every compute shader of the corpus that works on one storage buffer, run from glslang's words
// and from the module Kest's reader and writer make of them.
TEST_F(SpirvShaderModuleTest, GlslangAndRewrittenModulesGiveTheSameBytes) {
    if (!kest::spirv::reader::test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    // The shaders of one invocation a workgroup read and write the same words from every
    // workgroup, so they run in one workgroup: more would race and make the bytes depend on
    // the order the workgroups ran in.
    struct Case {
        const char* name;
        uint32_t groups;
    };
    const Case cases[] = {{"ComputeStraightLine", 4},
                          {"IfElseAndLoops", 4},
                          {"Switches", 4},
                          {"PhisFromShortCircuits", 4},
                          {"FunctionsWithPointers", 1},
                          {"GlslStd450AndConversions", 1},
                          {"AtomicsWithPlainUses", 4},
                          {"SharedClausesAndBreaksFromNestedIfs", 4}};
    for (const Case& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        std::vector<uint32_t> words = Compile(name);
        ASSERT_FALSE(words.empty());
        kest::Program program = kest::spirv::reader::Read(words);
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        auto rewritten = kest::spirv::writer::Generate(program, kest::spirv::writer::Options{});
        ASSERT_EQ(rewritten, kest::Success);

        std::vector<uint32_t> input(96);
        for (uint32_t i = 0; i < input.size(); i++) {
            // Small values, some negative as integers, and the bits of a few floats.
            input[i] = i % 5 == 0   ? static_cast<uint32_t>(-static_cast<int32_t>(i))
                       : i % 7 == 0 ? 0x3f800000u + i * 0x10000u
                                    : i * 3 + 1;
        }
        wgpu::ComputePipeline from_glslang = PipelineFromWords(words);
        wgpu::ComputePipeline from_kest = PipelineFromWords(rewritten->spirv);
        ASSERT_NE(from_glslang, nullptr);
        ASSERT_NE(from_kest, nullptr);
        EXPECT_EQ(Run(from_glslang, input, c.groups), Run(from_kest, input, c.groups));
    }
}

// Ordinary compute shaders that mix plain and atomic memory, plain and buffer arrays, and
// read-only and write-only members, from glslang's words through the C API, against what the
// GLSL computes on the CPU.
TEST_F(SpirvShaderModuleTest, CommonComputeShadersGiveTheCpuResults) {
    if (!kest::spirv::reader::test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    auto mixed = [](uint32_t count) {
        std::vector<uint32_t> words(count);
        for (uint32_t i = 0; i < count; i++) {
            words[i] = i % 3 == 0 ? 0u - (i * 977u + 5u) : i * 2654435761u;
        }
        return words;
    };
    auto float_bits = [](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> buffers;
        uint32_t workgroups;
        /// The first buffer after the dispatch, from all the buffers before it.
        std::function<std::vector<uint32_t>(const std::vector<std::vector<uint32_t>>&)> expect;
        /// The words of the first buffer whose order depends on the invocations', compared
        /// sorted.
        size_t unordered_begin = 0;
        size_t unordered_end = 0;
    };
    std::vector<uint32_t> append(33, 5u);
    append[0] = 0u;
    std::vector<uint32_t> scaled = mixed(17);
    scaled[0] = float_bits(2.75f);
    const Case cases[] = {
        {"PlainArraysBesideBufferArrays",
         {mixed(20)},
         1,
         [](const std::vector<std::vector<uint32_t>>& in) {
             // Data { uint hist[4]; uint values[16]; }
             std::vector<uint32_t> d = in[0];
             const uint32_t table[4] = {7u, 0u - 2u, 5u, 11u};
             uint32_t tile[16];
             for (uint32_t i = 0; i < 16; i++) {
                 tile[i] = i * 3u + in[0][4 + i] - table[i % 4];
             }
             for (uint32_t i = 0; i < 16; i++) {
                 d[4 + i] = tile[15 - i];
             }
             d[1] = tile[3];
             d[2] = d[0] + 1u;
             return d;
         }},
        {"AppendBuffer",
         {append},
         4,
         [](const std::vector<std::vector<uint32_t>>& in) {
             // Out { uint count; uint data[]; }: the 32 invocations take slots 0 to 31, each
             // another in every run, of words that all start the same.
             std::vector<uint32_t> o = in[0];
             o[0] = 32u;
             for (uint32_t x = 0; x < 32; x++) {
                 o[1 + x] += x * 3u + 1u;
             }
             return o;
         },
         1,
         33},
        {"AtomicsInNestedStructures",
         {mixed(22)},
         1,
         [](const std::vector<std::vector<uint32_t>>& in) {
             // Data { uint plain; Counter { uint hits; uint last[4]; } counter;
             //        Cell { uint value; uint hits; } cells[8]; }
             std::vector<uint32_t> d = in[0];
             for (uint32_t i = 0; i < 8; i++) {
                 d[1] += 1u;
                 if (i < 4) {
                     d[2 + i] = d[2 + i] * 7u + i;
                 }
                 d[7 + 2 * ((i * 3u) % 8u)] += i + 1u;
                 d[6 + 2 * i] = d[6 + 2 * i] * 2u + i;
             }
             d[0] = d[0] + d[1] * 100u + d[7 + 2 * 5];
             return d;
         }},
        {"ReadonlyWriteonlyAndRelaxedMembers",
         {std::vector<uint32_t>(20, 0xdeadbeefu), scaled},
         2,
         [float_bits](const std::vector<std::vector<uint32_t>>& in) {
             // Out { mat2 m; uint b[]; } from In { float scale; uint a[]; }; uint(2.75) is 2.
             std::vector<uint32_t> out = in[0];
             out[0] = float_bits(2.75f);
             out[1] = 0u;
             out[2] = 0u;
             out[3] = float_bits(2.75f);
             for (uint32_t i = 0; i < 16; i++) {
                 out[4 + i] = in[1][1 + i] * 2u + 2u;
             }
             return out;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> words = Compile(c.name);
        ASSERT_FALSE(words.empty());
        wgpu::ComputePipeline pipeline = PipelineFromWords(words);
        ASSERT_NE(pipeline, nullptr);
        std::vector<uint32_t> actual =
            DispatchWithStorageBuffers(pipeline, c.buffers, c.workgroups)[0];
        std::vector<uint32_t> expected = c.expect(c.buffers);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::vector<uint32_t>* words : {&actual, &expected}) {
            std::sort(words->begin() + static_cast<std::ptrdiff_t>(c.unordered_begin),
                      words->begin() + static_cast<std::ptrdiff_t>(c.unordered_end));
        }
        EXPECT_EQ(actual, expected);
    }
}

// A valid vertex shader of a few words whose output array has 16,777,218 elements: the module
// is refused with the reader's reason, and the device goes on working.
TEST_F(SpirvShaderModuleTest, InterfaceTooLargeForAnyStageIsRefused) {
    std::string error;
    const std::vector<uint32_t> words = kest::spirv::reader::test::Assemble(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %big
               OpDecorate %big Location 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
       %uint = OpTypeInt 32 0
          %n = OpConstant %uint 16777218
        %arr = OpTypeArray %v4float %n
        %ptr = OpTypePointer Output %arr
        %big = OpVariable %ptr Output
       %main = OpFunction %void None %fn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)",
                                                                            &error);
    ASSERT_FALSE(words.empty()) << error;
    wgpu::ShaderModule module = ModuleFromWords(words);
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.uncaptured.size(), 1u);
    EXPECT_NE(callbacks_.uncaptured[0].message.find(
                  "the pipeline outputs of entry point 'main' make more than 256 values"),
              std::string::npos)
        << callbacks_.uncaptured[0].message;
    callbacks_.uncaptured.clear();
    std::vector<uint32_t> compute = Compile("ComputeStraightLine");
    if (!compute.empty()) {
        EXPECT_NE(PipelineFromWords(compute), nullptr);
    }
}

// A render pipeline from glslang's vertex and fragment words: their pipeline inputs, outputs
// and bindings meet as the pipeline asks, with no validation error.
TEST_F(SpirvShaderModuleTest, GlslangVertexAndFragmentShadersMakeARenderPipeline) {
    if (!kest::spirv::reader::test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    std::vector<uint32_t> vertex = Compile("VertexWithPositionAndOutputs");
    std::vector<uint32_t> fragment = Compile("FragmentSampling");
    ASSERT_FALSE(vertex.empty());
    ASSERT_FALSE(fragment.empty());

    wgpu::VertexAttribute attributes[2];
    attributes[0].format = wgpu::VertexFormat::Float32x3;
    attributes[0].offset = 0;
    attributes[0].shaderLocation = 0;
    attributes[1].format = wgpu::VertexFormat::Float32x2;
    attributes[1].offset = 12;
    attributes[1].shaderLocation = 1;
    wgpu::VertexBufferLayout buffer_layout;
    buffer_layout.arrayStride = 20;
    buffer_layout.attributeCount = 2;
    buffer_layout.attributes = attributes;

    wgpu::ColorTargetState target;
    target.format = wgpu::TextureFormat::RGBA8Unorm;
    wgpu::FragmentState fragment_state;
    fragment_state.module = ModuleFromWords(fragment);
    fragment_state.entryPoint = "main";
    fragment_state.targetCount = 1;
    fragment_state.targets = &target;

    wgpu::RenderPipelineDescriptor descriptor;
    descriptor.vertex.module = ModuleFromWords(vertex);
    descriptor.vertex.entryPoint = "main";
    descriptor.vertex.bufferCount = 1;
    descriptor.vertex.buffers = &buffer_layout;
    descriptor.fragment = &fragment_state;
    wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&descriptor);
    EXPECT_NE(pipeline, nullptr);
}

}  // namespace
}  // namespace vorn::native::vulkan
