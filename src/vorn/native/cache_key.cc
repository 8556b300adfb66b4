// The bytes under which a cached result is stored: every input that can change it, streamed.

#include "vorn/native/cache_key.h"

#include <cstring>

namespace vorn::native::stream {

void Stream<Blob>::Write(Sink* sink, const Blob& value) {
    uint64_t size = value.Size();
    Stream<uint64_t>::Write(sink, size);
    detail::WriteBytes(sink, value.Data(), value.Size());
}

MaybeError Stream<Blob>::Read(Source* source, Blob* value) {
    uint64_t size = 0;
    VORN_TRY(Stream<uint64_t>::Read(source, &size));
    if (size == 0) {
        *value = Blob();
        return {};
    }
    VORN_TRY_ASSIGN(const void* bytes, source->Read(size));
    Blob blob = CreateBlob(size, 1);
    std::memcpy(blob.Data(), bytes, size);
    *value = std::move(blob);
    return {};
}

}  // namespace vorn::native::stream
