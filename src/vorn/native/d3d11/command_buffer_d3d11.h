// CommandBuffer: the replay of a frontend command buffer on the Direct3D 11 immediate context.

#ifndef SRC_VORN_NATIVE_D3D11_COMMAND_BUFFER_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_COMMAND_BUFFER_D3D11_H_

#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"

namespace vorn::native {
struct BeginRenderPassCmd;
class CommandIterator;
struct SyncScopeResourceUsage;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

class CommandRecordingContext;
class Texture;

class CommandBuffer final : public CommandBufferBase {
  public:
    static Ref<CommandBuffer> Create(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor);

    /// Issues every command at once on the device's pending context.
    MaybeError Execute();

    /// For a texture of shared texture memory: makes the context wait on the fences its begin of
    /// access brought and records the serial that uses it.
    static MaybeError SynchronizeTextureBeforeUse(TextureBase* texture,
                                                  CommandRecordingContext* context);

  private:
    CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);

    MaybeError CopyBufferToTexture(CommandRecordingContext* context, CopyBufferToTextureCmd* cmd);
    MaybeError CopyTextureToBuffer(CommandRecordingContext* context, CopyTextureToBufferCmd* cmd);
    MaybeError ExecuteComputePass(CommandRecordingContext* context);
    MaybeError ExecuteRenderPass(BeginRenderPassCmd* render_pass, CommandRecordingContext* context);
    MaybeError LazyInitializeSyncScope(CommandRecordingContext* context,
                                       const SyncScopeResourceUsage& scope);
};

/// Debug groups and markers, inside and outside passes.
void HandleDebugCommands(CommandRecordingContext* context, CommandIterator* commands, Command type);

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_COMMAND_BUFFER_D3D11_H_
