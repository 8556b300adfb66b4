// LogMessage and the debug, info, warning and error logs of the runtime.

#ifndef SRC_VORN_COMMON_LOG_H_
#define SRC_VORN_COMMON_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

enum class LogSeverity : int32_t {
    kDebug = 0,
    kInfo = 1,
    kWarning = 2,
    kError = 3,
};

/// A log message under construction. It is printed when it ends, normally at the end of the
/// statement that built it, as "<Severity>: <text>\n": debug and info on the standard output,
/// warning and error on the standard error, each flushed at once. A message into which nothing
/// was streamed prints nothing.
///
/// Values are appended as the standard output stream formats them: text as is, integers in
/// decimal.
class LogMessage {
  public:
    explicit LogMessage(LogSeverity severity);
    LogMessage(LogMessage&& other);
    LogMessage& operator=(LogMessage&&) = delete;
    ~LogMessage();

    LogMessage& operator<<(std::string_view text);
    LogMessage& operator<<(const char* text);
    LogMessage& operator<<(const std::string& text) { return *this << std::string_view(text); }
    LogMessage& operator<<(char character);
    LogMessage& operator<<(signed char character) { return *this << static_cast<char>(character); }
    LogMessage& operator<<(unsigned char character) {
        return *this << static_cast<char>(character);
    }
    LogMessage& operator<<(bool value);
    LogMessage& operator<<(short value) { return *this << static_cast<long long>(value); }
    LogMessage& operator<<(unsigned short value) {
        return *this << static_cast<unsigned long long>(value);
    }
    LogMessage& operator<<(int value) { return *this << static_cast<long long>(value); }
    LogMessage& operator<<(unsigned value) {
        return *this << static_cast<unsigned long long>(value);
    }
    LogMessage& operator<<(long value) { return *this << static_cast<long long>(value); }
    LogMessage& operator<<(unsigned long value) {
        return *this << static_cast<unsigned long long>(value);
    }
    LogMessage& operator<<(long long value);
    LogMessage& operator<<(unsigned long long value);
    LogMessage& operator<<(float value) { return *this << static_cast<double>(value); }
    LogMessage& operator<<(double value);
    LogMessage& operator<<(const void* pointer);

  private:
    LogSeverity severity_;
    std::string text_;
};

LogMessage DebugLog();
LogMessage InfoLog();
LogMessage WarningLog();
LogMessage ErrorLog();

/// A debug message that starts with "<file>:<line>(<function>)", so that the caller's text
/// follows directly.
LogMessage DebugLog(const char* file, const char* function, int32_t line);

}  // namespace vorn

#endif  // SRC_VORN_COMMON_LOG_H_
