// CallLog: the record of the calls made into the stand-in, in order, for golden tests.

#include "vorn/platform/d3d_standin/call_log.h"

#include <utility>

namespace vorn::platform::d3d_standin {

void CallLog::Record(std::string entry) {
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<std::string> CallLog::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(entries_, {});
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace vorn::platform::d3d_standin
