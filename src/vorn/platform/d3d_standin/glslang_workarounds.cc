// WorkAroundGlslangLimits: the HLSL text that the stand-in's compilers hand glslang, rewritten
// where glslang's HLSL front end takes less than FXC and DXC take.

#include "vorn/platform/d3d_standin/glslang_workarounds.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::platform::d3d_standin {
namespace {

constexpr char kWrapperPrefix[] = "vorn_standin_zero_";

bool IsIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The text with every comment and string literal blanked to spaces (line ends kept), so that a
// search in it finds only code and its positions are those of the text.
std::string CodeOnly(std::string_view text) {
    std::string code(text);
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k) {
            if (code[k] != '\n') {
                code[k] = ' ';
            }
        }
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            end = end == std::string_view::npos ? text.size() : end;
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            end = end == std::string_view::npos ? text.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == '"') {
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"' && text[end] != '\n') {
                end += text[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, text.size());
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return code;
}

size_t SkipSpaces(const std::string& code, size_t i) {
    while (i < code.size() && IsSpace(code[i])) {
        ++i;
    }
    return i;
}

size_t SkipIdentifier(const std::string& code, size_t i) {
    if (i >= code.size() || !IsIdentifierStart(code[i])) {
        return i;
    }
    while (i < code.size() && IsIdentifierChar(code[i])) {
        ++i;
    }
    return i;
}

// The position after the bracket that closes the one at `open`, counting (), [] and {} alike;
// none when the text ends first.
std::optional<size_t> MatchingClose(const std::string& code, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        char c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                return i + 1;
            }
        }
    }
    return std::nullopt;
}

struct Edit {
    size_t position;
    size_t length;
    std::string text;
};

// A top-level typedef: where its declaration ends, and whether it names an array type, either
// as `typedef float name[4];` or as a typedef of such a name.
struct Typedef {
    size_t end;
    bool array;
};
using Typedefs = std::map<std::string, Typedef, std::less<>>;

// After `i`, an optional template argument list: "<" and no bracket up to ">". `i` itself when
// there is none, npos when it does not close.
size_t SkipTemplate(const std::string& code, size_t i) {
    size_t after_name = SkipSpaces(code, i);
    if (after_name >= code.size() || code[after_name] != '<') {
        return i;
    }
    size_t close = code.find_first_of("()[]{};<>", after_name + 1);
    if (close == std::string::npos || code[close] != '>') {
        return std::string::npos;
    }
    return close + 1;
}

// The typedefs declared outside every brace, in order.
Typedefs TopLevelTypedefs(const std::string& code) {
    constexpr std::string_view kTypedef = "typedef";
    Typedefs typedefs;
    int depth = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            --depth;
            continue;
        }
        if (depth != 0 || code.compare(i, kTypedef.size(), kTypedef) != 0 ||
            (i > 0 && IsIdentifierChar(code[i - 1])) || i + kTypedef.size() >= code.size() ||
            !IsSpace(code[i + kTypedef.size()])) {
            continue;
        }
        const size_t type_start = SkipSpaces(code, i + kTypedef.size());
        const size_t type_end = SkipIdentifier(code, type_start);
        size_t k = type_end == type_start ? std::string::npos : SkipTemplate(code, type_end);
        if (k == std::string::npos) {
            continue;
        }
        const size_t name_start = SkipSpaces(code, k);
        const size_t name_end = SkipIdentifier(code, name_start);
        if (name_end == name_start) {
            continue;
        }
        k = SkipSpaces(code, name_end);
        bool dimensions = false;
        while (k < code.size() && code[k] == '[') {
            const size_t close = code.find(']', k);
            if (close == std::string::npos) {
                return typedefs;
            }
            dimensions = true;
            k = SkipSpaces(code, close + 1);
        }
        if (k >= code.size() || code[k] != ';') {
            continue;
        }
        const auto type =
            typedefs.find(std::string_view(code).substr(type_start, type_end - type_start));
        typedefs[code.substr(name_start, name_end - name_start)] =
            Typedef{k + 1, dimensions || (type != typedefs.end() && type->second.array)};
        i = k;
    }
    return typedefs;
}

// A zero cast of an array type: "(" element type, one or more "[N]", ")" and the literal 0; or
// "(" the name of an array typedef ")" and the literal 0.
struct ZeroCast {
    size_t end;
    std::string element_type;
    std::string dimensions;
};

std::optional<ZeroCast> MatchZeroCast(const std::string& code,
                                      std::string_view source,
                                      size_t open,
                                      const Typedefs& typedefs) {
    size_t type_start = SkipSpaces(code, open + 1);
    size_t i = SkipIdentifier(code, type_start);
    if (i == type_start) {
        return std::nullopt;
    }
    const size_t name_end = i;
    // The generic forms of vectors and matrices: vector<float16_t, 3>.
    i = SkipTemplate(code, i);
    if (i == std::string::npos) {
        return std::nullopt;
    }
    size_t type_end = i;
    std::string dimensions;
    i = SkipSpaces(code, i);
    while (i < code.size() && code[i] == '[') {
        size_t digits = SkipSpaces(code, i + 1);
        size_t k = digits;
        while (k < code.size() && std::isdigit(static_cast<unsigned char>(code[k])) != 0) {
            ++k;
        }
        if (k == digits) {
            return std::nullopt;
        }
        size_t count_end = k;
        if (k < code.size() && (code[k] == 'u' || code[k] == 'U')) {
            ++k;
        }
        k = SkipSpaces(code, k);
        if (k >= code.size() || code[k] != ']') {
            return std::nullopt;
        }
        dimensions += "[" + std::string(source.substr(digits, count_end - digits)) + "]";
        i = SkipSpaces(code, k + 1);
    }
    if (dimensions.empty() && name_end == type_end) {
        const auto found =
            typedefs.find(std::string_view(code).substr(type_start, name_end - type_start));
        if (found == typedefs.end() || !found->second.array) {
            return std::nullopt;
        }
    } else if (dimensions.empty()) {
        return std::nullopt;
    }
    if (i >= code.size() || code[i] != ')') {
        return std::nullopt;
    }
    i = SkipSpaces(code, i + 1);
    if (i >= code.size() || code[i] != '0' ||
        (i + 1 < code.size() && (IsIdentifierChar(code[i + 1]) || code[i + 1] == '.'))) {
        return std::nullopt;
    }
    return ZeroCast{i + 1, std::string(source.substr(type_start, type_end - type_start)),
                    dimensions};
}

// Where a structure whose member has the element type can be declared: after the top-level
// typedef or structure of that name, or before the first declaration of the text.
size_t WrapperPosition(const std::string& code,
                       const std::string& element_type,
                       const Typedefs& typedefs) {
    std::string name = element_type.substr(0, SkipIdentifier(element_type, 0));
    if (const auto found = typedefs.find(name); found != typedefs.end()) {
        return found->second.end;
    }
    int depth = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (depth == 0 && code.compare(i, 6, "struct") == 0 &&
                   (i == 0 || !IsIdentifierChar(code[i - 1])) && i + 6 < code.size() &&
                   IsSpace(code[i + 6])) {
            size_t name_start = SkipSpaces(code, i + 6);
            size_t found_end = SkipIdentifier(code, name_start);
            if (code.compare(name_start, found_end - name_start, name) != 0 ||
                found_end - name_start != name.size()) {
                continue;
            }
            size_t brace = SkipSpaces(code, found_end);
            if (brace >= code.size() || code[brace] != '{') {
                continue;
            }
            std::optional<size_t> close = MatchingClose(code, brace);
            if (!close) {
                break;
            }
            size_t semicolon = SkipSpaces(code, *close);
            return semicolon < code.size() && code[semicolon] == ';' ? semicolon + 1 : *close;
        }
    }
    // Before the first token that is not on a preprocessor line.
    size_t line_start = 0;
    while (line_start < code.size()) {
        size_t first = line_start;
        while (first < code.size() && code[first] != '\n' && IsSpace(code[first])) {
            ++first;
        }
        if (first < code.size() && code[first] != '\n' && code[first] != '#') {
            return first;
        }
        size_t end = code.find('\n', line_start);
        if (end == std::string::npos) {
            break;
        }
        line_start = end + 1;
    }
    return code.size();
}

// A name of the prefix and a number that the text does not use.
std::string FreshWrapperName(std::string_view source, size_t* counter) {
    while (true) {
        std::string name = kWrapperPrefix + std::to_string((*counter)++);
        if (source.find(name) == std::string_view::npos) {
            return name;
        }
    }
}

void WrapZeroCasts(const std::string& code, std::string_view source, std::vector<Edit>* edits) {
    // One structure for each array type, in order of first use.
    std::map<std::pair<std::string, std::string>, std::string> wrappers;
    std::map<size_t, std::string> declarations;
    size_t counter = 0;
    const Typedefs typedefs = TopLevelTypedefs(code);
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '(') {
            continue;
        }
        std::optional<ZeroCast> cast = MatchZeroCast(code, source, i, typedefs);
        if (!cast) {
            continue;
        }
        auto key = std::make_pair(cast->element_type, cast->dimensions);
        auto found = wrappers.find(key);
        if (found == wrappers.end()) {
            std::string name = FreshWrapperName(source, &counter);
            found = wrappers.emplace(key, name).first;
            size_t position = WrapperPosition(code, cast->element_type, typedefs);
            const auto element = typedefs.find(cast->element_type);
            if (element != typedefs.end() && element->second.array && !cast->dimensions.empty()) {
                // glslang drops the typedef's own dimensions from a member declared with more.
                declarations[position] += " typedef " + cast->element_type + " " + name + "_value" +
                                          cast->dimensions + "; struct " + name + " { " + name +
                                          "_value value; }; ";
            } else {
                declarations[position] += " struct " + name + " { " + cast->element_type +
                                          " value" + cast->dimensions + "; }; ";
            }
        }
        edits->push_back({i, cast->end - i, "((" + found->second + ")0).value"});
        i = cast->end - 1;
    }
    for (auto& [position, text] : declarations) {
        edits->push_back({position, 0, std::move(text)});
    }
}

// The Interlocked methods of byte-address buffers, with the index of their last value operand
// (the operand after it, when given, is the original value written out).
struct InterlockedMethod {
    const char* name;
    size_t last_value;
};
constexpr InterlockedMethod kInterlockedMethods[] = {
    {"InterlockedAdd", 1},          {"InterlockedAnd", 1},
    {"InterlockedOr", 1},           {"InterlockedXor", 1},
    {"InterlockedMin", 1},          {"InterlockedMax", 1},
    {"InterlockedExchange", 1},     {"InterlockedCompareExchange", 2},
    {"InterlockedCompareStore", 2},
};

void WrapInterlockedValues(const std::string& code, std::vector<Edit>* edits) {
    constexpr std::string_view kInterlocked = "Interlocked";
    for (size_t i = code.find(kInterlocked); i != std::string::npos;
         i = code.find(kInterlocked, i + 1)) {
        if (i > 0 && IsIdentifierChar(code[i - 1])) {
            continue;
        }
        // Only the method form: the free functions take the destination's own type.
        size_t before = i;
        while (before > 0 && IsSpace(code[before - 1])) {
            --before;
        }
        if (before == 0 || code[before - 1] != '.') {
            continue;
        }
        size_t name_end = SkipIdentifier(code, i);
        std::string_view name(code.data() + i, name_end - i);
        const InterlockedMethod* method = nullptr;
        for (const InterlockedMethod& candidate : kInterlockedMethods) {
            if (name == candidate.name) {
                method = &candidate;
            }
        }
        size_t open = SkipSpaces(code, name_end);
        if (method == nullptr || open >= code.size() || code[open] != '(') {
            continue;
        }
        std::optional<size_t> close = MatchingClose(code, open);
        if (!close) {
            continue;
        }
        // The operands: the text between the commas outside any inner bracket.
        std::vector<std::pair<size_t, size_t>> operands;
        size_t start = open + 1;
        int depth = 0;
        for (size_t k = open + 1; k + 1 < *close; ++k) {
            char c = code[k];
            if (c == '(' || c == '[' || c == '{') {
                ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                --depth;
            } else if (c == ',' && depth == 0) {
                operands.push_back({start, k});
                start = k + 1;
            }
        }
        operands.push_back({start, *close - 1});
        for (size_t index = 1; index <= method->last_value && index < operands.size(); ++index) {
            size_t first = SkipSpaces(code, operands[index].first);
            size_t last = operands[index].second;
            while (last > first && IsSpace(code[last - 1])) {
                --last;
            }
            if (first == last) {
                continue;
            }
            edits->push_back({first, 0, "asuint("});
            edits->push_back({last, 0, ")"});
        }
    }
}

}  // namespace

std::string WorkAroundGlslangLimits(std::string_view source) {
    std::string code = CodeOnly(source);
    std::vector<Edit> edits;
    WrapZeroCasts(code, source, &edits);
    WrapInterlockedValues(code, &edits);
    // Edits never overlap. At one position insertions go before a replacement, and among
    // insertions the first made goes first.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.position != b.position ? a.position < b.position : a.length == 0 && b.length != 0;
    });
    std::string rewritten;
    rewritten.reserve(source.size() + 64 * edits.size());
    size_t copied = 0;
    for (const Edit& edit : edits) {
        if (edit.position < copied) {
            continue;
        }
        rewritten.append(source.substr(copied, edit.position - copied));
        rewritten.append(edit.text);
        copied = edit.position + edit.length;
    }
    rewritten.append(source.substr(copied));
    return rewritten;
}

}  // namespace vorn::platform::d3d_standin
