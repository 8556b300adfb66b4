// ir::Value, the base of every IR value with its use set, and ir::Usage, one use of a value.

#ifndef SRC_KEST_LANG_CORE_IR_VALUE_H_
#define SRC_KEST_LANG_CORE_IR_VALUE_H_

#include <cstdint>
#include <functional>
#include <type_traits>

#include "kest/lang/core/ir/list_view.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/math/hash.h"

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

/// The uses of a value, viewed by value (see ListView).
using UsageView = ListView<Usage>;

class Value;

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
/// Most values are used once, so the list keeps one use in the value itself and moves to a heap
/// array at the second, whose length and room take the four bytes the single use leaves. The
/// word after the class record holds the value's liveness, where its uses are, and the slot of
/// its name in the module that named it (see Module::NameOf), which so needs no map from values.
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
    UsageView Usages() const { return UsageView(Data(), UseCount()); }
    bool IsUsed() const { return UseCount() != 0; }
    bool HasUsage(const Usage& usage) const;
    /// As HasUsage, looking at position `hint` of the list first.
    bool HasUsage(const Usage& usage, uint32_t hint) const {
        return (hint < UseCount() && Data()[hint] == usage) || HasUsage(usage);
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

    /// For the operand instructions: records `usage` at the end of the list and returns its
    /// position, the hint the instruction keeps for it.
    uint32_t AttachUse(const Usage& usage) {
        // Inline for the common cases: the first use, which goes in place, and a heap array
        // with room. The count stays within kMaxUses, since no array has more room than that.
        if ((state_ & kHeapUses) != 0) {
            const uint32_t count = uses_.heap.count;
            if (count < uses_.heap.capacity) {
                uses_.heap.data[count] = usage;
                uses_.heap.count = count + 1;
                return count;
            }
            PushUse(usage);
            return count;
        }
        if ((state_ & kOneUse) == 0) {
            uses_.single = usage;
            state_ |= kOneUse;
            return 0;
        }
        PushUse(usage);
        return 1;
    }
    /// For the operand instructions: removes `usage`, looking at `hint` first.
    void DetachUse(const Usage& usage, uint32_t hint);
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
    void MarkDead();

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
    /// Set while the single use in place is present.
    static constexpr uint32_t kOneUse = 1u << 29;
    /// The rest of the state: the name slot (0 for none).
    static constexpr uint32_t kNameSlotMask = kOneUse - 1;
    /// The most uses a list holds: a billion uses would not fit in memory.
    static constexpr uint32_t kMaxUses = (1u << 30) - 1;

    uint32_t UseCount() const {
        if ((state_ & kHeapUses) != 0) {
            return uses_.heap.count;
        }
        return (state_ & kOneUse) != 0 ? 1 : 0;
    }
    void SetUseCount(uint32_t count) {
        if ((state_ & kHeapUses) != 0) {
            uses_.heap.count = count;
        } else {
            state_ = count != 0 ? (state_ | kOneUse) : (state_ & ~kOneUse);
        }
    }
    const Usage* Data() const {
        return (state_ & kHeapUses) != 0 ? uses_.heap.data : &uses_.single;
    }
    Usage* Data() { return (state_ & kHeapUses) != 0 ? uses_.heap.data : &uses_.single; }
    void PushUse(const Usage& usage);
    /// Frees the heap array of the uses.
    void FreeUses();
    void PopUse() { SetUseCount(UseCount() - 1); }
    void RemoveAt(uint32_t position);

    /// For the module: the slot of the value's name among the module's names, or 0.
    uint32_t NameSlot() const { return state_ & kNameSlotMask; }
    void SetNameSlot(uint32_t slot) { state_ = (state_ & ~kNameSlotMask) | (slot & kNameSlotMask); }

    /// The single use, or the heap array with its length and room.
    union UseStorage {
        UseStorage() : single{} {}
        Usage single;
        struct {
            Usage* data;
            uint32_t count;
            uint32_t capacity;
        } heap;
    } uses_;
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
