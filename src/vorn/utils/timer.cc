// The stopwatch on the POSIX monotonic clock, read as a tick count in nanoseconds.
#include "vorn/utils/timer.h"

#include <cstdint>
#include <ctime>

namespace vorn::utils {
namespace {

// Measures time as the difference of two monotonic nanosecond counts, divided by a frequency that
// is filled in on first use. While running, the end point is a fresh reading; after Stop it is the
// stored one, so repeated queries agree.
class MonotonicTimer final : public Timer {
  public:
    void Start() override {
        start_ = ReadCounter();
        if (frequency_ == 0) {
            frequency_ = ReadFrequency();
        }
        running_ = true;
    }

    void Stop() override {
        stop_ = ReadCounter();
        running_ = false;
    }

    double ElapsedSeconds() override {
        int64_t end = running_ ? ReadCounter() : stop_;
        if (frequency_ == 0) {
            // Never started: nothing has elapsed.
            return 0.0;
        }
        // Subtracting as integers first keeps full nanosecond precision; 20000000 ticks give 0.02.
        return static_cast<double>(end - start_) / static_cast<double>(frequency_);
    }

    double AbsoluteSeconds() override {
        if (frequency_ == 0) {
            frequency_ = ReadFrequency();
        }
        return static_cast<double>(ReadCounter()) / static_cast<double>(frequency_);
    }

  private:
    static int64_t ReadCounter() {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The cast comes before the multiplication so that the product is computed in 64 bits; 2 s
        // and 5 ns give 2000000005.
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    // The counter counts nanoseconds.
    static int64_t ReadFrequency() { return 1000000000; }

    bool running_ = false;
    int64_t start_ = 0;
    int64_t stop_ = 0;
    int64_t frequency_ = 0;
};

}  // namespace

std::unique_ptr<Timer> MakeTimer() {
    return std::make_unique<MonotonicTimer>();
}

}  // namespace vorn::utils
