// Every deadline of the tests: a base time scaled for the build, which a wait that sees progress
// restarts with a shorter one, and which says, when it passes, how long was waited and the limit.

#ifndef SRC_KEST_UTILS_TEST_DEADLINE_H_
#define SRC_KEST_UTILS_TEST_DEADLINE_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

// VORN_TEST_TIME_SCALE and VORN_TEST_TIME_SCALE_BUILD, the factor of this build's deadlines and
// the build it is for, written by the build from cmake/flags.cmake.
#include "kest/utils/test/time_scale_autogen.h"

namespace kest::test {

/// How long, in all since boot, every task of the machine that was not idle was stalled at once
/// waiting for memory (reclaim, pages read back in) and for I/O: the "full" lines of Linux's
/// /proc/pressure, in seconds, and -1 where the system does not give them. While such a stall
/// lasts, no test's work runs however long its deadline, so a deadline that passed names it.
struct MachineStalls {
    double memory = -1;
    double io = -1;

    static MachineStalls Now() {
        return {Full("/proc/pressure/memory"), Full("/proc/pressure/io")};
    }
    bool Known() const { return memory >= 0 && io >= 0; }

  private:
    // "full avg10=0.00 avg60=0.00 avg300=0.00 total=4732850", the total in microseconds.
    static double Full(const char* path) {
        std::FILE* file = std::fopen(path, "r");
        if (file == nullptr) {
            return -1;
        }
        char line[256];
        double seconds = -1;
        while (std::fgets(line, sizeof(line), file) != nullptr) {
            const char* total = std::strstr(line, "total=");
            if (std::strncmp(line, "full ", 5) == 0 && total != nullptr) {
                seconds = std::strtod(total + 6, nullptr) / 1e6;
            }
        }
        std::fclose(file);
        return seconds;
    }
};

/// How many times longer this build's deadlines are than the plain build's: a sanitizer runs the
/// same test several times slower. VORN_TEST_TIME_SCALE in the environment, a whole number of at
/// least 1, multiplies it further for a machine known to be slower still.
inline int TimeScale() {
    static const int scale = [] {
        const char* extra = std::getenv("VORN_TEST_TIME_SCALE");
        const int factor = extra != nullptr ? std::atoi(extra) : 1;
        return VORN_TEST_TIME_SCALE * (factor >= 1 ? factor : 1);
    }();
    return scale;
}

/// `base` scaled for the build, in milliseconds: for a time-out that a test hands to the code it
/// tests, and that must not pass while the test waits.
inline uint32_t ScaledMilliseconds(std::chrono::milliseconds base) {
    return static_cast<uint32_t>(base.count() * TimeScale());
}

/// A deadline of a test. Each base time is far longer than the wait takes on the plain build of
/// a loaded machine, and is multiplied by TimeScale(). A wait that can see progress (a window
/// appeared, a line printed) calls Progressed() at each sign of it: from then on only the shorter
/// time it names is left, so that a long run that keeps going is not cut off while one that has
/// stopped is seen to stop soon after. A whole limit bounds even a run that shows progress for
/// ever. Time in which every task of the machine was stalled on memory or I/O (MachineStalls)
/// ran no work, the test's included, so it does not count: a machine that thrashes moves the
/// deadline on by as long as it stalls, and one that stalls for ever leaves the test to CTest's
/// time-out. One thread at a time uses a deadline.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;
    /// Where the machine's stalls are read: MachineStalls::Now, or a test's own.
    using StallSource = MachineStalls (*)();

    /// A deadline of `base`, scaled, from now; progress never takes it past `whole`, scaled, from
    /// now.
    explicit Deadline(Clock::duration base,
                      Clock::duration whole = Clock::duration::zero(),
                      StallSource stalls = &MachineStalls::Now)
        : start_(Clock::now()),
          since_(start_),
          whole_(std::max(base, whole)),
          base_(base),
          end_(start_ + base * TimeScale()),
          source_(stalls),
          first_(stalls()),
          mark_(first_) {}

    /// A sign of progress: `quiet` more, scaled, from now, is what is left, within the whole.
    void Progressed(Clock::duration quiet) {
        Excuse();
        since_ = Clock::now();
        progressed_ = true;
        whole_excused_ += excused_;
        excused_ = Clock::duration::zero();
        if (since_ + quiet * TimeScale() < start_ + whole_ * TimeScale() + whole_excused_) {
            base_ = quiet;
            end_ = since_ + quiet * TimeScale();
        } else {
            base_ = whole_;
            end_ = start_ + whole_ * TimeScale() + whole_excused_;
        }
    }

    /// Whether the limit has passed, the machine's stalls not counted; the stalls are read only
    /// once the limit would have passed with them.
    bool Passed() const {
        if (Clock::now() < End()) {
            return false;
        }
        Excuse();
        return Clock::now() >= End();
    }

    /// When the limit in force ends, with the stalls counted so far: for a condition variable's
    /// wait_until, after which Passed() says whether it has.
    Clock::time_point End() const { return end_ + excused_; }

    /// What is left, in whole milliseconds rounded up, and 0 once the deadline has passed.
    int LeftMilliseconds() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(End() - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    /// Calls `done` every `interval` until it answers true, and answers true then; answers false
    /// once the deadline has passed first.
    bool WaitFor(const std::function<bool()>& done,
                 Clock::duration interval = std::chrono::milliseconds(10)) const {
        while (!done()) {
            if (Passed()) {
                return false;
            }
            std::this_thread::sleep_for(interval);
        }
        return true;
    }

    /// How long was waited against what limit, for the message of a wait that failed: "waited
    /// 181.2 s of a limit of 180.0 s (60.0 s × 3 for the AddressSanitizer build)", with the time
    /// since the last sign of progress when there was one, and how long the machine's tasks all
    /// stalled meanwhile, and how much of that the limit did not count: "; meanwhile every task of
    /// the machine stalled 12.3 s on memory and 0.0 s on I/O, of which the limit did not count
    /// 12.3 s".
    std::string Describe() const {
        const Clock::time_point now = Clock::now();
        std::string text = "waited " + Seconds(now - start_);
        if (progressed_) {
            text += " in all and " + Seconds(now - since_) + " since the last sign of progress,";
        }
        text += " of a limit of " + Seconds(base_ * TimeScale()) + " (" + Seconds(base_) + " × " +
                std::to_string(TimeScale()) + " for the " VORN_TEST_TIME_SCALE_BUILD " build)";
        const MachineStalls stalls = source_();
        if (stalls.Known() && first_.Known()) {
            text += "; meanwhile every task of the machine stalled " +
                    Seconds(stalls.memory - first_.memory) + " on memory and " +
                    Seconds(stalls.io - first_.io) + " on I/O";
            const Clock::duration excused = whole_excused_ + excused_;
            if (excused > Clock::duration::zero()) {
                text += ", of which the limit did not count " + Seconds(excused);
            }
        }
        return text;
    }

  private:
    static std::string Seconds(Clock::duration duration) {
        return Seconds(std::chrono::duration<double>(duration).count());
    }
    static std::string Seconds(double seconds) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.1f s", seconds);
        return text;
    }

    Clock::time_point start_;
    Clock::time_point since_;
    Clock::duration whole_;
    // The base of the limit in force, and when it ends.
    Clock::duration base_;
    // Moves the limit on by the stalls since they were last read.
    void Excuse() const {
        const MachineStalls now = source_();
        if (now.Known() && mark_.Known()) {
            const double stalled = (now.memory - mark_.memory) + (now.io - mark_.io);
            if (stalled > 0) {
                excused_ += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(stalled));
            }
        }
        mark_ = now;
    }

    Clock::time_point end_;
    bool progressed_ = false;
    StallSource source_;
    // The stalls at the start and where they were last read; the stalls counted out of the limit
    // in force and out of the whole before it.
    MachineStalls first_;
    mutable MachineStalls mark_;
    mutable Clock::duration excused_ = Clock::duration::zero();
    Clock::duration whole_excused_ = Clock::duration::zero();
};

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_DEADLINE_H_
