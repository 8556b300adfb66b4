// Query sets: their descriptors' validation, availability bits and submit-time check.

#include "vorn/native/query_set.h"

#include <set>

#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

// Decides whether a query set may be created, and holds its state from then until it is destroyed.
// Validation checks the chain, type and count first and then the rules of the given type, where
// the timestamp and pipeline statistics types need both a toggle and a device feature. The normal
// constructor repeats none of these checks and copies what it needs from the descriptor, while
// `MakeError` builds an object that tolerates a null descriptor. Availability bits start out false
// and change through `SetQueryAvailability`; the submit-time check looks at the destroyed state
// alone.
MaybeError ValidateQuerySetDescriptor(DeviceBase* device,
                                      const WGPUQuerySetDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr");
    VORN_TRY(ValidateQueryType(descriptor->type));
    // A count of 4096 passes and 4097 fails; 0 is accepted as well.
    VORN_INVALID_IF(descriptor->count > kMaxQueryCount,
                    "Query count (%u) exceeds the maximum query count (%u).", descriptor->count,
                    kMaxQueryCount);

    // The C++ enum is used for the messages, while the switch works on the C value.
    const auto type = static_cast<wgpu::QueryType>(descriptor->type);
    switch (descriptor->type) {
        case WGPUQueryType_Occlusion:
            VORN_INVALID_IF(descriptor->pipelineStatisticCount != 0,
                            "Pipeline statistics specified for a query of type %s.", type);
            break;
        case WGPUQueryType_PipelineStatistics: {
            // The toggle is tested before the feature, so a device lacking both reports the
            // toggle.
            VORN_INVALID_IF(!device->IsToggleEnabled(Toggle::AllowUnsafeAPIs),
                            "Pipeline statistics queries are disallowed because they are not fully "
                            "implemented");
            VORN_INVALID_IF(!device->HasFeature(Feature::PipelineStatisticsQuery),
                            "Pipeline statistics query set created without the feature being "
                            "enabled.");
            VORN_INVALID_IF(descriptor->pipelineStatisticCount == 0,
                            "Pipeline statistics query set created with 0 statistics.");
            // `insert` returns false in `second` for a value already present, which finds a
            // repeated statistic in one walk over the list. Each name is checked for validity
            // before it is inserted.
            std::set<WGPUPipelineStatisticName> seen;
            for (size_t i = 0; i < descriptor->pipelineStatisticCount; ++i) {
                WGPUPipelineStatisticName statistic = descriptor->pipelineStatistics[i];
                VORN_TRY(ValidatePipelineStatisticName(statistic));
                VORN_INVALID_IF(!seen.insert(statistic).second,
                                "Statistic %s is specified more than once.",
                                static_cast<wgpu::PipelineStatisticName>(statistic));
            }
            break;
        }
        case WGPUQueryType_Timestamp:
            VORN_INVALID_IF(!device->IsToggleEnabled(Toggle::AllowUnsafeAPIs),
                            "Timestamp queries are disallowed because they may expose precise "
                            "timing information.");
            // Either of the two timestamp features is enough; the error needs both to be missing.
            VORN_INVALID_IF(!device->HasFeature(Feature::TimestampQuery) &&
                                !device->HasFeature(Feature::TimestampQueryInsidePasses),
                            "Timestamp query set created without the feature being enabled.");
            VORN_INVALID_IF(descriptor->pipelineStatisticCount != 0,
                            "Pipeline statistics specified for a query of type %s.", type);
            break;
        default:
            break;
    }
    return {};
}

// The state is `Available` from the start, while each query's availability bit is false: the first
// concerns the object, the second whether a result was written.
QuerySetBase::QuerySetBase(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label),
      type_(descriptor->type),
      count_(descriptor->count),
      state_(State::Available),
      query_availability_(descriptor->count, false) {
    // With validation skipped a statistics list may come with any type; it is kept as given.
    if (descriptor->pipelineStatistics != nullptr) {
        // Copies the list, so the caller's array need not outlive the call.
        pipeline_statistics_.assign(
            descriptor->pipelineStatistics,
            descriptor->pipelineStatistics + descriptor->pipelineStatisticCount);
    }
    TrackInDevice();
}

// Keeps the descriptor's type and count so that the getters still report them, or falls back to an
// occlusion set of 0 queries without a descriptor. The availability list stays empty whatever the
// count, so `SetQueryAvailability` does nothing on such an object.
QuerySetBase::QuerySetBase(DeviceBase* device,
                           const WGPUQuerySetDescriptor* descriptor,
                           ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      type_(descriptor != nullptr ? descriptor->type : WGPUQueryType_Occlusion),
      count_(descriptor != nullptr ? descriptor->count : 0),
      state_(State::Unavailable) {}

QuerySetBase::~QuerySetBase() = default;

Ref<QuerySetBase> QuerySetBase::MakeError(DeviceBase* device,
                                          const WGPUQuerySetDescriptor* descriptor) {
    return AcquireRef(new QuerySetBase(device, descriptor, kError));
}

ObjectType QuerySetBase::GetType() const {
    return ObjectType::QuerySet;
}

// The bound is the list's own size and not `count_`, as the two differ for an error object made
// with a nonzero count.
void QuerySetBase::SetQueryAvailability(uint32_t index, bool available) {
    if (index < query_availability_.size()) {
        query_availability_[index] = available;
    }
}

// Only the state changes; type, count, statistics and availability can still be read afterwards.
void QuerySetBase::DestroyImpl() {
    state_ = State::Destroyed;
}

// Belongs at submit time, because a set can be destroyed after the commands that use it were
// recorded.
MaybeError QuerySetBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(state_ == State::Destroyed, "%s used while destroyed.", this);
    return {};
}

void QuerySetBase::APIDestroy() {
    Destroy();
}

}  // namespace vorn::native
