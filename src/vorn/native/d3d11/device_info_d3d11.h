// DeviceInfo: what the Direct3D 11 backend learns once about a native device.

#ifndef SRC_VORN_NATIVE_D3D11_DEVICE_INFO_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_DEVICE_INFO_D3D11_H_

#include <cstdint>
#include <string>

#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

struct DeviceInfo {
    bool isUMA = false;
    uint32_t shaderModel = 0;
    std::wstring vertexShaderProfile;
    std::wstring pixelShaderProfile;
    std::wstring computeShaderProfile;
    bool supportsSharedResourceCapabilityTier2 = false;
};

ResultOrError<DeviceInfo> GatherDeviceInfo(ID3D11Device* device);

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_DEVICE_INFO_D3D11_H_
