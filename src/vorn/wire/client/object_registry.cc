// The ids of one object kind on the client.
#include "vorn/wire/client/object_registry.h"

#include <utility>

namespace vorn::wire::client {

ObjectHandle ObjectRegistry::AcquireHandle() {
    if (!freeHandles_.empty()) {
        ObjectHandle handle = freeHandles_.back();
        freeHandles_.pop_back();
        return handle;
    }
    return {nextId_++, 0};
}

void ObjectRegistry::Register(ObjectBase* object) {
    ObjectId id = object->GetWireId();
    if (id < objects_.size()) {
        objects_[id].reset(object);
    } else {
        objects_.emplace_back(object);
    }
}

void ObjectRegistry::Retire(ObjectBase* object) {
    ObjectId id = object->GetWireId();
    if (id >= objects_.size() || objects_[id].get() != object) {
        return;
    }
    ObjectHandle handle = object->GetWireHandle();
    if (handle.generation != UINT32_MAX) {
        freeHandles_.push_back({handle.id, handle.generation + 1});
    }
    // Taken out before it is deleted: its destructor may run callbacks that make or release
    // objects of this kind.
    std::unique_ptr<ObjectBase> owned = std::move(objects_[id]);
    owned->MarkRetired();
    owned->RemoveFromList();
    owned.reset();
}

ObjectBase* ObjectRegistry::Find(ObjectId id) const {
    return id < objects_.size() ? objects_[id].get() : nullptr;
}

}  // namespace vorn::wire::client
