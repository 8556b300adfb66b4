// A stopwatch on the platform's monotonic tick counter, for samples that measure their frames.
#ifndef SRC_VORN_UTILS_TIMER_H_
#define SRC_VORN_UTILS_TIMER_H_

#include <memory>

namespace vorn::utils {

class Timer {
  public:
    virtual ~Timer() = default;

    // Starts measuring from now; a running timer starts again.
    virtual void Start() = 0;
    // Freezes the elapsed time at now.
    virtual void Stop() = 0;
    // Seconds from the last start to now while running, to the last stop otherwise.
    virtual double ElapsedSeconds() = 0;
    // Seconds on the counter since its own origin.
    virtual double AbsoluteSeconds() = 0;
};

// A new timer, not running.
std::unique_ptr<Timer> MakeTimer();

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_TIMER_H_
