// Tests of compute pipelines on lavapipe: WGSL compiled by Kest, bound through bind groups and
// dispatched in the device's recording context.

#include "vorn/native/vulkan/compute_pipeline_vk.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

class ComputePipelineTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        ASSERT_NE(device, nullptr);
    }

    WGPUShaderModule Module(const char* code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        return wgpuDeviceCreateShaderModule(device_, &descriptor);
    }

    // A layout of one storage buffer at binding `binding` of group 0.
    WGPUBindGroupLayout StorageLayout(uint32_t binding) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Compute;
        entry.buffer.type = WGPUBufferBindingType_Storage;
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = 1;
        descriptor.entries = &entry;
        return wgpuDeviceCreateBindGroupLayout(device_, &descriptor);
    }

    // Runs the pipeline once over the storage buffer and copies the buffer's `words` words into
    // host memory that the test reads.
    std::vector<uint32_t> DispatchAndReadBack(WGPUComputePipeline pipeline,
                                              WGPUBindGroupLayout layout,
                                              uint32_t binding,
                                              uint32_t words) {
        WGPUBufferDescriptor buffer_descriptor = {};
        buffer_descriptor.size = words * 4;
        buffer_descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc;
        WGPUBuffer storage = wgpuDeviceCreateBuffer(device_, &buffer_descriptor);
        buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        WGPUBuffer readback = wgpuDeviceCreateBuffer(device_, &buffer_descriptor);

        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.buffer = storage;
        entry.size = words * 4;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout;
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        EXPECT_TRUE(callbacks_.uncaptured.empty())
            << (callbacks_.uncaptured.empty() ? "" : callbacks_.uncaptured[0].message);

        auto* vk_pipeline =
            static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
        auto* vk_group = static_cast<BindGroup*>(reinterpret_cast<BindGroupBase*>(group));
        auto* vk_storage = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(storage));
        auto* vk_readback = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(readback));
        const VulkanFunctions& fn = device->GetFunctions();
        CommandRecordingContext* context = device->GetPendingRecordingContext();
        // What the command recorder does for a storage binding and a whole-buffer copy.
        vk_storage->EnsureDataInitialized(context);
        vk_readback->EnsureDataInitializedAsDestination(context, 0, words * 4);
        vk_storage->RecordUsageTransition(context, WGPUBufferUsage_Storage);
        fn.CmdBindPipeline(context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                           vk_pipeline->GetHandle());
        VkDescriptorSet set = vk_group->GetHandle();
        fn.CmdBindDescriptorSets(
            context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
            static_cast<PipelineLayout*>(vk_pipeline->GetLayout())->GetHandle(), 0, 1, &set, 0,
            nullptr);
        fn.CmdDispatch(context->commandBuffer, 1, 1, 1);
        vk_storage->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
        vk_readback->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        VkBufferCopy region = {0, 0, words * 4u};
        fn.CmdCopyBuffer(context->commandBuffer, vk_storage->GetHandle(), vk_readback->GetHandle(),
                         1, &region);
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        wgpuQueueSubmit(queue, 0, nullptr);
        wgpuQueueRelease(queue);

        bool mapped = false;
        wgpuBufferMapAsync(
            readback, WGPUMapMode_Read, 0, words * 4,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                *static_cast<bool*>(userdata) = status == WGPUBufferMapAsyncStatus_Success;
            },
            &mapped);
        testing::TickUntil(device_, mapped);
        std::vector<uint32_t> result(words);
        if (mapped) {
            std::memcpy(result.data(), wgpuBufferGetConstMappedRange(readback, 0, words * 4),
                        words * 4);
        }
        wgpuBindGroupRelease(group);
        wgpuBufferRelease(storage);
        wgpuBufferRelease(readback);
        return result;
    }

    WGPUComputePipeline Pipeline(WGPUShaderModule module, WGPUBindGroupLayout layout) {
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &layout;
        WGPUPipelineLayout pipeline_layout =
            wgpuDeviceCreatePipelineLayout(device_, &layout_descriptor);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.layout = pipeline_layout;
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
        wgpuPipelineLayoutRelease(pipeline_layout);
        return pipeline;
    }

    Device* device = nullptr;
};

TEST_F(ComputePipelineTest, AShaderWritesWhatTheCpuComputes) {
    WGPUShaderModule module = Module(R"(
        @group(0) @binding(3) var<storage, read_write> data : array<u32, 64>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 64u; i++) {
                data[i] = i * 3u + 1u;
            }
        })");
    WGPUBindGroupLayout layout = StorageLayout(3);
    WGPUComputePipeline pipeline = Pipeline(module, layout);
    ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
    auto* vk_pipeline =
        static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
    ASSERT_NE(vk_pipeline->GetHandle(), VK_NULL_HANDLE);

    std::vector<uint32_t> data = DispatchAndReadBack(pipeline, layout, 3, 64);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(data[i], i * 3u + 1u) << i;
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuBindGroupLayoutRelease(layout);
    wgpuShaderModuleRelease(module);
}

TEST_F(ComputePipelineTest, OverridesAreSubstitutedPerPipeline) {
    WGPUShaderModule module = Module(R"(
        override factor : u32 = 2u;
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 16>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 16u; i++) {
                data[i] = i * factor;
            }
        })");
    WGPUBindGroupLayout layout = StorageLayout(0);
    WGPUPipelineLayoutDescriptor layout_descriptor = {};
    layout_descriptor.bindGroupLayoutCount = 1;
    layout_descriptor.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipeline_layout =
        wgpuDeviceCreatePipelineLayout(device_, &layout_descriptor);
    WGPUConstantEntry constant = {};
    constant.key = "factor";
    constant.value = 7;
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = pipeline_layout;
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    descriptor.compute.constantCount = 1;
    descriptor.compute.constants = &constant;
    WGPUComputePipeline seven = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    descriptor.compute.constantCount = 0;
    WGPUComputePipeline two = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;

    std::vector<uint32_t> by_seven = DispatchAndReadBack(seven, layout, 0, 16);
    std::vector<uint32_t> by_two = DispatchAndReadBack(two, layout, 0, 16);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(by_seven[i], i * 7) << i;
        EXPECT_EQ(by_two[i], i * 2) << i;
    }
    wgpuComputePipelineRelease(seven);
    wgpuComputePipelineRelease(two);
    wgpuPipelineLayoutRelease(pipeline_layout);
    wgpuBindGroupLayoutRelease(layout);
    wgpuShaderModuleRelease(module);
}

}  // namespace
}  // namespace vorn::native::vulkan
