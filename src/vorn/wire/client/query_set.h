// The client's query set: the type and count it was created with.
#ifndef SRC_VORN_WIRE_CLIENT_QUERY_SET_H_
#define SRC_VORN_WIRE_CLIENT_QUERY_SET_H_

#include <cstdint>

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class QuerySet final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::QuerySet;

    QuerySet(const ObjectBaseParams& params, const WGPUQuerySetDescriptor* descriptor)
        : ObjectBase(params), type(descriptor->type), count(descriptor->count) {}

    const WGPUQueryType type;
    const uint32_t count;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_QUERY_SET_H_
