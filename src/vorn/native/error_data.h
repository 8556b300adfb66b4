// The error record that every fallible operation of the frontend and the backends carries.

#ifndef SRC_VORN_NATIVE_ERROR_DATA_H_
#define SRC_VORN_NATIVE_ERROR_DATA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"

namespace vorn::native {

/// The kinds of error. An error carries exactly one of them; combinations serve as masks of the
/// kinds a call is allowed to report.
enum class InternalErrorType : uint32_t {
    None = 0,
    Validation = 1,
    DeviceLost = 2,
    Internal = 4,
    OutOfMemory = 8,
};

constexpr InternalErrorType operator|(InternalErrorType a, InternalErrorType b) {
    return static_cast<InternalErrorType>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr InternalErrorType operator&(InternalErrorType a, InternalErrorType b) {
    return static_cast<InternalErrorType>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

/// The record of one failure, created where the failure is found and carried outward, with one
/// owner at a time, inside the `vorn::Result` of every function on the way. Each function that
/// passes it on adds its location to the backtrace, and may add a sentence naming what it was
/// doing.
class ErrorData {
  public:
    /// One place that the error passed. The texts are string constants of the program and are
    /// not copied.
    struct BacktraceRecord {
        const char* file;
        const char* function;
        int32_t line;
    };

    /// The only way errors are made: the record of the failed check, with its location as the
    /// first backtrace record. When "VORN_DEBUG_BREAK_ON_ERROR" is set to anything but the empty
    /// text or "0" (read on every call), the message is logged as an error and the process
    /// breaks: a debugger stops there, and without one the process ends.
    static std::unique_ptr<ErrorData> Create(InternalErrorType type,
                                             std::string message,
                                             const char* file,
                                             const char* function,
                                             int32_t line);

    ErrorData(InternalErrorType type, std::string message);

    void AppendBacktrace(const char* file, const char* function, int32_t line);
    void AppendContext(std::string context);
    /// Formats the context, checking at run time that the format fits the arguments; when it
    /// does not, the context says so and quotes the format instead. Never fails.
    template <typename... Args>
    void AppendContext(std::string_view format, const Args&... args);
    /// The debug-group markers open where the error arose, the most recently pushed first.
    void AppendDebugGroup(std::string group);
    /// A message of the backend's debug layer, gathered when the device handles the error.
    void AppendBackendMessage(std::string message);

    InternalErrorType GetType() const { return type_; }
    const std::string& GetMessage() const { return message_; }
    const std::vector<BacktraceRecord>& GetBacktrace() const { return backtrace_; }
    const std::vector<std::string>& GetContexts() const { return contexts_; }
    const std::vector<std::string>& GetDebugGroups() const { return debug_groups_; }
    const std::vector<std::string>& GetBackendMessages() const { return backend_messages_; }

    /// The one text that reports the error: the message, a " - While " line per context, the
    /// backtrace (left out for a validation error that has contexts), then the debug groups and
    /// the backend messages under their headings. Every line ends with a line feed.
    std::string GetFormattedMessage() const;

  private:
    void AppendUnformattableContext(std::string_view format);

    InternalErrorType type_;
    std::string message_;
    std::vector<BacktraceRecord> backtrace_;
    std::vector<std::string> contexts_;
    std::vector<std::string> debug_groups_;
    std::vector<std::string> backend_messages_;
};

template <typename... Args>
void ErrorData::AppendContext(std::string_view format, const Args&... args) {
    std::string context;
    if (absl::FormatUntyped(
            &context, absl::UntypedFormatSpec(absl::string_view(format.data(), format.size())),
            {absl::FormatArg(args)...})) {
        AppendContext(std::move(context));
    } else {
        AppendUnformattableContext(format);
    }
}

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ERROR_DATA_H_
