// CallLog: the record of the calls made into the stand-in, in order, for golden tests.

#include "vorn/platform/d3d_standin/call_log.h"

#include <iterator>
#include <utility>

namespace vorn::platform::d3d_standin {

void CallLog::Record(std::string entry) {
    // The atomic flag is read before the lock, so a disabled log never takes the mutex.
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
    DropOverCapacityLocked();
}

void CallLog::SetCapacity(size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
    DropOverCapacityLocked();
}

size_t CallLog::GetDroppedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::vector<std::string> CallLog::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving the strings leaves moved-from ones in the deque, so the clear below is still needed.
    std::vector<std::string> taken(std::make_move_iterator(entries_.begin()),
                                   std::make_move_iterator(entries_.end()));
    entries_.clear();
    dropped_ = 0;
    return taken;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    dropped_ = 0;
}

// Callers hold mutex_, which is not recursive, so this must not lock it. With capacity 2 and three
// entries, the oldest goes and dropped_ rises by 1.
void CallLog::DropOverCapacityLocked() {
    while (entries_.size() > capacity_) {
        entries_.pop_front();
        ++dropped_;
    }
}

}  // namespace vorn::platform::d3d_standin
