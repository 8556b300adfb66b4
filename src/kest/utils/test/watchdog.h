// A bound on a test whose wait has no time-out of its own (what it tests is a wait without
// one): past a scaled limit the watchdog reports and ends the process, since nothing can
// interrupt the wait and hand the failure back to the test.

#ifndef SRC_KEST_UTILS_TEST_WATCHDOG_H_
#define SRC_KEST_UTILS_TEST_WATCHDOG_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/thread_activity.h"

namespace kest::test {

/// Watches the test from its construction to its destruction. Once `base`, scaled for the build
/// (deadline.h), has passed, it writes to stderr which test and what it watched, how long it
/// waited against what limit, what `describe` says of the state waited on (when given) and what
/// the process's threads ran in the last 10 s, and aborts the process: the test fails, and so
/// does its CTest run, with that text in its output.
class Watchdog {
  public:
    using Clock = std::chrono::steady_clock;

    Watchdog(std::string what,
             Clock::duration base,
             std::function<std::string()> describe = nullptr)
        : what_(std::move(what)), describe_(std::move(describe)), deadline_(base) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        test_ = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                : std::string("no test");
        thread_ = std::thread([this] { Watch(); });
    }

    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dismissed_ = true;
        }
        dismissed_changed_.notify_all();
        thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    void Watch() {
        ThreadActivity activity(std::chrono::seconds(10));
        std::unique_lock<std::mutex> lock(mutex_);
        while (!dismissed_) {
            if (deadline_.Passed()) {
                lock.unlock();
                Expire(&activity);
            }
            // Wakes each second to follow the threads.
            dismissed_changed_.wait_until(
                lock, std::min(deadline_.End(), Clock::now() + std::chrono::seconds(1)));
            activity.Sample();
        }
    }

    [[noreturn]] void Expire(ThreadActivity* activity) {
        // Written before the state is asked for, in case asking blocks too.
        std::fprintf(stderr,
                     "%s: the watchdog of %s expired: %s; the wait cannot be interrupted, so the "
                     "process ends\n",
                     test_.c_str(), what_.c_str(), deadline_.Describe().c_str());
        std::fflush(stderr);
        if (describe_ != nullptr) {
            std::fprintf(stderr, "%s: what it waited on: %s\n", test_.c_str(), describe_().c_str());
        }
        std::fprintf(stderr, "%s: %s\n", test_.c_str(), activity->Describe().c_str());
        std::fflush(stderr);
        std::abort();
    }

    std::string test_;
    std::string what_;
    std::function<std::string()> describe_;
    Deadline deadline_;
    std::mutex mutex_;
    std::condition_variable dismissed_changed_;
    bool dismissed_ = false;
    std::thread thread_;
};

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_WATCHDOG_H_
