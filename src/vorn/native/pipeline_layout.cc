// Pipeline layouts: the bind group layouts a pipeline is compiled against, its pixel local
// storage slots, and the default layout made from a pipeline's stages.

#include "vorn/native/pipeline_layout.h"

#include <map>
#include <memory>
#include <string>

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/binding_counts.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/shader_module.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// In bytes. Storage is handled in slots of 4 bytes, so a layout has at most 16 / 4 = 4 slots.
constexpr uint64_t kMaxPixelLocalStorageSize = 16;

// Gives null when the chain has no such struct, which both the validation and the constructor take
// as a layout without pixel local storage.
const WGPUPipelineLayoutPixelLocalStorage* FindPixelLocalStorage(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    return FindChainedStruct<WGPUPipelineLayoutPixelLocalStorage>(
        descriptor->nextInChain, WGPUSType_PipelineLayoutPixelLocalStorage);
}

// The entry a default layout makes for one binding of one stage.
WGPUBindGroupLayoutEntry EntryOf(BindingNumber binding,
                                 SingleShaderStage stage,
                                 const ShaderBindingReflection& shader,
                                 const WGPUExternalTextureBindingLayout* external) {
    // Only the member for the binding's kind is filled and the others stay zeroed. MergeEntries
    // relies on this to notice that two stages declare the same binding with different kinds.
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = StageBit(stage);
    switch (shader.kind) {
        case BindingInfoType::Buffer:
            entry.buffer.type = shader.buffer.type;
            entry.buffer.hasDynamicOffset = shader.buffer.hasDynamicOffset;
            entry.buffer.minBindingSize = shader.buffer.minBindingSize;
            break;
        case BindingInfoType::Sampler:
            // Reflection tells only whether the sampler compares, so every other sampler becomes a
            // filtering one.
            entry.sampler.type = shader.sampler.isComparison ? WGPUSamplerBindingType_Comparison
                                                             : WGPUSamplerBindingType_Filtering;
            break;
        case BindingInfoType::Texture:
            // The cases match a texture that allows exactly one sample type. Any other set falls
            // to unfilterable float, the weaker demand, which CreateDefault raises to Float once
            // it sees the texture used with a sampler.
            switch (shader.texture.compatibleSampleTypes) {
                case SampleTypeBit::Depth:
                    entry.texture.sampleType = WGPUTextureSampleType_Depth;
                    break;
                case SampleTypeBit::Uint:
                    entry.texture.sampleType = WGPUTextureSampleType_Uint;
                    break;
                case SampleTypeBit::Sint:
                    entry.texture.sampleType = WGPUTextureSampleType_Sint;
                    break;
                default:
                    entry.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
                    break;
            }
            entry.texture.viewDimension = shader.texture.viewDimension;
            entry.texture.multisampled = shader.texture.multisampled;
            break;
        case BindingInfoType::StorageTexture:
            entry.storageTexture.access = shader.storageTexture.access;
            entry.storageTexture.format = shader.storageTexture.format;
            entry.storageTexture.viewDimension = shader.storageTexture.viewDimension;
            break;
        case BindingInfoType::ExternalTexture:
            // The entry borrows this pointer, so the caller's record must outlive every use of the
            // entry.
            entry.nextInChain = &external->chain;
            break;
    }
    return entry;
}

// Merges the entry of another stage into the one already made for the same binding.
MaybeError MergeEntries(WGPUBindGroupLayoutEntry* stored, const WGPUBindGroupLayoutEntry& entry) {
    // This first test compares kinds. For textures only the presence of a sample type is compared,
    // because the types themselves may differ in one permitted way, checked below. All external
    // texture entries share one chained record, so a null check on the chain is enough to tell
    // them apart from the rest.
    bool compatible = stored->buffer.type == entry.buffer.type &&
                      stored->sampler.type == entry.sampler.type &&
                      (stored->texture.sampleType == WGPUTextureSampleType_Undefined) ==
                          (entry.texture.sampleType == WGPUTextureSampleType_Undefined) &&
                      stored->storageTexture.access == entry.storageTexture.access &&
                      (stored->nextInChain == nullptr) == (entry.nextInChain == nullptr);
    if (compatible && stored->buffer.type != WGPUBufferBindingType_Undefined) {
        compatible = stored->buffer.hasDynamicOffset == entry.buffer.hasDynamicOffset;
    }
    if (compatible && stored->texture.sampleType != WGPUTextureSampleType_Undefined) {
        // Stored Float against new UnfilterableFloat is accepted because an earlier stage may have
        // sampled the texture and raised its entry, while EntryOf starts each float texture as
        // unfilterable. The stored Float is kept. The opposite pair needs no case, as EntryOf
        // never yields Float.
        compatible = (stored->texture.sampleType == entry.texture.sampleType ||
                      (stored->texture.sampleType == WGPUTextureSampleType_Float &&
                       entry.texture.sampleType == WGPUTextureSampleType_UnfilterableFloat)) &&
                     stored->texture.viewDimension == entry.texture.viewDimension &&
                     stored->texture.multisampled == entry.texture.multisampled;
    }
    if (compatible && stored->storageTexture.access != WGPUStorageTextureAccess_Undefined) {
        compatible = stored->storageTexture.format == entry.storageTexture.format &&
                     stored->storageTexture.viewDimension == entry.storageTexture.viewDimension;
    }
    VORN_INVALID_IF(!compatible,
                    "Duplicate binding in default pipeline layout initialization not compatible "
                    "with previous declaration");
    // The merged binding has to serve both stages, so it takes the larger minimum and the union of
    // the visibilities: 16 bytes for one stage and 64 for the other give 64.
    stored->buffer.minBindingSize =
        std::max(stored->buffer.minBindingSize, entry.buffer.minBindingSize);
    stored->visibility |= entry.visibility;
    return {};
}

}  // namespace

// Checks the total size first, then each attachment against it and against those before it.
// Formats must already be known to be valid, as GetValidInternalFormat is called on them without
// an error path; ValidatePipelineLayoutDescriptor resolves each one before calling this.
MaybeError ValidatePLSInfo(const DeviceBase* device,
                           uint64_t total_size,
                           const std::vector<std::pair<uint64_t, WGPUTextureFormat>>& attachments) {
    VORN_INVALID_IF(!device->HasFeature(Feature::PixelLocalStorageCoherent) &&
                        !device->HasFeature(Feature::PixelLocalStorageNonCoherent),
                    "Pixel Local Storage feature used without either of the "
                    "pixel-local-storage-coherent or pixel-local-storage-non-coherent features "
                    "enabled.");
    VORN_INVALID_IF(total_size % 4 != 0, "totalPixelLocalStorageSize (%i) is not a multiple of %i.",
                    total_size, 4);
    VORN_INVALID_IF(total_size > kMaxPixelLocalStorageSize,
                    "totalPixelLocalStorageSize (%i) is larger than maxPixelLocalStorageSize (%i).",
                    total_size, kMaxPixelLocalStorageSize);
    // For each 4-byte slot, the index of the attachment that starts there, or -1 while it is free.
    // The type is signed to make room for that mark.
    std::array<int64_t, kMaxPixelLocalStorageSize / 4> owners;
    owners.fill(-1);
    for (size_t i = 0; i < attachments.size(); ++i) {
        const auto [offset, format] = attachments[i];
        VORN_INVALID_IF(offset % 4 != 0,
                        "storageAttachments[%i].offset (%i) is not a multiple of %i.", i, offset,
                        4);
        // Bounding the offset by itself first keeps the sum `offset + size` below from wrapping
        // around for a huge offset.
        VORN_INVALID_IF(
            offset > kMaxPixelLocalStorageSize,
            "storageAttachments[%i].offset (%i) is larger than maxPixelLocalStorageSize "
            "(%i).",
            i, offset, kMaxPixelLocalStorageSize);
        const uint64_t size =
            device->GetValidInternalFormat(format).GetAspectInfo(Aspect::Color).block.byteSize;
        // The end of the footprint may equal the total. With a total of 8, a 4-byte format at
        // offset 4 ends at 8 and fits, while at offset 8 it would end at 12 and is refused.
        VORN_INVALID_IF(
            offset + size > total_size,
            "storageAttachments[%i]'s footprint [%i, %i) does not fit in the total size "
            "(%i).",
            i, offset, offset + size, total_size);
        const uint64_t slot = offset / 4;
        // Two attachments at offset 4 both map to slot 1, so the second is refused and the message
        // names the first through `owners`. The bounds test covers offset 16, which gives slot 4,
        // one past the array.
        VORN_INVALID_IF(slot < owners.size() && owners[slot] >= 0,
                        "storageAttachments[%i] and storageAttachment[%i] conflict.", i,
                        owners[slot]);
        if (slot < owners.size()) {
            owners[slot] = static_cast<int64_t>(i);
        }
    }
    return {};
}

// `token` is the pipeline compatibility token that every bind group layout in the descriptor must
// carry. CreateDefault passes the one it has just made its layouts with. This function only
// checks; the constructor reads the descriptor again.
MaybeError ValidatePipelineLayoutDescriptor(const DeviceBase* device,
                                            const WGPUPipelineLayoutDescriptor* descriptor,
                                            uint64_t token) {
    if (const WGPUPipelineLayoutPixelLocalStorage* pls = FindPixelLocalStorage(descriptor)) {
        std::vector<std::pair<uint64_t, WGPUTextureFormat>> attachments;
        for (size_t i = 0; i < pls->storageAttachmentCount; ++i) {
            const WGPUPipelineLayoutStorageAttachment& attachment = pls->storageAttachments[i];
            const Format* format = nullptr;
            // Resolving the format here reports an unknown one as an error with its index, and
            // makes the later lookup in ValidatePLSInfo valid.
            VORN_TRY_ASSIGN_CONTEXT(format, device->GetInternalFormat(attachment.format),
                                    "validating storageAttachments[%i]", i);
            VORN_INVALID_IF(!format->supportsStorageAttachment,
                            "storageAttachments[%i]'s format (%s) cannot be used with %s.", i,
                            static_cast<wgpu::TextureFormat>(attachment.format),
                            wgpu::TextureUsage::StorageAttachment);
            attachments.emplace_back(attachment.offset, attachment.format);
        }
        VORN_TRY(ValidatePLSInfo(device, pls->totalPixelLocalStorageSize, attachments));
    }
    VORN_INVALID_IF(descriptor->bindGroupLayoutCount > kMaxBindGroups,
                    "bindGroupLayoutCount (%i) is larger than the maximum allowed (%i).",
                    descriptor->bindGroupLayoutCount, kMaxBindGroups);
    // Counts are summed over all groups because the limits apply to the whole pipeline layout:
    // bind group layouts that each fit alone can exceed a limit together.
    BindingCounts counts;
    for (size_t i = 0; i < descriptor->bindGroupLayoutCount; ++i) {
        const auto* layout =
            descriptor->bindGroupLayouts != nullptr
                ? reinterpret_cast<const BindGroupLayoutBase*>(descriptor->bindGroupLayouts[i])
                : nullptr;
        // A missing array makes each entry null, and that null goes through the same validation as
        // a bad handle before the layout is read.
        VORN_TRY(device->ValidateObject(layout));
        VORN_INVALID_IF(layout->GetPipelineCompatibilityToken() != token,
                        "bindGroupLayouts[%i] (%s) is used to create a pipeline layout but it was "
                        "created as part of a pipeline's default layout.",
                        i, layout);
        AccumulateBindingCounts(&counts,
                                layout->GetInternalBindGroupLayout()->GetBindingCountInfo());
    }
    // This must follow the loop, since only the complete sum can be held against the device's
    // limits.
    VORN_TRY(ValidateBindingCounts(device->GetLimits(), counts));
    return {};
}

// Copies what the layout needs from the descriptor: references to the bind group layouts, their
// mask, and one format per storage slot. It must cope with descriptors that were never validated,
// hence the clamped counts and the bounds test on slots.
PipelineLayoutBase::PipelineLayoutBase(DeviceBase* device,
                                       const WGPUPipelineLayoutDescriptor* descriptor,
                                       Tracking tracking)
    : ApiObjectBase(device, descriptor->label) {
    // Without validation the count may be anything; the fixed array bounds it.
    const size_t count = std::min<size_t>(descriptor->bindGroupLayoutCount, kMaxBindGroups);
    for (size_t i = 0; i < count && descriptor->bindGroupLayouts != nullptr; ++i) {
        bind_group_layouts_[i] =
            reinterpret_cast<BindGroupLayoutBase*>(descriptor->bindGroupLayouts[i]);
        // The bit means that the descriptor covers this group, not that its layout is non-null:
        // without validation a null handle also sets it. The hash and the comparison below
        // therefore test the pointer too.
        mask_.set(i);
    }
    if (const WGPUPipelineLayoutPixelLocalStorage* pls = FindPixelLocalStorage(descriptor)) {
        has_pixel_local_storage_ = true;
        // One element per 4 bytes, with Undefined marking a slot that has no attachment. A total
        // of 12 gives 3 slots, and an attachment at offset 8 fills the last one. The clamp keeps
        // an unvalidated total from asking for a huge vector.
        storage_attachment_formats_.assign(
            std::min<uint64_t>(pls->totalPixelLocalStorageSize, kMaxPixelLocalStorageSize) / 4,
            WGPUTextureFormat_Undefined);
        for (size_t i = 0; i < pls->storageAttachmentCount; ++i) {
            const uint64_t slot = pls->storageAttachments[i].offset / 4;
            if (slot < storage_attachment_formats_.size()) {
                storage_attachment_formats_[slot] = pls->storageAttachments[i].format;
            }
        }
    }
    // Tracking comes last, when all the fields are filled.
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

// An error layout keeps an empty mask and no bind group layouts or storage slots.
PipelineLayoutBase::PipelineLayoutBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

PipelineLayoutBase::~PipelineLayoutBase() = default;

// AcquireRef takes over the reference that the new object starts with, so none is added.
Ref<PipelineLayoutBase> PipelineLayoutBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new PipelineLayoutBase(device, kError, label));
}

// Works in three steps: it collects one entry per binding over all stages, makes a bind group
// layout for each group from them, and builds the pipeline layout from those. Each stage must have
// a module that contains its entry point, because the metadata is read without a check.
ResultOrError<Ref<PipelineLayoutBase>> PipelineLayoutBase::CreateDefault(
    DeviceBase* device,
    const std::vector<PipelineStageInput>& stages) {
    // One token marks all bind group layouts made in this call. It also takes part in the hash and
    // the comparison of pipeline layouts.
    const uint64_t token = device->GetNextPipelineCompatibilityToken();
    // One map per group, keyed by binding number, which lets a second stage find the first one's
    // entry and yields the entries in ascending order.
    std::array<std::map<BindingNumber, WGPUBindGroupLayoutEntry>, kMaxBindGroups> entries;
    // External texture entries point at this record until their layouts are made.
    WGPUExternalTextureBindingLayout external = {};
    external.chain.sType = WGPUSType_ExternalTextureBindingLayout;

    for (const PipelineStageInput& stage : stages) {
        const EntryPointMetadata& metadata = stage.module->GetEntryPoint(stage.entryPoint);
        // The descriptor built below chains no pixel local storage struct, so a shader that needs
        // one can't be served and is refused here.
        VORN_INVALID_IF(metadata.usesPixelLocal,
                        "Implicit layouts are not supported for entry-points using `pixel_local` "
                        "blocks.");
        for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
            for (const auto& [binding, shader] : metadata.bindings[group]) {
                WGPUBindGroupLayoutEntry entry = EntryOf(binding, stage.stage, shader, &external);
                auto [stored, inserted] = entries[group].emplace(binding, entry);
                if (!inserted) {
                    // Only a binding that an earlier entry already claimed is merged. The context
                    // adds the group and binding, which MergeEntries doesn't know.
                    VORN_TRY_CONTEXT(MergeEntries(&stored->second, entry),
                                     "merging implicit bindings for @group(%u) @binding(%u).",
                                     group, binding);
                }
            }
        }
        // A texture sampled through a sampler is filterable, whichever stage comes first.
        for (const SamplerTextureUse& use : metadata.samplerTexturePairs) {
            // Keeps the group within the fixed array of maps.
            if (use.textureGroup >= kMaxBindGroups) {
                continue;
            }
            auto [stored, inserted] =
                entries[use.textureGroup].emplace(use.textureBinding, WGPUBindGroupLayoutEntry{});
            // Runs after the stage's own bindings were merged. If the vertex stage only loads a
            // texture and the fragment stage samples it, the entry starts unfilterable, merges as
            // equal, and is raised to Float here. In the reverse order it is Float already and
            // MergeEntries keeps it. Depth and integer textures are left as they are.
            if (stored->second.texture.sampleType == WGPUTextureSampleType_UnfilterableFloat) {
                stored->second.texture.sampleType = WGPUTextureSampleType_Float;
            }
        }
    }

    // These Refs keep the new layouts alive until the pipeline layout holds its own references;
    // `handles` below has only raw pointers.
    std::array<Ref<BindGroupLayoutBase>, kMaxBindGroups> bind_group_layouts;
    uint32_t layout_count = 0;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        std::vector<WGPUBindGroupLayoutEntry> group_entries;
        for (const auto& [binding, entry] : entries[group]) {
            group_entries.push_back(entry);
        }
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = group_entries.size();
        descriptor.entries = group_entries.data();
        // Merging can yield an entry set that breaks rules no single stage breaks, so the result
        // is validated like a descriptor from the application.
        if (device->IsValidationEnabled()) {
            VORN_TRY_CONTEXT(ValidateBindGroupLayoutDescriptor(device, &descriptor, false),
                             "validating %s", &descriptor);
        }
        // The descriptor points into `group_entries`, which lives for this iteration only, so the
        // layout has to be made before the iteration ends.
        VORN_TRY_ASSIGN(bind_group_layouts[group],
                        device->GetOrCreateBindGroupLayout(&descriptor, token));
        // Ends up one past the last group with bindings. With bindings in groups 0 and 2 it is 3:
        // group 1 is included with an empty layout, and the groups after 2 are left out.
        if (!group_entries.empty()) {
            layout_count = group + 1;
        }
    }

    std::array<WGPUBindGroupLayout, kMaxBindGroups> handles = {};
    for (uint32_t group = 0; group < layout_count; ++group) {
        handles[group] = reinterpret_cast<WGPUBindGroupLayout>(bind_group_layouts[group].Get());
    }
    // With no bindings in any stage the count is 0, which gives a pipeline layout without groups.
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = layout_count;
    descriptor.bindGroupLayouts = handles.data();
    // Unlike the check per group, this one runs even with validation off. It holds the combined
    // binding counts of all groups against the device's limits.
    VORN_TRY(ValidatePipelineLayoutDescriptor(device, &descriptor, token));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> layout, device->GetOrCreatePipelineLayout(&descriptor));
    return layout;
}

ObjectType PipelineLayoutBase::GetType() const {
    return ObjectType::PipelineLayout;
}

void PipelineLayoutBase::DestroyImpl() {
    Uncache();
}

// The group must have a layout, since the pointer is followed without a check; test the mask
// first. The result is borrowed from this pipeline layout.
BindGroupLayoutInternalBase* PipelineLayoutBase::GetBindGroupLayout(uint32_t group) const {
    return bind_group_layouts_[group]->GetInternalBindGroupLayout();
}

// Gives null for a group without a layout. The pointer is borrowed, so a caller that keeps it has
// to take its own reference, as PipelineBase::GetBindGroupLayout does.
BindGroupLayoutBase* PipelineLayoutBase::GetApiBindGroupLayout(uint32_t group) const {
    return bind_group_layouts_[group].Get();
}

// False also for a layout whose pixel local storage has no attachment in any slot, so this isn't a
// test for pixel local storage itself.
bool PipelineLayoutBase::HasStorageAttachments() const {
    for (WGPUTextureFormat format : storage_attachment_formats_) {
        if (format != WGPUTextureFormat_Undefined) {
            return true;
        }
    }
    return false;
}

// Counts groups from 0 upwards until the first that is unset here or differs. If groups 0 and 2
// match but group 1 doesn't, the result is 1, because a later match doesn't count after a gap.
// Layouts are compared by address.
uint32_t PipelineLayoutBase::CountLeadingSharedGroups(const PipelineLayoutBase* other) const {
    uint32_t count = 0;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask_[group] || bind_group_layouts_[group] != other->bind_group_layouts_[group]) {
            break;
        }
        ++count;
    }
    return count;
}

// Turns the count into its lowest bits: 2 shared groups set bits 0 and 1.
BindGroupMask PipelineLayoutBase::SharedGroupsMask(const PipelineLayoutBase* other) const {
    BindGroupMask mask;
    for (uint32_t group = 0; group < CountLeadingSharedGroups(other); ++group) {
        mask.set(group);
    }
    return mask;
}

// Covers the same properties as EqualForCache, so equal layouts hash alike. The mask goes in
// first, which keeps layouts apart that cover different groups.
uint64_t PipelineLayoutBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(static_cast<uint32_t>(mask_.to_ulong()));
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        // GetBindGroupLayout follows the pointer, so null has to be ruled out first. Null and
        // error layouts add nothing to the hash beyond their mask bit, and telling them apart is
        // left to EqualForCache.
        if (mask_[group] && bind_group_layouts_[group] != nullptr &&
            !bind_group_layouts_[group]->IsError()) {
            hasher.Record(GetBindGroupLayout(group)->GetContentHash());
            hasher.Record(bind_group_layouts_[group]->GetPipelineCompatibilityToken());
        }
    }
    hasher.Record(has_pixel_local_storage_);
    hasher.Record(storage_attachment_formats_);
    return hasher.GetContentHash();
}

bool PipelineLayoutBase::EqualForCache(const PipelineLayoutBase* a, const PipelineLayoutBase* b) {
    if (a->mask_ != b->mask_) {
        return false;
    }
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        // The masks are equal at this point, so testing one side is enough.
        if (!a->mask_[group]) {
            continue;
        }
        const BindGroupLayoutBase* x = a->bind_group_layouts_[group].Get();
        const BindGroupLayoutBase* y = b->bind_group_layouts_[group].Get();
        // A set mask bit can go with a null layout when validation is off. Two nulls match, while
        // one null makes the layouts differ, and neither reaches the calls below.
        if (x == nullptr || y == nullptr) {
            if (x != y) {
                return false;
            }
            continue;
        }
        // The token keeps the default layouts of different pipelines, and the application's
        // layouts, apart: otherwise one pipeline could hand out another's bind group layouts.
        if (x->GetInternalBindGroupLayout() != y->GetInternalBindGroupLayout() ||
            x->GetPipelineCompatibilityToken() != y->GetPipelineCompatibilityToken()) {
            return false;
        }
    }
    // The flag is compared as well as the formats because pixel local storage with a total size of
    // 0 has no slots and would otherwise look like a layout without any.
    return a->has_pixel_local_storage_ == b->has_pixel_local_storage_ &&
           a->storage_attachment_formats_ == b->storage_attachment_formats_;
}

}  // namespace vorn::native
