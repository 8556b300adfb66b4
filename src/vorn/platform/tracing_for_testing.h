// For tests: a platform that traces every category and records each trace event as text.

#ifndef SRC_VORN_PLATFORM_TRACING_FOR_TESTING_H_
#define SRC_VORN_PLATFORM_TRACING_FOR_TESTING_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"

namespace vorn::platform::tracing {

/// Traces every category on a clock that always reads 1, and keeps each event as its name and,
/// with one text or unsigned argument, " name=value" after it: "Queue::Submit serial=3".
/// Events may come from any thread.
class TraceRecordingPlatform : public Platform {
  public:
    const unsigned char* CategoryEnabledFlag(TraceCategory) override { return &on_; }
    double MonotonicTime() override { return 1.0; }
    uint64_t AddEvent(char phase,
                      const unsigned char*,
                      const char* name,
                      uint64_t,
                      double,
                      int32_t argument_count,
                      const char** argument_names,
                      const unsigned char* argument_types,
                      const uint64_t* argument_values,
                      unsigned char) override {
        std::string event = name;
        if (argument_count == 1 && argument_types[0] == kArgumentTypeText) {
            event += std::string(" ") + argument_names[0] + "=" +
                     reinterpret_cast<const char*>(argument_values[0]);
        } else if (argument_count == 1 && argument_types[0] == kArgumentTypeUnsigned) {
            event +=
                std::string(" ") + argument_names[0] + "=" + std::to_string(argument_values[0]);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({phase, event});
        return events_.size();
    }

    /// The events of `phase` (kPhaseBegin, kPhaseEnd or kPhaseInstant) so far, in order.
    std::vector<std::string> Events(char phase) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> events;
        for (const Event& event : events_) {
            if (event.phase == phase) {
                events.push_back(event.text);
            }
        }
        return events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

  private:
    struct Event {
        char phase;
        std::string text;
    };

    unsigned char on_ = 1;
    std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace vorn::platform::tracing

#endif  // SRC_VORN_PLATFORM_TRACING_FOR_TESTING_H_
