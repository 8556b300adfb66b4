// Source: a range of a source file, with File and FileContent, the text it points into.

#ifndef SRC_KEST_UTILS_DIAGNOSTIC_SOURCE_H_
#define SRC_KEST_UTILS_DIAGNOSTIC_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

/// A range of a source file. Every syntax node and every diagnostic carries one.
///
/// A Source points at its file but does not own it: whoever hands text to the compiler keeps the
/// File alive (usually through a std::shared_ptr held by the program, or by the diagnostic's own
/// owned file) for as long as any node, diagnostic or program may point at it.
class Source {
  public:
    /// The size from which a text is too large to be read: below it every line and column of the
    /// text, and the column just past its last byte, fit in a Number below the huge one.
    static constexpr size_t kMaxFileBytes = UINT32_MAX - 1;

    /// The text of a file, kept split into lines.
    class FileContent {
      public:
        /// Copies `text` and splits the copy into lines.
        explicit FileContent(std::string_view text);

        /// Copies the text and points the lines into the copy. There is no separate move: moving
        /// the text could leave the views pointing into the source's small-string buffer.
        FileContent(const FileContent& other);

        ~FileContent();

        FileContent& operator=(const FileContent&) = delete;

        /// The whole text, byte for byte.
        const std::string data;

        /// One view into `data` per line, without the line break; element i is line i+1.
        std::vector<std::string_view> lines;
    };

    /// A file's name and its text.
    class File {
      public:
        /// Copies the path, then the text. `path` may be empty.
        File(std::string_view path, std::string_view text);
        ~File();

        File& operator=(const File&) = delete;

        const std::string path;
        const FileContent content;
    };

    /// A line or column number in 32 bits, read as a size_t. A number too large for 32 bits,
    /// which no text that a reader accepts has (see kMaxFileBytes), is kept as the largest one
    /// and reads as SIZE_MAX, so that arithmetic and printing treat it as before: huge.
    class Number {
      public:
        constexpr Number() = default;
        constexpr Number(size_t value)
            : value_(value >= kHuge ? kHuge : static_cast<uint32_t>(value)) {}

        constexpr operator size_t() const { return value_ == kHuge ? SIZE_MAX : value_; }

        /// The 32 bits kept: the value, or UINT32_MAX for a huge number. For code that packs
        /// numbers further; every bit pattern below UINT32_MAX is the value itself.
        constexpr uint32_t Bits() const { return value_; }

        constexpr Number& operator+=(size_t count) {
            return *this = Number(static_cast<size_t>(*this) + count);
        }
        constexpr Number& operator-=(size_t count) {
            return *this = Number(static_cast<size_t>(*this) - count);
        }
        constexpr Number& operator++() { return *this += 1; }
        constexpr Number& operator--() { return *this -= 1; }
        constexpr Number operator++(int) {
            const Number before = *this;
            *this += 1;
            return before;
        }
        constexpr Number operator--(int) {
            const Number before = *this;
            *this -= 1;
            return before;
        }

      private:
        static constexpr uint32_t kHuge = UINT32_MAX;
        uint32_t value_ = 0;
    };

    /// A line and column, both 1-based; 0 means not set. Columns count bytes of the line.
    struct Location {
        Number line;
        Number column;

        bool operator==(const Location& other) const {
            return static_cast<size_t>(line) == static_cast<size_t>(other.line) &&
                   static_cast<size_t>(column) == static_cast<size_t>(other.column);
        }
    };

    /// The positions from `begin` up to, not including, `end`.
    struct Range {
        Location begin;
        Location end;

        bool operator==(const Range&) const = default;
    };

    /// By default: no range (all positions 0) and no file.
    Range range;
    /// The file the range refers to, or null when no text is at hand.
    const File* file = nullptr;
};

/// The file's path and the start of the range, followed, when the file is known, by the covered
/// lines with a row of carets under each.
std::string ToString(const Source& source);

/// Writes ToString(source).
std::ostream& operator<<(std::ostream& out, const Source& source);

}  // namespace kest

#endif  // SRC_KEST_UTILS_DIAGNOSTIC_SOURCE_H_
