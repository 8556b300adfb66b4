// ScalarValue: the tagged 32-bit value in which the inspector reports override defaults.
#include "kest/lang/wgsl/inspector/scalar_value.h"

#include <cstring>

namespace kest::wgsl::inspector {
namespace {

// Stores a value by copying its bytes into a four-byte buffer and setting the kind, and reads it
// back by copying the same bytes into the type asked for.
template <typename T>
T Read(const unsigned char (&bytes)[4]) {
    T value;
    // Copying bytes keeps clear of the aliasing and alignment rules that a pointer cast would
    // break; T must fit in four bytes.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
void Write(unsigned char (&bytes)[4], T value) {
    std::memcpy(bytes, &value, sizeof(T));
}

}  // namespace

ScalarValue::ScalarValue() : kind_(Kind::kEmpty) {}

ScalarValue::ScalarValue(bool value) : kind_(Kind::kBool) {
    // The other three bytes stay zero from the member's initialiser.
    bytes_[0] = value ? 1 : 0;
}

ScalarValue::ScalarValue(uint32_t value) : kind_(Kind::kU32) {
    Write(bytes_, value);
}

ScalarValue::ScalarValue(int32_t value) : kind_(Kind::kI32) {
    Write(bytes_, value);
}

ScalarValue::ScalarValue(float value) : kind_(Kind::kFloat) {
    Write(bytes_, value);
}

bool ScalarValue::AsBool() const {
    return bytes_[0] != 0;
}

uint32_t ScalarValue::AsU32() const {
    return Read<uint32_t>(bytes_);
}

int32_t ScalarValue::AsI32() const {
    return Read<int32_t>(bytes_);
}

float ScalarValue::AsFloat() const {
    return Read<float>(bytes_);
}

}  // namespace kest::wgsl::inspector
