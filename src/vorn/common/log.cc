// LogMessage: formatting, the severity prefix and the streams each severity goes to.

#include "vorn/common/log.h"

#include <cstdio>
#include <sstream>
#include <utility>

namespace vorn {
namespace {

const char* SeverityName(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::kDebug:
            return "Debug";
        case LogSeverity::kInfo:
            return "Info";
        case LogSeverity::kWarning:
            return "Warning";
        case LogSeverity::kError:
            return "Error";
    }
    return "Error";
}

// Floating-point values and pointers print exactly as the standard output stream prints them.
template <typename T>
std::string StreamFormat(T value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace

LogMessage::LogMessage(LogSeverity severity) : severity_(severity) {}

LogMessage::LogMessage(LogMessage&& other)
    : severity_(other.severity_), text_(std::exchange(other.text_, {})) {}

LogMessage::~LogMessage() {
    if (text_.empty()) {
        return;
    }
    FILE* stream =
        (severity_ == LogSeverity::kDebug || severity_ == LogSeverity::kInfo) ? stdout : stderr;
    std::fprintf(stream, "%s: %s\n", SeverityName(severity_), text_.c_str());
    std::fflush(stream);
}

LogMessage& LogMessage::operator<<(std::string_view text) {
    text_.append(text);
    return *this;
}

LogMessage& LogMessage::operator<<(const char* text) {
    // The standard stream would leave its failure state on a null text and print nothing.
    if (text != nullptr) {
        text_.append(text);
    }
    return *this;
}

LogMessage& LogMessage::operator<<(char character) {
    text_.push_back(character);
    return *this;
}

LogMessage& LogMessage::operator<<(bool value) {
    text_.push_back(value ? '1' : '0');
    return *this;
}

LogMessage& LogMessage::operator<<(long long value) {
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%lld", value);
    text_.append(digits);
    return *this;
}

LogMessage& LogMessage::operator<<(unsigned long long value) {
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%llu", value);
    text_.append(digits);
    return *this;
}

LogMessage& LogMessage::operator<<(double value) {
    text_.append(StreamFormat(value));
    return *this;
}

LogMessage& LogMessage::operator<<(const void* pointer) {
    text_.append(StreamFormat(pointer));
    return *this;
}

LogMessage DebugLog() {
    return LogMessage(LogSeverity::kDebug);
}

LogMessage InfoLog() {
    return LogMessage(LogSeverity::kInfo);
}

LogMessage WarningLog() {
    return LogMessage(LogSeverity::kWarning);
}

LogMessage ErrorLog() {
    return LogMessage(LogSeverity::kError);
}

LogMessage DebugLog(const char* file, const char* function, int32_t line) {
    LogMessage message = DebugLog();
    message << file << ":" << line << "(" << function << ")";
    return message;
}

}  // namespace vorn
