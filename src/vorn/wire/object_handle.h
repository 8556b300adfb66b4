// Object identities on the wire: the plain id, and the id with its generation.
#ifndef SRC_VORN_WIRE_OBJECT_HANDLE_H_
#define SRC_VORN_WIRE_OBJECT_HANDLE_H_

#include <cstdint>

namespace vorn::wire {

// 0 means no object.
using ObjectId = uint32_t;

// An id is reused with a greater generation, so a handle names one object for the life of a
// connection.
struct ObjectHandle {
    uint32_t id = 0;
    uint32_t generation = 0;

    friend bool operator==(const ObjectHandle&, const ObjectHandle&) = default;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_OBJECT_HANDLE_H_
