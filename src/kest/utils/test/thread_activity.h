// What the process's threads did in a recent stretch of time, for the message of a wait that
// failed: a wait that sees no thread run was left without a wake-up, one that sees a thread busy
// waits for work that is slow.

#ifndef SRC_KEST_UTILS_TEST_THREAD_ACTIVITY_H_
#define SRC_KEST_UTILS_TEST_THREAD_ACTIVITY_H_

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kest::test {

/// The CPU time that each thread of the process has used so far, in seconds, by thread id, with
/// the thread's name; empty where the system does not show it (/proc/self/task on Linux).
struct ThreadTimes {
    struct Thread {
        std::string name;
        double seconds = 0;
    };
    std::map<long, Thread> threads;

    static ThreadTimes Now() {
        ThreadTimes times;
        std::error_code error;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) {
                continue;
            }
            // "tid (name) state ppid ...": the name may hold spaces and parentheses, so the
            // fields are counted from the last ')'. utime and stime are fields 14 and 15.
            const size_t open = line.find('(');
            const size_t close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) {
                continue;
            }
            std::istringstream fields(line.substr(close + 2));
            std::string field;
            double ticks = 0;
            for (int index = 3; index <= 15 && fields >> field; ++index) {
                if (index >= 14) {
                    ticks += std::atof(field.c_str());
                }
            }
            Thread& thread = times.threads[std::atol(line.c_str())];
            thread.name = line.substr(open + 1, close - open - 1);
            thread.seconds = tick > 0 ? ticks / tick : 0;
        }
        return times;
    }
};

/// Samples the threads' CPU times at most once a second and describes what they used over the
/// last `window`: which threads ran and for how long, which were idle, which began or ended.
class ThreadActivity {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ThreadActivity(Clock::duration window = std::chrono::seconds(10)) : window_(window) {
        samples_.push_back({Clock::now(), ThreadTimes::Now()});
    }

    /// Takes a sample when the last one is a second old or more.
    void Sample() {
        const Clock::time_point now = Clock::now();
        if (now - samples_.back().first < std::chrono::seconds(1)) {
            return;
        }
        samples_.push_back({now, ThreadTimes::Now()});
        // The newest sample at least a window old is the one compared against.
        while (samples_.size() > 2 && now - samples_[1].first >= window_) {
            samples_.pop_front();
        }
    }

    /// "in the last 10.0 s the process's 33 threads used 9.8 s of CPU: vk_test 9.8 s (the test's
    /// thread), llvmpipe-3 0.0 s ...; 30 threads used none": since the oldest sample kept.
    std::string Describe() {
        const ThreadTimes now = ThreadTimes::Now();
        const auto& [then_time, then] = samples_.front();
        const double span = std::chrono::duration<double>(Clock::now() - then_time).count();
        if (now.threads.empty()) {
            return "the threads' CPU times are not known here";
        }
        std::vector<std::pair<double, std::string>> busy;
        double total = 0;
        size_t idle = 0;
        size_t began = 0;
        for (const auto& [id, thread] : now.threads) {
            auto before = then.threads.find(id);
            const double used =
                thread.seconds - (before != then.threads.end() ? before->second.seconds : 0);
            began += before == then.threads.end() ? 1 : 0;
            total += used;
            if (used > 0) {
                busy.push_back({used, thread.name + (id == gettid() ? " (this thread)" : "")});
            } else {
                ++idle;
            }
        }
        size_t ended = 0;
        for (const auto& [id, thread] : then.threads) {
            ended += now.threads.count(id) == 0 ? 1 : 0;
        }
        std::sort(busy.rbegin(), busy.rend());
        std::string text = "in the last " + Seconds(span) + " the process's " +
                           std::to_string(now.threads.size()) + " threads used " + Seconds(total) +
                           " of CPU";
        const size_t shown = std::min<size_t>(busy.size(), 8);
        for (size_t index = 0; index < shown; ++index) {
            text +=
                (index == 0 ? ": " : ", ") + busy[index].second + " " + Seconds(busy[index].first);
        }
        if (busy.size() > shown) {
            text += " and " + std::to_string(busy.size() - shown) + " more";
        }
        text += "; " + std::to_string(idle) + " used none";
        if (began != 0 || ended != 0) {
            text += "; " + std::to_string(began) + " began and " + std::to_string(ended) +
                    " ended meanwhile";
        }
        return text;
    }

  private:
    static std::string Seconds(double seconds) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.1f s", seconds);
        return text;
    }

    Clock::duration window_;
    std::deque<std::pair<Clock::time_point, ThreadTimes>> samples_;
};

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_THREAD_ACTIVITY_H_
