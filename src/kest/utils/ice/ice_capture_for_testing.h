// ICECaptureForTesting: records the internal compiler errors raised on this thread during a test.

#ifndef SRC_KEST_UTILS_ICE_ICE_CAPTURE_FOR_TESTING_H_
#define SRC_KEST_UTILS_ICE_ICE_CAPTURE_FOR_TESTING_H_

#include <cstddef>
#include <string>
#include <vector>

#include "kest/utils/ice/ice.h"

namespace kest {

/// For tests: while alive, records every internal compiler error raised on this thread. It
/// installs the process-wide reporter and removes it again when destroyed.
class ICECaptureForTesting {
  public:
    struct Report {
        std::string file;
        size_t line;
        std::string message;
        std::string error;
    };

    ICECaptureForTesting() {
        Current() = this;
        InternalCompilerError::SetReporter(&Record);
    }

    ~ICECaptureForTesting() {
        InternalCompilerError::SetReporter(nullptr);
        Current() = nullptr;
    }

    ICECaptureForTesting(const ICECaptureForTesting&) = delete;
    ICECaptureForTesting& operator=(const ICECaptureForTesting&) = delete;

    const std::vector<Report>& Reports() const { return reports_; }

    /// The messages recorded so far, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const Report& report : reports_) {
            messages.push_back(report.message);
        }
        return messages;
    }

    /// The full texts ("<file>:<line> internal compiler error: <message>") recorded so far.
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const Report& report : reports_) {
            errors.push_back(report.error);
        }
        return errors;
    }

    void Reset() { reports_.clear(); }

  private:
    static ICECaptureForTesting*& Current() {
        static thread_local ICECaptureForTesting* current = nullptr;
        return current;
    }

    static void Record(const InternalCompilerError& error) {
        if (ICECaptureForTesting* capture = Current()) {
            capture->reports_.push_back(
                Report{error.File(), error.Line(), error.Message(), error.Error()});
        }
    }

    std::vector<Report> reports_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_ICE_ICE_CAPTURE_FOR_TESTING_H_
