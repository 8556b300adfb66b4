// Tests of the feature table, feature information and feature sets.

#include "vorn/native/features.h"

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Checks the dense Feature index against the sparse WGPUFeatureName values of the API, the
// information kept for each feature, and the order in which a FeaturesSet lists its members. Both
// numberings appear side by side, because the lookups and the set accept either one. Each test
// builds its own state, so they can run in any order.
TEST(Features, TheTableConvertsBothWays) {
    std::set<std::string> names;
    for (size_t index = 0; index < kFeatureCount; ++index) {
        Feature feature = static_cast<Feature>(index);
        SCOPED_TRACE(GetFeatureInfo(feature).name);
        EXPECT_EQ(FromAPI(ToAPI(feature)), feature);
        // The second member of insert's result is false for a name already in the set, so two
        // features sharing a name fail here.
        EXPECT_TRUE(names.insert(GetFeatureInfo(feature).name).second);
    }
    EXPECT_EQ(kFeatureCount, 48u);
    EXPECT_EQ(ToAPI(Feature::DepthClipControl), 1);
    EXPECT_EQ(ToAPI(Feature::VornInternalUsages), 1002);
    EXPECT_EQ(ToAPI(Feature::MultiPlanarRenderTargets), 1023);
    EXPECT_EQ(ToAPI(Feature::SharedTextureMemoryVkDedicatedAllocation), 1100);
    EXPECT_EQ(ToAPI(Feature::SharedFenceMTLSharedEvent), 1204);
    // Apart from 0 and 13, these sit just outside values checked above or on the edge of a block:
    // 1001 comes before 1002, 1024 after 1023, 1099 before 1100 and 1205 after 1204.
    for (uint32_t value : {0u, 13u, 1001u, 1024u, 1099u, 1109u, 1199u, 1205u}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FromAPI(static_cast<WGPUFeatureName>(value)), Feature::InvalidEnum);
        EXPECT_EQ(GetFeatureInfo(static_cast<WGPUFeatureName>(value)), nullptr);
    }
}

TEST(Features, InfoNamesTheStateOfEachFeature) {
    const FeatureInfo* info = GetFeatureInfo(WGPUFeatureName_SharedFenceMTLSharedEvent);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "shared-fence-MTL-shared-event");
    EXPECT_EQ(info->featureState, FeatureState::Experimental);
    EXPECT_EQ(GetFeatureInfo(WGPUFeatureName_TimestampQuery)->featureState,
              FeatureState::Experimental);
    EXPECT_EQ(GetFeatureInfo(WGPUFeatureName_DepthClipControl)->featureState, FeatureState::Stable);
    EXPECT_STREQ(GetFeatureInfo(WGPUFeatureName_VornNative)->description,
                 "WebGPU is running on top of vorn_native.");
}

TEST(Features, SetsEnumerateInFeatureOrder) {
    FeaturesSet set;
    // A null array asks for the count alone, so a caller can size its array before the second
    // call.
    EXPECT_EQ(set.EnumerateFeatures(nullptr), 0u);
    // The feature with the highest index goes in first, so a list in insertion order would fail
    // below.
    set.EnableFeature(WGPUFeatureName_SharedFenceMTLSharedEvent);
    set.EnableFeature(Feature::DepthClipControl);
    EXPECT_EQ(set.EnumerateFeatures(nullptr), 2u);
    WGPUFeatureName features[2] = {};
    EXPECT_EQ(set.EnumerateFeatures(features), 2u);
    EXPECT_EQ(features[0], WGPUFeatureName_DepthClipControl);
    EXPECT_EQ(features[1], WGPUFeatureName_SharedFenceMTLSharedEvent);
    std::vector<const char*> names = set.GetEnabledFeatureNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], "depth-clip-control");
    EXPECT_TRUE(set.IsEnabled(WGPUFeatureName_DepthClipControl));
    EXPECT_FALSE(set.IsEnabled(WGPUFeatureName_Undefined));
    EXPECT_FALSE(set.IsEnabled(static_cast<WGPUFeatureName>(13)));
    // Bit positions are Feature indices, not API values: DepthClipControl is bit 0 and
    // SharedFenceMTLSharedEvent, the last of 48, is bit 47.
    EXPECT_EQ(set.GetBits(), (uint64_t{1} << 47) | 1u);
}

}  // namespace
}  // namespace vorn::native
