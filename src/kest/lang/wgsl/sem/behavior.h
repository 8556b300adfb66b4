// Behavior and Behaviors: the ways a statement, expression or function can complete.

#ifndef SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_
#define SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_

#include <cstdint>

#include "kest/utils/containers/enum_set.h"

// kest::sem::Behavior and its ToString. The names and numbering are data: see
// src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/sem/behavior_autogen.h"  // IWYU pragma: export

namespace kest::sem {

/// The ways in which a statement, an expression or a function can complete.
using Behaviors = EnumSet<Behavior>;

/// A node's behaviours kept in spare low bits of two of its pointer-sized fields instead of a
/// field of their own (8 bytes on every expression and statement): Return, Break and Continue in
/// the three low bits of `low_word`, Next in the bit of value 4 of `next_word`. The owner masks
/// those bits off when it reads the fields' pointers.
class PackedBehaviors {
  public:
    /// The bits of `low_word` that hold behaviours.
    static constexpr uintptr_t kLowMask = 7;
    /// The bit of `next_word` that holds Next.
    static constexpr uintptr_t kNextBit = 4;

    static constexpr sem::Behaviors Read(uintptr_t low_word, uintptr_t next_word) {
        return sem::Behaviors::FromMask((low_word & kLowMask) | ((next_word & kNextBit) << 1));
    }

    /// Stores `behaviors` into the words; members beyond the four behaviours are dropped.
    static constexpr void Write(sem::Behaviors behaviors,
                                uintptr_t& low_word,
                                uintptr_t& next_word) {
        const auto mask = static_cast<uintptr_t>(behaviors.Mask());
        low_word = (low_word & ~kLowMask) | (mask & kLowMask);
        next_word = (next_word & ~kNextBit) | ((mask >> 1) & kNextBit);
    }

    static_assert(static_cast<int>(Behavior::kReturn) == 0 &&
                      static_cast<int>(Behavior::kBreak) == 1 &&
                      static_cast<int>(Behavior::kContinue) == 2 &&
                      static_cast<int>(Behavior::kNext) == 3,
                  "the bits of the set are where Read and Write expect them");
};

/// A node's packed behaviours as a set that can be changed in place: what the node's
/// `Behaviors()` gives to callers that may change it.
class BehaviorsRef {
  public:
    BehaviorsRef(uintptr_t& low_word, uintptr_t& next_word)
        : low_word_(low_word), next_word_(next_word) {}

    operator sem::Behaviors() const { return Get(); }  // NOLINT(runtime/explicit)

    const BehaviorsRef& operator=(sem::Behaviors behaviors) const {
        PackedBehaviors::Write(behaviors, low_word_, next_word_);
        return *this;
    }
    const BehaviorsRef& operator=(const BehaviorsRef& other) const { return *this = other.Get(); }

    const BehaviorsRef& Add(Behavior value) const { return *this = Get().Add(value); }
    const BehaviorsRef& Add(sem::Behaviors other) const { return *this = Get().Add(other); }
    const BehaviorsRef& Remove(Behavior value) const { return *this = Get().Remove(value); }
    const BehaviorsRef& Remove(sem::Behaviors other) const { return *this = Get().Remove(other); }

    bool Contains(Behavior value) const { return Get().Contains(value); }
    bool ContainsAny(sem::Behaviors other) const { return Get().ContainsAny(other); }
    bool IsEmpty() const { return Get().IsEmpty(); }

    sem::Behaviors operator+(sem::Behaviors other) const { return Get() + other; }
    sem::Behaviors operator+(Behavior value) const { return Get() + value; }
    sem::Behaviors operator-(sem::Behaviors other) const { return Get() - other; }
    sem::Behaviors operator-(Behavior value) const { return Get() - value; }

    friend bool operator==(const BehaviorsRef& a, sem::Behaviors b) { return a.Get() == b; }
    friend bool operator!=(const BehaviorsRef& a, sem::Behaviors b) { return a.Get() != b; }

  private:
    sem::Behaviors Get() const { return PackedBehaviors::Read(low_word_, next_word_); }

    uintptr_t& low_word_;
    uintptr_t& next_word_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_
