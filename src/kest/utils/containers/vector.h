// Vector, with N elements inline and more on the heap, and VectorRef, which lends or gives one.

#ifndef SRC_KEST_UTILS_CONTAINERS_VECTOR_H_
#define SRC_KEST_UTILS_CONTAINERS_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/utils/containers/slice.h"
#include "kest/utils/ice/ice.h"

namespace kest {

template <typename T, size_t N>
class Vector;

template <typename T>
class VectorRef;

namespace containers_detail {

/// Room for N elements of T, constructed only as the vector uses them.
template <typename T, size_t N>
struct InlineStorage {
    T* Get() { return reinterpret_cast<T*>(bytes); }
    const T* Get() const { return reinterpret_cast<const T*>(bytes); }
    alignas(T) std::byte bytes[N * sizeof(T)];
};

template <typename T>
struct InlineStorage<T, 0> {
    T* Get() { return nullptr; }
    const T* Get() const { return nullptr; }
};

}  // namespace containers_detail

/// The compiler's sequence container: up to N elements live inside the vector itself, more in one
/// heap block that grows by doubling. A vector given away (moved from, or lent through a
/// VectorRef made from a temporary) hands its heap block over instead of copying the elements.
///
/// Checked operations (indexing, Front, Back, Pop, Insert, Erase) report an internal compiler
/// error when their check fails and then go on without touching anything outside the elements:
/// an out-of-range index reads the last element (a per-thread default value when the vector is
/// empty), Pop of an empty vector returns a default value, Insert past the end appends, and Erase
/// removes only the part of the range that exists.
template <typename T, size_t N>
class Vector {
  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;

    /// The number of elements held without a heap block.
    static constexpr size_t kInlineLength = N;

    Vector() : slice_{storage_.Get(), 0, N} {}
    static_assert(N <= kest::Slice<T>::kMaxLength);

    Vector(std::initializer_list<T> elements) : Vector() {
        Reserve(elements.size());
        for (const T& element : elements) {
            Push(element);
        }
    }

    Vector(const std::vector<T>& elements) : Vector() {
        CopyFrom(elements.data(), elements.size());
    }

    Vector(const Vector& other) : Vector() { CopyFrom(other.slice_.data, other.slice_.len); }

    Vector(Vector&& other) : Vector() { MoveFrom(other); }

    template <size_t OTHER_N>
    Vector(const Vector<T, OTHER_N>& other) : Vector() {
        CopyFrom(other.slice_.data, other.slice_.len);
    }

    template <size_t OTHER_N>
    Vector(Vector<T, OTHER_N>&& other) : Vector() {
        MoveFrom(other);
    }

    Vector(VectorRef<T> ref) : Vector() { BorrowFrom(ref); }

    Vector(const kest::Slice<T>& slice) : Vector() { CopyFrom(slice.data, slice.len); }

    ~Vector() {
        DestroyElements();
        if (IsHeap()) {
            Free(slice_.data);
        }
    }

    Vector& operator=(const Vector& other) {
        CopyFrom(other.slice_.data, other.slice_.len);
        return *this;
    }

    Vector& operator=(Vector&& other) {
        MoveFrom(other);
        return *this;
    }

    template <size_t OTHER_N>
    Vector& operator=(const Vector<T, OTHER_N>& other) {
        CopyFrom(other.slice_.data, other.slice_.len);
        return *this;
    }

    template <size_t OTHER_N>
    Vector& operator=(Vector<T, OTHER_N>&& other) {
        MoveFrom(other);
        return *this;
    }

    Vector& operator=(VectorRef<T> ref) {
        BorrowFrom(ref);
        return *this;
    }

    Vector& operator=(const kest::Slice<T>& slice) {
        CopyFrom(slice.data, slice.len);
        return *this;
    }

    uint64_t Length() const { return slice_.len; }
    uint64_t Capacity() const { return slice_.cap; }
    bool IsEmpty() const { return slice_.len == 0; }

    T& operator[](size_t i) {
        KEST_ASSERT(i < Length());
        return slice_[i];
    }

    const T& operator[](size_t i) const {
        KEST_ASSERT(i < Length());
        return slice_[i];
    }

    T& Front() { return slice_.Front(); }
    const T& Front() const { return slice_.Front(); }
    T& Back() { return slice_.Back(); }
    const T& Back() const { return slice_.Back(); }

    /// Appends a copy of `value`, doubling the storage when it is full.
    void Push(const T& value) {
        if (slice_.len < slice_.cap) [[likely]] {
            new (slice_.data + slice_.len) T(value);
        } else {
            // `value` may be one of this vector's own elements, which growing moves away.
            T copy(value);
            Grow();
            new (slice_.data + slice_.len) T(std::move(copy));
        }
        slice_.len++;
    }

    /// Appends `value`, doubling the storage when it is full.
    void Push(T&& value) {
        if (slice_.len < slice_.cap) [[likely]] {
            new (slice_.data + slice_.len) T(std::move(value));
        } else {
            T moved(std::move(value));
            Grow();
            new (slice_.data + slice_.len) T(std::move(moved));
        }
        slice_.len++;
    }

    /// Removes the last element and returns it.
    T Pop() {
        KEST_ASSERT(!IsEmpty());
        if (slice_.len == 0) {
            return std::move(containers_detail::FailedAccessSentinel<T>());
        }
        // Taken before the length drops: a copy that throws leaves the element in place.
        T* last = slice_.data + slice_.len - 1;
        T value(std::move(*last));
        last->~T();
        slice_.len--;
        return value;
    }

    /// Inserts `value` so that it becomes element `before`. The storage grows by exactly one
    /// element when it is full.
    void Insert(size_t before, T value) {
        KEST_ASSERT(before <= Length());
        if (before > slice_.len) {
            before = slice_.len;
        }
        Resize(size_t{slice_.len} + 1);
        for (size_t i = slice_.len - 1; i > before; i--) {
            slice_.data[i] = std::move(slice_.data[i - 1]);
        }
        slice_.data[before] = std::move(value);
    }

    /// Removes `count` elements beginning at `start`.
    void Erase(size_t start, size_t count = 1) {
        KEST_ASSERT(start < Length());
        KEST_ASSERT((start + count) <= Length());
        if (start >= slice_.len) {
            return;
        }
        if (count > slice_.len - start) {
            count = slice_.len - start;
        }
        for (size_t i = start + count; i < slice_.len; i++) {
            slice_.data[i - count] = std::move(slice_.data[i]);
        }
        for (size_t i = slice_.len - count; i < slice_.len; i++) {
            slice_.data[i].~T();
        }
        slice_.len -= count;
    }

    /// Makes room for at least `n` elements; never shrinks.
    void Reserve(size_t n) {
        if (n <= slice_.cap) {
            return;
        }
        const bool to_inline = n < N;
        T* new_data = to_inline ? storage_.Get() : Allocate(n);
        T* old_data = slice_.data;
        if constexpr (!std::is_nothrow_move_constructible_v<T>) {
            // A move that may throw is a copy: all are made before any original is destroyed, so
            // that one that throws leaves the vector as it was.
            size_t made = 0;
            try {
                for (; made < slice_.len; made++) {
                    new (new_data + made) T(std::move(old_data[made]));
                }
            } catch (...) {
                for (size_t i = 0; i < made; i++) {
                    new_data[i].~T();
                }
                if (!to_inline) {
                    Free(new_data);
                }
                throw;
            }
            for (size_t i = 0; i < slice_.len; i++) {
                old_data[i].~T();
            }
        } else {
            for (size_t i = 0; i < slice_.len; i++) {
                new (new_data + i) T(std::move(old_data[i]));
                old_data[i].~T();
            }
        }
        if (IsHeap()) {
            Free(old_data);
        }
        slice_.data = new_data;
        slice_.cap = static_cast<uint32_t>(to_inline ? N : n);
    }

    /// Makes the length exactly `n`, destroying the tail or default-constructing new elements.
    void Resize(size_t n) {
        Reserve(n);
        if constexpr (std::is_trivially_destructible_v<T>) {
            // A cut is then one store, and not a count down of the 32-bit length.
            if (slice_.len > n) {
                slice_.len = static_cast<uint32_t>(n);
            }
        } else {
            while (slice_.len > n) {
                slice_.len--;
                slice_.data[slice_.len].~T();
            }
        }
        if constexpr (std::is_nothrow_default_constructible_v<T>) {
            // Counted in a full-width local, the loop is one the compiler turns into a fill.
            for (size_t i = slice_.len; i < n; i++) {
                new (slice_.data + i) T();
            }
            if (slice_.len < n) {
                slice_.len = static_cast<uint32_t>(n);
            }
        } else {
            while (slice_.len < n) {
                new (slice_.data + slice_.len) T();
                slice_.len++;
            }
        }
    }

    /// Destroys every element; the storage stays.
    void Clear() { DestroyElements(); }

    /// Gives the elements heap storage of exactly their number, for a vector that is complete: one
    /// grown by doubling has up to half of its room unused. Room for fewer than eight more
    /// elements is left as it is, as not worth a copy, and so is the inline room.
    void ShrinkToFit() {
        constexpr uint64_t kFitSlack = 8;
        if (slice_.cap > N && slice_.cap >= uint64_t{slice_.len} + kFitSlack) {
            Vector fitted;
            fitted.Reserve(slice_.len);
            for (T& element : *this) {
                fitted.Push(std::move(element));
            }
            *this = std::move(fitted);
        }
    }

    template <size_t OTHER_N>
    bool operator==(const Vector<T, OTHER_N>& other) const {
        if (Length() != other.Length()) {
            return false;
        }
        for (size_t i = 0; i < Length(); i++) {
            if (!((*this)[i] == other[i])) {
                return false;
            }
        }
        return true;
    }

    T* begin() { return slice_.begin(); }
    T* end() { return slice_.end(); }
    const T* begin() const { return slice_.begin(); }
    const T* end() const { return slice_.end(); }
    reverse_iterator rbegin() { return slice_.rbegin(); }
    reverse_iterator rend() { return slice_.rend(); }
    const_reverse_iterator rbegin() const { return slice_.rbegin(); }
    const_reverse_iterator rend() const { return slice_.rend(); }

  private:
    template <typename, size_t>
    friend class Vector;
    friend class VectorRef<T>;

    /// True when the elements live in a heap block that this vector owns.
    bool IsHeap() const { return slice_.data != nullptr && slice_.data != storage_.Get(); }

    static T* Allocate(uint64_t count) {
        size_t bytes = 0;
        if (count > kest::Slice<T>::kMaxLength ||
            __builtin_mul_overflow(count, sizeof(T), &bytes)) {
            // Ask for what can never be granted, so the allocator reports the failure.
            bytes = SIZE_MAX;
        }
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
        } else {
            return static_cast<T*>(::operator new(bytes));
        }
    }

    static void Free(T* data) {
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            ::operator delete (data, std::align_val_t{alignof(T)});
        } else {
            ::operator delete(data);
        }
    }

    [[gnu::noinline]] void Grow() { Reserve(slice_.cap == 0 ? 2 : 2 * size_t{slice_.cap}); }

    void DestroyElements() {
        for (size_t i = 0; i < slice_.len; i++) {
            slice_.data[i].~T();
        }
        slice_.len = 0;
    }

    void CopyFrom(const T* source, uint64_t length) {
        if (source == slice_.data) {
            return;  // Assignment to itself.
        }
        DestroyElements();
        if (slice_.cap < length) {
            const bool to_inline = length < N;
            T* new_data = to_inline ? storage_.Get() : Allocate(length);
            if (IsHeap()) {
                Free(slice_.data);
            }
            slice_.data = new_data;
            slice_.cap = static_cast<uint32_t>(to_inline ? N : length);
        }
        for (uint32_t i = 0; i < length; i++) {
            new (slice_.data + i) T(source[i]);
            slice_.len = i + 1;
        }
    }

    /// Takes the heap block described by `source` and leaves `source` empty with no storage.
    void TakeOver(kest::Slice<T>& source) {
        if (source.data == slice_.data) {
            return;
        }
        DestroyElements();
        if (IsHeap()) {
            Free(slice_.data);
        }
        slice_ = source;
        source = kest::Slice<T>{};
    }

    template <size_t OTHER_N>
    void MoveFrom(Vector<T, OTHER_N>& other) {
        if (other.IsHeap()) {
            TakeOver(other.slice_);
            return;
        }
        // Elements in the other vector's own storage cannot change hands; they are copied, and
        // moved only when they cannot be copied.
        if constexpr (std::is_copy_constructible_v<T>) {
            CopyFrom(other.slice_.data, other.slice_.len);
        } else {
            if (other.slice_.data == slice_.data) {
                return;
            }
            DestroyElements();
            Reserve(other.slice_.len);
            for (uint32_t i = 0; i < other.slice_.len; i++) {
                new (slice_.data + i) T(std::move(other.slice_.data[i]));
                slice_.len = i + 1;
            }
        }
    }

    void BorrowFrom(VectorRef<T>& ref) {
        if (ref.can_move_) {
            TakeOver(*ref.slice_);
        } else {
            CopyFrom(ref.slice_->data, ref.slice_->len);
        }
    }

    [[no_unique_address]] containers_detail::InlineStorage<T, N> storage_;
    kest::Slice<T> slice_;
};

/// A reference to a vector of any inline length, for functions that take vectors. A reference
/// made from a vector that its owner gives away (a temporary or an explicit std::move) lets the
/// vector constructed from it take the heap block over instead of copying the elements. A
/// reference owns nothing and must not outlive its vector.
template <typename T>
class VectorRef {
  public:
    using value_type = T;

    /// A reference to no elements.
    VectorRef() : slice_(&EmptySlice()), can_move_(false) {}

    template <size_t N>
    VectorRef(Vector<T, N>& vector) : slice_(&vector.slice_), can_move_(false) {}

    template <size_t N>
    VectorRef(const Vector<T, N>& vector)
        : slice_(const_cast<kest::Slice<T>*>(&vector.slice_)), can_move_(false) {}

    template <size_t N>
    VectorRef(Vector<T, N>&& vector) : slice_(&vector.slice_), can_move_(vector.IsHeap()) {}

    /// A reference to the elements that `slice` views, which a vector made from it copies.
    VectorRef(const kest::Slice<T>& slice)
        : slice_(const_cast<kest::Slice<T>*>(&slice)), can_move_(false) {}
    VectorRef(const kest::Slice<T>&& slice) = delete;

    VectorRef(const VectorRef&) = default;
    VectorRef& operator=(const VectorRef&) = default;

    uint64_t Length() const { return slice_->len; }
    bool IsEmpty() const { return slice_->len == 0; }

    const T& operator[](size_t i) const { return (*slice_)[i]; }
    const T& Front() const { return slice_->Front(); }
    const T& Back() const { return slice_->Back(); }

    const T* begin() const { return slice_->begin(); }
    const T* end() const { return slice_->end(); }
    std::reverse_iterator<const T*> rbegin() const { return slice_->rbegin(); }
    std::reverse_iterator<const T*> rend() const { return slice_->rend(); }

    /// True when a vector made from the reference takes the heap block over.
    bool CanMove() const { return can_move_; }

  private:
    template <typename, size_t>
    friend class Vector;

    static kest::Slice<T>& EmptySlice() {
        static kest::Slice<T> empty;
        return empty;
    }

    kest::Slice<T>* slice_;
    bool can_move_;
};

/// A vector of copies of the elements of `elements`, even when the reference would let it take
/// them over. For constructors of interned nodes: the interning builds a node twice from one
/// argument list, a search key and then the stored node, and both need the elements.
template <size_t N, typename T>
Vector<T, N> CopyOf(VectorRef<T> elements) {
    Vector<T, N> copy;
    copy.Reserve(elements.Length());
    for (const T& element : elements) {
        copy.Push(element);
    }
    return copy;
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_VECTOR_H_
