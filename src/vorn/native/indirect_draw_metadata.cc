// The indirect draws of a render pass or bundle, grouped into batches for their validation.

#include "vorn/native/indirect_draw_metadata.h"

#include <algorithm>
#include <utility>

#include "vorn/native/buffer.h"
#include "vorn/native/limits.h"
#include "vorn/native/render_bundle.h"

namespace vorn::native {

namespace {

// The byte size of one indexed draw's parameters, the larger of the two kinds.
constexpr uint64_t kDrawIndexedIndirectSize = 20;
constexpr uint64_t kWorkgroupSize = 64;
constexpr uint64_t kBatchHeaderSize = 16;

// The operands are unsigned, so a limit smaller than what is taken from it would otherwise wrap to
// a huge value.
uint64_t SubtractOrZero(uint64_t a, uint64_t b) {
    return a > b ? a - b : 0;
}

}  // namespace

// A binding starts at an aligned offset at or below the batch's lowest one and must reach past the
// parameters at its highest one, so both amounts come off. A 1276-byte binding with an alignment
// of 256 leaves 1276 - 256 - 20 = 1000. A result of 0 lets only draws at equal offsets share a
// batch.
uint64_t ComputeMaxBatchOffsetRange(const CombinedLimits& limits) {
    return SubtractOrZero(SubtractOrZero(limits.v1.maxStorageBufferBindingSize,
                                         limits.v1.minStorageBufferOffsetAlignment),
                          kDrawIndexedIndirectSize);
}

uint32_t ComputeMaxDrawsPerBatch(const CombinedLimits& limits) {
    // Widened before the multiplication, which could overflow 32 bits for a large workgroup limit.
    uint64_t by_workgroups = uint64_t{limits.v1.maxComputeWorkgroupsPerDimension} * kWorkgroupSize;
    uint64_t by_binding =
        SubtractOrZero(limits.v1.maxStorageBufferBindingSize, kBatchHeaderSize) / 4;
    // The third bound keeps the cast from truncating. With 65535 workgroups and a 1276-byte
    // binding the others are 4194240 and (1276 - 16) / 4 = 315, so a batch takes 315 draws.
    return static_cast<uint32_t>(std::min({by_workgroups, by_binding, uint64_t{0xFFFFFFFF}}));
}

// --- IndirectBufferDraws -------------------------------------------------------------------------

IndirectBufferDraws::IndirectBufferDraws(BufferBase* indirect_buffer)
    : indirect_buffer_(indirect_buffer) {}
// The special members are defined here, where buffer.h is included, because the header only
// forward-declares the BufferBase that the Ref member names.
IndirectBufferDraws::~IndirectBufferDraws() = default;
IndirectBufferDraws::IndirectBufferDraws(const IndirectBufferDraws&) = default;
IndirectBufferDraws& IndirectBufferDraws::operator=(const IndirectBufferDraws&) = default;
IndirectBufferDraws::IndirectBufferDraws(IndirectBufferDraws&&) = default;
IndirectBufferDraws& IndirectBufferDraws::operator=(IndirectBufferDraws&&) = default;

void IndirectBufferDraws::AddDrawToBatches(uint32_t max_draws_per_batch,
                                           uint64_t max_batch_offset_range,
                                           const IndirectDrawEntry& entry) {
    const uint64_t offset = entry.inputOffset;
    auto position = batches_.begin();
    for (; position != batches_.end(); ++position) {
        IndirectDrawBatch& batch = *position;
        // A full batch is passed over even when the offset lies inside it, so the ranges of two
        // batches may overlap.
        if (batch.entries.size() < max_draws_per_batch) {
            if (offset >= batch.minOffset && offset <= batch.maxOffset) {
                batch.entries.push_back(entry);
                return;
            }
            // Growing downwards: the offset is below minOffset and so below maxOffset, and the
            // unsigned difference cannot wrap.
            if (offset < batch.minOffset && batch.maxOffset - offset <= max_batch_offset_range) {
                batch.minOffset = offset;
                batch.entries.push_back(entry);
                return;
            }
            if (offset > batch.maxOffset && offset - batch.minOffset <= max_batch_offset_range) {
                batch.maxOffset = offset;
                batch.entries.push_back(entry);
                return;
            }
        }
        // The new batch goes ahead of the first one that starts higher. With a range of 1000 and
        // batches at [50, 200] and [5000, 5000], offset 3000 fits neither and lands between them.
        if (offset < batch.minOffset) {
            break;
        }
    }
    batches_.insert(position, IndirectDrawBatch{offset, offset, {entry}});
}

void IndirectBufferDraws::MergeBatch(uint32_t max_draws_per_batch,
                                     uint64_t max_batch_offset_range,
                                     const IndirectDrawBatch& merged) {
    for (IndirectDrawBatch& batch : batches_) {
        uint64_t min_offset = std::min(batch.minOffset, merged.minOffset);
        uint64_t max_offset = std::max(batch.maxOffset, merged.maxOffset);
        // The merged batch moves whole or not at all. With a range of 1000, [50, 200] and [900,
        // 1040] span 990 and become [50, 1040], while [900, 1100] would span 1050 and is not taken
        // in.
        if (max_offset - min_offset <= max_batch_offset_range &&
            batch.entries.size() + merged.entries.size() <= max_draws_per_batch) {
            batch.minOffset = min_offset;
            batch.maxOffset = max_offset;
            batch.entries.insert(batch.entries.end(), merged.entries.begin(), merged.entries.end());
            return;
        }
        if (merged.minOffset < batch.minOffset) {
            break;
        }
    }
    batches_.push_back(merged);
}

// --- IndirectDrawTracker -------------------------------------------------------------------------

IndirectDrawTracker::IndirectDrawTracker(const CombinedLimits& limits)
    : max_batch_offset_range_(ComputeMaxBatchOffsetRange(limits)),
      max_draws_per_batch_(ComputeMaxDrawsPerBatch(limits)) {}

IndirectDrawTracker::~IndirectDrawTracker() = default;

IndirectDrawTracker::IndirectDrawTracker(IndirectDrawTracker&& other)
    : configs_(std::move(other.configs_)),
      merged_bundles_(std::move(other.merged_bundles_)),
      max_batch_offset_range_(other.max_batch_offset_range_),
      max_draws_per_batch_(other.max_draws_per_batch_) {
    // A moved-from container is only in some valid state, so clearing is what guarantees an empty
    // source; a bundle left in the set would be skipped by a later MergeBundle.
    other.configs_.clear();
    other.merged_bundles_.clear();
}

IndirectDrawTracker& IndirectDrawTracker::operator=(IndirectDrawTracker&& other) {
    // Without this test, a self-move would clear the tracker's own draws below.
    if (&other != this) {
        configs_ = std::move(other.configs_);
        merged_bundles_ = std::move(other.merged_bundles_);
        max_batch_offset_range_ = other.max_batch_offset_range_;
        max_draws_per_batch_ = other.max_draws_per_batch_;
        other.configs_.clear();
        other.merged_bundles_.clear();
    }
    return *this;
}

// The batches are copied, but their cmd pointers still name the same records until RemapCommands
// redirects them.
IndirectDrawTracker::IndirectDrawTracker(const IndirectDrawTracker&) = default;

void IndirectDrawTracker::Record(const IndirectDrawConfig& config, const IndirectDrawEntry& entry) {
    auto position = configs_.find(config);
    if (position == configs_.end()) {
        // The key holds a plain pointer; the Ref in the value keeps the buffer for as long as the
        // group exists.
        position = configs_.emplace(config, IndirectBufferDraws(config.indirectBuffer)).first;
    }
    position->second.AddDrawToBatches(max_draws_per_batch_, max_batch_offset_range_, entry);
}

void IndirectDrawTracker::RecordIndirectDraw(BufferBase* indirect_buffer,
                                             uint64_t indirect_offset,
                                             bool duplicate_base_vertex_instance,
                                             void* cmd) {
    // The element count is fixed at 0, so the index buffer bound at the time never splits
    // non-indexed draws into groups.
    Record({indirect_buffer, 0, duplicate_base_vertex_instance, IndirectDrawType::NonIndexed},
           {indirect_offset, cmd});
}

void IndirectDrawTracker::RecordIndexedIndirectDraw(WGPUIndexFormat index_format,
                                                    uint64_t index_buffer_size,
                                                    BufferBase* indirect_buffer,
                                                    uint64_t indirect_offset,
                                                    bool duplicate_base_vertex_instance,
                                                    void* cmd) {
    // The division below drops a partial index: 7 bytes hold 3 uint16 indices or 1 uint32 index.
    uint64_t index_size = index_format == WGPUIndexFormat_Uint16 ? 2 : 4;
    Record({indirect_buffer, index_buffer_size / index_size, duplicate_base_vertex_instance,
            IndirectDrawType::Indexed},
           {indirect_offset, cmd});
}

void IndirectDrawTracker::MergeBundle(const RenderBundleBase* bundle) {
    // A repeated bundle would add entries for the same records again, and they would be checked
    // twice.
    if (!merged_bundles_.insert(bundle).second) {
        return;
    }
    for (const auto& [config, draws] : bundle->GetIndirectDraws().GetConfigs()) {
        auto position = configs_.find(config);
        if (position == configs_.end()) {
            // A group new to this tracker is copied with its batches as the bundle formed them;
            // only a group already present goes through merging.
            configs_.emplace(config, draws);
            continue;
        }
        for (const IndirectDrawBatch& batch : draws.GetBatches()) {
            position->second.MergeBatch(max_draws_per_batch_, max_batch_offset_range_, batch);
        }
    }
}

}  // namespace vorn::native
