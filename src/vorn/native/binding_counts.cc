// BindingCounts: how many resources of each kind layouts make visible to each shader stage.

#include "vorn/native/binding_counts.h"

#include "vorn/native/binding_info.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/formatters.h"
#include "vorn/native/limits.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Tallies bind group layout entries by kind and shader stage, then checks the tallies against
// device limits. Each entry goes through `IncrementBindingCounts`, which picks one per-stage
// counter and bumps it for the stages that see the entry. `AccumulateBindingCounts` sums the
// tallies of several layouts, and `ValidateBindingCounts` reads the finished sum, so it has to run
// after the adding is done. All of them index `perStage` by the same stage number, which is also
// the bit position in the visibility mask and the index into these names.
constexpr const char* kStageNames[] = {"Vertex", "Fragment", "Compute"};

}  // namespace

// `WGPUBindGroupLayoutEntry` has no member of its own for external textures, so the kind shows
// only as a struct of this type in the entry's chain.
bool IsExternalTextureEntry(const WGPUBindGroupLayoutEntry& entry) {
    return FindChainedStruct<WGPUChainedStruct>(entry.nextInChain,
                                                WGPUSType_ExternalTextureBindingLayout) != nullptr;
}

// The kind is the first member whose type is not Undefined, tested as buffer, sampler, texture,
// storage texture and then the chain. `field` is a pointer to member: it remembers which per-stage
// counter to raise, so that one loop at the end serves all kinds. The counters only grow, so
// `counts` must start from zero or from a tally meant to be extended.
void IncrementBindingCounts(BindingCounts* counts, const WGPUBindGroupLayoutEntry& entry) {
    ++counts->totalCount;
    uint32_t PerStageBindingCounts::*field = nullptr;
    if (entry.buffer.type != WGPUBufferBindingType_Undefined) {
        ++counts->bufferCount;
        if (entry.buffer.minBindingSize == 0) {
            ++counts->unverifiedBufferCount;
        }
        // Any defined type other than Uniform lands in the storage branch. That covers read-only
        // storage and `kInternalStorageBufferBinding` as well. Dynamic offsets are counted once
        // per entry, however many stages see it, because their limits apply to the pipeline layout
        // and not to a stage.
        if (entry.buffer.type == WGPUBufferBindingType_Uniform) {
            field = &PerStageBindingCounts::uniformBufferCount;
            counts->dynamicUniformBufferCount += entry.buffer.hasDynamicOffset ? 1 : 0;
        } else {
            field = &PerStageBindingCounts::storageBufferCount;
            counts->dynamicStorageBufferCount += entry.buffer.hasDynamicOffset ? 1 : 0;
        }
    } else if (entry.sampler.type != WGPUSamplerBindingType_Undefined) {
        field = &PerStageBindingCounts::samplerCount;
    } else if (entry.texture.sampleType != WGPUTextureSampleType_Undefined) {
        field = &PerStageBindingCounts::sampledTextureCount;
    } else if (entry.storageTexture.access != WGPUStorageTextureAccess_Undefined) {
        field = &PerStageBindingCounts::storageTextureCount;
    } else if (IsExternalTextureEntry(entry)) {
        field = &PerStageBindingCounts::externalTextureCount;
    }
    // An entry of no recognised kind has already raised `totalCount` but touches no per-stage
    // counter. Dereferencing the null member pointer below would be undefined.
    if (field == nullptr) {
        return;
    }
    for (uint32_t stage = 0; stage < 3; ++stage) {
        // Vertex, fragment and compute are bits 1, 2 and 4 of the visibility. A sampler with
        // visibility 3 raises `samplerCount` for stages 0 and 1 and leaves stage 2 alone; with
        // visibility 0 it raises none.
        if ((entry.visibility & (1u << stage)) != 0) {
            ++(counts->perStage[stage].*field);
        }
    }
}

// Adds field by field and checks no limit. A counter added to either struct needs its own line
// here, or it is lost when layouts are combined.
void AccumulateBindingCounts(BindingCounts* total, const BindingCounts& counts) {
    total->totalCount += counts.totalCount;
    total->bufferCount += counts.bufferCount;
    total->unverifiedBufferCount += counts.unverifiedBufferCount;
    total->dynamicUniformBufferCount += counts.dynamicUniformBufferCount;
    total->dynamicStorageBufferCount += counts.dynamicStorageBufferCount;
    for (size_t stage = 0; stage < 3; ++stage) {
        PerStageBindingCounts& into = total->perStage[stage];
        const PerStageBindingCounts& from = counts.perStage[stage];
        into.sampledTextureCount += from.sampledTextureCount;
        into.samplerCount += from.samplerCount;
        into.storageBufferCount += from.storageBufferCount;
        into.storageTextureCount += from.storageTextureCount;
        into.uniformBufferCount += from.uniformBufferCount;
        into.externalTextureCount += from.externalTextureCount;
    }
}

// Returns at the first exceeded limit, so the order of the checks decides which message the user
// sees. A count equal to its limit passes.
MaybeError ValidateBindingCounts(const CombinedLimits& combined, const BindingCounts& counts) {
    const auto& limits = combined.v1;
    VORN_INVALID_IF(
        counts.dynamicUniformBufferCount > limits.maxDynamicUniformBuffersPerPipelineLayout,
        "The number of dynamic uniform buffers (%u) exceeds the maximum per-pipeline-layout limit "
        "(%u).",
        counts.dynamicUniformBufferCount, limits.maxDynamicUniformBuffersPerPipelineLayout);
    VORN_INVALID_IF(
        counts.dynamicStorageBufferCount > limits.maxDynamicStorageBuffersPerPipelineLayout,
        "The number of dynamic storage buffers (%u) exceeds the maximum per-pipeline-layout limit "
        "(%u).",
        counts.dynamicStorageBufferCount, limits.maxDynamicStorageBuffersPerPipelineLayout);
    for (size_t stage = 0; stage < 3; ++stage) {
        const PerStageBindingCounts& count = counts.perStage[stage];
        const char* name = kStageNames[stage];
        const uint32_t sampled = limits.maxSampledTexturesPerShaderStage;
        const uint32_t external = count.externalTextureCount;
        VORN_INVALID_IF(count.sampledTextureCount > sampled,
                        "The number of sampled textures (%u) in the %s stage exceeds the maximum "
                        "per-stage limit (%u).",
                        count.sampledTextureCount, name, sampled);
        // One external texture is charged as four sampled textures. With a limit of 16, four
        // external textures pass here and five fail. The next check adds both kinds: 9 sampled and
        // 2 external textures each pass alone, but 9 + 4 * 2 = 17 fails.
        VORN_INVALID_IF(external > sampled / 4,
                        "The number of external textures (%u) in the %s stage exceeds the maximum "
                        "per-stage limit (%u).",
                        external, name, sampled / 4);
        // In 64 bits, so that no count wraps below its limit.
        VORN_INVALID_IF(uint64_t{count.sampledTextureCount} + 4 * uint64_t{external} > sampled,
                        "The combination of sampled textures (%u) and external textures (%u) in "
                        "the %s stage exceeds the maximum per-stage limit (%u).",
                        count.sampledTextureCount, external, name, sampled);
        VORN_INVALID_IF(count.samplerCount > limits.maxSamplersPerShaderStage,
                        "The number of samplers (%u) in the %s stage exceeds the maximum per-stage "
                        "limit (%u).",
                        count.samplerCount, name, limits.maxSamplersPerShaderStage);
        // Each external texture also takes one sampler from the stage's budget, so 15 samplers and
        // 2 external textures exceed a limit of 16.
        VORN_INVALID_IF(uint64_t{count.samplerCount} + external > limits.maxSamplersPerShaderStage,
                        "The combination of samplers (%u) and external textures (%u) in the %s "
                        "stage exceeds the maximum per-stage limit (%u).",
                        count.samplerCount, external, name, limits.maxSamplersPerShaderStage);
        VORN_INVALID_IF(count.storageBufferCount > limits.maxStorageBuffersPerShaderStage,
                        "The number of storage buffers (%u) in the %s stage exceeds the maximum "
                        "per-stage limit (%u).",
                        count.storageBufferCount, name, limits.maxStorageBuffersPerShaderStage);
        VORN_INVALID_IF(count.storageTextureCount > limits.maxStorageTexturesPerShaderStage,
                        "The number of storage textures (%u) in the %s stage exceeds the maximum "
                        "per-stage limit (%u).",
                        count.storageTextureCount, name, limits.maxStorageTexturesPerShaderStage);
        VORN_INVALID_IF(count.uniformBufferCount > limits.maxUniformBuffersPerShaderStage,
                        "The number of uniform buffers (%u) in the %s stage exceeds the maximum "
                        "per-stage limit (%u).",
                        count.uniformBufferCount, name, limits.maxUniformBuffersPerShaderStage);
        // An external texture is charged one uniform buffer too, which matches the `params`
        // binding of `ExternalTextureBindingExpansion`.
        VORN_INVALID_IF(
            uint64_t{count.uniformBufferCount} + external > limits.maxUniformBuffersPerShaderStage,
            "The combination of uniform buffers (%u) and external textures (%u) in the %s stage "
            "exceeds the maximum per-stage limit (%u).",
            count.uniformBufferCount, external, name, limits.maxUniformBuffersPerShaderStage);
    }
    return {};
}

}  // namespace vorn::native
