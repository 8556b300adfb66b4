// Device: what both Direct3D devices share: the fence's shared handle and the external images.

#include "vorn/native/d3d/device_d3d.h"

#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/formatters.h"
#include "vorn/native/shared_fence.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d {
namespace {

// Gives both Direct3D devices their access to the backend by walking from the device to its
// physical device and on to the backend. Creating an external image runs the derived class's hook,
// turns an error into null and lists the result in external_images_. DestroyImpl later empties
// that list, which lets an image outlive its device.
Backend* BackendOf(const DeviceBase* device) {
    return static_cast<PhysicalDevice*>(device->GetPhysicalDevice())->GetBackend();
}

}  // namespace

Device::Device(AdapterBase* adapter,
               const WGPUDeviceDescriptor* descriptor,
               const TogglesState& device_toggles)
    : DeviceBase(adapter, descriptor, device_toggles) {}

Device::~Device() {
    // The derived part is already gone here, so virtual calls stop at this class. A derived device
    // that needs its own DestroyImpl to run has to call Destroy in its own destructor.
    Destroy();
    CloseSharedHandle(fence_handle_);
}

PlatformFunctions* Device::GetFunctions() const {
    return BackendOf(this)->GetFunctions();
}

ComPtr<IDXGIFactory4> Device::GetFactory() const {
    return BackendOf(this)->GetFactory();
}

ComPtr<IDxcLibrary> Device::GetDxcLibrary() const {
    return BackendOf(this)->GetDxcLibrary();
}

ComPtr<IDxcCompiler3> Device::GetDxcCompiler() const {
    return BackendOf(this)->GetDxcCompiler();
}

ComPtr<IDxcValidator> Device::GetDxcValidator() const {
    return BackendOf(this)->GetDxcValidator();
}

void Device::SetFenceHandle(HANDLE handle) {
    // Setting the handle already held must not close it, or the field would keep a closed handle.
    if (fence_handle_ != handle) {
        CloseSharedHandle(fence_handle_);
    }
    fence_handle_ = handle;
}

ResultOrError<Ref<SharedFenceBase>> Device::ImportSharedFenceImpl(
    const WGPUSharedFenceDescriptor* descriptor) {
    // A malformed chain is reported before a feature that is not enabled.
    VORN_TRY_ASSIGN(UnpackedSharedFenceDescriptorChain unpacked,
                    ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateBranches<SharedFenceBranches>(unpacked));
    VORN_INVALID_IF(!HasFeature(Feature::SharedFenceDXGISharedHandle), "%s is not enabled.",
                    wgpu::FeatureName::SharedFenceDXGISharedHandle);
    return CreateSharedFence(descriptor->label, unpacked.sharedFenceDXGISharedHandleDescriptor);
}

std::unique_ptr<ExternalImageDXGIImpl> Device::CreateExternalImageDXGIImpl(
    const ExternalImageDescriptor* descriptor) {
    auto created = CreateExternalImageDXGIImplImpl(descriptor);
    if (created.IsError()) {
        ConsumeError(created.TakeError());
        return nullptr;
    }
    std::unique_ptr<ExternalImageDXGIImpl> image = created.TakeValue();
    if (image == nullptr) {
        return nullptr;
    }
    // The list keeps a raw pointer while the caller owns the image.
    external_images_.Append(image.get());
    return image;
}

void Device::DestroyImpl() {
    // The loop ends because Detach unlinks the image. The head is read afresh each turn, so no
    // unlinked node is followed.
    while (!external_images_.empty()) {
        external_images_.head()->value()->Detach();
    }
}

ResultOrError<WGPUTextureUsageFlags> Device::GetSupportedSurfaceUsageImpl(const Surface*) {
    return WGPUTextureUsageFlags{WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst |
                                 WGPUTextureUsage_TextureBinding |
                                 WGPUTextureUsage_RenderAttachment};
}

}  // namespace vorn::native::d3d
