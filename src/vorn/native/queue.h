// The frontend half of the device's queue: submission, writes and work-done tasks.

#ifndef SRC_VORN_NATIVE_QUEUE_H_
#define SRC_VORN_NATIVE_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/native/callback_task_manager.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// The frontend half of the device's queue: submission, writes, work-done notification and the tasks
// that wait for serials.

namespace vorn::platform {
class Platform;
}  // namespace vorn::platform

namespace vorn::native {

class BufferBase;
class CommandBufferBase;

/// A callback that waits until the queue has finished a serial.
class TrackTaskCallback : public CallbackTask {
  public:
    explicit TrackTaskCallback(platform::Platform* platform);

    void SetFinishedSerial(ExecutionSerial serial) { serial_ = serial; }

  protected:
    platform::Platform* platform_;
    ExecutionSerial serial_ = ~ExecutionSerial{0};
};

class QueueBase : public ApiObjectBase, public ExecutionQueueBase {
  public:
    static Ref<QueueBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    void APISubmit(size_t command_count, CommandBufferBase* const* commands);
    void APIWriteBuffer(BufferBase* buffer, uint64_t buffer_offset, const void* data, size_t size);
    void APIWriteTexture(const WGPUImageCopyTexture* destination,
                         const void* data,
                         size_t data_size,
                         const WGPUTextureDataLayout* data_layout,
                         const WGPUExtent3D* write_size);
    void APIOnSubmittedWorkDone(uint64_t signal_value,
                                WGPUQueueWorkDoneCallback callback,
                                void* userdata);
    WGPUFuture APIOnSubmittedWorkDoneF(const WGPUQueueWorkDoneCallbackInfo& callback_info);
    void APICopyTextureForBrowser(const WGPUImageCopyTexture* source,
                                  const WGPUImageCopyTexture* destination,
                                  const WGPUExtent3D* copy_size,
                                  const WGPUCopyTextureForBrowserOptions* options);
    void APICopyExternalTextureForBrowser(const WGPUImageCopyExternalTexture* source,
                                          const WGPUImageCopyTexture* destination,
                                          const WGPUExtent3D* copy_size,
                                          const WGPUCopyTextureForBrowserOptions* options);
    MaybeError CopyTextureForBrowserInternal(const WGPUImageCopyTexture* source,
                                             const WGPUImageCopyTexture* destination,
                                             const WGPUExtent3D* copy_size,
                                             const WGPUCopyTextureForBrowserOptions* options);
    MaybeError CopyExternalTextureForBrowserInternal(
        const WGPUImageCopyExternalTexture* source,
        const WGPUImageCopyTexture* destination,
        const WGPUExtent3D* copy_size,
        const WGPUCopyTextureForBrowserOptions* options);

    MaybeError WriteBuffer(BufferBase* buffer,
                           uint64_t buffer_offset,
                           const void* data,
                           size_t size);

    /// Keeps the task until the serial has completed, then hands it to the device's callback
    /// task manager; a serial already completed hands it over at once.
    void TrackTask(std::unique_ptr<TrackTaskCallback> task, ExecutionSerial serial);
    /// Hands over every task of a serial up to `finished`.
    void Tick(ExecutionSerial finished);
    /// Hands every task over marked for device loss.
    void HandleDeviceLoss();
    /// The serials that tracked tasks wait for, each with its count of tasks: for the message of
    /// a test whose wait for the device's work failed.
    std::vector<std::pair<ExecutionSerial, size_t>> GetTrackedSerialsForTesting() const;

  protected:
    QueueBase(DeviceBase* device, const WGPUQueueDescriptor* descriptor);
    QueueBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~QueueBase() override;

    void DestroyImpl() override;

    virtual MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) = 0;
    /// Copies the bytes into the buffer, through the device's staging memory.
    virtual MaybeError WriteBufferImpl(BufferBase* buffer,
                                       uint64_t buffer_offset,
                                       const void* data,
                                       size_t size);
    /// Stages the texels with the device's row alignment and copies them into the texture; the
    /// layout has its defaults applied.
    virtual MaybeError WriteTextureImpl(const WGPUImageCopyTexture& destination,
                                        const void* data,
                                        const WGPUTextureDataLayout& data_layout,
                                        const WGPUExtent3D& write_size);

  private:
    MaybeError WriteTextureInternal(const WGPUImageCopyTexture* destination,
                                    const void* data,
                                    size_t data_size,
                                    const WGPUTextureDataLayout* data_layout,
                                    const WGPUExtent3D* write_size);
    MaybeError ValidateWriteTexture(const WGPUImageCopyTexture& destination,
                                    uint64_t data_size,
                                    const WGPUTextureDataLayout& data_layout,
                                    const WGPUExtent3D& write_size) const;
    MaybeError SubmitInternal(uint32_t command_count, CommandBufferBase* const* commands);
    /// Whether a work-done request may be made; `status` is what its callback hears if not.
    MaybeError ValidateOnSubmittedWorkDone(uint64_t signal_value,
                                           WGPUQueueWorkDoneStatus* status) const;
    MaybeError ValidateSubmit(uint32_t command_count, CommandBufferBase* const* commands) const;

    std::map<ExecutionSerial, std::vector<std::unique_ptr<TrackTaskCallback>>> tasks_in_flight_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_QUEUE_H_
