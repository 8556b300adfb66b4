// Byte streams that cache keys and cached values are written to and read from, and the encoding

#include "vorn/native/stream/stream.h"

namespace vorn::native::stream {

Sink::~Sink() = default;

Source::~Source() = default;

}  // namespace vorn::native::stream
