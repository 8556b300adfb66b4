// VariableList: a few variables, each with a value, in the order of their addition.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_VARIABLE_LIST_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_VARIABLE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest::sem {
class Variable;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

/// Variables, each with a value, in the order of their addition: a list searched in order, as
/// a function or a construct seldom carries more than a few, with a map beside it once it
/// holds more than SEARCHED, so that a large one's lookups do not grow with their number.
/// N entries are kept inline.
template <typename VALUE, size_t N, size_t SEARCHED>
class VariableList {
  public:
    struct Entry {
        const sem::Variable* key;
        VALUE value;
    };

    /// Adds `key` with `value` unless it is there already; the first value is kept.
    void Add(const sem::Variable* key, VALUE value = VALUE{}) {
        if (Find(key) == nullptr) {
            Append(key, value);
        }
    }

    /// Makes `value` the value of `key`.
    void Replace(const sem::Variable* key, VALUE value) {
        if (Entry* entry = Find(key)) {
            entry->value = value;
        } else {
            Append(key, value);
        }
    }

    /// The value of `key`; `create` makes it when it has none.
    template <typename CREATE>
    VALUE GetOrCreate(const sem::Variable* key, CREATE&& create) {
        if (Entry* entry = Find(key)) {
            return entry->value;
        }
        VALUE value = create();
        Append(key, value);
        return value;
    }

    bool Contains(const sem::Variable* key) const { return Find(key) != nullptr; }

    /// The value of `key`, or null.
    const VALUE* Get(const sem::Variable* key) const {
        const Entry* entry = Find(key);
        return entry != nullptr ? &entry->value : nullptr;
    }
    VALUE* Get(const sem::Variable* key) {
        Entry* entry = Find(key);
        return entry != nullptr ? &entry->value : nullptr;
    }

    /// The entries in the order of their addition.
    const Entry* begin() const { return entries_.begin(); }
    const Entry* end() const { return entries_.end(); }
    Entry* begin() { return entries_.begin(); }
    Entry* end() { return entries_.end(); }

  private:
    const Entry* Find(const sem::Variable* key) const {
        if (index_ != nullptr) {
            auto found = index_->Get(key);
            return found ? entries_.begin() + *found : nullptr;
        }
        for (const Entry& entry : entries_) {
            if (entry.key == key) {
                return &entry;
            }
        }
        return nullptr;
    }
    Entry* Find(const sem::Variable* key) {
        return const_cast<Entry*>(static_cast<const VariableList*>(this)->Find(key));
    }

    /// Adds `key`, which is not there yet.
    void Append(const sem::Variable* key, VALUE value) {
        if (index_ != nullptr) {
            index_->Add(key, static_cast<uint32_t>(entries_.Length()));
        } else if (entries_.Length() == SEARCHED) {
            index_ = std::make_unique<Hashmap<const sem::Variable*, uint32_t, 0>>();
            for (uint32_t i = 0; i < entries_.Length(); i++) {
                index_->Add(entries_[i].key, i);
            }
            index_->Add(key, static_cast<uint32_t>(entries_.Length()));
        }
        entries_.Push(Entry{key, value});
    }

    Vector<Entry, N> entries_;
    std::unique_ptr<Hashmap<const sem::Variable*, uint32_t, 0>> index_;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_VARIABLE_LIST_H_
