// ErrorData and InternalErrorType: the record of one runtime failure carried outward.

#ifndef SRC_VORN_NATIVE_ERROR_DATA_H_
#define SRC_VORN_NATIVE_ERROR_DATA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    /// breaks into the debugger first.
    static std::unique_ptr<ErrorData> Create(InternalErrorType type,
                                             std::string message,
                                             const char* file,
                                             const char* function,
                                             int32_t line);

    ErrorData(InternalErrorType type, std::string message);

    void AppendBacktrace(const char* file, const char* function, int32_t line);
    void AppendContext(std::string context);

    InternalErrorType GetType() const { return type_; }
    const std::string& GetMessage() const { return message_; }
    const std::vector<BacktraceRecord>& GetBacktrace() const { return backtrace_; }
    const std::vector<std::string>& GetContexts() const { return contexts_; }

  private:
    InternalErrorType type_;
    std::string message_;
    std::vector<BacktraceRecord> backtrace_;
    std::vector<std::string> contexts_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ERROR_DATA_H_
