// Buffers: validation of their descriptors, internal usages, and their mapping for the CPU.

#include "vorn/native/buffer.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "vorn/common/mutex.h"
#include "vorn/native/adapter.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/formatters.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/queue.h"
#include "vorn/native/validation_utils_autogen.h"
#include "vorn/platform/tracing.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Checks buffer descriptors and takes each buffer through its mapping states, held in state_. A
// map request moves the buffer to PendingMap and queues a MapRequestTask for the serial of its
// last use; when that task finishes, the buffer becomes Mapped and the callback runs. Mapping at
// creation instead exposes the buffer's own memory, or a staging buffer that Unmap copies across.
// Unmapping or destroying ends either path and answers a request that is still pending. The map id
// ties a task to its request, so that a late task cannot complete a newer one.
wgpu::BufferUsage W(WGPUBufferUsageFlags usage) {
    return static_cast<wgpu::BufferUsage>(usage);
}

const WGPUBufferHostMappedPointer* FindHostMappedPointer(const WGPUBufferDescriptor* descriptor) {
    return FindChainedStruct<WGPUBufferHostMappedPointer>(descriptor->nextInChain,
                                                          WGPUSType_BufferHostMappedPointer);
}

// Returns the requested usages plus the bits needed for internal work, so usage_ can hold more
// than the descriptor did. Storage gains kReadOnlyStorageUsage, and Indirect or QueryResolve gains
// kInternalStorageUsage; CopyDst gains the latter only while one of the blit toggles is on.
WGPUBufferUsageFlags AddInternalUsages(const DeviceBase* device, WGPUBufferUsageFlags usage) {
    if ((usage & WGPUBufferUsage_Storage) != 0) {
        usage |= kReadOnlyStorageUsage;
    }
    // One enabled toggle is enough, since nothing here tells which texture formats will later be
    // copied into the buffer.
    bool copies_by_blit =
        device->IsToggleEnabled(Toggle::UseBlitForDepth16UnormTextureToBufferCopy) ||
        device->IsToggleEnabled(Toggle::UseBlitForDepth32FloatTextureToBufferCopy) ||
        device->IsToggleEnabled(Toggle::UseBlitForStencilTextureToBufferCopy) ||
        device->IsToggleEnabled(Toggle::UseBlitForSnormTextureToBufferCopy) ||
        device->IsToggleEnabled(Toggle::UseBlitForBGRA8UnormTextureToBufferCopy);
    if ((usage & (WGPUBufferUsage_Indirect | WGPUBufferUsage_QueryResolve)) != 0 ||
        ((usage & WGPUBufferUsage_CopyDst) != 0 && copies_by_blit)) {
        usage |= kInternalStorageUsage;
    }
    return usage;
}

// The error form of a buffer: never mapped by a request, and mapped at creation only into a
// fake mapping of host memory that is thrown away.
class ErrorBuffer final : public BufferBase {
  public:
    ErrorBuffer(DeviceBase* device, const WGPUBufferDescriptor* descriptor)
        : BufferBase(device, descriptor, kError) {
        if (descriptor == nullptr || !descriptor->mappedAtCreation) {
            return;
        }
        // The fake mapping is capped at the largest size a valid buffer could have, so that a
        // descriptor refused for its size costs no host memory of that size.
        uint64_t size = descriptor->size;
        if (size != 0 && size != UINT64_MAX && size <= device->GetLimits().v1.maxBufferSize &&
            size <= SIZE_MAX) {
            // The nothrow form gives null when memory runs out. GetMappedRange then returns null
            // as well, rather than adding an offset to a null pointer.
            fake_mapping_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        }
        // Tracked so that destroying the device reaches the mapping.
        TrackInDevice();
    }

    void* GetMappedPointer() override { return fake_mapping_.get(); }

  private:
    ~ErrorBuffer() override = default;

    MaybeError MapAtCreationImpl() override { return {}; }
    MaybeError MapAsyncImpl(WGPUMapModeFlags, size_t, size_t) override { return {}; }
    void UnmapImpl() override { fake_mapping_.reset(); }
    bool IsCPUWritableAtCreation() const override { return true; }

    std::unique_ptr<uint8_t[]> fake_mapping_;
};

// Completes a map request once the queue has reached the buffer's last use.
class MapRequestTask final : public TrackTaskCallback {
  public:
    MapRequestTask(platform::Platform* platform, Ref<BufferBase> buffer, uint64_t map_id)
        : TrackTaskCallback(platform), buffer_(std::move(buffer)), map_id_(map_id) {}

    ~MapRequestTask() override {
        // Tasks end outside the device lock; the last reference to the buffer may go with them.
        if (buffer_ != nullptr) {
            // The device is fetched first, because buffer_ no longer leads to it once the
            // reference is cleared.
            DeviceBase* device = buffer_->GetDevice();
            Mutex::ScopedLockForDeletion lock = device->GetScopedLockForDeletion();
            buffer_ = nullptr;
        }
    }

  private:
    void Finish() override {
        {
            // The lock covers the trace event alone. The inner scope ends before
            // OnMapRequestCompleted, which takes the device lock itself.
            Mutex::ScopedLock lock = buffer_->GetDevice()->GetScopedLock();
            std::string serial = std::to_string(serial_);
            VORN_TRACE_EVENT1(platform_, kGeneral, "Buffer::TaskInFlight::Finished", "serial",
                              serial.c_str());
        }
        buffer_->OnMapRequestCompleted(map_id_, WGPUBufferMapAsyncStatus_Success);
    }
    // Shutdown and device loss use the same path as success, so the callback is still answered,
    // but a status other than Success does not make the buffer Mapped.
    void HandleShutDown() override {
        buffer_->OnMapRequestCompleted(map_id_, WGPUBufferMapAsyncStatus_DestroyedBeforeCallback);
    }
    void HandleDeviceLoss() override {
        buffer_->OnMapRequestCompleted(map_id_, WGPUBufferMapAsyncStatus_DeviceLost);
    }

    // Keeps the buffer alive until the request is answered, even if the application has dropped
    // its own reference.
    Ref<BufferBase> buffer_;
    // The value of last_map_id_ when the request was made; the buffer compares the two to
    // recognize a task that has gone stale.
    uint64_t map_id_;
};

// The non-null address given for a range of a zero-sized buffer; never written.
uint8_t kZeroSizedMapping = 0;

}  // namespace

// Reports the first broken rule only, so the order of the checks decides which message the
// application sees.
MaybeError ValidateBufferDescriptor(DeviceBase* device, const WGPUBufferDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateBufferUsage(descriptor->usage));

    if (const WGPUBufferHostMappedPointer* host = FindHostMappedPointer(descriptor)) {
        // Applies to both the size and the address of the host memory. A size of 8192 passes with
        // 4096, but is refused with 65536, where the remainder is 8192.
        const uint64_t alignment =
            device->GetAdapter()->GetPhysicalDevice()->GetBackendType() == WGPUBackendType_D3D12
                ? 65536
                : 4096;
        VORN_INVALID_IF(!device->HasFeature(Feature::HostMappedPointer), "%s requires %s.",
                        wgpu::SType::BufferHostMappedPointer, wgpu::FeatureName::HostMappedPointer);
        VORN_INVALID_IF(
            (descriptor->usage & (WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) == 0,
            "Buffer usage (%s) created from host-mapped pointer requires mappable buffer usage.",
            W(descriptor->usage));
        VORN_INVALID_IF(descriptor->size % alignment != 0,
                        "Buffer size (%u) wrapping host-mapped memory was not aligned to %u.",
                        descriptor->size, alignment);
        VORN_INVALID_IF(reinterpret_cast<uintptr_t>(host->pointer) % alignment != 0,
                        "Host-mapped memory pointer (%p) was not aligned to %u.", host->pointer,
                        alignment);
        // Such a buffer starts in HostMappedPersistent, a state that mapping at creation would
        // overwrite.
        VORN_INVALID_IF(descriptor->mappedAtCreation,
                        "Buffer created from host-mapped pointer requires mappedAtCreation to be "
                        "false.");
    }

    const WGPUBufferUsageFlags usage = descriptor->usage;
    VORN_INVALID_IF(usage == WGPUBufferUsage_None, "Buffer usages must not be 0.");
    // The mask removes the two allowed bits, and anything left breaks the rule: MapWrite with
    // CopySrc leaves 0 and passes, MapWrite with CopyDst leaves CopyDst and fails. MapWrite
    // together with MapRead is already refused here.
    VORN_INVALID_IF(
        (usage & WGPUBufferUsage_MapWrite) != 0 &&
            (usage & ~(WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc)) != 0,
        "Buffer usages (%s) is invalid. If a buffer usage contains %s the only other allowed "
        "usage is %s.",
        W(usage), wgpu::BufferUsage::MapWrite, wgpu::BufferUsage::CopySrc);
    VORN_INVALID_IF(
        (usage & WGPUBufferUsage_MapRead) != 0 &&
            (usage & ~(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst)) != 0,
        "Buffer usages (%s) is invalid. If a buffer usage contains %s the only other allowed "
        "usage is %s.",
        W(usage), wgpu::BufferUsage::MapRead, wgpu::BufferUsage::CopyDst);
    // A size of 6 is refused and 8 is accepted. Size 0 passes too and leads to a mapping without
    // memory.
    VORN_INVALID_IF(descriptor->mappedAtCreation && descriptor->size % 4 != 0,
                    "Buffer is mapped at creation but its size (%u) is not a multiple of 4.",
                    descriptor->size);
    const uint64_t max_size = device->GetLimits().v1.maxBufferSize;
    VORN_INVALID_IF(descriptor->size > max_size,
                    "Buffer size (%u) exceeds the max buffer size limit (%u).", descriptor->size,
                    max_size);
    return {};
}

// Needs a descriptor that is not null, unlike the error form below. mappedAtCreation is not acted
// on here: MapAtCreation is a separate step, because it calls virtual methods that a derived class
// can answer only once it is constructed.
BufferBase::BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label),
      size_(descriptor->size),
      usage_(AddInternalUsages(device, descriptor->usage)) {
    if (FindHostMappedPointer(descriptor) != nullptr) {
        state_ = MapState::HostMappedPersistent;
    }
    TrackInDevice();
}

// Keeps the public usage bits and adds no internal ones. With mappedAtCreation the state and the
// mapped range are set at once, so an application can ask an invalid buffer for its ranges just as
// it would a valid one.
BufferBase::BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor, ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      size_(descriptor != nullptr ? descriptor->size : 0),
      usage_(descriptor != nullptr ? descriptor->usage & kApiBufferUsageMask
                                   : WGPUBufferUsageFlags{WGPUBufferUsage_None}) {
    if (descriptor != nullptr && descriptor->mappedAtCreation) {
        state_ = MapState::MappedAtCreation;
        map_offset_ = 0;
        map_size_ = static_cast<size_t>(size_);
    }
}

BufferBase::~BufferBase() = default;

Ref<BufferBase> BufferBase::MakeError(DeviceBase* device, const WGPUBufferDescriptor* descriptor) {
    return AcquireRef(new ErrorBuffer(device, descriptor));
}

ObjectType BufferBase::GetType() const {
    return ObjectType::Buffer;
}

// Tells whether the contents must still be cleared before their first use. Without the lazy clear
// toggle the answer is false, even if nothing was ever written.
bool BufferBase::NeedsInitialization() const {
    return !is_data_initialized_ &&
           GetDevice()->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse);
}

bool BufferBase::IsFullBufferRange(uint64_t offset, uint64_t size) const {
    return offset == 0 && size == size_;
}

// Stores the serial of the commands now being gathered. APIMapAsync passes it to the queue, so a
// use that is not recorded here could let a mapping complete while the GPU still works on the
// buffer.
void BufferBase::TrackUsage() {
    last_usage_serial_ = GetDevice()->GetPendingCommandSerial();
}

// Closes an open mapping before the buffer becomes Destroyed. UnmapInternal chooses its work by
// state_ and then sets Unmapped, so the final state has to be written after it.
void BufferBase::DestroyImpl() {
    switch (state_) {
        case MapState::PendingMap:
        case MapState::Mapped:
            UnmapInternal(WGPUBufferMapAsyncStatus_DestroyedBeforeCallback);
            break;
        case MapState::MappedAtCreation:
            if (staging_buffer_ != nullptr) {
                // What was written is dropped: the buffer will never be read.
                staging_buffer_ = nullptr;
            } else if (size_ != 0) {
                // Without a staging buffer the application was writing to the buffer's own memory,
                // and that mapping must be ended. At size 0 none was ever begun.
                UnmapInternal(WGPUBufferMapAsyncStatus_DestroyedBeforeCallback);
            }
            break;
        default:
            break;
    }
    state_ = MapState::Destroyed;
}

// Refuses a buffer that the CPU holds or is about to hold. HostMappedPersistent falls under the
// default, so a host-mapped buffer can be submitted although its mapping never ends.
MaybeError BufferBase::ValidateCanUseOnQueueNow() const {
    switch (state_) {
        case MapState::PendingMap:
            return VORN_VALIDATION_ERROR("%s used in submit while pending map.", this);
        case MapState::Mapped:
        case MapState::MappedAtCreation:
            return VORN_VALIDATION_ERROR("%s used in submit while mapped.", this);
        case MapState::Destroyed:
            return VORN_VALIDATION_ERROR("%s used in submit while destroyed.", this);
        default:
            return {};
    }
}

// --- Mapping at creation -------------------------------------------------------------------------

MaybeError BufferBase::MapAtCreationInternal() {
    map_offset_ = 0;
    map_size_ = static_cast<size_t>(size_);
    if (size_ != 0) {
        // Memory that the CPU can write is mapped in place; otherwise the writes collect in a
        // staging buffer until Unmap.
        if (IsCPUWritableAtCreation()) {
            VORN_TRY(MapAtCreationImpl());
        } else {
            DeviceBase* device = GetDevice();
            WGPUBufferDescriptor staging = {};
            staging.label = "Vorn_MappedAtCreationStaging";
            staging.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
            // Rounded up to a multiple of 4, since the staging buffer is itself mapped at creation
            // and validation demands it: 10 gives 13 / 4 * 4 = 12. The base is allocated_size_, as
            // that is how much CopyFromStagingBuffer copies.
            staging.size = (allocated_size_ + 3) / 4 * 4;
            staging.mappedAtCreation = true;
            DeviceBase::LazyClearCountRestorer restorer(device);
            VORN_TRY_ASSIGN(staging_buffer_, device->CreateBuffer(&staging));
        }
    }
    // Set last, so that a failure above leaves the earlier state and a later destruction does not
    // try to end a mapping that was never made.
    state_ = MapState::MappedAtCreation;
    return {};
}

MaybeError BufferBase::MapAtCreation() {
    VORN_TRY(MapAtCreationInternal());
    if (size_ == 0) {
        return {};
    }
    void* memory = nullptr;
    uint64_t size = 0;
    if (staging_buffer_ != nullptr) {
        memory = staging_buffer_->GetMappedPointer();
        size = staging_buffer_->GetSize();
    } else {
        memory = GetMappedPointer();
        size = allocated_size_;
    }
    DeviceBase* device = GetDevice();
    // The memory is zeroed before the application can write to it, and the buffer is marked
    // initialized so that a later lazy clear does not erase those writes. With a staging buffer,
    // the zeros reach the real one through the copy in Unmap.
    if (device->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse)) {
        if (memory != nullptr) {
            std::memset(memory, 0, static_cast<size_t>(size));
        }
        SetIsDataInitialized();
        device->IncrementLazyClearCount();
    } else if (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
        if (memory != nullptr) {
            std::memset(memory, 1, static_cast<size_t>(size));
        }
    }
    return {};
}

// --- Asynchronous mapping ------------------------------------------------------------------------

MaybeError BufferBase::ValidateMapAsync(WGPUMapModeFlags mode,
                                        size_t offset,
                                        size_t size,
                                        WGPUBufferMapAsyncStatus* status) const {
    // The status is what the map callback will receive, so it is set ahead of the checks it stands
    // for: DeviceLost while the device is tested, ValidationError for all that follows, and
    // Success once everything has passed.
    const DeviceBase* device = GetDevice();
    *status = WGPUBufferMapAsyncStatus_DeviceLost;
    VORN_TRY(device->ValidateIsAlive());
    *status = WGPUBufferMapAsyncStatus_ValidationError;
    VORN_TRY(device->ValidateObject(this));

    VORN_INVALID_IF(offset > size_, "Mapping offset (%u) is larger than the size (%u) of %s.",
                    offset, size_, this);
    VORN_INVALID_IF(offset % 8 != 0, "Offset (%u) must be a multiple of 8.", offset);
    VORN_INVALID_IF(size % 4 != 0, "Size (%u) must be a multiple of 4.", size);
    // The subtraction cannot wrap, because an offset beyond the size was refused above, whereas
    // offset + size could overflow. In a buffer of 64 bytes, offset 48 leaves room for 16.
    VORN_INVALID_IF(size > size_ - offset,
                    "Mapping range (offset:%u, size: %u) doesn't fit in the size (%u) of %s.",
                    offset, size, size_, this);
    // PendingMap needs no case, since APIMapAsync answers a second request before it validates.
    switch (state_) {
        case MapState::Mapped:
        case MapState::MappedAtCreation:
            return VORN_VALIDATION_ERROR("%s is already mapped.", this);
        case MapState::Destroyed:
            return VORN_VALIDATION_ERROR("%s is destroyed.", this);
        case MapState::HostMappedPersistent:
            return VORN_VALIDATION_ERROR("Host-mapped %s cannot be mapped again.", this);
        default:
            break;
    }
    const bool read = (mode & WGPUMapMode_Read) != 0;
    const bool write = (mode & WGPUMapMode_Write) != 0;
    // Equal flags mean that either both modes or neither was given, and both are refused; the mask
    // catches unknown bits.
    VORN_INVALID_IF(read == write || (mode & ~(WGPUMapMode_Read | WGPUMapMode_Write)) != 0,
                    "Map mode (%s) is not one of %s or %s.", static_cast<wgpu::MapMode>(mode),
                    wgpu::MapMode::Write, wgpu::MapMode::Read);
    if (read) {
        VORN_INVALID_IF((usage_ & WGPUBufferUsage_MapRead) == 0,
                        "The buffer usages (%s) do not contain %s.", W(GetUsageExternalOnly()),
                        wgpu::BufferUsage::MapRead);
    } else {
        VORN_INVALID_IF((usage_ & WGPUBufferUsage_MapWrite) == 0,
                        "The buffer usages (%s) do not contain %s.", W(GetUsageExternalOnly()),
                        wgpu::BufferUsage::MapWrite);
    }
    *status = WGPUBufferMapAsyncStatus_Success;
    return {};
}

void BufferBase::APIMapAsync(WGPUMapModeFlags mode,
                             size_t offset,
                             size_t size,
                             WGPUBufferMapCallback callback,
                             void* userdata) {
    DeviceBase* device = GetDevice();
    CallbackTaskManager* callbacks = device->GetCallbackTaskManager();
    // The second request gets its own callback with its own status, and the pending one keeps its
    // id, range and callback.
    if (state_ == MapState::PendingMap) {
        if (callback != nullptr) {
            callbacks->AddCallbackTask(callback, WGPUBufferMapAsyncStatus_MappingAlreadyPending,
                                       userdata);
        }
        return;
    }
    // Resolves the special size to the rest of the buffer: offset 16 of 64 bytes gives 48. An
    // offset past the end is left as it is, because the subtraction would wrap, and
    // ValidateMapAsync then refuses it.
    if (size == WGPU_WHOLE_MAP_SIZE && offset <= size_) {
        size = static_cast<size_t>(size_ - offset);
    }

    WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_ValidationError;
    if (device->ConsumedError(ValidateMapAsync(mode, offset, size, &status),
                              InternalErrorType::None, "calling %s.MapAsync(%s, %u, %u, ...).",
                              this, static_cast<wgpu::MapMode>(mode), offset, size)) {
        if (callback != nullptr) {
            callbacks->AddCallbackTask(callback, status, userdata);
        }
        return;
    }

    // The id and the callback are stored before MapAsyncImpl runs, because its failure is answered
    // through PrepareMappingCallback, which reads them. Raising the id also makes tasks of earlier
    // requests stale.
    ++last_map_id_;
    map_mode_ = mode;
    map_offset_ = offset;
    map_size_ = size;
    map_callback_ = callback;
    map_userdata_ = userdata;
    state_ = MapState::PendingMap;

    if (device->ConsumedError(MapAsyncImpl(mode, offset, size))) {
        callbacks->AddCallbackTask(
            PrepareMappingCallback(last_map_id_, WGPUBufferMapAsyncStatus_DeviceLost));
        return;
    }

    platform::Platform* platform = device->GetPlatform();
    std::string serial = std::to_string(last_usage_serial_);
    VORN_TRACE_EVENT1(platform, kGeneral, "Buffer::APIMapAsync", "serial", serial.c_str());
    device->GetQueue()->TrackTask(
        std::make_unique<MapRequestTask>(platform, Ref<BufferBase>(this), last_map_id_),
        last_usage_serial_);
}

// Takes the callback out of the buffer and returns a function that will call it. Since the fields
// are emptied, a request is answered at most once. If request 1 was unmapped and request 2 is
// pending, the task of request 1 finds that 1 is not last_map_id_, gets a function that does
// nothing and leaves the callback of request 2 in place.
std::function<void()> BufferBase::PrepareMappingCallback(uint64_t map_id,
                                                         WGPUBufferMapAsyncStatus status) {
    if (map_callback_ == nullptr || map_id != last_map_id_) {
        return [] {};
    }
    WGPUBufferMapCallback callback = std::exchange(map_callback_, nullptr);
    void* userdata = std::exchange(map_userdata_, nullptr);
    // A lost device takes precedence over the status passed in, even over Success.
    if (GetDevice()->IsLost()) {
        status = WGPUBufferMapAsyncStatus_DeviceLost;
    }
    return [callback, status, userdata] { callback(status, userdata); };
}

void BufferBase::OnMapRequestCompleted(uint64_t map_id, WGPUBufferMapAsyncStatus status) {
    DeviceBase* device = GetDevice();
    std::function<void()> callback;
    {
        // The state changes and the callback is taken under the lock, so that an unmap or a
        // destruction on another thread cannot take the same callback or meet a half change.
        Mutex::ScopedLock lock = device->GetScopedLock();
        // The id alone is not enough: after an unmap with no newer request it still matches, but
        // the state is then Unmapped and must stay so.
        if (status == WGPUBufferMapAsyncStatus_Success && map_id == last_map_id_ &&
            state_ == MapState::PendingMap) {
            state_ = MapState::Mapped;
        }
        callback = PrepareMappingCallback(map_id, status);
    }
    // Runs after the lock is released, so that application code is not called while this method
    // holds it.
    callback();
}

// --- Mapped ranges -------------------------------------------------------------------------------

bool BufferBase::CanGetMappedRangeInternal(bool writable,
                                           bool check_mode,
                                           size_t offset,
                                           size_t size) const {
    // These tests also protect the arithmetic below: size_ - offset and offset - map_offset_ are
    // unsigned and would wrap if offset lay outside those bounds.
    if (offset % 8 != 0 || offset < map_offset_ || offset > size_) {
        return false;
    }
    // The whole size reaches to the end of the buffer, not of the mapping. If 32 bytes are mapped
    // at 16 in a buffer of 64, asking for the whole size at 16 means 48 bytes and is refused.
    size_t range_size = size == WGPU_WHOLE_MAP_SIZE ? static_cast<size_t>(size_ - offset) : size;
    // With 32 bytes mapped at 16, a range of 24 at offset 24 fits, as 8 is not above 32 - 24 = 8.
    // At offset 32 the distance is 16, and the range is refused.
    if (range_size % 4 != 0 || range_size > map_size_ ||
        offset - map_offset_ > map_size_ - range_size) {
        return false;
    }
    switch (state_) {
        case MapState::Mapped:
            // Only writable access to a mapping made for reading is turned down, and only if the
            // caller asks for the mode check. A buffer mapped at creation has no mode and can be
            // written.
            return !(check_mode && writable && (map_mode_ & WGPUMapMode_Write) == 0);
        case MapState::MappedAtCreation:
            return true;
        default:
            return false;
    }
}

bool BufferBase::CanGetMappedRange(bool writable, size_t offset, size_t size) const {
    return CanGetMappedRangeInternal(writable, true, offset, size);
}

void* BufferBase::GetMappedRange(size_t offset, size_t size, bool writable) {
    if (!CanGetMappedRangeInternal(writable, true, offset, size)) {
        return nullptr;
    }
    // The staging buffer is mapped from its first byte, so an offset into this buffer applies to
    // it unchanged.
    if (staging_buffer_ != nullptr) {
        return static_cast<uint8_t*>(staging_buffer_->GetMappedPointer()) + offset;
    }
    // An empty buffer has no memory, yet the answer must differ from null, which stands for a
    // refused range.
    if (size_ == 0) {
        return &kZeroSizedMapping;
    }
    uint8_t* start = static_cast<uint8_t*>(GetMappedPointer());
    return start == nullptr ? nullptr : start + offset;
}

void* BufferBase::APIGetMappedRange(size_t offset, size_t size) {
    return GetMappedRange(offset, size, true);
}

// Does not ask for writable access, so it also serves mappings made for reading, which
// APIGetMappedRange refuses.
const void* BufferBase::APIGetConstMappedRange(size_t offset, size_t size) {
    if (!CanGetMappedRangeInternal(false, false, offset, size)) {
        return nullptr;
    }
    if (staging_buffer_ != nullptr) {
        return static_cast<uint8_t*>(staging_buffer_->GetMappedPointer()) + offset;
    }
    if (size_ == 0) {
        return &kZeroSizedMapping;
    }
    uint8_t* start = static_cast<uint8_t*>(GetMappedPointer());
    return start == nullptr ? nullptr : start + offset;
}

// A host-mapped buffer reports Mapped although CanGetMappedRange refuses its ranges, and a
// destroyed one reports Unmapped.
WGPUBufferMapState BufferBase::APIGetMapState() const {
    switch (state_) {
        case MapState::PendingMap:
            return WGPUBufferMapState_Pending;
        case MapState::Mapped:
        case MapState::MappedAtCreation:
        case MapState::HostMappedPersistent:
            return WGPUBufferMapState_Mapped;
        default:
            return WGPUBufferMapState_Unmapped;
    }
}

// --- Unmapping -----------------------------------------------------------------------------------

MaybeError BufferBase::ValidateUnmap() const {
    // The buffer itself is not validated, so an error buffer that was mapped at creation can be
    // unmapped like any other.
    VORN_TRY(GetDevice()->ValidateIsAlive());
    VORN_INVALID_IF(state_ == MapState::HostMappedPersistent,
                    "Persistently mapped buffer cannot be unmapped.");
    return {};
}

MaybeError BufferBase::Unmap() {
    if (state_ == MapState::Destroyed) {
        return {};
    }
    if (state_ == MapState::MappedAtCreation && staging_buffer_ != nullptr) {
        // The copy comes before the state change; if it fails, the buffer remains MappedAtCreation
        // and keeps its staging buffer.
        VORN_TRY(CopyFromStagingBuffer());
    }
    UnmapInternal(WGPUBufferMapAsyncStatus_UnmappedBeforeCallback);
    return {};
}

MaybeError BufferBase::CopyFromStagingBuffer() {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->CopyFromStagingToBuffer(staging_buffer_.Get(), 0, this, 0, allocated_size_));
    // The uploader takes over the staging buffer, as the copy may not have run on the GPU yet. The
    // move leaves staging_buffer_ null, so later mappings use the buffer's own memory.
    device->GetDynamicUploader()->ReleaseStagingBuffer(std::move(staging_buffer_));
    return {};
}

// Ends the mapping according to state_ and leaves the buffer Unmapped; the status matters only to
// a pending request. Calling it on a buffer that is already unmapped changes nothing.
void BufferBase::UnmapInternal(WGPUBufferMapAsyncStatus status) {
    switch (state_) {
        case MapState::PendingMap:
            // Queued rather than called in the middle of the unmap. The callback is taken out now,
            // so the MapRequestTask still waiting in the queue will find none to call.
            GetDevice()->GetCallbackTaskManager()->AddCallbackTask(
                PrepareMappingCallback(last_map_id_, status));
            UnmapImpl();
            break;
        case MapState::Mapped:
            UnmapImpl();
            break;
        case MapState::MappedAtCreation:
            // A staged or empty mapping has no backend mapping to end.
            if (!IsError() && size_ != 0 && IsCPUWritableAtCreation()) {
                UnmapImpl();
            }
            break;
        default:
            break;
    }
    state_ = MapState::Unmapped;
}

void BufferBase::APIUnmap() {
    DeviceBase* device = GetDevice();
    // A failed validation ends the call before any copy or state change.
    if (device->ConsumedError(ValidateUnmap(), InternalErrorType::None, "calling %s.Unmap().",
                              this)) {
        return;
    }
    device->ConsumedError(Unmap(), InternalErrorType::None, "calling %s.Unmap().", this);
}

void BufferBase::APIDestroy() {
    Destroy();
}

}  // namespace vorn::native
