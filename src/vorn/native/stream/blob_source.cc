// A stream source that reads a blob from its start.

#include "vorn/native/stream/blob_source.h"

#include <utility>

namespace vorn::native::stream {

BlobSource::BlobSource(Blob blob) : blob_(std::move(blob)) {}

ResultOrError<const void*> BlobSource::Read(size_t bytes) {
    VORN_INVALID_IF(blob_.Size() - offset_ < bytes, "Out of bounds.");
    const void* start = blob_.Data() + offset_;
    offset_ += bytes;
    return start;
}

}  // namespace vorn::native::stream
