// PhysicalDevice: what both Direct3D physical devices share: the DXGI adapter and its identity.

#include "vorn/native/d3d/physical_device_d3d.h"

#include <utility>

#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/string_conversion_d3d.h"
#include "vorn/native/instance.h"

namespace vorn::native::d3d {

PhysicalDevice::PhysicalDevice(Backend* backend,
                               ComPtr<IDXGIAdapter3> adapter,
                               WGPUBackendType backend_type)
    : PhysicalDeviceBase(backend->GetInstance(), backend_type),
      adapter_(std::move(adapter)),
      backend_(backend) {}

PhysicalDevice::~PhysicalDevice() = default;

MaybeError PhysicalDevice::InitializeImpl() {
    // An adapter whose description cannot be read cannot be told from the others.
    DXGI_ADAPTER_DESC1 desc;
    VORN_TRY(CheckHRESULTImpl(adapter_->GetDesc1(&desc), "IDXGIAdapter1::GetDesc1"));
    vendor_id_ = desc.VendorId;
    device_id_ = desc.DeviceId;
    name_ = WideToUtf8(desc.Description, std::size(desc.Description));
    adapter_type_ = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0 ? WGPUAdapterType_CPU
                                                                   : WGPUAdapterType_DiscreteGPU;

    // Any failure of the query, not only DXGI_ERROR_UNSUPPORTED, leaves the version unknown: the
    // out value is only read when the call succeeded.
    LARGE_INTEGER user_mode_driver_version;
    if (SUCCEEDED(
            adapter_->CheckInterfaceSupport(__uuidof(IDXGIDevice), &user_mode_driver_version))) {
        auto version = static_cast<uint64_t>(user_mode_driver_version.QuadPart);
        const uint16_t components[] = {
            static_cast<uint16_t>(version >> 48), static_cast<uint16_t>(version >> 32),
            static_cast<uint16_t>(version >> 16), static_cast<uint16_t>(version)};
        driver_version_ = DriverVersion(components, std::size(components));
        driver_description_ =
            std::string(GetBackendType() == WGPUBackendType_D3D11 ? "D3D11 driver version "
                                                                  : "D3D12 driver version ") +
            driver_version_.ToString();
    }
    return {};
}

}  // namespace vorn::native::d3d
