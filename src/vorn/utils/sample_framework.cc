// The sample framework: window, instance, adapter, device, surface and swap chain, the in-process
// wire, the installed procedure table and the device's callbacks.
#include "vorn/utils/sample_framework.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "vorn/common/log.h"
#include "vorn/common/system_utils.h"
#include "vorn/native/vorn_native.h"
#if !defined(_WIN32)
#include "vorn/platform/d3d_standin/runtime.h"
#endif
#include "vorn/utils/glfw_utils.h"
#include "vorn/utils/in_process_wire.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/terrible_command_buffer.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_server.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace vorn::utils {
namespace {

constexpr uint32_t kWindowWidth = 640;
constexpr uint32_t kWindowHeight = 480;

// The process statics of the framework, destroyed in reverse: the swap chain is released
// before the instance goes.
GLFWwindow* sWindow = nullptr;
std::unique_ptr<native::Instance> sInstance;
wgpu::SwapChain sSwapChain;
// The swap chain does not keep its surface alive, so the surface is kept here beside it.
WGPUSurface sSurface = nullptr;

// The in-process wire of the "terrible" mode. They live as long as the process: the sample's
// objects are released through the client at exit, after everything else.
TerribleCommandBuffer* sClientToServer = nullptr;
TerribleCommandBuffer* sServerToClient = nullptr;
wire::WireServer* sWireServer = nullptr;
wire::WireClient* sWireClient = nullptr;

// The driver and its layers are libraries loaded while the device is made, and their own state
// goes at exit before the destructors of the statics above. So the swap chain and the instance
// go in an exit function registered once the device exists, which runs ahead of that, and
// after the exit functions that a sample registers later for its own objects.
void ReleaseSurface() {
    if (sSurface != nullptr) {
        native::GetNativeProcTable().surfaceRelease(sSurface);
        sSurface = nullptr;
    }
}

void ReleaseSampleObjects() {
    sSwapChain = nullptr;
    ReleaseSurface();
    sInstance.reset();
}

const char* ErrorTypeName(WGPUErrorType type) {
    switch (type) {
        case WGPUErrorType_Validation:
        case WGPUErrorType_Internal:
            return "Validation";
        case WGPUErrorType_OutOfMemory:
            return "Out of memory";
        case WGPUErrorType_DeviceLost:
            return "Device lost";
        default:
            return "Unknown";
    }
}

void OnUncapturedError(WGPUErrorType type, const char* message, void*) {
    ErrorLog() << ErrorTypeName(type) << " error: " << (message != nullptr ? message : "");
}

void OnDeviceLost(WGPUDeviceLostReason, const char* message, void*) {
    ErrorLog() << "Device lost: " << (message != nullptr ? message : "");
}

void OnDeviceLog(WGPULoggingType, const char* message, void*) {
    ErrorLog() << "Device log: " << (message != nullptr ? message : "");
}

void OnWindowLibraryError(int code, const char* description) {
    ErrorLog() << "GLFW error: " << code << " - " << (description != nullptr ? description : "");
}

// The first adapter of the requested type; any adapter for Unknown.
native::Adapter ChooseAdapter(const std::vector<native::Adapter>& adapters) {
    for (const native::Adapter& adapter : adapters) {
        if (SampleAdapterType == wgpu::AdapterType::Unknown) {
            return adapter;
        }
        WGPUAdapterProperties properties = {};
        adapter.GetProperties(&properties);
        bool matches = properties.adapterType == static_cast<WGPUAdapterType>(SampleAdapterType);
        native::GetNativeProcTable().adapterPropertiesFreeMembers(properties);
        if (matches) {
            return adapter;
        }
    }
    return native::Adapter();
}

WGPUDevice CreateNativeDevice(native::Adapter& adapter) {
    std::vector<const char*> enabled;
    for (const std::string& name : SampleEnabledToggles) {
        enabled.push_back(name.c_str());
    }
    std::vector<const char*> disabled;
    for (const std::string& name : SampleDisabledToggles) {
        disabled.push_back(name.c_str());
    }
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    toggles.enabledToggleCount = enabled.size();
    toggles.enabledToggles = enabled.data();
    toggles.disabledToggleCount = disabled.size();
    toggles.disabledToggles = disabled.data();
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    return adapter.CreateDevice(&descriptor);
}

WGPUSwapChainDescriptor SampleSwapChainDescriptor() {
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = static_cast<WGPUTextureFormat>(GetPreferredSwapChainTextureFormat());
    descriptor.width = kWindowWidth;
    descriptor.height = kWindowHeight;
    descriptor.presentMode = WGPUPresentMode_Mailbox;
    return descriptor;
}

// The wire between the sample and the native device: the client's device and swap chain stand
// for the native ones, which the server holds from now on. Null when the server refuses them.
WGPUDevice ConnectOverTheWire(const CProcedureTable& backendProcs,
                              WGPUDevice nativeDevice,
                              WGPUSwapChain nativeSwapChain,
                              const WGPUSwapChainDescriptor& swapChainDescriptor,
                              WGPUSwapChain* clientSwapChain) {
    sClientToServer = new TerribleCommandBuffer();
    sServerToClient = new TerribleCommandBuffer();

    wire::WireServerDescriptor serverDescriptor;
    serverDescriptor.procs = &backendProcs;
    serverDescriptor.serializer = sServerToClient;
    sWireServer = new wire::WireServer(&serverDescriptor);
    sClientToServer->AttachHandler(sWireServer);

    wire::WireClientDescriptor clientDescriptor;
    clientDescriptor.serializer = sClientToServer;
    sWireClient = new wire::WireClient(clientDescriptor);
    sServerToClient->AttachHandler(sWireClient);

    wire::ReservedDevice device = sWireClient->ReserveDevice();
    if (!sWireServer->InjectDevice(nativeDevice, device.id, device.generation)) {
        std::fprintf(stderr, "The wire server refused the device.\n");
        sWireClient->ReclaimDeviceReservation(device);
        return nullptr;
    }
    wire::ReservedSwapChain swapChain =
        sWireClient->ReserveSwapChain(device.device, &swapChainDescriptor);
    if (!sWireServer->InjectSwapChain(nativeSwapChain, swapChain.id, swapChain.generation,
                                      device.id, device.generation)) {
        std::fprintf(stderr, "The wire server refused the swap chain.\n");
        sWireClient->ReclaimSwapChainReservation(swapChain);
        wire::client::GetClientProcTable().deviceRelease(device.device);
        return nullptr;
    }
    *clientSwapChain = swapChain.swapchain;
    return device.device;
}

}  // namespace

wgpu::Device CreateSampleDevice() {
    // What the last set-up made goes first, through the table it was made for.
    sSwapChain = nullptr;
    ReleaseSurface();

    // The window library reads the platform to use from the environment; a value the user set
    // stays, and ours is gone again when the set-up ends.
    ScopedEnvironmentVar platform;
    if (GetEnvironmentVar("OLVAN_DEFAULT_PLATFORM").first.empty()) {
        platform.Set("OLVAN_DEFAULT_PLATFORM", "ombraveldan");
    }

    glfwSetErrorCallback(OnWindowLibraryError);
    if (!glfwInit()) {
        return nullptr;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_FALSE);
    sWindow = glfwCreateWindow(kWindowWidth, kWindowHeight, "Vorn window", nullptr, nullptr);
    if (sWindow == nullptr) {
        return nullptr;
    }

#if !defined(_WIN32)
    // Direct3D here is the stand-in's, which a sample asking for it installs first.
    if (SampleBackendTypeGiven && (SampleBackendType == wgpu::BackendType::D3D11 ||
                                   SampleBackendType == wgpu::BackendType::D3D12)) {
        platform::d3d_standin::Runtime::Get().Install();
        // The platform's debug layer writes its errors where the developer sees them; so does
        // the stand-in's, where a sample's tests read them. Its checks are forced on, as a
        // developer forces the platform's layer on for a program, whatever validation level the
        // sample runs at.
        platform::d3d_standin::Runtime::Get().UpdateDebugLayerState(
            [](platform::d3d_standin::DebugLayerState* state) { state->checks_forced = true; });
        platform::d3d_standin::Runtime::Get().GetFindings().SetEcho(
            [](const std::string& text) { ErrorLog() << "Direct3D stand-in error: " << text; });
    }
#endif
    WGPUInstanceDescriptor instanceDescriptor = {};
    instanceDescriptor.features.timedWaitAnyEnable = true;
    sInstance = std::make_unique<native::Instance>(&instanceDescriptor);

    WGPURequestAdapterOptions adapterOptions = {};
    adapterOptions.backendType = static_cast<WGPUBackendType>(SampleBackendType);
    std::vector<native::Adapter> adapters = sInstance->EnumerateAdapters(&adapterOptions);
    if (adapters.empty() && !SampleBackendTypeGiven &&
        SampleBackendType == wgpu::BackendType::D3D12) {
        adapterOptions.backendType = WGPUBackendType_Vulkan;
        adapters = sInstance->EnumerateAdapters(&adapterOptions);
    }
    native::Adapter adapter = ChooseAdapter(adapters);
    if (!adapter) {
        std::fprintf(stderr, "Failed to find an adapter! Please try another adapter type.\n");
        return nullptr;
    }

    WGPUDevice nativeDevice = CreateNativeDevice(adapter);
    if (nativeDevice == nullptr) {
        std::fprintf(stderr, "Failed to create the device.\n");
        return nullptr;
    }
    static bool sReleaseRegistered = false;
    if (!sReleaseRegistered) {
        sReleaseRegistered = std::atexit(ReleaseSampleObjects) == 0;
    }

    // The surface and the swap chain belong to the native device in both modes.
    CProcedureTable backendProcs = native::GetNativeProcTable();
    std::unique_ptr<wgpu::VornSurfaceDescriptorFromX11Window> surfaceChain =
        MakeWindowSurfaceChain(sWindow);
    WGPUSurfaceDescriptor surfaceDescriptor = {};
    surfaceDescriptor.nextInChain = reinterpret_cast<const WGPUChainedStruct*>(surfaceChain.get());
    sSurface = backendProcs.instanceCreateSurface(sInstance->GetHandle(), &surfaceDescriptor);
    WGPUSwapChainDescriptor swapChainDescriptor = SampleSwapChainDescriptor();
    WGPUSwapChain nativeSwapChain =
        backendProcs.deviceCreateSwapChain(nativeDevice, sSurface, &swapChainDescriptor);

    const CProcedureTable* procs = &backendProcs;
    WGPUDevice device = nativeDevice;
    WGPUSwapChain swapChain = nativeSwapChain;
    if (SampleCommandBufferMode == CommandBufferMode::Terrible) {
        device = ConnectOverTheWire(backendProcs, nativeDevice, nativeSwapChain,
                                    swapChainDescriptor, &swapChain);
        // The server holds the native objects now, or nothing holds them after a refusal.
        backendProcs.swapChainRelease(nativeSwapChain);
        backendProcs.deviceRelease(nativeDevice);
        if (device == nullptr) {
            return nullptr;
        }
        procs = &wire::client::GetClientProcTable();
    }

    SetCProcedureTable(procs);
    procs->deviceSetUncapturedErrorCallback(device, OnUncapturedError, nullptr);
    procs->deviceSetDeviceLostCallback(device, OnDeviceLost, nullptr);
    procs->deviceSetLoggingCallback(device, OnDeviceLog, nullptr);

    sSwapChain = wgpu::SwapChain::Acquire(swapChain);
    return wgpu::Device::Acquire(device);
}

wgpu::TextureFormat GetPreferredSwapChainTextureFormat() {
    return wgpu::TextureFormat::BGRA8Unorm;
}

wgpu::SwapChain GetSampleSwapChain() {
    return sSwapChain;
}

wgpu::TextureView CreateSampleDepthStencilView(const wgpu::Device& device) {
    wgpu::TextureDescriptor descriptor;
    descriptor.dimension = wgpu::TextureDimension::e2D;
    descriptor.size = {kWindowWidth, kWindowHeight, 1};
    descriptor.format = wgpu::TextureFormat::Depth24PlusStencil8;
    descriptor.usage = wgpu::TextureUsage::RenderAttachment;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    wgpu::Texture texture = device.CreateTexture(&descriptor);
    return texture.CreateView();
}

void FlushAndPollEvents() {
    if (SampleCommandBufferMode == CommandBufferMode::Terrible && sClientToServer != nullptr) {
        // A connection the server gave up is given up by the client too, and the sample's
        // callbacks that still wait are answered as on a lost device.
        FlushInProcessWire(sClientToServer, sServerToClient, sWireServer, sWireClient);
    }
    glfwPollEvents();
}

bool SampleShouldQuit() {
    return glfwWindowShouldClose(sWindow) != 0;
}

GLFWwindow* GetSampleWindow() {
    return sWindow;
}

void ProcessSampleInstanceEvents() {
    native::ProcessInstanceEvents(sInstance->GetHandle());
}

}  // namespace vorn::utils
