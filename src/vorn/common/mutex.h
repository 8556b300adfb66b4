// Mutex: the reference-counted device lock, and its scoped holders.

#ifndef SRC_VORN_COMMON_MUTEX_H_
#define SRC_VORN_COMMON_MUTEX_H_

#include <mutex>
#include <utility>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"

namespace vorn {

/// The device lock: a reference-counted, non-recursive mutex.
///
/// It is reference-counted so that it can outlive the device that owns it when the device is
/// destroyed while the lock is held. It records no owner, so it cannot tell whether the calling
/// thread holds it; a thread that holds it must not lock it again.
class Mutex : public RefCounted, public NonCopyable {
  public:
    class ScopedLock;
    class ScopedLockForDeletion;

    Mutex();

    /// Blocks until the calling thread owns the mutex. A failure of the platform raises
    /// `std::system_error`, which does not happen in correct use.
    void Lock() { mutex_.lock(); }

    /// The caller must own the mutex.
    void Unlock() { mutex_.unlock(); }

  protected:
    /// The mutex must be unlocked.
    ~Mutex() override;

  private:
    std::mutex mutex_;
};

/// Holds a mutex locked for its lifetime; holds nothing when given null. It takes no reference:
/// the mutex must outlive the holder.
class Mutex::ScopedLock : public NonCopyable {
  public:
    explicit ScopedLock(Mutex* mutex = nullptr) : mutex_(mutex) {
        if (mutex_ != nullptr) {
            mutex_->Lock();
        }
    }

    ScopedLock(ScopedLock&& other) : mutex_(std::exchange(other.mutex_, nullptr)) {}
    ScopedLock& operator=(ScopedLock&& other) = delete;

    ~ScopedLock() {
        if (mutex_ != nullptr) {
            mutex_->Unlock();
        }
    }

  private:
    Mutex* mutex_;
};

/// As `ScopedLock`, but also holds a reference to the mutex, so that the mutex survives the
/// deletion of its owner inside the locked scope: the holder's end unlocks, then releases.
class Mutex::ScopedLockForDeletion : public NonCopyable {
  public:
    explicit ScopedLockForDeletion(Ref<Mutex> mutex = nullptr) : mutex_(std::move(mutex)) {
        if (mutex_ != nullptr) {
            mutex_->Lock();
        }
    }

    ScopedLockForDeletion(ScopedLockForDeletion&& other) = default;
    ScopedLockForDeletion& operator=(ScopedLockForDeletion&& other) = delete;

    ~ScopedLockForDeletion() {
        if (mutex_ != nullptr) {
            mutex_->Unlock();
        }
    }

  private:
    Ref<Mutex> mutex_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_MUTEX_H_
