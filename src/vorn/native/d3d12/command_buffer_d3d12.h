// CommandBuffer: the recording of a frontend command buffer into a Direct3D 12 command list.

#ifndef SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_

#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d12/copy_recording_d3d12.h"
#include "vorn/native/error.h"
#include "vorn/native/pass_resource_usage.h"

namespace vorn::native {
// The class below takes these structs only by pointer or reference, so a declaration is enough
// here. Holding one by value would need its full definition.
struct BeginComputePassCmd;
struct BeginRenderPassCmd;
struct BufferCopy;
struct TextureCopy;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class CommandRecordingContext;
class RenderPassDescBuilder;
class RenderPipeline;
class RootBindingTracker;
struct VertexBufferViewCache;

// The class declares no fields of its own. What recording carries from one step to the next
// travels through arguments: the context, the root binding tracker, the render pass builder and
// the pass_has_uav flag.
class CommandBuffer final : public CommandBufferBase {
  public:
    static Ref<CommandBuffer> Create(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor);

    /// Records every command into the context's list; on an error the walk stops, and the
    /// caller drops the list.
    MaybeError RecordCommands(CommandRecordingContext* context);

  private:
    // Private, so code outside the class obtains an object through Create and holds it by Ref.
    CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);

    /// Lazy clears and barriers before a render pass or a dispatch.
    MaybeError TransitionAndClearForSyncScope(CommandRecordingContext* context,
                                              const SyncScopeResourceUsage& usages,
                                              bool* pass_has_uav);
    MaybeError ClearUninitializedVolumeAttachments(CommandRecordingContext* context,
                                                   BeginRenderPassCmd* pass);
    MaybeError RecordResolveQuerySet(CommandRecordingContext* context, ResolveQuerySetCmd* cmd);
    // The tests fix two outcomes: two single-mip textures of 8 x 4 x 2 copied whole give one
    // CopyResource, and a second mip on the source gives one CopyTextureRegion per layer instead.
    MaybeError RecordCopyTextureToTexture(CommandRecordingContext* context,
                                          const TextureCopy& source,
                                          const TextureCopy& destination,
                                          const WGPUExtent3D& copy_size);
    // The direction says which of the buffer and the texture is the source, so the same two copy
    // arguments serve both ways.
    MaybeError RecordBufferTextureCopyWithTemporaryBuffer(CommandRecordingContext* context,
                                                          BufferTextureCopyDirection direction,
                                                          const BufferCopy& buffer_copy,
                                                          const TextureCopy& texture_copy,
                                                          const WGPUExtent3D& copy_size);
    // Used between textures of different dimensions. Three array layers of 4 x 4 going into a
    // volume make three copies into the buffer and one out of it.
    MaybeError RecordCopyTextureWithTemporaryBuffer(CommandRecordingContext* context,
                                                    const TextureCopy& source,
                                                    const TextureCopy& destination,
                                                    const WGPUExtent3D& copy_size);
    MaybeError RecordComputePass(CommandRecordingContext* context,
                                 RootBindingTracker* tracker,
                                 BeginComputePassCmd* pass,
                                 const ComputePassResourceUsage& usage);
    // Takes by value the flag that TransitionAndClearForSyncScope fills through its pointer, so
    // that step has to come first.
    MaybeError RecordRenderPass(CommandRecordingContext* context,
                                RootBindingTracker* tracker,
                                BeginRenderPassCmd* pass,
                                bool pass_has_uav);
    /// One draw-related command of the pass or of a bundle it executes.
    MaybeError RecordDrawCommand(CommandRecordingContext* context,
                                 RootBindingTracker* tracker,
                                 VertexBufferViewCache* vertex_buffers,
                                 RenderPipeline** last_pipeline,
                                 CommandIterator* commands,
                                 Command type);
    // Fills the builder from the pass. BeginRenderPassEmulated then takes the same kind of builder
    // as const, so the setup must be complete before it runs.
    MaybeError SetupRenderPass(CommandRecordingContext* context,
                               BeginRenderPassCmd* pass,
                               RenderPassDescBuilder* builder);
    void BeginRenderPassEmulated(CommandRecordingContext* context,
                                 const RenderPassDescBuilder& builder);
    // Part of the path without a native render pass: the resolves become explicit calls on the
    // list at the end of the pass, such as the ResolveSubresource that the tests expect.
    void ResolveAttachmentsWithoutRenderPass(CommandRecordingContext* context,
                                             BeginRenderPassCmd* pass);
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COMMAND_BUFFER_D3D12_H_
