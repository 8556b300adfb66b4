// Findings: the errors that the stand-in's debug layer and runtime report about wrong uses.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_FINDINGS_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_FINDINGS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::platform::d3d_standin {

/// Every error finding of the process, whichever device made it and whether or not the debug
/// layer or the call log is on: on the platform the debug layer and the runtime catch these, and
/// here the tests fail on them as the Vulkan tests fail on a validation-layer message. The
/// devices also put each finding on their info queue. Thread-safe.
class Findings {
  public:
    void Report(const std::string& message);
    /// The findings reported since the last take or clear, in order; empty afterwards. Past
    /// `kKept` of them only their number is kept, as the last entry.
    std::vector<std::string> Take();
    void Clear();
    /// Called with each finding as it is reported, for programs without a test to fail: the
    /// samples write them to their standard error. Null for none.
    void SetEcho(std::function<void(const std::string&)> echo);

    static constexpr size_t kKept = 256;

  private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
    uint64_t dropped_ = 0;
    std::function<void(const std::string&)> echo_;
};

/// What a dispatch of `x` × `y` × `z` thread groups by `method` (a name such as
/// "ID3D11DeviceContext::Dispatch") is found to do wrong: one finding for each dimension past
/// `max_groups`, none when it fits.
std::vector<std::string> OversizedDispatchFindings(const char* method,
                                                   uint32_t x,
                                                   uint32_t y,
                                                   uint32_t z,
                                                   uint32_t max_groups);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_FINDINGS_H_
