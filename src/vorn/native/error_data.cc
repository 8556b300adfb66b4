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
    // The comparison is textual, so "00" and "false" both switch the break on.
    return found && !value.empty() && value != "0";
}

}  // namespace

std::unique_ptr<ErrorData> ErrorData::Create(InternalErrorType type,
                                             std::string message,
                                             const char* file,
                                             const char* function,
                                             int32_t line) {
    auto error = std::make_unique<ErrorData>(type, std::move(message));
    // Goes in before anyone else can add a record, so the first entry of the backtrace is where
    // the check failed and later ones are its callers.
    error->AppendBacktrace(file, function, line);
    if (ShouldBreakOnError()) {
        // Logged before the break, because without a debugger the process ends there and the
        // message would be lost. No context exists yet at this point.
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

void ErrorData::AppendUnformattableContext(std::string_view format) {
    // The format is passed as an argument, so its own percent signs are quoted and not
    // interpreted.
    contexts_.push_back(absl::StrFormat("[Failed to format error: \"%s\"]", format));
}

void ErrorData::AppendDebugGroup(std::string group) {
    debug_groups_.push_back(std::move(group));
}

void ErrorData::AppendBackendMessage(std::string message) {
    backend_messages_.push_back(std::move(message));
}

std::string ErrorData::GetFormattedMessage() const {
    std::string text = message_ + "\n";
    for (const std::string& context : contexts_) {
        // Contexts have to continue this phrase, as "validating [BufferDescriptor]." does. They
        // appear in the order they were added, innermost first.
        text += " - While ";
        text += context;
        text += "\n";
    }
    // A validation error with contexts already says where it arose in the application's terms.
    if (type_ != InternalErrorType::Validation || contexts_.empty()) {
        // An Internal error with one context prints both the context and these lines; a Validation
        // error prints them only when it has no context.
        for (const BacktraceRecord& record : backtrace_) {
            absl::StrAppendFormat(&text, "    at %s (%s:%d)\n", record.function, record.file,
                                  record.line);
        }
    }
    // The line feed that opens the heading leaves a blank line before the section; an empty list
    // leaves no trace.
    if (!debug_groups_.empty()) {
        text += "\nDebug group stack:\n";
        for (const std::string& group : debug_groups_) {
            absl::StrAppendFormat(&text, " > \"%s\"\n", group);
        }
    }
    if (!backend_messages_.empty()) {
        text += "\nBackend messages:\n";
        for (const std::string& message : backend_messages_) {
            absl::StrAppendFormat(&text, " * %s\n", message);
        }
    }
    return text;
}

}  // namespace vorn::native
