// StringStream: the classic locale and round-tripping floating-point output.

#include "kest/utils/text/string_stream.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "kest/utils/strconv/float_to_string.h"

namespace kest {
namespace {

/// The most room an emptied stream keeps for its next text.
constexpr size_t kKeptCapacity = 16 * 1024;

}  // namespace

// Passing `&buffer_` needs `buffer_` to be declared before `stream_`, so that it is constructed
// first.
StringStream::StringStream() : stream_(&buffer_) {
    stream_.flags(stream_.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    stream_.imbue(std::locale::classic());
    stream_.precision(9);
}

// `stream_` is built on this object's own `buffer_`, never on that of `other`. copyfmt carries
// over flags, width, precision, fill and locale but not the error state, which clear() then sets.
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
    buffer_.SetText(text);
}

void StringStream::Reset() {
    buffer_.Clear();
    // Most texts leave the state and the formatting as they found them: only what changed is
    // set back.
    if (stream_.rdstate() != std::ios_base::goodbit) [[unlikely]] {
        stream_.clear();
    }
    // Must equal what the constructor leaves: a new stream's skipws and dec plus the two flags set
    // there.
    constexpr std::ios_base::fmtflags kFlags = std::ios_base::skipws | std::ios_base::dec |
                                               std::ios_base::showpoint | std::ios_base::fixed;
    if (stream_.flags() != kFlags) [[unlikely]] {
        stream_.flags(kFlags);
    }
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

// The base copy briefly leaves the put pointers aimed into the storage of `other`; TakeOver points
// them at this buffer's own.
StringStream::Buffer::Buffer(Buffer&& other) : std::streambuf(other) {
    TakeOver(other);
}

StringStream::Buffer& StringStream::Buffer::operator=(Buffer&& other) {
    if (this != &other) {
        std::streambuf::operator=(other);
        TakeOver(other);
    }
    return *this;
}

StringStream::Buffer::~Buffer() = default;

void StringStream::Buffer::TakeOver(Buffer& other) {
    // Positions are taken as offsets before the move, because a short string keeps its characters
    // inside the object and so changes address when moved.
    const size_t put = static_cast<size_t>(other.pptr() - other.pbase());
    const size_t high_mark = other.HighMark();
    storage_ = std::move(other.storage_);
    setp(storage_.data(), storage_.data() + storage_.size());
    Advance(put);
    high_mark_ = high_mark;
    other.storage_ = std::string();
    // With no room left, the next non-empty write to `other` goes through Grow and gets new
    // storage.
    other.setp(nullptr, nullptr);
    other.high_mark_ = 0;
}

std::string StringStream::Buffer::Text() const {
    return std::string(pbase(), HighMark());
}

void StringStream::Buffer::SetText(const std::string& text) {
    storage_ = text;
    setp(storage_.data(), storage_.data() + storage_.size());
    high_mark_ = text.size();
}

void StringStream::Buffer::Clear() {
    if (storage_.size() > kKeptCapacity) {
        storage_ = std::string();
    }
    // The old characters stay in the room, but with the put position and the high mark both at 0
    // none of them counts as text.
    setp(storage_.data(), storage_.data() + storage_.size());
    high_mark_ = 0;
}

size_t StringStream::Buffer::HighMark() const {
    // Write moves only the put position, so `high_mark_` may lag behind: after five characters in
    // a new buffer it is still 0 and the put position gives 5.
    return std::max(high_mark_, static_cast<size_t>(pptr() - pbase()));
}

// pbump takes an int, so a move of 3000000000 is made as 2147483647 and then 852516353.
void StringStream::Buffer::Advance(size_t length) {
    while (length > kMaxStep) {
        pbump(static_cast<int>(kMaxStep));
        length -= kMaxStep;
    }
    pbump(static_cast<int>(length));
}

void StringStream::Buffer::Grow(size_t extra) {
    const size_t put = static_cast<size_t>(pptr() - pbase());
    const size_t high_mark = HighMark();
    // Doubling keeps many short writes cheap: with 64 bytes of room, 60 used and 10 more wanted,
    // the size becomes 128. A text longer than that gets just the room it needs.
    const size_t size = std::max({storage_.size() * 2, put + extra, size_t{64}});
    storage_.resize(size);
    setp(storage_.data(), storage_.data() + storage_.size());
    Advance(put);
    high_mark_ = high_mark;
}

StringStream::Buffer::int_type StringStream::Buffer::overflow(int_type c) {
    // An eof argument carries no character; not_eof reports success without writing.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char_type character = traits_type::to_char_type(c);
    Write(&character, 1);
    return c;
}

std::streamsize StringStream::Buffer::xsputn(const char_type* text, std::streamsize length) {
    if (length <= 0) {
        return 0;
    }
    Write(text, static_cast<size_t>(length));
    return length;
}

StringStream::Buffer::pos_type StringStream::Buffer::seekoff(off_type offset,
                                                             std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which) {
    const pos_type failed = pos_type(off_type(-1));
    if ((which & std::ios_base::out) == 0 || (which & std::ios_base::in) != 0) {
        return failed;
    }
    const off_type high_mark = static_cast<off_type>(HighMark());
    off_type base = 0;
    if (direction == std::ios_base::cur) {
        base = static_cast<off_type>(pptr() - pbase());
    } else if (direction == std::ios_base::end) {
        base = high_mark;
    } else if (direction != std::ios_base::beg) {
        return failed;
    }
    const off_type target = base + offset;
    // The end itself is allowed, but nothing past it, so unwritten room never becomes text. With
    // "abcde", -2 from the end gives 3, while 6 from the start fails.
    if (target < 0 || target > high_mark) {
        return failed;
    }
    // Stored before setp puts the position back to the start, or the length known only from the
    // put position would be lost.
    high_mark_ = static_cast<size_t>(high_mark);
    setp(storage_.data(), storage_.data() + storage_.size());
    Advance(static_cast<size_t>(target));
    return pos_type(target);
}

StringStream::Buffer::pos_type StringStream::Buffer::seekpos(pos_type position,
                                                             std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace kest
