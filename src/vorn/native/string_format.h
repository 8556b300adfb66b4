// StringFormat: absl::StrFormat's text, made so that running out of memory throws out of the call.

#ifndef SRC_VORN_NATIVE_STRING_FORMAT_H_
#define SRC_VORN_NATIVE_STRING_FORMAT_H_

#include <new>
#include <stdexcept>
#include <string>

#include "absl/strings/str_format.h"

namespace vorn::native {

namespace string_format_detail {

/// A sink that keeps what it is given, or notes that it found no memory for it and takes no more.
/// absl's formatter hands a sink its last piece from a destructor, where a throw would end the
/// process; the caller throws once the formatting has returned.
struct Sink {
    std::string* text;
    bool out_of_memory = false;

    friend void AbslFormatFlush(Sink* sink, absl::string_view piece) {
        if (sink->out_of_memory) {
            return;
        }
        try {
            sink->text->append(piece.data(), piece.size());
        } catch (const std::bad_alloc&) {
            sink->out_of_memory = true;
        } catch (const std::length_error&) {
            sink->out_of_memory = true;
        }
    }
};

}  // namespace string_format_detail

/// Appends to `text` the arguments formatted as absl::StrAppendFormat does (nothing when one of
/// them fails to format); throws std::bad_alloc when the memory for them is missing, with `text`
/// holding some of them.
template <typename... Args>
void StringAppendFormat(std::string* text,
                        const absl::FormatSpec<Args...>& format,
                        const Args&... args) {
    const size_t size = text->size();
    string_format_detail::Sink sink{text};
    const bool formatted = absl::Format(&sink, format, args...);
    if (sink.out_of_memory) {
        throw std::bad_alloc();
    }
    if (!formatted) {
        text->erase(size);
    }
}

/// The arguments formatted as absl::StrFormat does; throws std::bad_alloc when the memory for
/// them is missing.
template <typename... Args>
std::string StringFormat(const absl::FormatSpec<Args...>& format, const Args&... args) {
    std::string text;
    StringAppendFormat(&text, format, args...);
    return text;
}

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_STRING_FORMAT_H_
