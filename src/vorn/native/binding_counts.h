// BindingCounts: how many resources of each kind layouts make visible to each shader stage.

#ifndef SRC_VORN_NATIVE_BINDING_COUNTS_H_
#define SRC_VORN_NATIVE_BINDING_COUNTS_H_

#include <array>
#include <cstdint>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

struct CombinedLimits;

struct PerStageBindingCounts {
    uint32_t sampledTextureCount = 0;
    uint32_t samplerCount = 0;
    uint32_t storageBufferCount = 0;
    uint32_t storageTextureCount = 0;
    uint32_t uniformBufferCount = 0;
    uint32_t externalTextureCount = 0;
};

struct BindingCounts {
    uint32_t totalCount = 0;
    uint32_t bufferCount = 0;
    /// Buffer bindings whose minimum binding size is 0: draws check their sizes.
    uint32_t unverifiedBufferCount = 0;
    uint32_t dynamicUniformBufferCount = 0;
    uint32_t dynamicStorageBufferCount = 0;
    /// Vertex, fragment and compute, in that order.
    std::array<PerStageBindingCounts, 3> perStage = {};
};

/// Adds one entry: its kind counts once in every stage of its visibility.
void IncrementBindingCounts(BindingCounts* counts, const WGPUBindGroupLayoutEntry& entry);
void AccumulateBindingCounts(BindingCounts* total, const BindingCounts& counts);
/// The first count above its limit, dynamic buffers first, then stage by stage.
MaybeError ValidateBindingCounts(const CombinedLimits& limits, const BindingCounts& counts);

/// Whether the entry's chain holds an external texture layout.
bool IsExternalTextureEntry(const WGPUBindGroupLayoutEntry& entry);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BINDING_COUNTS_H_
