// Byte streams for cache keys and cached values, and the encoding of each kind of value in them.

#ifndef SRC_VORN_NATIVE_STREAM_STREAM_H_
#define SRC_VORN_NATIVE_STREAM_STREAM_H_

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/native/error.h"

namespace vorn::native::stream {

/// Where a stream writes.
class Sink {
  public:
    virtual ~Sink();
    /// The address of `bytes` writable bytes appended at the end of the output, valid until the
    /// next call.
    virtual void* GetSpace(size_t bytes) = 0;
};

/// Where a stream reads.
class Source {
  public:
    virtual ~Source();
    /// The address of the next `bytes` readable bytes, after which the source has moved on, or an
    /// error when fewer remain.
    virtual ResultOrError<const void*> Read(size_t bytes) = 0;
};

/// How a value of type T is written and read. Every encoding is little-endian, in the platform's
/// layout, with no padding between values; any difference in a value changes the bytes.
template <typename T, typename Enable = void>
class Stream {
  public:
    static void Write(Sink* sink, const T& value);
    static MaybeError Read(Source* source, T* value);
};

/// Writes each value in turn.
template <typename... Ts>
void StreamIn(Sink* sink, const Ts&... values) {
    (Stream<Ts>::Write(sink, values), ...);
}

/// Reads each value in turn; the first failure is returned and leaves the rest untouched.
template <typename... Ts>
MaybeError StreamOut(Source* source, Ts*... values) {
    MaybeError result;
    ((result = Stream<Ts>::Read(source, values), result.IsSuccess()) && ...);
    return result;
}

namespace detail {

inline void WriteBytes(Sink* sink, const void* bytes, size_t size) {
    if (size != 0) {
        std::memcpy(sink->GetSpace(size), bytes, size);
    }
}

template <typename T>
MaybeError ReadRaw(Source* source, T* value) {
    VORN_TRY_ASSIGN(const void* bytes, source->Read(sizeof(T)));
    std::memcpy(value, bytes, sizeof(T));
    return {};
}

template <typename T>
inline constexpr bool kIsRawValue =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T> ||
    std::is_same_v<T, float> || std::is_same_v<T, double>;

}  // namespace detail

// Integers, enumerations and floating-point numbers: their own bytes.
template <typename T>
class Stream<T, std::enable_if_t<detail::kIsRawValue<T>>> {
  public:
    static void Write(Sink* sink, const T& value) { detail::WriteBytes(sink, &value, sizeof(T)); }
    static MaybeError Read(Source* source, T* value) {
        VORN_TRY(detail::ReadRaw(source, value));
        return {};
    }
};

// Booleans: one byte, 1 or 0, whatever non-zero value they held.
template <>
class Stream<bool> {
  public:
    static void Write(Sink* sink, const bool& value) {
        uint8_t byte = value ? 1 : 0;
        detail::WriteBytes(sink, &byte, 1);
    }
    static MaybeError Read(Source* source, bool* value) {
        uint8_t byte = 0;
        VORN_TRY(detail::ReadRaw(source, &byte));
        *value = byte != 0;
        return {};
    }
};

// Texts: the length as a 64-bit count, then the bytes, without a terminator.
template <>
class Stream<std::string_view> {
  public:
    static void Write(Sink* sink, const std::string_view& value) {
        uint64_t length = value.size();
        Stream<uint64_t>::Write(sink, length);
        detail::WriteBytes(sink, value.data(), value.size());
    }
};

template <>
class Stream<std::string> {
  public:
    static void Write(Sink* sink, const std::string& value) {
        Stream<std::string_view>::Write(sink, value);
    }
    static MaybeError Read(Source* source, std::string* value) {
        uint64_t length = 0;
        VORN_TRY(Stream<uint64_t>::Read(source, &length));
        VORN_TRY_ASSIGN(const void* bytes, source->Read(length));
        value->assign(static_cast<const char*>(bytes), length);
        return {};
    }
};

// A text given as a character pointer, which is never null here.
template <>
class Stream<const char*> {
  public:
    static void Write(Sink* sink, const char* const& value) {
        Stream<std::string_view>::Write(sink, std::string_view(value));
    }
};
template <>
class Stream<char*> {
  public:
    static void Write(Sink* sink, char* const& value) {
        Stream<std::string_view>::Write(sink, std::string_view(value));
    }
};

// Wide texts: the length in code units, then two bytes per unit.
template <>
class Stream<std::u16string> {
  public:
    static void Write(Sink* sink, const std::u16string& value) {
        uint64_t length = value.size();
        Stream<uint64_t>::Write(sink, length);
        detail::WriteBytes(sink, value.data(), value.size() * sizeof(char16_t));
    }
};

// Fixed-size arrays, string literals among them: their elements, without a count.
template <typename T, size_t N>
class Stream<T[N]> {
  public:
    static void Write(Sink* sink, const T (&value)[N]) {
        for (const T& element : value) {
            Stream<T>::Write(sink, element);
        }
    }
};

template <typename T, size_t N>
class Stream<std::array<T, N>> {
  public:
    static void Write(Sink* sink, const std::array<T, N>& value) {
        for (const T& element : value) {
            Stream<T>::Write(sink, element);
        }
    }
    static MaybeError Read(Source* source, std::array<T, N>* value) {
        for (T& element : *value) {
            VORN_TRY(Stream<T>::Read(source, &element));
        }
        return {};
    }
};

// Pointers to a value (other than character pointers): a presence byte, then the value.
template <typename T>
class Stream<const T*, std::enable_if_t<!std::is_same_v<T, char>>> {
  public:
    static void Write(Sink* sink, const T* const& value) {
        Stream<bool>::Write(sink, value != nullptr);
        if (value != nullptr) {
            Stream<T>::Write(sink, *value);
        }
    }
};

// Optional values: a presence byte, then the value.
template <typename T>
class Stream<std::optional<T>> {
  public:
    static void Write(Sink* sink, const std::optional<T>& value) {
        Stream<bool>::Write(sink, value.has_value());
        if (value.has_value()) {
            Stream<T>::Write(sink, *value);
        }
    }
    static MaybeError Read(Source* source, std::optional<T>* value) {
        bool present = false;
        VORN_TRY(Stream<bool>::Read(source, &present));
        if (!present) {
            value->reset();
            return {};
        }
        T contained{};
        VORN_TRY(Stream<T>::Read(source, &contained));
        *value = std::move(contained);
        return {};
    }
};

// Sequences: the element count, then each element.
template <typename T>
class Stream<std::vector<T>> {
  public:
    static void Write(Sink* sink, const std::vector<T>& value) {
        uint64_t count = value.size();
        Stream<uint64_t>::Write(sink, count);
        for (const T& element : value) {
            Stream<T>::Write(sink, element);
        }
    }
    static MaybeError Read(Source* source, std::vector<T>* value) {
        uint64_t count = 0;
        VORN_TRY(Stream<uint64_t>::Read(source, &count));
        value->clear();
        for (uint64_t i = 0; i < count; ++i) {
            T element{};
            VORN_TRY(Stream<T>::Read(source, &element));
            value->push_back(std::move(element));
        }
        return {};
    }
};

// Bit sets: 64-bit words, lowest bits first; bits beyond the set's size are 0.
template <size_t N>
class Stream<std::bitset<N>> {
  public:
    static void Write(Sink* sink, const std::bitset<N>& value) {
        for (size_t first = 0; first < N; first += 64) {
            uint64_t word = 0;
            for (size_t bit = first; bit < N && bit < first + 64; ++bit) {
                if (value[bit]) {
                    word |= uint64_t{1} << (bit - first);
                }
            }
            Stream<uint64_t>::Write(sink, word);
        }
    }
};

// Maps: the entry count, then each key and value in ascending key order, so the bytes do not
// depend on the order in which a hash map holds its entries.
template <typename K, typename V, typename... Rest>
class Stream<std::unordered_map<K, V, Rest...>> {
  public:
    static void Write(Sink* sink, const std::unordered_map<K, V, Rest...>& value) {
        std::vector<std::pair<K, V>> entries(value.begin(), value.end());
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        uint64_t count = entries.size();
        Stream<uint64_t>::Write(sink, count);
        for (const auto& [key, mapped] : entries) {
            Stream<K>::Write(sink, key);
            Stream<V>::Write(sink, mapped);
        }
    }
};

template <typename K, typename V, typename... Rest>
class Stream<std::map<K, V, Rest...>> {
  public:
    static void Write(Sink* sink, const std::map<K, V, Rest...>& value) {
        uint64_t count = value.size();
        Stream<uint64_t>::Write(sink, count);
        for (const auto& [key, mapped] : value) {
            Stream<K>::Write(sink, key);
            Stream<V>::Write(sink, mapped);
        }
    }
};

template <typename A, typename B>
class Stream<std::pair<A, B>> {
  public:
    static void Write(Sink* sink, const std::pair<A, B>& value) {
        StreamIn(sink, value.first, value.second);
    }
};

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_STREAM_STREAM_H_
