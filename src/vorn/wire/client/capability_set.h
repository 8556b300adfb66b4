// The limits and features of an adapter or a device, as the server reported them.
#ifndef SRC_VORN_WIRE_CLIENT_CAPABILITY_SET_H_
#define SRC_VORN_WIRE_CLIENT_CAPABILITY_SET_H_

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "webgpu/webgpu.h"

namespace vorn::wire::client {

class CapabilitySet {
  public:
    // Copies what the reply carried; a chained subgroup-limits record is kept too.
    void SetLimits(const WGPUSupportedLimits* limits);
    // Keeps only the features the wire carries.
    void SetFeatures(const WGPUFeatureName* features, size_t count);

    // Fills the caller's limits and its chained subgroup-limits records; false when it chains
    // anything else (the main limits are written all the same).
    bool GetLimits(WGPUSupportedLimits* limits) const;
    bool HasFeature(WGPUFeatureName feature) const;
    // The number of features; with an array, the features themselves.
    size_t EnumerateFeatures(WGPUFeatureName* features) const;

  private:
    WGPUSupportedLimits limits_ = {};
    WGPUVornExperimentalSubgroupLimits subgroupLimits_ = {};
    std::unordered_set<uint32_t> features_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_CAPABILITY_SET_H_
