// CallLog: the record of the calls made into the stand-in, in order, for golden tests.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::platform::d3d_standin {

/// One line per call: the interface and method (or the library function), then the arguments
/// that decide what the call does, for example "IDXGIFactory1::EnumAdapters1(0)". Thread-safe.
///
/// Off at first: a program that draws on the stand-in for minutes (a sample) makes millions of
/// calls that nobody reads. Tests that read the log turn it on; even then it keeps only the
/// newest entries up to its capacity, so a test that forgets to take them stays bounded.
class CallLog {
  public:
    static constexpr size_t kDefaultCapacity = 1 << 16;

    void Record(std::string entry);
    /// A disabled log records nothing, so callers on hot paths skip describing calls.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    /// The most entries kept; a full log drops its oldest entry for each new one. A smaller
    /// capacity drops the oldest entries at once.
    void SetCapacity(size_t capacity);
    /// The entries dropped for the capacity since the last take or clear.
    size_t GetDroppedCount();
    /// The entries recorded since the last take or clear; the log is empty afterwards.
    std::vector<std::string> Take();
    void Clear();

  private:
    void DropOverCapacityLocked();

    std::atomic<bool> enabled_{false};
    std::mutex mutex_;
    size_t capacity_ = kDefaultCapacity;
    size_t dropped_ = 0;
    std::deque<std::string> entries_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_
