// A stream sink that is a growable byte vector.

#include "vorn/native/stream/byte_vector_sink.h"

namespace vorn::native::stream {

void* ByteVectorSink::GetSpace(size_t bytes) {
    size_t offset = size();
    resize(offset + bytes, 0);
    return data() + offset;
}

}  // namespace vorn::native::stream
