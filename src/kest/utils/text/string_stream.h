// StringStream: the locale-independent text stream for messages and generated code.

#ifndef SRC_KEST_UTILS_TEXT_STRING_STREAM_H_
#define SRC_KEST_UTILS_TEXT_STRING_STREAM_H_

#include <charconv>
#include <cstddef>
#include <ios>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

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

    /// Takes over the text and the formatting of `other`, which is left empty.
    StringStream(StringStream&& other);
    StringStream& operator=(StringStream&& other);

    /// Writes `value` as a standard output stream would. An integer in decimal without a field
    /// width or a plus sign, the common case, is written without the stream's formatting
    /// machinery: the locale is always the classic one, which groups no digits.
    template <typename T>
    requires requires(std::ostream& out, const T& v) { out << v; }
    StringStream& operator<<(const T& value) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                      !std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
                      !std::is_same_v<T, unsigned char> && !std::is_same_v<T, wchar_t> &&
                      !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                      !std::is_same_v<T, char32_t>) {
            const std::ios_base::fmtflags flags = stream_.flags();
            const std::ios_base::fmtflags base = flags & std::ios_base::basefield;
            if (stream_.width() == 0 && (base == std::ios_base::dec || base == 0) &&
                (flags & std::ios_base::showpos) == 0) {
                char digits[24];
                const std::to_chars_result end =
                    std::to_chars(digits, digits + sizeof(digits), value);
                buffer_.Write(digits, static_cast<size_t>(end.ptr - digits));
                return *this;
            }
        }
        stream_ << value;
        return *this;
    }

    /// Text, as a standard output stream writes it; without a field width it goes to the buffer
    /// directly, which is what generated code writes most.
    StringStream& operator<<(const char* text) {
        if (text == nullptr || stream_.width() != 0) {
            stream_ << text;
        } else {
            buffer_.Write(text, std::char_traits<char>::length(text));
        }
        return *this;
    }
    StringStream& operator<<(std::string_view text) {
        if (stream_.width() != 0) {
            stream_ << text;
        } else {
            buffer_.Write(text.data(), text.size());
        }
        return *this;
    }
    StringStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    StringStream& operator<<(char c) {
        if (stream_.width() != 0) {
            stream_ << c;
        } else {
            buffer_.Write(&c, 1);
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
    std::string str() const { return buffer_.Text(); }

    /// The text written so far, without copying it; valid until the stream is next written to,
    /// emptied or moved.
    std::string_view View() const { return buffer_.View(); }

    /// Replaces the text with `text`, as a standard string stream does: what is written next
    /// overwrites it from its start.
    void str(const std::string& text);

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
    /// The stream's text: its characters are written straight into the room left, which grows
    /// as needed and stays when the stream is emptied, and a text that fits takes no call
    /// through the stream buffer's virtual functions. As in a standard string buffer, the text
    /// reaches as far as anything was ever written (its high mark), also after the put position
    /// was moved back.
    class Buffer final : public std::streambuf {
      public:
        Buffer() = default;
        Buffer(Buffer&& other);
        Buffer& operator=(Buffer&& other);
        ~Buffer() override;

        void Write(const char* text, size_t length) {
            if (static_cast<size_t>(epptr() - pptr()) < length) {
                Grow(length);
            }
            traits_type::copy(pptr(), text, length);
            if (length <= kMaxStep) [[likely]] {
                pbump(static_cast<int>(length));
            } else {
                Advance(length);
            }
        }

        /// The text written so far.
        std::string Text() const;
        /// The text written so far, where it lies.
        std::string_view View() const { return std::string_view(pbase(), HighMark()); }
        /// Replaces the text with `text` and puts the put position at its start.
        void SetText(const std::string& text);
        /// Empties the text, keeping the room (unless it is very large).
        void Clear();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char_type* text, std::streamsize length) override;
        pos_type seekoff(off_type offset,
                         std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

      private:
        /// The longest move of the put position that pbump takes at once.
        static constexpr size_t kMaxStep = static_cast<size_t>(std::numeric_limits<int>::max());

        /// Makes room for `extra` more characters after the put position.
        void Grow(size_t extra);
        /// Moves the put position on by `length` characters, which must fit.
        void Advance(size_t length);
        /// The length of the text: the furthest put position so far.
        size_t HighMark() const;
        void TakeOver(Buffer& other);

        /// The room; its first HighMark() characters are the text.
        std::string storage_;
        size_t high_mark_ = 0;
    };

    Buffer buffer_;
    std::ostream stream_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_TEXT_STRING_STREAM_H_
