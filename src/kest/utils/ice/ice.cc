// InternalCompilerError: the message and the process-wide reporter it is handed to.

#include "kest/utils/ice/ice.h"

#include <atomic>
#include <exception>

#include "kest/utils/ice/ice_watch.h"

namespace kest {
namespace {

// Installed once by the embedder and read by every compiling thread, hence atomic.
std::atomic<InternalCompilerError::Reporter*> reporter{nullptr};

}  // namespace

InternalCompilerError::InternalCompilerError(const char* file, size_t line)
    : file_(file), line_(line), uncaught_at_start_(std::uncaught_exceptions()) {}

InternalCompilerError::~InternalCompilerError() {
    // Reporting allocates, and nothing may throw while an exception unwinds.
    if (std::uncaught_exceptions() > uncaught_at_start_) {
        return;
    }
    ICEWatch::Record(*this);
    if (Reporter* report = reporter.load(std::memory_order_acquire)) {
        report(*this);
    }
}

void InternalCompilerError::SetReporter(Reporter* new_reporter) {
    reporter.store(new_reporter, std::memory_order_release);
}

std::string InternalCompilerError::Error() const {
    std::string text = file_;
    text += ":";
    text += std::to_string(line_);
    text += " internal compiler error: ";
    text += message_.str();
    return text;
}

namespace ice_detail {

void AssertionFailed(const char* file, size_t line, const char* text) {
    InternalCompilerError(file, line) << text;
}

}  // namespace ice_detail
}  // namespace kest
