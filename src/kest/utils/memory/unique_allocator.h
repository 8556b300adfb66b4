// UniqueAllocator: owns immutable nodes and makes at most one per identity, to compare by pointer.

#ifndef SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_
#define SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_

#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "kest/utils/memory/block_allocator.h"

namespace kest {

/// Owns immutable nodes of base class T and creates at most one node per identity, so that the
/// nodes it hands out can be compared by pointer. HASH gives a node's hash (`uint64_t(const T&)`);
/// EQUAL tells whether a key node equals a stored node (`bool(const T& key, const T& stored)`),
/// and is always called with the key on the left, so the key's class decides.
template <typename T, typename HASH = std::hash<T>, typename EQUAL = std::equal_to<T>>
class UniqueAllocator {
  public:
    UniqueAllocator() = default;

    UniqueAllocator(UniqueAllocator&& other) noexcept
        : allocator_(std::move(other.allocator_)), items_(std::move(other.items_)) {
        other.items_.clear();
    }

    /// Destroys this allocator's nodes before taking over those of `other`.
    UniqueAllocator& operator=(UniqueAllocator&& other) noexcept {
        if (this != &other) {
            items_.clear();
            allocator_ = std::move(other.allocator_);
            items_ = std::move(other.items_);
            other.items_.clear();
        }
        return *this;
    }

    UniqueAllocator(const UniqueAllocator&) = delete;
    UniqueAllocator& operator=(const UniqueAllocator&) = delete;

    /// A new allocator that finds the nodes of `inner` for equal requests without owning them,
    /// and creates and owns the nodes that `inner` lacks. `inner` must outlive it.
    static UniqueAllocator Wrap(const UniqueAllocator& inner) {
        UniqueAllocator wrapper;
        wrapper.items_ = inner.items_;
        return wrapper;
    }

    /// The unique node equal to a TYPE built from `args`, created when there is none yet. A new
    /// node is built twice: once as the key of the search, once in the arena.
    template <typename TYPE, typename... ARGS>
    const TYPE* Get(ARGS&&... args) {
        static_assert(std::is_base_of_v<T, TYPE>, "TYPE must derive from T");
        const TYPE key(args...);
        const uint64_t hash = HASH{}(static_cast<const T&>(key));
        if (const T* existing = Lookup(hash, key)) {
            return static_cast<const TYPE*>(existing);
        }
        TYPE* node = allocator_.template Create<TYPE>(std::forward<ARGS>(args)...);
        items_.emplace(hash, node);
        return node;
    }

    /// The existing node equal to a TYPE built from `args`, or null; creates nothing.
    template <typename TYPE, typename... ARGS>
    const TYPE* Find(ARGS&&... args) const {
        static_assert(std::is_base_of_v<T, TYPE>, "TYPE must derive from T");
        const TYPE key(args...);
        const uint64_t hash = HASH{}(static_cast<const T&>(key));
        return static_cast<const TYPE*>(Lookup(hash, key));
    }

    /// The nodes created here (not those of a wrapped allocator), in creation order.
    auto Objects() const { return allocator_.Objects(); }

  private:
    // Only the entries of one hash are examined.
    const T* Lookup(uint64_t hash, const T& key) const {
        auto [begin, end] = items_.equal_range(hash);
        for (auto it = begin; it != end; ++it) {
            if (EQUAL{}(key, *it->second)) {
                return it->second;
            }
        }
        return nullptr;
    }

    // The hashes are already spread by HASH; use them as they are.
    struct IdentityHash {
        size_t operator()(uint64_t hash) const { return static_cast<size_t>(hash); }
    };

    // Declared first, so that the entries are released before the nodes die.
    BlockAllocator<T> allocator_;
    std::unordered_multimap<uint64_t, const T*, IdentityHash> items_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_
