// Environment variables, executable and module paths, and UTF-16 to UTF-8 conversion.

#ifndef SRC_VORN_COMMON_SYSTEM_UTILS_H_
#define SRC_VORN_COMMON_SYSTEM_UTILS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

/// The variable's value and whether it is set; a variable set to the empty text is set.
std::pair<std::string, bool> GetEnvironmentVar(const char* name);

/// Sets the variable, or deletes it when `value` is null. False when the system refused (for
/// example an empty name or one that contains '=').
bool SetEnvironmentVar(const char* name, const char* value);

/// The full path of the running executable.
std::optional<std::string> GetExecutablePath();
/// The executable's path up to and including its last path separator.
std::optional<std::string> GetExecutableDirectory();

/// The full path of the module that holds this runtime's code; in a statically linked program
/// this is the executable itself.
std::optional<std::string> GetModulePath();
/// The module's path up to and including its last path separator.
std::optional<std::string> GetModuleDirectory();

/// "/".
const char* GetPathSeparator();

/// Conversions between UTF-16 and UTF-8. Ill-formed input (unpaired surrogates, invalid UTF-8
/// sequences) converts to U+FFFD replacement characters; a null text converts to the empty
/// text.
std::string WideToUtf8(const char16_t* text);
std::u16string Utf8ToWide(const char* text);

/// Sets an environment variable for its lifetime and restores the previous state at its end: the
/// old value, or no variable at all when there was none.
class ScopedEnvironmentVar {
  public:
    /// Changes nothing.
    ScopedEnvironmentVar() = default;
    ScopedEnvironmentVar(const char* name, const char* value);
    ~ScopedEnvironmentVar();

    ScopedEnvironmentVar(const ScopedEnvironmentVar&) = delete;
    ScopedEnvironmentVar& operator=(const ScopedEnvironmentVar&) = delete;

    /// Remembers the variable's current state and sets it (null deletes it). A change this
    /// object made before is undone first. Returns whether the variable was set.
    bool Set(const char* name, const char* value);

  private:
    void Restore();

    std::string name_;
    std::string previous_value_;
    bool previous_is_set_ = false;
    bool is_set_ = false;
};

namespace detail {

/// `path` up to and including its last separator; no value when it has none.
std::optional<std::string> DirectoryOfPath(std::string_view path);

}  // namespace detail

}  // namespace vorn

#endif  // SRC_VORN_COMMON_SYSTEM_UTILS_H_
