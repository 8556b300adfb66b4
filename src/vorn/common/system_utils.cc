// POSIX environment variables, executable and module paths, and UTF-16 and UTF-8 conversion.

#include "vorn/common/system_utils.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vorn {
namespace {

// The C library's environment functions are not safe against each other; the runtime's own uses
// at least do not race.
std::mutex& EnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<char16_t>(code_point));
    } else {
        code_point -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
    }
}

// Decodes one code point from the front of `text` and drops the bytes it used. An ill-formed
// sequence gives U+FFFD and drops only its longest valid-looking prefix (at least one byte), as
// the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view& text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }
    size_t length;
    char32_t code_point;
    // The allowed range of the second byte narrows for some leads, which rules out overlong
    // forms, surrogates and values above U+10FFFF.
    uint8_t second_min = 0x80;
    uint8_t second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        second_min = lead == 0xE0 ? 0xA0 : 0x80;
        second_max = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        second_min = lead == 0xF0 ? 0x90 : 0x80;
        second_max = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        text.remove_prefix(1);
        return kReplacementCharacter;
    }
    for (size_t i = 1; i < length; ++i) {
        uint8_t min = i == 1 ? second_min : 0x80;
        uint8_t max = i == 1 ? second_max : 0xBF;
        if (i >= text.size() || byte(i) < min || byte(i) > max) {
            text.remove_prefix(i);
            return kReplacementCharacter;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    text.remove_prefix(length);
    return code_point;
}

}  // namespace

std::pair<std::string, bool> GetEnvironmentVar(const char* name) {
    if (name == nullptr) {
        return {std::string(), false};
    }
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {std::string(), false};
    }
    return {std::string(value), true};
}

bool SetEnvironmentVar(const char* name, const char* value) {
    if (name == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    if (value == nullptr) {
        return unsetenv(name) == 0;
    }
    return setenv(name, value, 1) == 0;
}

std::optional<std::string> GetExecutablePath() {
    // The link has no size limit of its own: grow the buffer until the whole path fits rather
    // than hand back a path cut short.
    std::vector<char> buffer(PATH_MAX);
    while (true) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) {
            return std::nullopt;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> GetExecutableDirectory() {
    std::optional<std::string> path = GetExecutablePath();
    if (!path) {
        return std::nullopt;
    }
    return detail::DirectoryOfPath(*path);
}

std::optional<std::string> GetModulePath() {
    static const char kAnchor = 0;
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(&kAnchor, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        module == nullptr) {
        return std::nullopt;
    }
    // The executable's own entry has an empty name.
    if (module->l_name == nullptr || module->l_name[0] == '\0') {
        return GetExecutablePath();
    }
    char* resolved = realpath(module->l_name, nullptr);
    if (resolved == nullptr) {
        return std::string(module->l_name);
    }
    std::string path(resolved);
    std::free(resolved);
    return path;
}

std::optional<std::string> GetModuleDirectory() {
    std::optional<std::string> path = GetModulePath();
    if (!path) {
        return std::nullopt;
    }
    return detail::DirectoryOfPath(*path);
}

const char* GetPathSeparator() {
    return "/";
}

std::string WideToUtf8(const char16_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const char16_t* unit = text; *unit != 0; ++unit) {
        char32_t code_point = *unit;
        if (code_point >= 0xD800 && code_point <= 0xDBFF && unit[1] >= 0xDC00 &&
            unit[1] <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit[1] - 0xDC00);
            ++unit;
        } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            code_point = kReplacementCharacter;
        }
        AppendUtf8(out, code_point);
    }
    return out;
}

std::u16string Utf8ToWide(const char* text) {
    std::u16string out;
    if (text == nullptr) {
        return out;
    }
    std::string_view rest(text);
    while (!rest.empty()) {
        AppendUtf16(out, DecodeUtf8(rest));
    }
    return out;
}

ScopedEnvironmentVar::ScopedEnvironmentVar(const char* name, const char* value) {
    Set(name, value);
}

ScopedEnvironmentVar::~ScopedEnvironmentVar() {
    Restore();
}

bool ScopedEnvironmentVar::Set(const char* name, const char* value) {
    // A second change through the same object would otherwise record the first change as the
    // state to return to, and the original value would be lost.
    Restore();
    name_ = name != nullptr ? name : "";
    auto [previous_value, previous_is_set] = GetEnvironmentVar(name);
    previous_value_ = std::move(previous_value);
    previous_is_set_ = previous_is_set;
    is_set_ = SetEnvironmentVar(name, value);
    return is_set_;
}

void ScopedEnvironmentVar::Restore() {
    if (!is_set_) {
        return;
    }
    SetEnvironmentVar(name_.c_str(), previous_is_set_ ? previous_value_.c_str() : nullptr);
    is_set_ = false;
}

namespace detail {

std::optional<std::string> DirectoryOfPath(std::string_view path) {
    size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path.substr(0, separator + 1));
}

}  // namespace detail

}  // namespace vorn
