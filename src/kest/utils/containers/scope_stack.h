// ScopeStack: key-to-value bindings through nested lexical scopes, innermost binding first.

#ifndef SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_
#define SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_

#include <utility>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest {

/// Maps keys to values through nested lexical scopes: a lookup sees the innermost binding of a
/// key, and the bindings of a scope vanish when it is popped. The outermost scope lives as long as
/// the stack. V's default value (a null pointer, 0) stands for "no binding".
template <typename K, typename V>
class ScopeStack {
  public:
    using Scope = Hashmap<K, V, 4>;

    /// A stack holding its outermost scope, empty.
    ScopeStack() { stack_.Push(Scope{}); }

    /// Opens a new, empty innermost scope.
    void Push() { stack_.Push(Scope{}); }

    /// Closes the innermost scope with all its bindings. The outermost scope is never closed.
    void Pop() {
        if (stack_.Length() > 1) {
            stack_.Pop();
        }
    }

    /// Binds `key` to `value` in the innermost scope. Returns the value `key` had in that same
    /// scope before (bindings of outer scopes do not count), or V's default value.
    V Set(const K& key, V value) {
        Scope& top = stack_.Back();
        auto result = top.Add(key, value);
        if (result.outcome == PutOutcome::kKept && result.value != nullptr) {
            V previous = std::move(*result.value);
            *result.value = std::move(value);
            return previous;
        }
        return V{};
    }

    /// The value of the innermost binding of `key`, or V's default value when no scope binds it.
    V Get(const K& key) const {
        for (size_t i = stack_.Length(); i > 0; i--) {
            if (auto value = stack_[i - 1].Get(key)) {
                return *value;
            }
        }
        return V{};
    }

    /// The innermost scope.
    const Scope& Top() const { return stack_.Back(); }

  private:
    Vector<Scope, 8> stack_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_
