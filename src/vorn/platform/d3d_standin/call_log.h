// CallLog: the record of the calls made into the stand-in, in order, for golden tests.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::platform::d3d_standin {

/// One line per call: the interface and method (or the library function), then the arguments
/// that decide what the call does, for example "IDXGIFactory1::EnumAdapters1(0)". Thread-safe.
class CallLog {
  public:
    void Record(std::string entry);
    /// A disabled log records nothing, so that callers on hot paths may skip describing calls,
    /// for example in benchmarks. Enabled at first.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    /// The entries recorded since the last take or clear; the log is empty afterwards.
    std::vector<std::string> Take();
    void Clear();

  private:
    std::atomic<bool> enabled_{true};
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_CALL_LOG_H_
