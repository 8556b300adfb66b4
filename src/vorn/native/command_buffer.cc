// Command buffers: what a finished command encoder recorded, submitted at most once.

#include "vorn/native/command_buffer.h"

#include "vorn/native/command_encoder.h"
#include "vorn/native/formatters.h"

namespace vorn::native {

CommandBufferBase::CommandBufferBase(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor)
    : ApiObjectBase(encoder->GetDevice(), descriptor != nullptr ? descriptor->label : nullptr) {
    TrackInDevice();
}

CommandBufferBase::CommandBufferBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

CommandBufferBase::~CommandBufferBase() = default;

Ref<CommandBufferBase> CommandBufferBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new CommandBufferBase(device, kError, label));
}

ObjectType CommandBufferBase::GetType() const {
    return ObjectType::CommandBuffer;
}

MaybeError CommandBufferBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(!IsAlive(), "%s cannot be submitted more than once.", this);
    return {};
}

void CommandBufferBase::DestroyImpl() {}

}  // namespace vorn::native
