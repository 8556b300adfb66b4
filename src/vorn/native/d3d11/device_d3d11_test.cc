// Tests of the Direct3D 11 backend over the stand-in, through the C functions: discovery,
// serials, buffers and textures read back byte for byte, copies between 2D and 3D textures,
// clears, occlusion query resolves and device removal.

#include "vorn/native/d3d11/device_d3d11.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "vorn/native/adapter.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/d3d/test_glslang_limits_d3d.h"
#include "vorn/native/d3d/test_spelled_types_d3d.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/physical_device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/d3d11/render_pipeline_d3d11.h"
#include "vorn/native/d3d11/test_device_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/inlined_size_pipelines_for_testing.h"
#include "vorn/native/instance.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/queue.h"
#include "vorn/native/test_pointer_parameters.h"
#include "vorn/native/workgroup_zeroing_pipelines_for_testing.h"

namespace vorn::native::d3d11 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::HasSubstr;

constexpr uint32_t kRowPitch = 256;

class D3D11DeviceTest : public D3D11DeviceTestBase {
  protected:
    // Writes `texels` (tightly packed RGBA8 rows) into a region of the texture.
    // The texels of the region, tightly packed, through a copy with rows of 256 bytes.
    std::vector<uint8_t> ReadTexels(WGPUTexture texture, WGPUOrigin3D origin, WGPUExtent3D size) {
        const uint64_t buffer_size = uint64_t{kRowPitch} * size.height * size.depthOrArrayLayers;
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = texture;
        source.origin = origin;
        source.aspect = WGPUTextureAspect_All;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.bytesPerRow = kRowPitch;
        destination.layout.rowsPerImage = size.height;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
        Submit(encoder);
        std::vector<uint8_t> rows = ReadBack(buffer, buffer_size);
        wgpuBufferRelease(buffer);
        return testing_utils::TightlyPacked(rows, kRowPitch, uint64_t{size.width} * 4,
                                            uint64_t{size.height} * size.depthOrArrayLayers);
    }

    void CopyTexture(WGPUTexture from,
                     WGPUOrigin3D from_origin,
                     WGPUTexture to,
                     WGPUOrigin3D to_origin,
                     WGPUExtent3D size) {
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = from;
        source.origin = from_origin;
        source.aspect = WGPUTextureAspect_All;
        WGPUImageCopyTexture destination = {};
        destination.texture = to;
        destination.origin = to_origin;
        destination.aspect = WGPUTextureAspect_All;
        wgpuCommandEncoderCopyTextureToTexture(encoder, &source, &destination, &size);
        Submit(encoder);
    }
};

constexpr char kFullScreenTriangle[] = R"(
@vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
    var corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[index], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

std::vector<uint8_t> Sequence(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST_F(D3D11DeviceTest, TheAdapterIsTheStandInsOnDirect3D11) {
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(adapter_, &properties);
    EXPECT_EQ(properties.backendType, WGPUBackendType_D3D11);
    EXPECT_EQ(properties.vendorID, 0x1414u);
    wgpuAdapterPropertiesFreeMembers(properties);
    // The adapter's own limits, before the frontend puts them in tiers; the per-stage counts are
    // then capped at what the frontend's bindings hold (12 uniform buffers, 8 storage buffers).
    // Feature level 11.1 gives 64 UAV slots.
    const WGPULimits& limits = GetDevice()->GetPhysicalDevice()->GetLimits().v1;
    EXPECT_EQ(GetDevice()->GetUAVSlotCount(), 64u);
    EXPECT_EQ(limits.maxUniformBuffersPerShaderStage, 12u);
    EXPECT_EQ(limits.maxStorageBuffersPerShaderStage, 8u);
    EXPECT_EQ(limits.maxTextureDimension3D, 2048u);
    EXPECT_EQ(limits.maxDynamicUniformBuffersPerPipelineLayout, 13u);
}

TEST(D3D11Discovery, OnlyARequestNamingDirect3D11FindsIt) {
    standin::CheckedRuntime runtime;
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter any = testing_utils::RequestAdapter(instance, nullptr);
    ASSERT_NE(any, nullptr);
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(any, &properties);
    EXPECT_NE(properties.backendType, WGPUBackendType_D3D11);
    wgpuAdapterPropertiesFreeMembers(properties);
    wgpuAdapterRelease(any);
    wgpuInstanceRelease(instance);
}

// The stand-in's adapter at feature level 11.0, which only a compatibility-mode request finds.
WGPUAdapter RequestFeatureLevel11_0Adapter(standin::CheckedRuntime& runtime,
                                           WGPUInstance instance) {
    runtime->UpdateSettings(
        [](standin::Settings* settings) { settings->adapters[0].feature_level = 0xb000; });
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D11;
    options.compatibilityMode = true;
    return testing_utils::RequestAdapter(instance, &options);
}

TEST(D3D11Discovery, FeatureLevel11_0HasEightUAVSlotsAndOnlyCompatibility) {
    standin::CheckedRuntime runtime;
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter adapter = RequestFeatureLevel11_0Adapter(runtime, instance);
    // A request for the core level does not find it.
    WGPURequestAdapterOptions core = {};
    core.backendType = WGPUBackendType_D3D11;
    EXPECT_EQ(testing_utils::RequestAdapter(instance, &core), nullptr);
    ASSERT_NE(adapter, nullptr);
    auto* physical_device =
        static_cast<PhysicalDevice*>(reinterpret_cast<AdapterBase*>(adapter)->GetPhysicalDevice());
    EXPECT_EQ(physical_device->GetUAVSlotCount(), 8u);
    EXPECT_EQ(physical_device->GetLimits().v1.maxStorageBuffersPerShaderStage, 2u);
    EXPECT_EQ(physical_device->GetLimits().v1.maxStorageTexturesPerShaderStage, 2u);
    EXPECT_EQ(physical_device->GetLimits().v1.maxDynamicStorageBuffersPerPipelineLayout, 2u);
    EXPECT_FALSE(physical_device->SupportsFeatureLevel(FeatureLevel::Core));
    EXPECT_TRUE(physical_device->SupportsFeatureLevel(FeatureLevel::Compatibility));
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

// The multi-planar formats are offered only where video textures are shared across APIs: from
// shared-resource tier 2.
TEST(D3D11Discovery, MultiPlanarFormatsNeedSharedResourceTier2) {
    for (int32_t tier : {0, 1, 2, 3}) {
        SCOPED_TRACE(tier);
        standin::CheckedRuntime runtime;
        runtime->UpdateSettings([&](standin::Settings* settings) {
            settings->adapters[0].shared_resource_tier = tier;
        });
        WGPUInstance instance = testing_utils::CreateTestInstance();
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(wgpuAdapterHasFeature(adapter, WGPUFeatureName_VornMultiPlanarFormats),
                  tier >= 2);
        EXPECT_EQ(wgpuAdapterHasFeature(adapter, WGPUFeatureName_MultiPlanarFormatP010), tier >= 2);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

TEST(D3D11DebugLayer, StoredMessagesBecomeAnErrorOfFiveLinesAndACount) {
    standin::CheckedRuntime runtime;
    runtime->GetCallLog().SetEnabled(true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(
        BackendValidationLevel::Partial);
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D11;
    WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
    ASSERT_NE(adapter, nullptr);
    EXPECT_THAT(runtime->GetCallLog().Take(),
                testing::Contains(HasSubstr("D3D11CreateDevice(driver 0, flags 0x2")));
    testing_utils::CallbackRecorder recorder;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
    descriptor.deviceLostUserdata = &recorder;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    ASSERT_NE(device, nullptr);

    ComPtr<ID3D11InfoQueue> info_queue;
    auto* d3d11_device = static_cast<Device*>(reinterpret_cast<DeviceBase*>(device));
    ASSERT_EQ(d3d11_device->GetD3D11Device()->QueryInterface(IID_PPV_ARGS(&info_queue)), S_OK);
    // Informational messages and the two identifiers the filter denies are never stored.
    info_queue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_INFO,
                           static_cast<D3D11_MESSAGE_ID>(1), "informational");
    info_queue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                           static_cast<D3D11_MESSAGE_ID>(55), "hidden");
    for (int index = 0; index < 7; ++index) {
        info_queue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                               static_cast<D3D11_MESSAGE_ID>(100 + index),
                               ("message " + std::to_string(index)).c_str());
    }
    EXPECT_EQ(info_queue->GetNumStoredMessagesAllowedByRetrievalFilter(), 7u);
    wgpuDeviceTick(device);
    ASSERT_EQ(recorder.lost.size(), 1u);
    const std::string& message = recorder.lost[0].message;
    EXPECT_THAT(message, HasSubstr("The D3D11 debug layer reported uncaught errors."));
    for (const char* line : {"message 0 (100)", "message 4 (104)", "2 messages silenced"}) {
        EXPECT_THAT(message, HasSubstr(line));
    }
    EXPECT_THAT(message, testing::Not(HasSubstr("message 5 (105)")));
    EXPECT_EQ(info_queue->GetNumStoredMessages(), 0u);

    info_queue.Reset();
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

// Outside the checked runtime the backend alone decides: its validation makes devices with the
// debug layer, and with it the stand-in's checks; at level Disabled the device runs as a release
// build, and the same wrong use leaves nothing.
TEST(D3D11DebugLayer, ValidationTurnsTheStandInsChecksOnAndDisabledLeavesThemOff) {
    for (BackendValidationLevel level :
         {BackendValidationLevel::Disabled, BackendValidationLevel::Partial}) {
        SCOPED_TRACE(static_cast<int>(level));
        standin::ScopedRuntime runtime;
        WGPUInstance instance = testing_utils::CreateTestInstance();
        reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(level);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        WGPUDeviceDescriptor descriptor = {};
        WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
        ASSERT_NE(device, nullptr);
        ID3D11Device* d3d11_device =
            static_cast<Device*>(reinterpret_cast<DeviceBase*>(device))->GetD3D11Device();
        ComPtr<ID3D11DeviceContext> context;
        d3d11_device->GetImmediateContext(&context);
        context->Draw(3, 0);
        std::vector<std::string> expected;
        if (level != BackendValidationLevel::Disabled) {
            expected.push_back(
                "invalid draw: ID3D11DeviceContext::Draw: no vertex shader is bound");
            // Taken here, so that the backend does not read it as an uncaught error.
            ComPtr<ID3D11InfoQueue> info_queue;
            ASSERT_EQ(d3d11_device->QueryInterface(IID_PPV_ARGS(&info_queue)), S_OK);
            info_queue->ClearStoredMessages();
        }
        EXPECT_EQ(runtime->GetFindings().Take(), expected);
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

TEST(D3D11RenderPipeline, ColourAttachmentsMustStayBelowTheUAVRegisters) {
    standin::CheckedRuntime runtime;
    // Feature level 11.0: 8 output-merger slots shared by colour attachments and UAVs.
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter adapter = RequestFeatureLevel11_0Adapter(runtime, instance);
    ASSERT_NE(adapter, nullptr);
    WGPUSupportedLimits supported = {};
    ASSERT_TRUE(wgpuAdapterGetLimits(adapter, &supported));
    WGPURequiredLimits required = {};
    required.limits = supported.limits;
    testing_utils::CallbackRecorder recorder;
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.requiredLimits = &required;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &device_descriptor);
    ASSERT_NE(device, nullptr);
    wgpuDeviceSetUncapturedErrorCallback(device, &testing_utils::CallbackRecorder::OnUncaptured,
                                         &recorder);

    // Two storage buffers of the compute stage take UAV registers 7 and 6.
    WGPUBindGroupLayoutEntry entries[2] = {};
    for (uint32_t binding = 0; binding < 2; ++binding) {
        entries[binding].binding = binding;
        entries[binding].visibility = WGPUShaderStage_Compute;
        entries[binding].buffer.type = WGPUBufferBindingType_Storage;
    }
    WGPUBindGroupLayoutDescriptor group_descriptor = {};
    group_descriptor.entryCount = 2;
    group_descriptor.entries = entries;
    WGPUBindGroupLayout group = wgpuDeviceCreateBindGroupLayout(device, &group_descriptor);
    WGPUPipelineLayoutDescriptor layout_descriptor = {};
    layout_descriptor.bindGroupLayoutCount = 1;
    layout_descriptor.bindGroupLayouts = &group;
    WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(device, &layout_descriptor);

    // Compatibility mode wants one write mask for all targets, so the shader writes them all.
    std::string code = std::string(kFullScreenTriangle) + R"(
struct Outputs {
    @location(0) o0 : f32, @location(1) o1 : f32, @location(2) o2 : f32, @location(3) o3 : f32,
    @location(4) o4 : f32, @location(5) o5 : f32, @location(6) o6 : f32,
}
@fragment fn fs6() -> Outputs { return Outputs(); }
)";
    WGPUShaderModule module = CreateShaderModule(device, code.c_str());
    for (uint32_t target_count : {6u, 7u}) {
        SCOPED_TRACE(target_count);
        std::vector<WGPUColorTargetState> targets(target_count, WGPUColorTargetState{});
        for (WGPUColorTargetState& target : targets) {
            target.format = WGPUTextureFormat_R8Unorm;
            target.writeMask = WGPUColorWriteMask_All;
        }
        WGPUFragmentState fragment = {};
        fragment.module = module;
        fragment.entryPoint = "fs6";
        fragment.targetCount = targets.size();
        fragment.targets = targets.data();
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = "vs";
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        descriptor.fragment = &fragment;
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device, &descriptor);
        wgpuDeviceTick(device);
        if (target_count == 6) {
            EXPECT_TRUE(recorder.uncaptured.empty());
        } else {
            ASSERT_EQ(recorder.uncaptured.size(), 1u);
            EXPECT_THAT(recorder.uncaptured[0].message,
                        HasSubstr("The pipeline uses up to color attachment 7, but there are only "
                                  "6 remaining slots because the pipeline uses 2 UAVs"));
        }
        recorder.uncaptured.clear();
        wgpuRenderPipelineRelease(pipeline);
    }
    wgpuShaderModuleRelease(module);
    wgpuPipelineLayoutRelease(layout);
    wgpuBindGroupLayoutRelease(group);
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

TEST(D3D11Discovery, WithoutTheRuntimeThereIsNoAdapter) {
    standin::CheckedRuntime runtime;
    runtime->SetLibraryAbsent("d3d11.dll", true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D11;
    EXPECT_EQ(testing_utils::RequestAdapter(instance, &options), nullptr);
    wgpuInstanceRelease(instance);
}

TEST_F(D3D11DeviceTest, ATickWithoutWorkSignalsNothing) {
    QueueBase* queue = GetDevice()->GetQueue();
    wgpuDeviceTick(device_);
    const ExecutionSerial submitted = queue->GetLastSubmittedSerial();
    wgpuDeviceTick(device_);
    EXPECT_EQ(queue->GetLastSubmittedSerial(), submitted);
    // A queue write marks the immediate context, so the next tick closes a serial.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 16);
    const uint32_t word = 7;
    wgpuQueueWriteBuffer(queue_, buffer, 0, &word, sizeof(word));
    wgpuDeviceTick(device_);
    EXPECT_EQ(queue->GetLastSubmittedSerial(), submitted + 1);
    ASSERT_TRUE(GetDevice()->WaitForSerial(submitted + 1).IsSuccess());
    EXPECT_EQ(queue->GetCompletedSerial(), submitted + 1);
    wgpuBufferRelease(buffer);
}

TEST_F(D3D11DeviceTest, BuffersAllocateAlignedSizesAndTheirNativeBuffers) {
    const struct {
        const char* name;
        WGPUBufferUsageFlags usage;
        uint64_t size;
        uint64_t allocated;
        bool constant;
        bool non_constant;
    } kCases[] = {
        {"a 1-byte uniform buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, 1, 256, true,
         false},
        {"a uniform vertex buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_Vertex, 16, 256, true,
         true},
        {"a 5-byte storage buffer", WGPUBufferUsage_Storage, 5, 8, false, true},
        {"a 3-byte vertex buffer", WGPUBufferUsage_Vertex, 3, 4, false, true},
        {"a 4-byte indirect buffer", WGPUBufferUsage_Indirect, 4, 12, false, true},
        {"a readback buffer", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 6, 6, false, true},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUBuffer handle = CreateBuffer(test.usage, test.size);
        auto* buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(handle));
        EXPECT_EQ(buffer->GetAllocatedSize(), test.allocated);
        EXPECT_EQ(buffer->GetD3D11ConstantBuffer() != nullptr, test.constant);
        EXPECT_EQ(buffer->GetD3D11NonConstantBuffer() != nullptr, test.non_constant);
        wgpuBufferRelease(handle);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(D3D11DeviceTest, PipelineLayoutsGiveEveryBindingItsRegister) {
    auto entry = [](uint32_t binding) {
        WGPUBindGroupLayoutEntry e = {};
        e.binding = binding;
        e.visibility = WGPUShaderStage_Compute;
        return e;
    };
    std::vector<WGPUBindGroupLayoutEntry> group0(4, WGPUBindGroupLayoutEntry{});
    group0[0] = entry(0);
    group0[0].buffer.type = WGPUBufferBindingType_Uniform;
    group0[1] = entry(1);
    group0[1].sampler.type = WGPUSamplerBindingType_Filtering;
    group0[2] = entry(2);
    group0[2].texture.sampleType = WGPUTextureSampleType_Float;
    group0[2].texture.viewDimension = WGPUTextureViewDimension_2D;
    group0[3] = entry(3);
    group0[3].buffer.type = WGPUBufferBindingType_Storage;
    std::vector<WGPUBindGroupLayoutEntry> group2(3, WGPUBindGroupLayoutEntry{});
    group2[0] = entry(0);
    group2[0].buffer.type = WGPUBufferBindingType_Uniform;
    group2[1] = entry(1);
    group2[1].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    group2[1].storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    group2[1].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    group2[2] = entry(2);
    group2[2].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
    auto make_layout = [&](const std::vector<WGPUBindGroupLayoutEntry>& entries) {
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        return wgpuDeviceCreateBindGroupLayout(device_, &descriptor);
    };
    WGPUBindGroupLayout layouts[3] = {make_layout(group0), make_layout({}), make_layout(group2)};
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 3;
    descriptor.bindGroupLayouts = layouts;
    WGPUPipelineLayout handle = wgpuDeviceCreatePipelineLayout(device_, &descriptor);
    ASSERT_TRUE(TakeErrors().empty());
    auto* layout = static_cast<PipelineLayout*>(reinterpret_cast<PipelineLayoutBase*>(handle));
    // By binding number: the layout orders its bindings densely with buffers first.
    auto register_of = [&](uint32_t group, uint32_t binding) {
        BindingIndex index = layout->GetBindGroupLayout(group)->GetBindingIndex(binding);
        return layout->GetBindingIndexInfo()[group][index];
    };
    // Constant buffers, samplers and views count from 0 across the groups; UAVs down from 64.
    EXPECT_EQ(register_of(0, 0), 0u);
    EXPECT_EQ(register_of(0, 1), 0u);
    EXPECT_EQ(register_of(0, 2), 0u);
    EXPECT_EQ(register_of(0, 3), 63u);
    EXPECT_EQ(register_of(2, 0), 1u);
    EXPECT_EQ(register_of(2, 1), 62u);
    EXPECT_EQ(register_of(2, 2), 1u);
    EXPECT_EQ(layout->GetUAVBindGroups().to_string(), "0101");
    EXPECT_EQ(layout->GetFreeUAVSlotCount(), 62u);
    EXPECT_EQ(layout->GetTotalUAVSlotCount(), 64u);
    wgpuPipelineLayoutRelease(handle);
    for (WGPUBindGroupLayout bind_group_layout : layouts) {
        wgpuBindGroupLayoutRelease(bind_group_layout);
    }
}

TEST_F(D3D11DeviceTest, WrittenAndCopiedBytesReadBackByteForByte) {
    constexpr uint64_t kSize = 64;
    // A uniform buffer keeps a constant-buffer twin, which the copies must keep in step.
    WGPUBuffer source = CreateBuffer(
        WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc | WGPUBufferUsage_Uniform, kSize);
    WGPUBuffer middle = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, kSize);
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, kSize);

    std::vector<uint8_t> data = Sequence(20, 101);
    wgpuQueueWriteBuffer(queue_, source, 12, data.data(), data.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 12, middle, 36, 20);
    wgpuCommandEncoderClearBuffer(encoder, middle, 0, 8);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, middle, 0, readback, 4, 60);
    Submit(encoder);

    std::vector<uint8_t> expected(kSize, 0);
    for (size_t index = 0; index < data.size(); ++index) {
        expected[4 + 36 + index] = data[index];
    }
    EXPECT_EQ(ReadBack(readback, kSize), expected);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuBufferRelease(readback);
    wgpuBufferRelease(middle);
    wgpuBufferRelease(source);
}

TEST_F(D3D11DeviceTest, TexelsReadBackAndNeverWrittenOnesAreZero) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1},
                                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    // Only a 2×2 region is written: the rest of the level reads as zero.
    std::vector<uint8_t> texels = Sequence(2 * 2 * 4, 1);
    WriteTexels(texture, {1, 2, 0}, {2, 2, 1}, texels);
    std::vector<uint8_t> expected(4 * 4 * 4, 0);
    for (uint32_t y = 0; y < 2; ++y) {
        std::memcpy(&expected[((2 + y) * 4 + 1) * 4], &texels[y * 8], 8);
    }
    EXPECT_EQ(ReadTexels(texture, {0, 0, 0}, {4, 4, 1}), expected);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(texture);
}

TEST_F(D3D11DeviceTest, CopiesBetween2DLayersAnd3DSlices) {
    const WGPUTextureUsageFlags kUsage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
    WGPUTexture layers = CreateTexture(WGPUTextureDimension_2D, {4, 4, 3}, kUsage);
    WGPUTexture volume = CreateTexture(WGPUTextureDimension_3D, {4, 4, 4}, kUsage);
    WGPUTexture back = CreateTexture(WGPUTextureDimension_2D, {4, 4, 2}, kUsage);
    std::vector<uint8_t> texels = Sequence(4 * 4 * 4 * 3, 0);
    WriteTexels(layers, {0, 0, 0}, {4, 4, 3}, texels);

    // Layers 1 and 2 go to slices 2 and 3; slices 0 and 1 stay zero.
    CopyTexture(layers, {0, 0, 1}, volume, {0, 0, 2}, {4, 4, 2});
    std::vector<uint8_t> expected(4 * 4 * 4 * 4, 0);
    std::memcpy(&expected[2 * 64], &texels[1 * 64], 2 * 64);
    EXPECT_EQ(ReadTexels(volume, {0, 0, 0}, {4, 4, 4}), expected);

    // And back: slices 2 and 3 of a 2×2 corner into both layers.
    CopyTexture(volume, {2, 2, 2}, back, {0, 0, 0}, {2, 2, 2});
    std::vector<uint8_t> corner = ReadTexels(back, {0, 0, 0}, {2, 2, 2});
    std::vector<uint8_t> expected_corner;
    for (uint32_t layer = 1; layer <= 2; ++layer) {
        for (uint32_t y = 2; y < 4; ++y) {
            const uint8_t* row = &texels[(layer * 16 + y * 4 + 2) * 4];
            expected_corner.insert(expected_corner.end(), row, row + 8);
        }
    }
    EXPECT_EQ(corner, expected_corner);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(back);
    wgpuTextureRelease(volume);
    wgpuTextureRelease(layers);
}

TEST_F(D3D11DeviceTest, ARenderPassClearsItsAttachment) {
    WGPUTexture texture =
        CreateTexture(WGPUTextureDimension_2D, {4, 4, 1},
                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    ClearColorAttachment(texture, {1.0, 0.0, 1.0, 1.0});

    EXPECT_EQ(ReadTexels(texture, {0, 0, 0}, {4, 4, 1}),
              testing_utils::RepeatedTexel({255, 0, 255, 255}, 16));
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(texture);
}

// A pass on a volume draws into its attachment's depth slice, and a later pass of the same view
// into another slice; every other slice keeps what was written. Volumes are attachments only
// where the unsafe APIs are allowed.
class D3D11VolumeAttachmentTest : public D3D11DeviceTest {
  protected:
    D3D11VolumeAttachmentTest() { unsafe_instance_ = true; }
};

TEST_F(D3D11VolumeAttachmentTest, APassOnAVolumeDrawsIntoItsDepthSlice) {
    WGPUTexture volume = CreateTexture(
        WGPUTextureDimension_3D, {4, 4, 6},
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    std::vector<uint8_t> expected;
    for (uint8_t slice = 0; slice < 6; ++slice) {
        expected.insert(expected.end(), 4 * 4 * 4, static_cast<uint8_t>(10 * (slice + 1)));
    }
    WriteTexels(volume, {0, 0, 0}, {4, 4, 6}, expected);
    WGPUTextureView view = wgpuTextureCreateView(volume, nullptr);
    struct Case {
        uint32_t slice;
        WGPUColor color;
        std::vector<uint8_t> texel;
    };
    const Case cases[] = {{3, {0.0, 1.0, 0.0, 1.0}, {0, 255, 0, 255}},
                          {5, {1.0, 0.0, 0.0, 1.0}, {255, 0, 0, 255}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.slice);
        RunEmptyPass(view, WGPULoadOp_Clear, test.color, test.slice);
        for (uint32_t texel = 0; texel < 16; ++texel) {
            std::copy(test.texel.begin(), test.texel.end(),
                      expected.begin() + (test.slice * 16 + texel) * 4);
        }
        std::vector<uint8_t> texels = ReadTexels(volume, {0, 0, 0}, {4, 4, 6});
        ASSERT_EQ(texels.size(), expected.size());
        for (uint32_t slice = 0; slice < 6; ++slice) {
            EXPECT_EQ(std::vector<uint8_t>(texels.begin() + slice * 64,
                                           texels.begin() + (slice + 1) * 64),
                      std::vector<uint8_t>(expected.begin() + slice * 64,
                                           expected.begin() + (slice + 1) * 64))
                << "slice " << slice;
        }
    }
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(volume);
}

// Volumes start with the testing fill here. A pass into one slice of a never-written level counts
// the whole level as written: its other slices are zeroed before the pass, and a load of the
// drawn slice reads zero too.
class D3D11VolumeLazyClearTest : public D3D11VolumeAttachmentTest {
  protected:
    D3D11VolumeLazyClearTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
    }
};

TEST_F(D3D11VolumeLazyClearTest, TheOtherSlicesOfAPassIntoOneAreZero) {
    struct Case {
        WGPULoadOp load;
        std::vector<uint8_t> drawn;
    };
    const Case cases[] = {{WGPULoadOp_Clear, {0, 0, 255, 255}}, {WGPULoadOp_Load, {0, 0, 0, 0}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.load);
        WGPUTexture volume =
            CreateTexture(WGPUTextureDimension_3D, {4, 4, 6},
                          WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
        WGPUTextureView view = wgpuTextureCreateView(volume, nullptr);
        RunEmptyPass(view, test.load, {0.0, 0.0, 1.0, 1.0}, 3);
        std::vector<uint8_t> texels = ReadTexels(volume, {0, 0, 0}, {4, 4, 6});
        ASSERT_EQ(texels.size(), 6u * 64u);
        for (uint32_t slice = 0; slice < 6; ++slice) {
            EXPECT_EQ(std::vector<uint8_t>(texels.begin() + slice * 64,
                                           texels.begin() + (slice + 1) * 64),
                      testing_utils::RepeatedTexel(
                          slice == 3 ? test.drawn : std::vector<uint8_t>{0, 0, 0, 0}, 16))
                << "slice " << slice;
        }
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(volume);
    }
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
}

// The clear of a volume's mip covers all of its slices: with the testing clear on creation and
// no lazy clear after it, every slice of every mip reads back the testing value.
class D3D11CreationClearTest : public D3D11DeviceTest {
  protected:
    D3D11CreationClearTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
        disabled_toggles_ = {"lazy_clear_resource_on_first_use"};
    }
};

TEST_F(D3D11CreationClearTest, ClearsOfAVolumeCoverEverySliceOfTheMip) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.dimension = WGPUTextureDimension_3D;
    descriptor.size = {4, 4, 6};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    // Renderable, so cleared through render-target views, though not an attachment.
    descriptor.usage = WGPUTextureUsage_CopySrc;
    descriptor.mipLevelCount = 2;
    descriptor.sampleCount = 1;
    WGPUTexture volume = wgpuDeviceCreateTexture(device_, &descriptor);
    struct Case {
        uint32_t mip;
        WGPUExtent3D size;
    };
    for (const Case& test : {Case{0, {4, 4, 6}}, Case{1, {2, 2, 3}}}) {
        SCOPED_TRACE(test.mip);
        const uint64_t buffer_size =
            uint64_t{kRowPitch} * test.size.height * test.size.depthOrArrayLayers;
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = volume;
        source.mipLevel = test.mip;
        source.aspect = WGPUTextureAspect_All;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.bytesPerRow = kRowPitch;
        destination.layout.rowsPerImage = test.size.height;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &test.size);
        Submit(encoder);
        std::vector<uint8_t> rows = ReadBack(buffer, buffer_size);
        ASSERT_EQ(rows.size(), buffer_size);
        for (uint32_t slice = 0; slice < test.size.depthOrArrayLayers; ++slice) {
            for (uint32_t y = 0; y < test.size.height; ++y) {
                const uint8_t* row = rows.data() + (slice * test.size.height + y) * kRowPitch;
                EXPECT_EQ(std::vector<uint8_t>(row, row + test.size.width * 4),
                          std::vector<uint8_t>(test.size.width * 4, 255))
                    << "slice " << slice << ", row " << y;
            }
        }
        wgpuBufferRelease(buffer);
    }
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    wgpuTextureRelease(volume);
}

WGPURenderPipeline CreateFullScreenPipeline(WGPUDevice device,
                                            const WGPUColorTargetState* targets,
                                            size_t target_count) {
    WGPUShaderModule module = CreateShaderModule(device, kFullScreenTriangle);
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = target_count;
    fragment.targets = targets;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device, &descriptor);
    wgpuShaderModuleRelease(module);
    return pipeline;
}

TEST_F(D3D11DeviceTest, ADestinationAlphaSourceFactorReadsOneWithoutAlpha) {
    WGPUBlendState blend = {};
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_DstAlpha, WGPUBlendFactor_DstAlpha};
    blend.alpha = {WGPUBlendOperation_Subtract, WGPUBlendFactor_Src, WGPUBlendFactor_One};
    const struct {
        WGPUTextureFormat format;
        D3D11_BLEND source;
    } kCases[] = {{WGPUTextureFormat_RGBA8Unorm, D3D11_BLEND_DEST_ALPHA},
                  {WGPUTextureFormat_RG8Unorm, D3D11_BLEND_ONE}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.format);
        WGPUColorTargetState target = {};
        target.format = test.format;
        target.blend = &blend;
        target.writeMask = WGPUColorWriteMask_Red;
        WGPURenderPipeline handle = CreateFullScreenPipeline(device_, &target, 1);
        ASSERT_NE(handle, nullptr);
        D3D11_BLEND_DESC desc = MakeBlendDesc(reinterpret_cast<RenderPipelineBase*>(handle));
        EXPECT_TRUE(desc.IndependentBlendEnable);
        EXPECT_TRUE(desc.RenderTarget[0].BlendEnable);
        EXPECT_EQ(desc.RenderTarget[0].SrcBlend, test.source);
        // The destination factor and the alpha factors are never changed.
        EXPECT_EQ(desc.RenderTarget[0].DestBlend, D3D11_BLEND_DEST_ALPHA);
        EXPECT_EQ(desc.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(desc.RenderTarget[0].BlendOpAlpha, D3D11_BLEND_OP_SUBTRACT);
        EXPECT_EQ(desc.RenderTarget[0].RenderTargetWriteMask, 1u);
        // Slots without a target keep the defaults.
        EXPECT_FALSE(desc.RenderTarget[1].BlendEnable);
        EXPECT_EQ(desc.RenderTarget[1].RenderTargetWriteMask, 0xFu);
        wgpuRenderPipelineRelease(handle);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(D3D11DeviceTest, OcclusionQueriesResolveThroughPredicatedClears) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPURenderPipeline pipeline = CreateFullScreenPipeline(device_, &target, 1);
    ASSERT_NE(pipeline, nullptr);

    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_Occlusion;
    query_descriptor.count = 3;
    WGPUQuerySet queries = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUTexture texture =
        CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = view;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    pass_descriptor.occlusionQuerySet = queries;

    // The resolve goes to the middle of a buffer whose other bytes must stay as written.
    constexpr uint64_t kSize = 512;
    WGPUBuffer resolved = CreateBuffer(
        WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, kSize);
    std::vector<uint8_t> filler(kSize, 0xAA);
    wgpuQueueWriteBuffer(queue_, resolved, 0, filler.data(), filler.size());
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, kSize);

    // Query 0 sees a draw, query 1 none, query 2 is never begun.
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderSetPipeline(pass, pipeline);
    wgpuRenderPassEncoderBeginOcclusionQuery(pass, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEndOcclusionQuery(pass);
    wgpuRenderPassEncoderBeginOcclusionQuery(pass, 1);
    wgpuRenderPassEncoderEndOcclusionQuery(pass);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    wgpuCommandEncoderResolveQuerySet(encoder, queries, 0, 3, resolved, 256);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, readback, 0, kSize);
    runtime_->GetCallLog().Clear();
    Submit(encoder);
    std::vector<std::string> calls = runtime_->GetCallLog().Take();

    std::vector<uint8_t> expected = filler;
    std::fill(expected.begin() + 256, expected.begin() + 256 + 24, 0);
    std::fill(expected.begin() + 256, expected.begin() + 256 + 8, 1);
    EXPECT_EQ(ReadBack(readback, kSize), expected);
    // The clear of query 1's slot ran under its predicate and was suppressed.
    EXPECT_THAT(calls, testing::Contains(HasSubstr("suppressed by predication")));
    EXPECT_TRUE(TakeErrors().empty());

    wgpuBufferRelease(readback);
    wgpuBufferRelease(resolved);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
    wgpuQuerySetRelease(queries);
    wgpuRenderPipelineRelease(pipeline);
}

TEST_F(D3D11DeviceTest, AFailingReadCallbackStillUnmapsTheStagingTexture) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUTexture handle = CreateTexture(WGPUTextureDimension_2D, {4, 4, 2},
                                       WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    auto* texture = static_cast<Texture*>(reinterpret_cast<TextureBase*>(handle));
    ResultOrError<CommandRecordingContext*> context = GetDevice()->GetPendingCommandContext();
    ASSERT_TRUE(context.IsSuccess());
    runtime_->GetCallLog().Clear();
    int calls = 0;
    MaybeError read =
        texture->Read(context.TakeValue(), SubresourceRange(Aspect::Color, 0, 2, 0, 1), {0, 0, 0},
                      {4, 4, 2}, 256, 4, [&](const uint8_t*, uint64_t, uint64_t) -> MaybeError {
                          ++calls;
                          return VORN_INTERNAL_ERROR("refused");
                      });
    EXPECT_TRUE(read.IsError());
    // The first piece fails: the second layer is never mapped, the first is unmapped.
    EXPECT_EQ(calls, 1);
    std::vector<std::string> log = runtime_->GetCallLog().Take();
    const auto maps = std::count_if(log.begin(), log.end(), [](const std::string& call) {
        return call.starts_with("ID3D11DeviceContext::Map(");
    });
    const auto unmaps = std::count_if(log.begin(), log.end(), [](const std::string& call) {
        return call.starts_with("ID3D11DeviceContext::Unmap(");
    });
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(unmaps, 1);
    wgpuTextureRelease(handle);
}

TEST_F(D3D11DeviceTest, EndingAccessCoversTheWorkAlreadyRecorded) {
    WGPUTexture handle = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1},
                                       WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    auto* texture = static_cast<Texture*>(reinterpret_cast<TextureBase*>(handle));
    WriteTexels(handle, {0, 0, 0}, {4, 4, 1}, Sequence(64, 0));
    ASSERT_TRUE(GetDevice()->HasPendingCommands());
    const ExecutionSerial before = GetDevice()->GetQueue()->GetLastSubmittedSerial();
    ResultOrError<ExecutionSerial> serial = texture->EndAccess();
    ASSERT_TRUE(serial.IsSuccess());
    // The write was recorded for the serial after `before`, which ending the access signalled.
    EXPECT_EQ(serial.TakeValue(), before + 1);
    EXPECT_FALSE(GetDevice()->HasPendingCommands());
    // With nothing new recorded, the serial stays.
    ResultOrError<ExecutionSerial> again = texture->EndAccess();
    ASSERT_TRUE(again.IsSuccess());
    EXPECT_EQ(again.TakeValue(), before + 1);
    wgpuTextureRelease(handle);
}

TEST_F(D3D11DeviceTest, SharedFencesImportOnlyWithTheirFeature) {
    WGPUSharedFenceDXGISharedHandleDescriptor shared = {};
    shared.chain.sType = WGPUSType_SharedFenceDXGISharedHandleDescriptor;
    shared.handle = GetDevice()->GetFenceHandle();
    WGPUSharedFenceDescriptor descriptor = {};
    descriptor.nextInChain = &shared.chain;
    WGPUSharedFence refused = wgpuDeviceImportSharedFence(device_, &descriptor);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.uncaptured.size(), 1u);
    EXPECT_THAT(recorder_.uncaptured[0].message, HasSubstr("is not enabled."));
    recorder_.uncaptured.clear();
    EXPECT_TRUE(recorder_.lost.empty());
    wgpuSharedFenceRelease(refused);
    // Shared texture memory is refused the same way, and never loses the device.
    WGPUSharedTextureMemoryDescriptor memory_descriptor = {};
    WGPUSharedTextureMemory memory =
        wgpuDeviceImportSharedTextureMemory(device_, &memory_descriptor);
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_TRUE(recorder_.lost.empty());
    if (memory != nullptr) {
        wgpuSharedTextureMemoryRelease(memory);
    }

    // A device with the feature opens the fence; the caller's handle stays the caller's. The
    // feature is experimental, so its instance allows the unsafe APIs.
    WGPUInstance unsafe =
        testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D11;
    WGPUAdapter unsafe_adapter = testing_utils::RequestAdapter(unsafe, &options);
    ASSERT_NE(unsafe_adapter, nullptr);
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_SharedFenceDXGISharedHandle};
    WGPUDeviceDescriptor device_descriptor = testing_utils::DeviceWithFeatures(features);
    WGPUDevice with_feature = wgpuAdapterCreateDevice(unsafe_adapter, &device_descriptor);
    ASSERT_NE(with_feature, nullptr);
    WGPUSharedFence fence = wgpuDeviceImportSharedFence(with_feature, &descriptor);
    ASSERT_NE(fence, nullptr);
    WGPUSharedFenceExportInfo info = {};
    wgpuSharedFenceExportInfo(fence, &info);
    EXPECT_EQ(info.type, WGPUSharedFenceType_DXGISharedHandle);
    wgpuSharedFenceRelease(fence);
    wgpuDeviceRelease(with_feature);
    wgpuAdapterRelease(unsafe_adapter);
    wgpuInstanceRelease(unsafe);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(D3D11DeviceTest, DeviceRemovalReachesTheLostCallback) {
    runtime_->UpdateSettings([](standin::Settings* settings) { settings->device_removed = true; });
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 16);
    const uint32_t word = 1;
    wgpuQueueWriteBuffer(queue_, buffer, 0, &word, sizeof(word));
    wgpuDeviceTick(device_);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.lost.size(), 1u);
    EXPECT_THAT(recorder_.lost[0].message, HasSubstr("DXGI_ERROR_DEVICE_REMOVED"));
    wgpuBufferRelease(buffer);
}

// The stand-in's FXC takes what the platform's takes, also where glslang, on which it stands,
// would not.
TEST_F(D3D11DeviceTest, ShadersBeyondGlslangsHlslMakePipelines) {
    for (const d3d::GlslangLimitShader& shader : d3d::kGlslangLimitShaders) {
        SCOPED_TRACE(shader.name);
        EXPECT_THAT(d3d::PipelineErrors(device_, shader), ::testing::IsEmpty());
    }
}

// Workgroup variables of many atomics, which the HLSL writer zeroes one atomic at a time and
// counts over the module of the pipeline's entry point, on a device that allows 32768 bytes of
// workgroup memory: the storage limit refuses 512 variables before any shader is written, each
// of 512 entry points makes a pipeline, variables of 8192 atomics in all are zeroed, and two of
// long paths pass the budget of a module this small, an error of the pipeline alone, as does one
// of paths longer still.
TEST_F(D3D11DeviceTest, WorkgroupZeroingIsCountedOverThePipelinesModule) {
    testing_utils::CallbackRecorder recorder;
    WGPUDevice device = testing_utils::CreateDeviceWithWorkgroupStorage(adapter_, 32768, &recorder);
    ASSERT_NE(device, nullptr);
    for (const testing_utils::ZeroingPipelineCase& test : testing_utils::ZeroingPipelineCases(
             32768, testing_utils::WriterZeroingRefusals(/* ir_road */ false))) {
        testing_utils::ExpectZeroingPipeline(device, recorder, test);
    }
    wgpuDeviceRelease(device);
}

// Zero values of arrays, which the HLSL writer prints as a cast of 0 and counts element by
// element, since the compiler builds each: an array of 16,843,009 elements and one past the
// budget's floor are errors of the pipeline alone, before FXC runs; one at the floor is made.
TEST_F(D3D11DeviceTest, ZeroValuesAreCountedOverThePipelinesModule) {
    testing_utils::CallbackRecorder recorder;
    WGPUDevice device = testing_utils::CreateDeviceWithWorkgroupStorage(adapter_, 16384, &recorder);
    ASSERT_NE(device, nullptr);
    testing_utils::ExpectZeroValuePipelines(device, recorder, /* hlsl */ true);
    wgpuDeviceRelease(device);
}

// Entry points that FXC builds with every call copied in, counted by the HLSL writer over the
// pipeline's module: calls that double 17 levels deep and a helper called once more than the
// budget's floor holds are errors of the pipeline alone, before FXC runs; the helper called as
// often as the floor holds is made, and the device lives on.
TEST_F(D3D11DeviceTest, InlinedSizesAreCountedOverThePipelinesModule) {
    testing_utils::ExpectInlinedSizePipelines(
        device_, recorder_, testing_utils::InlinedSizePipelineCases(/* at_the_floor */ true));
}

// Functions that take pointers and are called once, and helpers called for private arrays,
// make compute pipelines: the HLSL writer passes pointers into function and private memory as
// they are, so none of them is copied, and the stand-in's FXC takes the text. So does the SPIR-V
// that glslang makes of the dense module in GLSL, whose functions all take such pointers.
TEST_F(D3D11DeviceTest, PointerParametersMakePipelines) {
    EXPECT_THAT(testing_utils::PointerParameterPipelineErrors(device_), ::testing::IsEmpty());
    EXPECT_TRUE(recorder_.lost.empty());
}

TEST_F(D3D11DeviceTest, TheDenseModuleInGlslMakesAPipeline) {
    SKIP_WITHOUT_GLSLANG();
    EXPECT_THAT(testing_utils::DenseGlslPipelineErrors(device_), ::testing::IsEmpty());
    EXPECT_TRUE(recorder_.lost.empty());
}

// The constants that the HLSL writer would print in full many times are declared once, and make
// pipelines with the stand-in's FXC; the device lives on. (The literal tables are printed as
// before, where glslang, under the stand-in, takes minutes.)
TEST_F(D3D11DeviceTest, RepeatedConstantsMakePipelines) {
    for (const kest::wgsl::test::RepeatedConstantsShape& shape :
         kest::wgsl::test::RepeatedConstantsShapes(/* tables */ false)) {
        SCOPED_TRACE(shape.name);
        const d3d::GlslangLimitShader shader{shape.name, shape.wgsl.c_str(), false};
        EXPECT_THAT(d3d::PipelineErrors(device_, shader), ::testing::IsEmpty());
    }
    EXPECT_TRUE(recorder_.lost.empty());
}

// Deep array types and long structure names at many places, which the HLSL writer names once
// (typedefs, short names), make pipelines with the stand-in's FXC. Buffers whose access functions
// pass their budget are refused at the pipeline, and the device then makes an ordinary one.
TEST_F(D3D11DeviceTest, DeepTypesMakePipelines) {
    EXPECT_THAT(d3d::TypeSpellingPipelineErrors(device_), ::testing::IsEmpty());
    d3d::ExpectAccessBudgetRefusal(device_);
    EXPECT_TRUE(recorder_.lost.empty());
}

}  // namespace
}  // namespace vorn::native::d3d11
