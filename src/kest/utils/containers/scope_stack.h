// ScopeStack: key-to-value bindings through nested lexical scopes, innermost binding first.

#ifndef SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_
#define SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest {

/// Maps keys to values through nested lexical scopes: a lookup sees the innermost binding of a
/// key, and the bindings of a scope vanish when it is popped. The outermost scope lives as long as
/// the stack. V's default value (a null pointer, 0) stands for "no binding".
///
/// One table holds the binding in force for each key, so that a lookup is one probe however deep
/// the scopes nest. A binding that hides an outer one keeps the outer one in a log, from which
/// Pop() puts it back; opening a scope costs nothing but a mark in that log.
template <typename K, typename V>
class ScopeStack {
  public:
    using Scope = Hashmap<K, V, 4>;

  private:
    /// The binding in force for a key and the depth of the scope that made it (0 is outermost).
    struct Binding {
        V value;
        uint32_t depth;
    };

    /// A key first bound in some scope: what it was bound to outside that scope, if anything.
    /// The binding's fields are kept apart, so that the flag takes the room after its depth.
    struct Shadowed {
        K key;
        V previous_value;
        uint32_t previous_depth;
        bool had_binding;
    };

    using Bindings = Hashmap<K, Binding, 16>;

  public:
    /// The bindings of the innermost scope, each key once, in the order of their first binding in
    /// that scope, with the values in force. Valid until the stack next changes.
    class TopView {
      public:
        class Iterator {
          public:
            KeyValueRef<K, const V> operator*() const {
                const K& key = view_->log_[index_].key;
                return KeyValueRef<K, const V>{key, view_->ValueOf(key)};
            }
            Iterator& operator++() {
                index_++;
                return *this;
            }
            bool operator==(const Iterator& other) const { return index_ == other.index_; }

          private:
            friend class TopView;
            Iterator(const TopView* view, size_t index) : view_(view), index_(index) {}
            const TopView* view_;
            size_t index_;
        };

        Iterator begin() const { return Iterator(this, start_); }
        Iterator end() const { return Iterator(this, log_.Length()); }
        size_t Count() const { return log_.Length() - start_; }

      private:
        friend class ScopeStack;
        TopView(const Bindings& bindings, const Vector<Shadowed, 16>& log, size_t start)
            : bindings_(bindings), log_(log), start_(start) {}
        const V& ValueOf(const K& key) const {
            auto found = bindings_.Find(key);
            return found->value;
        }
        const Bindings& bindings_;
        const Vector<Shadowed, 16>& log_;
        size_t start_;
    };

    /// A stack holding its outermost scope, empty.
    ScopeStack() = default;

    /// Opens a new, empty innermost scope.
    void Push() { scope_starts_.Push(log_.Length()); }

    /// Closes the innermost scope with all its bindings. The outermost scope is never closed.
    void Pop() {
        if (scope_starts_.IsEmpty()) {
            return;
        }
        const size_t start = scope_starts_.Pop();
        while (log_.Length() > start) {
            Shadowed shadowed = log_.Pop();
            if (shadowed.had_binding) {
                bindings_.Replace(shadowed.key, Binding{std::move(shadowed.previous_value),
                                                        shadowed.previous_depth});
            } else {
                bindings_.Remove(shadowed.key);
            }
        }
    }

    /// Binds `key` to `value` in the innermost scope. Returns the value `key` had in that same
    /// scope before (bindings of outer scopes do not count), or V's default value.
    V Set(const K& key, V value) {
        const auto depth = static_cast<uint32_t>(scope_starts_.Length());
        auto result = bindings_.Add(key, Binding{value, depth});
        if (result.value == nullptr) {
            return V{};
        }
        if (result.outcome == PutOutcome::kAdded) {
            log_.Push(Shadowed{key, V{}, 0, false});
            return V{};
        }
        Binding& binding = *result.value;
        if (binding.depth == depth) {
            V previous = std::move(binding.value);
            binding.value = std::move(value);
            return previous;
        }
        log_.Push(Shadowed{key, std::move(binding.value), binding.depth, true});
        binding = Binding{std::move(value), depth};
        return V{};
    }

    /// The value of the innermost binding of `key`, or V's default value when no scope binds it.
    V Get(const K& key) const {
        if (auto found = bindings_.Find(key); const Binding* binding = found.Get()) {
            return binding->value;
        }
        return V{};
    }

    /// The innermost scope.
    TopView Top() const {
        return TopView(bindings_, log_, scope_starts_.IsEmpty() ? 0 : scope_starts_.Back());
    }

    /// A copy of the innermost scope's bindings.
    Scope TopCopy() const {
        Scope scope;
        for (auto entry : Top()) {
            scope.Add(entry.key, entry.value);
        }
        return scope;
    }

  private:
    Bindings bindings_;
    /// The keys first bound in each open scope, the scopes in order of opening.
    Vector<Shadowed, 16> log_;
    /// Where each scope inside the outermost one starts in `log_`.
    Vector<size_t, 8> scope_starts_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_SCOPE_STACK_H_
