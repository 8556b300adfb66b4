// UniqueAllocator and UniqueTable: at most one immutable node per identity, to compare by pointer.

#ifndef SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_
#define SRC_KEST_UTILS_MEMORY_UNIQUE_ALLOCATOR_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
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
/// always called with the key on the left, so the key's class decides. A stored node's hash is
/// asked for again when the table grows and when a lookup meets a likely match: HASH's
/// `Stored(const T&)` when it has one, else HASH called with the node as a T, which must then give
/// the hash its key had.
template <typename T, typename HASH = std::hash<T>, typename EQUAL = std::equal_to<T>>
class UniqueTable {
  public:
    UniqueTable() = default;

    UniqueTable(UniqueTable&& other) noexcept
        : nodes_(std::exchange(other.nodes_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          count_(std::exchange(other.count_, 0)) {}

    UniqueTable& operator=(UniqueTable&& other) noexcept {
        if (this != &other) {
            Free(nodes_);
            nodes_ = std::exchange(other.nodes_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    UniqueTable(const UniqueTable&) = delete;
    UniqueTable& operator=(const UniqueTable&) = delete;

    ~UniqueTable() { Free(nodes_); }

    /// A new table that starts with the entries of `inner`, whose nodes must outlive it.
    static UniqueTable Wrap(const UniqueTable& inner) {
        UniqueTable wrapper;
        if (inner.count_ != 0) {
            wrapper.nodes_ = AllocateSlots(inner.capacity_);
            std::memcpy(static_cast<void*>(wrapper.nodes_), inner.nodes_,
                        SlotBytes(inner.capacity_));
            wrapper.capacity_ = inner.capacity_;
            wrapper.count_ = inner.count_;
        }
        return wrapper;
    }

    /// The unique node equal to a TYPE built from `args`, created in `arena` when there is none
    /// yet. A new node is built twice: once as the key of the search, once in the arena.
    template <typename TYPE, typename BASE, typename... ARGS>
    const TYPE* Get(BlockAllocator<BASE>& arena, ARGS&&... args) {
        return GetIn</* kRecord */ true, TYPE>(arena, std::forward<ARGS>(args)...);
    }

    /// As Get, for an owner that never visits the objects of `arena`: a new node of a class that
    /// promises a destructor that does nothing (see kSkipsDestructor) is not recorded there (see
    /// BlockAllocator::CreateUnrecorded); the others are, to be destroyed.
    template <typename TYPE, typename BASE, typename... ARGS>
    const TYPE* GetUnrecorded(BlockAllocator<BASE>& arena, ARGS&&... args) {
        return GetIn<!kSkipsDestructor<TYPE>, TYPE>(arena, std::forward<ARGS>(args)...);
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
    template <bool RECORD, typename TYPE, typename BASE, typename... ARGS>
    const TYPE* GetIn(BlockAllocator<BASE>& arena, ARGS&&... args) {
        static_assert(std::is_base_of_v<T, TYPE>, "TYPE must derive from T");
        const TYPE key(args...);
        const uint64_t hash = HASH{}(key);
        if (const T* existing = Lookup(hash, key)) {
            return static_cast<const TYPE*>(existing);
        }
        TYPE* node = nullptr;
        if constexpr (RECORD) {
            node = arena.template Create<TYPE>(std::forward<ARGS>(args)...);
        } else {
            node = arena.template CreateUnrecorded<TYPE>(std::forward<ARGS>(args)...);
        }
        Insert(hash, node);
        return node;
    }

    // The slots are node pointers (null where there is none), followed in the same allocation by
    // one byte per slot: eight bits of the node's hash that the slot index does not use. A lookup
    // asks a node for its hash, and EQUAL, only where that byte matches, so the table keeps nine
    // bytes a slot instead of a node and its whole hash. The slot count need not be a power of
    // two: the tables grow by half and by a third in turn (16, 24, 32, 48, 64...), so that a
    // small program's table is seldom twice as large as it needs.

    /// The hash spread so that its high half places it among the slots. The hashes come spread by
    /// HASH, but their high bits need not be: the multiplication carries the low bits up.
    static uint64_t Mix(uint64_t hash) { return hash * 0x9e3779b97f4a7c15ull; }
    /// The high half of the mixed hash as a fraction of the slot count: the whole part is the
    /// home slot, the eight bits after it the slot's tag.
    uint64_t Scaled(uint64_t mixed) const { return (mixed >> 32) * capacity_; }
    static size_t Home(uint64_t scaled) { return static_cast<size_t>(scaled >> 32); }
    static uint8_t Tag(uint64_t scaled) { return static_cast<uint8_t>(scaled >> 24); }
    size_t NextSlot(size_t index) const { return index + 1 == capacity_ ? 0 : index + 1; }

    static uint64_t StoredHash(const T& node) {
        if constexpr (requires(const HASH& hash) { hash.Stored(node); }) {
            return HASH{}.Stored(node);
        } else {
            return HASH{}(node);
        }
    }

    static size_t SlotBytes(size_t capacity) { return capacity * (sizeof(const T*) + 1); }
    static const T** AllocateSlots(size_t capacity) {
        void* memory = ::operator new(SlotBytes(capacity));
        std::memset(memory, 0, SlotBytes(capacity));
        return static_cast<const T**>(memory);
    }
    static void Free(const T** nodes) { ::operator delete(static_cast<void*>(nodes)); }
    uint8_t* Tags() const { return reinterpret_cast<uint8_t*>(nodes_ + capacity_); }

    // Only the entries of one hash are compared with the key.
    const T* Lookup(uint64_t hash, const T& key) const {
        if (count_ == 0) {
            return nullptr;
        }
        const uint64_t scaled = Scaled(Mix(hash));
        const uint8_t tag = Tag(scaled);
        const uint8_t* tags = Tags();
        for (size_t index = Home(scaled);; index = NextSlot(index)) {
            const T* node = nodes_[index];
            if (node == nullptr) {
                return nullptr;
            }
            if (tags[index] == tag && StoredHash(*node) == hash && EQUAL{}(key, *node)) {
                return node;
            }
        }
    }

    void Insert(uint64_t hash, const T* node) {
        // At most three quarters full, so that probes stay short and always meet an empty slot;
        // a table of up to kSmallCapacity slots, seven eighths: the types of a small program
        // then take 32 slots rather than 64, and probing so few slots costs little.
        if (capacity_ <= kSmallCapacity ? (count_ + 1) * 8 > capacity_ * 7
                                        : (count_ + 1) * 4 > capacity_ * 3) {
            Grow();
        }
        Place(Mix(hash), node);
        count_++;
    }

    /// Files `node` in the first free slot from its home.
    void Place(uint64_t mixed, const T* node) {
        const uint64_t scaled = Scaled(mixed);
        size_t index = Home(scaled);
        while (nodes_[index] != nullptr) {
            index = NextSlot(index);
        }
        nodes_[index] = node;
        Tags()[index] = Tag(scaled);
    }

    void Grow() {
        const size_t old_capacity = nodes_ != nullptr ? capacity_ : 0;
        // From a power of two by half, else by a third: 16, 24, 32, 48, 64, 96...
        const size_t capacity = nodes_ == nullptr                   ? kInitialCapacity
                                : std::has_single_bit(old_capacity) ? old_capacity / 2 * 3
                                                                    : old_capacity / 3 * 4;
        const T** old = std::exchange(nodes_, AllocateSlots(capacity));
        capacity_ = capacity;
        for (size_t i = 0; i < old_capacity; i++) {
            if (old[i] != nullptr) {
                Place(Mix(StoredHash(*old[i])), old[i]);
            }
        }
        Free(old);
    }

    /// Small: a program has a few dozen types and constants, and each of its tables starts
    /// one.
    static constexpr size_t kInitialCapacity = 16;
    /// The largest table that is filled to seven eighths before it grows.
    static constexpr size_t kSmallCapacity = 32;
    static_assert(std::has_single_bit(kInitialCapacity) && kInitialCapacity % 2 == 0);

    /// Null until the first node is filed.
    const T** nodes_ = nullptr;
    /// The slot count: a power of two, or one and a half times one. Below 2^32, so that the
    /// scaled hash keeps the home slot in its high half.
    size_t capacity_ = 0;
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
