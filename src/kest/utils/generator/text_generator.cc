// TextGenerator, TextBuffer and the line, parenthesis and indent helpers of text back ends.

#include "kest/utils/generator/text_generator.h"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/utils/ice/ice.h"

namespace kest {
namespace {

/// Spaces added by one level of indentation.
constexpr uint32_t kIndentStep = 2;

}  // namespace

TextGenerator::TextGenerator() : current_buffer_(&main_buffer_) {}

TextGenerator::~TextGenerator() = default;

std::string TextGenerator::Result() const {
    return main_buffer_.String(0);
}

TextGenerator::TextBuffer::TextBuffer() = default;

TextGenerator::TextBuffer::~TextBuffer() = default;

void TextGenerator::TextBuffer::IncrementIndent() {
    current_indent += kIndentStep;
}

void TextGenerator::TextBuffer::DecrementIndent() {
    current_indent = current_indent > kIndentStep ? current_indent - kIndentStep : 0;
}

void TextGenerator::TextBuffer::Append(std::string_view line) {
    // The characters first: a record that could not be added leaves them unread, while a record
    // of characters that could not be added would read past the text.
    const size_t begin = text_.size();
    text_.append(line);
    lines.push_back(Line{current_indent, begin, line.size()});
}

std::vector<TextGenerator::TextBuffer::Line> TextGenerator::TextBuffer::Take(
    const TextBuffer& buffer,
    uint32_t indent) {
    // The records first: `buffer` may be this buffer.
    const size_t base = text_.size();
    std::vector<Line> taken;
    taken.reserve(buffer.lines.size());
    for (const Line& line : buffer.lines) {
        taken.push_back(Line{indent + line.indent, base + line.begin, line.size});
    }
    text_.append(buffer.text_);
    return taken;
}

void TextGenerator::TextBuffer::Append(const TextBuffer& buffer) {
    std::vector<Line> taken = Take(buffer, current_indent);
    lines.insert(lines.end(), taken.begin(), taken.end());
}

bool TextGenerator::TextBuffer::CanInsertBefore(size_t before) const {
    if (before >= lines.size()) {
        KEST_ICE << "TextBuffer::Insert() called with before >= lines.size()\n"
                 << "  before:" << before << "\n"
                 << "  lines.size(): " << lines.size();
        return false;
    }
    return true;
}

void TextGenerator::TextBuffer::Insert(std::string_view line, size_t before, uint32_t indent) {
    if (!CanInsertBefore(before)) {
        return;
    }
    const size_t begin = text_.size();
    text_.append(line);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before),
                 Line{indent, begin, line.size()});
}

void TextGenerator::TextBuffer::Insert(const TextBuffer& buffer, size_t before, uint32_t indent) {
    if (!CanInsertBefore(before)) {
        return;
    }
    std::vector<Line> taken = Take(buffer, indent);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before), taken.begin(), taken.end());
}

void TextGenerator::TextBuffer::Clear() {
    lines.clear();
    text_.clear();
}

void TextGenerator::TextBuffer::Reserve(size_t characters, size_t line_count) {
    text_.reserve(characters);
    lines.reserve(line_count);
}

std::string TextGenerator::TextBuffer::String(uint32_t indent) const {
    // The whole size first: the text is made at once, all spaces, so that each line's
    // indentation is in place before its characters are copied after it.
    size_t size = 0;
    for (const Line& line : lines) {
        size += (line.size == 0 ? 0 : static_cast<size_t>(indent) + line.indent + line.size) + 1;
    }
    std::string text(size, ' ');
    size_t at = 0;
    for (const Line& line : lines) {
        if (line.size != 0) {
            at += static_cast<size_t>(indent) + line.indent;
            text_.copy(text.data() + at, line.size, line.begin);
            at += line.size;
        }
        text[at++] = '\n';
    }
    return text;
}

namespace {

/// This thread's streams that no line writer holds, with room for all the thread has made, so that
/// a writer gives its stream back without allocating.
std::vector<std::unique_ptr<StringStream>>& IdleStreams() {
    thread_local std::vector<std::unique_ptr<StringStream>> streams;
    return streams;
}

/// The streams this thread has made.
thread_local size_t streams_made = 0;

}  // namespace

TextGenerator::LineWriter::LineWriter(TextBuffer* buffer)
    : buffer_(buffer), uncaught_at_start_(std::uncaught_exceptions()) {
    std::vector<std::unique_ptr<StringStream>>& idle = IdleStreams();
    if (idle.empty()) {
        idle.reserve(streams_made + 1);
        stream_ = std::make_unique<StringStream>();
        streams_made++;
    } else {
        stream_ = std::move(idle.back());
        idle.pop_back();
    }
}

TextGenerator::LineWriter::LineWriter(LineWriter&& other)
    : stream_(std::move(other.stream_)),
      buffer_(other.buffer_),
      uncaught_at_start_(other.uncaught_at_start_) {
    other.buffer_ = nullptr;
}

TextGenerator::LineWriter::~LineWriter() noexcept(false) {
    if (stream_ == nullptr) {
        return;
    }
    // Freed if appending throws; the room kept for it among the idle streams stays unused.
    std::unique_ptr<StringStream> stream = std::move(stream_);
    // Appending allocates, and nothing may throw while an exception unwinds.
    if (buffer_ && std::uncaught_exceptions() == uncaught_at_start_) {
        buffer_->Append(stream->View());
    }
    stream->Reset();
    IdleStreams().push_back(std::move(stream));
}

TextGenerator::ScopedParen::ScopedParen(StringStream& stream)
    : stream_(stream), uncaught_at_start_(std::uncaught_exceptions()) {
    stream_ << "(";
}

TextGenerator::ScopedParen::~ScopedParen() noexcept(false) {
    // Writing allocates, and nothing may throw while an exception unwinds.
    if (std::uncaught_exceptions() == uncaught_at_start_) {
        stream_ << ")";
    }
}

TextGenerator::ScopedIndent::ScopedIndent(TextGenerator* generator)
    : ScopedIndent(generator->current_buffer_) {}

TextGenerator::ScopedIndent::ScopedIndent(TextBuffer* buffer) : buffer_(buffer) {
    buffer_->IncrementIndent();
}

TextGenerator::ScopedIndent::~ScopedIndent() {
    buffer_->DecrementIndent();
}

}  // namespace kest
