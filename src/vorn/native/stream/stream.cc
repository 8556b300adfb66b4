#include "vorn/native/stream/stream.h"

namespace vorn::native::stream {

Sink::~Sink() = default;

Source::~Source() = default;

}  // namespace vorn::native::stream
