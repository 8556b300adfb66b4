// What programs that share resources with Direct3D use: adapters by LUID and their DXGI adapter.

#include "vorn/native/d3d/d3d_interop.h"

#include <utility>

#include "vorn/native/adapter.h"
#include "vorn/native/d3d/physical_device_d3d.h"

namespace vorn::native::d3d {

RequestAdapterOptionsLUID::RequestAdapterOptionsLUID() {
    chain.next = nullptr;
    chain.sType = WGPUSType_RequestAdapterOptionsLUID;
}

ComPtr<IDXGIAdapter> GetDXGIAdapter(WGPUAdapter adapter) {
    if (adapter == nullptr) {
        return nullptr;
    }
    PhysicalDeviceBase* physical_device =
        reinterpret_cast<AdapterBase*>(adapter)->GetPhysicalDevice();
    WGPUBackendType type = physical_device->GetBackendType();
    if (type != WGPUBackendType_D3D11 && type != WGPUBackendType_D3D12) {
        return nullptr;
    }
    // ComPtr's construction from a raw pointer adds the caller's reference.
    return ComPtr<IDXGIAdapter>(static_cast<PhysicalDevice*>(physical_device)->GetDXGIAdapter());
}

DiscoveryOptions::DiscoveryOptions(WGPUBackendType type, ComPtr<IDXGIAdapter>&& adapter)
    : DiscoveryOptionsBase(type), dxgiAdapter(std::move(adapter)) {}

DiscoveryOptions::~DiscoveryOptions() = default;

SharedHandleImageDescriptor::SharedHandleImageDescriptor()
    : ExternalImageDescriptor(ExternalImageType::DXGISharedHandle) {}

TextureImageDescriptor::TextureImageDescriptor()
    : ExternalImageDescriptor(ExternalImageType::D3D11Texture) {}

}  // namespace vorn::native::d3d
