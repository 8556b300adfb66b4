// Render pass encoders: the draws and fixed-function state of one render pass, and its end.

#include "vorn/native/render_pass_encoder.h"

#include <cmath>
#include <utility>
#include <vector>

#include "vorn/native/attachment_state.h"
#include "vorn/native/buffer.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/formatters.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_bundle.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// The limit on draws in a pass whose descriptor chains no limit of its own. Both constructors
// start from it.
constexpr uint64_t kDefaultMaxDrawCount = 50000000;

}  // namespace

// The query set arrives as an API handle and is cast to the native type. A null handle stays null,
// which is how the occlusion query methods recognise a pass without a query set.
RenderPassEncoder::RenderPassEncoder(DeviceBase* device,
                                     const WGPURenderPassDescriptor* descriptor,
                                     CommandEncoder* command_encoder,
                                     EncodingContext* encoding_context,
                                     RenderPassResourceUsageTracker usage_tracker,
                                     Ref<AttachmentState> attachment_state,
                                     uint32_t render_target_width,
                                     uint32_t render_target_height,
                                     bool depth_read_only,
                                     bool stencil_read_only,
                                     EndCallback end_callback)
    : RenderEncoderBase(device,
                        descriptor->label,
                        encoding_context,
                        std::move(attachment_state),
                        depth_read_only,
                        stencil_read_only),
      command_encoder_(command_encoder),
      render_target_width_(render_target_width),
      render_target_height_(render_target_height),
      occlusion_query_set_(reinterpret_cast<QuerySetBase*>(descriptor->occlusionQuerySet)),
      max_draw_count_(kDefaultMaxDrawCount),
      end_callback_(std::move(end_callback)) {
    // The tracker is a member of the base class, so it cannot appear in the initializer list above
    // and is moved in here. It may already hold usage that the caller recorded before creating the
    // encoder.
    usage_tracker_ = std::move(usage_tracker);
    // A chained limit replaces the default outright, whether it is larger or smaller. A limit of 0
    // is kept as it is, and with validation on a single draw then makes the pass fail at its end.
    if (const auto* max_draw_count = FindChainedStruct<WGPURenderPassDescriptorMaxDrawCount>(
            descriptor->nextInChain, WGPUSType_RenderPassDescriptorMaxDrawCount)) {
        max_draw_count_ = max_draw_count->maxDrawCount;
    }
    // Done last, when all members have their final values. The constructor for error encoders does
    // not do this.
    TrackInDevice();
}

// An error encoder has a target size of 0 x 0, no occlusion query set and no end callback, since
// those members keep their defaults. Ending it therefore skips the callback step.
RenderPassEncoder::RenderPassEncoder(DeviceBase* device,
                                     CommandEncoder* command_encoder,
                                     EncodingContext* encoding_context,
                                     ErrorTag tag,
                                     const char* label)
    : RenderEncoderBase(device, encoding_context, tag, label),
      command_encoder_(command_encoder),
      max_draw_count_(kDefaultMaxDrawCount) {}

RenderPassEncoder::~RenderPassEncoder() = default;

// The constructors are private, so encoders are created here or in MakeError and are held by
// reference from the start. The tracker, the attachment state and the callback are taken by value
// and moved on, leaving the caller's arguments consumed.
Ref<RenderPassEncoder> RenderPassEncoder::Create(DeviceBase* device,
                                                 const WGPURenderPassDescriptor* descriptor,
                                                 CommandEncoder* command_encoder,
                                                 EncodingContext* encoding_context,
                                                 RenderPassResourceUsageTracker usage_tracker,
                                                 Ref<AttachmentState> attachment_state,
                                                 uint32_t render_target_width,
                                                 uint32_t render_target_height,
                                                 bool depth_read_only,
                                                 bool stencil_read_only,
                                                 EndCallback end_callback) {
    return AcquireRef(new RenderPassEncoder(
        device, descriptor, command_encoder, encoding_context, std::move(usage_tracker),
        std::move(attachment_state), render_target_width, render_target_height, depth_read_only,
        stencil_read_only, std::move(end_callback)));
}

Ref<RenderPassEncoder> RenderPassEncoder::MakeError(DeviceBase* device,
                                                    CommandEncoder* command_encoder,
                                                    EncodingContext* encoding_context,
                                                    const char* label) {
    return AcquireRef(
        new RenderPassEncoder(device, command_encoder, encoding_context, kError, label));
}

ObjectType RenderPassEncoder::GetType() const {
    return ObjectType::RenderPassEncoder;
}

// The base class part goes first, then the encoding context is told to leave this pass. This
// covers an encoder that is destroyed without having been ended.
void RenderPassEncoder::DestroyImpl() {
    RenderEncoderBase::DestroyImpl();
    encoding_context_->EnsurePassExited(this);
}

// The lock is held until this function returns, so the end callback also runs under it.
void RenderPassEncoder::APIEnd() {
    auto lock = encoding_context_->LockDevice();
    End();
}

// Ending records the final command, gives the collected usage to the encoding context and then
// runs the callback. With validation on, a second call reports an error and returns before any of
// that, so the trackers are not moved out twice.
void RenderPassEncoder::End() {
    if (ended_ && IsValidationEnabled()) {
        auto lock = encoding_context_->LockDevice();
        GetDevice()->HandleError(VORN_VALIDATION_ERROR("%s was already ended.", this));
        return;
    }
    // Set before encoding, so the pass counts as ended even when one of the checks below fails.
    ended_ = true;
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateProgrammableEncoderEnd());
                // A query that was begun but not ended would leave a begin command without its
                // matching end in the command stream.
                VORN_INVALID_IF(
                    occlusion_query_active_,
                    "Render pass %s ended with incomplete occlusion query index %u of %s.", this,
                    current_occlusion_query_index_, occlusion_query_set_.Get());
                // The total is known only here, because direct draws and executed bundles both add
                // to it during the pass. Reaching the limit is allowed: with the default, 50000000
                // draws pass and 50000001 fail.
                VORN_INVALID_IF(draw_count_ > max_draw_count_,
                                "The drawCount (%u) of %s is greater than the maxDrawCount (%u).",
                                draw_count_, this, max_draw_count_);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, EndRenderPassCmd, Command::EndRenderPass);
            new (storage) EndRenderPassCmd;
            // Both trackers are moved away, so nothing may be read from them after this call. It
            // comes last because the checks and the allocation above can still return early, and
            // until then the trackers must stay whole.
            VORN_TRY(encoding_context_->ExitRenderPass(this, std::move(usage_tracker_),
                                                       command_encoder_.Get(),
                                                       std::move(indirect_draw_metadata_)));
            return {};
        },
        "encoding %s.End().", this);
    // This runs after the encoding attempt whatever its outcome, since the result is not looked at
    // here.
    if (end_callback_) {
        // The callback is moved to a local and the member cleared before the call. If the callback
        // leads back into this encoder, it finds no callback to run again, and the function being
        // executed stays alive in the local. The explicit null matters because a moved-from
        // std::function is not guaranteed to be empty.
        EndCallback callback = std::move(end_callback_);
        end_callback_ = nullptr;
        callback();
    }
}

// There is no check of the value, as every input is reduced to a usable one.
void RenderPassEncoder::APISetStencilReference(uint32_t reference) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetStencilReferenceCmd,
                                      Command::SetStencilReference);
            // Only the low 8 bits are kept: 0x1FF is recorded as 0xFF and 0x100 as 0. The error
            // context below still shows the value the caller passed.
            new (storage) SetStencilReferenceCmd{reference & 0xFF};
            return {};
        },
        "encoding %s.SetStencilReference(%u).", this, reference);
}

void RenderPassEncoder::APISetBlendConstant(const WGPUColor* color) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // Checked even with validation off, because the components are read through the
            // pointer right after.
            VORN_INVALID_IF(color == nullptr, "The blend constant is missing.");
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetBlendConstantCmd,
                                      Command::SetBlendConstant);
            new (storage) SetBlendConstantCmd{color->r, color->g, color->b, color->a};
            return {};
        },
        "encoding %s.SetBlendConstant(%s).", this, color);
}

void RenderPassEncoder::APISetViewport(float x,
                                       float y,
                                       float width,
                                       float height,
                                       float min_depth,
                                       float max_depth) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                // NaN has to be ruled out first. Comparisons with NaN are false, so the range
                // checks below would let it through.
                VORN_INVALID_IF(std::isnan(x) || std::isnan(y) || std::isnan(width) ||
                                    std::isnan(height) || std::isnan(min_depth) ||
                                    std::isnan(max_depth),
                                "A parameter of the viewport (x: %f, y: %f, width: %f, height: "
                                "%f, minDepth: %f, maxDepth: %f) is NaN.",
                                x, y, width, height, min_depth, max_depth);
                VORN_INVALID_IF(x < 0 || y < 0 || width < 0 || height < 0,
                                "Viewport bounds (x: %f, y: %f, width: %f, height: %f) contains a "
                                "negative value.",
                                x, y, width, height);
                // Touching the far edge is allowed. For a target 800 wide, x = 500 with width =
                // 300 gives 800 and passes, while width = 301 gives 801 and fails. Infinite sizes
                // fail here too.
                VORN_INVALID_IF(x + width > static_cast<float>(render_target_width_) ||
                                    y + height > static_cast<float>(render_target_height_),
                                "Viewport bounds (x: %f, y: %f, width: %f, height: %f) are not "
                                "contained in the render target dimensions (%u x %u).",
                                x, y, width, height, render_target_width_, render_target_height_);
                // The three comparisons together keep both depths in [0, 1], since the minimum is
                // at least 0, no greater than the maximum, and the maximum is at most 1. Equal
                // depths are accepted.
                VORN_INVALID_IF(min_depth < 0 || min_depth > max_depth || max_depth > 1,
                                "Viewport minDepth (%f) and maxDepth (%f) are not in [0, 1] or "
                                "minDepth was greater than maxDepth.",
                                min_depth, max_depth);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetViewportCmd, Command::SetViewport);
            new (storage) SetViewportCmd{x, y, width, height, min_depth, max_depth};
            return {};
        },
        "encoding %s.SetViewport(%f, %f, %f, %f, %f, %f).", this, x, y, width, height, min_depth,
        max_depth);
}

void RenderPassEncoder::APISetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                // The sizes are compared first so that the subtractions cannot wrap below zero.
                // Subtracting also avoids the overflow of x + width: with a target 100 wide, width
                // = 1 and x = 4294967295 would add up to 0, but here x is compared with 99 and
                // rejected. An empty rect at the far edge, x = 100 with width = 0, passes.
                VORN_INVALID_IF(width > render_target_width_ || height > render_target_height_ ||
                                    x > render_target_width_ - width ||
                                    y > render_target_height_ - height,
                                "Scissor rect (x: %u, y: %u, width: %u, height: %u) is not "
                                "contained in the render target dimensions (%u x %u).",
                                x, y, width, height, render_target_width_, render_target_height_);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetScissorRectCmd,
                                      Command::SetScissorRect);
            new (storage) SetScissorRectCmd{x, y, width, height};
            return {};
        },
        "encoding %s.SetScissorRect(%u, %u, %u, %u).", this, x, y, width, height);
}

// Returns the bundle itself when its indirect draws will not be rewritten, and otherwise a copy
// that belongs to this pass. The bundle is dereferenced here, so the caller has to validate it
// first.
ResultOrError<Ref<RenderBundleBase>> RenderPassEncoder::GetBundleForExecution(
    RenderBundleBase* bundle) {
    DeviceBase* device = GetDevice();
    // Either reason is enough for the indirect draws to be rewritten: validating their parameters,
    // or a device that may need the draw parameters copied.
    bool rewrites = IsValidationEnabled() || device->MayNeedDrawParametersCopyForDrawIndirect();
    if (!rewrites || bundle->GetIndirectDraws().IsEmpty()) {
        return Ref<RenderBundleBase>(bundle);
    }
    // One copy serves every execution of the same bundle in this pass. Listing a bundle three
    // times makes one copy and three references to it.
    auto found = bundle_copies_.find(bundle);
    if (found != bundle_copies_.end()) {
        return found->second;
    }
    // A failed copy returns here, before the map is touched, so no empty entry is left behind.
    VORN_TRY_ASSIGN(Ref<RenderBundleBase> copy, bundle->CopyForPass());
    bundle_copies_.emplace(bundle, copy);
    return copy;
}

// The work goes in stages: check all bundles, obtain what will be executed, record the command,
// then add the bundles' usage to the pass. Errors can only arise before the command is
// constructed, so a rejected call leaves the pass's tracked state as it was.
void RenderPassEncoder::APIExecuteBundles(size_t bundle_count, RenderBundleBase* const* bundles) {
    // The narrowed count is used only after the full one has been checked below. Without that
    // check, 4294967297 bundles would be treated as 1.
    uint32_t count = static_cast<uint32_t>(bundle_count);
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            // A null array is accepted together with a count of zero.
            VORN_INVALID_IF(bundle_count > UINT32_MAX || (bundle_count > 0 && bundles == nullptr),
                            "The render bundles (%u of them) are missing.", bundle_count);
            for (uint32_t i = 0; i < count; ++i) {
                RenderBundleBase* bundle = bundles[i];
                // This check applies even with validation off, since the bundles are dereferenced
                // later in any case.
                VORN_TRY(device->ValidateObject(bundle));
                if (!IsValidationEnabled()) {
                    continue;
                }
                AttachmentState* state = GetAttachmentState();
                // States are compared by address, so a match means that the pass and the bundle
                // share the same state object.
                VORN_INVALID_IF(
                    bundle->GetAttachmentState() != state,
                    "Attachment state of renderBundles[%i] (%s) is not compatible with "
                    "%s.\n%s expects an attachment state of %s.\nrenderBundles[%i] (%s) "
                    "has an attachment state of %s.",
                    i, bundle, this, this, state, i, bundle, bundle->GetAttachmentState());
                // The rule goes one way: a read-only pass refuses a bundle that may write, but a
                // read-only bundle can run in a pass that writes. Stencil follows the same rule
                // below.
                VORN_INVALID_IF(IsDepthReadOnly() && !bundle->IsDepthReadOnly(),
                                "DepthReadOnly (%u) of renderBundle[%i] (%s) is not compatible "
                                "with DepthReadOnly (%u) of %s.",
                                bundle->IsDepthReadOnly() ? 1 : 0, i, bundle,
                                IsDepthReadOnly() ? 1 : 0, this);
                VORN_INVALID_IF(IsStencilReadOnly() && !bundle->IsStencilReadOnly(),
                                "StencilReadOnly (%u) of renderBundle[%i] (%s) is not compatible "
                                "with StencilReadOnly (%u) of %s.",
                                bundle->IsStencilReadOnly() ? 1 : 0, i, bundle,
                                IsStencilReadOnly() ? 1 : 0, this);
            }
            // The bundles are gathered before the command is allocated because copying one can
            // fail. Returning after the allocation would leave a command whose references were
            // never constructed.
            std::vector<Ref<RenderBundleBase>> executed;
            executed.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                VORN_TRY_ASSIGN(Ref<RenderBundleBase> bundle, GetBundleForExecution(bundles[i]));
                executed.push_back(std::move(bundle));
            }
            // The references are stored in the allocator along with the command, one for each
            // bundle, duplicates included.
            auto [storage, references] =
                allocator->AllocateWithData<ExecuteBundlesCmd, Ref<RenderBundleBase>>(
                    Command::ExecuteBundles, count);
            if (storage == nullptr) [[unlikely]] {
                return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
            }
            new (storage) ExecuteBundlesCmd{count};
            for (uint32_t i = 0; i < count; ++i) {
                // The memory is raw, so each reference is constructed in place; assigning would
                // treat the old bytes as a reference to release. The recorded references keep the
                // bundles alive after the local vector is gone.
                new (&references[i]) Ref<RenderBundleBase>(executed[i]);
            }
            // Bundles bring their own pipeline and bindings, so what the pass had set no longer
            // holds and must be set again before the next draw. This happens for an empty list
            // too.
            command_buffer_state_ = CommandBufferStateTracker();
            // The same condition as in GetBundleForExecution, so a bundle with indirect draws that
            // is merged below is always this pass's own copy.
            bool merge_indirect_draws =
                IsValidationEnabled() || device->MayNeedDrawParametersCopyForDrawIndirect();
            // Walks the bundles actually recorded, copies included, rather than the caller's
            // array.
            for (const Ref<RenderBundleBase>& bundle : executed) {
                const RenderPassResourceUsage& usage = bundle->GetResourceUsage();
                // Buffers and their usages are parallel arrays, matched by index; so are the
                // textures below.
                for (size_t k = 0; k < usage.buffers.size(); ++k) {
                    usage_tracker_.BufferUsedAs(usage.buffers[k], usage.bufferUsages[k]);
                }
                for (size_t k = 0; k < usage.textures.size(); ++k) {
                    usage_tracker_.AddRenderBundleTextureUsage(usage.textures[k],
                                                               usage.textureUsages[k]);
                }
                if (merge_indirect_draws) {
                    indirect_draw_metadata_.MergeBundle(bundle.Get());
                }
                // Each execution counts: a bundle with 10 draws listed three times adds 30.
                draw_count_ += bundle->GetDrawCount();
            }
            return {};
        },
        "encoding %s.ExecuteBundles(%u, ...).", this, count);
}

// Looks only at what this pass has written. A set not yet used in the pass has no entry, and an
// index past the end of the vector counts as unwritten. With {true, false, true}, index 2 is an
// error, while 1 and 5 pass.
MaybeError RenderPassEncoder::ValidateQueryIndexOverwrite(QuerySetBase* query_set,
                                                          uint32_t query_index) const {
    const std::vector<bool>* written = usage_tracker_.GetQueryAvailabilityMap().Find(query_set);
    VORN_INVALID_IF(written != nullptr && query_index < written->size() && (*written)[query_index],
                    "Query index %u of %s is written to twice in a render pass.", query_index,
                    query_set);
    return {};
}

// The pass's own record feeds the check for double writes above. The command encoder is told as
// well, because the pass's tracker is moved away when the pass ends.
void RenderPassEncoder::TrackQueryAvailability(QuerySetBase* query_set, uint32_t query_index) {
    usage_tracker_.TrackQueryAvailability(query_set, query_index);
    command_encoder_->TrackQueryAvailability(query_set, query_index);
}

void RenderPassEncoder::APIBeginOcclusionQuery(uint32_t query_index) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            QuerySetBase* query_set = occlusion_query_set_.Get();
            if (IsValidationEnabled()) {
                // This must come before the next check, which reads the query count through the
                // pointer.
                VORN_INVALID_IF(query_set == nullptr,
                                "The occlusionQuerySet in RenderPassDescriptor is not set.");
                // Indices start at 0, so a set of 8 queries accepts 0 to 7.
                VORN_INVALID_IF(query_index >= query_set->GetQueryCount(),
                                "Query index (%u) exceeds the number of queries (%u) in %s.",
                                query_index, query_set->GetQueryCount(), query_set);
                // Queries do not nest, as there is room for only one current index.
                VORN_INVALID_IF(occlusion_query_active_,
                                "An occlusion query (%u) in %s is already active.",
                                current_occlusion_query_index_, query_set);
                VORN_TRY_CONTEXT(ValidateQueryIndexOverwrite(query_set, query_index),
                                 "validating the occlusion query index (%u) in %s", query_index,
                                 query_set);
            } else {
                // Backends read the set of the record; without one there is nothing to begin.
                VORN_INVALID_IF(query_set == nullptr,
                                "The occlusionQuerySet in RenderPassDescriptor is not set.");
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, BeginOcclusionQueryCmd,
                                      Command::BeginOcclusionQuery);
            new (storage) BeginOcclusionQueryCmd{query_set, query_index};
            // The state changes only once the command has been recorded, so a rejected call does
            // not open a query.
            current_occlusion_query_index_ = query_index;
            occlusion_query_active_ = true;
            return {};
        },
        "encoding %s.BeginOcclusionQuery(%u).", this, query_index);
}

// The end command takes its set and index from the state kept since the begin, so the two records
// match.
void RenderPassEncoder::APIEndOcclusionQuery() {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                // An active query also implies a query set, because beginning one without a set is
                // refused. The other branch does not look at the active flag and so checks the set
                // itself.
                VORN_INVALID_IF(!occlusion_query_active_, "No occlusion queries are active.");
            } else {
                VORN_INVALID_IF(occlusion_query_set_ == nullptr,
                                "The occlusionQuerySet in RenderPassDescriptor is not set.");
            }
            QuerySetBase* query_set = occlusion_query_set_.Get();
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, EndOcclusionQueryCmd,
                                      Command::EndOcclusionQuery);
            new (storage) EndOcclusionQueryCmd{query_set, current_occlusion_query_index_};
            // The index counts as written from here on, so beginning it again in this pass is
            // rejected.
            TrackQueryAvailability(query_set, current_occlusion_query_index_);
            occlusion_query_active_ = false;
            return {};
        },
        "encoding %s.EndOcclusionQuery().", this);
}

// Timestamps and occlusion queries share one record of written indices, looked up by query set.
void RenderPassEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateTimestampQuery(GetDevice(), query_set, query_index,
                                                Feature::TimestampQueryInsidePasses));
                VORN_TRY_CONTEXT(ValidateQueryIndexOverwrite(query_set, query_index),
                                 "validating the timestamp query index (%u) of %s", query_index,
                                 query_set);
            } else {
                // Without the full checks the set must still be a valid object, since it is
                // recorded and tracked below.
                VORN_TRY(GetDevice()->ValidateObject(query_set));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, WriteTimestampCmd,
                                      Command::WriteTimestamp);
            new (storage) WriteTimestampCmd{query_set, query_index};
            // Tracked after the allocation, so a write that could not be recorded does not use up
            // its index.
            TrackQueryAvailability(query_set, query_index);
            return {};
        },
        "encoding %s.WriteTimestamp(%s, %u).", this, query_set, query_index);
}

void RenderPassEncoder::APIPixelLocalStorageBarrier() {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                // The answer comes from the attachment state, which is fixed when the pass begins.
                VORN_INVALID_IF(!GetAttachmentState()->HasPixelLocalStorage(),
                                "%s does not define any pixel local storage.", this);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, PixelLocalStorageBarrierCmd,
                                      Command::PixelLocalStorageBarrier);
            // The command carries no data, but it is still constructed so that a real object lives
            // in the allocated memory.
            new (storage) PixelLocalStorageBarrierCmd;
            return {};
        },
        "encoding %s.PixelLocalStorageBarrier().", this);
}

}  // namespace vorn::native
