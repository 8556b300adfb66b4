// Shared texture memory: texture storage owned outside the device, with bracketed access.

#include "vorn/native/shared_texture_memory.h"

#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/shared_fence.h"
#include "vorn/native/texture.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Wraps external texture storage in textures and brackets their use between a begin and an end of
// access. A texture from CreateTexture starts without access, gains it in BeginAccess and loses it
// in EndAccess, with `current_access_` allowing one open bracket per memory. The contents object
// links a texture back to its memory and queues the fences passed to a begin; an end hands back
// those still pending together with the backend's own. The API methods report errors to the
// device, while the inner methods return them.
class ErrorSharedTextureMemory final : public SharedTextureMemoryBase {
  public:
    ErrorSharedTextureMemory(DeviceBase* device, const char* label)
        : SharedTextureMemoryBase(device, kError, label) {}

  private:
    // Every path to these refuses the error object first.
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override {
        return VORN_VALIDATION_ERROR("%s is invalid.", this);
    }
    MaybeError BeginAccessImpl(
        TextureBase* texture,
        const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) override {
        return VORN_VALIDATION_ERROR("%s is invalid.", this);
    }
    ResultOrError<FenceAndValue> EndAccessImpl(TextureBase* texture) override {
        return VORN_VALIDATION_ERROR("%s is invalid.", this);
    }
};

}  // namespace

// --- Contents ------------------------------------------------------------------------------------

SharedTextureMemoryContents::SharedTextureMemoryContents(WeakRef<SharedTextureMemoryBase> memory)
    : memory_(std::move(memory)) {}

SharedTextureMemoryContents::~SharedTextureMemoryContents() = default;

// Yields null once the memory is gone, and also for the contents of an error memory, whose weak
// reference is empty from the start.
Ref<SharedTextureMemoryBase> SharedTextureMemoryContents::GetSharedTextureMemory() const {
    return memory_.Promote();
}

// Appends to `fences` without clearing it, and passes on the references held by the queue.
void SharedTextureMemoryContents::AcquirePendingFences(std::vector<FenceAndValue>* fences) {
    for (FenceAndValue& fence : pending_fences_) {
        fences->push_back(std::move(fence));
    }
    // Moving out leaves the elements in place, so without this the next call would pass on emptied
    // entries.
    pending_fences_.clear();
}

void SharedTextureMemoryContents::AddPendingFence(FenceAndValue fence) {
    pending_fences_.push_back(std::move(fence));
}

// --- Memory --------------------------------------------------------------------------------------

SharedTextureMemoryBase::SharedTextureMemoryBase(DeviceBase* device,
                                                 const char* label,
                                                 const Properties& properties)
    : ApiObjectBase(device, label), properties_(properties) {
    // The error constructor below does not track its object.
    TrackInDevice();
}

SharedTextureMemoryBase::SharedTextureMemoryBase(DeviceBase* device,
                                                 ErrorTag tag,
                                                 const char* label)
    : ApiObjectBase(device, tag, label),
      contents_(AcquireRef(new SharedTextureMemoryContents(WeakRef<SharedTextureMemoryBase>()))) {}

SharedTextureMemoryBase::~SharedTextureMemoryBase() = default;

// The constructor for valid memory leaves `contents_` unset, so this must run before BeginAccess
// or EndAccess, which both dereference it. Error memory gets its contents in its constructor
// instead.
void SharedTextureMemoryBase::Initialize() {
    contents_ = CreateContents();
}

Ref<SharedTextureMemoryContents> SharedTextureMemoryBase::CreateContents() {
    // The memory holds its contents, so a strong reference back would form a cycle and keep both
    // alive.
    return AcquireRef(new SharedTextureMemoryContents(GetWeakRef(this)));
}

Ref<SharedTextureMemoryBase> SharedTextureMemoryBase::MakeError(
    DeviceBase* device,
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    return AcquireRef(
        new ErrorSharedTextureMemory(device, descriptor != nullptr ? descriptor->label : nullptr));
}

ObjectType SharedTextureMemoryBase::GetType() const {
    return ObjectType::SharedTextureMemory;
}

void SharedTextureMemoryBase::DestroyImpl() {}

void SharedTextureMemoryBase::APIGetProperties(
    WGPUSharedTextureMemoryProperties* properties) const {
    // The properties are written before the chain is checked, so a refused chain still leaves them
    // filled in.
    properties->usage = properties_.usage;
    properties->size = properties_.size;
    properties->format = properties_.format;
    DeviceBase* device = GetDevice();
    device->ConsumedError(ValidateSTypes(properties->nextInChain, {}), InternalErrorType::None,
                          "calling %s.GetProperties", this);
}

TextureBase* SharedTextureMemoryBase::APICreateTexture(const WGPUTextureDescriptor* descriptor) {
    // Declared outside the branch because `descriptor` may point to it until the function returns,
    // including in the error path.
    WGPUTextureDescriptor defaults = {};
    if (descriptor == nullptr) {
        // A null descriptor asks for a texture that mirrors the memory: one of 256x128 gives a 2D
        // texture of 256x128 with one mip level and one sample.
        defaults.usage = properties_.usage;
        defaults.dimension = WGPUTextureDimension_2D;
        defaults.size = properties_.size;
        defaults.format = properties_.format;
        defaults.mipLevelCount = 1;
        defaults.sampleCount = 1;
        descriptor = &defaults;
    }
    DeviceBase* device = GetDevice();
    Ref<TextureBase> texture;
    if (device->ConsumedError(CreateTexture(descriptor), &texture, InternalErrorType::OutOfMemory,
                              "calling %s.CreateTexture(%s).", this, descriptor)) {
        // The caller gets an error texture in place of a null pointer, and owns the reference
        // either way.
        return TextureBase::MakeError(device, descriptor).Detach();
    }
    return texture.Detach();
}

ResultOrError<Ref<TextureBase>> SharedTextureMemoryBase::CreateTexture(
    const WGPUTextureDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_TRY(ValidateWrappableTextureDescriptor(descriptor));
    // Width and height must match exactly, so memory of 256x256 refuses a descriptor of 128x256.
    // The layer test looks at the memory alone: with 2 layers it refuses every descriptor, even
    // the default one.
    VORN_INVALID_IF(descriptor->size.width != properties_.size.width ||
                        descriptor->size.height != properties_.size.height ||
                        properties_.size.depthOrArrayLayers != 1,
                    "SharedTextureMemory size (%s) doesn't match descriptor size (%s).",
                    &properties_.size, &descriptor->size);
    VORN_INVALID_IF(descriptor->format != properties_.format,
                    "SharedTextureMemory format (%s) doesn't match descriptor format (%s).",
                    static_cast<wgpu::TextureFormat>(properties_.format),
                    static_cast<wgpu::TextureFormat>(descriptor->format));
    VORN_TRY(ValidateTextureDescriptor(device, descriptor, true, properties_.usage));
    VORN_TRY_ASSIGN(Ref<TextureBase> texture, CreateTextureImpl(descriptor));
    // Access comes only with a successful BeginAccess, so a new texture must not start with it.
    texture->SetHasAccess(false);
    return texture;
}

bool SharedTextureMemoryBase::APIBeginAccess(
    TextureBase* texture,
    const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    // Tested before anything else, so a second begin is refused even for the same texture, and its
    // fences are not queued.
    if (current_access_ != nullptr) {
        device->ConsumedError(
            VORN_VALIDATION_ERROR("Cannot begin access with %s on %s which is currently accessed "
                                  "by %s.",
                                  texture, this, current_access_.Get()),
            InternalErrorType::None, "calling %s.BeginAccess(%s).", this, texture);
        return false;
    }
    // An access that failed its checks is not granted: the memory stays free for a correct one.
    if (device->ConsumedError(BeginAccess(texture, descriptor), InternalErrorType::None,
                              "calling %s.BeginAccess(%s).", this, texture)) {
        return false;
    }
    // Set only after success; APIEndAccess compares its texture with this value.
    current_access_ = texture;
    return true;
}

MaybeError SharedTextureMemoryBase::BeginAccess(
    TextureBase* texture,
    const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) {
    // Arrays that a count promises but that are missing are never read.
    VORN_INVALID_IF(descriptor->fenceCount > 0 &&
                        (descriptor->fences == nullptr || descriptor->signaledValues == nullptr),
                    "fences or signaledValues is null while fenceCount (%u) is not 0.",
                    descriptor->fenceCount);
    // The fences are kept even when a check below fails; a null one is only an error.
    for (size_t i = 0; i < descriptor->fenceCount; ++i) {
        if (descriptor->fences[i] == nullptr) {
            continue;
        }
        // Fence i is paired with value i. For the fences A, null, B the queue receives A and B
        // with the first and third values.
        contents_->AddPendingFence(
            FenceAndValue{reinterpret_cast<SharedFenceBase*>(descriptor->fences[i]),
                          descriptor->signaledValues[i]});
    }
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(texture));
    for (size_t i = 0; i < descriptor->fenceCount; ++i) {
        VORN_TRY(device->ValidateObject(reinterpret_cast<SharedFenceBase*>(descriptor->fences[i])));
    }
    // This also stops an error memory: its contents promote to null, which never equals `this`.
    VORN_TRY(ValidateTextureCreatedFromSelf(texture));
    VORN_INVALID_IF(texture->GetFormat().IsMultiPlanar() && !descriptor->initialized,
                    "BeginAccess on %s with multiplanar format (%s) must be initialized.", texture,
                    static_cast<wgpu::TextureFormat>(texture->GetFormat().format));
    // Runs after all checks and before the texture's state changes, so a backend failure leaves
    // the texture without access.
    VORN_TRY(BeginAccessImpl(texture, descriptor));
    if (!texture->IsError()) {
        texture->SetHasAccess(true);
        // The caller's flag covers the whole texture: with `initialized` at 0, every subresource
        // counts as uninitialized.
        texture->SetIsSubresourceContentInitialized(descriptor->initialized != 0,
                                                    texture->GetAllSubresources());
    }
    return {};
}

// Ownership is decided by identity. A texture without contents did not come from shared memory,
// and one whose memory is gone promotes to null and fails the second test.
MaybeError SharedTextureMemoryBase::ValidateTextureCreatedFromSelf(TextureBase* texture) const {
    SharedTextureMemoryContents* contents = texture->GetSharedTextureMemoryContents();
    VORN_INVALID_IF(contents == nullptr, "%s was not created from %s.", texture, this);
    Ref<SharedTextureMemoryBase> memory = contents->GetSharedTextureMemory();
    VORN_INVALID_IF(memory.Get() != this, "%s created from %s cannot be used with %s.", texture,
                    memory.Get(), this);
    return {};
}

bool SharedTextureMemoryBase::APIEndAccess(TextureBase* texture,
                                           WGPUSharedTextureMemoryEndAccessState* state) {
    DeviceBase* device = GetDevice();
    // On a mismatch the open access stays open and `state` is not written.
    if (current_access_.Get() != texture) {
        device->ConsumedError(
            VORN_VALIDATION_ERROR("Cannot end access with %s on %s which is currently accessed "
                                  "by %s.",
                                  texture, this, current_access_.Get()),
            InternalErrorType::None, "calling %s.EndAccess(%s).", this, texture);
        return false;
    }
    // Cleared before the outcome is known, so an end that fails still closes the bracket and a new
    // begin is possible. The result is then true, with the error reported to the device and
    // `state` filled in.
    current_access_ = nullptr;
    device->ConsumedError(EndAccess(texture, state), InternalErrorType::None,
                          "calling %s.EndAccess(%s).", this, texture);
    return true;
}

// Kept apart from EndAccess so that the early returns of VORN_TRY leave only this method, and
// EndAccess can still fill `state`.
ResultOrError<FenceAndValue> SharedTextureMemoryBase::EndAccessInternal(TextureBase* texture) {
    VORN_TRY(GetDevice()->ValidateObject(texture));
    VORN_TRY(ValidateTextureCreatedFromSelf(texture));
    return EndAccessImpl(texture);
}

MaybeError SharedTextureMemoryBase::EndAccess(TextureBase* texture,
                                              WGPUSharedTextureMemoryEndAccessState* state) {
    std::vector<FenceAndValue> fences;
    // Taken before any check, so the pending fences reach the caller even when the end fails.
    contents_->AcquirePendingFences(&fences);
    if (!texture->IsError()) {
        texture->SetHasAccess(false);
    }
    ResultOrError<FenceAndValue> end = EndAccessInternal(texture);
    std::unique_ptr<ErrorData> error;
    // The error is held back until `state` is complete. With two pending fences, a successful end
    // reports 3 fences and a failed one reports 2.
    if (end.IsError()) {
        error = end.TakeError();
    } else {
        fences.push_back(end.TakeValue());
    }

    state->fenceCount = fences.size();
    // Both arrays stay null when there is nothing to report, as after a failed end with no pending
    // fences.
    state->fences = nullptr;
    state->signaledValues = nullptr;
    if (!fences.empty()) {
        auto* handles = new WGPUSharedFence[fences.size()];
        auto* values = new uint64_t[fences.size()];
        for (size_t i = 0; i < fences.size(); ++i) {
            // Detach passes the reference to the caller; FreeEndAccessStateMembers releases it
            // later.
            handles[i] = reinterpret_cast<WGPUSharedFence>(fences[i].object.Detach());
            values[i] = fences[i].signaledValue;
        }
        state->fences = handles;
        state->signaledValues = values;
    }
    // An error texture counts as initialized, and the short circuit keeps its subresources from
    // being queried.
    state->initialized = texture->IsError() ||
                         texture->IsSubresourceContentInitialized(texture->GetAllSubresources());
    if (error != nullptr) {
        return error;
    }
    return {};
}

// The arrays of an end-access state are allocated with new[] by the access that fills it.
void FreeEndAccessStateMembers(WGPUSharedTextureMemoryEndAccessState state) {
    // Drops the reference that each handle carries, skipping null handles.
    for (size_t i = 0; i < state.fenceCount && state.fences != nullptr; ++i) {
        if (state.fences[i] != nullptr) {
            reinterpret_cast<SharedFenceBase*>(state.fences[i])->APIRelease();
        }
    }
    // Deleting null is harmless, so a state without fences is accepted. The struct is passed by
    // value, so the caller's copy keeps its old pointers and must not be freed twice.
    delete[] state.fences;
    delete[] state.signaledValues;
}

}  // namespace vorn::native
