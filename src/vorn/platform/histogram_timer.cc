// HistogramTimer: measuring on the platform's clock and recording microseconds.

#include "vorn/platform/histogram_timer.h"

#include <cmath>
#include <cstdint>

#include "vorn/platform/platform.h"

namespace vorn::platform {

HistogramTimer::HistogramTimer(Platform* platform) : platform_(platform) {
    Reset();
}

void HistogramTimer::Record(const char* name) {
    if (name == nullptr || platform_ == nullptr || start_ == 0.0) {
        return;
    }
    double elapsed_microseconds = (platform_->MonotonicTime() - start_) * 1000000.0;
    // A clock that read NaN at either end measured nothing; converting NaN to an integer is not
    // defined.
    if (std::isnan(elapsed_microseconds)) {
        return;
    }
    // Out-of-range durations (a clock that went backwards, or a step longer than the int range)
    // are pinned to the histogram's ends instead of converting out of range.
    int32_t sample;
    if (elapsed_microseconds < 0.0) {
        sample = 0;
    } else if (elapsed_microseconds >= 2147483647.0) {
        sample = 2147483647;
    } else {
        sample = static_cast<int32_t>(elapsed_microseconds);
    }
    platform_->RecordCustomCounts(name, sample, 1, 1000000, 50);
}

void HistogramTimer::Reset() {
    if (platform_ != nullptr) {
        start_ = platform_->MonotonicTime();
    }
}

}  // namespace vorn::platform
