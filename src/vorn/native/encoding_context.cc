// The recording state that a top-level encoder shares with the pass encoders it opens.

#include "vorn/native/encoding_context.h"

#include <utility>

#include "vorn/native/command_encoder.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/indirect_draw_validation_encoder.h"
#include "vorn/native/object_base.h"
#include "vorn/native/pass_resource_usage_tracker.h"
#include "vorn/native/render_bundle_encoder.h"

namespace vorn::native {

// Arbitrates recording with two pointers: the current encoder may record, and a null top-level
// encoder marks the context as finished. Commands go into one pending allocator, which is
// committed to an ordered list around render passes that need it, at finish, and before the stream
// moves to the iterator. Errors found while recording meet in one handler, which keeps the first
// until finish and sends later ones to the device. Commands leave by being acquired or by being
// freed on destruction. A context made on a lost device starts out destroyed, so it refuses
// recording.
EncodingContext::EncodingContext(DeviceBase* device, const ApiObjectBase* initial_encoder)
    : device_(device),
      top_level_encoder_(initial_encoder),
      current_encoder_(initial_encoder),
      destroyed_(device->IsLost()) {}

EncodingContext::~EncodingContext() {
    Destroy();
}

EncodingContext::DeviceLock::DeviceLock(EncodingContext* context) : context_(context) {
    // Nested guards find the depth above zero and leave `lock_` empty. The counter is a plain
    // integer, so one thread at a time must record into a context.
    if (context_->device_lock_depth_ == 0) {
        lock_.emplace(context_->device_->GetScopedLock());
    }
    ++context_->device_lock_depth_;
}

EncodingContext::DeviceLock::~DeviceLock() {
    // Members are destroyed after this body, so the depth drops while the outermost guard still
    // holds the mutex.
    --context_->device_lock_depth_;
}

bool EncodingContext::CheckCurrentEncoderSlow(const ApiObjectBase* encoder) {
    // Must come first: a context born destroyed still has a matching current encoder and would be
    // let through below, while a later destruction nulls only the current encoder, which would
    // look like an open pass.
    if (destroyed_) {
        HandleError(VORN_VALIDATION_ERROR("Recording in a destroyed %s.", current_encoder_));
        return false;
    }
    if (encoder == current_encoder_) {
        return true;
    }
    if (current_encoder_ != top_level_encoder_) {
        HandleError(VORN_VALIDATION_ERROR(
            "Command cannot be recorded while %s is locked and %s is currently open.",
            top_level_encoder_, current_encoder_));
        return false;
    }
    if (current_encoder_ != nullptr) {
        HandleError(VORN_VALIDATION_ERROR("Recording in an error %s.", encoder));
        return false;
    }
    // Both pointers are null here, so the context is finished; the type tells whether the encoder
    // itself or its parent was.
    ObjectType type = encoder->GetType();
    if (type == ObjectType::CommandEncoder || type == ObjectType::RenderBundleEncoder) {
        HandleError(VORN_VALIDATION_ERROR("%s is already finished.", encoder));
    } else {
        HandleError(VORN_VALIDATION_ERROR("Parent encoder of %s is already finished.", encoder));
    }
    return false;
}

bool EncodingContext::ConsumedError(MaybeError result) {
    if (result.IsSuccess()) {
        return false;
    }
    HandleError(result.TakeError());
    return true;
}

void EncodingContext::HandleError(std::unique_ptr<ErrorData> error) {
    // Innermost group first, like a call stack: after pushing "frame" and then "shadow", the error
    // lists "shadow", then "frame".
    for (auto label = debug_group_labels_.rbegin(); label != debug_group_labels_.rend(); ++label) {
        error->AppendDebugGroup(*label);
    }
    if (!IsFinished()) {
        if (error_ == nullptr) {
            error_ = std::move(error);
        }
        return;
    }
    DeviceLock lock(this);
    device_->HandleError(std::move(error));
}

void EncodingContext::CommitCommands(CommandAllocator allocator) {
    // Empty allocators are dropped, so callers can commit without checking that something was
    // recorded.
    if (!allocator.IsEmpty()) {
        committed_allocators_.push_back(std::move(allocator));
    }
}

bool EncodingContext::NeedsSeparateRenderPassAllocator() const {
    // The answer must be the same at the start and end of a pass. If it turned true only at the
    // end, the pending allocator would also hold earlier commands, and the validation would move
    // ahead of those too.
    return device_->IsValidationEnabled() || device_->MayNeedDrawParametersCopyForDrawIndirect();
}

void EncodingContext::WillBeginRenderPass() {
    if (NeedsSeparateRenderPassAllocator()) {
        CommitCommands(std::move(pending_commands_));
    }
}

void EncodingContext::EnterPass(const ApiObjectBase* pass_encoder) {
    current_encoder_ = pass_encoder;
}

MaybeError EncodingContext::ExitRenderPass(const ApiObjectBase* pass_encoder,
                                           RenderPassResourceUsageTracker usage_tracker,
                                           CommandEncoder* command_encoder,
                                           IndirectDrawTracker indirect_draw_tracker) {
    current_encoder_ = top_level_encoder_;
    if (NeedsSeparateRenderPassAllocator()) {
        // The pending commands hold exactly this render pass; the validation of its indirect
        // draws is recorded into a fresh allocator so that it comes first in the stream.
        CommandAllocator render_pass = std::move(pending_commands_);
        MaybeError validation = EncodeIndirectDrawValidationCommands(
            device_, command_encoder, &usage_tracker, &indirect_draw_tracker);
        // On failure the pass's commands go back to the pending allocator, so the context still
        // owns and frees them; the pass's usages are not kept.
        if (validation.IsError()) {
            pending_commands_ = std::move(render_pass);
            std::unique_ptr<ErrorData> error = validation.TakeError();
            error->AppendBacktrace(__FILE__, __func__, __LINE__);
            return {std::move(error)};
        }
        CommitCommands(std::move(pending_commands_));
        CommitCommands(std::move(render_pass));
    }
    render_pass_usages_.push_back(usage_tracker.AcquireResourceUsage());
    return {};
}

void EncodingContext::ExitComputePass(const ApiObjectBase* pass_encoder,
                                      ComputePassResourceUsage usage) {
    current_encoder_ = top_level_encoder_;
    compute_pass_usages_.push_back(std::move(usage));
}

void EncodingContext::EnsurePassExited(const ApiObjectBase* pass_encoder) {
    // A pass that already ended, or whose context is finished, is no longer current and is
    // ignored. Resetting the pointer lets a later finish report the kept error.
    if (current_encoder_ == pass_encoder && pass_encoder != top_level_encoder_) {
        current_encoder_ = top_level_encoder_;
        HandleError(VORN_VALIDATION_ERROR("Command buffer recording ended before %s was ended.",
                                          pass_encoder));
    }
}

std::vector<RenderPassResourceUsage> EncodingContext::AcquireRenderPassUsages() {
    return std::move(render_pass_usages_);
}

std::vector<ComputePassResourceUsage> EncodingContext::AcquireComputePassUsages() {
    return std::move(compute_pass_usages_);
}

void EncodingContext::PushDebugGroupLabel(std::string_view label) {
    debug_group_labels_.emplace_back(label);
}

void EncodingContext::PopDebugGroupLabel() {
    if (!debug_group_labels_.empty()) {
        debug_group_labels_.pop_back();
    }
}

void EncodingContext::MoveToIterator() {
    // Without this commit the tail of the stream would be missing. The flag below makes the
    // handover to the iterator happen once.
    CommitCommands(std::move(pending_commands_));
    if (!was_moved_to_iterator_) {
        iterator_.AcquireCommandBlocks(std::move(committed_allocators_));
        committed_allocators_.clear();
        was_moved_to_iterator_ = true;
    }
}

CommandIterator EncodingContext::AcquireCommands() {
    MoveToIterator();
    // From here the caller owns the commands; Destroy reads this flag and does not free them.
    commands_were_acquired_ = true;
    return std::move(iterator_);
}

MaybeError EncodingContext::Finish() {
    if (IsFinished()) {
        return VORN_VALIDATION_ERROR("Command encoding already finished.");
    }
    const ApiObjectBase* current_encoder = current_encoder_;
    const ApiObjectBase* top_level_encoder = top_level_encoder_;
    // Cleared before anything can fail, so a failed finish ends recording too. The copies above
    // serve the open-pass check, which yields to a kept error.
    current_encoder_ = nullptr;
    top_level_encoder_ = nullptr;
    CommitCommands(std::move(pending_commands_));
    if (error_ != nullptr) {
        return {std::move(error_)};
    }
    if (current_encoder != top_level_encoder) {
        return VORN_VALIDATION_ERROR("Command buffer recording ended before %s was ended.",
                                     current_encoder);
    }
    return {};
}

void EncodingContext::Destroy() {
    if (destroyed_) {
        return;
    }
    if (!commands_were_acquired_) {
        MoveToIterator();
        FreeCommands(&iterator_);
    }
    // The top-level pointer stays set, so a later Finish still runs and returns this error, or an
    // earlier one.
    if (!IsFinished()) {
        HandleError(VORN_VALIDATION_ERROR("Destroyed encoder cannot be finished."));
    }
    destroyed_ = true;
    current_encoder_ = nullptr;
}

}  // namespace vorn::native
