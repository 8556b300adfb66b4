// ir::Value, the base of every IR value with its use set, and ir::Usage, one use of a value.

#ifndef SRC_KEST_LANG_CORE_IR_VALUE_H_
#define SRC_KEST_LANG_CORE_IR_VALUE_H_

#include <cstdint>
#include <functional>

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

/// The base of every IR value. A value knows its type and every operand slot that holds it.
///
/// The use set is a list, not a hash set, so that every walk over it follows the order in which
/// the uses were made (and removed), never the addresses of the instructions. Each operand slot
/// remembers where its use sits in the list, so adding and removing a use both take constant
/// time however often the value is used; the remembered position is a hint that is checked
/// before it is trusted, so a use set changed by other means stays correct.
class Value : public Castable<Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Value);

    virtual ~Value();

    /// The value's type; null for values without one (functions).
    virtual const core::type::Type* Type() const;
    /// Marks the value dead. The use set stays as it is.
    virtual void Destroy();
    /// The copy of this value made for `ctx` (see CloneContext).
    virtual Value* Clone(CloneContext& ctx) = 0;

    bool Alive() const { return alive_; }

    /// The uses, in the order of the use list.
    VectorRef<Usage> Usages() const { return uses_; }
    bool IsUsed() const { return !uses_.IsEmpty(); }
    bool HasUsage(const Usage& usage) const;
    /// As HasUsage, looking at position `hint` of the list first.
    bool HasUsage(const Usage& usage, uint32_t hint) const {
        return (hint < uses_.Length() && uses_[hint] == usage) || HasUsage(usage);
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
    uint32_t AttachUse(const Usage& usage);
    /// For the operand instructions: removes `usage`, looking at `hint` first.
    void DetachUse(const Usage& usage, uint32_t hint);

  protected:
    Value();

  private:
    void RemoveAt(uint32_t position);

    bool alive_ = true;
    Vector<Usage, 1> uses_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_VALUE_H_
