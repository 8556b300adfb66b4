// SPIR-V shader modules on the Vulkan backend: compute shaders compiled from GLSL by glslang go
// in through the C API, are read by Kest's SPIR-V reader and written again for Vulkan; their
// dispatches give the expected output, and the same output as the module that Kest's reader
// and writer make of glslang's words, run as it is.

#include <cstdint>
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
    wgpu::ShaderModule ModuleFromWords(const std::vector<uint32_t>& words) {
        wgpu::ShaderModuleSPIRVDescriptor spirv;
        spirv.codeSize = static_cast<uint32_t>(words.size());
        spirv.code = words.data();
        wgpu::ShaderModuleDescriptor module_descriptor;
        module_descriptor.nextInChain = &spirv.chain;
        return device.CreateShaderModule(&module_descriptor);
    }

    wgpu::ComputePipeline PipelineFromWords(const std::vector<uint32_t>& words) {
        wgpu::ComputePipelineDescriptor descriptor;
        descriptor.compute.module = ModuleFromWords(words);
        descriptor.compute.entryPoint = "main";
        return device.CreateComputePipeline(&descriptor);
    }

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
