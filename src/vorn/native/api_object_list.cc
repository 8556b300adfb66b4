// The device's list of the live objects of one kind.

#include "vorn/native/api_object_list.h"

#include "vorn/native/object_base.h"

namespace vorn::native {

// Keeps live objects on a linked list under a mutex and ends them together. Track appends until
// the list is marked destroyed; from then on it ends a newcomer on the spot. Destroy sets the
// mark, moves the nodes to a list of its own and works from its tail.
ApiObjectList::ApiObjectList() = default;

ApiObjectList::~ApiObjectList() = default;

void ApiObjectList::Track(ApiObjectBase* object) {
    if (IsMarkedDestroyed()) {
        object->DestroyImpl();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.Append(object);
    // A separate load and store suffice for the count, since the mutex admits one writer at a
    // time; the atomic serves LinksForTesting, which reads without the lock.
    links_.store(links_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool ApiObjectList::Untrack(ApiObjectBase* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    return object->RemoveFromList();
}

std::optional<std::vector<ApiObjectBase*>> ApiObjectList::ObjectsForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ApiObjectBase*> objects;
    // A list of more nodes than were ever linked has a loop.
    const uint64_t most = links_.load(std::memory_order_relaxed);
    const LinkNode<ApiObjectBase>* previous = objects_.end();
    for (LinkNode<ApiObjectBase>* node = objects_.head(); node != objects_.end();
         node = node->next()) {
        if (node == nullptr || node->previous() != previous || objects.size() >= most) {
            return std::nullopt;
        }
        objects.push_back(node->value());
        previous = node;
    }
    // The walk checked the back link of each node; this checks the one left over, from the end to
    // the last node.
    if (objects_.tail() != previous) {
        return std::nullopt;
    }
    return objects;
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
        // Unlinking is what shrinks `ending` and lets the loop finish.
        object->RemoveFromList();
        object->DestroyImpl();
    }
}

}  // namespace vorn::native
