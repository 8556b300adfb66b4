// Render bundles: recorded, validated draws that render passes execute.

#ifndef SRC_VORN_NATIVE_RENDER_BUNDLE_H_
#define SRC_VORN_NATIVE_RENDER_BUNDLE_H_

#include <cstdint>
#include <string>

#include "vorn/native/command_allocator.h"
#include "vorn/native/error.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/object_base.h"
#include "vorn/native/pass_resource_usage.h"

namespace vorn::native {

class AttachmentState;

/// Immutable once made. Backends replay `GetCommands` where a pass executes the bundle.
class RenderBundleBase final : public ApiObjectBase {
  public:
    /// A bundle of what an encoder recorded; `label` is its own label (none for a bundle just
    /// finished), `encoder_label` the encoder's.
    RenderBundleBase(DeviceBase* device,
                     const char* label,
                     std::string encoder_label,
                     CommandIterator commands,
                     IndirectDrawTracker indirect_draws,
                     Ref<AttachmentState> attachment_state,
                     bool depth_read_only,
                     bool stencil_read_only,
                     uint64_t draw_count,
                     RenderPassResourceUsage resource_usage);
    static Ref<RenderBundleBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    /// "RenderBundle", the label, and "from RenderBundleEncoder" with the encoder's label.
    void FormatLabel(absl::FormatSink* sink) const override;

    CommandIterator* GetCommands() { return &commands_; }
    AttachmentState* GetAttachmentState() const { return attachment_state_.Get(); }
    bool IsDepthReadOnly() const { return depth_read_only_; }
    bool IsStencilReadOnly() const { return stencil_read_only_; }
    uint64_t GetDrawCount() const { return draw_count_; }
    const RenderPassResourceUsage& GetResourceUsage() const { return resource_usage_; }
    const IndirectDrawTracker& GetIndirectDraws() const { return indirect_draws_; }
    void RecordEncoderLabel(std::string label) { encoder_label_ = std::move(label); }

    /// A bundle with a copy of these commands, whose indirect draws point at the copy's records:
    /// what one render pass executes when it rewrites the bundle's indirect draws, so that every
    /// pass keeps the parameters it validated.
    ResultOrError<Ref<RenderBundleBase>> CopyForPass();

  private:
    RenderBundleBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderBundleBase() override;

    /// Frees the commands and releases the attachment state.
    void DestroyImpl() override;

    CommandIterator commands_;
    IndirectDrawTracker indirect_draws_;
    Ref<AttachmentState> attachment_state_;
    bool depth_read_only_ = false;
    bool stencil_read_only_ = false;
    uint64_t draw_count_ = 0;
    RenderPassResourceUsage resource_usage_;
    std::string encoder_label_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_BUNDLE_H_
