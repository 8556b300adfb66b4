// The indirect draws of a render pass or bundle, grouped into batches for their validation.

#ifndef SRC_VORN_NATIVE_INDIRECT_DRAW_METADATA_H_
#define SRC_VORN_NATIVE_INDIRECT_DRAW_METADATA_H_

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "webgpu/webgpu.h"

// Indirect draws read their parameters from a buffer when the GPU runs them. When they must be
// checked or rewritten first, the encoder records the draw without its buffer and hands it to
// its `IndirectDrawTracker`, which groups the draws by indirect buffer and by what changes their
// validation, and packs each group into batches whose offsets are close enough for one
// storage-buffer binding. When the pass ends, the indirect draw validation turns each batch into
// one compute dispatch and points the recorded draws at the validated parameters.

namespace vorn::native {

class BufferBase;
class RenderBundleBase;
struct CombinedLimits;

enum class IndirectDrawType : uint32_t {
    NonIndexed = 0,
    Indexed = 1,
};

/// What draws of one group share.
struct IndirectDrawConfig {
    BufferBase* indirectBuffer;
    /// 0 for non-indexed draws; else the bound index buffer's size over the index size.
    uint64_t numIndexBufferElements;
    /// The first vertex (or base vertex) and first instance go ahead of the parameters.
    bool duplicateBaseVertexInstance;
    IndirectDrawType drawType;

    bool operator==(const IndirectDrawConfig&) const = default;
    bool operator<(const IndirectDrawConfig& other) const {
        return std::tie(indirectBuffer, numIndexBufferElements, duplicateBaseVertexInstance,
                        drawType) < std::tie(other.indirectBuffer, other.numIndexBufferElements,
                                             other.duplicateBaseVertexInstance, other.drawType);
    }
};

/// One draw: where its parameters are, and its record (a `DrawIndirectCmd` or
/// `DrawIndexedIndirectCmd`), whose buffer and offset the validation sets.
struct IndirectDrawEntry {
    uint64_t inputOffset;
    void* cmd;
};

/// Draws whose offsets lie in [minOffset, maxOffset], in recording order.
struct IndirectDrawBatch {
    uint64_t minOffset;
    uint64_t maxOffset;
    std::vector<IndirectDrawEntry> entries;
};

/// The draws of one group; holds the indirect buffer until the pass is validated.
class IndirectBufferDraws {
  public:
    explicit IndirectBufferDraws(BufferBase* indirect_buffer);
    ~IndirectBufferDraws();
    IndirectBufferDraws(const IndirectBufferDraws&);
    IndirectBufferDraws& operator=(const IndirectBufferDraws&);
    IndirectBufferDraws(IndirectBufferDraws&&);
    IndirectBufferDraws& operator=(IndirectBufferDraws&&);

    /// Adds the draw to the first batch, in list order, that can take it, or to a new one.
    void AddDrawToBatches(uint32_t max_draws_per_batch,
                          uint64_t max_batch_offset_range,
                          const IndirectDrawEntry& entry);
    /// Merges a bundle's batch into one batch of the list, or appends a copy of it.
    void MergeBatch(uint32_t max_draws_per_batch,
                    uint64_t max_batch_offset_range,
                    const IndirectDrawBatch& batch);

    BufferBase* GetIndirectBuffer() const { return indirect_buffer_.Get(); }
    const std::vector<IndirectDrawBatch>& GetBatches() const { return batches_; }
    std::vector<IndirectDrawBatch>& GetBatches() { return batches_; }

  private:
    Ref<BufferBase> indirect_buffer_;
    std::vector<IndirectDrawBatch> batches_;
};

class IndirectDrawTracker {
  public:
    explicit IndirectDrawTracker(const CombinedLimits& limits);
    ~IndirectDrawTracker();
    /// The source is left empty, with the same limits.
    IndirectDrawTracker(IndirectDrawTracker&& other);
    IndirectDrawTracker& operator=(IndirectDrawTracker&& other);
    IndirectDrawTracker(const IndirectDrawTracker&);

    void RecordIndirectDraw(BufferBase* indirect_buffer,
                            uint64_t indirect_offset,
                            bool duplicate_base_vertex_instance,
                            void* cmd);
    void RecordIndexedIndirectDraw(WGPUIndexFormat index_format,
                                   uint64_t index_buffer_size,
                                   BufferBase* indirect_buffer,
                                   uint64_t indirect_offset,
                                   bool duplicate_base_vertex_instance,
                                   void* cmd);
    /// Takes over the draws of a bundle, once per bundle.
    void MergeBundle(const RenderBundleBase* bundle);

    /// Points every entry at the record that `remap` gives for its record; the draws of a bundle
    /// copied for one pass then reach that copy's records.
    template <typename F>
    void RemapCommands(F&& remap) {
        for (auto& [config, draws] : configs_) {
            for (IndirectDrawBatch& batch : draws.GetBatches()) {
                for (IndirectDrawEntry& entry : batch.entries) {
                    entry.cmd = remap(entry.cmd);
                }
            }
        }
    }

    const std::map<IndirectDrawConfig, IndirectBufferDraws>& GetConfigs() const { return configs_; }
    bool IsEmpty() const { return configs_.empty(); }
    uint64_t GetMaxBatchOffsetRange() const { return max_batch_offset_range_; }
    uint32_t GetMaxDrawsPerBatch() const { return max_draws_per_batch_; }

  private:
    void Record(const IndirectDrawConfig& config, const IndirectDrawEntry& entry);

    std::map<IndirectDrawConfig, IndirectBufferDraws> configs_;
    std::set<const RenderBundleBase*> merged_bundles_;
    uint64_t max_batch_offset_range_;
    uint32_t max_draws_per_batch_;
};

/// The largest span of offsets in one batch: what one storage binding of the indirect buffer
/// covers, less its alignment and one indexed draw's 20 bytes.
uint64_t ComputeMaxBatchOffsetRange(const CombinedLimits& limits);
/// One invocation per draw in workgroups of 64, and a 16-byte header and one u32 per draw in a
/// batch's storage record.
uint32_t ComputeMaxDrawsPerBatch(const CombinedLimits& limits);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_INDIRECT_DRAW_METADATA_H_
