// Source: a range of a source file, with File and FileContent, the text it points into.

#ifndef SRC_KEST_UTILS_DIAGNOSTIC_SOURCE_H_
#define SRC_KEST_UTILS_DIAGNOSTIC_SOURCE_H_

#include <cstddef>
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

    /// A line and column, both 1-based; 0 means not set. Columns count bytes of the line.
    struct Location {
        size_t line = 0;
        size_t column = 0;

        bool operator==(const Location&) const = default;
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
