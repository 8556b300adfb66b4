// A stream source that reads a blob from its start.

#ifndef SRC_VORN_NATIVE_STREAM_BLOB_SOURCE_H_
#define SRC_VORN_NATIVE_STREAM_BLOB_SOURCE_H_

#include <cstddef>

#include "vorn/native/blob.h"
#include "vorn/native/stream/stream.h"

namespace vorn::native::stream {

class BlobSource : public Source {
  public:
    explicit BlobSource(Blob blob);

    /// Fails with "Out of bounds." when fewer than `bytes` remain; the offset then stays.
    ResultOrError<const void*> Read(size_t bytes) override;

  private:
    Blob blob_;
    size_t offset_ = 0;
};

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_STREAM_BLOB_SOURCE_H_
