// StringStream: the classic locale and round-tripping floating-point output.

#include "kest/utils/text/string_stream.h"

#include <cstddef>
#include <string>
#include <utility>

#include "kest/utils/strconv/float_to_string.h"

namespace kest {
namespace {

/// The most room an emptied stream keeps for its next text.
constexpr size_t kKeptCapacity = 16 * 1024;

}  // namespace

StringStream::StringStream() : stream_(&buffer_) {
    stream_.flags(stream_.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    stream_.imbue(std::locale::classic());
    stream_.precision(9);
}

StringStream::StringStream(StringStream&& other)
    : buffer_(std::move(other.buffer_)), stream_(&buffer_) {
    stream_.copyfmt(other.stream_);
    stream_.clear(other.stream_.rdstate());
}

StringStream& StringStream::operator=(StringStream&& other) {
    if (this != &other) {
        buffer_ = std::move(other.buffer_);
        stream_.copyfmt(other.stream_);
        stream_.clear(other.stream_.rdstate());
    }
    return *this;
}

StringStream::~StringStream() = default;

void StringStream::str(const std::string& text) {
    buffer_.str(text);
}

void StringStream::Reset() {
    // The emptied text keeps its room, so that the stream's next text is written without
    // making room again; a stream that once took a very long text gives that room back.
    std::string storage = std::move(buffer_).str();
    storage.clear();
    if (storage.capacity() > kKeptCapacity) {
        storage = std::string();
    }
    buffer_.str(std::move(storage));
    stream_.clear();
    stream_.flags(std::ios_base::skipws | std::ios_base::dec | std::ios_base::showpoint |
                  std::ios_base::fixed);
    stream_.precision(9);
    stream_.width(0);
    stream_.fill(' ');
}

StringStream& StringStream::operator<<(float value) {
    strconv::WriteFloat(stream_, value);
    return *this;
}

StringStream& StringStream::operator<<(double value) {
    strconv::WriteDouble(stream_, value);
    return *this;
}

}  // namespace kest
