// The recording state that a top-level encoder shares with the pass encoders it opens.

#ifndef SRC_VORN_NATIVE_ENCODING_CONTEXT_H_
#define SRC_VORN_NATIVE_ENCODING_CONTEXT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/common/mutex.h"
#include "vorn/native/command_allocator.h"
#include "vorn/native/error.h"
#include "vorn/native/pass_resource_usage.h"

// The recording state that a top-level encoder (a command encoder or a render bundle encoder)
// shares with the pass encoders it opens. It owns the command allocators being written, decides
// which encoder may record at any moment, collects the usages of every ended pass, keeps the
// labels of the open debug groups, and holds the first error found while recording, which the
// encoder reports when it finishes. Once finished, errors go to the device at once.

namespace vorn::native {

class ApiObjectBase;
class CommandEncoder;
class DeviceBase;
class IndirectDrawTracker;
class RenderPassResourceUsageTracker;

class EncodingContext {
  public:
    EncodingContext(DeviceBase* device, const ApiObjectBase* initial_encoder);
    ~EncodingContext();
    EncodingContext(const EncodingContext&) = delete;
    EncodingContext& operator=(const EncodingContext&) = delete;

    /// Whether `encoder` may record now, with nothing reported.
    bool IsCurrentEncoder(const ApiObjectBase* encoder) const {
        return encoder == current_encoder_ && !destroyed_;
    }
    /// Whether `encoder` may record now; otherwise the reason is handled as an error.
    bool CheckCurrentEncoder(const ApiObjectBase* encoder) {
        if (IsCurrentEncoder(encoder)) [[likely]] {
            return true;
        }
        return CheckCurrentEncoderSlow(encoder);
    }

    /// The pattern of every recording call: when `encoder` may record, runs
    /// `encode(allocator)`, a function returning `MaybeError` that validates and writes the
    /// call's records, and handles its error with the call's context. True when recorded.
    template <typename EncodeFunction, typename... Args>
    bool TryEncode(const ApiObjectBase* encoder,
                   EncodeFunction&& encode,
                   std::string_view format,
                   const Args&... arguments) {
        if (!CheckCurrentEncoder(encoder)) {
            return false;
        }
        return !ConsumedError(encode(&pending_commands_), format, arguments...);
    }

    /// True when the result holds an error, which then gets the context (validation errors only)
    /// and is handled.
    template <typename... Args>
    bool ConsumedError(MaybeError result, std::string_view format, const Args&... arguments) {
        if (result.IsSuccess()) [[likely]] {
            return false;
        }
        std::unique_ptr<ErrorData> error = result.TakeError();
        if (error->GetType() == InternalErrorType::Validation) {
            std::string context;
            if (absl::FormatUntyped(
                    &context,
                    absl::UntypedFormatSpec(absl::string_view(format.data(), format.size())),
                    {absl::FormatArg(arguments)...})) {
                error->AppendContext(std::move(context));
            } else {
                error->AppendContext(
                    absl::StrFormat("[Failed to format error message: \"%s\"].", format));
            }
        }
        HandleError(std::move(error));
        return true;
    }
    bool ConsumedError(MaybeError result);

    /// Keeps the first error while the context is open; after it finished, hands the error to
    /// the device at once.
    void HandleError(std::unique_ptr<ErrorData> error);

    /// The allocator that recording writes into.
    CommandAllocator* GetPendingCommands() { return &pending_commands_; }

    /// A render pass is about to be recorded: it starts a fresh allocator when its indirect draws
    /// may need commands of their own ahead of it.
    void WillBeginRenderPass();
    void EnterPass(const ApiObjectBase* pass_encoder);
    /// Ends the render pass of `pass_encoder`: encodes the validation of its indirect draws ahead
    /// of it when needed, and keeps its usages.
    MaybeError ExitRenderPass(const ApiObjectBase* pass_encoder,
                              RenderPassResourceUsageTracker usage_tracker,
                              CommandEncoder* command_encoder,
                              IndirectDrawTracker indirect_draw_tracker);
    void ExitComputePass(const ApiObjectBase* pass_encoder, ComputePassResourceUsage usage);
    /// For a pass encoder going away: a pass still open is ended with an error.
    void EnsurePassExited(const ApiObjectBase* pass_encoder);

    const std::vector<RenderPassResourceUsage>& GetRenderPassUsages() const {
        return render_pass_usages_;
    }
    const std::vector<ComputePassResourceUsage>& GetComputePassUsages() const {
        return compute_pass_usages_;
    }
    std::vector<RenderPassResourceUsage> AcquireRenderPassUsages();
    std::vector<ComputePassResourceUsage> AcquireComputePassUsages();

    void PushDebugGroupLabel(std::string_view label);
    /// Never below empty.
    void PopDebugGroupLabel();

    /// The whole recorded stream; the context keeps nothing of it.
    CommandIterator AcquireCommands();

    /// Ends the context, whatever the result: the first error kept, or why it cannot finish.
    MaybeError Finish();
    /// Frees commands never handed over; an unfinished context records that it cannot finish.
    void Destroy();

    bool IsFinished() const { return top_level_encoder_ == nullptr; }
    DeviceBase* GetDevice() const { return device_; }

    /// Holds the device lock unless the thread recording into this context already holds it:
    /// the operations that create objects take it, and what they call (errors of a finished
    /// context among them) must not take it again.
    class DeviceLock {
      public:
        explicit DeviceLock(EncodingContext* context);
        ~DeviceLock();
        DeviceLock(const DeviceLock&) = delete;
        DeviceLock& operator=(const DeviceLock&) = delete;

      private:
        EncodingContext* context_;
        std::optional<Mutex::ScopedLock> lock_;
    };
    [[nodiscard]] DeviceLock LockDevice() { return DeviceLock(this); }

  private:
    bool CheckCurrentEncoderSlow(const ApiObjectBase* encoder);
    void CommitCommands(CommandAllocator allocator);
    void MoveToIterator();
    bool NeedsSeparateRenderPassAllocator() const;

    DeviceBase* device_;
    const ApiObjectBase* top_level_encoder_;
    const ApiObjectBase* current_encoder_;
    std::vector<RenderPassResourceUsage> render_pass_usages_;
    std::vector<ComputePassResourceUsage> compute_pass_usages_;
    CommandAllocator pending_commands_;
    std::vector<CommandAllocator> committed_allocators_;
    CommandIterator iterator_;
    bool was_moved_to_iterator_ = false;
    bool commands_were_acquired_ = false;
    bool destroyed_ = false;
    uint32_t device_lock_depth_ = 0;
    std::unique_ptr<ErrorData> error_;
    std::vector<std::string> debug_group_labels_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ENCODING_CONTEXT_H_
