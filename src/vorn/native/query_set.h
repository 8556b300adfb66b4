// Query sets: their descriptors' validation, availability bits and submit-time check.

#ifndef SRC_VORN_NATIVE_QUERY_SET_H_
#define SRC_VORN_NATIVE_QUERY_SET_H_

#include <cstdint>
#include <vector>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// The most queries one query set may hold.
inline constexpr uint32_t kMaxQueryCount = 4096;

// To be called before construction, since the constructor takes the descriptor as it stands. The
// descriptor must not be null here.
MaybeError ValidateQuerySetDescriptor(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor);

// Holds the host-side description of a query set and its per-query availability. Constructors and
// destructor are protected, so objects come from `MakeError` or a derived class.
class QuerySetBase : public ApiObjectBase {
  public:
    // A normal set starts as `Available` and an error object as `Unavailable`. Nothing in this
    // class leads back out of `Destroyed`.
    enum class State : uint32_t {
        Unavailable = 0,
        Available = 1,
        Destroyed = 2,
    };

    // The descriptor may be null; otherwise its label, type and count are kept.
    static Ref<QuerySetBase> MakeError(DeviceBase* device,
                                       const WGPUQuerySetDescriptor* descriptor);

    ObjectType GetType() const override;
    WGPUQueryType GetQueryType() const { return type_; }
    uint32_t GetQueryCount() const { return count_; }
    // The reference points into this object and is valid no longer than it.
    const std::vector<WGPUPipelineStatisticName>& GetPipelineStatistics() const {
        return pipeline_statistics_;
    }
    /// One bit per query: whether it holds a written result.
    const std::vector<bool>& GetQueryAvailability() const { return query_availability_; }
    /// An index beyond the set is ignored.
    void SetQueryAvailability(uint32_t index, bool available);
    State GetState() const { return state_; }
    bool IsDestroyed() const { return state_ == State::Destroyed; }
    MaybeError ValidateCanUseInSubmitNow() const;

    void APIDestroy();
    // Gives the same answer after destruction, as the count is never cleared.
    uint32_t APIGetCount() const { return count_; }
    WGPUQueryType APIGetType() const { return type_; }

  protected:
    QuerySetBase(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor);
    QuerySetBase(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor, ErrorTag tag);
    ~QuerySetBase() override;

    void DestroyImpl() override;

  private:
    WGPUQueryType type_;
    uint32_t count_;
    std::vector<WGPUPipelineStatisticName> pipeline_statistics_;
    State state_;
    // Sized by the normal constructor to the query count, and empty in an error object.
    std::vector<bool> query_availability_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_QUERY_SET_H_
