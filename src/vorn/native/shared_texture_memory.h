// Shared texture memory: texture storage owned outside the device, with bracketed access.

#ifndef SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_
#define SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_

#include <cstdint>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/common/weak_ref.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class SharedFenceBase;
class SharedTextureMemoryBase;
class TextureBase;

/// A fence and the value it is signaled to.
struct FenceAndValue {
    Ref<SharedFenceBase> object;
    uint64_t signaledValue = 0;
};

/// What the memory and every texture made from it share, so that a texture can outlive its
/// memory.
class SharedTextureMemoryContents : public RefCounted {
  public:
    explicit SharedTextureMemoryContents(WeakRef<SharedTextureMemoryBase> memory);

    /// The memory, while it lives.
    Ref<SharedTextureMemoryBase> GetSharedTextureMemory() const;
    /// Moves the fences that no submission has waited on yet into `fences`.
    void AcquirePendingFences(std::vector<FenceAndValue>* fences);
    void AddPendingFence(FenceAndValue fence);
    void SetLastUsageSerial(ExecutionSerial serial) { last_usage_serial_ = serial; }
    ExecutionSerial GetLastUsageSerial() const { return last_usage_serial_; }

  private:
    ~SharedTextureMemoryContents() override;

    std::vector<FenceAndValue> pending_fences_;
    ExecutionSerial last_usage_serial_ = 0;
    WeakRef<SharedTextureMemoryBase> memory_;
};

class SharedTextureMemoryBase : public ApiObjectBase,
                                public WeakRefSupport<SharedTextureMemoryBase> {
  public:
    struct Properties {
        WGPUTextureUsageFlags usage = WGPUTextureUsage_None;
        WGPUExtent3D size = {0, 0, 0};
        WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    };

    static Ref<SharedTextureMemoryBase> MakeError(
        DeviceBase* device,
        const WGPUSharedTextureMemoryDescriptor* descriptor);

    ObjectType GetType() const override;

    const Properties& GetProperties() const { return properties_; }
    SharedTextureMemoryContents* GetContents() const { return contents_.Get(); }
    TextureBase* GetCurrentAccess() const { return current_access_.Get(); }

    void APIGetProperties(WGPUSharedTextureMemoryProperties* properties) const;
    TextureBase* APICreateTexture(const WGPUTextureDescriptor* descriptor);
    /// True when the texture was given access.
    bool APIBeginAccess(TextureBase* texture,
                        const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor);
    /// True when the texture gave its access back; the state is filled either way then.
    bool APIEndAccess(TextureBase* texture, WGPUSharedTextureMemoryEndAccessState* state);

  protected:
    /// Registers the memory in the device's list; backends call `Initialize` right after.
    SharedTextureMemoryBase(DeviceBase* device, const char* label, const Properties& properties);
    SharedTextureMemoryBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~SharedTextureMemoryBase() override;

    void Initialize();
    void DestroyImpl() override;

    virtual Ref<SharedTextureMemoryContents> CreateContents();
    /// A backend texture over the memory's storage, carrying the memory's contents.
    virtual ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) = 0;
    virtual MaybeError BeginAccessImpl(
        TextureBase* texture,
        const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) = 0;
    /// The fence the outside owner waits on before it touches the memory again.
    virtual ResultOrError<FenceAndValue> EndAccessImpl(TextureBase* texture) = 0;

  private:
    ResultOrError<Ref<TextureBase>> CreateTexture(const WGPUTextureDescriptor* descriptor);
    MaybeError BeginAccess(TextureBase* texture,
                           const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor);
    MaybeError EndAccess(TextureBase* texture, WGPUSharedTextureMemoryEndAccessState* state);
    ResultOrError<FenceAndValue> EndAccessInternal(TextureBase* texture);
    MaybeError ValidateTextureCreatedFromSelf(TextureBase* texture) const;

    Properties properties_;
    Ref<TextureBase> current_access_;
    Ref<SharedTextureMemoryContents> contents_;
};

/// Releases the fences of an end-access state and frees its two arrays.
void FreeEndAccessStateMembers(WGPUSharedTextureMemoryEndAccessState state);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_
