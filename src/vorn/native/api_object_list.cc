// The device's list of the live objects of one kind.

#include "vorn/native/api_object_list.h"

#include "vorn/native/object_base.h"

namespace vorn::native {

ApiObjectList::ApiObjectList() = default;

ApiObjectList::~ApiObjectList() = default;

void ApiObjectList::Track(ApiObjectBase* object) {
    if (IsMarkedDestroyed()) {
        object->DestroyImpl();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.Append(object);
}

bool ApiObjectList::Untrack(ApiObjectBase* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    return object->RemoveFromList();
}

void ApiObjectList::Destroy() {
    LinkedList<ApiObjectBase> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        marked_destroyed_.store(true, std::memory_order_release);
        objects_.MoveInto(&ending);
    }
    while (!ending.empty()) {
        ApiObjectBase* object = ending.tail()->value();
        object->RemoveFromList();
        object->DestroyImpl();
    }
}

}  // namespace vorn::native
