// BlockAllocator: an arena of blocks whose objects are destroyed together in creation order.

#ifndef SRC_KEST_UTILS_MEMORY_BLOCK_ALLOCATOR_H_
#define SRC_KEST_UTILS_MEMORY_BLOCK_ALLOCATOR_H_

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "kest/utils/casting/castable.h"
#include "kest/utils/memory/block_pool.h"

namespace kest {

namespace block_allocator_detail {

/// The header of an arena block; the object storage follows it. Every arena uses the same one,
/// so that an arena can borrow room in the block of another (see BlockAllocator::BorrowFrom).
struct Block {
    /// The next block of the arena that opened it.
    Block* next;
    /// The bytes of storage.
    uint32_t capacity;
    /// Whether the block came from the BlockPool (an oversized one did not).
    bool pooled;
    /// The arenas that hold room in the block: the one that opened it and those it lent room
    /// to. The last of them to be emptied frees the block, whatever their order.
    std::atomic<uint8_t> holders;
};

}  // namespace block_allocator_detail

/// Whether objects of class U may be left undestroyed by the arena: those of a trivially
/// destructible class, and those of a class that promises that its destructor does nothing
/// (every member, its own and its bases', is trivially destructible, but the destructor is
/// virtual) by declaring `using SkipsDestructor = U;` naming itself; a derived class does not
/// inherit the promise, since the alias it inherits names its base.
template <typename U>
constexpr bool kSkipsDestructor = [] {
    if constexpr (std::is_trivially_destructible_v<U>) {
        return true;
    } else if constexpr (requires { typename U::SkipsDestructor; }) {
        return std::is_same_v<typename U::SkipsDestructor, U>;
    } else {
        return false;
    }
}();

/// An arena of blocks in which objects of base type T (or of classes derived from T) are created
/// one at a time and destroyed all together, in creation order, by Reset() or by the allocator's
/// destruction. Creation is a bump of an offset; the only heap requests are one per block. The
/// first blocks are small (four of 2 KiB, then 8 KiB, doubling), so that the many small programs a
/// compilation makes, and the many arenas of one program that hold a few objects each, cost
/// little; from the eighth on, blocks have the standard 64 KiB. Blocks come from and go back
/// to the BlockPool, so that one program reuses the blocks of the last. Objects whose class
/// promises a destructor that does nothing (see kSkipsDestructor) are not visited at all when the
/// arena is reset, which spares a teardown the walk over memory that is no longer in any cache.
/// An arena that holds a few KiB at most may start from 1 KiB blocks instead (see
/// SetFirstBlockSize). Pointers handed out stay valid until the next Reset().
///
/// An object is destroyed through T's virtual destructor when T has one. When T is a castable
/// class without one (see CastableBase), it is destroyed through its class record, which knows
/// the object's most derived class (ClassInfo::destroy): castable objects need no virtual table
/// to live in an arena. Any other T holds objects of T alone.
template <typename T>
class BlockAllocator {
    /// Whether the objects are destroyed through their class records.
    static constexpr bool kDestroysThroughRecord =
        std::is_base_of_v<CastableBase, T> && !std::has_virtual_destructor_v<T>;

    static constexpr size_t kBlockSize = 64 * 1024;
    /// The storage of the first blocks unless the owner asks for smaller ones; each after them
    /// has twice the room of the one before, up to kBlockSize.
    static constexpr size_t kFirstBlockSize = 2 * 1024;
    /// The storage the first blocks of the first size hold together before the sizes double
    /// (four of 2 KiB). An arena of a few KiB (the types and constants of a small program) then
    /// ends within a first block of what it holds, where doubling would leave up to half of its
    /// last block unused; a larger one then goes on doubling from their sum, which costs it a
    /// first block.
    static constexpr size_t kFirstSizeStorage = 8 * 1024;
    /// A reserved block is rounded up to a 32nd of the power of two at or below its size, and to
    /// at least this: what the rounding leaves unused is under 1/32 of the block, where a
    /// reserved arena of a few KiB (a small program's semantic nodes, a function's uniformity
    /// graph) would leave up to 1 KiB. Only the doubling sizes are pooled; the others come from
    /// and go back to the general-purpose allocator.
    static constexpr size_t kSmallestReserveGranule = 64;
    // Objects are placed on 8-byte boundaries; a type that asks for more gets what it asks for,
    // up to what the general-purpose allocator guarantees for the block itself.
    static constexpr size_t kMinAlignment = 8;
    static constexpr size_t kBlockAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    using Block = block_allocator_detail::Block;
    static constexpr uint8_t kMostHolders = UINT8_MAX;
    static constexpr size_t kHeaderSize =
        (sizeof(Block) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    static_assert(kHeaderSize == BlockPool::kHeaderBytes);
    static_assert(kBlockSize == BlockPool::kStandardStorage);
    static_assert(kFirstBlockSize >= BlockPool::kSmallestStorage &&
                  std::has_single_bit(kFirstBlockSize));
    static_assert(std::has_single_bit(kFirstSizeStorage) && kFirstSizeStorage >= kFirstBlockSize,
                  "the blocks after them keep pooled sizes");

    // The objects are recorded, in creation order, in chunks that live in the arena too. A chunk
    // keeps the address of the first object of each of its runs (an anchor) and, for every other
    // object, one byte: its distance from the previous object in 8-byte units (1 to 255). An
    // object further away than that, or before the previous one (in another block), starts a
    // run; a zero byte marks where a run starts. Objects of one block follow each other, so a
    // chunk has few runs, and one byte per object in place of a pointer keeps the record of a
    // large tree small. A bit mask per chunk tells the objects that must be destroyed. A chunk
    // is a header (Chunk) with its steps in the bytes just before it, the step of record i at
    // kRecordsPerChunk - i bytes before the header. A chunk with room for fewer records than
    // kRecordsPerChunk (the first one of an arena that records a few objects, see
    // SetFirstChunkRecords) numbers them from kRecordsPerChunk less its room, so that its steps
    // are the last bytes before the header all the same, and every chunk is full at the same
    // count.
    static constexpr size_t kRecordsPerChunk = 256;
    /// The least room a chunk has, and the multiple its room is of, so that the chunk stays on
    /// an 8-byte boundary.
    static constexpr size_t kChunkRecordsGranule = 8;
    static constexpr size_t kRunsPerChunk = 8;
    static constexpr size_t kMaxStep = 255 * kMinAlignment;
    static constexpr size_t kMaskWords = kRecordsPerChunk / 64;
    static_assert(kRecordsPerChunk % 64 == 0 && kRecordsPerChunk <= UINT16_MAX);

    struct Chunk {
        Chunk* next;
        /// The first object of each run, in order.
        std::byte* anchors[kRunsPerChunk];
        /// Bit i is set when the object of record i must be destroyed.
        uint64_t destroy[kMaskWords];
        /// The number of the next record; the chunk is full at kRecordsPerChunk.
        uint16_t count;
        uint16_t run_count;
        /// The number of the chunk's first record: kRecordsPerChunk less its room.
        uint16_t first;

        /// The step of record `index`, from `first` on: 0 where a run starts, else the distance
        /// from the object of record `index` - 1 in 8-byte units. Its address is computed on
        /// integers, since the steps of the records a small chunk lacks lie outside its room.
        uint8_t& Step(size_t index) {
            return *reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(this) -
                                               kRecordsPerChunk + index);
        }
        uint8_t Step(size_t index) const { return const_cast<Chunk*>(this)->Step(index); }

        /// The object of record `index`, given the object of the record before (ignored where
        /// a run starts) and the runs started up to it, which it advances.
        std::byte* Next(size_t index, std::byte* previous, size_t& runs) const {
            const size_t step = Step(index);
            return step == 0 ? anchors[runs++] : previous + step * kMinAlignment;
        }
    };

  public:
    /// Visits the created objects, as pointers to T, in creation order.
    template <bool IS_CONST>
    class Iterator {
        using ChunkPtr = std::conditional_t<IS_CONST, const Chunk*, Chunk*>;

      public:
        using value_type = std::conditional_t<IS_CONST, const T*, T*>;

        value_type operator*() const { return std::launder(reinterpret_cast<T*>(object_)); }

        Iterator& operator++() {
            if (++index_ == chunk_->count) {
                Start(chunk_->next);
            } else {
                object_ = chunk_->Next(index_, object_, runs_);
            }
            return *this;
        }

        bool operator==(const Iterator& other) const {
            return chunk_ == other.chunk_ && index_ == other.index_;
        }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

      private:
        friend class BlockAllocator;
        explicit Iterator(ChunkPtr chunk) { Start(chunk); }

        void Start(ChunkPtr chunk) {
            chunk_ = chunk;
            index_ = chunk != nullptr ? chunk->first : 0;
            runs_ = 1;
            object_ = chunk != nullptr ? chunk->anchors[0] : nullptr;
        }

        ChunkPtr chunk_ = nullptr;
        size_t index_ = 0;
        /// The runs of the chunk started so far.
        size_t runs_ = 0;
        std::byte* object_ = nullptr;
    };

    /// The range of created objects; see Objects().
    template <bool IS_CONST>
    class View {
        using ChunkPtr = std::conditional_t<IS_CONST, const Chunk*, Chunk*>;

      public:
        Iterator<IS_CONST> begin() const { return Iterator<IS_CONST>(first_); }
        Iterator<IS_CONST> end() const { return Iterator<IS_CONST>(nullptr); }

      private:
        friend class BlockAllocator;
        explicit View(ChunkPtr first) : first_(first) {}

        ChunkPtr first_;
    };

    BlockAllocator() = default;

    BlockAllocator(BlockAllocator&& other) noexcept { TakeOver(other); }

    BlockAllocator& operator=(BlockAllocator&& other) noexcept {
        if (this != &other) {
            Reset();
            TakeOver(other);
        }
        return *this;
    }

    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    ~BlockAllocator() { Reset(); }

    /// Constructs a U from `args` in the arena and returns it.
    template <typename U = T, typename... ARGS>
    U* Create(ARGS&&... args) {
        static_assert(std::is_same_v<U, T> || std::is_base_of_v<T, U>,
                      "U must be T or a class derived from T");
        static_assert(
            std::is_same_v<U, T> || std::has_virtual_destructor_v<T> || kDestroysThroughRecord,
            "objects of a derived class are destroyed through T, which needs a virtual "
            "destructor or a class record");
        if constexpr (kDestroysThroughRecord && !kSkipsDestructor<U>) {
            static_assert(detail::kOwnsClassRecord<U>,
                          "the object is destroyed through its class record, so U needs a record "
                          "of its own (derive it through Castable<U, ...>)");
            static_assert(std::is_destructible_v<U>, "the destructor of U is not public");
        }
        static_assert(alignof(U) <= kBlockAlignment, "U is aligned beyond what a block offers");

        void* storage = Allocate(sizeof(U), alignof(U));
        // If the constructor throws, the bytes stay used until the next Reset() and nothing is
        // recorded.
        U* object = new (storage) U(std::forward<ARGS>(args)...);
        auto* const address = reinterpret_cast<std::byte*>(static_cast<T*>(object));
        // Objects lie on 8-byte boundaries, so only a step outside 8 to kMaxStep (another
        // block, a large object or array between, a T part off those boundaries) starts a run.
        // Before the first object last_object_ is null, and no block lies within kMaxStep of
        // address 0: the first object starts a run, and the chunk, still null, is not read.
        const uintptr_t step =
            reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(last_object_);
        Chunk* chunk = current_chunk_;
        auto recorded_step = static_cast<uint8_t>(step / kMinAlignment);
        if (step - kMinAlignment > kMaxStep - kMinAlignment || step % kMinAlignment != 0 ||
            chunk->count == kRecordsPerChunk) [[unlikely]] {
            try {
                chunk = StartRun(address);
            } catch (...) {
                object->~U();
                throw;
            }
            recorded_step = 0;
        }
        const size_t index = chunk->count++;
        chunk->Step(index) = recorded_step;
        last_object_ = address;
        if constexpr (!kSkipsDestructor<U>) {
            chunk->destroy[index / 64] |= uint64_t{1} << (index % 64);
        }
        count_++;
        return object;
    }

    /// Room for `count` elements of E that objects of the arena point at, such as a node's list of
    /// operands; null when `count` is 0. The room is no object of the arena: it is neither
    /// recorded nor destroyed, so E must be trivially destructible. It lives until the next
    /// Reset().
    template <typename E>
    E* AllocateArray(size_t count) {
        static_assert(std::is_trivially_destructible_v<E>, "the arena never destroys the elements");
        static_assert(alignof(E) <= kBlockAlignment, "E is aligned beyond what a block offers");
        if (count == 0) {
            return nullptr;
        }
        size_t bytes = 0;
        if (__builtin_mul_overflow(count, sizeof(E), &bytes)) {
            throw std::bad_alloc();
        }
        return static_cast<E*>(Allocate(bytes, alignof(E)));
    }

    /// A hint from a caller that knows about how many more bytes of objects it will create: while
    /// blocks are still small, the next one holds what the current one has no room for, its size
    /// rounded up to a 32nd of its power of two (1 KiB for 32 to 64 KiB, 64 bytes at the least).
    /// Small programs then take one block of about their size instead of a series, and leave
    /// little of it unused. More than a standard block's worth opens standard blocks until what
    /// is left fits a smaller one, which is then sized the same way. The objects and their order
    /// are the same either way.
    void Reserve(size_t bytes) {
        const size_t room = current_capacity_ > current_offset_
                                ? static_cast<size_t>(current_capacity_ - current_offset_)
                                : 0;
        if (bytes <= room) {
            return;
        }
        bytes -= room;
        if (next_small_capacity_ < kBlockSize && next_small_capacity_ < bytes) {
            next_small_capacity_ = ReservedCapacity(bytes);
            reserved_bytes_ = bytes;
            reserved_ = true;
        }
    }

    /// Makes the arena's first blocks, and the blocks that follow a reservation that fell short,
    /// hold `bytes` of storage (a power of two from BlockPool::kSmallestStorage up to
    /// kFirstBlockSize; other values are brought into that range) instead of kFirstBlockSize:
    /// for an owner whose arena holds a few KiB at most, where each block's unused end counts.
    /// As many of them as hold 8 KiB together come before the sizes double, as with the default
    /// size. Blocks opened already keep their size, and a pending reservation its own. The setting
    /// stays through Reset() and goes with the objects when the arena is moved.
    void SetFirstBlockSize(size_t bytes) {
        bytes = std::clamp(bytes, BlockPool::kSmallestStorage, kFirstBlockSize);
        const bool first_size_next = !reserved_ && next_small_capacity_ == first_block_size_;
        first_block_size_ = static_cast<uint32_t>(std::bit_floor(bytes));
        if (first_size_next) {
            next_small_capacity_ = first_block_size_;
        }
    }

    /// Makes the arena's first chunk of object records (the one that records its first objects
    /// after construction or a Reset()) hold `records` of them (rounded up to a multiple of 8,
    /// from 8 up to the 256 of every other chunk) instead of 256: for an owner whose arena
    /// records a few dozen objects at most, where the first chunk's unused records count (a chunk
    /// takes a header of about a hundred bytes and a byte a record). A chunk made already keeps its
    /// room. The setting stays through Reset() and goes with the objects when the arena is moved.
    void SetFirstChunkRecords(size_t records) {
        records = std::clamp(records, kChunkRecordsGranule, kRecordsPerChunk);
        records =
            (records + kChunkRecordsGranule - 1) / kChunkRecordsGranule * kChunkRecordsGranule;
        first_chunk_records_ = static_cast<uint16_t>(records);
    }

    /// Constructs a U from `args` in the arena, as Create() does, but records nothing: the
    /// object is not visited by Objects(), not counted by Count(), and never destroyed, so U must
    /// promise a destructor that does nothing (see kSkipsDestructor). For an owner that finds its
    /// objects by other means (the unique nodes of a table) and never visits the arena's, which
    /// spares it a record a node and, when few objects are recorded at all, the record chunks. It
    /// lives until the next Reset().
    template <typename U, typename... ARGS>
    U* CreateUnrecorded(ARGS&&... args) {
        static_assert(std::is_same_v<U, T> || std::is_base_of_v<T, U>,
                      "U must be T or a class derived from T");
        static_assert(kSkipsDestructor<U>, "the arena never destroys an unrecorded object");
        static_assert(alignof(U) <= kBlockAlignment, "U is aligned beyond what a block offers");
        return new (Allocate(sizeof(U), alignof(U))) U(std::forward<ARGS>(args)...);
    }

    /// Makes this arena's next objects go to room that `lender` has left at the end of its
    /// current block, up to `most` bytes of it, instead of to a block of this arena's own: an
    /// arena made after another has stopped growing (the semantic nodes after the syntax
    /// nodes) fills the end of the other's reservation, which no object would use otherwise.
    /// The lender's later objects, if any, go after the room lent. Once the room is full, this
    /// arena opens blocks of its own as usual (a pending reservation counts the room lent as
    /// room it has). Each arena destroys its own objects, and the block is freed by the last of
    /// the two to be reset or destroyed, in either order; moves carry the room along. Nothing
    /// is lent, and 0 returned, when this arena has a block or borrowed room already, when the
    /// lender has no room left, or when its block has lent room to too many arenas. Returns
    /// the bytes lent.
    template <typename U>
    size_t BorrowFrom(BlockAllocator<U>& lender, size_t most = SIZE_MAX) {
        if (current_block_ != nullptr || static_cast<void*>(&lender) == static_cast<void*>(this)) {
            return 0;
        }
        Block* const block = lender.current_block_;
        if (block == nullptr || lender.current_offset_ >= lender.current_capacity_ ||
            block->holders.load(std::memory_order_relaxed) == kMostHolders) {
            return 0;
        }
        const uint64_t start =
            (lender.current_offset_ + kMinAlignment - 1) / kMinAlignment * kMinAlignment;
        if (start >= lender.current_capacity_) {
            return 0;
        }
        const uint64_t room = std::min<uint64_t>(lender.current_capacity_ - start, most) /
                              kMinAlignment * kMinAlignment;
        if (room == 0) {
            return 0;
        }
        block->holders.fetch_add(1, std::memory_order_relaxed);
        lender.current_offset_ = start + room;
        borrowed_block_ = block;
        borrowed_start_ = static_cast<uint32_t>(start);
        borrowed_end_ = static_cast<uint32_t>(start + room);
        current_block_ = block;
        current_offset_ = start;
        current_capacity_ = start + room;
        return static_cast<size_t>(room);
    }

    /// Destroys every object and frees the blocks as Release() does, and gives the room this
    /// arena borrowed from `lender` back to it when nothing was lent or made after it there: for
    /// a scratch arena that borrowed the end of an arena that no longer grows, so that the next
    /// one can borrow the same room again.
    template <typename U>
    void ReleaseTo(BlockAllocator<U>& lender) {
        Block* const block = borrowed_block_;
        // While this arena holds the block it is not freed, so the lender's current block is
        // this one and not a later one at the same address. A third holder may have room
        // inside this arena's: the room goes back only from a block that the lender and this
        // arena alone hold.
        const bool give_back = block != nullptr && lender.current_block_ == block &&
                               lender.current_offset_ == borrowed_end_ &&
                               block->holders.load(std::memory_order_relaxed) == 2;
        const uint32_t start = borrowed_start_;
        Release();
        if (give_back) {
            lender.current_offset_ = start;
        }
    }

    /// The objects created since construction or the last Reset(), in creation order.
    View<false> Objects() { return View<false>(first_chunk_); }
    View<true> Objects() const { return View<true>(first_chunk_); }

    /// The number of objects created since construction or the last Reset().
    size_t Count() const { return static_cast<size_t>(count_); }

    /// Destroys every object in creation order (those whose destructor does nothing are left as
    /// they are) and gives every block back to the pool.
    void Reset() { Empty(/* pool_blocks */ true); }

    /// Destroys every object as Reset() does, but frees the blocks instead of pooling them: for
    /// a scratch arena emptied while its program is still being built, whose blocks the pool
    /// would keep unused (the arenas of the program have their sizes already) until the next
    /// program.
    void Release() { Empty(/* pool_blocks */ false); }

  private:
    template <typename>
    friend class BlockAllocator;

    /// Gives `block` up: frees or pools it when no other arena holds room in it.
    static void Drop(Block* block, bool pool_blocks) {
        // An arena lends room only from its own thread, so a block that no other arena holds
        // now gains no holder meanwhile.
        if (block->holders.load(std::memory_order_acquire) != 1 &&
            block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        if (block->pooled && pool_blocks) {
            BlockPool::Give(block, block->capacity);
        } else {
            ::operator delete(static_cast<void*>(block));
        }
    }

    void Empty(bool pool_blocks) {
        // A destructor is found through the object's first bytes (its virtual table or its
        // class record), which are seldom in a cache by now: the objects a few records ahead are
        // asked for while the current one goes.
        constexpr size_t kPrefetchAhead = 8;
        for (Chunk* chunk = first_chunk_; chunk != nullptr; chunk = chunk->next) {
            uint64_t any = 0;
            for (uint64_t word : chunk->destroy) {
                any |= word;
            }
            if (any == 0) {
                continue;
            }
            std::byte* objects[kRecordsPerChunk];
            std::byte* object = nullptr;
            size_t runs = 0;
            for (size_t index = chunk->first; index < chunk->count; index++) {
                object = chunk->Next(index, object, runs);
                objects[index] = object;
            }
            // Lowest bit first: creation order.
            for (size_t word = 0; word < kMaskWords; word++) {
                for (uint64_t mask = chunk->destroy[word]; mask != 0; mask &= mask - 1) {
                    const size_t index = word * 64 + static_cast<size_t>(std::countr_zero(mask));
                    if (index + kPrefetchAhead < chunk->count) {
                        __builtin_prefetch(objects[index + kPrefetchAhead]);
                    }
                    T* const doomed = std::launder(reinterpret_cast<T*>(objects[index]));
                    if constexpr (kDestroysThroughRecord) {
                        CastableBase* const castable = doomed;
                        castable->ClassRecord().destroy(castable);
                    } else {
                        doomed->~T();
                    }
                }
            }
        }
        // The pool hands out the last block given first: given back last to first, the blocks
        // go to the next arena in the order this one had them, and its nodes lie in memory as
        // this one's did (the passes that walk a function's nodes ask for them ahead in address
        // order).
        Block* reversed = nullptr;
        for (Block* block = first_block_; block != nullptr;) {
            Block* next = block->next;
            block->next = reversed;
            reversed = block;
            block = next;
        }
        for (Block* block = reversed; block != nullptr;) {
            Block* next = block->next;
            Drop(block, pool_blocks);
            block = next;
        }
        if (borrowed_block_ != nullptr) {
            Drop(std::exchange(borrowed_block_, nullptr), pool_blocks);
        }
        borrowed_start_ = 0;
        borrowed_end_ = 0;
        first_block_ = nullptr;
        current_block_ = nullptr;
        current_offset_ = 0;
        current_capacity_ = 0;
        next_small_capacity_ = first_block_size_;
        first_size_blocks_ = 0;
        reserved_ = false;
        reserved_bytes_ = 0;
        first_chunk_ = nullptr;
        current_chunk_ = nullptr;
        last_object_ = nullptr;
        count_ = 0;
    }

    /// The capacity of the next block for a reservation of `bytes`.
    static size_t ReservedCapacity(size_t bytes) {
        if (bytes >= kBlockSize) {
            return kBlockSize;
        }
        const size_t granule = std::max(kSmallestReserveGranule, std::bit_floor(bytes) / 32);
        return (bytes + granule - 1) / granule * granule;
    }

    static std::byte* Storage(Block* block) {
        return reinterpret_cast<std::byte*>(block) + kHeaderSize;
    }

    void TakeOver(BlockAllocator& other) {
        first_block_ = std::exchange(other.first_block_, nullptr);
        current_block_ = std::exchange(other.current_block_, nullptr);
        borrowed_block_ = std::exchange(other.borrowed_block_, nullptr);
        borrowed_start_ = std::exchange(other.borrowed_start_, 0);
        borrowed_end_ = std::exchange(other.borrowed_end_, 0);
        current_offset_ = std::exchange(other.current_offset_, 0);
        current_capacity_ = std::exchange(other.current_capacity_, 0);
        first_block_size_ = other.first_block_size_;
        first_chunk_records_ = other.first_chunk_records_;
        next_small_capacity_ = std::exchange(other.next_small_capacity_, other.first_block_size_);
        first_size_blocks_ = std::exchange(other.first_size_blocks_, 0);
        reserved_ = std::exchange(other.reserved_, false);
        reserved_bytes_ = std::exchange(other.reserved_bytes_, 0);
        first_chunk_ = std::exchange(other.first_chunk_, nullptr);
        current_chunk_ = std::exchange(other.current_chunk_, nullptr);
        last_object_ = std::exchange(other.last_object_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }

    [[gnu::always_inline]] void* Allocate(size_t size, size_t alignment) {
        if (alignment < kMinAlignment) {
            alignment = kMinAlignment;
        }
        // current_offset_ may exceed the capacity after an oversized request (see below), so
        // compare without relying on the subtraction staying positive.
        size_t offset = (current_offset_ + alignment - 1) / alignment * alignment;
        if (offset > current_capacity_ || size > current_capacity_ - offset) {
            OpenBlock(size);
            offset = 0;
        }
        current_offset_ = offset + size;
        return Storage(current_block_) + offset;
    }

    /// Opens the next block, with room for at least `size` bytes. The first blocks are small
    /// and then double in size up to the standard one, so that a small program takes little memory;
    /// a request that does not fit the next small size opens a standard block at once. Out of
    /// line: it runs once a block, and Allocate, which every Create inlines, stays small.
    [[gnu::noinline]] void OpenBlock(size_t size) {
        size_t capacity = kBlockSize;
        if (next_small_capacity_ < kBlockSize && size <= next_small_capacity_) {
            capacity = next_small_capacity_;
        }
        // A reserved block was sized for what the caller expects, so what comes after it is
        // likely the little the estimate missed: the series of first blocks starts again (as
        // many as hold kFirstSizeStorage, then the doubling), and a miss leaves at most a first
        // block unused. Callers may then reserve on the low side of their estimates, where a miss
        // costs little.
        // A reservation of more than a standard block goes on with what is left of it.
        const bool reserved = std::exchange(reserved_, false);
        size_t reserved_left = 0;
        if (reserved) {
            reserved_left = reserved_bytes_ > capacity ? reserved_bytes_ - capacity : 0;
            reserved_bytes_ = 0;
        }
        if (reserved_left > 0) {
            next_small_capacity_ = ReservedCapacity(reserved_left);
            reserved_bytes_ = reserved_left;
            reserved_ = true;
        } else if (capacity >= kBlockSize) {
            next_small_capacity_ = kBlockSize;
        } else if (reserved) {
            next_small_capacity_ = first_block_size_;
            first_size_blocks_ = 0;
        } else if (capacity == first_block_size_ &&
                   first_size_blocks_ < kFirstSizeStorage / first_block_size_) {
            // After the last of them, the next block holds as much as all of them together.
            next_small_capacity_ = ++first_size_blocks_ < kFirstSizeStorage / first_block_size_
                                       ? size_t{first_block_size_}
                                       : kFirstSizeStorage;
        } else {
            next_small_capacity_ = std::min(kBlockSize, 2 * capacity);
        }
        // No object type comes near a block's size, but an oversized request still gets room of
        // its own instead of a write past a block: it opens a block of exactly its size, which
        // then counts as full.
        const bool pooled = size <= kBlockSize;
        if (!pooled) {
            capacity = size;
        }
        void* memory = pooled ? BlockPool::Take(capacity) : ::operator new(kHeaderSize + capacity);
        auto* block =
            new (memory) Block{nullptr, static_cast<uint32_t>(pooled ? capacity : 0), pooled, 1};
        // Borrowed room is lent only to an arena without blocks: leaving it, the arena opens
        // its first block, and the lender's block is never linked to this arena's.
        if (current_block_ != nullptr && current_block_ != borrowed_block_) {
            current_block_->next = block;
        } else {
            first_block_ = block;
        }
        current_block_ = block;
        current_capacity_ = capacity;
    }

    /// The chunk that records the object at `address` as the start of a run: the current one
    /// when it has room for a record and a run, else a new one.
    [[gnu::noinline]] Chunk* StartRun(std::byte* address) {
        Chunk* chunk = current_chunk_;
        if (chunk == nullptr || chunk->count == kRecordsPerChunk ||
            chunk->run_count == kRunsPerChunk) {
            chunk = AddChunk();
        }
        chunk->anchors[chunk->run_count++] = address;
        return chunk;
    }

    Chunk* AddChunk() {
        const size_t records = first_chunk_ == nullptr ? first_chunk_records_ : kRecordsPerChunk;
        const size_t missing = kRecordsPerChunk - records;
        static_assert(alignof(Chunk) <= kMinAlignment &&
                      kChunkRecordsGranule % alignof(Chunk) == 0);
        // The steps of its records, then the header; a multiple of 8 of them keeps the header
        // aligned.
        auto* const room =
            static_cast<std::byte*>(Allocate(records + sizeof(Chunk), alignof(Chunk)));
        auto* const chunk = new (room + records) Chunk{
            .next = nullptr,
            .anchors = {},
            .destroy = {},
            .count = static_cast<uint16_t>(missing),
            .run_count = 0,
            .first = static_cast<uint16_t>(missing),
        };
        if (current_chunk_ != nullptr) {
            current_chunk_->next = chunk;
        } else {
            first_chunk_ = chunk;
        }
        current_chunk_ = chunk;
        return chunk;
    }

    Block* first_block_ = nullptr;
    Block* current_block_ = nullptr;
    /// The block of another arena that this one holds room in (see BorrowFrom), or null; it
    /// is not in the list from first_block_.
    Block* borrowed_block_ = nullptr;
    /// Where the room borrowed in it starts and ends, as offsets of its storage.
    uint32_t borrowed_start_ = 0;
    uint32_t borrowed_end_ = 0;
    /// The bytes used and the bytes available in the current block.
    uint64_t current_offset_ = 0;
    uint64_t current_capacity_ = 0;
    /// The capacity of the next block when it is a small one.
    uint64_t next_small_capacity_ = kFirstBlockSize;
    /// The blocks of the first size opened on the way up since the arena started or a
    /// reservation fell short (reserved ones are not counted).
    uint32_t first_size_blocks_ = 0;
    /// The storage of a first block: kFirstBlockSize unless SetFirstBlockSize asked for less.
    uint32_t first_block_size_ = kFirstBlockSize;
    /// Whether next_small_capacity_ is the size a Reserve() asked for, and the bytes that
    /// reservation still expects.
    bool reserved_ = false;
    /// The room of the arena's first chunk of records: kRecordsPerChunk unless
    /// SetFirstChunkRecords asked for less.
    uint16_t first_chunk_records_ = kRecordsPerChunk;
    uint64_t reserved_bytes_ = 0;
    Chunk* first_chunk_ = nullptr;
    Chunk* current_chunk_ = nullptr;
    /// The last object recorded (as a T), from which the next one's step is counted.
    std::byte* last_object_ = nullptr;
    uint64_t count_ = 0;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_BLOCK_ALLOCATOR_H_
