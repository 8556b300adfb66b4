// The trackers that collect the resource usages of synchronization scopes, passes and bundles.

#include "vorn/native/pass_resource_usage_tracker.h"

#include <utility>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/buffer.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/query_set.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {

namespace detail {

// Collects which objects a pass or scope uses, and how, and hands the result over as plain
// records. Bind groups are expanded through their layouts into buffer, texture and external
// texture entries, and repeated uses of one object are merged into its single entry. An Acquire
// call moves everything out in ascending object address, as the records require, and leaves the
// tracker empty for further recording. Render passes add query bits to one scope, while compute
// passes keep a scope for each dispatch beside a pass-wide set of references.
AddedBindGroups::AddedBindGroups() = default;
AddedBindGroups::~AddedBindGroups() = default;

AddedBindGroups::AddedBindGroups(AddedBindGroups&& other)
    : groups_(std::move(other.groups_)), last_(std::exchange(other.last_, nullptr)) {
    // A moved-from container is only promised to be valid, not empty, so it is cleared to match
    // the null last_.
    other.groups_.clear();
}

AddedBindGroups& AddedBindGroups::operator=(AddedBindGroups&& other) {
    // Without this check a self-move would end in the clear() below and lose the groups.
    if (&other != this) {
        groups_ = std::move(other.groups_);
        last_ = std::exchange(other.last_, nullptr);
        other.groups_.clear();
    }
    return *this;
}

// Both members are reset together, since a last_ that outlived groups_ would still name a group
// that is no longer recorded.
void AddedBindGroups::Clear() {
    groups_.clear();
    last_ = nullptr;
}

}  // namespace detail

namespace {

// kReadOnlyRenderAttachment is left out, so binding a subresource read-only more than once does
// not count as attachment reuse.
constexpr WGPUTextureUsageFlags kAttachmentUsages =
    WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_StorageAttachment;

}  // namespace

// --- SyncScopeUsageTracker -----------------------------------------------------------------------

SyncScopeUsageTracker::SyncScopeUsageTracker() = default;
SyncScopeUsageTracker::~SyncScopeUsageTracker() = default;
SyncScopeUsageTracker::SyncScopeUsageTracker(SyncScopeUsageTracker&&) = default;
SyncScopeUsageTracker& SyncScopeUsageTracker::operator=(SyncScopeUsageTracker&&) = default;

// Usages accumulate by or, starting from 0: a buffer used as uniform (0x40) and then as storage
// (0x80) ends with 0xC0.
void SyncScopeUsageTracker::BufferUsedAs(BufferBase* buffer, WGPUBufferUsageFlags usage) {
    buffer_usages_.FindOrInsert(buffer, 0) |= usage;
}

// A new texture starts with usage 0 in all its subresources. The initial value is built on each
// call, even when the texture is already known. The returned reference points into the map's
// vector, so use it before another texture is inserted, which may move the entries.
TextureSubresourceUsage& SyncScopeUsageTracker::TextureUsageOf(TextureBase* texture) {
    return texture_usages_.FindOrInsert(
        texture, TextureSubresourceUsage(texture->GetFormat().aspects, texture->GetArrayLayers(),
                                         texture->GetNumMipLevels(), 0));
}

void SyncScopeUsageTracker::TextureViewUsedAs(TextureViewBase* view, WGPUTextureUsageFlags usage) {
    TextureSubresourceUsage& texture_usage = TextureUsageOf(view->GetTexture());
    texture_usage.Update(view->GetSubresourceRange(), [usage](const SubresourceRange&,
                                                              WGPUTextureUsageFlags& stored) {
        // The test must come before the usage is stored, or a first attachment use would see its
        // own bit and be marked. With RenderAttachment (0x10), the first use stores 0x10 and the
        // second finds it and stores 0x80000011. Subresources outside the view's range are not
        // touched, so two views of different mip levels do not mark each other.
        if ((usage & kAttachmentUsages) != 0 && (stored & kAttachmentUsages) != 0) {
            stored |= kAttachmentReuseMarker;
        }
        stored |= usage;
    });
}

// The layout tells how each binding is used and the group holds the object bound at the same
// index, so the two are walked together.
void SyncScopeUsageTracker::AddBindGroupUsages(BindGroupBase* group) {
    const BindGroupLayoutInternalBase* layout = group->GetLayout();
    for (BindingIndex index = 0; index < layout->GetBindingCount(); ++index) {
        const BindingInfo& info = layout->GetBindingInfo(index);
        switch (info.bindingType) {
            case BindingInfoType::Buffer: {
                BufferBase* buffer = group->GetBindingAsBufferBinding(index).buffer;
                WGPUBufferBindingType type = info.buffer.type;
                // The two internal kinds get usage bits of their own, which keeps a read-only
                // storage binding distinct from a writable one. A type that matches no branch
                // records nothing.
                if (type == WGPUBufferBindingType_Uniform) {
                    BufferUsedAs(buffer, WGPUBufferUsage_Uniform);
                } else if (type == WGPUBufferBindingType_Storage) {
                    BufferUsedAs(buffer, WGPUBufferUsage_Storage);
                } else if (type == WGPUBufferBindingType_ReadOnlyStorage) {
                    BufferUsedAs(buffer, kReadOnlyStorageUsage);
                } else if (type == kInternalStorageBufferBinding) {
                    BufferUsedAs(buffer, kInternalStorageUsage);
                }
                break;
            }
            case BindingInfoType::Texture: {
                TextureViewBase* view = group->GetBindingAsTextureView(index);
                // The internal sample type marks the texture as read by a resolve blit instead of
                // as an ordinary sampled texture.
                TextureViewUsedAs(view,
                                  info.texture.sampleType == kInternalSampleType
                                      ? kResolveAttachmentLoadingUsage
                                      : WGPUTextureUsageFlags{WGPUTextureUsage_TextureBinding});
                break;
            }
            case BindingInfoType::StorageTexture: {
                TextureViewBase* view = group->GetBindingAsTextureView(index);
                // Each access mode maps to its own bit, so later readers of the record can tell
                // reads from writes. Only ReadWrite uses the public StorageBinding bit.
                switch (info.storageTexture.access) {
                    case WGPUStorageTextureAccess_ReadWrite:
                        TextureViewUsedAs(view, WGPUTextureUsage_StorageBinding);
                        break;
                    case WGPUStorageTextureAccess_ReadOnly:
                        TextureViewUsedAs(view, kReadOnlyStorageTextureUsage);
                        break;
                    case WGPUStorageTextureAccess_WriteOnly:
                        TextureViewUsedAs(view, kWriteOnlyStorageTextureUsage);
                        break;
                    default:
                        break;
                }
                break;
            }
            // Samplers have no usage to record, and external textures are taken from the group's
            // own list after the loop.
            case BindingInfoType::Sampler:
            case BindingInfoType::ExternalTexture:
                break;
        }
    }
    for (const Ref<ExternalTextureBase>& external_texture : group->GetBoundExternalTextures()) {
        external_textures_.Insert(external_texture.Get());
    }
}

void SyncScopeUsageTracker::AddRenderBundleTextureUsage(
    TextureBase* texture,
    const TextureSubresourceUsage& texture_usage) {
    // The bits are merged per subresource: 0x10 in this scope and 0x4 in the bundle give 0x14.
    // Unlike TextureViewUsedAs, this adds no reuse marker of its own; one already in the bundle's
    // bits is carried over.
    TextureUsageOf(texture).Merge(texture_usage,
                                  [](const SubresourceRange&, WGPUTextureUsageFlags& stored,
                                     WGPUTextureUsageFlags bundle) { stored |= bundle; });
}

// Splits the sorted pairs into parallel lists, so entry i of a usage list belongs to entry i of
// its object list.
SyncScopeResourceUsage SyncScopeUsageTracker::AcquireSyncScopeUsage() {
    SyncScopeResourceUsage result;
    std::vector<std::pair<BufferBase*, WGPUBufferUsageFlags>> buffers = buffer_usages_.TakeSorted();
    result.buffers.reserve(buffers.size());
    result.bufferUsages.reserve(buffers.size());
    for (auto& [buffer, usage] : buffers) {
        result.buffers.push_back(buffer);
        result.bufferUsages.push_back(usage);
    }
    std::vector<std::pair<TextureBase*, TextureSubresourceUsage>> textures =
        texture_usages_.TakeSorted();
    result.textures.reserve(textures.size());
    result.textureUsages.reserve(textures.size());
    for (auto& [texture, usage] : textures) {
        result.textures.push_back(texture);
        result.textureUsages.push_back(std::move(usage));
    }
    result.externalTextures = external_textures_.TakeSorted();
    // The groups must be forgotten along with their usages, or a group added again in the next
    // scope would be taken as already recorded and its usages would be missing there.
    added_bind_groups_.Clear();
    return result;
}

// --- RenderPassResourceUsageTracker --------------------------------------------------------------

RenderPassResourceUsageTracker::RenderPassResourceUsageTracker() = default;
RenderPassResourceUsageTracker::~RenderPassResourceUsageTracker() = default;
RenderPassResourceUsageTracker::RenderPassResourceUsageTracker(RenderPassResourceUsageTracker&&) =
    default;
RenderPassResourceUsageTracker& RenderPassResourceUsageTracker::operator=(
    RenderPassResourceUsageTracker&&) = default;

// The first write to a set creates one false bit per query. In a set of 4, index 2 gives 0, 0, 1,
// 0, while index 4 is ignored, as it would write past the end of the vector.
void RenderPassResourceUsageTracker::TrackQueryAvailability(QuerySetBase* query_set,
                                                            uint32_t query_index) {
    std::vector<bool>& bits =
        query_availability_.FindOrInsert(query_set, std::vector<bool>(query_set->GetQueryCount()));
    if (query_index < bits.size()) {
        bits[query_index] = true;
    }
}

RenderPassResourceUsage RenderPassResourceUsageTracker::AcquireResourceUsage() {
    RenderPassResourceUsage result;
    // The cast assigns only the scope part of the result; the query lists are filled in below.
    static_cast<SyncScopeResourceUsage&>(result) = AcquireSyncScopeUsage();
    std::vector<std::pair<QuerySetBase*, std::vector<bool>>> queries =
        query_availability_.TakeSorted();
    result.querySets.reserve(queries.size());
    result.queryAvailabilities.reserve(queries.size());
    for (auto& [query_set, bits] : queries) {
        result.querySets.push_back(query_set);
        result.queryAvailabilities.push_back(std::move(bits));
    }
    return result;
}

// --- ComputePassResourceUsageTracker -------------------------------------------------------------

ComputePassResourceUsageTracker::ComputePassResourceUsageTracker() = default;
ComputePassResourceUsageTracker::~ComputePassResourceUsageTracker() = default;

// Scopes are appended and never merged or sorted, so their order is the order of the calls.
void ComputePassResourceUsageTracker::AddDispatch(SyncScopeResourceUsage scope) {
    dispatch_usages_.push_back(std::move(scope));
}

void ComputePassResourceUsageTracker::AddReferencedBuffer(BufferBase* buffer) {
    referenced_buffers_.Insert(buffer);
}

void ComputePassResourceUsageTracker::AddResourcesReferencedByBindGroup(BindGroupBase* group) {
    // A group bound for several dispatches is expanded once; its objects are already in the sets
    // after the first time.
    if (!added_bind_groups_.Insert(group)) {
        return;
    }
    const BindGroupLayoutInternalBase* layout = group->GetLayout();
    for (BindingIndex index = 0; index < layout->GetBindingCount(); ++index) {
        switch (layout->GetBindingInfo(index).bindingType) {
            case BindingInfoType::Buffer:
                referenced_buffers_.Insert(group->GetBindingAsBufferBinding(index).buffer);
                break;
            case BindingInfoType::Texture:
                referenced_textures_.Insert(group->GetBindingAsTextureView(index)->GetTexture());
                break;
            case BindingInfoType::StorageTexture:
            case BindingInfoType::Sampler:
            case BindingInfoType::ExternalTexture:
                break;
        }
    }
    for (const Ref<ExternalTextureBase>& external_texture : group->GetBoundExternalTextures()) {
        referenced_external_textures_.Insert(external_texture.Get());
    }
}

ComputePassResourceUsage ComputePassResourceUsageTracker::AcquireResourceUsage() {
    ComputePassResourceUsage result;
    result.dispatchUsages = std::move(dispatch_usages_);
    // Makes sure the list is empty after the move, so that the tracker can be used again.
    dispatch_usages_.clear();
    result.referencedBuffers = referenced_buffers_.TakeSorted();
    result.referencedTextures = referenced_textures_.TakeSorted();
    result.referencedExternalTextures = referenced_external_textures_.TakeSorted();
    added_bind_groups_.Clear();
    return result;
}

}  // namespace vorn::native
