// CompilationMessages: a shader's compiler diagnostics as the application reads them back.

#include "vorn/native/compilation_messages.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/text/unicode.h"

namespace vorn::native {

namespace {

WGPUCompilationMessageType ToMessageType(kest::diag::Severity severity) {
    switch (severity) {
        case kest::diag::Severity::Note:
            return WGPUCompilationMessageType_Info;
        case kest::diag::Severity::Warning:
            return WGPUCompilationMessageType_Warning;
        default:
            return WGPUCompilationMessageType_Error;
    }
}

bool IsErrorOrWorse(kest::diag::Severity severity) {
    return severity >= kest::diag::Severity::Error;
}

// The byte of `text` at line `line` (1-based) and column `column` (1-based, in bytes), kept
// inside the text: a position past the end of its line is the line's end, and a line past the
// last is the end of the text.
size_t OffsetOf(const kest::Source::FileContent& content, size_t line, size_t column) {
    if (line == 0 || line > content.lines.size()) {
        return content.data.size();
    }
    std::string_view text = content.lines[line - 1];
    size_t start = static_cast<size_t>(text.data() - content.data.data());
    return start + std::min(column > 0 ? column - 1 : 0, text.size());
}

}  // namespace

uint64_t CountUTF16CodeUnitsFromUTF8String(std::string_view text) {
    if (kest::utf8::IsASCII(text)) {
        return uint64_t{text.size()};
    }
    uint64_t count = 0;
    while (!text.empty()) {
        kest::utf8::DecodeResult decoded = kest::utf8::Decode(text);
        uint32_t code_point = decoded.code_point;
        // The decoder checks only the shape of a sequence; surrogates, values past U+10FFFF and
        // overlong forms are no characters either.
        size_t shortest = code_point < 0x80      ? 1
                          : code_point < 0x800   ? 2
                          : code_point < 0x10000 ? 3
                                                 : 4;
        bool character = decoded.length != 0 && decoded.length == shortest &&
                         !(code_point >= 0xD800 && code_point <= 0xDFFF) && code_point <= 0x10FFFF;
        if (!character) {
            ++count;
            text.remove_prefix(1);
            continue;
        }
        count += code_point > 0xFFFF ? 2 : 1;
        text.remove_prefix(decoded.length);
    }
    return count;
}

CompilationMessages::CompilationMessages() = default;

CompilationMessages::~CompilationMessages() = default;

// The UTF-16 position of every line start of a file, counted once for all the messages on it, so
// that a message costs the length of its own line rather than of the text before it.
class CompilationMessages::LineIndex {
  public:
    explicit LineIndex(const kest::Source::FileContent& content) : content_(content) {
        const std::string_view whole = content.data;
        units_before_line_.reserve(content.lines.size());
        ascii_line_.reserve(content.lines.size());
        size_t previous_start = 0;
        uint64_t units = 0;
        for (std::string_view line : content.lines) {
            size_t start = static_cast<size_t>(line.data() - whole.data());
            units += CountUTF16CodeUnitsFromUTF8String(
                whole.substr(previous_start, start - previous_start));
            units_before_line_.push_back(units);
            ascii_line_.push_back(kest::utf8::IsASCII(line));
            previous_start = start;
        }
        total_units_ = units + CountUTF16CodeUnitsFromUTF8String(whole.substr(previous_start));
    }

    const kest::Source::FileContent& Content() const { return content_; }

    // The UTF-16 units before byte `offset`, which lies on line `line` (1-based) as `OffsetOf`
    // gives it: a line past the last stands for the end of the text.
    uint64_t UnitsBefore(size_t line, size_t offset) const {
        if (line == 0 || line > units_before_line_.size()) {
            return total_units_;
        }
        std::string_view text = content_.lines[line - 1];
        size_t line_start = static_cast<size_t>(text.data() - content_.data.data());
        uint64_t in_line =
            ascii_line_[line - 1]
                ? offset - line_start
                : CountUTF16CodeUnitsFromUTF8String(
                      std::string_view(content_.data).substr(line_start, offset - line_start));
        return units_before_line_[line - 1] + in_line;
    }

  private:
    const kest::Source::FileContent& content_;
    std::vector<uint64_t> units_before_line_;
    std::vector<bool> ascii_line_;
    uint64_t total_units_ = 0;
};

void CompilationMessages::AddMessage(const kest::diag::Diagnostic& diagnostic) {
    AddMessage(diagnostic, nullptr);
}

void CompilationMessages::AddMessage(const kest::diag::Diagnostic& diagnostic,
                                     std::vector<std::unique_ptr<LineIndex>>* indices) {
    const kest::Source::Range& range = diagnostic.source.range;
    WGPUCompilationMessage message = {};
    message.type = ToMessageType(diagnostic.severity);
    message.lineNum = range.begin.line;
    message.linePos = range.begin.column;

    const kest::Source::File* file = diagnostic.source.file;
    if (range.begin.line > 0 && range.begin.column > 0 && file != nullptr) {
        const kest::Source::FileContent& content = file->content;
        const std::string_view whole = content.data;
        // Ranges come from the compiler and lie inside the text; positions past it are kept at
        // its end, so that no count reads outside it.
        const size_t line_start = OffsetOf(content, range.begin.line, 1);
        const size_t start = OffsetOf(content, range.begin.line, range.begin.column);
        size_t end = start;
        size_t end_line = range.begin.line;
        if (range.end.line > 0 && range.end.column > 0) {
            end = OffsetOf(content, range.end.line, range.end.column);
            end_line = range.end.line;
            if (end < start) {
                end = start;
                end_line = range.begin.line;
            }
        }
        uint64_t before_in_line = 0;
        uint64_t before_line = 0;
        uint64_t length = 0;
        if (indices != nullptr) {
            const LineIndex* index = nullptr;
            for (const std::unique_ptr<LineIndex>& known : *indices) {
                if (&known->Content() == &content) {
                    index = known.get();
                }
            }
            if (index == nullptr) {
                indices->push_back(std::make_unique<LineIndex>(content));
                index = indices->back().get();
            }
            uint64_t at_start = index->UnitsBefore(range.begin.line, start);
            before_line = index->UnitsBefore(range.begin.line, line_start);
            before_in_line = at_start - before_line;
            // Counting from the line start reaches the start in step with counting from it,
            // unless the start falls inside a character, which only a made-up range does.
            bool inside_character =
                start < whole.size() && (static_cast<uint8_t>(whole[start]) & 0xC0) == 0x80;
            length = inside_character
                         ? CountUTF16CodeUnitsFromUTF8String(whole.substr(start, end - start))
                         : index->UnitsBefore(end_line, end) - at_start;
        } else {
            before_in_line =
                CountUTF16CodeUnitsFromUTF8String(whole.substr(line_start, start - line_start));
            before_line = CountUTF16CodeUnitsFromUTF8String(whole.substr(0, line_start));
            length = CountUTF16CodeUnitsFromUTF8String(whole.substr(start, end - start));
        }
        message.offset = start;
        message.length = end - start;
        message.utf16Offset = before_line + before_in_line;
        message.utf16LinePos = before_in_line + 1;
        message.utf16Length = length;
    }
    message_strings_.push_back(diagnostic.message);
    messages_.push_back(message);
}

void CompilationMessages::AddMessage(std::string text,
                                     WGPUCompilationMessageType type,
                                     uint64_t line_number,
                                     uint64_t line_position,
                                     uint64_t offset,
                                     uint64_t length) {
    WGPUCompilationMessage message = {};
    message.type = type;
    message.lineNum = line_number;
    message.linePos = line_position;
    message.offset = offset;
    message.length = length;
    message.utf16LinePos = line_position;
    message.utf16Offset = offset;
    message.utf16Length = length;
    message_strings_.push_back(std::move(text));
    messages_.push_back(message);
}

void CompilationMessages::AddMessages(const kest::diag::List& diagnostics) {
    // The files of the list live while it does; their indices go with this call.
    std::vector<std::unique_ptr<LineIndex>> indices;
    for (const kest::diag::Diagnostic& diagnostic : diagnostics) {
        AddMessage(diagnostic, &indices);
    }
    AddFormattedKestMessages(diagnostics);
}

void CompilationMessages::AddFormattedKestMessages(const kest::diag::List& diagnostics) {
    size_t errors = 0;
    size_t warnings = 0;
    for (const kest::diag::Diagnostic& diagnostic : diagnostics) {
        if (IsErrorOrWorse(diagnostic.severity)) {
            ++errors;
        } else if (diagnostic.severity == kest::diag::Severity::Warning) {
            ++warnings;
        }
    }
    if (errors == 0 && warnings == 0) {
        return;
    }
    std::string text;
    if (errors > 0) {
        text += std::to_string(errors) + " error(s) ";
        if (warnings > 0) {
            text += "and ";
        }
    }
    if (warnings > 0) {
        text += std::to_string(warnings) + " warning(s) ";
    }
    text += "generated while compiling the shader:\n";
    kest::diag::Formatter::Style style;
    style.print_file = true;
    style.print_severity = true;
    style.print_line = true;
    style.print_newline_at_end = false;
    style.tab_width = 2;
    text += kest::diag::Formatter(style).Format(diagnostics);
    formatted_kest_messages_.push_back(std::move(text));
}

void CompilationMessages::ClearMessages() {
    message_strings_.clear();
    messages_.clear();
}

const WGPUCompilationInfo* CompilationMessages::GetCompilationInfo() {
    // The texts may have moved since the view was last taken.
    for (size_t i = 0; i < messages_.size(); ++i) {
        messages_[i].message = message_strings_[i].c_str();
    }
    compilation_info_.messageCount = messages_.size();
    compilation_info_.messages = messages_.data();
    return &compilation_info_;
}

}  // namespace vorn::native
