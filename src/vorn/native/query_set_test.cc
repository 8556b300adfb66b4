// Tests of query sets through the C functions on the null backend.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/query_set.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;
using testing_utils::UnsafeInstanceDescriptor;

// The C handle is the object's own address, so this cast takes no reference: the result is valid
// only while the handle's reference is held.
QuerySetBase* FromAPI(WGPUQuerySet set) {
    return reinterpret_cast<QuerySetBase*>(set);
}

// One row of a validation table. An empty `error` means that creation must succeed; any other text
// is the complete message expected, and the set must then be an error object.
struct Case {
    const char* name;
    WGPUQueryType type;
    uint32_t count;
    // Owns the list that the C descriptor merely points to. The rows outlive each creation call,
    // so the pointer stays valid throughout it.
    std::vector<WGPUPipelineStatisticName> statistics;
    const char* error;
};

// Creates a set from each row on the same device and compares the message, the error flag and the
// reflected values. Taking the error after each creation keeps one row's failure from being
// counted against the next.
void ExpectCases(NullDevice& null, const std::vector<Case>& cases) {
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUQuerySetDescriptor descriptor = {};
        descriptor.type = test.type;
        descriptor.count = test.count;
        // A row without statistics passes a count of 0, and then the pointer below has nothing
        // behind it to read.
        descriptor.pipelineStatisticCount = test.statistics.size();
        descriptor.pipelineStatistics = test.statistics.data();
        WGPUQuerySet set = wgpuDeviceCreateQuerySet(null.device, &descriptor);
        EXPECT_EQ(null.TakeError(), test.error);
        // A refused creation still returns an object, which is why the handle is used here without
        // a null check.
        EXPECT_EQ(FromAPI(set)->IsError(), test.error[0] != '\0');
        // Error sets keep what was asked for: the row with 4097 queries must read back 4097,
        // neither 0 nor the maximum.
        EXPECT_EQ(wgpuQuerySetGetCount(set), test.count);
        EXPECT_EQ(wgpuQuerySetGetType(set), test.type);
        wgpuQuerySetRelease(set);
    }
}

// On a default device the limit is inclusive: 4096 queries pass, 4097 fail, and 0 is a valid
// count. Statistics and timestamps are refused as disallowed, whichever features the device has or
// lacks.
TEST(QuerySetValidation, WithoutUnsafeApis) {
    NullDevice null;
    const auto kVertex = WGPUPipelineStatisticName_VertexShaderInvocations;
    ExpectCases(null, {
                          {"4096 queries", WGPUQueryType_Occlusion, 4096, {}, ""},
                          {"4097 queries",
                           WGPUQueryType_Occlusion,
                           4097,
                           {},
                           "Query count (4097) exceeds the maximum query count (4096)."},
                          {"no queries", WGPUQueryType_Occlusion, 0, {}, ""},
                          {"occlusion with a statistic",
                           WGPUQueryType_Occlusion,
                           1,
                           {kVertex},
                           "Pipeline statistics specified for a query of type "
                           "QueryType::Occlusion."},
                          {"statistics",
                           WGPUQueryType_PipelineStatistics,
                           1,
                           {kVertex},
                           "Pipeline statistics queries are disallowed because they are not "
                           "fully implemented"},
                          {"timestamps",
                           WGPUQueryType_Timestamp,
                           1,
                           {},
                           "Timestamp queries are disallowed because they may expose precise "
                           "timing information."},
                          {"unknown type",
                           static_cast<WGPUQueryType>(3),
                           1,
                           {},
                           "Value 3 is invalid for WGPUQueryType."},
                      });
}

// Covers two gates in turn. Once the instance allows unsafe APIs, the refusal changes to one about
// the missing feature; with the feature enabled too, the checks of the statistics list itself are
// reached.
TEST(QuerySetValidation, WithUnsafeApisAndFeatures) {
    const auto kVertex = WGPUPipelineStatisticName_VertexShaderInvocations;
    const auto kClipper = WGPUPipelineStatisticName_ClipperInvocations;
    {
        // With no device descriptor no feature is requested, so both rows stop at the feature
        // check.
        NullDevice null(nullptr, UnsafeInstanceDescriptor());
        ExpectCases(null, {
                              {"statistics without the feature",
                               WGPUQueryType_PipelineStatistics,
                               1,
                               {kVertex},
                               "Pipeline statistics query set created without the feature being "
                               "enabled."},
                              {"timestamps without the feature",
                               WGPUQueryType_Timestamp,
                               1,
                               {},
                               "Timestamp query set created without the feature being enabled."},
                          });
    }
    {
        // The C descriptor made from this list cannot own it, so the vector is a named local that
        // outlives the device's creation.
        const std::vector<WGPUFeatureName> features = {WGPUFeatureName_PipelineStatisticsQuery,
                                                       WGPUFeatureName_TimestampQueryInsidePasses};
        WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
        NullDevice null(&descriptor, UnsafeInstanceDescriptor());
        // The repeated statistic is not next to its twin (vertex, clipper, vertex), so comparing
        // neighbours alone would not find it.
        ExpectCases(
            null, {
                      {"statistics", WGPUQueryType_PipelineStatistics, 2, {kVertex, kClipper}, ""},
                      {"no statistics",
                       WGPUQueryType_PipelineStatistics,
                       1,
                       {},
                       "Pipeline statistics query set created with 0 statistics."},
                      {"a statistic twice",
                       WGPUQueryType_PipelineStatistics,
                       1,
                       {kVertex, kClipper, kVertex},
                       "Statistic PipelineStatisticName::VertexShaderInvocations is specified "
                       "more than once."},
                      {"unknown statistic",
                       WGPUQueryType_PipelineStatistics,
                       1,
                       {static_cast<WGPUPipelineStatisticName>(5)},
                       "Value 5 is invalid for WGPUPipelineStatisticName."},
                      // Timestamps inside passes are enough.
                      {"timestamps", WGPUQueryType_Timestamp, 8, {}, ""},
                      {"timestamps with a statistic",
                       WGPUQueryType_Timestamp,
                       8,
                       {kVertex},
                       "Pipeline statistics specified for a query of type "
                       "QueryType::Timestamp."},
                  });
    }
}

// The count is a valid 1 and the device is a default one, so the chained struct is what the
// expected message is about.
TEST(QuerySetValidation, ChainsAreRefused) {
    NullDevice null;
    WGPUChainedStruct chain = {nullptr, WGPUSType_ShaderModuleWGSLDescriptor};
    WGPUQuerySetDescriptor descriptor = {};
    descriptor.nextInChain = &chain;
    descriptor.count = 1;
    WGPUQuerySet set = wgpuDeviceCreateQuerySet(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(), "nextInChain must be nullptr");
    wgpuQuerySetRelease(set);
}

// Follows one set from available to destroyed, then checks that a set that failed creation has a
// third state of its own.
TEST(QuerySetState, AvailabilityAndDestruction) {
    NullDevice null;
    WGPUQuerySetDescriptor descriptor = {};
    descriptor.type = WGPUQueryType_Occlusion;
    descriptor.count = 3;
    descriptor.label = "q";
    WGPUQuerySet set = wgpuDeviceCreateQuerySet(null.device, &descriptor);
    // Borrowed from `set`: usable until the release below, and so still readable after the set is
    // destroyed.
    QuerySetBase* base = FromAPI(set);
    EXPECT_EQ(base->GetState(), QuerySetBase::State::Available);
    // A new set has one bit per query, all false.
    EXPECT_EQ(base->GetQueryAvailability(), std::vector<bool>(3, false));
    base->SetQueryAvailability(1, true);
    base->SetQueryAvailability(7, true);  // beyond the set: ignored
    EXPECT_EQ(base->GetQueryAvailability(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(base->ValidateCanUseInSubmitNow().IsSuccess());
    // Destruction changes the state but does not end the object's life; the reference from
    // creation is still held.
    wgpuQuerySetDestroy(set);
    EXPECT_EQ(base->GetState(), QuerySetBase::State::Destroyed);
    // The label given in the descriptor is how the message names the set.
    EXPECT_EQ(base->ValidateCanUseInSubmitNow().TakeError()->GetMessage(),
              "[QuerySet \"q\"] used while destroyed.");
    // Destruction keeps the bits.
    EXPECT_TRUE(base->GetQueryAvailability()[1]);
    wgpuQuerySetRelease(set);

    // 5000 is over the limit of 4096, which makes the next set an error object.
    descriptor.count = 5000;
    WGPUQuerySet error = wgpuDeviceCreateQuerySet(null.device, &descriptor);
    // Clears the expected creation error; its wording is covered by the validation tests.
    null.TakeErrors();
    EXPECT_EQ(FromAPI(error)->GetState(), QuerySetBase::State::Unavailable);
    // An error set has no bits at all, rather than 5000 false ones.
    EXPECT_TRUE(FromAPI(error)->GetQueryAvailability().empty());
    wgpuQuerySetRelease(error);
}

}  // namespace
}  // namespace vorn::native
