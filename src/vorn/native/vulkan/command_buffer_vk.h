// The Vulkan command buffer: records a finished command stream into the device's recording
// context, with the barriers and lazy clears that its passes need.

#ifndef SRC_VORN_NATIVE_VULKAN_COMMAND_BUFFER_VK_H_
#define SRC_VORN_NATIVE_VULKAN_COMMAND_BUFFER_VK_H_

#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native {
class CommandEncoder;
}  // namespace vorn::native

namespace vorn::native::vulkan {

class Device;
struct CommandRecordingContext;

/// Brings every resource of a sync scope (a render pass or one dispatch) into its usage there:
/// zero-initialises what was never written and records one pipeline barrier for all changes.
MaybeError TransitionAndClearForSyncScope(Device* device,
                                          CommandRecordingContext* context,
                                          const SyncScopeResourceUsage& usage);

class CommandBuffer final : public CommandBufferBase {
  public:
    static Ref<CommandBuffer> Create(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor);

    /// Walks the stream once, recording into `context`; the queue calls it once per submit.
    MaybeError RecordCommands(CommandRecordingContext* context);

  private:
    CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);

    Device* GetVulkanDevice() const;

    MaybeError RecordComputePass(CommandRecordingContext* context,
                                 BeginComputePassCmd* compute_pass,
                                 const ComputePassResourceUsage& usage);
    MaybeError RecordRenderPass(CommandRecordingContext* context, BeginRenderPassCmd* render_pass);
    /// The Vulkan render pass and a framebuffer of this pass's attachments.
    MaybeError RecordBeginRenderPass(CommandRecordingContext* context,
                                     BeginRenderPassCmd* render_pass);
    MaybeError PrepareResourcesForRenderPass(CommandRecordingContext* context,
                                             const RenderPassResourceUsage& usage);
    void RecordResolveQuerySet(CommandRecordingContext* context, const ResolveQuerySetCmd& cmd);
    MaybeError RecordWriteBuffer(CommandRecordingContext* context,
                                 const WriteBufferCmd& cmd,
                                 const uint8_t* data);
    MaybeError RecordCopyTextureToTexture(CommandRecordingContext* context,
                                          const CopyTextureToTextureCmd& copy);
    MaybeError RecordCopyImageWithTemporaryBuffer(CommandRecordingContext* context,
                                                  const TextureCopy& source,
                                                  const TextureCopy& destination,
                                                  const WGPUExtent3D& copy_size);
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_COMMAND_BUFFER_VK_H_
