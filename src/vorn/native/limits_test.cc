// Tests of limits: defaults, tiers, reification and the validation of required limits.

#include "vorn/native/limits.h"

#include "gtest/gtest.h"
#include "vorn/native/features.h"

namespace vorn::native {
namespace {

// Checks the limits functions against literal expected values, with the core defaults as the usual
// starting record. Tier cases change a core record through a callback, pass it to ApplyLimitTiers
// and hand the result to a second callback. Validation cases fill in an otherwise undefined
// record, which ValidateLimits compares with core limits that have one field raised. Each test
// builds its own records, so no state passes from one test to another.
WGPULimits Core() {
    WGPULimits limits;
    GetDefaultLimits(&limits, FeatureLevel::Core);
    return limits;
}

// Field by field: the record has padding.
bool Equal(const WGPULimits& a, const WGPULimits& b) {
    // A field missing from this chain would let two differing records count as equal, so a limit
    // added to WGPULimits has to be added here too. The reification test relies on this for its
    // claim that undefined limits give exactly the defaults.
    return a.maxTextureDimension1D == b.maxTextureDimension1D &&
           a.maxTextureDimension2D == b.maxTextureDimension2D &&
           a.maxTextureDimension3D == b.maxTextureDimension3D &&
           a.maxTextureArrayLayers == b.maxTextureArrayLayers &&
           a.maxBindGroups == b.maxBindGroups &&
           a.maxBindGroupsPlusVertexBuffers == b.maxBindGroupsPlusVertexBuffers &&
           a.maxBindingsPerBindGroup == b.maxBindingsPerBindGroup &&
           a.maxDynamicUniformBuffersPerPipelineLayout ==
               b.maxDynamicUniformBuffersPerPipelineLayout &&
           a.maxDynamicStorageBuffersPerPipelineLayout ==
               b.maxDynamicStorageBuffersPerPipelineLayout &&
           a.maxSampledTexturesPerShaderStage == b.maxSampledTexturesPerShaderStage &&
           a.maxSamplersPerShaderStage == b.maxSamplersPerShaderStage &&
           a.maxStorageBuffersPerShaderStage == b.maxStorageBuffersPerShaderStage &&
           a.maxStorageTexturesPerShaderStage == b.maxStorageTexturesPerShaderStage &&
           a.maxUniformBuffersPerShaderStage == b.maxUniformBuffersPerShaderStage &&
           a.maxUniformBufferBindingSize == b.maxUniformBufferBindingSize &&
           a.maxStorageBufferBindingSize == b.maxStorageBufferBindingSize &&
           a.minUniformBufferOffsetAlignment == b.minUniformBufferOffsetAlignment &&
           a.minStorageBufferOffsetAlignment == b.minStorageBufferOffsetAlignment &&
           a.maxVertexBuffers == b.maxVertexBuffers && a.maxBufferSize == b.maxBufferSize &&
           a.maxVertexAttributes == b.maxVertexAttributes &&
           a.maxVertexBufferArrayStride == b.maxVertexBufferArrayStride &&
           a.maxInterStageShaderComponents == b.maxInterStageShaderComponents &&
           a.maxInterStageShaderVariables == b.maxInterStageShaderVariables &&
           a.maxColorAttachments == b.maxColorAttachments &&
           a.maxColorAttachmentBytesPerSample == b.maxColorAttachmentBytesPerSample &&
           a.maxComputeWorkgroupStorageSize == b.maxComputeWorkgroupStorageSize &&
           a.maxComputeInvocationsPerWorkgroup == b.maxComputeInvocationsPerWorkgroup &&
           a.maxComputeWorkgroupSizeX == b.maxComputeWorkgroupSizeX &&
           a.maxComputeWorkgroupSizeY == b.maxComputeWorkgroupSizeY &&
           a.maxComputeWorkgroupSizeZ == b.maxComputeWorkgroupSizeZ &&
           a.maxComputeWorkgroupsPerDimension == b.maxComputeWorkgroupsPerDimension;
}

// The two levels are checked on fields where compatibility is lower, such as 4096 against 8192 for
// 2D textures and 16384 against 65536 bytes for uniform bindings.
TEST(Limits, DefaultsOfBothFeatureLevels) {
    WGPULimits core = Core();
    EXPECT_EQ(core.maxTextureDimension2D, 8192u);
    EXPECT_EQ(core.maxStorageBuffersPerShaderStage, 8u);
    EXPECT_EQ(core.maxUniformBufferBindingSize, 65536u);
    EXPECT_EQ(core.maxBufferSize, 268435456u);
    EXPECT_EQ(core.minUniformBufferOffsetAlignment, 256u);
    EXPECT_EQ(core.maxComputeWorkgroupsPerDimension, 65535u);
    // The record starts uninitialised, so GetDefaultLimits has to write a field before it can be
    // read here.
    WGPULimits compatibility;
    GetDefaultLimits(&compatibility, FeatureLevel::Compatibility);
    EXPECT_EQ(compatibility.maxTextureDimension2D, 4096u);
    EXPECT_EQ(compatibility.maxStorageBuffersPerShaderStage, 4u);
    EXPECT_EQ(compatibility.maxUniformBufferBindingSize, 16384u);
    EXPECT_EQ(compatibility.maxColorAttachments, 4u);
    EXPECT_EQ(compatibility.maxComputeInvocationsPerWorkgroup, 128u);
}

TEST(Limits, ReifyingTakesTheBetterOfRequiredAndDefault) {
    WGPULimits required = UndefinedLimits();
    EXPECT_TRUE(Equal(ReifyDefaultLimits(required, FeatureLevel::Core), Core()))
        << "all undefined gives the defaults";
    // The argument must come through the call unchanged: the undefined markers are still in place,
    // and the same record is reused below with only four fields set.
    EXPECT_EQ(required.maxBufferSize, WGPU_LIMIT_U64_UNDEFINED);
    EXPECT_EQ(required.maxBindGroups, WGPU_LIMIT_U32_UNDEFINED);
    // A maximum is better when higher: 2 bind groups lose to the default of 4, while 16384 beats
    // the default of 8192 and is kept.
    required.maxBindGroups = 2;
    required.maxTextureDimension2D = 16384;
    // An alignment is better when lower, so the comparison turns round: 512 loses to the default
    // of 256, while 64 is finer than the default and is kept.
    required.minUniformBufferOffsetAlignment = 512;
    required.minStorageBufferOffsetAlignment = 64;
    WGPULimits reified = ReifyDefaultLimits(required, FeatureLevel::Core);
    EXPECT_EQ(reified.maxBindGroups, 4u);
    EXPECT_EQ(reified.maxTextureDimension2D, 16384u);
    EXPECT_EQ(reified.minUniformBufferOffsetAlignment, 256u);
    EXPECT_EQ(reified.minStorageBufferOffsetAlignment, 64u);
}

// One tier scenario. The callbacks are plain function pointers, so only lambdas without captures
// convert to them. The name becomes part of the test's name, so it must be unique in the suite and
// hold only characters that GoogleTest accepts there.
struct TierCase {
    const char* name;
    void (*setup)(WGPULimits*);
    void (*check)(const WGPULimits&);
};

class LimitTiers : public testing::TestWithParam<TierCase> {};

TEST_P(LimitTiers, LowerEachGroupToTheTierAllItsMembersReach) {
    WGPULimits limits = Core();
    // The setup changes a few fields of a core record; the others keep their defaults and still
    // count when their group is matched to a tier.
    GetParam().setup(&limits);
    GetParam().check(ApplyLimitTiers(limits));
}

// The first two cases show both ends of a single value: 40000 falls between tiers and drops to
// 32768, while 10000 is below the lowest tier and stays as it is, since tiers lower a limit and do
// not raise it.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    LimitTiers,
    testing::Values(
        TierCase{"storage40000", [](WGPULimits* l) { l->maxComputeWorkgroupStorageSize = 40000; },
                 [](const WGPULimits& l) { EXPECT_EQ(l.maxComputeWorkgroupStorageSize, 32768u); }},
        TierCase{"storage10000", [](WGPULimits* l) { l->maxComputeWorkgroupStorageSize = 10000; },
                 [](const WGPULimits& l) { EXPECT_EQ(l.maxComputeWorkgroupStorageSize, 10000u); }},
        TierCase{"buffer3GiB",
                 [](WGPULimits* l) {
                     // 3 GiB for the buffer size, and 4 GiB less 4 bytes for both binding sizes.
                     l->maxBufferSize = 3221225472ull;
                     l->maxStorageBufferBindingSize = 4294967292ull;
                     l->maxUniformBufferBindingSize = 4294967292ull;
                 },
                 [](const WGPULimits& l) {
                     // The buffer size drops to 2 GiB and the storage binding ends at the same
                     // value, so a binding is not larger than the largest buffer. The uniform
                     // binding falls much further, to 64 KiB.
                     EXPECT_EQ(l.maxBufferSize, 2147483648ull);
                     EXPECT_EQ(l.maxStorageBufferBindingSize, 2147483648ull);
                     EXPECT_EQ(l.maxUniformBufferBindingSize, 65536u);
                 }},
        TierCase{"dispatchesBelowLowestTier",
                 [](WGPULimits* l) {
                     // 1000 dispatches per dimension reach no tier, while the other members of the
                     // group are set high enough to show what happens to them.
                     l->maxComputeWorkgroupsPerDimension = 1000;
                     l->maxComputeInvocationsPerWorkgroup = 1024;
                     l->maxComputeWorkgroupSizeX = 1024;
                     l->maxComputeWorkgroupSizeY = 1024;
                     l->maxComputeWorkgroupSizeZ = 64;
                 },
                 [](const WGPULimits& l) {
                     EXPECT_EQ(l.maxComputeWorkgroupsPerDimension, 1000u);
                     // Missing the lowest tier does not leave the group untouched: the members
                     // above that tier still come down to it, here from 1024 to 128, and only the
                     // value already below it, 1000, stays.
                     EXPECT_EQ(l.maxComputeInvocationsPerWorkgroup, 128u);
                     EXPECT_EQ(l.maxComputeWorkgroupSizeX, 128u);
                     EXPECT_EQ(l.maxComputeWorkgroupSizeY, 128u);
                     EXPECT_EQ(l.maxComputeWorkgroupSizeZ, 64u);
                 }},
        TierCase{"alignmentMissesTheCoreTier",
                 [](WGPULimits* l) { l->minUniformBufferOffsetAlignment = 512; },
                 [](const WGPULimits& l) {
                     // Alignments are better when lower: 512 reaches no tier, so the group stays
                     // as it stood when the lowest tier was missed.
                     EXPECT_EQ(l.minUniformBufferOffsetAlignment, 512u);
                     // Only the alignment was changed, yet this limit falls below its core
                     // default, because one member that misses a tier holds back its whole group.
                     EXPECT_EQ(l.maxTextureDimension1D, 4096u);
                     EXPECT_EQ(l.maxVertexBuffers, 8u);
                 }}),
    [](const testing::TestParamInfo<TierCase>& info) { return info.param.name; });

// The three counts above their caps are cut to 8, 8 and 4. The caps matter to code that sizes
// arrays by them, so raising one here means checking those arrays too.
TEST(Limits, NormalizationAppliesTheInternalCaps) {
    WGPULimits limits = Core();
    limits.maxStorageBuffersPerShaderStage = 32;
    limits.maxColorAttachments = 10;
    limits.maxBindGroups = 8;
    // With buffers of at most 1000 bytes no binding can be larger, so both binding sizes, whose
    // defaults are far above that, must follow the buffer size down.
    limits.maxBufferSize = 1000;
    NormalizeLimits(&limits);
    EXPECT_EQ(limits.maxStorageBuffersPerShaderStage, 8u);
    EXPECT_EQ(limits.maxColorAttachments, 8u);
    EXPECT_EQ(limits.maxBindGroups, 4u);
    EXPECT_EQ(limits.maxStorageBufferBindingSize, 1000u);
    EXPECT_EQ(limits.maxUniformBufferBindingSize, 1000u);
}

// One validation scenario. A null message selects the success path, where the context is not read;
// otherwise both strings must match the error exactly.
struct ValidationCase {
    const char* name;
    void (*require)(WGPULimits*);
    const char* message;  // null: valid
    const char* context;
};

class LimitValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(LimitValidation, ReportsTheFirstFieldThatIsNotSupported) {
    WGPULimits supported = Core();
    // Raised to 2 GiB so that the 64-bit case reports a bound that is not the default. The shift
    // is done on a uint64_t because 1 << 31 does not fit a signed int.
    supported.maxStorageBufferBindingSize = uint64_t{1} << 31;
    WGPULimits required = UndefinedLimits();
    GetParam().require(&required);
    MaybeError result = ValidateLimits(supported, required);
    // Valid cases end here, since there is no error to take from a successful result.
    if (GetParam().message == nullptr) {
        EXPECT_TRUE(result.IsSuccess());
        return;
    }
    ASSERT_TRUE(result.IsError());
    auto error = result.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
    EXPECT_EQ(error->GetMessage(), GetParam().message);
    // An assertion that stops the test, because the next line indexes the first context. Exactly
    // one context is expected, the one naming the field.
    ASSERT_EQ(error->GetContexts().size(), 1u);
    EXPECT_EQ(error->GetContexts()[0], GetParam().context);
}

// For alignments the supported value is a lower bound: 512 is accepted against 256, and 128 is
// refused. 384 passes that bound but is refused because it is not a power of two.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    LimitValidation,
    testing::Values(
        ValidationCase{"allUndefined", [](WGPULimits*) {}, nullptr, nullptr},
        ValidationCase{"alignmentAbove",
                       [](WGPULimits* l) { l->minUniformBufferOffsetAlignment = 512; }, nullptr,
                       nullptr},
        ValidationCase{"alignmentBelow",
                       [](WGPULimits* l) { l->minUniformBufferOffsetAlignment = 128; },
                       "Required limit (128) is lower than the supported limit (256).",
                       "validating minUniformBufferOffsetAlignment"},
        ValidationCase{"alignmentNotPowerOfTwo",
                       [](WGPULimits* l) { l->minStorageBufferOffsetAlignment = 384; },
                       "Required limit (384) is not a power of two.",
                       "validating minStorageBufferOffsetAlignment"},
        ValidationCase{"maximum64Bit",
                       [](WGPULimits* l) { l->maxStorageBufferBindingSize = uint64_t{1} << 40; },
                       "Required limit (1099511627776) is greater than the supported limit "
                       "(2147483648).",
                       "validating maxStorageBufferBindingSize"},
        ValidationCase{"groupOrderDecidesWhichIsFirst",
                       [](WGPULimits* l) {
                           // Both fields are too high, but the error names maxBufferSize. The
                           // order in which validation visits the groups decides this, not the
                           // order of the assignments or of the fields in the record.
                           l->maxTextureDimension1D = 100000;
                           l->maxBufferSize = uint64_t{1} << 40;
                       },
                       "Required limit (1099511627776) is greater than the supported limit "
                       "(268435456).",
                       "validating maxBufferSize"}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return info.param.name; });

// The workgroup sizes for X and Z differ by default, 256 and 64, so mixing up the two when copying
// would show.
TEST(Limits, CompilationRequestsKeepTheWorkgroupLimits) {
    WGPULimits limits = Core();
    LimitsForCompilationRequest request = LimitsForCompilationRequest::Create(limits);
    EXPECT_EQ(request.maxComputeWorkgroupSizeX, 256u);
    EXPECT_EQ(request.maxComputeWorkgroupSizeZ, 64u);
    EXPECT_EQ(request.maxComputeInvocationsPerWorkgroup, 256u);
    EXPECT_EQ(request.maxComputeWorkgroupStorageSize, 16384u);
}

}  // namespace
}  // namespace vorn::native
