// The recorded command stream: the block allocator that encoders write into and its reader.

#ifndef SRC_VORN_NATIVE_COMMAND_ALLOCATOR_H_
#define SRC_VORN_NATIVE_COMMAND_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "vorn/common/non_copyable.h"

// The recorded command stream. A stream is a list of heap blocks; inside a block every entry is a
// 4-byte aligned u32 command id followed by its record at the record's natural alignment, and the
// next id starts at the following multiple of 4. Two ids are reserved: `kEndOfBlock` closes the
// used part of a block, `kAdditionalData` introduces the trailing data of the record before it
// (which may start the next block while its record ends this one).
//
// Records are plain structures constructed in place and read back by pointer; the stream never
// leaves the process.

namespace vorn::native {

/// One heap block of a stream.
struct CommandBlock {
    uint64_t size;
    uint8_t* block;
};

inline constexpr uint32_t kEndOfBlock = 0xFFFFFFFF;
inline constexpr uint32_t kAdditionalData = 0xFFFFFFFE;

class CommandAllocator;

/// Reads a stream, and owns the list of its blocks (not the records in them: `FreeCommands`
/// destroys those and frees the blocks).
class CommandIterator : public NonCopyable {
  public:
    CommandIterator();
    ~CommandIterator();

    CommandIterator(CommandIterator&& other);
    /// The target must hold no blocks.
    CommandIterator& operator=(CommandIterator&& other);

    /// Takes the allocator's blocks; the allocator returns to its initial state.
    explicit CommandIterator(CommandAllocator allocator);
    /// Takes the blocks of every allocator, in list order, which is the order of recording.
    void AcquireCommandBlocks(std::vector<CommandAllocator> allocators);

    /// The next command id; false (with `kEndOfBlock`) once the stream is exhausted, which also
    /// rewinds it, so that the next call returns the first id again.
    template <typename E>
    bool NextCommandId(E* command_id) {
        static_assert(sizeof(E) == sizeof(uint32_t));
        return NextId(reinterpret_cast<uint32_t*>(command_id));
    }
    /// The record of the id just read.
    template <typename T>
    T* NextCommand() {
        return static_cast<T*>(NextCommand(sizeof(T), alignof(T)));
    }
    /// The trailing array of the record just read; taken before the next id.
    template <typename T>
    T* NextData(size_t count) {
        return static_cast<T*>(NextData(sizeof(T) * count, alignof(T)));
    }

    /// An iterator over the same blocks with a cursor of its own, for a second reader of a
    /// stream that others may be reading. It owns nothing: it must be neither freed nor
    /// released, and must not outlive `other`'s blocks.
    static CommandIterator BorrowBlocksOf(const CommandIterator& other);

    /// Back to the first id of the first block.
    void Reset();
    /// Nothing was ever recorded into the blocks.
    bool IsEmpty() const;
    /// Frees every block and returns to the empty state.
    void ReleaseBlocks();

  private:
    bool NextCommandIdInNewBlock(uint32_t* command_id);

    bool NextId(uint32_t* command_id) {
        uint8_t* id_ptr = AlignPointer(current_ptr_, alignof(uint32_t));
        uint32_t id;
        std::memcpy(&id, id_ptr, sizeof(id));
        if (id != kEndOfBlock) {
            current_ptr_ = id_ptr + sizeof(uint32_t);
            *command_id = id;
            return true;
        }
        return NextCommandIdInNewBlock(command_id);
    }

    void* NextCommand(size_t command_size, size_t command_alignment) {
        uint8_t* command_ptr = AlignPointer(current_ptr_, command_alignment);
        current_ptr_ = command_ptr + command_size;
        return command_ptr;
    }

    void* NextData(size_t data_size, size_t data_alignment) {
        // Steps over the data's id, in this block or at the head of the next one.
        uint32_t id;
        NextId(&id);
        return NextCommand(data_size, data_alignment);
    }

    static uint8_t* AlignPointer(uint8_t* pointer, size_t alignment) {
        uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
        return reinterpret_cast<uint8_t*>((value + (alignment - 1)) & ~(uintptr_t{alignment} - 1));
    }

    std::vector<CommandBlock> blocks_;
    uint8_t* current_ptr_ = nullptr;
    uint64_t current_block_ = 0;
    // The pseudo block of an empty iterator: its first word says that the stream ends.
    uint32_t end_of_block_ = kEndOfBlock;
};

/// Writes a stream: every writer constructs its record in place at the address `Allocate` gives.
/// Null means no block could be obtained; the stream written so far stays well formed.
class CommandAllocator : public NonCopyable {
  public:
    CommandAllocator();
    ~CommandAllocator();

    CommandAllocator(CommandAllocator&& other);
    CommandAllocator& operator=(CommandAllocator&& other);

    /// Storage for a record of type T after the id, or null.
    template <typename T, typename E>
    T* Allocate(E command_id) {
        static_assert(sizeof(E) == sizeof(uint32_t));
        static_assert(alignof(T) <= kMaxSupportedAlignment);
        return reinterpret_cast<T*>(
            Allocate(static_cast<uint32_t>(command_id), sizeof(T), alignof(T)));
    }

    /// Storage for `count` elements of trailing data of the record just allocated, or null (also
    /// when the byte count does not fit in 64 bits).
    template <typename T>
    T* AllocateData(size_t count) {
        static_assert(alignof(T) <= kMaxSupportedAlignment);
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) {
            return nullptr;
        }
        return reinterpret_cast<T*>(Allocate(kAdditionalData, sizeof(T) * count, alignof(T)));
    }

    /// Storage for a record of type T and its trailing array of `count` elements, or both null
    /// with nothing of either left in the stream. Neither is constructed.
    template <typename T, typename D, typename E>
    std::pair<T*, D*> AllocateWithData(E command_id, size_t count) {
        Checkpoint checkpoint = GetCheckpoint();
        T* command = Allocate<T>(command_id);
        if (command == nullptr) {
            return {nullptr, nullptr};
        }
        D* data = AllocateData<D>(count);
        if (data == nullptr) {
            RollBack(checkpoint);
            return {nullptr, nullptr};
        }
        return {command, data};
    }

    /// Nothing was ever written.
    bool IsEmpty() const;
    /// Frees every block; back to the initial state.
    void Reset();

    /// The size of the block obtained last: the base of the next block's size.
    uint64_t GetGrowthBaseForTesting() const { return last_allocation_size_; }

  private:
    friend class CommandIterator;

    static constexpr size_t kMaxSupportedAlignment = 8;
    // After any record at least 4 bytes remain for the end-of-block word: the id (4), the
    // record's alignment padding (up to 4), the rounding of the cursor (up to 3) and that word.
    static constexpr size_t kWorstCaseAdditionalSize = 20;
    static constexpr uint64_t kDefaultBaseAllocationSize = 2048;
    static constexpr uint64_t kMaxBlockSize = 16384;

    uint8_t* Allocate(uint32_t command_id, size_t command_size, size_t command_alignment) {
        // Written so that no sum can wrap: a huge size never passes.
        size_t room = static_cast<size_t>(end_ptr_ - current_ptr_);
        if (room >= kWorstCaseAdditionalSize && room - kWorstCaseAdditionalSize >= command_size) {
            return WriteEntry(command_id, command_size, command_alignment);
        }
        return AllocateInNewBlock(command_id, command_size, command_alignment);
    }

    uint8_t* WriteEntry(uint32_t command_id, size_t command_size, size_t command_alignment) {
        std::memcpy(current_ptr_, &command_id, sizeof(command_id));
        uintptr_t record = reinterpret_cast<uintptr_t>(current_ptr_) + sizeof(uint32_t);
        record = (record + (command_alignment - 1)) & ~(uintptr_t{command_alignment} - 1);
        uintptr_t next = (record + command_size + 3) & ~uintptr_t{3};
        current_ptr_ = reinterpret_cast<uint8_t*>(next);
        return reinterpret_cast<uint8_t*>(record);
    }

    uint8_t* AllocateInNewBlock(uint32_t command_id, size_t command_size, size_t command_alignment);

    // Where the stream ended at some point, so that entries written after it can be taken back.
    struct Checkpoint {
        size_t blockCount;
        uint8_t* current;
        uint8_t* end;
        uint64_t lastAllocationSize;
    };
    Checkpoint GetCheckpoint() const {
        return {blocks_.size(), current_ptr_, end_ptr_, last_allocation_size_};
    }
    /// Frees the blocks obtained since the checkpoint and ends the stream where it was then. The
    /// entries written since must hold nothing that needs destroying.
    void RollBack(const Checkpoint& checkpoint);
    /// Takes `other`'s state; `other` returns to its initial state.
    void MoveFrom(CommandAllocator& other);
    void ResetPointers();
    /// Closes the current block; the blocks go to the caller.
    std::vector<CommandBlock> AcquireBlocks();

    std::vector<CommandBlock> blocks_;
    uint64_t last_allocation_size_ = kDefaultBaseAllocationSize;
    // The cursor of an allocator that never wrote points here, with 4 bytes of room: too little
    // for any entry, so the first request takes the new-block path.
    uint32_t placeholder_ = 0;
    uint8_t* current_ptr_ = nullptr;
    uint8_t* end_ptr_ = nullptr;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_ALLOCATOR_H_
