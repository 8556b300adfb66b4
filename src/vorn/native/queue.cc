// The frontend half of the device's queue: submission, writes and work-done tasks.

#include "vorn/native/queue.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "vorn/native/buffer.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/copy_texture_for_browser_helper.h"
#include "vorn/native/device.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/event_manager.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/query_set.h"
#include "vorn/native/system_event.h"
#include "vorn/native/texture.h"
#include "vorn/platform/tracing.h"

namespace vorn::native {

namespace {

// Buffer writes start and end at multiples of 4 bytes.
constexpr uint64_t kCopyBufferAlignment = 4;

// The callback form of the work-done notification.
class SubmittedWorkDone : public TrackTaskCallback {
  public:
    // A null callback is accepted: the task is then tracked like the others and ends without a
    // call.
    SubmittedWorkDone(platform::Platform* platform,
                      WGPUQueueWorkDoneCallback callback,
                      void* userdata)
        : TrackTaskCallback(platform), callback_(callback), userdata_(userdata) {}

  private:
    // Reached when the awaited serial completes. The trace carries the serial that was set on the
    // task when it was handed over, which may be later than the one it was tracked under.
    void Finish() override {
        std::string serial = std::to_string(serial_);
        VORN_TRACE_EVENT1(platform_, kGeneral, "Queue::SubmittedWorkDone::Finished", "serial",
                          serial.c_str());
        Call(WGPUQueueWorkDoneStatus_Success);
    }
    // A shutdown is reported like a loss, since the callback form does not use the separate status
    // that the future form gives for it.
    void HandleShutDown() override { Call(WGPUQueueWorkDoneStatus_DeviceLost); }
    void HandleDeviceLoss() override { Call(WGPUQueueWorkDoneStatus_DeviceLost); }

    // Clears the callback before calling it, so that it runs at most once even if a second outcome
    // reaches the task, or the callback itself leads back here.
    void Call(WGPUQueueWorkDoneStatus status) {
        if (WGPUQueueWorkDoneCallback callback = std::exchange(callback_, nullptr)) {
            callback(status, userdata_);
        }
    }

    WGPUQueueWorkDoneCallback callback_;
    void* userdata_;
};

// The future form of the work-done notification, waited for through its device.
class WorkDoneEvent : public EventManager::TrackedEvent {
  public:
    /// An event of submitted work, done once the queue has completed `serial`. Its device,
    /// which it is waited for through, compares the serials: it needs no receiver.
    WorkDoneEvent(DeviceBase* device,
                  const WGPUQueueWorkDoneCallbackInfo& info,
                  ExecutionSerial serial)
        : TrackedEvent(device, info.mode, SystemEventReceiver()),
          device_(device),
          callback_(info.callback),
          userdata_(info.userdata),
          serial_(serial) {}
    /// An event of a request that failed: done from the start, with `early_status`.
    WorkDoneEvent(DeviceBase* device,
                  const WGPUQueueWorkDoneCallbackInfo& info,
                  WGPUQueueWorkDoneStatus early_status)
        : TrackedEvent(device, info.mode, SystemEventReceiver::CreateAlreadySignaled()),
          device_(device),
          callback_(info.callback),
          userdata_(info.userdata),
          early_status_(early_status) {}

    // Completes an event that is dropped while still pending, so that its callback is not lost.
    // This has to happen in this destructor: by the time the base's runs, the override of Complete
    // below no longer exists.
    ~WorkDoneEvent() override { EnsureComplete(EventManager::EventCompletionType::Shutdown); }

    // Empty for an event made from a failed request, which has no work to wait for.
    std::optional<ExecutionSerial> GetCompletionSerial() const override { return serial_; }

  private:
    // Holds for both constructors: progress is measured by comparing serials on the device, not by
    // a receiver that the system signals.
    bool MustWaitUsingDevice() const override { return true; }

    // Picks one status by precedence: shutdown first, then the failure known at creation, then a
    // lost device, and success only if none applies. An event with an early Error status therefore
    // reports Error even if the device is lost afterwards.
    void Complete(EventManager::EventCompletionType type) override {
        WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Success;
        if (type == EventManager::EventCompletionType::Shutdown) {
            status = WGPUQueueWorkDoneStatus_Unknown;
        } else if (early_status_.has_value()) {
            status = *early_status_;
        } else if (device_->IsLost()) {
            // As the callback form reports it: a loss before the callback runs is a loss.
            status = WGPUQueueWorkDoneStatus_DeviceLost;
        }
        // A null callback is allowed; the future can still be waited for.
        if (callback_ != nullptr) {
            callback_(status, userdata_);
        }
    }

    // The base holds the reference.
    DeviceBase* device_;
    WGPUQueueWorkDoneCallback callback_;
    void* userdata_;
    // Exactly one of this and `serial_` is set, depending on the constructor: a failure known at
    // creation, or a serial to wait for.
    std::optional<WGPUQueueWorkDoneStatus> early_status_;
    std::optional<ExecutionSerial> serial_;
};

// The queue that stands in for the device's after the application dropped the device.
class ErrorQueue : public QueueBase {
  public:
    // Built with the error tag, so validating this queue as an object fails and its entry points
    // report an error instead of reaching the empty overrides below.
    ErrorQueue(DeviceBase* device, const char* label) : QueueBase(device, kError, label) {}

    void ForceEventualFlushOfCommands() override {}
    MaybeError WaitForIdleForDestruction() override { return {}; }
    bool HasPendingCommands() const override { return false; }

  private:
    // No work is ever in flight here, so whatever counts as submitted also counts as completed,
    // and a wait on this queue has nothing to wait for.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override {
        return GetLastSubmittedSerial();
    }
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override {
        return {};
    }
};

}  // namespace

TrackTaskCallback::TrackTaskCallback(platform::Platform* platform) : platform_(platform) {}

// The descriptor is optional; without one the queue has no label.
QueueBase::QueueBase(DeviceBase* device, const WGPUQueueDescriptor* descriptor)
    : ApiObjectBase(device, descriptor != nullptr ? descriptor->label : nullptr) {}

QueueBase::QueueBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

QueueBase::~QueueBase() = default;

// AcquireRef takes over the reference the new object starts with, so the caller ends up as its
// sole owner.
Ref<QueueBase> QueueBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ErrorQueue(device, label));
}

ObjectType QueueBase::GetType() const {
    return ObjectType::Queue;
}

void QueueBase::DestroyImpl() {}

// --- Submission ----------------------------------------------------------------------------------

void QueueBase::APISubmit(size_t command_count, CommandBufferBase* const* commands) {
    uint32_t count = static_cast<uint32_t>(command_count);
    // The result is kept rather than returned early, because the command buffers must be destroyed
    // on failure as well.
    MaybeError result = SubmitInternal(count, commands);
    // A command buffer serves one submit attempt, whatever its outcome.
    for (uint32_t i = 0; i < count; ++i) {
        commands[i]->Destroy();
    }
    if (result.IsError()) {
        std::unique_ptr<ErrorData> error = result.TakeError();
        // Only validation errors get the call and its command buffers as context; other types are
        // passed on as they are. With two command buffers the list reads "[first, second]". The
        // buffers are already destroyed at this point but still exist, so they can be named.
        if (error->GetType() == InternalErrorType::Validation) {
            std::string list = "[";
            for (uint32_t i = 0; i < count; ++i) {
                absl::StrAppendFormat(&list, "%s%s", i == 0 ? "" : ", ",
                                      static_cast<const CommandBufferBase*>(commands[i]));
            }
            list += "]";
            error->AppendContext(absl::StrFormat("calling %s.Submit(%s)", this, list));
        }
        // Reports the error through the device, since the C function has no result to return it
        // in.
        GetDevice()->ConsumeError(std::move(error));
    }
}

MaybeError QueueBase::SubmitInternal(uint32_t command_count, CommandBufferBase* const* commands) {
    DeviceBase* device = GetDevice();
    // Checked even when validation is turned off, so a submit on a lost device ends before the
    // backend is called.
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRACE_EVENT0(device->GetPlatform(), kGeneral, "Queue::Submit");
    if (device->IsValidationEnabled()) {
        VORN_TRY(ValidateSubmit(command_count, commands));
    }
    VORN_TRY(SubmitImpl(command_count, commands));
    // Ticks the device after each successful submit, so that finished work is noticed without the
    // application having to tick. An error from the tick is reported as an error of this submit.
    VORN_TRY(device->Tick());
    return {};
}

namespace {

// Looks at the current state of each resource in one usage scope. A resource may have been
// destroyed or mapped since the commands were recorded, so the checks made while recording are not
// enough.
MaybeError ValidateSyncScopeCanBeSubmitted(const SyncScopeResourceUsage& scope) {
    for (const BufferBase* buffer : scope.buffers) {
        VORN_TRY(buffer->ValidateCanUseOnQueueNow());
    }
    for (const TextureBase* texture : scope.textures) {
        VORN_TRY(texture->ValidateCanUseInSubmitNow());
    }
    for (const ExternalTextureBase* external_texture : scope.externalTextures) {
        VORN_TRY(external_texture->ValidateCanUseInSubmitNow());
    }
    return {};
}

// Visits every place where a command buffer records its resources: copies outside passes, render
// passes, compute passes and query sets. The first unusable resource ends the walk. A new kind of
// usage has to be added here, or its resources would reach the backend unchecked.
MaybeError ValidateResourcesCanBeSubmitted(const CommandBufferResourceUsage& usages) {
    for (const BufferBase* buffer : usages.topLevelBuffers) {
        VORN_TRY(buffer->ValidateCanUseOnQueueNow());
    }
    for (const RenderPassResourceUsage& pass : usages.renderPasses) {
        // A render pass is a single scope, so its own lists are complete. A compute pass has one
        // scope per dispatch and is handled separately below.
        VORN_TRY(ValidateSyncScopeCanBeSubmitted(pass));
    }
    for (const ComputePassResourceUsage& pass : usages.computePasses) {
        for (const BufferBase* buffer : pass.referencedBuffers) {
            VORN_TRY(buffer->ValidateCanUseOnQueueNow());
        }
        for (const TextureBase* texture : pass.referencedTextures) {
            VORN_TRY(texture->ValidateCanUseInSubmitNow());
        }
        for (const ExternalTextureBase* external_texture : pass.referencedExternalTextures) {
            VORN_TRY(external_texture->ValidateCanUseInSubmitNow());
        }
        // The passes' references leave out storage textures; the dispatches that use them hold
        // them, and a destroyed one must not reach the backend either.
        for (const SyncScopeResourceUsage& dispatch : pass.dispatchUsages) {
            for (const TextureBase* texture : dispatch.textures) {
                VORN_TRY(texture->ValidateCanUseInSubmitNow());
            }
        }
    }
    for (const TextureBase* texture : usages.topLevelTextures) {
        VORN_TRY(texture->ValidateCanUseInSubmitNow());
    }
    for (const QuerySetBase* query_set : usages.usedQuerySets) {
        VORN_TRY(query_set->ValidateCanUseInSubmitNow());
    }
    return {};
}

}  // namespace

MaybeError QueueBase::ValidateSubmit(uint32_t command_count,
                                     CommandBufferBase* const* commands) const {
    DeviceBase* device = GetDevice();
    VORN_TRACE_EVENT0(device->GetPlatform(), kValidation, "Queue::ValidateSubmit");
    // The queue comes first: an error queue is refused here even when no command buffers are
    // passed.
    VORN_TRY(device->ValidateObject(this));
    for (uint32_t i = 0; i < command_count; ++i) {
        // The order matters: the object must be valid before its own state is asked for, and its
        // usages are read only once it is known to be still submittable.
        VORN_TRY(device->ValidateObject(commands[i]));
        VORN_TRY(commands[i]->ValidateCanUseInSubmitNow());
        VORN_TRY(ValidateResourcesCanBeSubmitted(commands[i]->GetResourceUsages()));
    }
    return {};
}

// --- Writes --------------------------------------------------------------------------------------

void QueueBase::APIWriteBuffer(BufferBase* buffer,
                               uint64_t buffer_offset,
                               const void* data,
                               size_t size) {
    // Widened to a fixed 64 bits so that the message's argument has the same type on platforms
    // where size_t is smaller.
    uint64_t size64 = size;
    GetDevice()->ConsumedError(WriteBuffer(buffer, buffer_offset, data, size),
                               InternalErrorType::None,
                               "calling %s.WriteBuffer(%s, (%d bytes), data, (%d bytes))", this,
                               static_cast<const BufferBase*>(buffer), buffer_offset, size64);
}

MaybeError QueueBase::WriteBuffer(BufferBase* buffer,
                                  uint64_t buffer_offset,
                                  const void* data,
                                  size_t size) {
    DeviceBase* device = GetDevice();
    // Unlike in a submit, these checks run whether or not the device has validation enabled.
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_TRY(ValidateWriteBuffer(device, buffer, buffer_offset, size));
    // A null pointer is fine for an empty write; the memcpy that follows for any other size would
    // read through it.
    VORN_INVALID_IF(size > 0 && data == nullptr, "The data to write is missing.");
    // Asks about the buffer's state at this moment, after the checks of the arguments, so a
    // malformed write to an unusable buffer is reported as malformed.
    VORN_TRY(buffer->ValidateCanUseOnQueueNow());
    VORN_TRY(WriteBufferImpl(buffer, buffer_offset, data, size));
    return {};
}

MaybeError QueueBase::WriteBufferImpl(BufferBase* buffer,
                                      uint64_t buffer_offset,
                                      const void* data,
                                      size_t size) {
    // An empty write is valid but must not take staging memory or record a copy.
    if (size == 0) {
        return {};
    }
    DeviceBase* device = GetDevice();
    // The copy recorded below belongs to commands not yet submitted, so the staging memory is
    // requested for the pending serial and not for a completed or submitted one.
    VORN_TRY_ASSIGN(UploadAllocation upload,
                    device->GetDynamicUploader()->Allocate(size, device->GetPendingCommandSerial(),
                                                           kCopyBufferAlignment));
    // Copies the bytes before returning, so the application may reuse or free `data` as soon as
    // the call ends.
    std::memcpy(upload.mappedPointer, data, size);
    VORN_TRY(device->CopyFromStagingToBuffer(upload.stagingBuffer, upload.startOffset, buffer,
                                             buffer_offset, size));
    return {};
}

void QueueBase::APIWriteTexture(const WGPUImageCopyTexture* destination,
                                const void* data,
                                size_t data_size,
                                const WGPUTextureDataLayout* data_layout,
                                const WGPUExtent3D* write_size) {
    uint64_t size64 = data_size;
    GetDevice()->ConsumedError(
        WriteTextureInternal(destination, data, data_size, data_layout, write_size),
        InternalErrorType::None, "calling %s.WriteTexture(%s, (%u bytes), %s, %s)", this,
        destination, size64, data_layout, write_size);
}

MaybeError QueueBase::WriteTextureInternal(const WGPUImageCopyTexture* destination,
                                           const void* data,
                                           size_t data_size,
                                           const WGPUTextureDataLayout* data_layout,
                                           const WGPUExtent3D* write_size) {
    // Comes before validation, which takes these arguments by reference.
    VORN_INVALID_IF(destination == nullptr || data_layout == nullptr || write_size == nullptr,
                    "A texture write argument is missing.");
    // Runs before the test for an empty write, so that a zero-sized write with bad arguments still
    // reports its error.
    VORN_TRY(ValidateWriteTexture(*destination, data_size, *data_layout, *write_size));
    // One zero dimension is enough to leave nothing to copy. Returning here also means that `data`
    // may be null for such a write.
    if (write_size->width == 0 || write_size->height == 0 || write_size->depthOrArrayLayers == 0) {
        return {};
    }
    VORN_INVALID_IF(data == nullptr, "The data to write is missing.");
    const AspectInfo& block = GetCopyBlockInfo(*destination);
    // The caller's layout is const, so the defaults are filled into a copy.
    WGPUTextureDataLayout layout = *data_layout;
    ResolveDefaultDataLayout(&layout, block, *write_size);
    VORN_TRY(WriteTextureImpl(*destination, data, layout, *write_size));
    return {};
}

MaybeError QueueBase::ValidateWriteTexture(const WGPUImageCopyTexture& destination,
                                           uint64_t data_size,
                                           const WGPUTextureDataLayout& data_layout,
                                           const WGPUExtent3D& write_size) const {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    const auto* texture = reinterpret_cast<const TextureBase*>(destination.texture);
    // Has to precede every use of the texture below, since an error texture has no dependable
    // properties to check.
    VORN_TRY(device->ValidateObject(texture));
    VORN_TRY(ValidateImageCopyTexture(device, destination, write_size));
    // An offset equal to the data size passes this test; whether enough bytes follow it is left to
    // the check of the linear data.
    VORN_INVALID_IF(data_layout.offset > data_size,
                    "Data offset (%u) is greater than the data size (%u).", data_layout.offset,
                    data_size);
    VORN_INVALID_IF((texture->GetUsage() & WGPUTextureUsage_CopyDst) == 0,
                    "Usage (%s) of %s does not include %s.",
                    static_cast<wgpu::TextureUsage>(texture->GetUsage()), texture,
                    wgpu::TextureUsage::CopyDst);
    VORN_INVALID_IF(texture->GetSampleCount() >= 2, "Sample count (%u) of %s is not 1",
                    texture->GetSampleCount(), texture);
    VORN_TRY(ValidateLinearToDepthStencilCopyRestrictions(destination));
    VORN_TRY(ValidateTextureCopyRange(device, destination, write_size));
    VORN_TRY(ValidateLinearTextureData(data_layout, data_size, GetCopyBlockInfo(destination),
                                       write_size));
    // Destruction is checked last, so the errors in the arguments are reported first.
    VORN_TRY(texture->ValidateCanUseInSubmitNow());
    return {};
}

// Expects validated, non-empty input with the layout's defaults already filled in. The rows are
// copied into staging memory at the device's pitch, then a copy from there to the texture is
// recorded.
MaybeError QueueBase::WriteTextureImpl(const WGPUImageCopyTexture& destination,
                                       const void* data,
                                       const WGPUTextureDataLayout& data_layout,
                                       const WGPUExtent3D& write_size) {
    DeviceBase* device = GetDevice();
    const auto* texture = reinterpret_cast<const TextureBase*>(destination.texture);
    const Format& format = texture->GetFormat();
    const AspectInfo& block = GetCopyBlockInfo(destination);

    // The staging copy lays the rows out at the device's alignment, so that the GPU copy needs
    // no repacking.
    uint32_t width_in_blocks = write_size.width / block.block.width;
    // Counts in blocks, not texels: with 4x4 blocks of 8 bytes, a width of 16 gives 4 blocks and
    // 32 bytes per row.
    uint32_t row_bytes = width_in_blocks * block.block.byteSize;
    uint32_t aligned_rows_per_image = write_size.height / block.block.height;
    uint32_t row_alignment = device->GetCopyBytesPerRowAlignment();
    // Rounds up to the next multiple of the alignment. With an alignment of 256, a row of 40 bytes
    // becomes (40 + 255) / 256 * 256 = 256, and a row of 256 stays at 256.
    uint32_t aligned_bytes_per_row =
        (row_bytes + row_alignment - 1) / row_alignment * row_alignment;
    VORN_TRY_ASSIGN(uint64_t required,
                    ComputeRequiredBytesInCopy(block, write_size, aligned_bytes_per_row,
                                               aligned_rows_per_image));
    // The larger of the two alignments is used: with a device alignment of 4 and blocks of 16
    // bytes, the copy starts at a multiple of 16.
    uint64_t offset_alignment =
        std::max<uint64_t>(device->GetCopyOffsetAlignment(), block.block.byteSize);
    // Depth and stencil formats can ask for a stricter offset, which may raise the alignment but
    // does not lower it.
    if (format.HasDepthOrStencil()) {
        offset_alignment = std::max(offset_alignment, device->GetDepthStencilCopyOffsetAlignment());
    }
    VORN_TRY_ASSIGN(UploadAllocation upload,
                    device->GetDynamicUploader()->Allocate(
                        required, device->GetPendingCommandSerial(), offset_alignment));

    // The layout's offset applies to the application's data only. The staging copy has an offset
    // of its own, set further down.
    const uint8_t* source = static_cast<const uint8_t*>(data) + data_layout.offset;
    uint8_t* staged = upload.mappedPointer;
    uint64_t data_bytes_per_row = data_layout.bytesPerRow;
    // Zero means that the images follow each other with no spare rows between them.
    uint64_t data_rows_per_image =
        data_layout.rowsPerImage != 0 ? data_layout.rowsPerImage : aligned_rows_per_image;
    // The bytes to skip after each image's rows. With 64 bytes per row, 6 rows per image in the
    // data and 4 rows written, this is 64 * (6 - 4) = 128.
    uint64_t image_additional_stride =
        data_bytes_per_row * (data_rows_per_image - aligned_rows_per_image);
    uint32_t images = write_size.depthOrArrayLayers;
    // Widened before multiplying, so that a large image does not overflow 32 bits.
    uint64_t image_bytes = uint64_t{aligned_bytes_per_row} * aligned_rows_per_image;
    // When the row, the staging pitch and the data's pitch are all equal, there is no padding on
    // either side and whole images can be copied at once.
    if (row_bytes == aligned_bytes_per_row && aligned_bytes_per_row == data_bytes_per_row) {
        if (image_additional_stride == 0) {
            // Without spare rows the images are contiguous too, so one copy covers them all.
            std::memcpy(staged, source, image_bytes * images);
        } else {
            for (uint32_t image = 0; image < images; ++image) {
                std::memcpy(staged, source, image_bytes);
                staged += image_bytes;
                // The source skips the spare rows while the staging side packs the images tightly.
                source += image_bytes + image_additional_stride;
            }
        }
    } else if (images > 0 && block.block.height <= write_size.height) {
        // Copies row by row because the two pitches differ. With 40 bytes per row, a data pitch of
        // 64 and a staging pitch of 256, each step moves the source by 64 and the destination by
        // 256. After 4 rows and a skip of 128 the source is at 384, which is 6 rows of 64: the
        // start of the next image.
        for (uint32_t image = 0; image < images; ++image) {
            for (uint32_t row = 0; row < aligned_rows_per_image; ++row) {
                // Copies just the row's own bytes. The last row of the data need not be padded to
                // the full pitch, so reading a whole pitch could run past its end.
                std::memcpy(staged, source, row_bytes);
                staged += aligned_bytes_per_row;
                source += data_bytes_per_row;
            }
            source += image_additional_stride;
        }
    }

    // Describes the staging memory rather than the application's data, so the offset, pitch and
    // row count all come from the values computed above.
    WGPUTextureDataLayout staging_layout = {};
    staging_layout.nextInChain = data_layout.nextInChain;
    staging_layout.offset = upload.startOffset;
    staging_layout.bytesPerRow = aligned_bytes_per_row;
    staging_layout.rowsPerImage = aligned_rows_per_image;
    TextureCopy copy;
    copy.texture = reinterpret_cast<TextureBase*>(destination.texture);
    copy.mipLevel = destination.mipLevel;
    copy.origin = destination.origin;
    copy.aspect = ConvertAspect(destination);
    VORN_TRY(
        device->CopyFromStagingToTexture(upload.stagingBuffer, staging_layout, copy, write_size));
    return {};
}

void QueueBase::APICopyTextureForBrowser(const WGPUImageCopyTexture* source,
                                         const WGPUImageCopyTexture* destination,
                                         const WGPUExtent3D* copy_size,
                                         const WGPUCopyTextureForBrowserOptions* options) {
    GetDevice()->ConsumedError(
        CopyTextureForBrowserInternal(source, destination, copy_size, options),
        InternalErrorType::None, "calling %s.CopyTextureForBrowser(%s, %s, %s, options).", this,
        source, destination, copy_size);
}

void QueueBase::APICopyExternalTextureForBrowser(const WGPUImageCopyExternalTexture* source,
                                                 const WGPUImageCopyTexture* destination,
                                                 const WGPUExtent3D* copy_size,
                                                 const WGPUCopyTextureForBrowserOptions* options) {
    GetDevice()->ConsumedError(
        CopyExternalTextureForBrowserInternal(source, destination, copy_size, options),
        InternalErrorType::None, "calling %s.CopyExternalTextureForBrowser(%s, %s, options).", this,
        destination, copy_size);
}

MaybeError QueueBase::CopyTextureForBrowserInternal(
    const WGPUImageCopyTexture* source,
    const WGPUImageCopyTexture* destination,
    const WGPUExtent3D* copy_size,
    const WGPUCopyTextureForBrowserOptions* options) {
    DeviceBase* device = GetDevice();
    // Not part of the optional validation: the pointers are dereferenced below for the messages
    // and by the copy itself.
    VORN_INVALID_IF(
        source == nullptr || destination == nullptr || copy_size == nullptr || options == nullptr,
        "A copy argument is missing.");
    // With validation disabled the copy runs directly on the arguments as given.
    if (device->IsValidationEnabled()) {
        VORN_TRY_CONTEXT(
            ValidateCopyTextureForBrowser(device, source, destination, copy_size, options),
            "validating CopyTextureForBrowser from %s to %s",
            reinterpret_cast<const TextureBase*>(source->texture),
            reinterpret_cast<const TextureBase*>(destination->texture));
    }
    return DoCopyTextureForBrowser(device, source, destination, copy_size, options);
}

MaybeError QueueBase::CopyExternalTextureForBrowserInternal(
    const WGPUImageCopyExternalTexture* source,
    const WGPUImageCopyTexture* destination,
    const WGPUExtent3D* copy_size,
    const WGPUCopyTextureForBrowserOptions* options) {
    DeviceBase* device = GetDevice();
    VORN_INVALID_IF(
        source == nullptr || destination == nullptr || copy_size == nullptr || options == nullptr,
        "A copy argument is missing.");
    // Same order as for the texture source: the null checks come first, since the context below
    // reads both texture handles.
    if (device->IsValidationEnabled()) {
        VORN_TRY_CONTEXT(
            ValidateCopyExternalTextureForBrowser(device, source, destination, copy_size, options),
            "validating CopyExternalTextureForBrowser from %s to %s",
            reinterpret_cast<const ExternalTextureBase*>(source->externalTexture),
            reinterpret_cast<const TextureBase*>(destination->texture));
    }
    return DoCopyExternalTextureForBrowser(device, source, destination, copy_size, options);
}

// --- Work done -----------------------------------------------------------------------------------

MaybeError QueueBase::ValidateOnSubmittedWorkDone(uint64_t signal_value,
                                                  WGPUQueueWorkDoneStatus* status) const {
    DeviceBase* device = GetDevice();
    *status = WGPUQueueWorkDoneStatus_DeviceLost;
    // The status is set before each check, so that a failing check returns with the one that
    // describes it: DeviceLost here, Error for the checks below. After success it still holds
    // Error, so callers may read it only on failure.
    VORN_TRY(device->ValidateIsAlive());
    *status = WGPUQueueWorkDoneStatus_Error;
    VORN_TRY(device->ValidateObject(this));
    VORN_INVALID_IF(signal_value != 0, "SignalValue (%u) is not 0.", signal_value);
    return {};
}

void QueueBase::APIOnSubmittedWorkDone(uint64_t signal_value,
                                       WGPUQueueWorkDoneCallback callback,
                                       void* userdata) {
    DeviceBase* device = GetDevice();
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_DeviceLost;
    // On failure no task is tracked: the callback is queued at once with the status chosen by the
    // validation, and a null callback needs nothing queued.
    if (device->ConsumedError(ValidateOnSubmittedWorkDone(signal_value, &status))) {
        if (callback != nullptr) {
            device->GetCallbackTaskManager()->AddCallbackTask(callback, status, userdata);
        }
        return;
    }
    auto task = std::make_unique<SubmittedWorkDone>(device->GetPlatform(), callback, userdata);
    // Comes before the serial is read on the next line, so that the serial covers work already
    // recorded but not yet submitted.
    ForceEventualFlushOfCommands();
    TrackTask(std::move(task), GetWorkDoneSerial());
    std::string serial = std::to_string(GetPendingCommandSerial());
    VORN_TRACE_EVENT1(device->GetPlatform(), kGeneral, "Queue::APIOnSubmittedWorkDone", "serial",
                      serial.c_str());
}

WGPUFuture QueueBase::APIOnSubmittedWorkDoneF(const WGPUQueueWorkDoneCallbackInfo& callback_info) {
    DeviceBase* device = GetDevice();
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_DeviceLost;
    Ref<EventManager::TrackedEvent> event;
    if (device->ConsumedError(ValidateOnSubmittedWorkDone(0, &status))) {
        // A lost device reports DeviceLost, as the callback form does.
        event = AcquireRef(new WorkDoneEvent(device, callback_info, status));
        event->CompleteIfSpontaneous();
    } else {
        // Work recorded without asking for a submission (a write's staging copy) is work the
        // application submitted: ask for its submission first, so that its serial is the one
        // waited for.
        ForceEventualFlushOfCommands();
        // The serial is read after the flush request, and the event compares against this fixed
        // value: work submitted later does not delay it.
        event = AcquireRef(new WorkDoneEvent(device, callback_info, GetWorkDoneSerial()));
    }
    // Failed requests are tracked as well, so the caller gets a future to wait on in both cases.
    // The event manager takes over the reference.
    FutureID id = device->GetInstance()->GetEventManager()->TrackEvent(std::move(event));
    return WGPUFuture{id};
}

// --- Tasks ---------------------------------------------------------------------------------------

void QueueBase::TrackTask(std::unique_ptr<TrackTaskCallback> task, ExecutionSerial serial) {
    // A serial that has not been submitted cannot complete by itself, so a submission is
    // requested; otherwise the task could wait forever.
    if (GetLastSubmittedSerial() < serial) {
        ForceEventualFlushOfCommands();
    }
    // Work still running: the task is kept under its serial until Tick or HandleDeviceLoss takes
    // it out. Several tasks may share a serial and keep the order in which they were added.
    if (GetCompletedSerial() < serial) {
        tasks_in_flight_[serial].push_back(std::move(task));
        return;
    }
    // The serial has already completed, so there is no later tick to wait for, and the task goes
    // straight to the callback manager.
    task->SetFinishedSerial(GetCompletedSerial());
    GetDevice()->GetCallbackTaskManager()->AddCallbackTask(std::move(task));
}

void QueueBase::Tick(ExecutionSerial finished) {
    VORN_TRACE_EVENT0(GetDevice()->GetPlatform(), kGeneral, "Queue::Tick");
    CallbackTaskManager* manager = GetDevice()->GetCallbackTaskManager();
    // Relies on the map being sorted by serial: the loop can stop at the first one that is too
    // late. With tasks at 3, 5 and 8, Tick(5) hands over those at 3 and 5 and leaves 8.
    while (!tasks_in_flight_.empty() && tasks_in_flight_.begin()->first <= finished) {
        std::vector<std::unique_ptr<TrackTaskCallback>> tasks =
            std::move(tasks_in_flight_.begin()->second);
        // The entry is removed before its tasks are handed over, so the loop holds nothing in the
        // map while other code runs.
        tasks_in_flight_.erase(tasks_in_flight_.begin());
        for (std::unique_ptr<TrackTaskCallback>& task : tasks) {
            // Receives the serial that has completed, not the one it was tracked under: in the
            // example above, the task at 3 is given 5.
            task->SetFinishedSerial(finished);
            manager->AddCallbackTask(std::move(task));
        }
    }
}

// Gives each waiting serial with its number of tasks, in ascending order; finished serials are
// absent because Tick erases them.
std::vector<std::pair<ExecutionSerial, size_t>> QueueBase::GetTrackedSerialsForTesting() const {
    std::vector<std::pair<ExecutionSerial, size_t>> serials;
    for (const auto& [serial, tasks] : tasks_in_flight_) {
        serials.emplace_back(serial, tasks.size());
    }
    return serials;
}

// Hands over every waiting task regardless of its serial, since a lost device will not complete
// them. Each is marked first, so that it reports the loss instead of success.
void QueueBase::HandleDeviceLoss() {
    CallbackTaskManager* manager = GetDevice()->GetCallbackTaskManager();
    for (auto& [serial, tasks] : tasks_in_flight_) {
        for (std::unique_ptr<TrackTaskCallback>& task : tasks) {
            task->OnDeviceLoss();
            manager->AddCallbackTask(std::move(task));
        }
    }
    // The entries now hold only moved-from pointers; clearing them keeps a later Tick from handing
    // over null tasks.
    tasks_in_flight_.clear();
}

}  // namespace vorn::native
