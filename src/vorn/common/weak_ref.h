// WeakRef and WeakRefSupport: references that find an object without keeping it alive.

#ifndef SRC_VORN_COMMON_WEAK_REF_H_
#define SRC_VORN_COMMON_WEAK_REF_H_

#include <atomic>
#include <mutex>
#include <type_traits>

#include "vorn/common/ref_counted.h"

namespace vorn {

template <typename T>
class WeakRef;

namespace detail {

/// The record shared by one weakly referable object and every weak reference to it. It outlives
/// the object while weak references exist, and forgets the object when the object is destroyed.
class WeakRefData : public RefCounted {
  public:
    /// `target` may be null; the object's support base then binds it when the first weak
    /// reference is made.
    explicit WeakRefData(RefCounted* target = nullptr);

    /// A strong reference to the target while some strong reference to it still exists, else
    /// null. Never resurrects an object whose count has reached zero.
    Ref<RefCounted> TryGetRef();

    /// The target without locking and without a reference. It may be stale or point at an
    /// object being destroyed: only for comparing addresses, never for dereferencing.
    RefCounted* PeekValue() const { return target_.load(std::memory_order_relaxed); }

    /// Forgets the target.
    void Invalidate();

  private:
    template <typename T>
    friend class vorn::WeakRef;

    void Bind(RefCounted* target);

    std::mutex mutex_;
    // Written under `mutex_`; atomic only so that `PeekValue` may read it without the lock.
    std::atomic<RefCounted*> target_;
};

/// The part of a weakly referable object that owns its record.
class WeakRefSupportBase {
  protected:
    explicit WeakRefSupportBase(Ref<WeakRefData> data);
    /// Clears the record's target under the record's lock, then releases the record.
    virtual ~WeakRefSupportBase();

  private:
    template <typename T>
    friend class vorn::WeakRef;

    Ref<WeakRefData> data_;
};

}  // namespace detail

/// Base of every weakly referable class T, which also derives from `RefCounted`, listed before
/// this base: the record clears its target only when this base is destroyed, and a promotion
/// until then reads the object's count word, which must not have been destroyed first.
template <typename T>
class WeakRefSupport : public detail::WeakRefSupportBase {
  protected:
    // The record cannot point at the object yet: a `T*` does not exist while this base is being
    // constructed. The first weak reference binds it.
    WeakRefSupport() : detail::WeakRefSupportBase(AcquireRef(new detail::WeakRefData())) {}
    ~WeakRefSupport() override = default;
};

/// A reference that finds an object without keeping it alive.
template <typename T>
class WeakRef {
  public:
    WeakRef() = default;

    /// A weak reference to `object`, which must be alive (the caller holds a strong reference)
    /// or null.
    explicit WeakRef(T* object) {
        static_assert(std::is_base_of_v<RefCounted, T>,
                      "weakly referable classes derive from RefCounted");
        if (object != nullptr) {
            detail::WeakRefSupportBase* support = object;
            support->data_->Bind(object);
            data_ = support->data_;
        }
    }
    explicit WeakRef(const Ref<T>& object) : WeakRef(object.Get()) {}

    /// A strong reference while the object lives, else null.
    Ref<T> Promote() const {
        if (data_ == nullptr) {
            return nullptr;
        }
        RefCounted* target = data_->TryGetRef().Detach();
        return AcquireRef(static_cast<T*>(target));
    }

    /// See `detail::WeakRefData::PeekValue`: only for comparing addresses.
    const RefCounted* PeekValue() const { return data_ == nullptr ? nullptr : data_->PeekValue(); }

    explicit operator bool() const { return data_ != nullptr; }

  private:
    Ref<detail::WeakRefData> data_;
};

template <typename T>
WeakRef<T> GetWeakRef(T* object) {
    return WeakRef<T>(object);
}

}  // namespace vorn

#endif  // SRC_VORN_COMMON_WEAK_REF_H_
