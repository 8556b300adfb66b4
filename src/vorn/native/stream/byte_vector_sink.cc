#include "vorn/native/stream/byte_vector_sink.h"

namespace vorn::native::stream {

void* ByteVectorSink::GetSpace(size_t bytes) {
    size_t offset = size();
    resize(offset + bytes, 0);
    return data() + offset;
}

}  // namespace vorn::native::stream
