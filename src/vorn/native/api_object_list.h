// The device's list of the live objects of one kind.

#ifndef SRC_VORN_NATIVE_API_OBJECT_LIST_H_
#define SRC_VORN_NATIVE_API_OBJECT_LIST_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "vorn/common/linked_list.h"
#include "vorn/common/non_copyable.h"

namespace vorn::native {

class ApiObjectBase;

/// The tracked objects of one kind, in the order they were tracked. The list holds no
/// references: an object unlinks itself before it is deleted. Its mutex guards linking and
/// unlinking only; `DestroyImpl` always runs with it released.
class ApiObjectList : public NonCopyable {
  public:
    ApiObjectList();
    ~ApiObjectList();

    /// Links a new object at the end, or ends it at once when the list is already destroyed.
    void Track(ApiObjectBase* object);
    /// Unlinks the object; false when it was not linked.
    bool Untrack(ApiObjectBase* object);
    /// Marks the list destroyed and ends every object in it, the most recently tracked first.
    void Destroy();

    bool IsMarkedDestroyed() const { return marked_destroyed_.load(std::memory_order_acquire); }

    /// For tests: the linked objects in order, read under the lock; none when a link does not
    /// match its neighbour's, or the walk does not come back to the start.
    std::optional<std::vector<ApiObjectBase*>> ObjectsForTesting();
    /// For tests: how many times an object was linked.
    uint64_t LinksForTesting() const { return links_.load(std::memory_order_relaxed); }

  private:
    // Written under the mutex, read by Track without it.
    std::atomic<bool> marked_destroyed_{false};
    // Written under the mutex.
    std::atomic<uint64_t> links_{0};
    std::mutex mutex_;
    LinkedList<ApiObjectBase> objects_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_API_OBJECT_LIST_H_
