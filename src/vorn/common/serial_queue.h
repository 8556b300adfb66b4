// SerialQueue: values grouped under rising serials, released from the front up to a serial.

#ifndef SRC_VORN_COMMON_SERIAL_QUEUE_H_
#define SRC_VORN_COMMON_SERIAL_QUEUE_H_

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace vorn {

/// Groups of values, each under a serial; the serials of the groups never decrease. A value
/// enqueued under a serial smaller than the last group's joins that last group, so the order
/// of release is never earlier than the order of insertion.
template <typename T, typename Serial = uint64_t>
class SerialQueue {
  public:
    struct Group {
        Serial serial;
        std::vector<T> values;
    };

    void Enqueue(T value, Serial serial) {
        if (groups_.empty() || groups_.back().serial < serial) {
            groups_.push_back(Group{serial, {}});
        }
        groups_.back().values.push_back(std::move(value));
    }

    /// Drops from the front every group whose serial is at most `serial`.
    void RemoveUpTo(Serial serial) {
        while (!groups_.empty() && groups_.front().serial <= serial) {
            groups_.pop_front();
        }
    }

    /// Calls `function(value)` for every value of the groups up to `serial`, in order, then
    /// drops those groups.
    template <typename F>
    void ReleaseUpTo(Serial serial, F&& function) {
        while (!groups_.empty() && groups_.front().serial <= serial) {
            for (T& value : groups_.front().values) {
                function(value);
            }
            groups_.pop_front();
        }
    }

    bool Empty() const { return groups_.empty(); }
    auto begin() const { return groups_.begin(); }
    auto end() const { return groups_.end(); }

  private:
    std::deque<Group> groups_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_SERIAL_QUEUE_H_
