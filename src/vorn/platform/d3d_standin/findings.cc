// Findings: the errors that the stand-in's debug layer and runtime report about wrong uses.

#include "vorn/platform/d3d_standin/findings.h"

#include <utility>

#include "absl/strings/str_format.h"

namespace vorn::platform::d3d_standin {

void Findings::Report(const std::string& message) {
    // The callback is copied under the lock but called after it is released, so an echo that
    // itself calls `Report` or `Take` does not deadlock on the non-recursive mutex. A report
    // already past the copy still calls the old echo after `SetEcho` has replaced it.
    std::function<void(const std::string&)> echo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (messages_.size() < kKept) {
            messages_.push_back(message);
        } else {
            // The finding's text is not stored here, but the echo below still gets it in full.
            ++dropped_;
        }
        echo = echo_;
    }
    if (echo) {
        echo(message);
    }
}

std::vector<std::string> Findings::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken = std::exchange(messages_, {});
    // After 300 reports with `kKept` at 256, the result has 257 entries, the last being "and 44
    // findings more".
    if (dropped_ != 0) {
        taken.push_back(absl::StrFormat("and %u findings more", dropped_));
        dropped_ = 0;
    }
    return taken;
}

void Findings::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The echo stays set; only the findings and their overflow count go.
    messages_.clear();
    dropped_ = 0;
}

void Findings::SetEcho(std::function<void(const std::string&)> echo) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = std::move(echo);
}

std::vector<std::string> OversizedDispatchFindings(const char* method,
                                                   uint32_t x,
                                                   uint32_t y,
                                                   uint32_t z,
                                                   uint32_t max_groups) {
    std::vector<std::string> findings;
    for (auto [groups, dimension] : {std::pair{x, "X"}, std::pair{y, "Y"}, std::pair{z, "Z"}}) {
        // A count equal to `max_groups` passes, and so does zero.
        if (groups > max_groups) {
            findings.push_back(absl::StrFormat(
                "invalid work: %s: ThreadGroupCount%s %u is more than the %u a dimension allows",
                method, dimension, groups, max_groups));
        }
    }
    return findings;
}

}  // namespace vorn::platform::d3d_standin
