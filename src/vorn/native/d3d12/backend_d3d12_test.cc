// Tests of the Direct3D 12 backend's start-up over the stand-in: the debug layer that each
// validation level turns on, and the PIX runtime that debug markers go through when present.

#include "vorn/native/d3d12/backend_d3d12.h"

#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;

// The calls of the log that start with one of the prefixes, in order.
std::vector<std::string> CallsStartingWith(std::vector<std::string> log,
                                           const std::vector<std::string>& prefixes) {
    std::vector<std::string> calls;
    for (std::string& call : log) {
        for (const std::string& prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                calls.push_back(std::move(call));
                break;
            }
        }
    }
    return calls;
}

TEST(D3D12Backend, EachValidationLevelTurnsOnItsPartOfTheDebugLayer) {
    struct Case {
        BackendValidationLevel level;
        std::vector<std::string> calls;
        bool gpu_based_validation;
    };
    const Case kCases[] = {
        {BackendValidationLevel::Disabled, {}, false},
        {BackendValidationLevel::Partial,
         {"D3D12GetDebugInterface(ID3D12Debug3)", "ID3D12Debug::EnableDebugLayer"},
         false},
        {BackendValidationLevel::Full,
         {"D3D12GetDebugInterface(ID3D12Debug3)", "ID3D12Debug::EnableDebugLayer",
          "ID3D12Debug3::SetEnableGPUBasedValidation(1)"},
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        standin::CheckedRuntime runtime;
        runtime->GetCallLog().SetEnabled(true);
        WGPUInstance instance = testing_utils::CreateTestInstance();
        reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(c.level);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D12;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        std::vector<std::string> log = runtime->GetCallLog().Take();
        EXPECT_EQ(CallsStartingWith(log, {"D3D12GetDebugInterface", "ID3D12Debug"}), c.calls);
        standin::DebugLayerState state = runtime->GetDebugLayerState();
        EXPECT_EQ(state.enabled, !c.calls.empty());
        EXPECT_EQ(state.gpu_based_validation, c.gpu_based_validation);
        // The info queue exists with the debug layer only, and the adapter's filters went in.
        bool filtered = !CallsStartingWith(log, {"ID3D12InfoQueue::PushStorageFilter"}).empty();
        EXPECT_EQ(filtered, state.enabled);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

// A runtime whose debug layer cannot be obtained runs without it: with validation on, the adapter
// is still listed and its device works, with no info queue to filter or read.
TEST(D3D12Backend, WithoutTheDebugLayerValidationRunsWithoutIt) {
    standin::CheckedRuntime runtime;
    runtime->GetCallLog().SetEnabled(true);
    // DXGI_ERROR_SDK_COMPONENT_MISSING, as where the debug layer is not installed.
    runtime->UpdateSettings([](standin::Settings* settings) {
        settings->get_debug_interface_result = static_cast<int32_t>(0x887A002D);
    });
    WGPUInstance instance = testing_utils::CreateTestInstance();
    reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(
        BackendValidationLevel::Full);
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
    ASSERT_NE(adapter, nullptr);
    EXPECT_FALSE(runtime->GetDebugLayerState().enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &device_descriptor);
    ASSERT_NE(device, nullptr);
    WGPUBufferDescriptor descriptor = {};
    descriptor.size = 16;
    descriptor.usage = WGPUBufferUsage_CopyDst;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
    EXPECT_NE(buffer, nullptr);
    wgpuBufferRelease(buffer);
    wgpuDeviceTick(device);
    EXPECT_EQ(CallsStartingWith(runtime->GetCallLog().Take(), {"ID3D12InfoQueue"}),
              std::vector<std::string>{});
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

// A device on an instance whose backend connected with the PIX runtime as the stand-in has it.
class D3D12PixTest : public D3D12DeviceTestBase {
  protected:
    bool HasPixRuntime() { return GetDevice()->GetFunctions()->HasPixRuntime(); }

    WGPUTexture CreateRenderTarget() {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_RenderAttachment;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {4, 4, 1};
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 1;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // Records groups and markers at the top level and in a compute and a render pass, submits
    // them and answers the PIX calls that the submission made.
    std::vector<std::string> SubmitMarkersAndTakePixCalls() {
        WGPUTexture target = CreateRenderTarget();
        WGPUTextureView view = wgpuTextureCreateView(target, nullptr);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        wgpuCommandEncoderPushDebugGroup(encoder, "frame");
        wgpuCommandEncoderInsertDebugMarker(encoder, "start");

        WGPUComputePassEncoder compute = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
        wgpuComputePassEncoderPushDebugGroup(compute, "simulate");
        wgpuComputePassEncoderInsertDebugMarker(compute, "step");
        wgpuComputePassEncoderPopDebugGroup(compute);
        wgpuComputePassEncoderEnd(compute);
        wgpuComputePassEncoderRelease(compute);

        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.loadOp = WGPULoadOp_Clear;
        attachment.storeOp = WGPUStoreOp_Store;
        WGPURenderPassDescriptor pass = {};
        pass.colorAttachmentCount = 1;
        pass.colorAttachments = &attachment;
        WGPURenderPassEncoder render = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
        wgpuRenderPassEncoderPushDebugGroup(render, "draw");
        wgpuRenderPassEncoderInsertDebugMarker(render, "flock");
        wgpuRenderPassEncoderPopDebugGroup(render);
        wgpuRenderPassEncoderEnd(render);
        wgpuRenderPassEncoderRelease(render);

        wgpuCommandEncoderPopDebugGroup(encoder);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        runtime_->GetCallLog().SetEnabled(true);
        runtime_->GetCallLog().Clear();
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(target);
        EXPECT_TRUE(recorder_.uncaptured.empty());
        return CallsStartingWith(runtime_->GetCallLog().Take(), {"PIX"});
    }
};

TEST_F(D3D12PixTest, GroupsAndMarkersOfEncodersAndPassesReachThePixRuntime) {
    ASSERT_TRUE(HasPixRuntime());
    const std::vector<std::string> kExpected = {
        "PIXBeginEventOnCommandList(0xff000000, \"frame\")",
        "PIXSetMarkerOnCommandList(0xff000000, \"start\")",
        "PIXBeginEventOnCommandList(0xff000000, \"simulate\")",
        "PIXSetMarkerOnCommandList(0xff000000, \"step\")",
        "PIXEndEventOnCommandList",
        "PIXBeginEventOnCommandList(0xff000000, \"draw\")",
        "PIXSetMarkerOnCommandList(0xff000000, \"flock\")",
        "PIXEndEventOnCommandList",
        "PIXEndEventOnCommandList",
    };
    EXPECT_EQ(SubmitMarkersAndTakePixCalls(), kExpected);
}

// The runtime made absent, or one of its functions missing, before the backend connects.
class D3D12WithoutPixTest : public D3D12PixTest, public ::testing::WithParamInterface<const char*> {
  protected:
    D3D12WithoutPixTest() {
        if (GetParam() == nullptr) {
            runtime_->SetLibraryAbsent(standin::kPixLibraryName, true);
        } else {
            runtime_->SetEntryPointAbsent(standin::kPixLibraryName, GetParam(), true);
        }
    }
};

TEST_P(D3D12WithoutPixTest, TheBackendConnectsAndMarkersCallNothing) {
    EXPECT_FALSE(HasPixRuntime());
    EXPECT_EQ(SubmitMarkersAndTakePixCalls(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(MissingPieces,
                         D3D12WithoutPixTest,
                         ::testing::Values(nullptr,
                                           "PIXBeginEventOnCommandList",
                                           "PIXEndEventOnCommandList",
                                           "PIXSetMarkerOnCommandList"));

// Outside the checked runtime the backend alone decides: its validation turns the debug layer
// on, and with it the stand-in's checks; at level Disabled the device runs as a release build,
// and the same wrong use leaves nothing.
TEST(D3D12Backend, ValidationTurnsTheStandInsChecksOnAndDisabledLeavesThemOff) {
    for (BackendValidationLevel level :
         {BackendValidationLevel::Disabled, BackendValidationLevel::Partial}) {
        SCOPED_TRACE(static_cast<int>(level));
        standin::ScopedRuntime runtime;
        WGPUInstance instance = testing_utils::CreateTestInstance();
        reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(level);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D12;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        WGPUDeviceDescriptor descriptor = {};
        WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
        ASSERT_NE(device, nullptr);
        ID3D12Device* d3d12_device =
            static_cast<Device*>(reinterpret_cast<DeviceBase*>(device))->GetD3D12Device();
        d3d12_device->CreateConstantBufferView(nullptr, {16});
        std::vector<std::string> expected;
        if (level != BackendValidationLevel::Disabled) {
            expected.push_back(
                "invalid descriptor: ID3D12Device::CreateConstantBufferView: the handle is in no "
                "descriptor heap");
            // Taken here, so that the backend does not read it as an uncaught error.
            ComPtr<ID3D12InfoQueue> info_queue;
            ASSERT_EQ(d3d12_device->QueryInterface(IID_PPV_ARGS(&info_queue)), S_OK);
            info_queue->ClearStoredMessages();
        }
        EXPECT_EQ(runtime->GetFindings().Take(), expected);
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

// A test fixture's device at the instance's default validation level, Disabled: the backend
// turns no debug layer on, yet the fixture's checked runtime forces the stand-in's checks on, so
// a wrong use on the device fails the test that leaves it.
class D3D12WrongUseAtValidationDisabled : public D3D12DeviceTestBase {
  public:
    // The fixture's life as the test framework runs it, around one wrong use.
    void RunWithAWrongUse() {
        SetUp();
        ASSERT_NE(device_, nullptr);
        EXPECT_EQ(reinterpret_cast<InstanceBase*>(instance_)->GetBackendValidationLevel(),
                  BackendValidationLevel::Disabled);
        EXPECT_FALSE(runtime_->GetDebugLayerState().enabled);
        GetDevice()->GetD3D12Device()->CreateConstantBufferView(nullptr, {16});
        TearDown();
    }

  private:
    void TestBody() override {}
};

TEST(D3D12Backend, AFixtureAtValidationDisabledStillFailsOnAFinding) {
    EXPECT_NONFATAL_FAILURE(
        {
            D3D12WrongUseAtValidationDisabled fixture;
            fixture.RunWithAWrongUse();
        },
        "invalid descriptor: ID3D12Device::CreateConstantBufferView: the handle is in no "
        "descriptor heap");
}

}  // namespace
}  // namespace vorn::native::d3d12
