// StringStream: the locale-independent text stream for messages and generated code.

#ifndef SRC_KEST_UTILS_TEXT_STRING_STREAM_H_
#define SRC_KEST_UTILS_TEXT_STRING_STREAM_H_

#include <ios>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace kest {

/// The text stream through which the compiler builds every message and every piece of generated
/// code. Its formatting never follows the process's locale: it uses the classic locale, and
/// floating-point values are written so that they read back as the same value (see
/// kest::strconv::WriteFloat).
///
/// Types of the compiler print themselves through a free
/// `StringStream& operator<<(StringStream&, const T&)`; anything a standard output stream accepts
/// is accepted as well and written with the standard formatting.
class StringStream {
  public:
    /// A stream with the fixed-point and show-point flags set, the classic locale and a precision
    /// of 9 digits.
    StringStream();
    ~StringStream();

    StringStream(StringStream&&) = default;
    StringStream& operator=(StringStream&&) = default;

    /// Writes `value` as a standard output stream would.
    template <typename T>
    requires requires(std::ostream& out, const T& v) { out << v; }
    StringStream& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }

    /// Text, as a standard output stream writes it; without a field width it goes to the buffer
    /// directly, which is what generated code writes most.
    StringStream& operator<<(const char* text) {
        if (text == nullptr || stream_.width() != 0) {
            stream_ << text;
        } else {
            stream_.rdbuf()->sputn(
                text, static_cast<std::streamsize>(std::char_traits<char>::length(text)));
        }
        return *this;
    }
    StringStream& operator<<(std::string_view text) {
        if (stream_.width() != 0) {
            stream_ << text;
        } else {
            stream_.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        }
        return *this;
    }
    StringStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    StringStream& operator<<(char c) {
        if (stream_.width() != 0) {
            stream_ << c;
        } else {
            stream_.rdbuf()->sputc(c);
        }
        return *this;
    }

    /// Writes the shortest decimal text that reads back as `value`.
    StringStream& operator<<(float value);
    /// Writes the shortest decimal text that reads back as `value`.
    StringStream& operator<<(double value);

    /// Manipulators such as std::endl and std::hex.
    StringStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        stream_ << manipulator;
        return *this;
    }
    StringStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        stream_ << manipulator;
        return *this;
    }

    /// The text written so far.
    std::string str() const { return stream_.str(); }

    /// Replaces the text with `text`.
    void str(const std::string& text) { stream_.str(text); }

    /// Empties the stream and gives it back the formatting of a new one, so that it can be used
    /// again without the cost of making a stream.
    void Reset();

    /// The position at which the next character will be written.
    std::streampos tellp() { return stream_.tellp(); }

    std::ios_base::fmtflags flags() const { return stream_.flags(); }
    std::ios_base::fmtflags flags(std::ios_base::fmtflags flags) { return stream_.flags(flags); }
    std::streamsize precision() const { return stream_.precision(); }
    std::streamsize precision(std::streamsize digits) { return stream_.precision(digits); }
    std::locale getloc() const { return stream_.getloc(); }

  private:
    std::stringstream stream_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_TEXT_STRING_STREAM_H_
