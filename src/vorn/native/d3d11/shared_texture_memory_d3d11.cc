// SharedTextureMemory: texture memory imported as a Direct3D 11 texture, from a DXGI shared handle
// or from a texture of the device's own Direct3D 11 device.

#include "vorn/native/d3d11/shared_texture_memory_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/fence_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/format.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture.h"

namespace vorn::native::d3d11 {
namespace {

// Turns a Direct3D 11 texture made elsewhere into shared texture memory. Both Create overloads
// first obtain an ID3D11Resource, by opening a shared handle or by querying a given texture, and
// then meet in CreateFromTexture, which reads the texture's description.
// PropertiesFromD3D11Texture checks that description and derives the format, size and usage that
// the new object reports. The object holds a reference to the resource until DestroyImpl drops it.
// Ending an access flushes the device's pending commands before the base class makes the fence
// value.
ResultOrError<SharedTextureMemoryBase::Properties> PropertiesFromD3D11Texture(
    Device* device,
    const D3D11_TEXTURE2D_DESC& desc) {
    VORN_INVALID_IF(desc.ArraySize != 1, "Resource ArraySize (%d) was not 1",
                    static_cast<int>(desc.ArraySize));
    VORN_INVALID_IF(desc.MipLevels != 1, "Resource MipLevels (%d) was not 1",
                    static_cast<int>(desc.MipLevels));
    VORN_INVALID_IF(desc.SampleDesc.Count != 1, "Resource SampleDesc.Count (%d) was not 1",
                    static_cast<int>(desc.SampleDesc.Count));
    // The limit itself is still accepted: with a limit of 8192, a width of 8192 passes and 8193 is
    // refused.
    const uint32_t max_dimension = device->GetLimits().v1.maxTextureDimension2D;
    VORN_INVALID_IF(desc.Width > max_dimension,
                    "Resource Width (%u) exceeds maxTextureDimension2D (%u).", desc.Width,
                    max_dimension);
    VORN_INVALID_IF(desc.Height > max_dimension,
                    "Resource Height (%u) exceeds maxTextureDimension2D (%u).", desc.Height,
                    max_dimension);
    // An unknown DXGI format, or one the device doesn't offer, ends the import here, so
    // internal_format is valid for the usage choices below.
    VORN_TRY_ASSIGN(WGPUTextureFormat format,
                    d3d::FromUncompressedColorDXGITextureFormat(desc.Format));
    VORN_TRY_ASSIGN(const Format* internal_format, device->GetInternalFormat(format));

    SharedTextureMemoryBase::Properties properties;
    properties.format = format;
    properties.size = {desc.Width, desc.Height, 1};
    // Usage follows from the bind flags and the format's abilities. An RGBA8 texture with the
    // shader-resource and render-target flags gets TextureBinding, CopySrc, CopyDst and
    // RenderAttachment, but no StorageBinding, as the unordered-access flag is absent.
    WGPUTextureUsageFlags usage = WGPUTextureUsage_None;
    if ((desc.BindFlags & D3D11_BIND_SHADER_RESOURCE) != 0) {
        usage |= WGPUTextureUsage_TextureBinding;
    }
    // A multi-planar texture can only be read: even with a render-target flag it gets CopySrc,
    // plus TextureBinding if it has the shader-resource flag.
    if (internal_format->IsMultiPlanar()) {
        usage |= WGPUTextureUsage_CopySrc;
    } else {
        usage |= WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
        if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) != 0 && internal_format->isRenderable) {
            usage |= WGPUTextureUsage_RenderAttachment;
        }
        if ((desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS) != 0 &&
            internal_format->supportsStorageUsage) {
            usage |= WGPUTextureUsage_StorageBinding;
        }
    }
    properties.usage = usage;
    return properties;
}

}  // namespace

ResultOrError<Ref<SharedTextureMemory>> SharedTextureMemory::Create(
    Device* device,
    const char* label,
    const WGPUSharedTextureMemoryDXGISharedHandleDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->handle == nullptr, "shared HANDLE is missing.");
    ComPtr<ID3D11Resource> resource;
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D11Device5()->OpenSharedResource1(descriptor->handle, IID_PPV_ARGS(&resource)),
        "D3D11 open shared handle"));
    // A shared handle may name a buffer or a texture of another dimension, so the type is asked
    // for before the cast to ID3D11Texture2D.
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    VORN_INVALID_IF(dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                    "Resource type (%d) was not Texture2D", static_cast<int>(dimension));
    ComPtr<ID3D11Texture2D> texture;
    VORN_TRY(
        d3d::CheckHRESULTImpl(resource.As(&texture), "Cannot get ID3D11Texture2D from texture"));
    // The local ComPtr keeps the raw texture pointer valid through the call, although resource is
    // moved away.
    return CreateFromTexture(device, label, std::move(resource), texture.Get());
}

ResultOrError<Ref<SharedTextureMemory>> SharedTextureMemory::Create(
    Device* device,
    const char* label,
    const SharedTextureMemoryD3D11Texture2DDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->texture == nullptr, "D3D11 texture is missing.");
    ComPtr<ID3D11Resource> resource;
    VORN_TRY(d3d::CheckHRESULTImpl(descriptor->texture->QueryInterface(IID_PPV_ARGS(&resource)),
                                   "Cannot get ID3D11Resource from texture"));
    ComPtr<ID3D11Device> owner;
    resource->GetDevice(&owner);
    // GetDevice adds a reference, which owner releases. The comparison is by pointer, so a second
    // device on the same adapter is refused too.
    VORN_INVALID_IF(owner.Get() != device->GetD3D11Device(),
                    "The D3D11 device of the texture and the D3D11 device of %s must be same.",
                    static_cast<DeviceBase*>(device));
    return CreateFromTexture(device, label, std::move(resource), descriptor->texture);
}

ResultOrError<Ref<SharedTextureMemory>> SharedTextureMemory::CreateFromTexture(
    Device* device,
    const char* label,
    ComPtr<ID3D11Resource> resource,
    ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    VORN_TRY_ASSIGN(Properties properties, PropertiesFromD3D11Texture(device, desc));
    Ref<SharedTextureMemory> memory =
        AcquireRef(new SharedTextureMemory(device, label, properties, std::move(resource)));
    // Initialize runs once a Ref owns the object, not from within the constructor.
    memory->Initialize();
    return memory;
}

// The base class is initialised before the member, so resource.Get() reads the pointer before
// std::move empties the parameter.
SharedTextureMemory::SharedTextureMemory(Device* device,
                                         const char* label,
                                         const Properties& properties,
                                         ComPtr<ID3D11Resource> resource)
    : d3d::SharedTextureMemory(device, label, properties, resource.Get()),
      resource_(std::move(resource)) {}

SharedTextureMemory::~SharedTextureMemory() = default;

// The base class is torn down while the resource is still referenced. Afterwards GetD3DResource
// returns null.
void SharedTextureMemory::DestroyImpl() {
    d3d::SharedTextureMemory::DestroyImpl();
    resource_.Reset();
}

ResultOrError<Ref<TextureBase>> SharedTextureMemory::CreateTextureImpl(
    const WGPUTextureDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Texture> texture, Texture::CreateFromSharedTextureMemory(this, descriptor));
    return Ref<TextureBase>(std::move(texture));
}

// What the immediate context holds of the access is signalled before the serial is handed out,
// so that the outside owner's wait on it ends.
ResultOrError<FenceAndValue> SharedTextureMemory::EndAccessImpl(TextureBase* texture) {
    // With nothing pending there is nothing to flush and the serial stays as it is. Otherwise the
    // commands are executed first and the serial advanced after them, and a failure of either step
    // ends the call before the base class runs.
    auto* device = static_cast<Device*>(GetDevice());
    if (device->HasPendingCommands()) {
        VORN_TRY(device->ExecutePendingCommandContext());
        VORN_TRY(device->NextSerial());
    }
    return d3d::SharedTextureMemory::EndAccessImpl(texture);
}

ResultOrError<Ref<d3d::SharedFence>> SharedTextureMemory::CreateSharedFence(
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SharedFence> fence,
                    SharedFence::Create(static_cast<Device*>(GetDevice()),
                                        "Internal shared DXGI fence", descriptor));
    return Ref<d3d::SharedFence>(std::move(fence));
}

}  // namespace vorn::native::d3d11
