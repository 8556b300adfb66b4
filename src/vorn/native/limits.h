// The WebGPU limits: their defaults, tiers, internal caps and the validation of required limits.

#ifndef SRC_VORN_NATIVE_LIMITS_H_
#define SRC_VORN_NATIVE_LIMITS_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

enum class FeatureLevel : uint32_t;

/// What a physical device and a device hold: the standard limits, then the experimental subgroup
/// limits as a chained output structure.
struct CombinedLimits {
    CombinedLimits();

    WGPULimits v1;
    WGPUVornExperimentalSubgroupLimits experimentalSubgroupLimits;
};

/// A limits record with every field undefined.
WGPULimits UndefinedLimits();

/// Every field at the default of the feature level.
void GetDefaultLimits(WGPULimits* limits, FeatureLevel level);

/// The limits a device gets for required limits: per field the better of the required value and
/// the level's default; an undefined value takes the default.
WGPULimits ReifyDefaultLimits(const WGPULimits& required, FeatureLevel level);

/// The limits lowered, group by group, to the highest tier that every member of the group
/// reaches, then normalised.
WGPULimits ApplyLimitTiers(WGPULimits limits);

/// Applies the internal caps that keep fixed-size arrays elsewhere in bounds.
void NormalizeLimits(WGPULimits* limits);

/// Whether every required value is within what is supported; the first field that is not fails
/// with a validation error naming it.
MaybeError ValidateLimits(const WGPULimits& supported, const WGPULimits& required);

/// The limits that change the code generated for a shader, as compilation requests record them.
struct LimitsForCompilationRequest {
    static LimitsForCompilationRequest Create(const WGPULimits& limits);

    uint32_t maxComputeWorkgroupSizeX;
    uint32_t maxComputeWorkgroupSizeY;
    uint32_t maxComputeWorkgroupSizeZ;
    uint32_t maxComputeInvocationsPerWorkgroup;
    uint32_t maxComputeWorkgroupStorageSize;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_LIMITS_H_
