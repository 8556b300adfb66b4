// ErrorData: creation, backtrace and context records, and the break switch.

#include "vorn/native/error_data.h"

#include <utility>

#include "vorn/common/assert.h"
#include "vorn/common/log.h"
#include "vorn/common/system_utils.h"

namespace vorn::native {

namespace {

// Read anew for every error, so that a debugging session can switch it on at any time.
bool ShouldBreakOnError() {
    auto [value, found] = GetEnvironmentVar("VORN_DEBUG_BREAK_ON_ERROR");
    return found && !value.empty() && value != "0";
}

}  // namespace

std::unique_ptr<ErrorData> ErrorData::Create(InternalErrorType type,
                                             std::string message,
                                             const char* file,
                                             const char* function,
                                             int32_t line) {
    auto error = std::make_unique<ErrorData>(type, std::move(message));
    error->AppendBacktrace(file, function, line);
    if (ShouldBreakOnError()) {
        ErrorLog() << error->GetMessage();
        BreakPoint();
    }
    return error;
}

ErrorData::ErrorData(InternalErrorType type, std::string message)
    : type_(type), message_(std::move(message)) {}

void ErrorData::AppendBacktrace(const char* file, const char* function, int32_t line) {
    backtrace_.push_back({file, function, line});
}

void ErrorData::AppendContext(std::string context) {
    contexts_.push_back(std::move(context));
}

}  // namespace vorn::native
