// StringStream: the classic locale and round-tripping floating-point output.

#include "kest/utils/text/string_stream.h"

#include <string>

#include "kest/utils/strconv/float_to_string.h"

namespace kest {

StringStream::StringStream() {
    stream_.flags(stream_.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    stream_.imbue(std::locale::classic());
    stream_.precision(9);
}

StringStream::~StringStream() = default;

void StringStream::Reset() {
    stream_.str(std::string());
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
