// An owned run of bytes with its own way of freeing them.

#ifndef SRC_VORN_NATIVE_BLOB_H_
#define SRC_VORN_NATIVE_BLOB_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vorn/common/non_copyable.h"

namespace vorn::native {

/// Compiled shaders, serialised pipeline caches and other cached results on their way between
/// the backends and the blob cache. A blob that was moved from owns nothing: it is empty.
class Blob : public NonCopyable {
  public:
    /// An empty blob: null data, size 0, no deleter.
    Blob();
    ~Blob();

    Blob(Blob&& other);
    /// Frees this blob's bytes, then takes the other's.
    Blob& operator=(Blob&& other);

    /// A blob that owns `data` through `deleter`.
    static Blob UnsafeCreateWithDeleter(uint8_t* data, size_t size, std::function<void()> deleter);

    bool Empty() const { return size_ == 0; }
    const uint8_t* Data() const { return data_; }
    uint8_t* Data() { return data_; }
    size_t Size() const { return size_; }

  private:
    Blob(uint8_t* data, size_t size, std::function<void()> deleter);
    void Release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::function<void()> deleter_;
};

/// A blob of `size` bytes whose data is aligned to `alignment`, a power of two. The bytes are not
/// initialised. A size of 0 gives an empty blob.
Blob CreateBlob(size_t size, size_t alignment = 1);
/// A blob over the vector's bytes.
Blob CreateBlob(std::vector<uint8_t> bytes);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLOB_H_
