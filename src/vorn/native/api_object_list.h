// The device's list of the live objects of one kind.

#ifndef SRC_VORN_NATIVE_API_OBJECT_LIST_H_
#define SRC_VORN_NATIVE_API_OBJECT_LIST_H_

#include <atomic>
#include <mutex>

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

  private:
    // Written under the mutex, read by Track without it.
    std::atomic<bool> marked_destroyed_{false};
    std::mutex mutex_;
    LinkedList<ApiObjectBase> objects_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_API_OBJECT_LIST_H_
