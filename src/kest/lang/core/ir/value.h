// ir::Value, the base of every IR value with its use set, and ir::Usage, one use of a value.

#ifndef SRC_KEST_LANG_CORE_IR_VALUE_H_
#define SRC_KEST_LANG_CORE_IR_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <type_traits>

#include "kest/lang/core/ir/list_view.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/memory/packed_distance.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::core::ir {

class CloneContext;
class Instruction;

/// One use of a value: the instruction that holds it and the operand slot that holds it.
struct Usage {
    Instruction* instruction = nullptr;
    uint32_t operand_index = 0;

    bool operator==(const Usage& other) const = default;
    uint64_t HashCode() const { return Hash(instruction, operand_index); }
};

class Value;

namespace value_detail {

/// The uses kept in the value itself: each instruction as its distance from the value, in 4-byte
/// units (0 for none: no instruction lies where the value does), and each operand slot in 16
/// bits. Being measured from the value, not from where it is kept, a use is copied as it is.
template <uint32_t kRoom>
struct NearUses {
    uint32_t instruction[kRoom];
    uint16_t operand_index[kRoom];
};
using NearDistance = PackedDistance<4>;
/// The most an operand slot of a use kept in the value may be.
inline constexpr uint32_t kMostNearOperandIndex = UINT16_MAX;

/// The instruction of a near use of the value at `base`.
inline Instruction* NearInstruction(uintptr_t base, uint32_t word) {
    if (word == 0) {
        return nullptr;
    }
    return NearDistance::Apply<Instruction>(reinterpret_cast<const void*>(base),
                                            NearDistance::DecodeClear(word));
}

}  // namespace value_detail

/// The uses of a value as they are when the view is made, valid until they next change. The
/// elements are made as they are read (a use kept in the value holds its instruction as a
/// distance), so they are returned by value. Copy them into a Vector
/// (`Vector<Usage, 8> uses(value->Usages())`) before changing the list they come from.
class UsageView {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Usage;
        using difference_type = std::ptrdiff_t;
        using pointer = const Usage*;
        using reference = Usage;

        Iterator() = default;
        Iterator(const UsageView* view, uint32_t index) : view_(view), index_(index) {}
        Usage operator*() const { return view_->At(index_); }
        Iterator& operator++() {
            index_++;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            index_++;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        const UsageView* view_ = nullptr;
        uint32_t index_ = 0;
    };

    UsageView() = default;
    /// Uses kept in full.
    UsageView(const Usage* data, uint32_t length) : wide_(data), length_(length) {}
    /// Uses kept in the value at `base`: their instruction words and operand slots.
    UsageView(const void* base,
              const uint32_t* near_instructions,
              const uint16_t* near_operand_indices,
              uint32_t length)
        : near_instructions_(near_instructions),
          near_operand_indices_(near_operand_indices),
          base_(reinterpret_cast<uintptr_t>(base)),
          length_(length) {}

    uint64_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    /// Checked: past the end is an internal compiler error that reads an empty use.
    Usage operator[](size_t index) const {
        if (index >= length_) {
            KEST_ASSERT(index < length_);
            return Usage{};
        }
        return At(static_cast<uint32_t>(index));
    }
    Usage Front() const { return (*this)[0]; }
    Usage Back() const { return (*this)[length_ == 0 ? 0 : length_ - 1]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, length_); }

    template <size_t N>
    operator Vector<Usage, N>() const {  // NOLINT(runtime/explicit)
        Vector<Usage, N> uses;
        uses.Reserve(length_);
        for (uint32_t i = 0; i < length_; i++) {
            uses.Push(At(i));
        }
        return uses;
    }

  private:
    Usage At(uint32_t index) const {
        if (wide_ != nullptr) {
            return wide_[index];
        }
        return Usage{value_detail::NearInstruction(base_, near_instructions_[index]),
                     near_operand_indices_[index]};
    }

    const Usage* wide_ = nullptr;
    const uint32_t* near_instructions_ = nullptr;
    const uint16_t* near_operand_indices_ = nullptr;
    uintptr_t base_ = 0;
    uint32_t length_ = 0;
};

/// What a value class does where a virtual function would serve: one constant per class, found
/// through the class record (see ClassInfo::ops), so that values need no virtual table.
struct ValueClassOps {
    /// The class's Clone.
    Value* (*clone)(Value& value, CloneContext& ctx);
    /// The class's Destroy.
    void (*destroy)(Value& value);
};

namespace value_detail {

template <typename T>
Value* CloneAs(Value& value, CloneContext& ctx);
template <typename T>
void DestroyAs(Value& value);

}  // namespace value_detail

/// The base of every IR value. A value knows its type and every operand slot that holds it.
///
/// The use set is a list, not a hash set, so that every walk over it follows the order in which
/// the uses were made (and removed), never the addresses of the instructions. Each operand slot
/// remembers where its use sits in the list, so adding and removing a use both take constant
/// time however often the value is used; the remembered position is a hint that is checked
/// before it is trusted, so a use set changed by other means stays correct.
///
/// Most values are used up to three times, so the list keeps three uses in the value itself, each
/// naming its instruction by its distance from the value in four bytes and its operand slot in
/// two, and moves to a heap array of whole uses at the fourth (or at a use whose instruction lies
/// too far away, or whose slot is too high, to be kept so).
/// The word after the class record holds the value's liveness, where its uses are and how many
/// the value keeps, and the slot of its name in the module that named it (see Module::NameOf),
/// which so needs no map from values.
class Value : public Castable<Value> {
    // First, so that the state fills the four bytes after the class record.
    uint32_t state_ = 0;

  public:
    KEST_CLASS_RECORD(kest::core::ir::Value);

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    /// The operations of value class T. Each class declares its own Clone, and a class that does
    /// more than mark the value dead its own Destroy; Value's own record, which no object
    /// carries, has none.
    template <typename T>
    static constexpr ValueClassOps kKestClassOps{
        std::is_same_v<T, Value> ? nullptr : &value_detail::CloneAs<T>,
        std::is_same_v<T, Value> ? nullptr : &value_detail::DestroyAs<T>};

    /// The value's type; null for values without one (functions).
    const core::type::Type* Type() const { return type_; }
    /// Marks the value dead. The use set stays as it is.
    void Destroy() { ClassOps().destroy(*this); }
    /// The copy of this value made for `ctx` (see CloneContext). Each class declares its own,
    /// returning its own class; this one calls the value's through its class operations.
    Value* Clone(CloneContext& ctx) { return ClassOps().clone(*this, ctx); }

    bool Alive() const { return (state_ & kDead) == 0; }

    /// The uses, in the order of the use list.
    UsageView Usages() const {
        if ((state_ & kHeapUses) != 0) {
            return UsageView(HeapData(), uses_.heap.count);
        }
        return UsageView(this, uses_.near.instruction, uses_.near.operand_index, NearCount());
    }
    bool IsUsed() const { return UseCount() != 0; }
    bool HasUsage(const Usage& usage) const;
    /// As HasUsage, looking at position `hint` of the list first.
    bool HasUsage(const Usage& usage, uint32_t hint) const {
        return (hint < UseCount() && UseAtIs(hint, usage)) || HasUsage(usage);
    }
    /// Adds `usage` unless it is present already.
    void AddUsage(const Usage& usage);
    /// Removes `usage`; nothing happens when it is absent.
    void RemoveUsage(const Usage& usage);

    /// Calls `fn` once for every use present when the call starts; `fn` may change the uses.
    void ForEachUse(const std::function<void(Usage)>& fn) const;
    /// Makes every user hold `replacement` instead of this value. Replacing a value with itself
    /// changes nothing.
    void ReplaceAllUsesWith(Value* replacement);
    /// As above, asking `replacer` for the replacement of each use in turn. A use whose
    /// replacement is this value itself is left in place.
    void ReplaceAllUsesWith(const std::function<Value*(Usage)>& replacer);

    /// For the operand instructions: records `usage`, whose instruction is not null, at the end
    /// of the list and returns its position, the hint the instruction keeps for it.
    [[gnu::always_inline]] uint32_t AttachUse(const Usage& usage) {
        // Inline for the common cases: a use kept in the value, and a heap array with room. The
        // count stays within kMaxUses, since no array has more room than that.
        if ((state_ & kHeapUses) != 0) {
            const uint32_t count = uses_.heap.count;
            if (count < uses_.heap.capacity) {
                HeapData()[count] = usage;
                uses_.heap.count = count + 1;
                return count;
            }
            PushUse(usage);
            return count;
        }
        const uint32_t count = NearCount();
        const intptr_t distance = value_detail::NearDistance::Between(this, usage.instruction);
        // The instruction is never null, nor where the value is: the distance only needs to be
        // in reach, and is a whole number of units since both are aligned to them.
        if (count < kNearRoom && value_detail::NearDistance::InReach(distance) &&
            usage.operand_index <= value_detail::kMostNearOperandIndex) {
            uses_.near.instruction[count] = value_detail::NearDistance::Encode(distance);
            uses_.near.operand_index[count] = static_cast<uint16_t>(usage.operand_index);
            state_ += 1u << kNearCountShift;
            return count;
        }
        PushUse(usage);
        return count;
    }
    /// For the operand instructions: removes `usage`, looking at `hint` first. Inline for the
    /// common case, a hint that holds.
    void DetachUse(const Usage& usage, uint32_t hint) {
        if (hint < UseCount() && UseAtIs(hint, usage)) {
            RemoveAt(hint);
            return;
        }
        DetachUseAnywhere(usage);
    }
    /// For the operand instructions: makes the use `from`, looked for at `hint` first, a use
    /// of the same operand slot by `to`, where it stands in the list. Returns its position, or
    /// UINT32_MAX when `from` is absent.
    uint32_t RetargetUse(const Usage& from, uint32_t hint, Instruction* to);

  protected:
    Value() = default;
    explicit Value(const core::type::Type* type) : type_(type) {}
    /// Not virtual, and so not public: a value is destroyed as its own class, by the arena
    /// through its class record. Inline, so that the destruction of most values, whose uses are
    /// in place, comes to one test.
    ~Value() {
        if ((state_ & kHeapUses) != 0) [[unlikely]] {
            FreeUses();
        }
    }

    /// What Destroy does for every value: marks it dead.
    void MarkDead() {
        KEST_ASSERT(Alive());
        state_ |= kDead;
    }

    const ValueClassOps& ClassOps() const {
        return *static_cast<const ValueClassOps*>(ClassRecord().ops);
    }

  private:
    friend class Module;
    template <typename T>
    friend void value_detail::DestroyAs(Value& value);

    static constexpr uint32_t kDead = 1u << 31;
    /// Set while the uses live in a heap array.
    static constexpr uint32_t kHeapUses = 1u << 30;
    /// The number of uses kept in the value, while they are not in a heap array.
    static constexpr uint32_t kNearCountShift = 28;
    static constexpr uint32_t kNearCountMask = 3u << kNearCountShift;
    static constexpr uint32_t kNearRoom = 3;
    /// The rest of the state: the name slot (0 for none).
    static constexpr uint32_t kNameSlotMask = (1u << kNearCountShift) - 1;
    /// The most uses a list holds: a billion uses would not fit in memory.
    static constexpr uint32_t kMaxUses = (1u << 30) - 1;

    uint32_t NearCount() const { return (state_ & kNearCountMask) >> kNearCountShift; }
    uint32_t UseCount() const {
        if ((state_ & kHeapUses) != 0) {
            return uses_.heap.count;
        }
        return NearCount();
    }
    void SetUseCount(uint32_t count) {
        if ((state_ & kHeapUses) != 0) {
            uses_.heap.count = count;
        } else {
            state_ = (state_ & ~kNearCountMask) | (count << kNearCountShift);
        }
    }
    /// The word that names `instruction` in a use kept in the value; false when it lies too far
    /// away.
    bool NearWord(const Instruction* instruction, uint32_t& word) const {
        if (instruction == nullptr) {
            word = 0;
            return true;
        }
        const intptr_t distance = value_detail::NearDistance::Between(this, instruction);
        if (!value_detail::NearDistance::Fits(distance) || distance == 0) {
            return false;
        }
        word = value_detail::NearDistance::Encode(distance);
        return true;
    }
    /// The use at `position`, which is below the count.
    Usage UseAt(uint32_t position) const {
        if ((state_ & kHeapUses) != 0) {
            return HeapData()[position];
        }
        return Usage{value_detail::NearInstruction(reinterpret_cast<uintptr_t>(this),
                                                   uses_.near.instruction[position]),
                     uses_.near.operand_index[position]};
    }
    /// Whether the use at `position`, which is below the count, is `usage`.
    bool UseAtIs(uint32_t position, const Usage& usage) const {
        if ((state_ & kHeapUses) != 0) {
            return HeapData()[position] == usage;
        }
        return uses_.near.operand_index[position] == usage.operand_index &&
               value_detail::NearInstruction(reinterpret_cast<uintptr_t>(this),
                                             uses_.near.instruction[position]) == usage.instruction;
    }
    void PushUse(const Usage& usage);
    /// Moves the uses to a heap array of room `capacity`, at least their count.
    void SpillUses(uint32_t capacity);
    /// Frees the heap array of the uses.
    void FreeUses();
    void PopUse() { SetUseCount(UseCount() - 1); }
    /// Removes the use at `position`, moving the last use into its place.
    void RemoveAt(uint32_t position) {
        const uint32_t last = UseCount() - 1;
        if (position != last) {
            MoveLastTo(position);
        }
        SetUseCount(last);
    }
    void MoveLastTo(uint32_t position);
    /// DetachUse where the hint does not hold.
    void DetachUseAnywhere(const Usage& usage);

    /// For the module: the slot of the value's name among the module's names, or 0.
    uint32_t NameSlot() const { return state_ & kNameSlotMask; }
    void SetNameSlot(uint32_t slot) { state_ = (state_ & ~kNameSlotMask) | (slot & kNameSlotMask); }

    /// The heap array of the uses, while they live there.
    Usage* HeapData() const {
        Usage* data = nullptr;
        std::memcpy(&data, uses_.heap.data, sizeof(data));
        return data;
    }
    void SetHeapData(Usage* data) { std::memcpy(uses_.heap.data, &data, sizeof(data)); }

    /// The uses kept in the value, or the heap array with its length and room. Four-byte words
    /// alone, so that the storage fills the four bytes after the state as well: the array's
    /// address is kept in two of them.
    union UseStorage {
        UseStorage() : near{} {}
        value_detail::NearUses<kNearRoom> near;
        struct {
            uint32_t data[sizeof(Usage*) / sizeof(uint32_t)];
            uint32_t count;
            uint32_t capacity;
        } heap;
    } uses_;
    static_assert(alignof(UseStorage) == alignof(uint32_t) && sizeof(UseStorage) == 20,
                  "the uses fill the words between the state and the type");
    const core::type::Type* type_ = nullptr;
};

namespace value_detail {

/// The entries of ValueClassOps for class T: each calls T's own function, which a class declares
/// to hide its base's.
template <typename T>
Value* CloneAs(Value& value, CloneContext& ctx) {
    static_assert(std::is_same_v<typename MemberClassOf<decltype(&T::Clone)>::Type, T>,
                  "a value class declares its own Clone");
    return static_cast<T&>(value).T::Clone(ctx);
}
template <typename T>
void DestroyAs(Value& value) {
    if constexpr (std::is_same_v<typename MemberClassOf<decltype(&T::Destroy)>::Type, Value>) {
        value.MarkDead();
    } else {
        static_cast<T&>(value).T::Destroy();
    }
}

}  // namespace value_detail

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_VALUE_H_
