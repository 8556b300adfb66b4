// CommandBuffer: the recording of a frontend command buffer into a Direct3D 12 command list.

#ifndef SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_

#include "vorn/native/command_buffer.h"
#include "vorn/native/error.h"

namespace vorn::native::d3d12 {

class CommandRecordingContext;

class CommandBuffer final : public CommandBufferBase {
  public:
    static Ref<CommandBuffer> Create(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor);

    /// Records every command into the context's list. A command this backend cannot record yet
    /// is an error, and the caller drops what was recorded.
    MaybeError RecordCommands(CommandRecordingContext* context);

  private:
    CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_
