// An owned run of bytes with its own way of freeing them.

#include "vorn/native/blob.h"

#include <memory>
#include <utility>

namespace vorn::native {

Blob::Blob() = default;

Blob::Blob(uint8_t* data, size_t size, std::function<void()> deleter)
    : data_(data), size_(size), deleter_(std::move(deleter)) {}

Blob::~Blob() {
    Release();
}

// The source keeps nothing: a blob that was moved from reads as empty, so its old bytes can
// never be reached through it.
Blob::Blob(Blob&& other)
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      deleter_(std::exchange(other.deleter_, nullptr)) {}

Blob& Blob::operator=(Blob&& other) {
    if (&other != this) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        deleter_ = std::exchange(other.deleter_, nullptr);
    }
    return *this;
}

void Blob::Release() {
    if (deleter_) {
        std::exchange(deleter_, nullptr)();
    }
    data_ = nullptr;
    size_ = 0;
}

Blob Blob::UnsafeCreateWithDeleter(uint8_t* data, size_t size, std::function<void()> deleter) {
    return Blob(data, size, std::move(deleter));
}

Blob CreateBlob(size_t size, size_t alignment) {
    if (size == 0) {
        return Blob();
    }
    uint8_t* allocation = new uint8_t[size + alignment - 1];
    uintptr_t address = reinterpret_cast<uintptr_t>(allocation);
    uintptr_t aligned = (address + alignment - 1) & ~(uintptr_t{alignment} - 1);
    return Blob::UnsafeCreateWithDeleter(reinterpret_cast<uint8_t*>(aligned), size,
                                         [allocation] { delete[] allocation; });
}

Blob CreateBlob(std::vector<uint8_t> bytes) {
    if (bytes.empty()) {
        return Blob();
    }
    auto owned = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    uint8_t* data = owned->data();
    size_t size = owned->size();
    return Blob::UnsafeCreateWithDeleter(data, size, [owned]() mutable { owned.reset(); });
}

}  // namespace vorn::native
