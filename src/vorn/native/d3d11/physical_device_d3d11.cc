// PhysicalDevice: one DXGI adapter as Direct3D 11 sees it: its native device, feature level,
// features and limits.

#include "vorn/native/d3d11/physical_device_d3d11.h"

#include <iterator>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/backend_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/platform_functions_d3d11.h"
#include "vorn/native/instance.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d11 {
namespace {

// Creates the native device for one adapter and turns what it reports into the features and limits
// offered to callers. InitializeImpl makes the device, parks it in held_device_ and reads the
// feature level and DeviceInfo from it. The feature and limit setup use those values, so they
// depend on it having run. CreateD3D11Device later gives the parked device away and builds further
// ones with the same settings.
constexpr uint32_t kQualcommVendorId = 0x5143;

}  // namespace

PhysicalDevice::PhysicalDevice(Backend* backend, ComPtr<IDXGIAdapter3> adapter)
    : d3d::PhysicalDevice(backend, std::move(adapter), WGPUBackendType_D3D11) {}

PhysicalDevice::~PhysicalDevice() = default;

Backend* PhysicalDevice::GetD3D11Backend() const {
    return static_cast<Backend*>(GetBackend());
}

ResultOrError<ComPtr<ID3D11Device>> PhysicalDevice::CreateD3D11Device() {
    // The move empties held_device_, which is what sends later calls on to creation. The feature
    // level and device info were copied out beforehand, so they stay readable once the device is
    // gone.
    if (held_device_ != nullptr) {
        return std::move(held_device_);
    }
    const bool validate = GetInstance()->IsBackendValidationEnabled();
    // Listed by preference: the runtime takes the first level the adapter supports, so 11_0 is the
    // fallback and an adapter below it fails creation.
    const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ComPtr<ID3D11Device> device;
    // With an explicit adapter the driver type must be UNKNOWN; D3D11CreateDevice rejects other
    // types as an invalid argument. The chosen level is not taken here, since InitializeImpl asks
    // the device for it.
    VORN_TRY(d3d::CheckHRESULTImpl(
        GetD3D11Backend()->GetFunctions()->D3D11CreateDevice(
            GetDXGIAdapter(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
            validate ? D3D11_CREATE_DEVICE_DEBUG : 0, kLevels,
            static_cast<UINT>(std::size(kLevels)), D3D11_SDK_VERSION, &device, nullptr, nullptr),
        "D3D11CreateDevice failed"));
    // ID3D11InfoQueue is available only on a device created with the debug flag, so without this
    // condition the query in the filter setup would fail the whole creation.
    if (validate) {
        VORN_TRY(InitializeDebugLayerFilters(device.Get()));
    }
    return device;
}

MaybeError PhysicalDevice::InitializeDebugLayerFilters(ID3D11Device* device) {
    ComPtr<ID3D11InfoQueue> info_queue;
    VORN_TRY(d3d::CheckHRESULTImpl(device->QueryInterface(IID_PPV_ARGS(&info_queue)),
                                   "D3D11 querying device for ID3D11InfoQueue interface"));
    D3D11_MESSAGE_SEVERITY denied_severities[] = {D3D11_MESSAGE_SEVERITY_INFO,
                                                  D3D11_MESSAGE_SEVERITY_MESSAGE};
    D3D11_MESSAGE_ID denied_ids[] = {static_cast<D3D11_MESSAGE_ID>(0x00300161),
                                     static_cast<D3D11_MESSAGE_ID>(55)};
    // Zeroing leaves the allow list and the denied categories empty. A message is dropped if it
    // matches a denied severity or a denied ID, so warnings and errors are still stored unless
    // their ID is listed.
    D3D11_INFO_QUEUE_FILTER filter = {};
    filter.DenyList.NumSeverities = static_cast<UINT>(std::size(denied_severities));
    filter.DenyList.pSeverityList = denied_severities;
    filter.DenyList.NumIDs = static_cast<UINT>(std::size(denied_ids));
    filter.DenyList.pIDList = denied_ids;
    VORN_TRY(d3d::CheckHRESULTImpl(info_queue->PushStorageFilter(&filter),
                                   "D3D11 InfoQueue pushing storage filter"));
    return {};
}

bool PhysicalDevice::SupportsExternalImages() const {
    return true;
}

bool PhysicalDevice::SupportsFeatureLevel(FeatureLevel level) const {
    if (level == FeatureLevel::Compatibility) {
        return true;
    }
    // D3D_FEATURE_LEVEL_11_1 is 0xB100 and 11_0 is 0xB000, so this passes from 11_1 up; an 11_0
    // adapter gets true for Compatibility alone.
    return static_cast<uint32_t>(feature_level_) > 0xB0FF;
}

void PhysicalDevice::SetupBackendAdapterToggles(TogglesState* adapter_toggles) const {
    // DXC produces shader model 6 bytecode, which Direct3D 11 does not accept; the profiles in
    // DeviceInfo are 5.0 ones.
    adapter_toggles->ForceSet(Toggle::UseDXC, false);
}

void PhysicalDevice::SetupBackendDeviceToggles(TogglesState* device_toggles) const {
    device_toggles->Default(Toggle::ApplyClearBigIntegerColorValueWithDraw, true);
    device_toggles->Default(Toggle::UseBlitForBufferToStencilTextureCopy, true);
}

ResultOrError<Ref<DeviceBase>> PhysicalDevice::CreateDeviceImpl(
    AdapterBase* adapter,
    const WGPUDeviceDescriptor* descriptor,
    const TogglesState& device_toggles) {
    return Device::Create(adapter, descriptor, device_toggles);
}

MaybeError PhysicalDevice::InitializeImpl() {
    VORN_TRY(d3d::PhysicalDevice::InitializeImpl());
    // held_device_ has to be null here for a new device to be made; otherwise the call would just
    // hand the old one back.
    VORN_TRY_ASSIGN(held_device_, CreateD3D11Device());
    feature_level_ = held_device_->GetFeatureLevel();
    VORN_TRY_ASSIGN(device_info_, GatherDeviceInfo(held_device_.Get()));
    // Unified memory overrides a discrete classification. Other adapter types, such as a CPU one,
    // are left as they are.
    if (adapter_type_ == WGPUAdapterType_DiscreteGPU && device_info_.isUMA) {
        adapter_type_ = WGPUAdapterType_IntegratedGPU;
    }
    return {};
}

void PhysicalDevice::InitializeSupportedFeaturesImpl() {
    EnableFeature(Feature::Depth32FloatStencil8);
    EnableFeature(Feature::DepthClipControl);
    EnableFeature(Feature::TextureCompressionBC);
    EnableFeature(Feature::SurfaceCapabilities);
    EnableFeature(Feature::D3D11MultithreadProtected);
    EnableFeature(Feature::MSAARenderToSingleSampled);
    EnableFeature(Feature::DualSourceBlending);
    EnableFeature(Feature::Norm16TextureFormats);
    // Video textures are shared with other APIs, and read here per plane, only from tier 2.
    if (device_info_.supportsSharedResourceCapabilityTier2) {
        EnableFeature(Feature::VornMultiPlanarFormats);
        EnableFeature(Feature::MultiPlanarFormatP010);
    }
    EnableFeature(Feature::SharedTextureMemoryDXGISharedHandle);
    EnableFeature(Feature::SharedTextureMemoryD3D11Texture2D);
    EnableFeature(Feature::SharedFenceDXGISharedHandle);
}

MaybeError PhysicalDevice::InitializeSupportedLimitsImpl(CombinedLimits* limits) {
    GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
    // Storage buffers and storage textures each get a quarter of the slots per stage. At 11_1 that
    // is 64 / 4 = 16 of each, so a stage using both in full takes 32 slots and two such stages
    // fill all 64. At 11_0 it is 8 / 4 = 2.
    uav_slot_count_ = feature_level_ == D3D_FEATURE_LEVEL_11_1 ? 64 : 8;
    const uint32_t per_stage_uavs = uav_slot_count_ / 4;
    WGPULimits& v1 = limits->v1;
    v1.maxTextureDimension1D = 16384;
    v1.maxTextureDimension2D = 16384;
    v1.maxTextureDimension3D = 2048;
    v1.maxTextureArrayLayers = 2048;
    v1.maxDynamicUniformBuffersPerPipelineLayout = 13;
    v1.maxDynamicStorageBuffersPerPipelineLayout = per_stage_uavs;
    v1.maxSampledTexturesPerShaderStage = 128;
    v1.maxSamplersPerShaderStage = 16;
    v1.maxStorageBuffersPerShaderStage = per_stage_uavs;
    v1.maxStorageTexturesPerShaderStage = per_stage_uavs;
    // Constant-buffer register 13 holds the builtin uniform buffer.
    v1.maxUniformBuffersPerShaderStage = 13;
    v1.maxUniformBufferBindingSize = 65536;
    // The two literals differ by one zero: 0x8000000 is 128 MiB, 0x80000000 is 2 GiB.
    v1.maxStorageBufferBindingSize = GetVendorId() == kQualcommVendorId ? 0x8000000 : 0x80000000;
    v1.maxVertexBuffers = 16;
    v1.maxBufferSize = 0x80000000;
    v1.maxVertexAttributes = 32;
    v1.maxColorAttachments = 8;
    v1.maxColorAttachmentBytesPerSample = 128;
    v1.maxComputeWorkgroupStorageSize = 32768;
    v1.maxComputeInvocationsPerWorkgroup = 1024;
    v1.maxComputeWorkgroupSizeX = 1024;
    v1.maxComputeWorkgroupSizeY = 1024;
    v1.maxComputeWorkgroupSizeZ = 64;
    v1.maxComputeWorkgroupsPerDimension = 65535;
    return {};
}

MaybeError PhysicalDevice::ValidateFeatureSupportedWithTogglesImpl(Feature,
                                                                   const TogglesState&) const {
    return {};
}

MaybeError PhysicalDevice::ResetInternalDeviceForTestingImpl() {
    // Dropped first, because CreateD3D11Device would return a device that is still held instead of
    // creating a fresh one.
    held_device_.Reset();
    VORN_TRY(Initialize());
    return {};
}

}  // namespace vorn::native::d3d11
