// The bytes under which a cached result is stored: every input that can change it, streamed.

#include "vorn/native/cache_key.h"

#include <cstring>
#include <string>

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/result/result.h"

namespace vorn::native::stream {

// Turns blobs and shader programs into bytes for a sink, and reads blobs back. A blob's count goes
// first because Read needs it to know how many bytes to take from the source, so both must keep
// the same order and width.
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
    // The target is assigned only after this read has succeeded, so a failing source leaves the
    // caller's blob as it was.
    VORN_TRY_ASSIGN(const void* bytes, source->Read(size));
    Blob blob = CreateBlob(size, 1);
    std::memcpy(blob.Data(), bytes, size);
    *value = std::move(blob);
    return {};
}

void Stream<kest::Program>::Write(Sink* sink, const kest::Program& value) {
    auto printed = kest::wgsl::writer::Generate(value);
    if (printed != kest::Success) {
        Stream<std::string>::Write(sink, printed.Failure().reason.Str());
        return;
    }
    Stream<std::string>::Write(sink, printed->wgsl);
}

}  // namespace vorn::native::stream
