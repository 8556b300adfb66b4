// Query sets. The frontend here holds their type and count and their destruction.

#ifndef SRC_VORN_NATIVE_QUERY_SET_H_
#define SRC_VORN_NATIVE_QUERY_SET_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// Checks the chain and the query type.
MaybeError ValidateQuerySetDescriptor(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor);

class QuerySetBase : public ApiObjectBase {
  public:
    static Ref<QuerySetBase> MakeError(DeviceBase* device,
                                       const WGPUQuerySetDescriptor* descriptor);

    ObjectType GetType() const override;
    WGPUQueryType GetQueryType() const { return type_; }
    uint32_t GetQueryCount() const { return count_; }
    bool IsDestroyed() const { return destroyed_; }
    MaybeError ValidateCanUseInSubmitNow() const;

    void APIDestroy();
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
    bool destroyed_ = false;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_QUERY_SET_H_
