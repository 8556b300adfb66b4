// The WebGPU limits: their defaults, tiers, internal caps and the validation of required limits.

#include "vorn/native/limits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "vorn/native/features.h"

namespace vorn::native {

namespace {

// X(class, field, core default, compatibility default), in the record's order.
#define VORN_LIMITS(X)                                            \
    X(Maximum, maxTextureDimension1D, 8192, 4096)                 \
    X(Maximum, maxTextureDimension2D, 8192, 4096)                 \
    X(Maximum, maxTextureDimension3D, 2048, 1024)                 \
    X(Maximum, maxTextureArrayLayers, 256, 256)                   \
    X(Maximum, maxBindGroups, 4, 4)                               \
    X(Maximum, maxBindGroupsPlusVertexBuffers, 24, 24)            \
    X(Maximum, maxBindingsPerBindGroup, 1000, 1000)               \
    X(Maximum, maxDynamicUniformBuffersPerPipelineLayout, 8, 8)   \
    X(Maximum, maxDynamicStorageBuffersPerPipelineLayout, 4, 4)   \
    X(Maximum, maxSampledTexturesPerShaderStage, 16, 16)          \
    X(Maximum, maxSamplersPerShaderStage, 16, 16)                 \
    X(Maximum, maxStorageBuffersPerShaderStage, 8, 4)             \
    X(Maximum, maxStorageTexturesPerShaderStage, 4, 4)            \
    X(Maximum, maxUniformBuffersPerShaderStage, 12, 12)           \
    X(Maximum, maxUniformBufferBindingSize, 65536, 16384)         \
    X(Maximum, maxStorageBufferBindingSize, 134217728, 134217728) \
    X(Alignment, minUniformBufferOffsetAlignment, 256, 256)       \
    X(Alignment, minStorageBufferOffsetAlignment, 256, 256)       \
    X(Maximum, maxVertexBuffers, 8, 8)                            \
    X(Maximum, maxBufferSize, 268435456, 268435456)               \
    X(Maximum, maxVertexAttributes, 16, 16)                       \
    X(Maximum, maxVertexBufferArrayStride, 2048, 2048)            \
    X(Maximum, maxInterStageShaderComponents, 60, 60)             \
    X(Maximum, maxInterStageShaderVariables, 16, 16)              \
    X(Maximum, maxColorAttachments, 8, 4)                         \
    X(Maximum, maxColorAttachmentBytesPerSample, 32, 32)          \
    X(Maximum, maxComputeWorkgroupStorageSize, 16384, 16384)      \
    X(Maximum, maxComputeInvocationsPerWorkgroup, 256, 128)       \
    X(Maximum, maxComputeWorkgroupSizeX, 256, 128)                \
    X(Maximum, maxComputeWorkgroupSizeY, 256, 128)                \
    X(Maximum, maxComputeWorkgroupSizeZ, 64, 64)                  \
    X(Maximum, maxComputeWorkgroupsPerDimension, 65535, 65535)

// Describes each WebGPU limit once, as a name, a direction, a pointer to its member and two
// defaults, and runs the work on limits as loops over these descriptions. The direction says what
// better means: a larger value for a maximum, a smaller one for an alignment. Defaults come from
// the full list, while tiering and validation walk the tier groups, so a limit added to the list
// also needs a place in a group to be tiered and validated. Tiering ends with fixed caps, which
// also keep binding sizes within the buffer size.
enum class LimitClass { Maximum, Alignment };

// One field of the record, whatever its width.
struct LimitField {
    const char* name;
    LimitClass limit_class;
    // Exactly one of the two member pointers is set, the one that matches the field's width. The
    // methods below tell the width by testing this one for null.
    uint32_t WGPULimits::*u32;
    uint64_t WGPULimits::*u64;

    // Widens to 64 bits, so callers can compare any field without knowing its width.
    uint64_t Get(const WGPULimits& limits) const {
        return u32 != nullptr ? limits.*u32 : limits.*u64;
    }
    // For a 32-bit field the upper half of `value` is dropped, so the value must fit.
    void Set(WGPULimits* limits, uint64_t value) const {
        if (u32 != nullptr) {
            limits->*u32 = static_cast<uint32_t>(value);
        } else {
            limits->*u64 = value;
        }
    }
    // The marker depends on the width: 4294967295 means undefined in a 32-bit field but is an
    // ordinary value in a 64-bit one. Compare a value only with the marker of its own field.
    uint64_t Undefined() const {
        return u32 != nullptr ? WGPU_LIMIT_U32_UNDEFINED : WGPU_LIMIT_U64_UNDEFINED;
    }
    // Whether `a` is better than `b`.
    bool Better(uint64_t a, uint64_t b) const {
        // Strict, so equal values are not better. ApplyLimitTiers relies on this to accept a tier
        // that matches a limit exactly.
        return limit_class == LimitClass::Maximum ? a > b : a < b;
    }
};

// Picks the pointer to fill by the size of the member's type. It has to be `if constexpr`: the
// branch not taken would assign a pointer of the wrong type and must not be compiled.
template <typename T>
constexpr LimitField MakeField(const char* name, LimitClass limit_class, T WGPULimits::*member) {
    if constexpr (sizeof(T) == 4) {
        return {name, limit_class, member, nullptr};
    } else {
        return {name, limit_class, nullptr, member};
    }
}

#define VORN_LIMIT_FIELD(limit_class, field, core, compatibility) \
    constexpr LimitField k_##field = MakeField(#field, LimitClass::limit_class, &WGPULimits::field);
// Gives one constant per limit, such as `k_maxBindGroups`, whose name text ends up in validation
// errors.
VORN_LIMITS(VORN_LIMIT_FIELD)
#undef VORN_LIMIT_FIELD

// A group of fields that are tiered together, with its tiers, lowest first: tiers[t][i] is
// member i's value in tier t.
struct TierGroup {
    // Each row of `tiers` needs a value for every member, in the same order: ApplyLimitTiers
    // indexes rows without a bounds check.
    std::vector<LimitField> members;
    std::vector<std::vector<uint64_t>> tiers;
};

// The groups in the order in which tiering and validation visit them.
const std::vector<TierGroup>& TierGroups() {
    // Built once, on the first call. In the groups of several members the lowest tier equals the
    // compatibility defaults and the next one the core defaults; keep them in step with the list
    // above. Within a group no value may get worse from one tier to the next, though it may
    // repeat, as 32 does for the bytes per sample.
    static const std::vector<TierGroup> groups = {
        {{k_maxComputeWorkgroupStorageSize}, {{16384}, {32768}, {49152}, {65536}}},
        {{k_maxComputeInvocationsPerWorkgroup, k_maxComputeWorkgroupSizeX,
          k_maxComputeWorkgroupSizeY, k_maxComputeWorkgroupSizeZ,
          k_maxComputeWorkgroupsPerDimension},
         {{128, 128, 128, 64, 65535}, {256, 256, 256, 64, 65535}, {1024, 1024, 1024, 64, 65535}}},
        {{k_maxStorageBufferBindingSize}, {{134217728}, {1073741824}, {2147483644}, {4294967292}}},
        {{k_maxBufferSize}, {{268435456}, {1073741824}, {2147483648}, {4294967296}}},
        {{k_maxDynamicUniformBuffersPerPipelineLayout, k_maxDynamicStorageBuffersPerPipelineLayout,
          k_maxSampledTexturesPerShaderStage, k_maxSamplersPerShaderStage,
          k_maxStorageBuffersPerShaderStage, k_maxStorageTexturesPerShaderStage,
          k_maxUniformBuffersPerShaderStage},
         {{8, 4, 16, 16, 4, 4, 12}, {8, 4, 16, 16, 8, 4, 12}, {10, 8, 16, 16, 8, 8, 12}}},
        {{k_maxColorAttachmentBytesPerSample}, {{32}, {32}, {64}}},
        {{k_maxTextureDimension1D, k_maxTextureDimension2D, k_maxTextureDimension3D,
          k_maxTextureArrayLayers, k_maxBindGroups, k_maxBindGroupsPlusVertexBuffers,
          k_maxBindingsPerBindGroup, k_maxUniformBufferBindingSize,
          k_minUniformBufferOffsetAlignment, k_minStorageBufferOffsetAlignment, k_maxVertexBuffers,
          k_maxVertexAttributes, k_maxVertexBufferArrayStride, k_maxInterStageShaderComponents,
          k_maxInterStageShaderVariables, k_maxColorAttachments},
         {{4096, 4096, 1024, 256, 4, 24, 1000, 16384, 256, 256, 8, 16, 2048, 60, 16, 4},
          {8192, 8192, 2048, 256, 4, 24, 1000, 65536, 256, 256, 8, 16, 2048, 60, 16, 8},
          {8192, 8192, 2048, 256, 4, 24, 1000, 65536, 256, 256, 8, 16, 2048, 60, 16, 8}}},
    };
    return groups;
}

// Every field, with its defaults.
struct LimitDefault {
    LimitField field;
    uint64_t core;
    uint64_t compatibility;
};

// Expands the same list as the constants, so no limit can lack its defaults.
constexpr LimitDefault kLimitDefaults[] = {
#define VORN_LIMIT_DEFAULT(limit_class, field, core, compatibility) \
    {k_##field, core, compatibility},
    VORN_LIMITS(VORN_LIMIT_DEFAULT)
#undef VORN_LIMIT_DEFAULT
};

}  // namespace

// Everything starts as undefined, which later reads as nothing asked for.
CombinedLimits::CombinedLimits() : v1(UndefinedLimits()) {
    experimentalSubgroupLimits = {};
    experimentalSubgroupLimits.chain.next = nullptr;
    experimentalSubgroupLimits.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    // The zeroing above would leave 0, which is a value and not the undefined marker.
    experimentalSubgroupLimits.minSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
    experimentalSubgroupLimits.maxSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
}

WGPULimits UndefinedLimits() {
    // Left uninitialised, as the loop writes each listed field. A member missing from the list
    // would keep an indeterminate value.
    WGPULimits limits;
    for (const LimitDefault& entry : kLimitDefaults) {
        entry.field.Set(&limits, entry.field.Undefined());
    }
    return limits;
}

// Any level other than Core gets the compatibility values.
void GetDefaultLimits(WGPULimits* limits, FeatureLevel level) {
    for (const LimitDefault& entry : kLimitDefaults) {
        entry.field.Set(limits, level == FeatureLevel::Core ? entry.core : entry.compatibility);
    }
}

// Starts from the defaults and takes a required value only where it is better. For Core, a
// required `maxBindGroups` of 2 leaves 4, while a required uniform offset alignment of 64 replaces
// 256.
WGPULimits ReifyDefaultLimits(const WGPULimits& required, FeatureLevel level) {
    WGPULimits limits;
    GetDefaultLimits(&limits, level);
    for (const LimitDefault& entry : kLimitDefaults) {
        uint64_t value = entry.field.Get(required);
        // The marker must be ruled out first: it is the largest value of its width, so for a
        // maximum it would count as better than any default.
        if (value != entry.field.Undefined() &&
            entry.field.Better(value, entry.field.Get(limits))) {
            entry.field.Set(&limits, value);
        }
    }
    return limits;
}

// Lowers each group to the highest tier whose every value the limits reach. With 1024 invocations
// and sizes of 1024, 512 and 64, the top tier fails at the 512, and the group ends at 256, 256,
// 256 and 64.
WGPULimits ApplyLimitTiers(WGPULimits limits) {
    for (const TierGroup& group : TierGroups()) {
        size_t tier = group.tiers.size() - 1;
        size_t member = 0;
        while (member < group.members.size()) {
            const LimitField& field = group.members[member];
            uint64_t tier_value = group.tiers[tier][member];
            if (field.Better(tier_value, field.Get(limits))) {
                // Not even the lowest tier is reached, so the group is left here, and this member
                // and those after it keep their own values.
                if (tier == 0) {
                    break;
                }
                --tier;
                // One member that falls short moves the whole group down. Starting over rewrites
                // the members that already got the higher tier's values.
                member = 0;
                continue;
            }
            field.Set(&limits, tier_value);
            ++member;
        }
    }
    // Comes after the tiers because groups are tiered apart from each other: a storage binding
    // size of 2147483644 may meet a buffer size of 1073741824, and is then cut to the latter.
    NormalizeLimits(&limits);
    return limits;
}

void NormalizeLimits(WGPULimits* limits) {
    auto cap = [](auto& value, auto cap_value) {
        using T = std::remove_reference_t<decltype(value)>;
        // `std::min` needs both arguments of one type, so the cap is converted to the field's.
        value = std::min(value, static_cast<T>(cap_value));
    };
    cap(limits->maxVertexBufferArrayStride, 2048);
    cap(limits->maxColorAttachments, 8);
    cap(limits->maxBindGroups, 4);
    cap(limits->maxBindGroupsPlusVertexBuffers, 24);
    cap(limits->maxVertexAttributes, 16);
    cap(limits->maxVertexBuffers, 8);
    cap(limits->maxInterStageShaderComponents, 60);
    cap(limits->maxSampledTexturesPerShaderStage, 16);
    cap(limits->maxSamplersPerShaderStage, 16);
    cap(limits->maxStorageBuffersPerShaderStage, 8);
    cap(limits->maxStorageTexturesPerShaderStage, 8);
    cap(limits->maxUniformBuffersPerShaderStage, 12);
    cap(limits->maxStorageBufferBindingSize, limits->maxBufferSize);
    cap(limits->maxUniformBufferBindingSize, limits->maxBufferSize);
}

// Stops at the first limit that fails, in the order of the groups, so one error is reported even
// when several limits are out of range.
MaybeError ValidateLimits(const WGPULimits& supported, const WGPULimits& required) {
    for (const TierGroup& group : TierGroups()) {
        for (const LimitField& field : group.members) {
            uint64_t wanted = field.Get(required);
            uint64_t available = field.Get(supported);
            // An undefined limit asks for nothing. Compared as a number, the marker would exceed
            // nearly any supported maximum.
            if (wanted == field.Undefined()) {
                continue;
            }
            std::unique_ptr<ErrorData> error;
            // A value equal to the supported one passes in both directions. An alignment must also
            // be a power of two: with 64 supported, 32 is too low, 96 is not a power of two, and
            // 128 passes.
            if (field.limit_class == LimitClass::Maximum) {
                if (wanted > available) {
                    error = VORN_VALIDATION_ERROR(
                        "Required limit (%u) is greater than the supported limit (%u).", wanted,
                        available);
                }
            } else if (wanted < available) {
                error = VORN_VALIDATION_ERROR(
                    "Required limit (%u) is lower than the supported limit (%u).", wanted,
                    available);
            } else if (!std::has_single_bit(wanted)) {
                error = VORN_VALIDATION_ERROR("Required limit (%u) is not a power of two.", wanted);
            }
            if (error != nullptr) {
                // The messages above give only the numbers; this adds which limit they belong to.
                error->AppendContext(absl::StrFormat("validating %s", field.name));
                return error;
            }
        }
    }
    return {};
}

// Filled by position with values that are easily swapped unnoticed, so the order here must follow
// that of the struct's members.
LimitsForCompilationRequest LimitsForCompilationRequest::Create(const WGPULimits& limits) {
    return {limits.maxComputeWorkgroupSizeX, limits.maxComputeWorkgroupSizeY,
            limits.maxComputeWorkgroupSizeZ, limits.maxComputeInvocationsPerWorkgroup,
            limits.maxComputeWorkgroupStorageSize};
}

}  // namespace vorn::native
