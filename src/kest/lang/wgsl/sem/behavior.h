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

/// A node's behaviours kept in spare low bits of two of its fields instead of a field of their
/// own (8 bytes on every expression and statement): Return, Break and Continue in the three low
/// bits of `low_word`, a pointer-sized field, Next in the bit of value 4 of `next_word`, a
/// pointer-sized field or a 4-byte word. The owner masks those bits off when it reads the fields.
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
    template <typename NextWord>
    static constexpr void Write(sem::Behaviors behaviors,
                                uintptr_t& low_word,
                                NextWord& next_word) {
        const auto mask = static_cast<uintptr_t>(behaviors.Mask());
        low_word = (low_word & ~kLowMask) | (mask & kLowMask);
        next_word =
            static_cast<NextWord>((next_word & ~NextWord{kNextBit}) | ((mask >> 1) & kNextBit));
    }

    static_assert(static_cast<int>(Behavior::kReturn) == 0 &&
                      static_cast<int>(Behavior::kBreak) == 1 &&
                      static_cast<int>(Behavior::kContinue) == 2 &&
                      static_cast<int>(Behavior::kNext) == 3,
                  "the bits of the set are where Read and Write expect them");
};

/// A node's packed behaviours as a set that can be changed in place: what the node's
/// `Behaviors()` gives to callers that may change it. `NextWord` is the type of the field that
/// holds Next.
template <typename NextWord>
class BasicBehaviorsRef {
  public:
    BasicBehaviorsRef(uintptr_t& low_word, NextWord& next_word)
        : low_word_(low_word), next_word_(next_word) {}

    operator sem::Behaviors() const { return Get(); }  // NOLINT(runtime/explicit)

    const BasicBehaviorsRef& operator=(sem::Behaviors behaviors) const {
        PackedBehaviors::Write(behaviors, low_word_, next_word_);
        return *this;
    }
    const BasicBehaviorsRef& operator=(const BasicBehaviorsRef& other) const {
        return *this = other.Get();
    }

    const BasicBehaviorsRef& Add(Behavior value) const { return *this = Get().Add(value); }
    const BasicBehaviorsRef& Add(sem::Behaviors other) const { return *this = Get().Add(other); }
    const BasicBehaviorsRef& Remove(Behavior value) const { return *this = Get().Remove(value); }
    const BasicBehaviorsRef& Remove(sem::Behaviors other) const {
        return *this = Get().Remove(other);
    }

    bool Contains(Behavior value) const { return Get().Contains(value); }
    bool ContainsAny(sem::Behaviors other) const { return Get().ContainsAny(other); }
    bool IsEmpty() const { return Get().IsEmpty(); }

    sem::Behaviors operator+(sem::Behaviors other) const { return Get() + other; }
    sem::Behaviors operator+(Behavior value) const { return Get() + value; }
    sem::Behaviors operator-(sem::Behaviors other) const { return Get() - other; }
    sem::Behaviors operator-(Behavior value) const { return Get() - value; }

    friend bool operator==(const BasicBehaviorsRef& a, sem::Behaviors b) { return a.Get() == b; }
    friend bool operator!=(const BasicBehaviorsRef& a, sem::Behaviors b) { return a.Get() != b; }

  private:
    sem::Behaviors Get() const { return PackedBehaviors::Read(low_word_, next_word_); }

    uintptr_t& low_word_;
    NextWord& next_word_;
};

/// The behaviours of an expression, whose Next shares the 4-byte word of its root.
using BehaviorsRef = BasicBehaviorsRef<uint32_t>;
/// The behaviours of a statement, whose Next shares the 4-byte word of its parent.
using StatementBehaviorsRef = BasicBehaviorsRef<uint32_t>;

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_
