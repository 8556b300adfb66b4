// What programs that share resources with Direct3D use: adapters by LUID and their DXGI adapter.

#include "vorn/native/d3d/d3d_interop.h"

#include <utility>

#include "vorn/common/log.h"
#include "vorn/native/adapter.h"
#include "vorn/native/d3d/device_d3d.h"
#include "vorn/native/d3d/physical_device_d3d.h"

namespace vorn::native::d3d {

// Connects the C handles an application holds to the Direct3D device and image classes.
// GetDXGIAdapter and Create both test the backend type before they cast down, because a handle of
// another backend is not an object of these classes. Create lets the device build the
// implementation object, and the wrapper then forwards each access to impl_. An empty impl_, left
// by a move or a reset, ends those calls early.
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
    // The downcast below is unchecked, so the type has to be known to be one of the two Direct3D
    // backends first.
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

std::unique_ptr<ExternalImageDXGI> ExternalImageDXGI::Create(
    WGPUDevice device,
    const ExternalImageDescriptor* descriptor) {
    auto* base = reinterpret_cast<DeviceBase*>(device);
    // A null device becomes Undefined and fails the next test, so null and non-Direct3D devices
    // share one error path.
    WGPUBackendType type =
        base != nullptr ? base->GetPhysicalDevice()->GetBackendType() : WGPUBackendType_Undefined;
    if (descriptor == nullptr || (type != WGPUBackendType_D3D11 && type != WGPUBackendType_D3D12)) {
        ErrorLog() << "Failed to create DXGI external image";
        return nullptr;
    }
    auto* d3d_device = static_cast<Device*>(base);
    std::unique_ptr<ExternalImageDXGIImpl> impl;
    {
        // Creation appends the image to the device's list, which other threads may be using, hence
        // the lock.
        Mutex::ScopedLock lock = d3d_device->GetScopedLock();
        impl = d3d_device->CreateExternalImageDXGIImpl(descriptor);
    }
    if (impl == nullptr) {
        ErrorLog() << "Failed to create DXGI external image";
        return nullptr;
    }
    return std::make_unique<ExternalImageDXGI>(std::move(impl));
}

ExternalImageDXGI::ExternalImageDXGI(std::unique_ptr<ExternalImageDXGIImpl> impl)
    : impl_(std::move(impl)) {}

ExternalImageDXGI::~ExternalImageDXGI() {
    // A defaulted destructor would destroy impl_ without the device's lock.
    Reset();
}

ExternalImageDXGI& ExternalImageDXGI::operator=(ExternalImageDXGI&& other) {
    if (this != &other) {
        // The old image is dropped under its own device's lock, which may be a different device
        // from the incoming image's.
        Reset();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

void ExternalImageDXGI::Reset() {
    if (impl_ == nullptr) {
        return;
    }
    // The lock comes from impl_ but is released after impl_ is gone, so it has to outlast the
    // object.
    Mutex::ScopedLockForDeletion lock = impl_->GetScopedDeviceLockForDeletion();
    impl_.reset();
}

bool ExternalImageDXGI::IsValid() const {
    if (impl_ == nullptr) {
        return false;
    }
    // Device destruction takes images off the list, so membership is read under the lock.
    Mutex::ScopedLock lock = impl_->GetScopedDeviceLock();
    return impl_->IsInDeviceList();
}

WGPUTexture ExternalImageDXGI::BeginAccess(const ExternalImageBeginAccessDesc* descriptor) {
    if (impl_ == nullptr || descriptor == nullptr) {
        return nullptr;
    }
    Mutex::ScopedLock lock = impl_->GetScopedDeviceLock();
    return impl_->BeginAccess(descriptor);
}

void ExternalImageDXGI::EndAccess(WGPUTexture texture, ExternalImageFenceDesc* signal_fence) {
    // The texture is not tested here: a null one is passed on to the implementation.
    if (impl_ == nullptr || signal_fence == nullptr) {
        return;
    }
    Mutex::ScopedLock lock = impl_->GetScopedDeviceLock();
    impl_->EndAccess(texture, signal_fence);
}

}  // namespace vorn::native::d3d
