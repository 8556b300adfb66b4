// Render pass encoders: the draws and fixed-function state of one render pass, and its end.

#ifndef SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_
#define SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "vorn/native/render_encoder_base.h"

namespace vorn::native {

class CommandEncoder;
class QuerySetBase;
class RenderBundleBase;

// Commands are recorded through the encoding context, while this object keeps what must be checked
// across calls: the open occlusion query, the draw limit and the target size. `End` has to come
// last, as it gives the collected usage away.
class RenderPassEncoder final : public RenderEncoderBase {
  public:
    using EndCallback = std::function<void()>;

    // The callback may be empty, in which case ending the pass runs nothing further.
    static Ref<RenderPassEncoder> Create(DeviceBase* device,
                                         const WGPURenderPassDescriptor* descriptor,
                                         CommandEncoder* command_encoder,
                                         EncodingContext* encoding_context,
                                         RenderPassResourceUsageTracker usage_tracker,
                                         Ref<AttachmentState> attachment_state,
                                         uint32_t render_target_width,
                                         uint32_t render_target_height,
                                         bool depth_read_only,
                                         bool stencil_read_only,
                                         EndCallback end_callback);
    // Makes an encoder in the error state, without a descriptor, target size or callback.
    static Ref<RenderPassEncoder> MakeError(DeviceBase* device,
                                            CommandEncoder* command_encoder,
                                            EncodingContext* encoding_context,
                                            const char* label);

    ObjectType GetType() const override;

    void APIBeginOcclusionQuery(uint32_t query_index);
    /// Takes the device lock around `End`.
    void APIEnd();
    void APIEndOcclusionQuery();
    // Clears the tracked pipeline and bindings of the pass, so they must be set again before
    // drawing.
    void APIExecuteBundles(size_t bundle_count, RenderBundleBase* const* bundles);
    void APIPixelLocalStorageBarrier();
    void APISetBlendConstant(const WGPUColor* color);
    void APISetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // Keeps only the low 8 bits of the value.
    void APISetStencilReference(uint32_t reference);
    void APISetViewport(float x,
                        float y,
                        float width,
                        float height,
                        float min_depth,
                        float max_depth);
    void APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index);

    /// Ends the pass, then runs the end callback; the caller holds the device lock.
    void End();

  private:
    RenderPassEncoder(DeviceBase* device,
                      const WGPURenderPassDescriptor* descriptor,
                      CommandEncoder* command_encoder,
                      EncodingContext* encoding_context,
                      RenderPassResourceUsageTracker usage_tracker,
                      Ref<AttachmentState> attachment_state,
                      uint32_t render_target_width,
                      uint32_t render_target_height,
                      bool depth_read_only,
                      bool stencil_read_only,
                      EndCallback end_callback);
    RenderPassEncoder(DeviceBase* device,
                      CommandEncoder* command_encoder,
                      EncodingContext* encoding_context,
                      ErrorTag tag,
                      const char* label);
    ~RenderPassEncoder() override;

    void DestroyImpl() override;

    // Fails if this pass has already written the query; it changes nothing itself.
    MaybeError ValidateQueryIndexOverwrite(QuerySetBase* query_set, uint32_t query_index) const;
    // Call it once the writing command is recorded, so that a failed call leaves the index free.
    void TrackQueryAvailability(QuerySetBase* query_set, uint32_t query_index);
    /// What this pass executes of a bundle whose indirect draws are rewritten when the pass
    /// ends: a copy of its own, so that no record shared with other passes is rewritten.
    ResultOrError<Ref<RenderBundleBase>> GetBundleForExecution(RenderBundleBase* bundle);

    // A strong reference, so the command encoder outlives this pass encoder's use of it.
    Ref<CommandEncoder> command_encoder_;
    // The viewport and scissor checks measure against this size.
    uint32_t render_target_width_ = 0;
    uint32_t render_target_height_ = 0;
    // Null when the descriptor names no set; occlusion queries are then refused, with or without
    // validation.
    Ref<QuerySetBase> occlusion_query_set_;
    // Meaningful while a query is active; its value of 0 before that is only a default.
    uint32_t current_occlusion_query_index_ = 0;
    bool occlusion_query_active_ = false;
    // Has no default here, so each constructor must set it.
    uint64_t max_draw_count_;
    // Emptied before it is called, so it runs at most once.
    EndCallback end_callback_;
    // Maps a bundle to the copy this pass executes in its place. Bundles that can be executed as
    // they are never enter it.
    std::unordered_map<const RenderBundleBase*, Ref<RenderBundleBase>> bundle_copies_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_
