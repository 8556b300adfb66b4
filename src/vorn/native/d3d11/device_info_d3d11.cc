// DeviceInfo: what the Direct3D 11 backend learns once about a native device.

#include "vorn/native/d3d11/device_info_d3d11.h"

#include "vorn/native/d3d/d3d_error.h"

namespace vorn::native::d3d11 {

ResultOrError<DeviceInfo> GatherDeviceInfo(ID3D11Device* device) {
    DeviceInfo info;
    D3D11_FEATURE_DATA_D3D11_OPTIONS2 options2 = {};
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options2, sizeof(options2)),
        "D3D11_FEATURE_D3D11_OPTIONS2"));
    info.isUMA = options2.UnifiedMemoryArchitecture;
    // FXC compiles shader model 5.0, whatever the device offers beyond it.
    info.shaderModel = 50;
    info.vertexShaderProfile = L"vs_5_0";
    info.pixelShaderProfile = L"ps_5_0";
    info.computeShaderProfile = L"cs_5_0";
    D3D11_FEATURE_DATA_D3D11_OPTIONS5 options5 = {};
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS5, &options5, sizeof(options5)),
        "D3D11_FEATURE_D3D11_OPTIONS5"));
    info.supportsSharedResourceCapabilityTier2 =
        options5.SharedResourceTier > D3D11_SHARED_RESOURCE_TIER_1;
    return info;
}

}  // namespace vorn::native::d3d11
