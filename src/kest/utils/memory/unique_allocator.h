// UniqueAllocator and UniqueTable: at most one immutable node per identity, to compare by pointer.

#ifndef SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_
#define SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "kest/utils/memory/block_allocator.h"

namespace kest {

/// The table that finds the unique node of each identity, without the arena that holds the nodes:
/// each Get names the arena a new node goes in. An owner of several tables, or of other objects
/// beside the nodes, keeps them all in one arena, and a program that holds a few objects of each
/// kind does not pay for an arena's first block per kind. HASH gives a key's hash (called with
/// the key as built, so that an overload for a class may refine the hash of its nodes); EQUAL
/// tells whether a key node equals a stored node (`bool(const T& key, const T& stored)`), and is
/// always called with the key on the left, so the key's class decides.
template <typename T, typename HASH = std::hash<T>, typename EQUAL = std::equal_to<T>>
class UniqueTable {
  public:
    UniqueTable() = default;

    UniqueTable(UniqueTable&& other) noexcept
        : slots_(std::move(other.slots_)),
          mask_(std::exchange(other.mask_, 0)),
          count_(std::exchange(other.count_, 0)) {}

    UniqueTable& operator=(UniqueTable&& other) noexcept {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            mask_ = std::exchange(other.mask_, 0);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    UniqueTable(const UniqueTable&) = delete;
    UniqueTable& operator=(const UniqueTable&) = delete;

    /// A new table that starts with the entries of `inner`, whose nodes must outlive it.
    static UniqueTable Wrap(const UniqueTable& inner) {
        UniqueTable wrapper;
        if (inner.count_ != 0) {
            wrapper.slots_ = std::make_unique<Slot[]>(inner.mask_ + 1);
            std::copy_n(inner.slots_.get(), inner.mask_ + 1, wrapper.slots_.get());
            wrapper.mask_ = inner.mask_;
            wrapper.count_ = inner.count_;
        }
        return wrapper;
    }

    /// The unique node equal to a TYPE built from `args`, created in `arena` when there is none
    /// yet. A new node is built twice: once as the key of the search, once in the arena.
    template <typename TYPE, typename BASE, typename... ARGS>
    const TYPE* Get(BlockAllocator<BASE>& arena, ARGS&&... args) {
        static_assert(std::is_base_of_v<T, TYPE>, "TYPE must derive from T");
        const TYPE key(args...);
        const uint64_t hash = HASH{}(key);
        if (const T* existing = Lookup(hash, key)) {
            return static_cast<const TYPE*>(existing);
        }
        TYPE* node = arena.template Create<TYPE>(std::forward<ARGS>(args)...);
        Insert(hash, node);
        return node;
    }

    /// The existing node equal to a TYPE built from `args`, or null; creates nothing.
    template <typename TYPE, typename... ARGS>
    const TYPE* Find(ARGS&&... args) const {
        static_assert(std::is_base_of_v<T, TYPE>, "TYPE must derive from T");
        const TYPE key(args...);
        const uint64_t hash = HASH{}(key);
        return static_cast<const TYPE*>(Lookup(hash, key));
    }

  private:
    /// One entry of the open-addressed table: a node and its hash, or no node.
    struct Slot {
        uint64_t hash = 0;
        const T* node = nullptr;
    };

    /// The slot a hash starts its probe at. The hashes come spread by HASH, but their low bits
    /// need not be: the multiplication carries the high bits down.
    size_t Home(uint64_t hash) const {
        return static_cast<size_t>((hash * 0x9e3779b97f4a7c15ull) >> 32) & mask_;
    }

    // Only the entries of one hash are compared with the key.
    const T* Lookup(uint64_t hash, const T& key) const {
        if (count_ == 0) {
            return nullptr;
        }
        for (size_t index = Home(hash);; index = (index + 1) & mask_) {
            const Slot& slot = slots_[index];
            if (slot.node == nullptr) {
                return nullptr;
            }
            if (slot.hash == hash && EQUAL{}(key, *slot.node)) {
                return slot.node;
            }
        }
    }

    void Insert(uint64_t hash, const T* node) {
        // At most three quarters full, so that probes stay short and always meet an empty slot;
        // a table of up to kSmallCapacity slots, seven eighths: the types of a small program
        // then take 32 slots rather than 64, and probing so few slots costs little.
        const size_t capacity = mask_ + 1;
        if (capacity <= kSmallCapacity ? (count_ + 1) * 8 > capacity * 7
                                       : (count_ + 1) * 4 > capacity * 3) {
            Grow();
        }
        size_t index = Home(hash);
        while (slots_[index].node != nullptr) {
            index = (index + 1) & mask_;
        }
        slots_[index] = Slot{hash, node};
        count_++;
    }

    void Grow() {
        const size_t capacity = slots_ ? (mask_ + 1) * 2 : kInitialCapacity;
        std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(capacity));
        const size_t old_capacity = old ? mask_ + 1 : 0;
        mask_ = capacity - 1;
        for (size_t i = 0; i < old_capacity; i++) {
            if (old[i].node != nullptr) {
                size_t index = Home(old[i].hash);
                while (slots_[index].node != nullptr) {
                    index = (index + 1) & mask_;
                }
                slots_[index] = old[i];
            }
        }
    }

    /// Small: a program has a few dozen types and constants, and each of its tables starts
    /// one.
    static constexpr size_t kInitialCapacity = 16;
    /// The largest table that is filled to seven eighths before it grows.
    static constexpr size_t kSmallCapacity = 32;

    std::unique_ptr<Slot[]> slots_;
    /// The slot count less one; the count is a power of two.
    size_t mask_ = 0;
    /// The entries in the table.
    size_t count_ = 0;
};

/// Owns immutable nodes of base class T and creates at most one node per identity, so that the
/// nodes it hands out can be compared by pointer: a UniqueTable with an arena of its own. HASH
/// and EQUAL are those of the table.
template <typename T, typename HASH = std::hash<T>, typename EQUAL = std::equal_to<T>>
class UniqueAllocator {
  public:
    UniqueAllocator() = default;

    UniqueAllocator(UniqueAllocator&& other) noexcept
        : allocator_(std::move(other.allocator_)), table_(std::move(other.table_)) {}

    /// Destroys this allocator's nodes before taking over those of `other`.
    UniqueAllocator& operator=(UniqueAllocator&& other) noexcept {
        if (this != &other) {
            allocator_ = std::move(other.allocator_);
            table_ = std::move(other.table_);
        }
        return *this;
    }

    UniqueAllocator(const UniqueAllocator&) = delete;
    UniqueAllocator& operator=(const UniqueAllocator&) = delete;

    /// A new allocator that finds the nodes of `inner` for equal requests without owning them,
    /// and creates and owns the nodes that `inner` lacks. `inner` must outlive it.
    static UniqueAllocator Wrap(const UniqueAllocator& inner) {
        UniqueAllocator wrapper;
        wrapper.table_ = Table::Wrap(inner.table_);
        return wrapper;
    }

    /// The unique node equal to a TYPE built from `args`, created when there is none yet. A new
    /// node is built twice: once as the key of the search, once in the arena.
    template <typename TYPE, typename... ARGS>
    const TYPE* Get(ARGS&&... args) {
        return table_.template Get<TYPE>(allocator_, std::forward<ARGS>(args)...);
    }

    /// The existing node equal to a TYPE built from `args`, or null; creates nothing.
    template <typename TYPE, typename... ARGS>
    const TYPE* Find(ARGS&&... args) const {
        return table_.template Find<TYPE>(std::forward<ARGS>(args)...);
    }

    /// The nodes created here (not those of a wrapped allocator), in creation order.
    auto Objects() const { return allocator_.Objects(); }

  private:
    using Table = UniqueTable<T, HASH, EQUAL>;

    BlockAllocator<T> allocator_;
    Table table_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_
