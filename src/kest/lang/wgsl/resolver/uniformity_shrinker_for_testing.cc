// For tests and tools: shrinks a WGSL text, line by line, while a property of it holds.

#include "kest/lang/wgsl/resolver/uniformity_shrinker_for_testing.h"

#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kest::wgsl::resolver {
namespace {

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

/// The braces that `line` opens, less those it closes.
int NetBraces(std::string_view line) {
    int net = 0;
    for (char c : line) {
        net += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
    return net;
}

bool StartsPart(std::string_view line) {
    line = Trimmed(line);
    return !line.empty() && line.front() == '}' && line.back() == '{';
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

/// `lines` without those in [first, last].
std::vector<std::string> Without(const std::vector<std::string>& lines, size_t first, size_t last) {
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(first));
    kept.insert(kept.end(), lines.begin() + static_cast<ptrdiff_t>(last + 1), lines.end());
    return kept;
}

/// The last line of the construct that begins at line `first`: the line at which the braces it
/// opens are closed again.
size_t ConstructEnd(const std::vector<std::string>& lines, size_t first) {
    int depth = 0;
    for (size_t i = first; i < lines.size(); i++) {
        depth += NetBraces(lines[i]);
        if (depth <= 0) {
            return i;
        }
    }
    return lines.size() - 1;
}

/// The last line of the `else` part that begins at line `first` ("} else {"): the line before
/// the brace that closes it or begins the next part.
size_t PartEnd(const std::vector<std::string>& lines, size_t first) {
    int depth = 0;
    for (size_t i = first + 1; i < lines.size(); i++) {
        if (depth == 0 && Trimmed(lines[i]).starts_with('}')) {
            return i - 1;
        }
        depth += NetBraces(lines[i]);
    }
    return lines.size() - 1;
}

/// The texts `line` may be simplified to: without a diagnostic attribute, or with a parenthesised
/// binary operation "(a op b)" replaced by one of its operands. Calls' parentheses follow a name
/// and are left alone.
std::vector<std::string> Simpler(const std::string& line) {
    std::vector<std::string> simpler;
    for (size_t at = line.find("@diagnostic("); at != std::string::npos;
         at = line.find("@diagnostic(", at + 1)) {
        const size_t close = line.find(") ", at);
        if (close != std::string::npos) {
            simpler.push_back(line.substr(0, at) + line.substr(close + 2));
        }
    }
    static constexpr std::string_view kOperators[] = {" + ", " - ",  " & ", " | ",
                                                      " ^ ", " && ", " || "};
    for (size_t open = 0; open < line.size(); open++) {
        const bool after_name =
            open > 0 && (std::isalnum(static_cast<unsigned char>(line[open - 1])) ||
                         line[open - 1] == '_' || line[open - 1] == '>');
        if (line[open] != '(' || after_name) {
            continue;
        }
        int depth = 0;
        size_t split = std::string::npos;
        size_t split_length = 0;
        size_t close = open;
        for (; close < line.size(); close++) {
            depth += line[close] == '(' ? 1 : line[close] == ')' ? -1 : 0;
            if (depth == 0) {
                break;
            }
            for (std::string_view op : kOperators) {
                if (depth == 1 && split == std::string::npos &&
                    std::string_view(line).substr(close, op.size()) == op) {
                    split = close;
                    split_length = op.size();
                }
            }
        }
        if (close == line.size() || split == std::string::npos) {
            continue;
        }
        const std::string before = line.substr(0, open);
        const std::string after = line.substr(close + 1);
        simpler.push_back(before + line.substr(open + 1, split - open - 1) + after);
        simpler.push_back(before + line.substr(split + split_length, close - split - split_length) +
                          after);
    }
    return simpler;
}

}  // namespace

ShrinkResult ShrinkWgsl(std::string_view text, const std::function<bool(std::string_view)>& holds) {
    ShrinkResult result;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    auto accept = [&](std::vector<std::string> candidate) {
        result.attempts++;
        if (!holds(Join(candidate))) {
            return false;
        }
        lines = std::move(candidate);
        return true;
    };

    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < lines.size();) {
            const std::string_view line = Trimmed(lines[i]);
            if (line.empty()) {
                lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
                continue;
            }
            bool dropped = false;
            if (StartsPart(line)) {
                dropped = accept(Without(lines, i, PartEnd(lines, i)));
            } else if (!line.starts_with('}')) {
                const size_t end = ConstructEnd(lines, i);
                dropped = accept(Without(lines, i, end));
                if (!dropped && end > i && NetBraces(line) == 1 && Trimmed(lines[end]) == "}") {
                    // The body without its construct.
                    std::vector<std::string> unwrapped = Without(lines, end, end);
                    dropped = accept(Without(unwrapped, i, i));
                }
            }
            changed |= dropped;
            if (!dropped) {
                i++;
            }
        }
        // Then the lines left, one simplification at a time.
        for (size_t i = 0; i < lines.size(); i++) {
            for (bool simplified = true; simplified;) {
                simplified = false;
                for (std::string& candidate : Simpler(lines[i])) {
                    std::vector<std::string> with = lines;
                    with[i] = std::move(candidate);
                    if (accept(std::move(with))) {
                        simplified = changed = true;
                        break;
                    }
                }
            }
        }
    }
    result.text = Join(lines);
    return result;
}

}  // namespace kest::wgsl::resolver
