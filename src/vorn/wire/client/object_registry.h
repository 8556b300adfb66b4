// The ids of one object kind on the client: handed out, reused with a greater generation, and
// the objects that hold them.
#ifndef SRC_VORN_WIRE_CLIENT_OBJECT_REGISTRY_H_
#define SRC_VORN_WIRE_CLIENT_OBJECT_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/object_handle.h"

namespace vorn::wire::client {

class ObjectRegistry {
  public:
    // Entry 0 is never an object: 0 means no object on the wire.
    ObjectRegistry() { objects_.emplace_back(); }

    // The last retired id first, with its next generation; else a new id with generation 0.
    ObjectHandle AcquireHandle();
    // Takes ownership of an object made with a handle from AcquireHandle.
    void Register(ObjectBase* object);
    // Gives the id back and deletes the object; an id whose generation is exhausted is not
    // reused, so that a handle never repeats on the wire. Retiring an object that is not the
    // one registered under its id does nothing.
    void Retire(ObjectBase* object);
    ObjectBase* Find(ObjectId id) const;

  private:
    uint32_t nextId_ = 1;
    std::vector<ObjectHandle> freeHandles_;
    std::vector<std::unique_ptr<ObjectBase>> objects_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_OBJECT_REGISTRY_H_
