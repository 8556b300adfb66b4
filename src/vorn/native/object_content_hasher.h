// The 64-bit content hash of cached objects, built one field at a time.

#ifndef SRC_VORN_NATIVE_OBJECT_CONTENT_HASHER_H_
#define SRC_VORN_NATIVE_OBJECT_CONTENT_HASHER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::native {

/// For each field in order h becomes h ^ (FNV-1a(field) + 0x9e3779b97f4a7c16 + (h << 6) + (h >>
/// 2)), where FNV-1a is taken over the field's bytes; texts are combined one character at a time.
class ObjectContentHasher {
  public:
    template <typename T>
    void Record(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "fields are hashed by their bytes");
        Combine(Fnv1a(&value, sizeof(T)));
    }
    /// Both zeros hash alike, as they compare equal.
    void Record(float value) {
        float positive_zero = 0.0f;
        Record<uint32_t>(std::bit_cast<uint32_t>(value == 0.0f ? positive_zero : value));
    }
    void Record(std::string_view text) {
        for (char character : text) {
            Record(character);
        }
    }
    void Record(const std::string& text) { Record(std::string_view(text)); }
    void Record(const char* text) { Record(std::string_view(text != nullptr ? text : "")); }
    template <typename T>
    void Record(const std::vector<T>& values) {
        for (const T& value : values) {
            Record(value);
        }
    }

    uint64_t GetContentHash() const { return hash_; }

  private:
    static uint64_t Fnv1a(const void* bytes, size_t size) {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 0x100000001b3ull;
        }
        return hash;
    }
    void Combine(uint64_t value) {
        hash_ ^= value + 0x9e3779b97f4a7c16ull + (hash_ << 6) + (hash_ >> 2);
    }

    uint64_t hash_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_OBJECT_CONTENT_HASHER_H_
