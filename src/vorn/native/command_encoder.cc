// Command encoders: top-level commands, the passes they open, and finishing into command buffers.

#include "vorn/native/command_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "vorn/native/apply_clear_color_value_with_draw_helper.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/blit_color_to_color_with_draw.h"
#include "vorn/native/blit_depth_to_depth.h"
#include "vorn/native/blit_texture_to_buffer.h"
#include "vorn/native/buffer.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pass_encoder.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pass_resource_usage_tracker.h"
#include "vorn/native/query_helper.h"
#include "vorn/native/query_set.h"
#include "vorn/native/queue.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pass_validation.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"
#include "vorn/platform/tracing.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Resolve offsets have to be multiples of this. The timestamp conversion further down relies on it
// too, because it binds the destination buffer at the resolve offset.
constexpr uint64_t kQueryResolveAlignment = 256;
// Bytes that one resolved query takes in the destination buffer. It is 64-bit so that multiplying
// it by a 32-bit query count is done in 64 bits and cannot wrap.
constexpr uint64_t kResolvedQuerySize = 8;

// The C API handle and the native object are the same pointer under two types, so a cast is enough
// and no reference is taken.
const TextureBase* TextureOf(const WGPUImageCopyTexture& copy) {
    return reinterpret_cast<const TextureBase*>(copy.texture);
}

// Turns the API struct into the form that commands store. The aspect is a parameter because
// callers have already narrowed the API aspect to the texture's real aspects with ConvertAspect,
// and the choice between copy and blit depends on that same value.
TextureCopy MakeTextureCopy(const WGPUImageCopyTexture& copy, Aspect aspect) {
    TextureCopy result;
    result.texture = reinterpret_cast<TextureBase*>(copy.texture);
    result.mipLevel = copy.mipLevel;
    result.origin = copy.origin;
    result.aspect = aspect;
    return result;
}

// Takes the layout separately instead of reading copy.layout, so that callers can pass the copy in
// which ResolveDefaultDataLayout has already replaced default strides. Using the API layout here
// would record unresolved strides.
BufferCopy MakeBufferCopy(const WGPUImageCopyBuffer& copy, const WGPUTextureDataLayout& layout) {
    BufferCopy result;
    result.buffer = reinterpret_cast<BufferBase*>(copy.buffer);
    result.offset = layout.offset;
    result.bytesPerRow = layout.bytesPerRow;
    result.rowsPerImage = layout.rowsPerImage;
    return result;
}

// The copy-only rules.

MaybeError ValidateB2BCopyAlignment(uint64_t size,
                                    uint64_t source_offset,
                                    uint64_t destination_offset) {
    // Size and both offsets are checked independently. For example, size 8 from offset 4 to offset
    // 12 passes, while size 6, or a source offset of 2, is rejected.
    VORN_INVALID_IF(size % 4 != 0, "Copy size (%u) is not a multiple of 4.", size);
    VORN_INVALID_IF(source_offset % 4 != 0 || destination_offset % 4 != 0,
                    "Source offset (%u) or destination offset (%u) is not a multiple of 4 bytes,",
                    source_offset, destination_offset);
    return {};
}

MaybeError ValidateLinearTextureCopyOffset(const WGPUTextureDataLayout& layout,
                                           const AspectInfo& block,
                                           bool has_depth_or_stencil) {
    // Depth and stencil copies use a fixed 4-byte rule in place of the block size. A stencil texel
    // is one byte, so the block rule alone would accept an offset of 3, which this branch rejects.
    if (has_depth_or_stencil) {
        VORN_INVALID_IF(layout.offset % 4 != 0,
                        "Offset (%u) is not a multiple of 4 for depth/stencil texture.",
                        layout.offset);
        return {};
    }
    // For color, the offset follows the block size: with a 4-byte RGBA8 texel, 8 is accepted and 6
    // is not; with a 16-byte compressed block, 8 is rejected as well.
    VORN_INVALID_IF(layout.offset % block.block.byteSize != 0,
                    "Offset (%u) is not a multiple of the texel block byte size (%u).",
                    layout.offset, block.block.byteSize);
    return {};
}

MaybeError ValidateTextureSampleCountInBufferCopyCommands(const TextureBase* texture) {
    VORN_INVALID_IF(texture->GetSampleCount() > 1,
                    "%s sample count (%u) is not 1 when copying to or from a buffer.", texture,
                    texture->GetSampleCount());
    return {};
}

// Applies to reads from a texture only. Depth24Plus leaves the stored representation of depth up
// to the implementation, so there is no portable byte layout to write into a buffer. The stencil
// aspect of Depth24PlusStencil8 still passes, because the test requires the aspect to be Depth.
MaybeError ValidateTextureDepthStencilToBufferCopyRestrictions(const WGPUImageCopyTexture& source) {
    VORN_TRY_ASSIGN(Aspect aspect, SingleAspectUsedByImageCopyTexture(source));
    const TextureBase* texture = TextureOf(source);
    WGPUTextureFormat format = texture->GetFormat().format;
    VORN_INVALID_IF(aspect == Aspect::Depth && (format == WGPUTextureFormat_Depth24Plus ||
                                                format == WGPUTextureFormat_Depth24PlusStencil8),
                    "The depth aspect of %s format %s cannot be selected in a texture to buffer "
                    "copy.",
                    texture, static_cast<wgpu::TextureFormat>(format));
    return {};
}

// Called only when the device is in compatibility mode, where a compressed texture cannot be the
// source of this copy. Copies from a buffer into a compressed texture do not go through this
// check.
MaybeError ValidateTextureFormatForTextureToBufferCopyInCompatibilityMode(
    const TextureBase* texture) {
    VORN_INVALID_IF(texture->GetFormat().isCompressed,
                    "%s with format %s cannot be used as the source in a texture to buffer copy in "
                    "compatibility mode.",
                    texture, static_cast<wgpu::TextureFormat>(texture->GetFormat().format));
    return {};
}

MaybeError ValidateSourceTextureFormatForTextureToTextureCopyInCompatibilityMode(
    const TextureBase* texture) {
    VORN_INVALID_IF(texture->GetFormat().isCompressed,
                    "%s with format %s cannot be used as the source in a texture to texture copy "
                    "in compatibility mode.",
                    texture, static_cast<wgpu::TextureFormat>(texture->GetFormat().format));
    return {};
}

// A null descriptor is valid and means a pass with no label and no timestamp writes. The single
// thing checked here is timestampWrites, and both query indices are validated together against the
// same query set.
MaybeError ValidateComputePassDescriptor(const DeviceBase* device,
                                         const WGPUComputePassDescriptor* descriptor) {
    if (descriptor != nullptr && descriptor->timestampWrites != nullptr) {
        const WGPUComputePassTimestampWrites& writes = *descriptor->timestampWrites;
        VORN_TRY_CONTEXT(ValidatePassTimestampWrites(
                             device, reinterpret_cast<const QuerySetBase*>(writes.querySet),
                             writes.beginningOfPassWriteIndex, writes.endOfPassWriteIndex),
                         "validating timestampWrites.");
    }
    return {};
}

}  // namespace

// The clear value an integer attachment can hold: each channel clamped to the width of that
// channel. Packed formats have channels of unequal widths.
WGPUColor ClampClearColorToFormatRange(const WGPUColor& color, const Format& format) {
    // Reads the color aspect's info, so this must be called with a color format. BeginRenderPass
    // calls it with the format of the view that is really rendered to.
    const AspectInfo& info = format.GetAspectInfo(Aspect::Color);
    // Colors for float base types pass through unchanged. The zero component test also protects
    // the division below.
    if (info.baseType == TextureComponentType::Float || format.componentCount == 0) {
        return color;
    }
    std::array<uint32_t, 4> bits;
    // The even split below would give 32 / 4 = 8 bits per channel for this format, clamping red to
    // 255 when it can hold 1023, and letting alpha reach 255 when it can hold 3.
    if (format.format == WGPUTextureFormat_RGB10A2Uint) {
        bits = {10, 10, 10, 2};
    } else {
        // Other integer formats divide the texel evenly: a 4-byte format with two components gets
        // 4 * 8 / 2 = 16 bits each. Channels the format lacks get the same width, which does no
        // harm because nothing stores them.
        bits.fill(info.block.byteSize * 8 / format.componentCount);
    }
    // Limits are computed in double, which holds each 32-bit integer limit exactly. With width 8,
    // unsigned channels are held to 0..255 and signed ones to -128..127, so a signed clear value
    // of 200 becomes 127. Fractions inside the range are kept as they are.
    auto clamp = [&](double value, uint32_t width) {
        double low = 0;
        double high = std::ldexp(1.0, static_cast<int>(width)) - 1;
        if (info.baseType == TextureComponentType::Sint) {
            low = -std::ldexp(1.0, static_cast<int>(width) - 1);
            high = std::ldexp(1.0, static_cast<int>(width) - 1) - 1;
        }
        if (value > high) {
            return high;
        }
        if (value < low) {
            return low;
        }
        return value;
    };
    return {clamp(color.r, bits[0]), clamp(color.g, bits[1]), clamp(color.b, bits[2]),
            clamp(color.a, bits[3])};
}

// Dereferences the descriptor without a null test, so callers must supply one. The internal usage
// struct is the one extension accepted in the chain, and its mere presence requires the device
// feature, even if its flag is zero.
MaybeError ValidateCommandEncoderDescriptor(const DeviceBase* device,
                                            const WGPUCommandEncoderDescriptor* descriptor) {
    VORN_TRY(
        ValidateSingleSType(descriptor->nextInChain, WGPUSType_VornEncoderInternalUsageDescriptor));
    const auto* internal_usage = FindChainedStruct<WGPUVornEncoderInternalUsageDescriptor>(
        descriptor->nextInChain, WGPUSType_VornEncoderInternalUsageDescriptor);
    VORN_INVALID_IF(internal_usage != nullptr && !device->HasFeature(Feature::VornInternalUsages),
                    "%s is not available.", wgpu::FeatureName::VornInternalUsages);
    return {};
}

// --- Lifecycle -----------------------------------------------------------------------------------

CommandEncoder::CommandEncoder(DeviceBase* device, const WGPUCommandEncoderDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label), encoding_context_(device, this) {
    TrackInDevice();
    const auto* internal_usage = FindChainedStruct<WGPUVornEncoderInternalUsageDescriptor>(
        descriptor->nextInChain, WGPUSType_VornEncoderInternalUsageDescriptor);
    // The chained struct may be present with its flag off, and in that case the encoder stays in
    // its default validation mode. Once set here, the mode applies to the texture usage checks of
    // copies and render passes for the encoder's whole life, apart from temporary changes by
    // InternalUsageScope.
    if (internal_usage != nullptr && internal_usage->useInternalUsages != 0) {
        usage_validation_mode_ = UsageValidationMode::Internal;
    }
}

// Builds an encoder that is already in error: the validation error is put into its encoding
// context at construction. Unlike the normal constructor, it does not register the object with the
// device.
CommandEncoder::CommandEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label), encoding_context_(device, this) {
    encoding_context_.HandleError(VORN_VALIDATION_ERROR("%s is invalid.", this));
}

CommandEncoder::~CommandEncoder() = default;

Ref<CommandEncoder> CommandEncoder::Create(DeviceBase* device,
                                           const WGPUCommandEncoderDescriptor* descriptor) {
    return AcquireRef(new CommandEncoder(device, descriptor));
}

// Gives callers a real object to return when creation fails, so that API users hold an encoder
// whose errors surface through the usual path instead of a null pointer.
Ref<CommandEncoder> CommandEncoder::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new CommandEncoder(device, kError, label));
}

ObjectType CommandEncoder::GetType() const {
    return ObjectType::CommandEncoder;
}

void CommandEncoder::DestroyImpl() {
    encoding_context_.Destroy();
}

// While an instance lives, texture usages are checked in internal mode. The previous mode is saved
// rather than assumed, so nested scopes, or a scope on an encoder that was already internal,
// restore the right value.
CommandEncoder::InternalUsageScope::InternalUsageScope(CommandEncoder* encoder)
    : encoder_(encoder), saved_mode_(encoder->usage_validation_mode_) {
    encoder_->usage_validation_mode_ = UsageValidationMode::Internal;
}

CommandEncoder::InternalUsageScope::~InternalUsageScope() {
    encoder_->usage_validation_mode_ = saved_mode_;
}

// Notes that a query will have a value once the commands run. The flag is set at encoding time,
// before any GPU work, because EncodeTimestampsToNanosecondsConversion reads it while encoding. It
// is set even with validation off, whereas the list of used query sets is extended only with
// validation on.
void CommandEncoder::TrackQueryAvailability(QuerySetBase* query_set, uint32_t query_index) {
    if (GetDevice()->IsValidationEnabled()) {
        used_query_sets_.insert(query_set);
    }
    query_set->SetQueryAvailability(query_index, true);
}

// Hands over the recorded command stream. The resources those commands refer to are collected
// separately by AcquireResourceUsages, so a consumer needs both.
CommandIterator CommandEncoder::AcquireCommands() {
    return encoding_context_.AcquireCommands();
}

// Moves the usage records out of the encoder. The pass usages come from the encoding context, the
// top-level ones from the sets filled by the copy, clear, resolve and write methods.
CommandBufferResourceUsage CommandEncoder::AcquireResourceUsages() {
    CommandBufferResourceUsage usages;
    usages.renderPasses = encoding_context_.AcquireRenderPassUsages();
    usages.computePasses = encoding_context_.AcquireComputePassUsages();
    // The sets have already removed duplicates, so a buffer used by ten copies appears once in the
    // list.
    usages.topLevelBuffers.assign(top_level_buffers_.begin(), top_level_buffers_.end());
    usages.topLevelTextures.assign(top_level_textures_.begin(), top_level_textures_.end());
    usages.usedQuerySets.assign(used_query_sets_.begin(), used_query_sets_.end());
    // Emptying the sets makes this a one-time handover: a second call would return empty top-level
    // lists.
    top_level_buffers_.clear();
    top_level_textures_.clear();
    used_query_sets_.clear();
    return usages;
}

// --- Finishing -----------------------------------------------------------------------------------

CommandBufferBase* CommandEncoder::APIFinish(const WGPUCommandBufferDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    auto lock = encoding_context_.LockDevice();
    ResultOrError<Ref<CommandBufferBase>> result = Finish(descriptor);
    if (result.IsSuccess()) {
        // Detach gives the caller the reference, so the caller is the one who must release it.
        return result.TakeValue().Detach();
    }
    // A command stream that could not be stored is reported as running out of memory.
    device->ConsumeError(result.TakeError(), InternalErrorType::OutOfMemory);
    // The descriptor may be null even on this path, so its label is read conditionally. The
    // encoder's label is attached as well, which lets later messages about the invalid command
    // buffer name the encoder it came from.
    Ref<CommandBufferBase> error_buffer =
        CommandBufferBase::MakeError(device, descriptor != nullptr ? descriptor->label : nullptr);
    error_buffer->SetEncoderLabel(GetLabel());
    return error_buffer.Detach();
}

ResultOrError<Ref<CommandBufferBase>> CommandEncoder::Finish(
    const WGPUCommandBufferDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    // Closing the context comes first, so that encoding has ended before the checks below look at
    // the collected usages. If it fails, its error is returned and the later steps are skipped.
    VORN_TRY(encoding_context_.Finish());
    // Checked separately from ValidateFinish so that it still applies when validation is turned
    // off.
    VORN_TRY(device->ValidateIsAlive());
    if (device->IsValidationEnabled()) {
        VORN_TRY(ValidateFinish());
    }
    // A null descriptor is allowed at the API, but the creation call is given a real struct, so a
    // zeroed one stands in.
    WGPUCommandBufferDescriptor defaults = {};
    VORN_TRY_ASSIGN(
        Ref<CommandBufferBase> command_buffer,
        device->CreateCommandBuffer(this, descriptor != nullptr ? descriptor : &defaults));
    return command_buffer;
}

// Checks that need the complete recording, and so cannot run while single commands are encoded. It
// changes nothing, and stops at the first problem found.
MaybeError CommandEncoder::ValidateFinish() const {
    DeviceBase* device = GetDevice();
    VORN_TRACE_EVENT0(device->GetPlatform(), kValidation, "CommandEncoder::ValidateFinish");
    VORN_TRY(device->ValidateObject(this));
    // A render pass is one synchronization scope as a whole, so conflicting uses of a resource are
    // looked for across all its draws together.
    for (const RenderPassResourceUsage& pass : encoding_context_.GetRenderPassUsages()) {
        VORN_TRY_CONTEXT(ValidateSyncScopeResourceUsage(pass), "validating render pass usage.");
    }
    for (const ComputePassResourceUsage& pass : encoding_context_.GetComputePassUsages()) {
        // In a compute pass, each dispatch is its own scope. A buffer may therefore be written by
        // one dispatch and read by the next in the same pass, but not both in a conflicting way
        // within one dispatch.
        for (const SyncScopeResourceUsage& scope : pass.dispatchUsages) {
            VORN_TRY_CONTEXT(ValidateSyncScopeResourceUsage(scope),
                             "validating compute pass usage.");
        }
    }
    // Counts groups opened on the encoder itself. Two pushes and one pop leave a depth of 1, which
    // fails here.
    VORN_INVALID_IF(debug_group_depth_ != 0,
                    "PushDebugGroup called %u time(s) without a corresponding PopDebugGroup prior "
                    "to calling Finish.",
                    debug_group_depth_);
    return {};
}

// --- Passes --------------------------------------------------------------------------------------

ComputePassEncoder* CommandEncoder::APIBeginComputePass(
    const WGPUComputePassDescriptor* descriptor) {
    auto lock = encoding_context_.LockDevice();
    return BeginComputePass(descriptor).Detach();
}

// Records the begin command, then creates the pass encoder and makes it the current one. On
// failure it returns an error pass encoder, so callers can go on using the result without a null
// check.
Ref<ComputePassEncoder> CommandEncoder::BeginComputePass(
    const WGPUComputePassDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    bool success = encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // Runs before the allocation, so that a bad descriptor leaves no begin command behind
            // in the stream.
            VORN_TRY(ValidateComputePassDescriptor(device, descriptor));
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, BeginComputePassCmd,
                                      Command::BeginComputePass);
            // The allocator returns raw storage, so the command has to be constructed in place
            // before its fields are assigned.
            auto* cmd = new (storage) BeginComputePassCmd;
            // With no descriptor, the command keeps its default-constructed label and timestamp
            // fields.
            if (descriptor == nullptr) {
                return {};
            }
            cmd->label = descriptor->label != nullptr ? descriptor->label : "";
            if (descriptor->timestampWrites != nullptr) {
                const WGPUComputePassTimestampWrites& writes = *descriptor->timestampWrites;
                auto* query_set = reinterpret_cast<QuerySetBase*>(writes.querySet);
                cmd->timestampWrites = {query_set, writes.beginningOfPassWriteIndex,
                                        writes.endOfPassWriteIndex};
                // Either index may be left undefined, which means no timestamp at that end of the
                // pass. With begin 0 and end undefined, only query 0 is marked available. Marking
                // the undefined value would index far outside the query set.
                for (uint32_t index :
                     {writes.beginningOfPassWriteIndex, writes.endOfPassWriteIndex}) {
                    if (index != WGPU_QUERY_SET_INDEX_UNDEFINED) {
                        TrackQueryAvailability(query_set, index);
                    }
                }
            }
            return {};
        },
        "encoding %s.BeginComputePass(%s).", this, descriptor);
    if (success) {
        WGPUComputePassDescriptor defaults = {};
        Ref<ComputePassEncoder> pass = ComputePassEncoder::Create(
            device, descriptor != nullptr ? descriptor : &defaults, this, &encoding_context_);
        // From here on, the pass is the encoder that may record. This comes after the begin
        // command was stored, so the pass's own commands follow it in the stream.
        encoding_context_.EnterPass(pass.Get());
        return pass;
    }
    return ComputePassEncoder::MakeError(device, this, &encoding_context_,
                                         descriptor != nullptr ? descriptor->label : nullptr);
}

RenderPassEncoder* CommandEncoder::APIBeginRenderPass(const WGPURenderPassDescriptor* descriptor) {
    auto lock = encoding_context_.LockDevice();
    return BeginRenderPass(descriptor).Detach();
}

// Opens a render pass in three steps: record the begin command with its resolved attachments,
// create and enter the pass encoder, then draw whatever the load operations could not do. Failure
// at the first step yields an error pass encoder and enters nothing.
Ref<RenderPassEncoder> CommandEncoder::BeginRenderPass(const WGPURenderPassDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    // These locals live outside the lambda because encoding fills them in and the pass encoder
    // needs them afterwards. The usage tracker, attachment state and end callback are moved into
    // the pass at creation.
    RenderPassResourceUsageTracker usage_tracker;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sample_count = 0;
    uint32_t implicit_sample_count = 0;
    Ref<AttachmentState> attachment_state;
    bool depth_read_only = false;
    bool stencil_read_only = false;
    PassEndCallback pass_end_callback;
    bool success = encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // This check does not depend on validation being enabled, as everything below
            // dereferences the descriptor.
            VORN_INVALID_IF(descriptor == nullptr, "The render pass descriptor is missing.");
            // Also computes the render size and sample counts used below. An implicit sample count
            // above 1 means that the attachments are single-sampled but the pass has to render
            // with multisampling.
            VORN_TRY(ValidateRenderPassDescriptor(device, descriptor, &width, &height,
                                                  &sample_count, &implicit_sample_count,
                                                  usage_validation_mode_));
            // Sits between validation and allocation: the context hears about the pass only when
            // the descriptor is acceptable, and before the begin command exists. Keep this order
            // when adding steps.
            encoding_context_.WillBeginRenderPass();
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, BeginRenderPassCmd,
                                      Command::BeginRenderPass);
            auto* cmd = new (storage) BeginRenderPassCmd;
            cmd->label = descriptor->label != nullptr ? descriptor->label : "";
            attachment_state = device->GetOrCreateAttachmentState(descriptor);
            cmd->attachmentState = attachment_state;

            ColorAttachmentMask mask = attachment_state->GetColorAttachmentsMask();
            for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
                // Color attachments may have gaps, for example slots 0 and 2 in use and slot 1
                // empty. Slots keep their numbers, so record 2 describes attachment 2, and entries
                // for empty slots stay at their defaults.
                if (!mask[slot]) {
                    continue;
                }
                const WGPURenderPassColorAttachment& attachment =
                    descriptor->colorAttachments[slot];
                auto* view = reinterpret_cast<TextureViewBase*>(attachment.view);
                ColorAttachmentRecord& record = cmd->colorAttachments[slot];
                if (implicit_sample_count <= 1) {
                    record.view = view;
                    record.depthSlice = attachment.depthSlice;
                    record.resolveTarget =
                        reinterpret_cast<TextureViewBase*>(attachment.resolveTarget);
                    record.loadOp = attachment.loadOp;
                    record.storeOp = attachment.storeOp;
                } else {
                    // The pass draws into a multisampled texture created to match the caller's,
                    // and the caller's view becomes the resolve target. With an implicit count of
                    // 4, the record holds a 4-sample view that resolves into the single-sampled
                    // one.
                    VORN_TRY_ASSIGN(record.view, device->CreateImplicitMSAARenderTextureViewFor(
                                                     view->GetTexture(), implicit_sample_count));
                    record.depthSlice = 0;
                    record.resolveTarget = view;
                    // The multisampled texture has no earlier contents to load, and its samples
                    // are not needed once resolved, so the caller's load and store operations are
                    // not copied. If the caller asked for Load, the old contents are drawn in
                    // after the pass has been created.
                    record.loadOp = WGPULoadOp_Clear;
                    record.storeOp = WGPUStoreOp_Discard;
                }
                // Uses the format of record.view, so it must come after the branch that chooses
                // the view. Integer clear values outside the channel range are brought into it
                // here, before anything reads the record.
                record.clearColor =
                    ClampClearColorToFormatRange(attachment.clearValue, record.view->GetFormat());
                usage_tracker.TextureViewUsedAs(record.view.Get(),
                                                WGPUTextureUsage_RenderAttachment);
                // A resolve target is written by the pass just as the attachment is, so it is
                // tracked with the same usage. Otherwise, sampling from it in the same pass would
                // not show up as a conflict.
                if (record.resolveTarget != nullptr) {
                    usage_tracker.TextureViewUsedAs(record.resolveTarget.Get(),
                                                    WGPUTextureUsage_RenderAttachment);
                }
            }

            if (attachment_state->HasDepthStencilAttachment()) {
                const WGPURenderPassDepthStencilAttachment& attachment =
                    *descriptor->depthStencilAttachment;
                auto* view = reinterpret_cast<TextureViewBase*>(attachment.view);
                const Format& format = view->GetFormat();
                DepthStencilAttachmentRecord& record = cmd->depthStencilAttachment;
                record.view = view;
                // The clear value has meaning only for a clear. In other cases the caller's field
                // may hold anything, including NaN, so 0 is stored rather than that value.
                record.clearDepth =
                    attachment.depthLoadOp == WGPULoadOp_Clear ? attachment.depthClearValue : 0;
                record.clearStencil = attachment.stencilClearValue;
                // Load and Store are the neutral choice: they keep the contents. They stay in
                // place when the format has no depth or the depth is read-only, as in those cases
                // the descriptor's own operations do not apply.
                record.depthLoadOp = WGPULoadOp_Load;
                record.depthStoreOp = WGPUStoreOp_Store;
                if (format.HasDepth()) {
                    record.depthReadOnly = attachment.depthReadOnly != 0;
                    if (!record.depthReadOnly) {
                        record.depthLoadOp = attachment.depthLoadOp;
                        record.depthStoreOp = attachment.depthStoreOp;
                    }
                }
                // Same scheme as for depth, decided separately. A format with both aspects can
                // have its depth held read-only with Load and Store while its stencil takes Clear
                // from the descriptor.
                record.stencilLoadOp = WGPULoadOp_Load;
                record.stencilStoreOp = WGPUStoreOp_Store;
                if (format.HasStencil()) {
                    record.stencilReadOnly = attachment.stencilReadOnly != 0;
                    if (!record.stencilReadOnly) {
                        record.stencilLoadOp = attachment.stencilLoadOp;
                        record.stencilStoreOp = attachment.stencilStoreOp;
                    }
                    // Stencil holds 8 bits, so only the low byte of the 32-bit clear value is
                    // kept: 0x1FF becomes 0xFF and 256 becomes 0.
                    record.clearStencil &= 0xFF;
                }
                // Looks at the aspects of the view, not just the flags. Read-only depth with
                // writable stencil still counts as writing if the view includes stencil. For a
                // depth-only view, the stencil flag has no influence.
                bool writes =
                    (HasAny(view->GetAspects(), Aspect::Depth) && attachment.depthReadOnly == 0) ||
                    (HasAny(view->GetAspects(), Aspect::Stencil) &&
                     attachment.stencilReadOnly == 0);
                // One usage covers the whole view. The read-only usage is what allows the same
                // texture to be sampled during the pass; the writable one conflicts with that.
                usage_tracker.TextureViewUsedAs(
                    view, writes ? WGPUTextureUsageFlags{WGPUTextureUsage_RenderAttachment}
                                 : kReadOnlyRenderAttachment);
                depth_read_only = attachment.depthReadOnly != 0;
                stencil_read_only = attachment.stencilReadOnly != 0;
            }

            cmd->width = width;
            cmd->height = height;
            cmd->occlusionQuerySet = reinterpret_cast<QuerySetBase*>(descriptor->occlusionQuerySet);

            // Each written query is noted twice: on the query set, where the timestamp conversion
            // looks, and in the pass's own usage tracker. As in compute passes, an undefined index
            // is skipped.
            if (descriptor->timestampWrites != nullptr) {
                const WGPURenderPassTimestampWrites& writes = *descriptor->timestampWrites;
                auto* query_set = reinterpret_cast<QuerySetBase*>(writes.querySet);
                cmd->timestampWrites = {query_set, writes.beginningOfPassWriteIndex,
                                        writes.endOfPassWriteIndex};
                for (uint32_t index :
                     {writes.beginningOfPassWriteIndex, writes.endOfPassWriteIndex}) {
                    if (index != WGPU_QUERY_SET_INDEX_UNDEFINED) {
                        TrackQueryAvailability(query_set, index);
                        usage_tracker.TrackQueryAvailability(query_set, index);
                    }
                }
            }

            // Pixel local storage attachments arrive through the descriptor chain rather than the
            // color attachment list, so they need their own tracking for the pass's usage checks
            // to see them.
            if (const auto* pixel_local_storage =
                    FindChainedStruct<WGPURenderPassPixelLocalStorage>(
                        descriptor->nextInChain, WGPUSType_RenderPassPixelLocalStorage)) {
                for (size_t i = 0; i < pixel_local_storage->storageAttachmentCount; ++i) {
                    usage_tracker.TextureViewUsedAs(
                        reinterpret_cast<TextureViewBase*>(
                            pixel_local_storage->storageAttachments[i].storage),
                        WGPUTextureUsage_StorageAttachment);
                }
            }

            // Must run last, because it rewrites attachment records that have to be complete by
            // now. The callback it returns is empty when no workaround applies.
            VORN_TRY_ASSIGN(pass_end_callback,
                            ApplyRenderPassWorkarounds(&usage_tracker, cmd, PassEndCallback()));
            return {};
        },
        "encoding %s.BeginRenderPass(%s).", this, descriptor);

    if (!success) {
        return RenderPassEncoder::MakeError(device, this, &encoding_context_,
                                            descriptor != nullptr ? descriptor->label : nullptr);
    }
    // The descriptor cannot be null at this point, because encoding succeeded. The tracker moves
    // into the pass, so it goes on collecting usages from the pass's own commands.
    Ref<RenderPassEncoder> pass = RenderPassEncoder::Create(
        device, descriptor, this, &encoding_context_, std::move(usage_tracker),
        std::move(attachment_state), width, height, depth_read_only, stencil_read_only,
        std::move(pass_end_callback));
    // The pass has to be the current encoder before the helper draws below can record into it.
    encoding_context_.EnterPass(pass.Get());

    // Work that has to be drawn at the start of the new pass.
    MaybeError inside_pass = {};
    // The two kinds of drawing exclude each other. Without implicit multisampling, the question is
    // whether large integer clear values need a draw. With it, drawing happens only if the caller
    // asked for Load.
    if (implicit_sample_count <= 1) {
        if (NeedsBigIntegerClearByDraw(device, descriptor)) {
            inside_pass = ApplyClearBigIntegerColorValueWithDraw(pass.Get(), descriptor);
        }
    } else if (descriptor->colorAttachments[0].loadOp == WGPULoadOp_Load) {
        inside_pass = BlitMSAARenderToSingleSampledColorWithDraw(device, pass.Get(), descriptor,
                                                                 implicit_sample_count);
    }
    if (inside_pass.IsError()) {
        device->ConsumeError(inside_pass.TakeError());
        pass = nullptr;
        return RenderPassEncoder::MakeError(device, this, &encoding_context_, descriptor->label);
    }
    return pass;
}

// Edits the recorded attachments to suit the enabled toggles, and returns the work to be done once
// the pass has ended. Each workaround wraps the callback it was given, then calls this function
// again so that the others get a turn on the changed record. Recursion ends because each one
// removes the condition that triggered it.
ResultOrError<CommandEncoder::PassEndCallback> CommandEncoder::ApplyRenderPassWorkarounds(
    RenderPassResourceUsageTracker* usage_tracker,
    BeginRenderPassCmd* render_pass,
    PassEndCallback pass_end_callback) {
    DeviceBase* device = GetDevice();
    ColorAttachmentMask mask = render_pass->attachmentState->GetColorAttachmentsMask();

    // Shared by both workarounds. For separate resolves, it goes from the multisampled view to the
    // real target; for the copies, from a temporary view to the real target. The references keep
    // the views alive until the callback runs.
    struct DeferredResolve {
        Ref<TextureViewBase> source;
        Ref<TextureViewBase> destination;
        uint32_t storeOp;
    };

    // With a single color attachment, there is nothing to separate. This is also what stops the
    // resolve passes begun in the callback from being split again.
    if (device->IsToggleEnabled(Toggle::ResolveMultipleAttachmentInSeparatePasses) &&
        mask.count() > 1) {
        std::vector<DeferredResolve> resolves;
        for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
            ColorAttachmentRecord& attachment = render_pass->colorAttachments[slot];
            if (!mask[slot] || attachment.resolveTarget == nullptr) {
                continue;
            }
            // The original store operation has to be saved before the next line overwrites it.
            resolves.push_back({attachment.view, attachment.resolveTarget, attachment.storeOp});
            // The samples must survive this pass, even if the caller asked for Discard, because
            // the later resolve pass loads them.
            attachment.storeOp = WGPUStoreOp_Store;
            attachment.resolveTarget = nullptr;
        }
        if (!resolves.empty()) {
            // Captures a plain pointer to the encoder, so it must run while the encoder still
            // exists. It also requires that the render pass has ended, since it begins new passes
            // on the same encoder.
            PassEndCallback resolve_passes = [this, previous = std::move(pass_end_callback),
                                              resolves = std::move(resolves)]() {
                for (const DeferredResolve& resolve : resolves) {
                    WGPURenderPassColorAttachment attachment = {};
                    attachment.view = reinterpret_cast<WGPUTextureView>(resolve.source.Get());
                    attachment.depthSlice = 0;
                    attachment.resolveTarget =
                        reinterpret_cast<WGPUTextureView>(resolve.destination.Get());
                    attachment.loadOp = WGPULoadOp_Load;
                    // The caller's choice takes effect here instead: an attachment with Discard is
                    // dropped after its resolve. Three attachments with resolve targets thus end
                    // up as the main pass plus three empty passes that only load and resolve.
                    attachment.storeOp = static_cast<WGPUStoreOp>(resolve.storeOp);
                    WGPURenderPassDescriptor descriptor = {};
                    descriptor.colorAttachmentCount = 1;
                    descriptor.colorAttachments = &attachment;
                    // Calls the internal version, which does not take the device lock itself. The
                    // new pass goes through this workaround function in its turn, so a target at a
                    // nonzero level or layer gets its temporary texture there.
                    Ref<RenderPassEncoder> pass = BeginRenderPass(&descriptor);
                    pass->End();
                }
                // Earlier deferred work runs after the resolves.
                if (previous) {
                    previous();
                }
            };
            // On this second visit, the resolve targets are gone, so the list stays empty and
            // control falls through to the next workaround.
            return ApplyRenderPassWorkarounds(usage_tracker, render_pass,
                                              std::move(resolve_passes));
        }
    }

    if (device->IsToggleEnabled(Toggle::AlwaysResolveIntoZeroLevelAndLayer)) {
        std::vector<DeferredResolve> copies;
        for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
            ColorAttachmentRecord& attachment = render_pass->colorAttachments[slot];
            TextureViewBase* resolve_target = attachment.resolveTarget.Get();
            // Targets already at level 0 and layer 0 can be resolved into directly. Only the
            // others need a detour.
            if (!mask[slot] || resolve_target == nullptr ||
                (resolve_target->GetBaseMipLevel() == 0 &&
                 resolve_target->GetBaseArrayLayer() == 0)) {
                continue;
            }
            WGPUTextureDescriptor descriptor = {};
            // The temporary is first rendered into by the resolve, then read by the copy, hence
            // these two usages.
            descriptor.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment;
            descriptor.dimension = WGPUTextureDimension_2D;
            // The temporary has one level, so it must be as large as the target's level, not the
            // whole texture. For level 2 of a 256 by 256 texture, it is 64 by 64.
            WGPUExtent3D size =
                resolve_target->GetTexture()->GetMipLevelSize(resolve_target->GetBaseMipLevel());
            descriptor.size = {size.width, size.height, 1};
            descriptor.format = resolve_target->GetFormat().format;
            descriptor.mipLevelCount = 1;
            descriptor.sampleCount = 1;
            VORN_TRY_ASSIGN(Ref<TextureBase> temporary, device->CreateTexture(&descriptor));
            VORN_TRY_ASSIGN(Ref<TextureViewBase> temporary_view,
                            device->CreateTextureView(temporary.Get()));
            // The loop skips this store operation when copying back, so Store is just a filler for
            // the shared struct.
            copies.push_back({temporary_view, resolve_target, WGPUStoreOp_Store});
            // The new view is added to the pass's usages as it is now what the pass writes. The
            // original target was already tracked when the attachments were recorded.
            usage_tracker->TextureViewUsedAs(temporary_view.Get(),
                                             WGPUTextureUsage_RenderAttachment);
            // The new view starts at level 0 and layer 0, so this slot no longer matches on the
            // recursive visit.
            attachment.resolveTarget = temporary_view;
        }
        if (!copies.empty()) {
            // Copies each temporary into its real target after the pass has ended, because copies
            // are recorded on the encoder and not inside a pass. The captured references keep both
            // views alive until then.
            PassEndCallback copy_back = [this, previous = std::move(pass_end_callback),
                                         copies = std::move(copies)]() {
                for (const DeferredResolve& copy : copies) {
                    TextureBase* source_texture = copy.source->GetTexture();
                    TextureViewBase* destination = copy.destination.Get();
                    WGPUImageCopyTexture source = {};
                    source.texture = reinterpret_cast<WGPUTexture>(source_texture);
                    source.mipLevel = 0;
                    source.origin = {0, 0, 0};
                    source.aspect = WGPUTextureAspect_All;
                    WGPUImageCopyTexture target = {};
                    target.texture = reinterpret_cast<WGPUTexture>(destination->GetTexture());
                    target.mipLevel = destination->GetBaseMipLevel();
                    // For an array texture, the layer is addressed through z: a target at level 1,
                    // layer 3 becomes mipLevel 1 and origin {0, 0, 3}.
                    target.origin = {0, 0, destination->GetBaseArrayLayer()};
                    target.aspect = WGPUTextureAspect_All;
                    WGPUExtent3D copy_size = source_texture->GetSize();
                    // The caller's texture need not have been created for copying, so the usage
                    // checks for this copy run in internal mode. The scope lasts for one loop
                    // iteration and then restores the encoder's mode.
                    InternalUsageScope scope(this);
                    APICopyTextureToTexture(&source, &target, &copy_size);
                }
                if (previous) {
                    previous();
                }
            };
            return ApplyRenderPassWorkarounds(usage_tracker, render_pass, std::move(copy_back));
        }
    }
    return pass_end_callback;
}

// --- Copies --------------------------------------------------------------------------------------

MaybeError CommandEncoder::EncodeCopyBufferToBuffer(CommandAllocator* allocator,
                                                    BufferBase* source,
                                                    uint64_t source_offset,
                                                    BufferBase* destination,
                                                    uint64_t destination_offset,
                                                    uint64_t size,
                                                    BufferSizeKind size_kind) {
    DeviceBase* device = GetDevice();
    // Both objects are checked even with validation off, while the remaining checks are skipped in
    // that case.
    VORN_TRY(device->ValidateObject(source));
    VORN_TRY(device->ValidateObject(destination));
    if (device->IsValidationEnabled()) {
        VORN_INVALID_IF(source == destination, "Source and destination are the same buffer (%s).",
                        source);
        // Only shapes the error text, so that a failed internal copy shows which size it was
        // measured against.
        const char* against =
            size_kind == BufferSizeKind::AllocatedSize ? " against allocated size" : "";
        VORN_TRY_CONTEXT(ValidateCopySizeFitsInBuffer(source, source_offset, size, size_kind),
                         "validating source %s copy size%s.", source, against);
        VORN_TRY_CONTEXT(
            ValidateCopySizeFitsInBuffer(destination, destination_offset, size, size_kind),
            "validating destination %s copy size%s.", destination, against);
        VORN_TRY(ValidateB2BCopyAlignment(size, source_offset, destination_offset));
        VORN_TRY_CONTEXT(ValidateCanUseAs(source, WGPUBufferUsage_CopySrc),
                         "validating source %s usage.", source);
        VORN_TRY_CONTEXT(ValidateCanUseAs(destination, WGPUBufferUsage_CopyDst),
                         "validating destination %s usage.", destination);
    }
    VORN_TRY_ALLOCATE_COMMAND(storage, allocator, CopyBufferToBufferCmd,
                              Command::CopyBufferToBuffer);
    new (storage)
        CopyBufferToBufferCmd{source, source_offset, destination, destination_offset, size};
    // Resources are listed once the command has been stored, so a rejected copy adds nothing to
    // the sets. Inserting the same buffer again has no effect.
    top_level_buffers_.insert(source);
    top_level_buffers_.insert(destination);
    return {};
}

// The public form holds the range to the size the application asked for, so bytes beyond it stay
// out of reach. It returns nothing; a failure is kept through the encoding context.
void CommandEncoder::APICopyBufferToBuffer(BufferBase* source,
                                           uint64_t source_offset,
                                           BufferBase* destination,
                                           uint64_t destination_offset,
                                           uint64_t size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            return EncodeCopyBufferToBuffer(allocator, source, source_offset, destination,
                                            destination_offset, size,
                                            BufferSizeKind::RequestedSize);
        },
        "encoding %s.CopyBufferToBuffer(%s, %u, %s, %u, %u).", this, source, source_offset,
        destination, destination_offset, size);
}

// For the implementation's own copies, which may touch the full allocation, including any part
// past the requested size. It returns whether encoding succeeded, so that internal callers can
// stop early.
bool CommandEncoder::InternalCopyBufferToBuffer(BufferBase* source,
                                                uint64_t source_offset,
                                                BufferBase* destination,
                                                uint64_t destination_offset,
                                                uint64_t size) {
    return encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            return EncodeCopyBufferToBuffer(allocator, source, source_offset, destination,
                                            destination_offset, size,
                                            BufferSizeKind::AllocatedSize);
        },
        "encoding internal %s.CopyBufferToBuffer(%s, %u, %s, %u, %u).", this, source, source_offset,
        destination, destination_offset, size);
}

// Validates in stages: objects first, then texture and usage rules, then the linear data rules,
// which need the block info of the selected aspect. The copy is then recorded either as a plain
// command or, with the matching toggle, as a blit.
void CommandEncoder::APICopyBufferToTexture(const WGPUImageCopyBuffer* source,
                                            const WGPUImageCopyTexture* destination,
                                            const WGPUExtent3D* copy_size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            // Applies without validation too, since the pointers are read straight after it.
            VORN_INVALID_IF(source == nullptr || destination == nullptr || copy_size == nullptr,
                            "A copy argument is missing.");
            auto* buffer = reinterpret_cast<BufferBase*>(source->buffer);
            auto* texture = reinterpret_cast<TextureBase*>(destination->texture);
            VORN_TRY(device->ValidateObject(buffer));
            VORN_TRY(device->ValidateObject(texture));
            if (device->IsValidationEnabled()) {
                VORN_TRY(ValidateImageCopyBuffer(device, *source));
                VORN_TRY_CONTEXT(ValidateCanUseAs(buffer, WGPUBufferUsage_CopySrc),
                                 "validating source %s usage.", buffer);
                VORN_TRY(ValidateImageCopyTexture(device, *destination, *copy_size));
                VORN_TRY_CONTEXT(
                    ValidateCanUseAs(texture, WGPUTextureUsage_CopyDst, usage_validation_mode_),
                    "validating destination %s usage.", texture);
                VORN_TRY(ValidateTextureSampleCountInBufferCopyCommands(texture));
                VORN_TRY(ValidateLinearToDepthStencilCopyRestrictions(*destination));
                VORN_TRY(ValidateTextureCopyRange(device, *destination, *copy_size));
            } else {
                // With validation off, the aspect value still has to be checked, as the block
                // lookup and the aspect conversion below depend on it.
                VORN_TRY(ValidateTextureAspect(destination->aspect));
            }
            const AspectInfo& block = GetCopyBlockInfo(*destination);
            if (device->IsValidationEnabled()) {
                VORN_TRY(ValidateLinearTextureCopyOffset(source->layout, block,
                                                         texture->GetFormat().HasDepthOrStencil()));
                // Compares the bytes the copy would read against the whole buffer, so it needs
                // both the layout and the block size. It runs before default strides are filled
                // in, and therefore sees the layout as the caller gave it.
                VORN_TRY(ValidateLinearTextureData(source->layout, buffer->GetSize(), block,
                                                   *copy_size));
            }
            // Placed ahead of the blit branches, so both resources are listed whichever way the
            // copy is carried out.
            top_level_buffers_.insert(buffer);
            top_level_textures_.insert(texture);
            // The caller's struct is const, so defaults are resolved on a local copy. Everything
            // recorded below must use this copy and not source->layout.
            WGPUTextureDataLayout layout = source->layout;
            ResolveDefaultDataLayout(&layout, block, *copy_size);
            Aspect aspect = ConvertAspect(*destination);
            if (aspect == Aspect::Depth &&
                device->IsToggleEnabled(Toggle::UseBlitForBufferToDepthTextureCopy)) {
                // The device lock covers the blit until this branch returns. The plain copy below
                // is recorded without it.
                auto lock = encoding_context_.LockDevice();
                VORN_TRY_CONTEXT(
                    BlitBufferToDepth(device, this, buffer, layout,
                                      MakeTextureCopy(*destination, aspect), *copy_size),
                    "copying from %s to depth aspect of %s using blit workaround.", buffer,
                    texture);
                // The blit takes the place of the copy command. Falling through would write the
                // same texels a second time.
                return {};
            }
            if (aspect == Aspect::Stencil &&
                device->IsToggleEnabled(Toggle::UseBlitForBufferToStencilTextureCopy)) {
                auto lock = encoding_context_.LockDevice();
                VORN_TRY_CONTEXT(
                    BlitBufferToStencil(device, this, buffer, layout,
                                        MakeTextureCopy(*destination, aspect), *copy_size),
                    "copying from %s to stencil aspect of %s using blit workaround.", buffer,
                    texture);
                return {};
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, CopyBufferToTextureCmd,
                                      Command::CopyBufferToTexture);
            new (storage) CopyBufferToTextureCmd{MakeBufferCopy(*source, layout),
                                                 MakeTextureCopy(*destination, aspect), *copy_size};
            return {};
        },
        "encoding %s.CopyBufferToTexture(%s, %s, %s).", this,
        source != nullptr ? reinterpret_cast<const BufferBase*>(source->buffer) : nullptr,
        destination != nullptr ? reinterpret_cast<const TextureBase*>(destination->texture)
                               : nullptr,
        copy_size);
}

// Mirror image of APICopyBufferToTexture, with extra rules for reading: some depth formats cannot
// be read, and compatibility mode refuses compressed sources.
void CommandEncoder::APICopyTextureToBuffer(const WGPUImageCopyTexture* source,
                                            const WGPUImageCopyBuffer* destination,
                                            const WGPUExtent3D* copy_size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_INVALID_IF(source == nullptr || destination == nullptr || copy_size == nullptr,
                            "A copy argument is missing.");
            auto* texture = reinterpret_cast<TextureBase*>(source->texture);
            auto* buffer = reinterpret_cast<BufferBase*>(destination->buffer);
            VORN_TRY(device->ValidateObject(texture));
            VORN_TRY(device->ValidateObject(buffer));
            if (device->IsValidationEnabled()) {
                VORN_TRY(ValidateImageCopyTexture(device, *source, *copy_size));
                VORN_TRY_CONTEXT(
                    ValidateCanUseAs(texture, WGPUTextureUsage_CopySrc, usage_validation_mode_),
                    "validating source %s usage.", texture);
                VORN_TRY(ValidateTextureSampleCountInBufferCopyCommands(texture));
                // This is why no blit case below deals with Depth24Plus depth: with validation on,
                // such a copy ends here.
                VORN_TRY(ValidateTextureDepthStencilToBufferCopyRestrictions(*source));
                VORN_TRY(ValidateImageCopyBuffer(device, *destination));
                VORN_TRY_CONTEXT(ValidateCanUseAs(buffer, WGPUBufferUsage_CopyDst),
                                 "validating destination %s usage.", buffer);
                VORN_TRY(ValidateTextureCopyRange(device, *source, *copy_size));
                if (device->IsCompatibilityMode()) {
                    VORN_TRY(
                        ValidateTextureFormatForTextureToBufferCopyInCompatibilityMode(texture));
                }
            } else {
                VORN_TRY(ValidateTextureAspect(source->aspect));
            }
            const AspectInfo& block = GetCopyBlockInfo(*source);
            if (device->IsValidationEnabled()) {
                VORN_TRY(ValidateLinearTextureCopyOffset(destination->layout, block,
                                                         texture->GetFormat().HasDepthOrStencil()));
                VORN_TRY(ValidateLinearTextureData(destination->layout, buffer->GetSize(), block,
                                                   *copy_size));
            }
            top_level_textures_.insert(texture);
            top_level_buffers_.insert(buffer);
            WGPUTextureDataLayout layout = destination->layout;
            ResolveDefaultDataLayout(&layout, block, *copy_size);
            // An empty copy is still fully checked and its resources are still listed, but nothing
            // is recorded. The test stands before the blit decision, so the blit helper does not
            // see a zero extent.
            if (copy_size->width == 0 || copy_size->height == 0 ||
                copy_size->depthOrArrayLayers == 0) {
                return {};
            }
            Aspect aspect = ConvertAspect(*source);
            WGPUTextureFormat format = texture->GetFormat().format;
            // Each case needs both a matching source and its toggle. A Depth32Float texture takes
            // the blit only with the Depth32Float toggle; turning on the Depth16Unorm one does not
            // affect it. Depth and stencil are tested by the selected aspect, the color cases by
            // the texture's format.
            bool blit =
                (texture->GetFormat().IsSnorm() &&
                 device->IsToggleEnabled(Toggle::UseBlitForSnormTextureToBufferCopy)) ||
                (format == WGPUTextureFormat_BGRA8Unorm &&
                 device->IsToggleEnabled(Toggle::UseBlitForBGRA8UnormTextureToBufferCopy)) ||
                (aspect == Aspect::Stencil &&
                 device->IsToggleEnabled(Toggle::UseBlitForStencilTextureToBufferCopy)) ||
                (aspect == Aspect::Depth &&
                 ((format == WGPUTextureFormat_Depth16Unorm &&
                   device->IsToggleEnabled(Toggle::UseBlitForDepth16UnormTextureToBufferCopy)) ||
                  (format == WGPUTextureFormat_Depth32Float &&
                   device->IsToggleEnabled(Toggle::UseBlitForDepth32FloatTextureToBufferCopy))));
            if (blit) {
                auto lock = encoding_context_.LockDevice();
                VORN_TRY_CONTEXT(
                    BlitTextureToBuffer(device, this, MakeTextureCopy(*source, aspect),
                                        MakeBufferCopy(*destination, layout), *copy_size),
                    "copying texture %s to %s using blit workaround.", texture, buffer);
                return {};
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, CopyTextureToBufferCmd,
                                      Command::CopyTextureToBuffer);
            new (storage) CopyTextureToBufferCmd{MakeTextureCopy(*source, aspect),
                                                 MakeBufferCopy(*destination, layout), *copy_size};
            return {};
        },
        "encoding %s.CopyTextureToBuffer(%s, %s, %s).", this,
        source != nullptr ? reinterpret_cast<const TextureBase*>(source->texture) : nullptr,
        destination != nullptr ? reinterpret_cast<const BufferBase*>(destination->buffer) : nullptr,
        copy_size);
}

// Copies between textures, covering all selected aspects at once. Depth may need a separate blit,
// so one call can record a plain copy, a blit, or both.
void CommandEncoder::APICopyTextureToTexture(const WGPUImageCopyTexture* source,
                                             const WGPUImageCopyTexture* destination,
                                             const WGPUExtent3D* copy_size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_INVALID_IF(source == nullptr || destination == nullptr || copy_size == nullptr,
                            "A copy argument is missing.");
            auto* source_texture = reinterpret_cast<TextureBase*>(source->texture);
            auto* destination_texture = reinterpret_cast<TextureBase*>(destination->texture);
            VORN_TRY(device->ValidateObject(source_texture));
            VORN_TRY(device->ValidateObject(destination_texture));
            if (device->IsValidationEnabled()) {
                VORN_TRY_CONTEXT(ValidateImageCopyTexture(device, *source, *copy_size),
                                 "validating source %s.", source_texture);
                VORN_TRY_CONTEXT(ValidateImageCopyTexture(device, *destination, *copy_size),
                                 "validating destination %s.", destination_texture);
                // The same extent must fit on both sides. The ranges are checked separately, since
                // the two textures can differ in size and in the chosen level.
                VORN_TRY_CONTEXT(ValidateTextureCopyRange(device, *source, *copy_size),
                                 "validating source %s copy range.", source_texture);
                VORN_TRY(ValidateTextureCopyRange(device, *destination, *copy_size));
                VORN_TRY(
                    ValidateTextureToTextureCopyRestrictions(*source, *destination, *copy_size));
                VORN_TRY(ValidateCanUseAs(source_texture, WGPUTextureUsage_CopySrc,
                                          usage_validation_mode_));
                VORN_TRY(ValidateCanUseAs(destination_texture, WGPUTextureUsage_CopyDst,
                                          usage_validation_mode_));
                if (device->IsCompatibilityMode()) {
                    VORN_TRY(ValidateSourceTextureFormatForTextureToTextureCopyInCompatibilityMode(
                        source_texture));
                }
            } else {
                VORN_TRY(ValidateTextureAspect(source->aspect));
            }
            top_level_textures_.insert(source_texture);
            top_level_textures_.insert(destination_texture);
            // The source aspect is used for both sides. With validation on,
            // ValidateTextureToTextureCopyRestrictions has already compared the two.
            Aspect aspect = ConvertAspect(*source);
            // The blit is needed only when the destination goes beyond its first subresource. One
            // layer into level 0, layer 0 stays a plain copy; two layers starting at layer 0 do
            // not, because the second one lands in layer 1.
            bool depth_blit =
                HasAny(aspect, Aspect::Depth) &&
                device->IsToggleEnabled(
                    Toggle::UseBlitForDepthTextureToTextureCopyToNonzeroSubresource) &&
                (destination->mipLevel != 0 || destination->origin.z != 0 ||
                 copy_size->depthOrArrayLayers >= 2);
            // The plain copy is left out only if depth is the sole aspect and will be blitted. For
            // a combined depth-stencil texture copied to layer 1, it is still recorded, because
            // the blit does not carry the stencil.
            if (aspect != Aspect::Depth || !depth_blit) {
                VORN_TRY_ALLOCATE_COMMAND(storage, allocator, CopyTextureToTextureCmd,
                                          Command::CopyTextureToTexture);
                new (storage)
                    CopyTextureToTextureCmd{MakeTextureCopy(*source, aspect),
                                            MakeTextureCopy(*destination, aspect), *copy_size};
            }
            // Comes after the plain copy, so for combined formats the blitted depth is what
            // remains in the destination.
            if (depth_blit) {
                auto lock = encoding_context_.LockDevice();
                VORN_TRY_CONTEXT(
                    BlitDepthToDepth(device, this, MakeTextureCopy(*source, aspect),
                                     MakeTextureCopy(*destination, aspect), *copy_size),
                    "copying depth aspect from %s to %s using blit workaround.", source_texture,
                    destination_texture);
            }
            return {};
        },
        "encoding %s.CopyTextureToTexture(%s, %s, %s).", this,
        source != nullptr ? reinterpret_cast<const TextureBase*>(source->texture) : nullptr,
        destination != nullptr ? reinterpret_cast<const TextureBase*>(destination->texture)
                               : nullptr,
        copy_size);
}

// --- Clears, queries, writes and debug markers ---------------------------------------------------

void CommandEncoder::APIClearBuffer(BufferBase* buffer, uint64_t offset, uint64_t size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_TRY(device->ValidateObject(buffer));
            uint64_t buffer_size = buffer->GetSize();
            if (device->IsValidationEnabled()) {
                // Must come before the subtractions below, which would wrap around for an offset
                // past the end. An offset equal to the buffer size is accepted and leaves room for
                // zero bytes.
                VORN_INVALID_IF(offset > buffer_size,
                                "Buffer offset (%u) is larger than the size (%u) of %s.", offset,
                                buffer_size, buffer);
                if (size == WGPU_WHOLE_SIZE) {
                    size = buffer_size - offset;
                } else {
                    // Written as a subtraction because offset + size could overflow 64 bits and
                    // appear to fit. With a 1024-byte buffer and offset 256, up to 768 bytes are
                    // allowed.
                    VORN_INVALID_IF(size > buffer_size - offset,
                                    "Buffer range (offset: %u, size: %u) doesn't fit in the size "
                                    "(%u) of %s.",
                                    offset, size, buffer_size, buffer);
                }
                VORN_TRY_CONTEXT(ValidateCanUseAs(buffer, WGPUBufferUsage_CopyDst),
                                 "validating buffer %s usage.", buffer);
                // Tests the resolved size as well: WGPU_WHOLE_SIZE at offset 4 of a 10-byte buffer
                // gives 6 and is rejected.
                VORN_INVALID_IF(size % 4 != 0, "Fill size (%u) is not a multiple of 4 bytes.",
                                size);
                VORN_INVALID_IF(offset % 4 != 0, "Offset (%u) is not a multiple of 4 bytes,",
                                offset);
            } else if (size == WGPU_WHOLE_SIZE) {
                // Without validation, an offset past the end has not been rejected yet, so it
                // gives an empty clear instead of a huge wrapped size.
                size = offset <= buffer_size ? buffer_size - offset : 0;
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, ClearBufferCmd, Command::ClearBuffer);
            new (storage) ClearBufferCmd{buffer, offset, size};
            top_level_buffers_.insert(buffer);
            return {};
        },
        "encoding %s.ClearBuffer(%s, %u, %u).", this, buffer, offset, size);
}

// Copies query results into a buffer. For timestamp queries, this is followed by a conversion that
// rewrites the raw ticks in place as nanoseconds, unless a toggle disables it.
void CommandEncoder::APIResolveQuerySet(QuerySetBase* query_set,
                                        uint32_t first_query,
                                        uint32_t query_count,
                                        BufferBase* destination,
                                        uint64_t destination_offset) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_TRY(device->ValidateObject(query_set));
            VORN_TRY(device->ValidateObject(destination));
            if (device->IsValidationEnabled()) {
                uint32_t count = query_set->GetQueryCount();
                VORN_INVALID_IF(first_query >= count,
                                "First query (%u) exceeds the number of queries (%u) in %s.",
                                first_query, count, query_set);
                // The subtraction cannot wrap, because first_query is already known to be below
                // count. Adding instead could: first 6 plus count 4294967294 wraps to 4, which
                // would seem to fit in a set of 8.
                VORN_INVALID_IF(query_count > count - first_query,
                                "The query range (firstQuery: %u, queryCount: %u) exceeds the "
                                "number of queries (%u) in %s.",
                                first_query, query_count, count, query_set);
                VORN_INVALID_IF(destination_offset % kQueryResolveAlignment != 0,
                                "The destination buffer %s offset (%u) is not a multiple of %u.",
                                destination, destination_offset, kQueryResolveAlignment);
                uint64_t size = destination->GetSize();
                uint64_t resolved = kResolvedQuerySize * query_count;
                // Same pattern in 64 bits. For example, 100 queries need 800 bytes; at offset 256
                // of a 1024-byte buffer only 768 remain, so the resolve is rejected.
                VORN_INVALID_IF(
                    destination_offset > size || resolved > size - destination_offset,
                    "The resolved %s data size (%u) would not fit in %s with size %u at "
                    "the offset %u.",
                    query_set, resolved, destination, size, destination_offset);
                VORN_TRY(ValidateCanUseAs(destination, WGPUBufferUsage_QueryResolve));
                used_query_sets_.insert(query_set);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, ResolveQuerySetCmd,
                                      Command::ResolveQuerySet);
            new (storage) ResolveQuerySetCmd{query_set, first_query, query_count, destination,
                                             destination_offset};
            top_level_buffers_.insert(destination);
            // Has to follow the resolve command, because the conversion works on the values that
            // the resolve puts into the destination.
            if (query_set->GetQueryType() == WGPUQueryType_Timestamp &&
                !device->IsToggleEnabled(Toggle::DisableTimestampQueryConversion)) {
                // The conversion creates buffers and writes to them through the queue, so it runs
                // with the device lock held.
                auto lock = encoding_context_.LockDevice();
                VORN_TRY(EncodeTimestampsToNanosecondsConversion(
                    query_set, first_query, query_count, destination, destination_offset));
            }
            return {};
        },
        "encoding %s.ResolveQuerySet(%s, %u, %u, %s, %u).", this, query_set, first_query,
        query_count, destination, destination_offset);
}

// Prepares the two small buffers that the conversion shader needs, one with availability flags and
// one with parameters, and then encodes the conversion on this encoder. An error in any step is
// returned to the resolve call and fails it.
MaybeError CommandEncoder::EncodeTimestampsToNanosecondsConversion(QuerySetBase* query_set,
                                                                   uint32_t first_query,
                                                                   uint32_t query_count,
                                                                   BufferBase* destination,
                                                                   uint64_t destination_offset) {
    DeviceBase* device = GetDevice();
    const std::vector<bool>& availability = query_set->GetQueryAvailability();
    // The flags are widened to one 32-bit word each, since std::vector<bool> is packed and has no
    // plain array to upload. The list covers the whole query set, not just the resolved range,
    // which is why first_query is among the parameters. It is a snapshot: queries marked later in
    // the encoding are not in it.
    std::vector<uint32_t> available(availability.begin(), availability.end());
    WGPUBufferDescriptor availability_descriptor = {};
    availability_descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst;
    availability_descriptor.size = sizeof(uint32_t) * available.size();
    VORN_TRY_ASSIGN(Ref<BufferBase> availability_buffer,
                    device->CreateBuffer(&availability_descriptor));
    // Goes through the queue and not the encoder, so the contents are written without adding a
    // command to this encoder's stream.
    VORN_TRY(device->GetQueue()->WriteBuffer(availability_buffer.Get(), 0, available.data(),
                                             sizeof(uint32_t) * available.size()));

    // The conversion binds only the resolved range, so the shader's offset is 0 from its start:
    // resolve offsets are 64-bit and multiples of 256, which every storage offset alignment
    // divides.
    TimestampParams parameters(
        first_query, query_count, 0,
        device->IsToggleEnabled(Toggle::TimestampQuantization) ? 0xFFFF0000u : 0xFFFFFFFFu,
        device->GetTimestampPeriod());
    WGPUBufferDescriptor parameter_descriptor = {};
    parameter_descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
    parameter_descriptor.size = sizeof(parameters);
    VORN_TRY_ASSIGN(Ref<BufferBase> parameter_buffer, device->CreateBuffer(&parameter_descriptor));
    VORN_TRY(device->GetQueue()->WriteBuffer(parameter_buffer.Get(), 0, &parameters,
                                             sizeof(parameters)));
    // The temporary buffers are held here only by local references, which are released on return.
    // The destination offset goes in as a binding offset, matching the zero passed to the shader.
    return EncodeConvertTimestampsToNanoseconds(this, destination, destination_offset,
                                                availability_buffer.Get(), parameter_buffer.Get(),
                                                query_count);
}

// Records a timestamp outside of passes. The query is marked available only after the command has
// been stored, so a failed call does not make a later resolve treat it as written.
void CommandEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (GetDevice()->IsValidationEnabled()) {
                VORN_TRY(ValidateTimestampQuery(GetDevice(), query_set, query_index,
                                                Feature::TimestampQuery));
            } else {
                // Without validation, the object check is still made, since the query set is used
                // below to set the availability flag.
                VORN_TRY(GetDevice()->ValidateObject(query_set));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, WriteTimestampCmd,
                                      Command::WriteTimestamp);
            new (storage) WriteTimestampCmd{query_set, query_index};
            TrackQueryAvailability(query_set, query_index);
            return {};
        },
        "encoding %s.WriteTimestamp(%s, %u).", this, query_set, query_index);
}

// Copies the caller's bytes into the command stream, so the caller may reuse or free the data as
// soon as this returns. The buffer itself is written when the commands execute, in order with the
// other commands.
void CommandEncoder::APIWriteBuffer(BufferBase* buffer,
                                    uint64_t buffer_offset,
                                    const uint8_t* data,
                                    uint64_t size) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            if (device->IsValidationEnabled()) {
                VORN_TRY(ValidateWriteBuffer(device, buffer, buffer_offset, size));
            } else {
                VORN_TRY(device->ValidateObject(buffer));
            }
            // A null pointer is accepted only for an empty write.
            VORN_INVALID_IF(size > 0 && data == nullptr, "The data to write is missing.");
            // Matters where size_t is narrower than 64 bits. There, a size of 4 GiB + 16 would be
            // cut to 16 by the cast, and the command would claim far more data than was stored.
            if (size > std::numeric_limits<size_t>::max()) [[unlikely]] {
                return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
            }
            // Header and payload are allocated together, so one null check covers both.
            auto [storage, bytes] = allocator->AllocateWithData<WriteBufferCmd, uint8_t>(
                Command::WriteBuffer, static_cast<size_t>(size));
            if (storage == nullptr) [[unlikely]] {
                return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
            }
            new (storage) WriteBufferCmd{buffer, buffer_offset, size};
            // Skipped for empty writes, as memcpy must not be given a null pointer even with a
            // length of zero.
            if (size > 0) {
                std::memcpy(bytes, data, static_cast<size_t>(size));
            }
            top_level_buffers_.insert(buffer);
            return {};
        },
        "encoding %s.WriteBuffer(%s, %u, ..., %u).", this, buffer, buffer_offset, size);
}

// A marker is a single point in the stream and does not affect the debug group depth, so it needs
// no matching call.
void CommandEncoder::APIInsertDebugMarker(const char* marker_label) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            return RecordDebugLabel(allocator, Command::InsertDebugMarker, marker_label);
        },
        "encoding %s.InsertDebugMarker(\"%s\").", this, marker_label);
}

void CommandEncoder::APIPushDebugGroup(const char* group_label) {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // Recording comes first. If it fails, neither the depth nor the label stack changes,
            // so the two stay in step with the commands in the stream.
            VORN_TRY(RecordDebugLabel(allocator, Command::PushDebugGroup, group_label));
            ++debug_group_depth_;
            // A null label is pushed as an empty string, not skipped, so that each pop has exactly
            // one entry to remove.
            encoding_context_.PushDebugGroupLabel(group_label != nullptr ? group_label : "");
            return {};
        },
        "encoding %s.PushDebugGroup(\"%s\").", this, group_label);
}

// Undoes one push in all three places: the command stream, the depth counter and the context's
// label stack. Pushing twice and popping once leaves a depth of 1, which ValidateFinish reports.
void CommandEncoder::APIPopDebugGroup() {
    encoding_context_.TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (GetDevice()->IsValidationEnabled()) {
                VORN_INVALID_IF(debug_group_depth_ == 0,
                                "PopDebugGroup called when no debug groups are currently pushed.");
            }
            // Without validation an unmatched pop records nothing, so that the depth and the
            // label stack never go below empty.
            if (debug_group_depth_ == 0) {
                return {};
            }
            VORN_TRY(RecordPopDebugGroup(allocator));
            --debug_group_depth_;
            encoding_context_.PopDebugGroupLabel();
            return {};
        },
        "encoding %s.PopDebugGroup().", this);
}

// Puts an error with the caller's text into the encoding context without recording a command. The
// check requires this encoder to be the current one, so the call does not inject its message while
// a pass opened from it is still recording.
void CommandEncoder::APIInjectValidationError(const char* message) {
    if (encoding_context_.CheckCurrentEncoder(this)) {
        encoding_context_.HandleError(
            VORN_VALIDATION_ERROR("%s", message != nullptr ? message : ""));
    }
}

}  // namespace vorn::native
