// ExternalImageDXGIImpl: one Direct3D texture from outside, borrowed as WebGPU textures.

#include "vorn/native/d3d/external_image_dxgi_impl.h"

#include <utility>

#include "vorn/common/log.h"
#include "vorn/native/d3d/device_d3d.h"
#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/format.h"
#include "vorn/native/texture.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d {
namespace {

// Lends an outside Direct3D resource to WebGPU as a series of textures. The constructor copies the
// description, BeginAccess combines it with one borrowing's usage and fences to make a texture,
// and EndAccess turns that texture's last serial into a fence for the next user. Overlapping
// accesses share one hold on the keyed mutex, counted by access_count_. Detach ends the image's
// use, after which both access methods only log and return.
constexpr DWORD kInfinite = 0xFFFFFFFF;

}  // namespace

MaybeError ValidateTextureDescriptorCanBeWrapped(const WGPUTextureDescriptor* descriptor) {
    VORN_TRY(ValidateWrappableTextureDescriptor(descriptor));
    return {};
}

// The view formats are copied, so the caller's array need not outlive the call; a null array gives
// an empty list whatever its count says. Nothing here puts the image on the device's list, and
// BeginAccess refuses until it is there.
ExternalImageDXGIImpl::ExternalImageDXGIImpl(Device* device,
                                             ComPtr<IUnknown> resource,
                                             const WGPUTextureDescriptor* descriptor)
    : device_(device),
      resource_(std::move(resource)),
      usage_(descriptor->usage),
      dimension_(descriptor->dimension),
      size_(descriptor->size),
      format_(descriptor->format),
      mip_level_count_(descriptor->mipLevelCount),
      sample_count_(descriptor->sampleCount),
      view_formats_(descriptor->viewFormats,
                    descriptor->viewFormats +
                        (descriptor->viewFormats != nullptr ? descriptor->viewFormatCount : 0)) {
    // Without such a record in the chain internal_usage_ stays 0; with several, the last one wins.
    for (const WGPUChainedStruct* chain = descriptor->nextInChain; chain != nullptr;
         chain = chain->next) {
        if (chain->sType == WGPUSType_VornTextureInternalUsageDescriptor) {
            internal_usage_ = reinterpret_cast<const WGPUVornTextureInternalUsageDescriptor*>(chain)
                                  ->internalUsage;
        }
    }
    // A null keyed_mutex_ is how BeginAccess knows that there is nothing to acquire.
    if (resource_ != nullptr && FAILED(resource_.As(&keyed_mutex_))) {
        keyed_mutex_.Reset();
    }
}

// Accesses may still be open here, or EndAccess may have returned early after the device's end, so
// a mutex still held is released for the resource's other users.
ExternalImageDXGIImpl::~ExternalImageDXGIImpl() {
    if (held_keyed_mutex_.has_value()) {
        (*held_keyed_mutex_)->ReleaseSync(0);
        held_keyed_mutex_.reset();
    }
    Detach();
}

// The access methods do not take this lock in their own bodies, and the count and the held mutex
// are plain members, so callers on several threads must hold it around them.
Mutex::ScopedLock ExternalImageDXGIImpl::GetScopedDeviceLock() const {
    return device_->GetScopedLock();
}

Mutex::ScopedLockForDeletion ExternalImageDXGIImpl::GetScopedDeviceLockForDeletion() const {
    return device_->GetScopedLockForDeletion();
}

WGPUTexture ExternalImageDXGIImpl::BeginAccess(const ExternalImageBeginAccessDesc* descriptor) {
    if (!IsInDeviceList()) {
        ErrorLog() << "Cannot use external image after device destruction";
        return nullptr;
    }
    // Refuses a usage bit that the image lacks: with usage_ 0x05, a request for 0x10 leaves 0x10
    // and fails, while 0x04 leaves 0 and passes.
    if ((descriptor->usage & ~usage_) != 0) {
        ErrorLog() << "Texture usage is not valid for external image";
        return nullptr;
    }
    if (device_->GetValidInternalFormat(format_).IsMultiPlanar() && !descriptor->isInitialized) {
        device_->ConsumedError(
            MaybeError(VORN_VALIDATION_ERROR("External textures with multiplanar formats must be "
                                             "initialized.")));
        return nullptr;
    }

    // This record and the descriptor that points to it live on the stack, so they are good only
    // for the creation call below.
    WGPUVornTextureInternalUsageDescriptor internal_usage = {};
    internal_usage.chain.sType = WGPUSType_VornTextureInternalUsageDescriptor;
    internal_usage.internalUsage = internal_usage_;
    WGPUTextureDescriptor texture_descriptor = {};
    texture_descriptor.nextInChain = internal_usage_ != 0 ? &internal_usage.chain : nullptr;
    texture_descriptor.usage = descriptor->usage;
    texture_descriptor.dimension = dimension_;
    texture_descriptor.size = size_;
    texture_descriptor.format = format_;
    texture_descriptor.mipLevelCount = mip_level_count_;
    texture_descriptor.sampleCount = sample_count_;
    texture_descriptor.viewFormatCount = view_formats_.size();
    texture_descriptor.viewFormats = view_formats_.empty() ? nullptr : view_formats_.data();

    // If a later fence fails to open, the return drops the references to those already collected.
    std::vector<Ref<Fence>> wait_fences;
    for (const ExternalImageFenceDesc& fence_descriptor : descriptor->waitFences) {
        auto fence = device_->CreateFence(fence_descriptor);
        if (fence.IsError()) {
            device_->ConsumedError(MaybeError(fence.TakeError()));
            ErrorLog() << "Unable to create D3D11 fence for external image";
            return nullptr;
        }
        wait_fences.push_back(fence.TakeValue());
    }

    // A texture that could not be made neither takes the keyed mutex nor counts as an access,
    // so the ends of access stay matched with their beginnings.
    Ref<Texture> texture = device_->CreateD3DExternalTexture(
        &texture_descriptor, resource_, std::move(wait_fences), descriptor->isSwapChainTexture,
        descriptor->isInitialized);
    if (texture == nullptr) {
        return nullptr;
    }

    // Only the first of overlapping accesses acquires, and it blocks without a time-out. Two
    // beginnings take the count from 0 to 2 with one acquire; the release comes when the second
    // end brings it back to 0.
    if (keyed_mutex_ != nullptr && access_count_ == 0) {
        // Only S_OK means acquired: a timed-out or abandoned wait is no failure code, yet the
        // mutex is not held, so the access must not go ahead nor end by releasing it.
        if (keyed_mutex_->AcquireSync(0, kInfinite) != S_OK) {
            ErrorLog() << "Failed to acquire keyed mutex for external image";
            return nullptr;
        }
        if (held_keyed_mutex_.has_value()) {
            (*held_keyed_mutex_)->ReleaseSync(0);
            held_keyed_mutex_.reset();
        }
        held_keyed_mutex_ = keyed_mutex_;
    }
    ++access_count_;
    // Hands the reference to the caller; otherwise the Ref would drop it on return.
    return reinterpret_cast<WGPUTexture>(texture.Detach());
}

// A failure returns before the count changes, so the access still counts as open and the mutex
// stays held.
void ExternalImageDXGIImpl::EndAccess(WGPUTexture texture, ExternalImageFenceDesc* signal_fence) {
    if (!IsInDeviceList()) {
        ErrorLog() << "Cannot use external image after device destruction";
        return;
    }
    // Only a texture that this image's device made can end an access to it.
    auto* base = reinterpret_cast<TextureBase*>(texture);
    if (base == nullptr || base->GetDevice() != device_.Get() || base->IsError()) {
        ErrorLog() << "D3D11 fence end access failed";
        return;
    }
    auto ended = reinterpret_cast<Texture*>(texture)->EndAccess();
    if (ended.IsError()) {
        device_->ConsumedError(MaybeError(ended.TakeError()));
        ErrorLog() << "D3D11 fence end access failed";
        return;
    }
    signal_fence->fenceHandle = device_->GetFenceHandle();
    signal_fence->fenceValue = static_cast<uint64_t>(ended.TakeValue());
    // An unmatched end must not take the count below 0, or the next BeginAccess would not see 0
    // and would skip the mutex.
    if (access_count_ > 0) {
        --access_count_;
    }
    if (access_count_ == 0 && held_keyed_mutex_.has_value()) {
        (*held_keyed_mutex_)->ReleaseSync(0);
        held_keyed_mutex_.reset();
    }
}

// A second call, such as the destructor's after the device has detached the image, does nothing.
// The mutex members stay, so a hold can still be released afterwards.
void ExternalImageDXGIImpl::Detach() {
    if (IsInDeviceList()) {
        resource_.Reset();
        RemoveFromList();
    }
}

}  // namespace vorn::native::d3d
