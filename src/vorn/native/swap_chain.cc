// Swap chains: the configuration, the surface they present to and the current frame's texture.

#include "vorn/native/swap_chain.h"

#include <string>

#include "vorn/native/adapter.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/surface.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

// The surface is dereferenced at once, so the caller must have dealt with a missing one already.
// The checks stop at the first failure, so their order decides which message a descriptor with
// several faults gets.
MaybeError ValidateSwapChainDescriptor(DeviceBase* device,
                                       const Surface* surface,
                                       const WGPUSwapChainDescriptor* descriptor) {
    // The instance only logged why the surface was refused: the device's error says it again.
    VORN_INVALID_IF(surface->IsError() && surface->GetRefusal().empty(), "[Surface] is invalid.");
    // Reached with a stored reason only, since the check above has taken the error surfaces whose
    // refusal is empty.
    VORN_INVALID_IF(surface->IsError(), "[Surface] is invalid. Its descriptor was refused: %s",
                    surface->GetRefusal());
    VORN_TRY(ValidatePresentMode(descriptor->presentMode));
    VORN_INVALID_IF(descriptor->format != WGPUTextureFormat_BGRA8Unorm,
                    "Format (%s) is not %s, which is (currently) the only accepted format.",
                    static_cast<wgpu::TextureFormat>(descriptor->format),
                    wgpu::TextureFormat::BGRA8Unorm);
    // With the feature the surface tells which usages it takes, and a subset of them will do. If
    // it supports RenderAttachment and CopySrc, asking for RenderAttachment and TextureBinding
    // leaves TextureBinding after the mask and is refused.
    if (device->HasFeature(Feature::SurfaceCapabilities)) {
        VORN_TRY_ASSIGN(WGPUTextureUsageFlags supported, device->GetSupportedSurfaceUsage(surface));
        VORN_INVALID_IF((descriptor->usage & ~supported) != 0,
                        "Usage (%s) is not supported, %s are (currently) the only accepted usage "
                        "flags.",
                        static_cast<wgpu::TextureUsage>(descriptor->usage),
                        static_cast<wgpu::TextureUsage>(supported));
    } else {
        // Without the feature this is an exact comparison, not a mask: RenderAttachment with
        // CopySrc added fails, and so does a usage without RenderAttachment.
        VORN_INVALID_IF(descriptor->usage != WGPUTextureUsage_RenderAttachment,
                        "Usage (%s) is not %s, which is (currently) the only accepted usage. "
                        "Other usage flags require enabling %s",
                        static_cast<wgpu::TextureUsage>(descriptor->usage),
                        wgpu::TextureUsage::RenderAttachment,
                        wgpu::FeatureName::SurfaceCapabilities);
    }
    // Comes before the limit check, so a size of 0 by 100000 is reported as empty and not as too
    // large.
    VORN_INVALID_IF(descriptor->width == 0 || descriptor->height == 0,
                    "Swap Chain size (width: %u, height: %u) is empty.", descriptor->width,
                    descriptor->height);
    // The limit itself is still allowed: with a limit of 8192, a width of 8192 passes and 8193
    // does not.
    uint32_t limit = device->GetLimits().v1.maxTextureDimension2D;
    VORN_INVALID_IF(descriptor->width > limit || descriptor->height > limit,
                    "Swap Chain size (width: %u, height: %u) is greater than the maximum 2D "
                    "texture size (width: %u, height: %u).",
                    descriptor->width, descriptor->height, limit, limit);
    return {};
}

// Copies the configuration and assumes it was validated. The new swap chain is not attached yet:
// it refuses frames until SetIsAttached is called.
SwapChainBase::SwapChainBase(DeviceBase* device,
                             Surface* surface,
                             const WGPUSwapChainDescriptor* descriptor)
    : ApiObjectBase(device),
      width_(descriptor->width),
      height_(descriptor->height),
      format_(descriptor->format),
      usage_(descriptor->usage),
      present_mode_(descriptor->presentMode),
      surface_(surface) {
    TrackInDevice();
}

namespace {

// Stands in for a swap chain that could not be created, so that callers get an object they can use
// and release instead of null. It exists because the base class has pure virtual methods and
// cannot be instantiated itself.
class ErrorSwapChain : public SwapChainBase {
  public:
    ErrorSwapChain(DeviceBase* device, const WGPUSwapChainDescriptor* descriptor)
        : SwapChainBase(device, descriptor, kError) {}

  private:
    // Every entry point validates the swap chain first, so none of these is reached.
    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override {
        return VORN_VALIDATION_ERROR("%s is invalid.", this);
    }
    MaybeError PresentImpl() override { return VORN_VALIDATION_ERROR("%s is invalid.", this); }
    void DetachFromSurfaceImpl() override {}
};

}  // namespace

// Used for error swap chains, whose descriptor may be null: the size is then 0 by 0, the format
// Undefined, the usage None and the mode Fifo. The surface stays null and, unlike the other
// constructor, this one does not call TrackInDevice.
SwapChainBase::SwapChainBase(DeviceBase* device,
                             const WGPUSwapChainDescriptor* descriptor,
                             ErrorTag tag)
    : ApiObjectBase(device, tag),
      width_(descriptor != nullptr ? descriptor->width : 0),
      height_(descriptor != nullptr ? descriptor->height : 0),
      format_(descriptor != nullptr ? descriptor->format : WGPUTextureFormat_Undefined),
      usage_(descriptor != nullptr ? descriptor->usage
                                   : WGPUTextureUsageFlags{WGPUTextureUsage_None}),
      present_mode_(descriptor != nullptr ? descriptor->presentMode : WGPUPresentMode_Fifo) {}

// The derived part is already gone here, so DetachFromSurfaceImpl can no longer be dispatched.
// Only the reference to the frame's texture is dropped.
SwapChainBase::~SwapChainBase() {
    current_texture_ = nullptr;
}

Ref<SwapChainBase> SwapChainBase::MakeError(DeviceBase* device,
                                            const WGPUSwapChainDescriptor* descriptor) {
    return AcquireRef(new ErrorSwapChain(device, descriptor));
}

ObjectType SwapChainBase::GetType() const {
    return ObjectType::SwapChain;
}

void SwapChainBase::DestroyImpl() {}

WGPUBackendType SwapChainBase::GetBackendType() const {
    return GetDevice()->GetPhysicalDevice()->GetBackendType();
}

// Describes one frame: a 2D texture with a single layer, mip level and sample. The error texture
// from APIGetCurrentTexture is made with it too, so that it reports the configured size and
// format.
WGPUTextureDescriptor SwapChainBase::GetTextureDescriptor() const {
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = usage_;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width_, height_, 1};
    descriptor.format = format_;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return descriptor;
}

// Only sets the flag. The surface's own reference to the swap chain is set separately, through
// Surface::SetAttachedSwapChain.
void SwapChainBase::SetIsAttached() {
    attached_ = true;
}

// May be called repeatedly: after the first time the flag is false and nothing happens. The
// surface's destructor calls it for the swap chain it still holds.
void SwapChainBase::DetachFromSurface() {
    if (!attached_) {
        return;
    }
    // Runs before the pointer is cleared, so that an implementation can still reach the surface
    // through GetSurface.
    DetachFromSurfaceImpl();
    // The swap chain does not own its surface, so the pointer must not outlive the detachment: the
    // surface may be in the middle of its destructor.
    surface_ = nullptr;
    attached_ = false;
}

void SwapChainBase::SetChildLabel(ApiObjectBase* child) const {
    child->SetLabel(absl::StrFormat("of %s", this));
}

// The attachment is checked last because an error swap chain starts out unattached as well, and
// should be reported as invalid rather than detached.
MaybeError SwapChainBase::ValidateGetCurrentTexture() const {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_INVALID_IF(!attached_, "Cannot call GetCurrentTexture on detached %s.", this);
    return {};
}

MaybeError SwapChainBase::ValidatePresent() const {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_INVALID_IF(!attached_, "Cannot call Present called on detached %s.", this);
    // Holds right after creation and again after a successful present, so presenting twice in a
    // row needs a GetCurrentTexture in between.
    VORN_INVALID_IF(current_texture_ == nullptr,
                    "GetCurrentTexture was not called on %s this frame prior to calling Present.",
                    this);
    return {};
}

// The first call of a frame gets a texture from the backend and keeps it; later calls return the
// same one until APIPresent clears it. Validation runs even when a texture is cached, so a swap
// chain detached in mid-frame stops handing it out.
ResultOrError<Ref<TextureBase>> SwapChainBase::GetCurrentTexture() {
    VORN_TRY(ValidateGetCurrentTexture());
    if (current_texture_ != nullptr) {
        return current_texture_;
    }
    VORN_TRY_ASSIGN(current_texture_, GetCurrentTextureImpl());
    SetChildLabel(current_texture_.Get());
    return current_texture_;
}

ResultOrError<Ref<TextureViewBase>> SwapChainBase::GetCurrentTextureView() {
    VORN_TRY_ASSIGN(Ref<TextureBase> texture, GetCurrentTexture());
    return texture->CreateView();
}

// Reports a failure to the device and still returns a texture, an error one. Detach passes a
// reference to the caller, who must release it; current_texture_ keeps its own.
TextureBase* SwapChainBase::APIGetCurrentTexture() {
    Ref<TextureBase> texture;
    if (GetDevice()->ConsumedError(GetCurrentTexture(), &texture, InternalErrorType::None,
                                   "calling %s.GetCurrentTexture()", this)) {
        WGPUTextureDescriptor descriptor = GetTextureDescriptor();
        texture = TextureBase::MakeError(GetDevice(), &descriptor);
        SetChildLabel(texture.Get());
    }
    return texture.Detach();
}

TextureViewBase* SwapChainBase::APIGetCurrentTextureView() {
    Ref<TextureViewBase> view;
    if (GetDevice()->ConsumedError(GetCurrentTextureView(), &view, InternalErrorType::None,
                                   "calling %s.GetCurrentTextureView()", this)) {
        view = TextureViewBase::MakeError(GetDevice());
        SetChildLabel(view.Get());
    }
    return view.Detach();
}

// Clearing the texture is what ends the frame: the next GetCurrentTexture asks the backend for a
// new one. When validation or the backend fails, the method returns earlier and the texture stays
// current.
void SwapChainBase::APIPresent() {
    DeviceBase* device = GetDevice();
    if (device->ConsumedError(ValidatePresent())) {
        return;
    }
    if (device->ConsumedError(PresentImpl())) {
        return;
    }
    current_texture_ = nullptr;
}

}  // namespace vorn::native
