// Source files split into lines, and a source range as text with its lines and carets.

#include "kest/utils/diagnostic/source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

#include "kest/utils/memory/bytes.h"
#include "kest/utils/text/string_stream.h"
#include "kest/utils/text/unicode.h"

namespace kest {
namespace {

/// The length in bytes of the line break that starts at `offset`, or 0 when none does.
size_t LineBreakLength(std::string_view text, size_t offset) {
    auto [code_point, length] = utf8::Decode(text.substr(offset));
    switch (static_cast<uint32_t>(code_point)) {
        case 0x0a:    // line feed
        case 0x0b:    // line tabulation
        case 0x0c:    // form feed
        case 0x85:    // next line
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
            return length;
        case 0x0d: {  // carriage return, which joins a following line feed into one break
            size_t next = offset + length;
            if (next < text.size() &&
                static_cast<uint32_t>(utf8::Decode(text.substr(next)).code_point) == 0x0a) {
                return 2;
            }
            return length;
        }
        default:
            return 0;
    }
}

/// The bytes of `word` (eight of the text, the first in the lowest bits) that a line break may
/// start at, each as its top bit: those of 0x0a to 0x0d and those of 0x80 up. Every other byte
/// below 0x80 decodes as itself, and is no break.
uint64_t BreakCandidates(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // A byte below 0x80 plus 0x80 - n stays below 0x100, and has its top bit set when the byte
    // is n or more.
    const uint64_t low = word & ~kHigh;
    const uint64_t from_line_feed = low + kOnes * (0x80 - 0x0a);
    const uint64_t past_carriage_return = low + kOnes * (0x80 - 0x0e);
    return ((from_line_feed & ~past_carriage_return) | word) & kHigh;
}

/// Calls `on_line` with each line of `text`, without its line break, in order.
template <typename ON_LINE>
void ForEachLine(std::string_view text, ON_LINE&& on_line) {
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Runs of bytes that no break starts at are passed over eight at a time.
        if (i + sizeof(uint64_t) <= text.size()) {
            const uint64_t candidates = BreakCandidates(Load64(text.data() + i));
            if (candidates == 0) {
                i += sizeof(uint64_t);
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(candidates)) / 8;
        }
        // A byte below 0x80 that is none of line feed to carriage return decodes as itself, and
        // is no break: it is passed over without decoding.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 && (byte < 0x0a || byte > 0x0d)) {
            ++i;
            continue;
        }
        size_t break_length = LineBreakLength(text, i);
        if (break_length == 0) {
            // Continuation bytes of a multi-byte character decode as invalid and are passed over
            // one by one, like any other byte that is not a line break.
            ++i;
            continue;
        }
        on_line(text.substr(start, i - start));
        start = i + break_length;
        i = start;
    }
    if (start < text.size()) {
        on_line(text.substr(start));
    }
}

/// The lines of `text`, in a vector of exactly their number: the lines are counted first, so
/// that a large file's table takes no room beyond them (grown by doubling, it would have taken
/// up to twice as much).
std::vector<std::string_view> SplitLines(std::string_view text) {
    size_t count = 0;
    ForEachLine(text, [&](std::string_view) { count++; });
    std::vector<std::string_view> lines;
    lines.reserve(count);
    ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

/// Appends `count` copies of `c`.
void Repeat(StringStream& out, char c, size_t count) {
    if (count > 0) {
        out << std::string(count, c);
    }
}

}  // namespace

Source::FileContent::FileContent(std::string_view text) : data(text), lines(SplitLines(data)) {}

Source::FileContent::FileContent(const FileContent& other) : data(other.data) {
    lines.reserve(other.lines.size());
    for (std::string_view line : other.lines) {
        size_t offset = std::min(static_cast<size_t>(line.data() - other.data.data()), data.size());
        lines.push_back(std::string_view(data).substr(offset, line.size()));
    }
}

Source::FileContent::~FileContent() = default;

Source::File::File(std::string_view p, std::string_view text) : path(p), content(text) {}

Source::File::~File() = default;

std::string ToString(const Source& source) {
    StringStream out;
    const Source::Range& range = source.range;
    if (source.file) {
        out << source.file->path << ":";
    }
    if (range.begin.line == 0) {
        return out.str();
    }
    out << range.begin.line << ":";
    if (range.begin.column != 0) {
        out << range.begin.column;
    }
    if (!source.file) {
        return out.str();
    }

    out << "\n\n";
    const auto& lines = source.file->content.lines;
    // Positions past the end of a line are drawn at the line's end, so that a broken range can
    // never ask for more marker characters than the line has.
    const size_t last_line = std::min<size_t>(range.end.line, lines.size());
    for (size_t line_number = range.begin.line; line_number <= last_line; ++line_number) {
        std::string_view line = lines[line_number - 1];
        out << line << "\n";

        const bool is_begin = line_number == range.begin.line;
        const bool is_end = line_number == range.end.line;
        const size_t begin_offset =
            std::min<size_t>(range.begin.column > 0 ? range.begin.column - 1 : 0, line.size());
        const size_t end_offset =
            std::min<size_t>(range.end.column > 0 ? range.end.column - 1 : 0, line.size());
        if (is_begin && is_end) {
            Repeat(out, ' ', begin_offset);
            size_t carets = range.end.column > range.begin.column
                                ? end_offset - std::min(begin_offset, end_offset)
                                : 1;
            Repeat(out, '^', std::max<size_t>(carets, 1));
        } else if (is_begin) {
            Repeat(out, ' ', begin_offset);
            Repeat(out, '^', line.size() - begin_offset);
        } else if (is_end) {
            Repeat(out, '^', end_offset);
        } else {
            Repeat(out, '^', line.size());
        }
        out << "\n";
    }
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const Source& source) {
    return out << ToString(source);
}

}  // namespace kest
