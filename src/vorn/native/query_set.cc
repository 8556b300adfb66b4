// Query sets. The frontend here holds their type and count and their destruction.

#include "vorn/native/query_set.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

MaybeError ValidateQuerySetDescriptor(DeviceBase* device,
                                      const WGPUQuerySetDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateQueryType(descriptor->type));
    return {};
}

QuerySetBase::QuerySetBase(DeviceBase* device, const WGPUQuerySetDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label), type_(descriptor->type), count_(descriptor->count) {
    TrackInDevice();
}

QuerySetBase::QuerySetBase(DeviceBase* device,
                           const WGPUQuerySetDescriptor* descriptor,
                           ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      type_(descriptor != nullptr ? descriptor->type : WGPUQueryType_Occlusion),
      count_(descriptor != nullptr ? descriptor->count : 0) {}

QuerySetBase::~QuerySetBase() = default;

Ref<QuerySetBase> QuerySetBase::MakeError(DeviceBase* device,
                                          const WGPUQuerySetDescriptor* descriptor) {
    return AcquireRef(new QuerySetBase(device, descriptor, kError));
}

ObjectType QuerySetBase::GetType() const {
    return ObjectType::QuerySet;
}

void QuerySetBase::DestroyImpl() {
    destroyed_ = true;
}

MaybeError QuerySetBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(destroyed_, "%s used while destroyed.", this);
    return {};
}

void QuerySetBase::APIDestroy() {
    Destroy();
    destroyed_ = true;
}

}  // namespace vorn::native
