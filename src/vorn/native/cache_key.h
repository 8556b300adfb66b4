// The bytes under which a cached result is stored: every input that can change it, streamed.

#ifndef SRC_VORN_NATIVE_CACHE_KEY_H_
#define SRC_VORN_NATIVE_CACHE_KEY_H_

#include "vorn/native/blob.h"
#include "vorn/native/stream/byte_vector_sink.h"

namespace kest {
class Program;
}  // namespace kest

namespace vorn::native {

/// A cache key; keys are copied by copying their bytes.
class CacheKey : public stream::ByteVectorSink {};

}  // namespace vorn::native

namespace vorn::native::stream {

template <>
class Stream<CacheKey> {
  public:
    static void Write(Sink* sink, const CacheKey& value) {
        Stream<ByteVectorSink>::Write(sink, value);
    }
};

// Blobs: the size as a 64-bit count, then the bytes. A size of 0 reads back as an empty blob.
template <>
class Stream<Blob> {
  public:
    static void Write(Sink* sink, const Blob& value);
    static MaybeError Read(Source* source, Blob* value);
};

// Shader programs: their WGSL text, as a text. A program that cannot be printed writes the
// printer's diagnostics instead.
template <>
class Stream<kest::Program> {
  public:
    static void Write(Sink* sink, const kest::Program& value);
};

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_CACHE_KEY_H_
