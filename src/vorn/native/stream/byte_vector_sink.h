// A stream sink that is a growable byte vector.

#ifndef SRC_VORN_NATIVE_STREAM_BYTE_VECTOR_SINK_H_
#define SRC_VORN_NATIVE_STREAM_BYTE_VECTOR_SINK_H_

#include <cstdint>
#include <vector>

#include "vorn/native/stream/stream.h"

namespace vorn::native::stream {

/// Appends zeroed bytes on every request; the vector holds all that was written.
class ByteVectorSink : public std::vector<uint8_t>, public Sink {
  public:
    void* GetSpace(size_t bytes) override;
};

// Another sink's bytes as they stand, without a count.
template <>
class Stream<ByteVectorSink> {
  public:
    static void Write(Sink* sink, const ByteVectorSink& value) {
        detail::WriteBytes(sink, value.data(), value.size());
    }
};

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_STREAM_BYTE_VECTOR_SINK_H_
