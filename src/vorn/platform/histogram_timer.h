// HistogramTimer: measures a step on the platform's clock and records its duration.

#ifndef SRC_VORN_PLATFORM_HISTOGRAM_TIMER_H_
#define SRC_VORN_PLATFORM_HISTOGRAM_TIMER_H_

namespace vorn::platform {

class Platform;

/// Measures a step on the platform's clock and records its duration in microseconds. Without a
/// platform, when the platform's clock read 0 at the start, or when it read NaN, it records
/// nothing.
class HistogramTimer {
  public:
    /// `platform` may be null; it is not owned.
    explicit HistogramTimer(Platform* platform);

    /// Records the time since construction or the last reset under `name` (null records
    /// nothing), in a histogram from 1 to 1,000,000 microseconds with 50 buckets.
    void Record(const char* name);

    /// Starts the measurement again.
    void Reset();

  private:
    Platform* platform_;
    double start_ = 0.0;
};

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_HISTOGRAM_TIMER_H_
