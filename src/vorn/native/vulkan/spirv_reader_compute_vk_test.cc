// Compute shaders that glslang writes from ordinary GLSL and HLSL, given to the C API as SPIR-V
// on the Vulkan backend: a workgroup size set by a specialization constant, HLSL's signed
// system values, a barrier over workgroup memory that starts at zero, and a barrier WGSL cannot
// express. Each result is checked against the same computation on the CPU.

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

class SpirvReaderComputeTest : public VulkanGpuTest {
  protected:
    void SetUp() override {
        if (!kest::spirv::reader::test::HaveGlslang()) {
            GTEST_SKIP() << "glslangValidator is not installed";
        }
        VulkanGpuTest::SetUp();
    }

    /// `input`, as many words as `groups` workgroups of 4 invocations cover, each distinct.
    static std::vector<uint32_t> Input(uint32_t groups) {
        std::vector<uint32_t> input(groups * 4);
        for (uint32_t i = 0; i < input.size(); i++) {
            input[i] = 1000u + 37u * i;
        }
        return input;
    }
};

// gl_WorkGroupSize in the body is the size the entry point runs with: the default value of its
// specialization constant. (glslang folds gl_WorkGroupSize.x times a constant into an operation on
// specialization constants, which the reader refuses; through a variable it stays an extraction.)
TEST_F(SpirvReaderComputeTest, WorkgroupSizeOfASpecializationConstant) {
    std::string error;
    const std::vector<uint32_t> words =
        kest::spirv::reader::test::CompileGlsl("comp", R"(#version 450
layout(local_size_x = 4, local_size_x_id = 3) in;
layout(std430, binding = 0) buffer Data { uint v[]; } d;
void main() {
    uint i = gl_GlobalInvocationID.x;
    uint size = gl_WorkGroupSize.x;
    d.v[i] = d.v[i] * 10u + size * 100000u + gl_LocalInvocationID.x;
})",
                                               &error);
    ASSERT_FALSE(words.empty()) << error;
    wgpu::ComputePipeline pipeline = PipelineFromWords(words);
    ASSERT_NE(pipeline, nullptr);
    const std::vector<uint32_t> input = Input(3);
    const std::vector<uint32_t> output = DispatchWithStorageBuffers(pipeline, {input}, 3)[0];
    ASSERT_EQ(output.size(), input.size());
    for (uint32_t i = 0; i < input.size(); i++) {
        EXPECT_EQ(output[i], input[i] * 10u + 4u * 100000u + i % 4u) << i;
    }
}

// HLSL declares its system values as int3 and int; WGSL has them unsigned.
TEST_F(SpirvReaderComputeTest, SignedSystemValuesOfHlsl) {
    std::string error;
    const std::vector<uint32_t> words = kest::spirv::reader::test::CompileHlsl("comp", R"(
RWStructuredBuffer<int> data : register(u0);
[numthreads(4, 1, 1)]
void main(int3 id : SV_DispatchThreadID, int3 group : SV_GroupID, int index : SV_GroupIndex) {
    data[id.x] = data[id.x] - id.x * 3 - group.x * 100 - index * 10000;
})",
                                                                               &error);
    ASSERT_FALSE(words.empty()) << error;
    wgpu::ComputePipeline pipeline = PipelineFromWords(words);
    ASSERT_NE(pipeline, nullptr);
    const std::vector<uint32_t> input = Input(4);
    const std::vector<uint32_t> output = DispatchWithStorageBuffers(pipeline, {input}, 4)[0];
    ASSERT_EQ(output.size(), input.size());
    for (uint32_t i = 0; i < input.size(); i++) {
        const int32_t expected = static_cast<int32_t>(input[i]) - static_cast<int32_t>(i) * 3 -
                                 static_cast<int32_t>(i / 4) * 100 -
                                 static_cast<int32_t>(i % 4) * 10000;
        EXPECT_EQ(static_cast<int32_t>(output[i]), expected) << i;
    }
}

// Workgroup variables with GLSL's null initializer start at zero; one invocation writes a member
// that every invocation of its workgroup reads after the barrier.
TEST_F(SpirvReaderComputeTest, BarrierOverNullInitializedWorkgroupMemory) {
    std::string error;
    const std::vector<uint32_t> words =
        kest::spirv::reader::test::CompileGlsl("comp", R"(#version 450
#extension GL_EXT_null_initializer : enable
layout(local_size_x = 4) in;
struct T { uint untouched; uint seen; };
shared T t = { };
shared uint zero = { };
layout(std430, binding = 0) buffer Data { uint v[]; } d;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (gl_LocalInvocationID.x == 1u) {
        t.seen = d.v[i] + 7u;
    }
    barrier();
    d.v[i] = t.untouched * 1000u + t.seen + zero;
})",
                                               &error);
    ASSERT_FALSE(words.empty()) << error;
    wgpu::ComputePipeline pipeline = PipelineFromWords(words);
    ASSERT_NE(pipeline, nullptr);
    const std::vector<uint32_t> input = Input(3);
    const std::vector<uint32_t> output = DispatchWithStorageBuffers(pipeline, {input}, 3)[0];
    ASSERT_EQ(output.size(), input.size());
    for (uint32_t i = 0; i < input.size(); i++) {
        EXPECT_EQ(output[i], input[i / 4 * 4 + 1] + 7u) << i;
    }
}

// A barrier whose memory scope is the device has no WGSL counterpart: the module is refused
// rather than given a barrier that orders less.
TEST_F(SpirvReaderComputeTest, DeviceScopeBarrierIsRefused) {
    std::string error;
    const std::vector<uint32_t> words =
        kest::spirv::reader::test::CompileGlsl("comp", R"(#version 450
#extension GL_KHR_memory_scope_semantics : require
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { uint v[]; } d;
void main() {
    d.v[gl_GlobalInvocationID.x] = 1u;
    controlBarrier(gl_ScopeWorkgroup, gl_ScopeDevice, gl_StorageSemanticsBuffer,
                   gl_SemanticsAcquireRelease);
})",
                                               &error);
    ASSERT_FALSE(words.empty()) << error;
    wgpu::ShaderModule module = ModuleFromWords(words);
    // Uncaptured errors reach their callback with the next tick.
    wgpuDeviceTick(device.Get());
    bool refused = false;
    for (const auto& recorded : callbacks_.uncaptured) {
        refused = refused || recorded.message.find(
                                 "storageBarrier requires workgroup memory "
                                 "scope") != std::string::npos;
    }
    EXPECT_TRUE(refused);
    callbacks_.uncaptured.clear();
}

}  // namespace
}  // namespace vorn::native::vulkan
