// VulkanGpuTest: the fixture of the tests that run GPU work on lavapipe through the C API and
// read the results back.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_GPU_TEST_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_GPU_TEST_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan::testing {

/// A device with the features `RequiredFeatures` names, and a queue; validation errors of the
/// API and of the Vulkan validation layer fail the test.
class VulkanGpuTest : public VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::vector<WGPUFeatureName> features = RequiredFeatures();
        for (WGPUFeatureName feature : features) {
            if (!wgpuAdapterHasFeature(adapter_.GetHandle(), feature)) {
                GTEST_SKIP() << "the adapter lacks feature " << feature;
            }
        }
        std::vector<const char*> enabled = EnabledToggles();
        std::vector<const char*> disabled = DisabledToggles();
        WGPUVornTogglesDescriptor toggles_descriptor =
            testing_utils::TogglesDescriptor(enabled, disabled);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles_descriptor.chain;
        descriptor.requiredFeatureCount = features.size();
        descriptor.requiredFeatures = features.data();
        vulkan_device = CreateDevice(&descriptor);
        ASSERT_NE(vulkan_device, nullptr);
        device = wgpu::Device(device_);
        queue = device.GetQueue();
    }

    void TearDown() override {
        ExpectNoErrors();
        queue = nullptr;
        device = nullptr;
        VulkanTest::TearDown();
    }

    virtual std::vector<WGPUFeatureName> RequiredFeatures() const { return {}; }
    /// Resources start with non-zero contents, so that a lazy clear that is missed shows.
    virtual std::vector<const char*> EnabledToggles() const {
        return {"nonzero_clear_resources_on_creation_for_testing"};
    }
    virtual std::vector<const char*> DisabledToggles() const { return {}; }

    void ExpectNoErrors() {
        for (const testing_utils::RecordedError& error : callbacks_.uncaptured) {
            ADD_FAILURE() << "uncaptured error: " << error.message;
        }
        callbacks_.uncaptured.clear();
    }

    wgpu::Buffer MakeBuffer(uint64_t size, wgpu::BufferUsage usage) {
        wgpu::BufferDescriptor descriptor;
        descriptor.size = size;
        descriptor.usage = usage;
        return device.CreateBuffer(&descriptor);
    }

    /// A storage buffer (also a copy source and destination) holding `values`.
    template <typename T>
    wgpu::Buffer MakeStorage(const std::vector<T>& values,
                             wgpu::BufferUsage extra = wgpu::BufferUsage::None) {
        return utils::CreateBufferFromData(
            device, values.data(), values.size() * sizeof(T),
            wgpu::BufferUsage::Storage | wgpu::BufferUsage::CopySrc | extra);
    }

    /// A shader module of SPIR-V words.
    wgpu::ShaderModule ModuleFromWords(const std::vector<uint32_t>& words) {
        wgpu::ShaderModuleSPIRVDescriptor spirv;
        spirv.codeSize = static_cast<uint32_t>(words.size());
        spirv.code = words.data();
        wgpu::ShaderModuleDescriptor module_descriptor;
        module_descriptor.nextInChain = &spirv.chain;
        return device.CreateShaderModule(&module_descriptor);
    }

    /// A compute pipeline of the entry point "main" of SPIR-V words, with the default layout.
    wgpu::ComputePipeline PipelineFromWords(const std::vector<uint32_t>& words) {
        wgpu::ComputePipelineDescriptor descriptor;
        descriptor.compute.module = ModuleFromWords(words);
        descriptor.compute.entryPoint = "main";
        return device.CreateComputePipeline(&descriptor);
    }

    wgpu::ComputePipeline MakeComputePipeline(const char* wgsl,
                                              wgpu::PipelineLayout layout = nullptr,
                                              const char* entry_point = "main") {
        wgpu::ComputePipelineDescriptor descriptor;
        descriptor.layout = layout;
        descriptor.compute.module = utils::CreateShaderModule(device, wgsl);
        descriptor.compute.entryPoint = entry_point;
        return device.CreateComputePipeline(&descriptor);
    }

    /// Dispatches `workgroups` workgroups of `pipeline` with binding i of group 0 holding
    /// `buffers[i]` and returns what the buffers hold afterwards.
    std::vector<std::vector<uint32_t>> DispatchWithStorageBuffers(
        wgpu::ComputePipeline pipeline,
        std::vector<std::vector<uint32_t>> buffers,
        uint32_t workgroups) {
        std::vector<wgpu::Buffer> storage;
        std::vector<wgpu::BindGroupEntry> entries;
        for (size_t binding = 0; binding < buffers.size(); ++binding) {
            storage.push_back(MakeStorage(buffers[binding]));
            wgpu::BindGroupEntry entry;
            entry.binding = static_cast<uint32_t>(binding);
            entry.buffer = storage.back();
            entry.size = buffers[binding].size() * 4;
            entries.push_back(entry);
        }
        wgpu::BindGroupDescriptor group_descriptor;
        group_descriptor.layout = pipeline.GetBindGroupLayout(0);
        group_descriptor.entryCount = entries.size();
        group_descriptor.entries = entries.data();
        wgpu::BindGroup group = device.CreateBindGroup(&group_descriptor);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(pipeline);
        pass.SetBindGroup(0, group, 0, nullptr);
        pass.DispatchWorkgroups(workgroups);
        pass.End();
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        for (size_t binding = 0; binding < buffers.size(); ++binding) {
            buffers[binding] = Read<uint32_t>(storage[binding], 0, buffers[binding].size());
        }
        return buffers;
    }

    /// Runs the device until `done` is set; lavapipe on a busy machine may take seconds, so the
    /// wait is bounded by time, not by ticks.
    void WaitFor(const bool& done) { TickUntil(device.Get(), done); }

    /// Copies `size` bytes from `offset` of `buffer` (a copy source) into a mappable buffer,
    /// submits, and returns the bytes once mapped.
    std::vector<uint8_t> ReadBytes(const wgpu::Buffer& buffer, uint64_t offset, uint64_t size) {
        wgpu::Buffer readback =
            MakeBuffer(size, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyBufferToBuffer(buffer, offset, readback, 0, size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        return MapAndRead(readback, size);
    }

    /// Maps a MapRead buffer whose writes are submitted and returns its first `size` bytes.
    std::vector<uint8_t> MapAndRead(const wgpu::Buffer& readback, uint64_t size) {
        struct Mapping {
            bool done = false;
            WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
        } mapping;
        readback.MapAsync(
            wgpu::MapMode::Read, 0, size,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                *static_cast<Mapping*>(userdata) = {true, status};
            },
            &mapping);
        std::vector<uint8_t> bytes(size);
        WaitFor(mapping.done);
        EXPECT_EQ(mapping.status, WGPUBufferMapAsyncStatus_Success);
        if (mapping.done && mapping.status == WGPUBufferMapAsyncStatus_Success) {
            std::memcpy(bytes.data(), readback.GetConstMappedRange(0, size), size);
            readback.Unmap();
        }
        return bytes;
    }

    template <typename T>
    std::vector<T> Read(const wgpu::Buffer& buffer, uint64_t offset, size_t count) {
        std::vector<uint8_t> bytes = ReadBytes(buffer, offset, count * sizeof(T));
        std::vector<T> values(count);
        std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    }

    Device* vulkan_device = nullptr;
    wgpu::Device device;
    wgpu::Queue queue;
};

}  // namespace vorn::native::vulkan::testing

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_GPU_TEST_H_
