// RefCount, RefCounted and Ref: intrusive reference counting with a payload bit.

#ifndef SRC_VORN_COMMON_REF_COUNTED_H_
#define SRC_VORN_COMMON_REF_COUNTED_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vorn {

/// A thread-safe reference count that shares its 64-bit word with one payload bit.
///
/// The word is 2 × (number of strong references) + payload. Every change adds or subtracts 2, so
/// the payload (bit 0) is fixed at construction. A word below 2 means the last reference is gone.
class RefCount {
  public:
    /// Starts with one reference. `payload` is 0 or 1.
    explicit RefCount(uint64_t payload = 0);

    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    /// The number of strong references at the time of the call.
    uint64_t GetCount() const { return word_.load(std::memory_order_relaxed) >> 1; }
    uint64_t GetPayload() const { return word_.load(std::memory_order_relaxed) & 1; }

    void Increment() {
        // A new reference is always made from an existing one, which already orders the object's
        // state for this thread: atomicity is all that is needed.
        word_.fetch_add(kReferenceIncrement, std::memory_order_relaxed);
    }

    /// Adds `count` references at once; the caller holds one already.
    void IncrementBy(uint64_t count) {
        word_.fetch_add(count * kReferenceIncrement, std::memory_order_relaxed);
    }

    /// Adds a reference only while at least one exists; never brings a dead object back.
    bool TryIncrement();

    /// Drops a reference. True when it was the last one: the caller must then delete the object,
    /// and every write that other holders made before their own release is visible to it.
    bool Decrement() {
        uint64_t previous = word_.fetch_sub(kReferenceIncrement, std::memory_order_release);
        if (previous >= 2 * kReferenceIncrement) {
            return false;
        }
        // Reading the word we just wrote with acquire order pairs with the release of every
        // earlier decrement (they all lead up to this value), the same guarantee as an acquire
        // fence, but in a form that ThreadSanitizer understands.
        (void)word_.load(std::memory_order_acquire);
        return true;
    }

    /// Drops `count` (at least 1) references at once, as `count` calls of `Decrement` would;
    /// true when they were the last ones.
    bool DecrementBy(uint64_t count) {
        uint64_t change = count * kReferenceIncrement;
        uint64_t previous = word_.fetch_sub(change, std::memory_order_release);
        if (previous >= change + kReferenceIncrement) {
            return false;
        }
        (void)word_.load(std::memory_order_acquire);
        return true;
    }

  private:
    static constexpr uint64_t kReferenceIncrement = 2;

    std::atomic<uint64_t> word_;
};

namespace detail {
class WeakRefData;
}  // namespace detail

/// Base of every long-lived runtime object that is owned through an intrusive reference count.
///
/// A new object holds one reference. `Release` (internal owners) and `APIRelease` (the API's
/// release entry points) delete it through `DeleteThis` or `LockAndDeleteThis` when the last
/// reference goes, on whichever thread dropped it.
class RefCounted {
  public:
    /// `payload` is 0 or 1 and stays in the count word for the object's whole life.
    explicit RefCounted(uint64_t payload = 0);

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    /// A snapshot of the number of strong references.
    uint64_t GetRefCount() const { return ref_count_.GetCount(); }
    uint64_t GetPayload() const { return ref_count_.GetPayload(); }

    void Reference() { ref_count_.Increment(); }
    /// `count` references at once, from a holder of one.
    void ReferenceMany(uint64_t count) { ref_count_.IncrementBy(count); }

    void Release() {
        if (ref_count_.Decrement()) {
            DeleteThis();
        }
    }
    /// As `count` calls of `Release`; `count` is at least 1.
    void ReleaseMany(uint64_t count) {
        if (ref_count_.DecrementBy(count)) {
            DeleteThis();
        }
    }

    /// As `Release`, but the last release tears the object down through `LockAndDeleteThis`.
    void APIRelease() {
        if (ref_count_.Decrement()) {
            LockAndDeleteThis();
        }
    }

  protected:
    virtual ~RefCounted();

    /// Destroys the object and frees its storage.
    virtual void DeleteThis();

    /// Called instead of `DeleteThis` when the last reference came from the API; classes that
    /// must be torn down under a lock take it here. The default calls `DeleteThis`.
    virtual void LockAndDeleteThis();

  private:
    friend class detail::WeakRefData;

    RefCount ref_count_;
};

template <typename T>
class Ref;

/// Adopts the reference that `pointee` already carries (for example the construction reference
/// of a new object) instead of adding one.
template <typename T>
Ref<T> AcquireRef(T* pointee);

/// An owning pointer that holds exactly one strong reference to its pointee, or null.
template <typename T>
class Ref {
  public:
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}

    /// Adds a reference to `pointee` when it is not null.
    Ref(T* pointee) : pointee_(pointee) { AddReference(); }

    Ref(const Ref& other) : pointee_(other.pointee_) { AddReference(); }
    Ref(Ref&& other) noexcept : pointee_(std::exchange(other.pointee_, nullptr)) {}

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : pointee_(other.Get()) {
        AddReference();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : pointee_(other.Detach()) {}

    ~Ref() { DropReference(); }

    Ref& operator=(const Ref& other) {
        if (&other != this) {
            // Reference the new pointee before releasing the old one: the old pointee may be
            // what keeps the new one alive.
            T* old = pointee_;
            pointee_ = other.pointee_;
            AddReference();
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    Ref& operator=(Ref&& other) noexcept {
        if (&other != this) {
            T* old = std::exchange(pointee_, std::exchange(other.pointee_, nullptr));
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref& operator=(const Ref<U>& other) {
        return *this = Ref(other);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref& operator=(Ref<U>&& other) {
        return *this = Ref(std::move(other));
    }

    Ref& operator=(std::nullptr_t) {
        DropReference();
        return *this;
    }

    T* Get() const { return pointee_; }
    T* operator->() const { return pointee_; }
    T& operator*() const { return *pointee_; }
    explicit operator bool() const { return pointee_ != nullptr; }

    /// Gives up ownership without releasing: the caller now owns the reference.
    [[nodiscard]] T* Detach() { return std::exchange(pointee_, nullptr); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.pointee_ == b.pointee_; }
    friend bool operator==(const Ref& a, const T* b) { return a.pointee_ == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.pointee_ == nullptr; }

  private:
    friend Ref AcquireRef<T>(T* pointee);

    void AddReference() {
        if (pointee_ != nullptr) {
            pointee_->Reference();
        }
    }
    // The pointer is cleared before the release: the pointee's destructor may reach this Ref
    // again (an object removing itself from a cache), and must find it empty.
    void DropReference() {
        if (T* old = std::exchange(pointee_, nullptr)) {
            old->Release();
        }
    }

    T* pointee_ = nullptr;
};

template <typename T>
Ref<T> AcquireRef(T* pointee) {
    Ref<T> ref;
    ref.pointee_ = pointee;
    return ref;
}

}  // namespace vorn

#endif  // SRC_VORN_COMMON_REF_COUNTED_H_
