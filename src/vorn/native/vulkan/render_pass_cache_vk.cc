// RenderPassCache: one VkRenderPass per distinct set of attachments and load and store
// operations, kept for the device's lifetime.

#include "vorn/native/vulkan/render_pass_cache_vk.h"

#include <vector>

#include "vorn/native/object_content_hasher.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_extensions.h"

namespace vorn::native::vulkan {
namespace {

// Clear and undefined both clear: the attachment's old contents are not wanted.
VkAttachmentLoadOp VulkanAttachmentLoadOp(WGPULoadOp op) {
    return op == WGPULoadOp_Load ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
}

// Any value but Store gives DONT_CARE, after which the attachment's contents are undefined.
VkAttachmentStoreOp VulkanAttachmentStoreOp(WGPUStoreOp op) {
    return op == WGPUStoreOp_Store ? VK_ATTACHMENT_STORE_OP_STORE
                                   : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Visits the set slots in ascending order. Callers depend on that order: HighestSlotPlusOne keeps
// the last slot it sees, and CreateRenderPassForQuery numbers the attachments by it.
template <typename Function>
void ForEachSlot(const ColorAttachmentMask& mask, Function function) {
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (mask[slot]) {
            function(slot);
        }
    }
}

// Not the number of set bits: with slots 0 and 2 set, count becomes 1 and then 3, so the result
// covers the gap at slot 1. An empty mask gives 0.
uint32_t HighestSlotPlusOne(const ColorAttachmentMask& mask) {
    uint32_t count = 0;
    ForEachSlot(mask, [&](uint8_t slot) { count = slot + 1u; });
    return count;
}

}  // namespace

// --- Queries -------------------------------------------------------------------------------------

void RenderPassCacheQuery::SetColor(uint8_t slot,
                                    WGPUTextureFormat format,
                                    WGPULoadOp load_op,
                                    WGPUStoreOp store_op,
                                    bool has_resolve_target) {
    // The mask bit is what makes the slot's array entries count; comparison, hashing and pass
    // creation skip slots whose bit is clear.
    colorMask.set(slot);
    colorFormats[slot] = format;
    colorLoadOp[slot] = load_op;
    colorStoreOp[slot] = store_op;
    // Writes the bit either way, so setting a slot again without a resolve target clears the
    // earlier one.
    resolveTargetMask.set(slot, has_resolve_target);
}

void RenderPassCacheQuery::SetDepthStencil(WGPUTextureFormat format,
                                           WGPULoadOp depth_load_op,
                                           WGPUStoreOp depth_store_op,
                                           WGPULoadOp stencil_load_op,
                                           WGPUStoreOp stencil_store_op,
                                           bool read_only) {
    // Gates the six fields below, which are ignored wherever this is false.
    hasDepthStencil = true;
    depthStencilFormat = format;
    depthLoadOp = depth_load_op;
    depthStoreOp = depth_store_op;
    stencilLoadOp = stencil_load_op;
    stencilStoreOp = stencil_store_op;
    readOnlyDepthStencil = read_only;
}

void RenderPassCacheQuery::SetSampleCount(uint32_t sample_count) {
    sampleCount = sample_count;
}

// Decides whether two queries may share a render pass. A field that changes the created pass must
// be compared here, or the cache would return a pass made for something else.
bool operator==(const RenderPassCacheQuery& a, const RenderPassCacheQuery& b) {
    if (a.colorMask != b.colorMask || a.resolveTargetMask != b.resolveTargetMask ||
        a.sampleCount != b.sampleCount) {
        return false;
    }
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        // The masks are equal by now, so testing one side is enough. Values left in unused slots
        // are not compared and cannot split one pass into several cache entries.
        if (a.colorMask[slot] && (a.colorFormats[slot] != b.colorFormats[slot] ||
                                  a.colorLoadOp[slot] != b.colorLoadOp[slot] ||
                                  a.colorStoreOp[slot] != b.colorStoreOp[slot])) {
            return false;
        }
    }
    if (a.hasDepthStencil != b.hasDepthStencil) {
        return false;
    }
    // Both sides agree on the flag here, so without a depth-stencil attachment the queries are
    // equal whatever the remaining fields hold.
    return !a.hasDepthStencil ||
           (a.depthStencilFormat == b.depthStencilFormat && a.depthLoadOp == b.depthLoadOp &&
            a.stencilLoadOp == b.stencilLoadOp && a.depthStoreOp == b.depthStoreOp &&
            a.stencilStoreOp == b.stencilStoreOp &&
            a.readOnlyDepthStencil == b.readOnlyDepthStencil);
}

// Must stay in step with operator==: equal queries have to hash alike, so the fields of unused
// slots and of an absent depth-stencil attachment are left out here too.
size_t RenderPassCacheQueryHash::operator()(const RenderPassCacheQuery& query) const {
    ObjectContentHasher hasher;
    hasher.Record(static_cast<uint32_t>(query.colorMask.to_ulong()));
    hasher.Record(static_cast<uint32_t>(query.resolveTargetMask.to_ulong()));
    ForEachSlot(query.colorMask, [&](uint8_t slot) {
        hasher.Record(query.colorFormats[slot]);
        hasher.Record(query.colorLoadOp[slot]);
        hasher.Record(query.colorStoreOp[slot]);
    });
    hasher.Record(query.hasDepthStencil);
    if (query.hasDepthStencil) {
        hasher.Record(query.depthStencilFormat);
        hasher.Record(query.depthLoadOp);
        hasher.Record(query.depthStoreOp);
        hasher.Record(query.stencilLoadOp);
        hasher.Record(query.stencilStoreOp);
        hasher.Record(query.readOnlyDepthStencil);
    }
    hasher.Record(query.sampleCount);
    return static_cast<size_t>(hasher.GetContentHash());
}

// --- The cache -----------------------------------------------------------------------------------

RenderPassCache::RenderPassCache(Device* device)
    : device_(device),
      // Core in Vulkan 1.3, for which both the instance and the device must be made.
      has_store_op_none_(device->GetGlobalInfo().apiVersion >= kVulkanVersion_1_3 &&
                         device->GetDeviceInfo().properties.apiVersion >= kVulkanVersion_1_3) {}

// Destroys the passes at once, with no deferral, so the GPU must have finished with them and the
// `VkDevice` must still exist when the cache goes away.
RenderPassCache::~RenderPassCache() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [query, render_pass] : cache_) {
        device_->GetFunctions().DestroyRenderPass(device_->GetVkDevice(), render_pass, nullptr);
    }
    cache_.clear();
}

// The cache keeps ownership of the returned handle. Entries are not evicted, so the handle stays
// valid until the cache is destroyed.
ResultOrError<VkRenderPass> RenderPassCache::GetRenderPass(const RenderPassCacheQuery& query) {
    // Held through creation as well as lookup, so two threads missing on the same query cannot
    // both create a pass and leak one of them.
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = cache_.find(query); found != cache_.end()) {
        return found->second;
    }
    // A failure returns before the insertion, so no null entry is cached and a later call tries
    // again.
    VORN_TRY_ASSIGN(VkRenderPass render_pass, CreateRenderPassForQuery(query));
    cache_.emplace(query, render_pass);
    return render_pass;
}

// Builds a pass with a single subpass, touching neither the map nor the mutex. With colour slots 0
// and 2, a depth-stencil attachment and a resolve target for slot 0, the attachments are colour 0,
// colour 2, depth-stencil and resolve 0, at indices 0 to 3. A framebuffer used with the pass must
// list its views in this order, and clear values are indexed the same way.
ResultOrError<VkRenderPass> RenderPassCache::CreateRenderPassForQuery(
    const RenderPassCacheQuery& query) const {
    const VkSampleCountFlagBits samples = ToVkSampleCount(query.sampleCount);

    // Every attachment of the pass: the colour attachments, the depth-stencil attachment, then
    // the resolve targets.
    std::vector<VkAttachmentDescription> attachments;
    // The upper bound: a colour attachment and a resolve target for every slot, plus one
    // depth-stencil attachment.
    attachments.reserve(2 * kMaxColorAttachments + 1);

    std::array<VkAttachmentReference, kMaxColorAttachments> color_references;
    // References are indexed by slot, while attachments are packed. Slots 0 and 2 give the
    // references 0, unused, 1, so shader output locations still match the slots.
    color_references.fill({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    ForEachSlot(query.colorMask, [&](uint8_t slot) {
        // Taken before the element is added, so the size is the index the new attachment will get.
        color_references[slot].attachment = static_cast<uint32_t>(attachments.size());
        VkAttachmentDescription& attachment = attachments.emplace_back();
        attachment.flags = 0;
        attachment.format = ToVkFormat(device_, query.colorFormats[slot]);
        attachment.samples = samples;
        attachment.loadOp = VulkanAttachmentLoadOp(query.colorLoadOp[slot]);
        attachment.storeOp = VulkanAttachmentStoreOp(query.colorStoreOp[slot]);
        // Colour formats have no stencil part, so Vulkan ignores these two operations.
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Equal initial and final layouts mean the pass makes no layout transition; the image must
        // already be in this layout when the pass begins.
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    });
    const uint32_t color_count = HighestSlotPlusOne(query.colorMask);

    VkAttachmentReference depth_stencil_reference = {};
    if (query.hasDepthStencil) {
        // The read-only layout allows the attachment to be sampled during the pass. Reference,
        // initial and final layout all use this one value, so no transition happens here either.
        const VkImageLayout layout = query.readOnlyDepthStencil
                                         ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                         : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth_stencil_reference = {static_cast<uint32_t>(attachments.size()), layout};
        VkAttachmentDescription& attachment = attachments.emplace_back();
        attachment.flags = 0;
        attachment.format = ToVkFormat(device_, query.depthStencilFormat);
        attachment.samples = samples;
        attachment.loadOp = VulkanAttachmentLoadOp(query.depthLoadOp);
        attachment.storeOp = VulkanAttachmentStoreOp(query.depthStoreOp);
        attachment.stencilLoadOp = VulkanAttachmentLoadOp(query.stencilLoadOp);
        attachment.stencilStoreOp = VulkanAttachmentStoreOp(query.stencilStoreOp);
        if (query.readOnlyDepthStencil && has_store_op_none_) {
            // Nothing wrote the attachment, so there is nothing to store; a store would race
            // with the pass's own sampling of it.
            attachment.storeOp = VK_ATTACHMENT_STORE_OP_NONE;
            attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_NONE;
        }
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
    }

    std::array<VkAttachmentReference, kMaxColorAttachments> resolve_references;
    resolve_references.fill({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    // Runs after the depth-stencil step, which puts the resolve targets last. They are indexed by
    // the slot of the colour attachment they resolve, as the subpass pairs the two arrays entry by
    // entry.
    ForEachSlot(query.resolveTargetMask, [&](uint8_t slot) {
        resolve_references[slot].attachment = static_cast<uint32_t>(attachments.size());
        VkAttachmentDescription& attachment = attachments.emplace_back();
        attachment.flags = 0;
        // Vulkan requires a resolve target to have the format of its colour attachment and a
        // single sample.
        attachment.format = ToVkFormat(device_, query.colorFormats[slot]);
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        // The resolve overwrites the rendered area, so there is nothing worth loading, while its
        // result has to be stored.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    });

    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    // Counts up to the highest used slot, gaps included, and applies to the resolve array too. A
    // resolve bit above the last colour slot would never be read; SetColor avoids that by setting
    // both masks for the same slot.
    subpass.colorAttachmentCount = color_count;
    subpass.pColorAttachments = color_references.data();
    // Null tells Vulkan that nothing resolves; otherwise the slots without a target keep their
    // unused reference.
    subpass.pResolveAttachments =
        query.resolveTargetMask.any() ? resolve_references.data() : nullptr;
    subpass.pDepthStencilAttachment = query.hasDepthStencil ? &depth_stencil_reference : nullptr;

    // No subpass dependencies are given, so only Vulkan's implicit ones apply and further
    // synchronization has to come from barriers outside the pass. The arrays pointed to are
    // locals, which is enough because Vulkan reads them only during the create call.
    VkRenderPassCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    create_info.attachmentCount = static_cast<uint32_t>(attachments.size());
    create_info.pAttachments = attachments.data();
    create_info.subpassCount = 1;
    create_info.pSubpasses = &subpass;

    VkRenderPass render_pass = VK_NULL_HANDLE;
    VORN_CHECK_VK_SUCCESS(device_->GetFunctions().CreateRenderPass(
                              device_->GetVkDevice(), &create_info, nullptr, &render_pass),
                          "CreateRenderPass");
    return render_pass;
}

}  // namespace vorn::native::vulkan

namespace vorn::native::stream {

// Writes the same fields that operator== compares, under the same conditions, so equal queries
// produce equal output. The masks and the depth-stencil flag precede the values they govern, which
// shows which optional values follow. Reordering the calls changes the output.
void Stream<vulkan::RenderPassCacheQuery>::Write(Sink* sink,
                                                 const vulkan::RenderPassCacheQuery& t) {
    StreamIn(sink, static_cast<uint32_t>(t.colorMask.to_ulong()),
             static_cast<uint32_t>(t.resolveTargetMask.to_ulong()), t.sampleCount);
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (t.colorMask[slot]) {
            StreamIn(sink, t.colorFormats[slot], t.colorLoadOp[slot], t.colorStoreOp[slot]);
        }
    }
    StreamIn(sink, t.hasDepthStencil);
    if (t.hasDepthStencil) {
        StreamIn(sink, t.depthStencilFormat, t.depthLoadOp, t.depthStoreOp, t.stencilLoadOp,
                 t.stencilStoreOp, t.readOnlyDepthStencil);
    }
}

}  // namespace vorn::native::stream
