// The validation of render pass descriptors, attachment by attachment.

#include "vorn/native/render_pass_validation.h"

#include <cmath>
#include <utility>
#include <vector>

#include "vorn/native/chain_utils.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/device.h"
#include "vorn/native/format.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Views the C handle as the native object, without checking it. Functions that receive a raw
// handle pass the result to ValidateObject before they read its texture or format.
const TextureViewBase* View(WGPUTextureView view) {
    return reinterpret_cast<const TextureViewBase*>(view);
}

// The C and C++ enums share their values. The cast is there for the messages, which print the C++
// type.
wgpu::TextureFormat FormatOf(const TextureViewBase* view) {
    return static_cast<wgpu::TextureFormat>(view->GetFormat().format);
}

// The size of the view's texture at the view's base level.
WGPUExtent3D BaseLevelSize(const TextureViewBase* view) {
    // An attachment covers one mip level, so its size is that of the level the view starts at: a
    // view of level 1 of a 16 by 16 texture counts as 8 by 8.
    return view->GetTexture()->GetMipLevelSize(view->GetBaseMipLevel());
}

// NaN needs a test of its own because comparing it with a limit is always false, so a range check
// would let it through.
bool HasNaN(const WGPUColor& color) {
    return std::isnan(color.r) || std::isnan(color.g) || std::isnan(color.b) || std::isnan(color.a);
}

// Checks an attachment that is rendered with several samples while its texture has one. The caller
// has validated the view already, and stores the implicit count after this succeeds.
MaybeError ValidateColorAttachmentRenderToSingleSampled(
    const DeviceBase* device,
    const WGPURenderPassColorAttachment& attachment,
    const WGPUVornRenderPassColorAttachmentRenderToSingleSampled& render_to_single_sampled) {
    const TextureViewBase* view = View(attachment.view);
    uint32_t implicit = render_to_single_sampled.implicitSampleCount;
    VORN_INVALID_IF(!device->HasFeature(Feature::MSAARenderToSingleSampled),
                    "The color attachment %s has implicit sample count while the %s feature is "
                    "not enabled.",
                    view, wgpu::FeatureName::MSAARenderToSingleSampled);
    // A count of 1 is refused even though it is a usual sample count, because values up to 1 mean
    // "no implicit count" in the rest of this file.
    VORN_INVALID_IF(!IsValidSampleCount(implicit) || implicit <= 1,
                    "The color attachment %s's implicit sample count (%u) is not supported.", view,
                    implicit);
    VORN_INVALID_IF(!view->GetTexture()->HasTextureBindingUsage(),
                    "Color attachment %s was not created with %s usage, which is required for "
                    "having implicit sample count (%u).",
                    view, wgpu::TextureUsage::TextureBinding, implicit);
    VORN_INVALID_IF(!view->GetFormat().supportsResolveTarget,
                    "The color attachment %s format (%s) does not support being used with "
                    "implicit sample count (%u). The format does not support resolve.",
                    view, FormatOf(view), implicit);
    // The texture of the attachment itself receives the resolved result, so a separate resolve
    // target is refused. For this reason the caller can leave out ValidateResolveTarget when there
    // is an implicit count.
    VORN_INVALID_IF(attachment.resolveTarget != nullptr,
                    "Cannot set %s as a resolve target. No resolve target should be specified for "
                    "the color attachment %s with implicit sample count (%u).",
                    View(attachment.resolveTarget), view, implicit);
    return {};
}

// Checks the optional texture that a multisampled attachment is resolved into. The attachment's
// own view must have been validated before, since its texture is read here without another check.
MaybeError ValidateResolveTarget(const DeviceBase* device,
                                 const WGPURenderPassColorAttachment& attachment,
                                 UsageValidationMode mode) {
    if (attachment.resolveTarget == nullptr) {
        return {};
    }
    const TextureViewBase* view = View(attachment.view);
    const TextureViewBase* resolve_target = View(attachment.resolveTarget);
    // The target is a handle of its own and has to be validated before its texture is read on the
    // next line.
    VORN_TRY(device->ValidateObject(resolve_target));
    VORN_TRY(
        ValidateCanUseAs(resolve_target->GetTexture(), WGPUTextureUsage_RenderAttachment, mode));
    // Together with the next check this fixes the direction of a resolve: from several samples to
    // one. A 4-sample attachment with a 1-sample target passes, while 1 to 1 and 4 to 4 are
    // refused.
    VORN_INVALID_IF(!view->GetTexture()->IsMultisampledTexture(),
                    "Cannot set %s as a resolve target when the color attachment %s has a sample "
                    "count of 1.",
                    resolve_target, view);
    VORN_INVALID_IF(resolve_target->GetTexture()->IsMultisampledTexture(),
                    "Cannot use %s as resolve target. Sample count (%u) is greater than 1.",
                    resolve_target, resolve_target->GetTexture()->GetSampleCount());
    VORN_INVALID_IF(resolve_target->GetLayerCount() > 1,
                    "The resolve target %s array layer count (%u) is not 1.", resolve_target,
                    resolve_target->GetLayerCount());
    VORN_INVALID_IF(resolve_target->GetLevelCount() > 1,
                    "The resolve target %s mip level count (%u) is not 1.", resolve_target,
                    resolve_target->GetLevelCount());
    // Each size is taken at the base level of its own view, so the textures may differ: level 1 of
    // a 32 by 32 target matches level 0 of a 16 by 16 attachment.
    WGPUExtent3D attachment_size = BaseLevelSize(view);
    WGPUExtent3D resolve_size = BaseLevelSize(resolve_target);
    VORN_INVALID_IF(attachment_size.width != resolve_size.width ||
                        attachment_size.height != resolve_size.height,
                    "The Resolve target %s size (width: %u, height: %u) does not match the color "
                    "attachment %s size (width: %u, height: %u).",
                    resolve_target, resolve_size.width, resolve_size.height, view,
                    attachment_size.width, attachment_size.height);
    // The formats of the views are compared, not those of the textures behind them.
    VORN_INVALID_IF(resolve_target->GetFormat().format != view->GetFormat().format,
                    "The resolve target %s format (%s) does not match the color attachment %s "
                    "format (%s).",
                    resolve_target, FormatOf(resolve_target), view, FormatOf(view));
    VORN_INVALID_IF(!resolve_target->GetFormat().supportsResolveTarget,
                    "The resolve target %s format (%s) does not support being used as resolve "
                    "target.",
                    resolve_target, FormatOf(resolve_target));
    return {};
}

// A 3D view needs a slice to say which part is rendered to, while other views have nothing to
// choose and must leave the index at 0.
MaybeError ValidateColorAttachmentDepthSlice(const TextureViewBase* view, uint32_t depth_slice) {
    if (view->GetDimension() == WGPUTextureViewDimension_3D) {
        // The limit is the depth at the base level of the view. With a depth of 4 there, slices 0
        // to 3 pass and 4 is refused.
        uint32_t depth = BaseLevelSize(view).depthOrArrayLayers;
        VORN_INVALID_IF(depth_slice >= depth,
                        "The depth slice index (%u) of 3D %s used as attachment is >= the "
                        "depthOrArrayLayers (%u) of its subresource at mip level (%u).",
                        depth_slice, view, depth, view->GetBaseMipLevel());
        return {};
    }
    VORN_INVALID_IF(depth_slice != 0,
                    "The depth slice index (%u) of non-3D %s used as attachment is not 0.",
                    depth_slice, view);
    return {};
}

// Both operations of an aspect are set when the aspect is written, and neither otherwise.
MaybeError ValidateAspectOperations(const char* aspect_name,
                                    bool written,
                                    WGPULoadOp load_op,
                                    WGPUStoreOp store_op,
                                    const TextureViewBase* view,
                                    bool read_only) {
    // The caller works out whether the aspect is written: the view has it and it is not read-only.
    // For a format with depth but no stencil this is false for stencil, so both stencil operations
    // must be left undefined.
    if (written) {
        // Values that belong to no operation are refused first. The undefined value has its own
        // check, whose message explains when the operations are needed.
        VORN_TRY(ValidateLoadOp(load_op));
        VORN_TRY(ValidateStoreOp(store_op));
        VORN_INVALID_IF(load_op == WGPULoadOp_Undefined || store_op == WGPUStoreOp_Undefined,
                        "Both %sLoadOp (%s) and %sStoreOp (%s) must be set if the attachment (%s) "
                        "has a %s aspect or %sReadOnly (%u) is false.",
                        aspect_name, static_cast<wgpu::LoadOp>(load_op), aspect_name,
                        static_cast<wgpu::StoreOp>(store_op), view, aspect_name, aspect_name,
                        read_only ? 1 : 0);
        return {};
    }
    // No check of the enum values is needed on this path, since anything but undefined is refused.
    VORN_INVALID_IF(load_op != WGPULoadOp_Undefined || store_op != WGPUStoreOp_Undefined,
                    "Both %sLoadOp (%s) and %sStoreOp (%s) must not be set if the attachment (%s) "
                    "has no %s aspect or %sReadOnly (%u) is true.",
                    aspect_name, static_cast<wgpu::LoadOp>(load_op), aspect_name,
                    static_cast<wgpu::StoreOp>(store_op), view, aspect_name, aspect_name,
                    read_only ? 1 : 0);
    return {};
}

}  // namespace

// Makes the attachments of a pass agree on one sample count. A count of 0 means that no attachment
// has been seen: the first one stores its count and later ones must equal it. If the first has 4
// samples, one with a single sample fails.
MaybeError ValidateOrSetColorAttachmentSampleCount(const TextureViewBase* view,
                                                   uint32_t implicit_sample_count,
                                                   uint32_t* sample_count) {
    uint32_t count = view->GetTexture()->GetSampleCount();
    const char* word = "";
    // With an implicit count of 4 the texture must have 1 sample, and 4 is what gets stored and
    // compared. The word makes a mismatch message say that the count is the implicit one.
    if (implicit_sample_count > 1) {
        VORN_INVALID_IF(count != 1,
                        "Color attachment %s sample count (%u) is not 1 when it has implicit "
                        "sample count (%u).",
                        view, count, implicit_sample_count);
        count = implicit_sample_count;
        word = "implicit ";
    }
    // The caller must start the count at 0, otherwise the first attachment is compared with a
    // leftover value.
    if (*sample_count == 0) {
        *sample_count = count;
        return {};
    }
    VORN_INVALID_IF(*sample_count != count,
                    "Color attachment %s %ssample count (%u) does not match the sample count of "
                    "the other attachments (%u).",
                    view, word, count, *sample_count);
    return {};
}

// The size and resolve checks look at the base level alone, which describes the whole attachment
// because a view with more than one level or layer is refused here.
MaybeError ValidateAttachmentArrayLayersAndLevelCount(const TextureViewBase* view) {
    VORN_INVALID_IF(view->GetLayerCount() > 1,
                    "The layer count (%u) of %s used as attachment is greater than 1.",
                    view->GetLayerCount(), view);
    VORN_INVALID_IF(view->GetLevelCount() > 1,
                    "The mip level count (%u) of %s used as attachment is greater than 1.",
                    view->GetLevelCount(), view);
    return {};
}

// Makes the attachments of a pass agree on one size, in the same way as the sample count. The
// first attachment stores its size and the others must match it exactly.
MaybeError ValidateOrSetAttachmentSize(const TextureViewBase* view,
                                       uint32_t* width,
                                       uint32_t* height) {
    WGPUExtent3D size = BaseLevelSize(view);
    // The question is put to the format of the texture, since a view of one plane has a format of
    // its own that does not show where it came from.
    if (view->GetTexture()->GetFormat().IsMultiPlanar()) {
        Aspect aspects = view->GetAspects();
        // The aspects are compared for equality, so a view of the second plane, or of several
        // aspects together, does not count as full size.
        bool full_size = aspects == Aspect::Color || aspects == Aspect::Depth ||
                         aspects == Aspect::Stencil || aspects == Aspect::Plane0;
        if (!full_size) {
            // A view of the second plane of a 16 by 16 texture is 8 by 8. A side of 1 stays 1:
            // halving would give 0, which the code below takes for a size not yet set.
            size.width = size.width >= 2 ? size.width / 2 : size.width;
            size.height = size.height >= 2 ? size.height / 2 : size.height;
        }
    }
    // A width of 0 alone marks the size as unset. The two values are stored together, so the
    // height needs no test.
    if (*width == 0) {
        *width = size.width;
        *height = size.height;
        return {};
    }
    VORN_INVALID_IF(*width != size.width || *height != size.height,
                    "Attachment %s size (width: %u, height: %u) does not match the size of the "
                    "other attachments (width: %u, height: %u).",
                    view, size.width, size.height, *width, *height);
    return {};
}

// Checks one color attachment and adds its size and sample count to those of the pass. The outputs
// are written along the way, so they mean nothing to the caller if an error is returned, and the
// same variables must be passed for each attachment.
MaybeError ValidateRenderPassColorAttachment(const DeviceBase* device,
                                             const WGPURenderPassColorAttachment& attachment,
                                             uint32_t* width,
                                             uint32_t* height,
                                             uint32_t* sample_count,
                                             uint32_t* implicit_sample_count,
                                             UsageValidationMode mode) {
    const TextureViewBase* view = View(attachment.view);
    // The chain is checked before it is searched below, so a struct of another type is reported
    // and not skipped.
    VORN_TRY(ValidateSingleSType(attachment.nextInChain,
                                 WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled));
    // The view is checked first: the checks of an implicit sample count read its texture.
    VORN_TRY(device->ValidateObject(view));
    if (const auto* render_to_single_sampled =
            FindChainedStruct<WGPUVornRenderPassColorAttachmentRenderToSingleSampled>(
                attachment.nextInChain,
                WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled)) {
        // The count is stored after these checks, so a value above 1 in the output belongs to a
        // supported configuration.
        VORN_TRY(ValidateColorAttachmentRenderToSingleSampled(device, attachment,
                                                              *render_to_single_sampled));
        *implicit_sample_count = render_to_single_sampled->implicitSampleCount;
    }
    VORN_TRY(ValidateCanUseAs(view->GetTexture(), WGPUTextureUsage_RenderAttachment, mode));
    // A single plane of a multi-planar texture is accepted like a color aspect. The aspects are
    // tested as well as the format because depth and stencil formats can be renderable too, and
    // these belong in the other attachment.
    VORN_INVALID_IF(!HasAny(view->GetAspects(), Aspect::Color | Aspect::Plane0 | Aspect::Plane1) ||
                        !view->GetFormat().isRenderable,
                    "The color attachment %s format (%s) is not color renderable.", view,
                    FormatOf(view));
    VORN_TRY(ValidateLoadOp(attachment.loadOp));
    VORN_TRY(ValidateStoreOp(attachment.storeOp));
    // The undefined value gets a message of its own here, apart from the check for values outside
    // the enum.
    VORN_INVALID_IF(attachment.loadOp == WGPULoadOp_Undefined, "loadOp must be set.");
    VORN_INVALID_IF(attachment.storeOp == WGPUStoreOp_Undefined, "storeOp must be set.");
    WGPUTextureUsageFlags usage = view->GetTexture()->GetUsage();
    // A transient attachment has contents just for the duration of the pass, so there is nothing
    // to load before it and nothing to keep after it. Clear and Discard are the one pair that
    // passes.
    if ((usage & WGPUTextureUsage_TransientAttachment) != 0) {
        VORN_INVALID_IF(attachment.loadOp != WGPULoadOp_Clear,
                        "The color attachment %s has the load op set to %s while its usage (%s) "
                        "has the transient attachment bit set.",
                        view, wgpu::LoadOp::Load, static_cast<wgpu::TextureUsage>(usage));
        VORN_INVALID_IF(attachment.storeOp != WGPUStoreOp_Discard,
                        "The color attachment %s has the store op set to %s while its usage (%s) "
                        "has the transient attachment bit set.",
                        view, wgpu::StoreOp::Store, static_cast<wgpu::TextureUsage>(usage));
    }
    // The clear value is read just for the clear operation, so with another load operation a NaN
    // in it does no harm.
    VORN_INVALID_IF(attachment.loadOp == WGPULoadOp_Clear && HasNaN(attachment.clearValue),
                    "Color clear value (%s) contains a NaN.", &attachment.clearValue);
    // This has to come after the chained struct was read, because the implicit count decides which
    // sample count the attachment stands for.
    VORN_TRY(ValidateOrSetColorAttachmentSampleCount(view, *implicit_sample_count, sample_count));
    // With an implicit count a resolve target has been refused already, and the texture has one
    // sample, so the rules for resolving do not apply.
    if (*implicit_sample_count <= 1) {
        VORN_TRY(ValidateResolveTarget(device, attachment, mode));
    }
    VORN_TRY(ValidateColorAttachmentDepthSlice(view, attachment.depthSlice));
    VORN_TRY(ValidateAttachmentArrayLayersAndLevelCount(view));
    VORN_TRY(ValidateOrSetAttachmentSize(view, width, height));
    return {};
}

// Checks the depth stencil attachment and compares it with the size and sample count left by the
// color attachments. If there were none, it is the first and sets them.
MaybeError ValidateRenderPassDepthStencilAttachment(
    const DeviceBase* device,
    const WGPURenderPassDepthStencilAttachment& attachment,
    uint32_t* width,
    uint32_t* height,
    uint32_t* sample_count,
    UsageValidationMode mode) {
    const TextureViewBase* view = View(attachment.view);
    VORN_TRY(device->ValidateObject(view));
    const TextureBase* texture = view->GetTexture();
    VORN_TRY(ValidateCanUseAs(texture, WGPUTextureUsage_RenderAttachment, mode));
    const Format& format = texture->GetFormat();
    wgpu::TextureFormat format_name = static_cast<wgpu::TextureFormat>(format.format);
    // A view of just the depth part of a combined format is refused. From here on the aspects of
    // the view and of the format are the same.
    VORN_INVALID_IF(view->GetAspects() != format.aspects,
                    "The depth stencil attachment %s must encompass all aspects of it's texture's "
                    "format (%s).",
                    view, format_name);
    // This is not covered by the check before it: a color view of a color texture has matching
    // aspects and gets this far.
    VORN_INVALID_IF(!format.HasDepthOrStencil(),
                    "The depth stencil attachment %s format (%s) is not a depth stencil format.",
                    view, format_name);
    VORN_INVALID_IF(!format.isRenderable,
                    "The depth stencil attachment %s format (%s) is not renderable.", view,
                    format_name);
    // The flags are C integers, where any value other than 0 means true. As bools they can be
    // compared, so 1 and 2 count as the same setting.
    bool depth_read_only = attachment.depthReadOnly != 0;
    bool stencil_read_only = attachment.stencilReadOnly != 0;
    // The two flags are tied together just when both aspects are present. With one aspect, the
    // flag of the missing one is free.
    VORN_INVALID_IF(view->GetAspects() == (Aspect::Depth | Aspect::Stencil) &&
                        depth_read_only != stencil_read_only,
                    "depthReadOnly (%u) and stencilReadOnly (%u) must be the same when texture "
                    "aspect is 'all'.",
                    depth_read_only ? 1 : 0, stencil_read_only ? 1 : 0);
    bool has_depth = HasAny(view->GetAspects(), Aspect::Depth);
    bool has_stencil = HasAny(view->GetAspects(), Aspect::Stencil);
    // An aspect that is missing or read-only counts as not written, and then its load and store
    // operations must both be undefined.
    VORN_TRY(ValidateAspectOperations("depth", !depth_read_only && has_depth,
                                      attachment.depthLoadOp, attachment.depthStoreOp, view,
                                      depth_read_only));
    VORN_TRY(ValidateAspectOperations("stencil", !stencil_read_only && has_stencil,
                                      attachment.stencilLoadOp, attachment.stencilStoreOp, view,
                                      stencil_read_only));
    // A read-only depth aspect with a clear operation has failed above, so the clear value checked
    // here is one that will be written.
    if (attachment.depthLoadOp == WGPULoadOp_Clear && has_depth) {
        float clear = attachment.depthClearValue;
        // NaN is checked first because both comparisons of the range check below are false for it.
        VORN_INVALID_IF(std::isnan(clear),
                        "depthClearValue (%f) must be set and must not be a NaN value if the "
                        "attachment (%s) has a depth aspect and depthLoadOp is clear.",
                        clear, view);
        // The limits themselves are allowed: 0.0 and 1.0 pass, 1.5 does not.
        VORN_INVALID_IF(clear < 0.0f || clear > 1.0f,
                        "depthClearValue (%f) must be between 0.0 and 1.0 if the attachment (%s) "
                        "has a depth aspect and depthLoadOp is clear.",
                        clear, view);
    }
    // Follows the same rule as the color attachments, with 0 for not yet set, but there is no
    // implicit count here. The texture's own count is what must match.
    uint32_t count = texture->GetSampleCount();
    if (*sample_count == 0) {
        *sample_count = count;
    } else {
        VORN_INVALID_IF(*sample_count != count,
                        "The depth stencil attachment %s sample count (%u) does not match the "
                        "sample count of the other attachments (%u).",
                        view, count, *sample_count);
    }
    VORN_TRY(ValidateAttachmentArrayLayersAndLevelCount(view));
    VORN_TRY(ValidateOrSetAttachmentSize(view, width, height));
    return {};
}

// Checks the storage attachments used for pixel local storage and gathers their layout for one
// check at the end. They share size and sample count with the other attachments, so this runs
// after those have been seen.
MaybeError ValidateRenderPassPLS(const DeviceBase* device,
                                 const WGPURenderPassPixelLocalStorage& pixel_local_storage,
                                 uint32_t* width,
                                 uint32_t* height,
                                 uint32_t* sample_count,
                                 uint32_t implicit_sample_count,
                                 UsageValidationMode mode) {
    // A count above 0 without an array would make the loop read through a null pointer. A count of
    // 0 is fine with or without one.
    VORN_INVALID_IF(pixel_local_storage.storageAttachmentCount > 0 &&
                        pixel_local_storage.storageAttachments == nullptr,
                    "The storage attachments (%u of them) are missing.",
                    pixel_local_storage.storageAttachmentCount);
    // Pairs of offset and format, one for each attachment. ValidatePLSInfo needs the complete
    // list, so it is called after the loop.
    std::vector<std::pair<uint64_t, WGPUTextureFormat>> summary;
    for (size_t i = 0; i < pixel_local_storage.storageAttachmentCount; ++i) {
        const WGPURenderPassStorageAttachment& attachment =
            pixel_local_storage.storageAttachments[i];
        const TextureViewBase* storage = View(attachment.storage);
        VORN_TRY(device->ValidateObject(storage));
        // Storage attachments have a usage of their own, so a texture made for rendering alone is
        // refused.
        VORN_TRY(ValidateCanUseAs(storage->GetTexture(), WGPUTextureUsage_StorageAttachment, mode));
        VORN_TRY(ValidateAttachmentArrayLayersAndLevelCount(storage));
        // The implicit count found among the color attachments is applied here too, and a mismatch
        // would be worded as one of a color attachment.
        VORN_TRY(
            ValidateOrSetColorAttachmentSampleCount(storage, implicit_sample_count, sample_count));
        VORN_TRY(ValidateOrSetAttachmentSize(storage, width, height));
        VORN_TRY(ValidateLoadOp(attachment.loadOp));
        VORN_TRY(ValidateStoreOp(attachment.storeOp));
        VORN_INVALID_IF(attachment.loadOp == WGPULoadOp_Undefined,
                        "storageAttachments[%i].loadOp must be set.", i);
        VORN_INVALID_IF(attachment.storeOp == WGPUStoreOp_Undefined,
                        "storageAttachments[%i].storeOp must be set.", i);
        VORN_INVALID_IF(attachment.loadOp == WGPULoadOp_Clear && HasNaN(attachment.clearValue),
                        "storageAttachments[%i].clearValue (%s) contains a NaN.", i,
                        &attachment.clearValue);
        summary.emplace_back(attachment.offset, storage->GetFormat().format);
    }
    // An empty list is passed on as well, so the total size is checked even when the pass has no
    // storage attachments.
    VORN_TRY(ValidatePLSInfo(device, pixel_local_storage.totalPixelLocalStorageSize, summary));
    return {};
}

// Checks the whole descriptor and works out the size and sample counts of the pass. Callers must
// set the outputs to 0 first, since 0 stands for "not yet known", and may use them just on
// success. Color attachments come first, then depth stencil, then pixel local storage, because
// each group is compared with what the earlier ones stored.
MaybeError ValidateRenderPassDescriptor(const DeviceBase* device,
                                        const WGPURenderPassDescriptor* descriptor,
                                        uint32_t* width,
                                        uint32_t* height,
                                        uint32_t* sample_count,
                                        uint32_t* implicit_sample_count,
                                        UsageValidationMode mode) {
    VORN_TRY(ValidateSTypes(descriptor->nextInChain, {{WGPUSType_RenderPassDescriptorMaxDrawCount},
                                                      {WGPUSType_RenderPassPixelLocalStorage}}));
    // The limit is checked before the array is touched, so the loop below is bounded by the device
    // limit.
    uint32_t max_color_attachments = device->GetLimits().v1.maxColorAttachments;
    VORN_INVALID_IF(descriptor->colorAttachmentCount > max_color_attachments,
                    "Color attachment count (%u) exceeds the maximum number of color attachments "
                    "(%u).",
                    descriptor->colorAttachmentCount, max_color_attachments);
    VORN_INVALID_IF(descriptor->colorAttachmentCount > 0 && descriptor->colorAttachments == nullptr,
                    "The color attachments (%u of them) are missing.",
                    descriptor->colorAttachmentCount);
    // Pointers to the formats of the attachments that are present, for the check of their total
    // bytes per sample.
    std::vector<const Format*> formats;
    bool has_color_attachment = false;
    for (size_t i = 0; i < descriptor->colorAttachmentCount; ++i) {
        const WGPURenderPassColorAttachment& attachment = descriptor->colorAttachments[i];
        // An entry without a view is a gap that keeps the later attachments at their index. It
        // counts toward the limit above but has no size, samples or format.
        if (attachment.view == nullptr) {
            continue;
        }
        VORN_TRY_CONTEXT(
            ValidateRenderPassColorAttachment(device, attachment, width, height, sample_count,
                                              implicit_sample_count, mode),
            "validating colorAttachments[%u].", i);
        // The view has been validated by now, so its format can be read.
        formats.push_back(&View(attachment.view)->GetFormat());
        has_color_attachment = true;
    }
    // This looks at the color attachments together, so it has to wait until the loop has collected
    // their formats.
    VORN_TRY_CONTEXT(ValidateColorAttachmentBytesPerSample(device, formats),
                     "validating color attachment bytes per sample.");
    if (descriptor->depthStencilAttachment != nullptr) {
        VORN_TRY_CONTEXT(
            ValidateRenderPassDepthStencilAttachment(device, *descriptor->depthStencilAttachment,
                                                     width, height, sample_count, mode),
            "validating depthStencilAttachment.");
    }
    // The query set is optional. Without one the pass is valid, and beginning an occlusion query
    // in it is what fails later, during encoding.
    if (descriptor->occlusionQuerySet != nullptr) {
        const auto* query_set =
            reinterpret_cast<const QuerySetBase*>(descriptor->occlusionQuerySet);
        VORN_TRY(device->ValidateObject(query_set));
        // A query set made for timestamps is a valid object, so its type needs this separate
        // check.
        VORN_INVALID_IF(query_set->GetQueryType() != WGPUQueryType_Occlusion,
                        "The occlusionQuerySet %s type (%s) is not %s.", query_set,
                        static_cast<wgpu::QueryType>(query_set->GetQueryType()),
                        wgpu::QueryType::Occlusion);
    }
    if (descriptor->timestampWrites != nullptr) {
        const WGPURenderPassTimestampWrites& writes = *descriptor->timestampWrites;
        VORN_TRY_CONTEXT(ValidatePassTimestampWrites(
                             device, reinterpret_cast<const QuerySetBase*>(writes.querySet),
                             writes.beginningOfPassWriteIndex, writes.endOfPassWriteIndex),
                         "validating timestampWrites.");
    }
    const auto* pixel_local_storage = FindChainedStruct<WGPURenderPassPixelLocalStorage>(
        descriptor->nextInChain, WGPUSType_RenderPassPixelLocalStorage);
    if (pixel_local_storage != nullptr) {
        // The implicit count is passed by value: storage attachments follow it but cannot set it.
        VORN_TRY(ValidateRenderPassPLS(device, *pixel_local_storage, width, height, sample_count,
                                       *implicit_sample_count, mode));
    }
    // An array of color attachments that holds nothing but gaps counts as none, which is why the
    // flag is tested and not the count. Without an attachment nothing would give the pass a size.
    VORN_INVALID_IF(
        !has_color_attachment && descriptor->depthStencilAttachment == nullptr &&
            (pixel_local_storage == nullptr || pixel_local_storage->storageAttachmentCount == 0),
        "Render pass has no attachments.");
    // These two rules concern the pass as a whole, so they are checked once the implicit count is
    // final.
    if (*implicit_sample_count > 1) {
        // The count includes gaps, so one attachment followed by an empty entry is refused as
        // well.
        VORN_INVALID_IF(descriptor->colorAttachmentCount != 1,
                        "colorAttachmentCount (%u) is not supported when the render pass has "
                        "implicit sample count (%u). (Currently) colorAttachmentCount = 1 is "
                        "supported.",
                        descriptor->colorAttachmentCount, *implicit_sample_count);
        // The presence of the struct is enough to fail here, even if it lists no storage
        // attachments.
        VORN_INVALID_IF(pixel_local_storage != nullptr,
                        "For now PLS is invalid to use with MSAARenderToSingleSampled.");
    }
    return {};
}

}  // namespace vorn::native
