// SharedTextureMemory: texture memory imported from a DXGI shared handle as a Direct3D 12
// resource.

#include "vorn/native/d3d12/shared_texture_memory_d3d12.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/fence_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/format.h"
#include "vorn/native/texture.h"

namespace vorn::native::d3d12 {

// Opens a DXGI shared handle as a Direct3D 12 resource and wraps it as shared texture memory.
// Create refuses a resource that is not a 2D texture of one layer, one mip level and one sample,
// within the device's size limit and open to simultaneous access; from the rest it derives size,
// format and usages. Textures made from the memory are built on the same resource, not on a copy.
// When the memory is destroyed, its reference passes to the device, which holds it until submitted
// work has completed.
WGPUTextureUsageFlags SharedTextureMemoryUsage(const Format& format,
                                               D3D12_RESOURCE_FLAGS resource_flags) {
    // The resource flags are not looked at for these formats: an NV12 resource that allows render
    // targets still reports copying from it and sampling, and nothing more.
    if (format.IsMultiPlanar()) {
        return WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
    }
    WGPUTextureUsageFlags usage =
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
    // Format and resource must both agree. A renderable format on a resource without the
    // render-target flag gets no RenderAttachment, and storage works the same way.
    if (format.supportsStorageUsage &&
        (resource_flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) != 0) {
        usage |= WGPUTextureUsage_StorageBinding;
    }
    if (format.isRenderable && (resource_flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0) {
        usage |= WGPUTextureUsage_RenderAttachment;
    }
    return usage;
}

ResultOrError<Ref<SharedTextureMemory>> SharedTextureMemory::Create(
    Device* device,
    const char* label,
    const WGPUSharedTextureMemoryDXGISharedHandleDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->handle == nullptr, "shared HANDLE is missing.");
    ComPtr<ID3D12Resource> resource;
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D12Device()->OpenSharedHandle(descriptor->handle, IID_PPV_ARGS(&resource)),
        "D3D12 open shared handle"));

    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    VORN_INVALID_IF(desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D,
                    "Resource dimension (%d) was not Texture2D", static_cast<int>(desc.Dimension));
    // For a 2D texture this field is the number of layers. The checks stop at the first failure,
    // so a resource with two layers and too great a width is reported for its layers.
    VORN_INVALID_IF(desc.DepthOrArraySize != 1, "Resource DepthOrArraySize (%d) was not 1",
                    static_cast<int>(desc.DepthOrArraySize));
    VORN_INVALID_IF(desc.MipLevels != 1, "Resource MipLevels (%d) was not 1",
                    static_cast<int>(desc.MipLevels));
    VORN_INVALID_IF(desc.SampleDesc.Count != 1, "Resource SampleDesc.Count (%d) was not 1",
                    static_cast<int>(desc.SampleDesc.Count));
    uint32_t max_dimension = device->GetLimits().v1.maxTextureDimension2D;
    VORN_INVALID_IF(desc.Width > max_dimension,
                    "Resource Width (%u) exceeds maxTextureDimension2D (%u).", desc.Width,
                    max_dimension);
    VORN_INVALID_IF(desc.Height > max_dimension,
                    "Resource Height (%u) exceeds maxTextureDimension2D (%u).", desc.Height,
                    max_dimension);
    VORN_INVALID_IF((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS) == 0,
                    "Resource did not have D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS flag");

    VORN_TRY_ASSIGN(WGPUTextureFormat format,
                    d3d::FromUncompressedColorDXGITextureFormat(desc.Format));
    VORN_TRY_ASSIGN(const Format* internal_format, device->GetInternalFormat(format));
    Properties properties;
    // Width has 64 bits in the description; the check against max_dimension above means that the
    // cast loses nothing.
    properties.size = {static_cast<uint32_t>(desc.Width), desc.Height, 1};
    properties.format = format;
    properties.usage = SharedTextureMemoryUsage(*internal_format, desc.Flags);
    Ref<SharedTextureMemory> memory =
        AcquireRef(new SharedTextureMemory(device, label, properties, std::move(resource)));
    memory->Initialize();
    return memory;
}

// The base class is initialised before resource_, so resource.Get() is read while the parameter
// still holds the pointer.
SharedTextureMemory::SharedTextureMemory(Device* device,
                                         const char* label,
                                         const Properties& properties,
                                         ComPtr<ID3D12Resource> resource)
    : d3d::SharedTextureMemory(device, label, properties, resource.Get()),
      resource_(std::move(resource)) {}

SharedTextureMemory::~SharedTextureMemory() = default;

void SharedTextureMemory::DestroyImpl() {
    // The base is torn down first, while resource_ still holds the resource.
    d3d::SharedTextureMemory::DestroyImpl();
    // The null check and the Reset below mean that a second call hands nothing over again.
    if (resource_ != nullptr) {
        // Submitted work may still read or write the memory.
        static_cast<Device*>(GetDevice())->KeepUntilCompleted(ComPtr<IUnknown>(resource_));
        resource_.Reset();
    }
}

ResultOrError<Ref<TextureBase>> SharedTextureMemory::CreateTextureImpl(
    const WGPUTextureDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Texture> texture,
                    Texture::CreateFromSharedTextureMemory(this, resource_.Get(), descriptor));
    return Ref<TextureBase>(std::move(texture));
}

ResultOrError<Ref<d3d::SharedFence>> SharedTextureMemory::CreateSharedFence(
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SharedFence> fence,
                    SharedFence::Create(static_cast<Device*>(GetDevice()),
                                        "Internal shared DXGI fence", descriptor));
    return Ref<d3d::SharedFence>(std::move(fence));
}

}  // namespace vorn::native::d3d12
