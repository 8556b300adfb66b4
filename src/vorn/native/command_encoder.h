// Command encoders: top-level commands, the passes they open, and finishing into command buffers.

#ifndef SRC_VORN_NATIVE_COMMAND_ENCODER_H_
#define SRC_VORN_NATIVE_COMMAND_ENCODER_H_

#include <cstdint>
#include <functional>
#include <set>

#include "vorn/native/command_allocator.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/pass_resource_usage.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BufferBase;
class CommandBufferBase;
class Format;
class ComputePassEncoder;
class QuerySetBase;
class RenderPassEncoder;
class RenderPassResourceUsageTracker;
class TextureBase;
struct BeginRenderPassCmd;

MaybeError ValidateCommandEncoderDescriptor(const DeviceBase* device,
                                            const WGPUCommandEncoderDescriptor* descriptor);

/// The clear value an integer attachment can hold: each channel clamped to the width of that
/// channel; float formats keep theirs.
WGPUColor ClampClearColorToFormatRange(const WGPUColor& color, const Format& format);

class CommandEncoder : public ApiObjectBase {
  public:
    /// The descriptor is not null: the device passes an empty one when the application gave none.
    static Ref<CommandEncoder> Create(DeviceBase* device,
                                      const WGPUCommandEncoderDescriptor* descriptor);
    /// An error encoder, whose context already holds "%s is invalid.".
    static Ref<CommandEncoder> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    ComputePassEncoder* APIBeginComputePass(const WGPUComputePassDescriptor* descriptor);
    RenderPassEncoder* APIBeginRenderPass(const WGPURenderPassDescriptor* descriptor);
    void APIClearBuffer(BufferBase* buffer, uint64_t offset, uint64_t size);
    void APICopyBufferToBuffer(BufferBase* source,
                               uint64_t source_offset,
                               BufferBase* destination,
                               uint64_t destination_offset,
                               uint64_t size);
    void APICopyBufferToTexture(const WGPUImageCopyBuffer* source,
                                const WGPUImageCopyTexture* destination,
                                const WGPUExtent3D* copy_size);
    void APICopyTextureToBuffer(const WGPUImageCopyTexture* source,
                                const WGPUImageCopyBuffer* destination,
                                const WGPUExtent3D* copy_size);
    void APICopyTextureToTexture(const WGPUImageCopyTexture* source,
                                 const WGPUImageCopyTexture* destination,
                                 const WGPUExtent3D* copy_size);
    CommandBufferBase* APIFinish(const WGPUCommandBufferDescriptor* descriptor);
    void APIInjectValidationError(const char* message);
    void APIInsertDebugMarker(const char* marker_label);
    void APIPopDebugGroup();
    void APIPushDebugGroup(const char* group_label);
    void APIResolveQuerySet(QuerySetBase* query_set,
                            uint32_t first_query,
                            uint32_t query_count,
                            BufferBase* destination,
                            uint64_t destination_offset);
    void APIWriteBuffer(BufferBase* buffer,
                        uint64_t buffer_offset,
                        const uint8_t* data,
                        uint64_t size);
    void APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index);

    /// The passes that the implementation begins for its own work; never null, an error encoder
    /// when beginning fails. The caller holds the device lock.
    Ref<ComputePassEncoder> BeginComputePass(const WGPUComputePassDescriptor* descriptor = nullptr);
    Ref<RenderPassEncoder> BeginRenderPass(const WGPURenderPassDescriptor* descriptor);
    /// A buffer-to-buffer copy whose ranges may reach into the bytes a backend allocated beyond
    /// the requested sizes. True when it was recorded.
    bool InternalCopyBufferToBuffer(BufferBase* source,
                                    uint64_t source_offset,
                                    BufferBase* destination,
                                    uint64_t destination_offset,
                                    uint64_t size);
    ResultOrError<Ref<CommandBufferBase>> Finish(const WGPUCommandBufferDescriptor* descriptor);

    /// Taken once, by the command buffer's construction.
    CommandIterator AcquireCommands();
    CommandBufferResourceUsage AcquireResourceUsages();

    /// Remembers the query set as used (with validation) and marks the query available in it.
    void TrackQueryAvailability(QuerySetBase* query_set, uint32_t query_index);
    void TrackUsedBuffer(BufferBase* buffer) { top_level_buffers_.insert(buffer); }

    EncodingContext* GetEncodingContext() { return &encoding_context_; }
    UsageValidationMode GetUsageValidationMode() const { return usage_validation_mode_; }
    void SetUsageValidationMode(UsageValidationMode mode) { usage_validation_mode_ = mode; }
    uint64_t GetDebugGroupDepth() const { return debug_group_depth_; }

    /// While it lives, the encoder checks textures against their internal usages.
    class InternalUsageScope {
      public:
        explicit InternalUsageScope(CommandEncoder* encoder);
        ~InternalUsageScope();
        InternalUsageScope(const InternalUsageScope&) = delete;
        InternalUsageScope& operator=(const InternalUsageScope&) = delete;

      private:
        CommandEncoder* encoder_;
        UsageValidationMode saved_mode_;
    };
    InternalUsageScope MakeInternalUsageScope() { return InternalUsageScope(this); }

    /// What a render pass's end runs: the work its workarounds deferred.
    using PassEndCallback = std::function<void()>;

  protected:
    CommandEncoder(DeviceBase* device, const WGPUCommandEncoderDescriptor* descriptor);
    CommandEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~CommandEncoder() override;

    void DestroyImpl() override;

  private:
    /// The checks and the record of a buffer-to-buffer copy, with ranges checked against
    /// `size_kind`.
    MaybeError EncodeCopyBufferToBuffer(CommandAllocator* allocator,
                                        BufferBase* source,
                                        uint64_t source_offset,
                                        BufferBase* destination,
                                        uint64_t destination_offset,
                                        uint64_t size,
                                        BufferSizeKind size_kind);
    MaybeError ValidateFinish() const;
    ResultOrError<PassEndCallback> ApplyRenderPassWorkarounds(
        RenderPassResourceUsageTracker* usage_tracker,
        BeginRenderPassCmd* render_pass,
        PassEndCallback pass_end_callback);
    MaybeError EncodeTimestampsToNanosecondsConversion(QuerySetBase* query_set,
                                                       uint32_t first_query,
                                                       uint32_t query_count,
                                                       BufferBase* destination,
                                                       uint64_t destination_offset);

    EncodingContext encoding_context_;
    std::set<BufferBase*> top_level_buffers_;
    std::set<TextureBase*> top_level_textures_;
    std::set<QuerySetBase*> used_query_sets_;
    uint64_t debug_group_depth_ = 0;
    UsageValidationMode usage_validation_mode_ = UsageValidationMode::Default;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_ENCODER_H_
