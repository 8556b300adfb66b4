// TextGenerator: the base of text back ends, a buffer of indented lines with scoped helpers.

#ifndef SRC_KEST_UTILS_GENERATOR_TEXT_GENERATOR_H_
#define SRC_KEST_UTILS_GENERATOR_TEXT_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

/// The base of the compiler's text back ends. The generated program is collected as a buffer of
/// indented lines, so that a printer can write a line at a time, open and close indented scopes,
/// and place lines before ones it wrote earlier; the text is produced once, at the end.
class TextGenerator {
  public:
    /// Lines of text, each with its own indentation. The lines' characters lie one after
    /// another in one string of the buffer, so that a line costs no allocation of its own.
    class TextBuffer {
      public:
        /// One line, without its line break: where its characters lie in the buffer's text.
        struct Line {
            /// Indentation in spaces.
            uint32_t indent = 0;
            size_t begin = 0;
            size_t size = 0;
        };

        TextBuffer();
        ~TextBuffer();

        /// Indents the lines appended from now on by one more step.
        void IncrementIndent();

        /// Indents the lines appended from now on by one step less, never below zero.
        void DecrementIndent();

        /// Adds `line` at the end, at the current indentation.
        void Append(std::string_view line);

        /// Adds every line of `buffer` at the end, each indented further by the current
        /// indentation.
        void Append(const TextBuffer& buffer);

        /// Inserts `line` with `indent` so that it becomes line `before`. `before` must name an
        /// existing line; use Append to add at the end.
        void Insert(std::string_view line, size_t before, uint32_t indent);

        /// Inserts every line of `buffer`, each indented further by `indent`, starting at
        /// position `before`. `before` must name an existing line.
        void Insert(const TextBuffer& buffer, size_t before, uint32_t indent);

        /// Removes every line.
        void Clear();

        /// Makes room for `characters` characters in `line_count` lines, so that a printer that
        /// knows about how much it writes grows the buffer once.
        void Reserve(size_t characters, size_t line_count);

        /// The characters of `line`, a line of this buffer; valid until the next line is added.
        std::string_view Content(const Line& line) const {
            return std::string_view(text_).substr(line.begin, line.size);
        }
        /// The characters of line `index`.
        std::string_view Content(size_t index) const { return Content(lines[index]); }

        /// The whole text, every non-empty line indented by `indent` plus its own indentation,
        /// every line ended with a line break.
        std::string String(uint32_t indent = 0) const;

        /// Indentation, in spaces, of the lines appended next.
        uint32_t current_indent = 0;

        /// The lines, in order.
        std::vector<Line> lines;

      private:
        /// True when `before` names an existing line; otherwise reports an internal compiler
        /// error.
        bool CanInsertBefore(size_t before) const;

        /// Adds the characters of `buffer`'s lines to the text; the line records that place them,
        /// each indented further by `indent`.
        std::vector<Line> Take(const TextBuffer& buffer, uint32_t indent);

        /// The characters of every line, in the order added.
        std::string text_;
    };

    /// Collects what is written to it and appends it to its buffer as one line when destroyed;
    /// appending may throw std::bad_alloc from the destructor. A writer destroyed by an exception
    /// (the printer ran out of memory) appends nothing and allocates nothing.
    class LineWriter {
      public:
        explicit LineWriter(TextBuffer* buffer);

        /// Takes over the buffer binding and the stream of `other`.
        LineWriter(LineWriter&& other);

        ~LineWriter() noexcept(false);

        LineWriter(const LineWriter&) = delete;
        LineWriter& operator=(const LineWriter&) = delete;
        LineWriter& operator=(LineWriter&&) = delete;

        template <typename T>
        LineWriter& operator<<(T&& value) {
            *stream_ << std::forward<T>(value);
            return *this;
        }

        /// The stream that receives the line, for helpers that write to a stream.
        operator StringStream&() { return *stream_; }

      private:
        // Taken from, and given back to, a pool of this thread's idle streams: a printer writes
        // a line at a time, and making a stream costs more than most lines.
        std::unique_ptr<StringStream> stream_;
        TextBuffer* buffer_;
        // The exceptions in flight when the line began; one more at the end means it is ending
        // by one.
        int uncaught_at_start_;
    };

    /// Writes "(" to a stream now and ")" when it goes out of scope, unless an exception ends the
    /// scope; writing may throw std::bad_alloc from the destructor.
    class ScopedParen {
      public:
        explicit ScopedParen(StringStream& stream);
        ~ScopedParen() noexcept(false);

        ScopedParen(const ScopedParen&) = delete;
        ScopedParen& operator=(const ScopedParen&) = delete;

      private:
        StringStream& stream_;
        int uncaught_at_start_;
    };

    /// Indents a buffer by one step for as long as it lives.
    class ScopedIndent {
      public:
        /// Indents the generator's current buffer, and keeps acting on that buffer even if the
        /// generator switches to another one in between.
        explicit ScopedIndent(TextGenerator* generator);
        explicit ScopedIndent(TextBuffer* buffer);
        ~ScopedIndent();

        ScopedIndent(const ScopedIndent&) = delete;
        ScopedIndent& operator=(const ScopedIndent&) = delete;

      private:
        TextBuffer* buffer_;
    };

    TextGenerator();

    // The current buffer points into the generator itself, so a copy would write into its
    // source.
    TextGenerator(const TextGenerator&) = delete;
    TextGenerator& operator=(const TextGenerator&) = delete;

    /// The generated text.
    virtual std::string Result() const;

    virtual ~TextGenerator();

    /// The errors found while generating.
    const diag::List& Diagnostics() const { return diagnostics_; }

  protected:
    /// A writer of one line of the current buffer.
    LineWriter Line() { return LineWriter(current_buffer_); }

    /// A writer of one line of `buffer`.
    static LineWriter Line(TextBuffer* buffer) { return LineWriter(buffer); }

    void IncrementIndent() { current_buffer_->IncrementIndent(); }
    void DecrementIndent() { current_buffer_->DecrementIndent(); }

    diag::List diagnostics_;
    /// The buffer that Line and the indentation operations act on.
    TextBuffer* current_buffer_;
    /// The program text.
    TextBuffer main_buffer_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_GENERATOR_TEXT_GENERATOR_H_
