// SymbolScopes: what each symbol is bound to through nested lexical scopes, found by its id.

#ifndef SRC_KEST_UTILS_SYMBOL_SYMBOL_SCOPES_H_
#define SRC_KEST_UTILS_SYMBOL_SYMBOL_SCOPES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {

/// Maps the symbols of one table to values through nested scopes: a lookup sees the innermost
/// binding, and the bindings of a scope vanish when it is closed. A symbol's id is its number in
/// its table, so the binding in force is an array element found without hashing; a binding that
/// hides an outer one keeps the outer one in a log, from which Pop() puts it back. V's default
/// value stands for "no binding". Each slot also holds an EXTRA of the symbol's own, which scopes
/// leave alone (a memo of what the name means when nothing binds it, say).
template <typename V, typename EXTRA = std::byte>
class SymbolScopes {
  public:
    /// Opens a new, empty innermost scope.
    void Push() { scope_starts_.Push(log_.Length()); }

    /// Closes the innermost scope, putting back what its bindings hid. The outermost scope is
    /// never closed.
    void Pop() {
        if (scope_starts_.IsEmpty()) {
            return;
        }
        const size_t start = scope_starts_.Pop();
        while (log_.Length() > start) {
            const Hidden hidden = log_.Pop();
            Slot& slot = slots_[hidden.index];
            slot.value = hidden.value;
            slot.depth = hidden.depth;
        }
    }

    /// Binds `symbol` to `value` in the innermost scope. Returns what the same scope bound it to
    /// before (bindings of outer scopes do not count), or V's default.
    V Bind(Symbol symbol, const V& value) {
        const uint32_t index = IndexOf(symbol);
        Slot& slot = SlotAt(index);
        const auto depth = static_cast<uint32_t>(scope_starts_.Length());
        if (slot.value != V{} && slot.depth == depth) {
            V previous = slot.value;
            slot.value = value;
            return previous;
        }
        log_.Push(Hidden{index, slot.depth, slot.value});
        slot.value = value;
        slot.depth = depth;
        return V{};
    }

    /// The innermost binding of `symbol`, or V's default.
    V Get(Symbol symbol) const {
        const uint32_t index = IndexOf(symbol);
        return index < slots_.Length() ? slots_.begin()[index].value : V{};
    }

    /// The symbol's own EXTRA.
    EXTRA& Extra(Symbol symbol) { return SlotAt(IndexOf(symbol)).extra; }

  private:
    struct Slot {
        V value{};
        /// The number of scopes open over the outermost one when the binding was made.
        uint32_t depth = 0;
        EXTRA extra{};
    };
    /// A binding that a deeper one hides, and its depth.
    struct Hidden {
        uint32_t index;
        uint32_t depth;
        V value;
    };

    /// The invalid symbol has the first slot.
    static uint32_t IndexOf(Symbol symbol) { return symbol.Id() + 1; }

    Slot& SlotAt(uint32_t index) {
        if (index < slots_.Length()) [[likely]] {
            return slots_.begin()[index];
        }
        return GrowTo(index);
    }

    /// Makes room for the slot of `index` and gives it; the table grows geometrically.
    [[gnu::noinline]] Slot& GrowTo(uint32_t index) {
        slots_.Resize(std::max<size_t>(index + 1, slots_.Length() * 2));
        return slots_.begin()[index];
    }

    Vector<Slot, 0> slots_;
    Vector<Hidden, 16> log_;
    /// Where each scope inside the outermost one starts in `log_`.
    Vector<size_t, 8> scope_starts_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_SYMBOL_SCOPES_H_
