// The recorded command stream: the block allocator that encoders write into and its reader.

#include "vorn/native/command_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "vorn/common/assert.h"

namespace vorn::native {

namespace {

// Copies bytes, so the position needs no alignment, but it must have sizeof(kEndOfBlock) writable
// bytes left.
void WriteEndOfBlock(uint8_t* pointer) {
    std::memcpy(pointer, &kEndOfBlock, sizeof(kEndOfBlock));
}

// Rounds up to a multiple of 4 and leaves aligned addresses alone: 13 becomes (13 + 3) & ~3 = 16,
// and 16 stays 16.
uint8_t* AlignUp4(uint8_t* pointer) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(pointer) + 3) & ~uintptr_t{3});
}

}  // namespace

// --- CommandIterator -----------------------------------------------------------------------------

CommandIterator::CommandIterator() {
    Reset();
}

// Frees no blocks, because a borrowing iterator shares them with their owner. Whoever owns them
// must call ReleaseBlocks.
CommandIterator::~CommandIterator() = default;

CommandIterator::CommandIterator(CommandIterator&& other) {
    // An empty iterator's single block points at its own end_of_block_ member. Moving that entry
    // would leave this iterator reading inside the other object, so it is left behind and Reset
    // makes one for this object.
    if (!other.IsEmpty()) {
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        other.Reset();
    }
    Reset();
}

CommandIterator& CommandIterator::operator=(CommandIterator&& other) {
    // Assignment overwrites the block list without freeing it, so blocks still held here would
    // leak.
    VORN_ASSERT(IsEmpty());
    if (&other != this) {
        if (!other.IsEmpty()) {
            blocks_ = std::move(other.blocks_);
            other.blocks_.clear();
            other.Reset();
        } else {
            blocks_.clear();
        }
        Reset();
    }
    return *this;
}

CommandIterator::CommandIterator(CommandAllocator allocator) {
    blocks_ = allocator.AcquireBlocks();
    Reset();
}

void CommandIterator::AcquireCommandBlocks(std::vector<CommandAllocator> allocators) {
    VORN_ASSERT(IsEmpty());
    // Drops the entry for end_of_block_. Left in front, it would make IsEmpty true, and
    // ReleaseBlocks would then free none of the blocks added below.
    blocks_.clear();
    for (CommandAllocator& allocator : allocators) {
        std::vector<CommandBlock> blocks = allocator.AcquireBlocks();
        blocks_.insert(blocks_.end(), blocks.begin(), blocks.end());
    }
    Reset();
}

// Copies the block pointers but not the memory, so only one of the two iterators may release the
// blocks, and the borrowed one must not be read afterwards. Reading starts at the first block,
// wherever the other iterator stands.
CommandIterator CommandIterator::BorrowBlocksOf(const CommandIterator& other) {
    CommandIterator borrowed;
    if (!other.IsEmpty()) {
        borrowed.blocks_ = other.blocks_;
        borrowed.Reset();
    }
    return borrowed;
}

bool CommandIterator::NextCommandIdInNewBlock(uint32_t* command_id) {
    // A block whose first word ends it holds nothing: an allocator that closed a block and could
    // not get the next one, or the entry that did not fit.
    while (current_block_ + 1 < blocks_.size()) {
        ++current_block_;
        uint8_t* id_ptr = AlignUp4(blocks_[current_block_].block);
        uint32_t id;
        std::memcpy(&id, id_ptr, sizeof(id));
        if (id != kEndOfBlock) {
            current_ptr_ = id_ptr + sizeof(uint32_t);
            *command_id = id;
            return true;
        }
    }
    // Rewinds at the end of the stream, so the same commands can be iterated again without a
    // separate call.
    Reset();
    *command_id = kEndOfBlock;
    return false;
}

void CommandIterator::Reset() {
    current_block_ = 0;
    if (blocks_.empty()) {
        blocks_.push_back({sizeof(end_of_block_), reinterpret_cast<uint8_t*>(&end_of_block_)});
    }
    current_ptr_ = AlignUp4(blocks_[0].block);
}

// Recognises emptiness by address: the first block is this object's own end_of_block_, which was
// not allocated and must not be freed.
bool CommandIterator::IsEmpty() const {
    return blocks_.empty() || blocks_[0].block == reinterpret_cast<const uint8_t*>(&end_of_block_);
}

void CommandIterator::ReleaseBlocks() {
    if (IsEmpty()) {
        return;
    }
    for (CommandBlock& block : blocks_) {
        std::free(block.block);
    }
    blocks_.clear();
    Reset();
}

// --- CommandAllocator ----------------------------------------------------------------------------

CommandAllocator::CommandAllocator() {
    ResetPointers();
}

CommandAllocator::~CommandAllocator() {
    Reset();
}

CommandAllocator::CommandAllocator(CommandAllocator&& other) {
    MoveFrom(other);
}

CommandAllocator& CommandAllocator::operator=(CommandAllocator&& other) {
    // Without this test, self-assignment would free the very blocks it is about to take.
    if (&other != this) {
        Reset();
        MoveFrom(other);
    }
    return *this;
}

// Expects this allocator to hold no blocks, as they would be overwritten without being freed. The
// other one ends up empty and reusable.
void CommandAllocator::MoveFrom(CommandAllocator& other) {
    // Pending references travel with the records they count for, and clearing them in the source
    // keeps them from being added twice.
    recent_references_ = std::exchange(other.recent_references_, {});
    oldest_reference_ = std::exchange(other.oldest_reference_, 0);
    // An empty allocator points into its own placeholder_, so its pointers cannot be copied and
    // are set up afresh for this object.
    if (other.IsEmpty()) {
        ResetPointers();
        last_allocation_size_ = other.last_allocation_size_;
    } else {
        blocks_ = std::move(other.blocks_);
        last_allocation_size_ = other.last_allocation_size_;
        current_ptr_ = other.current_ptr_;
        end_ptr_ = other.end_ptr_;
    }
    other.blocks_.clear();
    other.last_allocation_size_ = kDefaultBaseAllocationSize;
    other.ResetPointers();
}

bool CommandAllocator::IsEmpty() const {
    return current_ptr_ == reinterpret_cast<const uint8_t*>(&placeholder_);
}

void CommandAllocator::Reset() {
    // Records dropped without being destroyed keep what they own, as if they had been handed over.
    AddPendingReferences();
    for (CommandBlock& block : blocks_) {
        std::free(block.block);
    }
    blocks_.clear();
    last_allocation_size_ = kDefaultBaseAllocationSize;
    ResetPointers();
}

// The placeholder gives even an allocator without blocks room for an end marker, so AcquireBlocks
// and AllocateInNewBlock can write one without a special case.
void CommandAllocator::ResetPointers() {
    current_ptr_ = reinterpret_cast<uint8_t*>(&placeholder_);
    end_ptr_ = current_ptr_ + sizeof(placeholder_);
}

// Frees the blocks added since the checkpoint, newest first, then restores the write position and
// the growth size. The checkpoint must come from the present stream, since its pointers lead into
// a block that is kept.
void CommandAllocator::RollBack(const Checkpoint& checkpoint) {
    while (blocks_.size() > checkpoint.blockCount) {
        std::free(blocks_.back().block);
        blocks_.pop_back();
    }
    current_ptr_ = checkpoint.current;
    end_ptr_ = checkpoint.end;
    last_allocation_size_ = checkpoint.lastAllocationSize;
    // Cuts off the records written after the checkpoint, which may still lie in the kept block.
    WriteEndOfBlock(current_ptr_);
}

std::vector<CommandBlock> CommandAllocator::AcquireBlocks() {
    VORN_ASSERT(current_ptr_ != nullptr && end_ptr_ != nullptr);
    VORN_ASSERT(static_cast<size_t>(end_ptr_ - current_ptr_) >= sizeof(uint32_t));
    WriteEndOfBlock(current_ptr_);
    AddPendingReferences();
    std::vector<CommandBlock> blocks = std::move(blocks_);
    blocks_.clear();
    last_allocation_size_ = kDefaultBaseAllocationSize;
    ResetPointers();
    return blocks;
}

// Counts one real reference at once and gives the object the oldest slot of the ring, whose count
// of further references starts at 0. The displaced object's outstanding count is added in one
// step.
void CommandAllocator::TakeFirstReference(RefCounted* object) {
    object->Reference();
    // The records naming the object leaving the recent ones took one real reference, which keeps
    // it alive until now.
    PendingReferences& oldest = recent_references_[oldest_reference_];
    if (oldest.count != 0) {
        oldest.object->ReferenceMany(oldest.count);
    }
    oldest = {object, 0};
    oldest_reference_ = (oldest_reference_ + 1) % kRecentReferenceCount;
}

void CommandAllocator::AddPendingReferences() {
    for (PendingReferences& pending : recent_references_) {
        if (pending.count != 0) {
            pending.object->ReferenceMany(pending.count);
        }
        pending = {};
    }
    oldest_reference_ = 0;
}

uint8_t* CommandAllocator::AllocateInNewBlock(uint32_t command_id,
                                              size_t command_size,
                                              size_t command_alignment) {
    while (true) {
        // Closing the block first keeps the stream well formed whatever happens next.
        WriteEndOfBlock(current_ptr_);
        // Keeps the addition below from wrapping around to a small size.
        if (command_size > std::numeric_limits<uint64_t>::max() - kWorstCaseAdditionalSize) {
            return nullptr;
        }
        uint64_t needed = uint64_t{command_size} + kWorstCaseAdditionalSize;
        // Blocks double up to kMaxBlockSize: after one of 4096 bytes the next has 8192, if the
        // limit allows. A command needing more gets a block of its own size, even beyond the
        // limit.
        uint64_t block_size = std::min(2 * last_allocation_size_, kMaxBlockSize);
        if (block_size <= needed) {
            block_size = needed;
        }
        if (block_size > std::numeric_limits<size_t>::max()) {
            return nullptr;
        }
        last_allocation_size_ = block_size;
        auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(block_size)));
        // No block was added and the current one is already closed, so what was recorded before
        // stays readable.
        if (block == nullptr) {
            return nullptr;
        }
        blocks_.push_back({block_size, block});
        current_ptr_ = AlignUp4(block);
        end_ptr_ = block + block_size;
        size_t room = static_cast<size_t>(end_ptr_ - current_ptr_);
        // Alignment may have used up to 3 bytes. The first comparison keeps the unsigned
        // subtraction from wrapping; if the command does not fit, the next round closes this block
        // empty, and the reader skips it.
        if (room >= kWorstCaseAdditionalSize && room - kWorstCaseAdditionalSize >= command_size) {
            return WriteEntry(command_id, command_size, command_alignment);
        }
    }
}

// --- RecordReferenceReleaser ---------------------------------------------------------------------

void RecordReferenceReleaser::ReleaseOldest(RefCounted* object) {
    PendingReleases& oldest = recent_[oldest_];
    if (oldest.count != 0) {
        oldest.object->ReleaseMany(oldest.count);
    }
    oldest = {object, 1};
    oldest_ = (oldest_ + 1) % recent_.size();
}

void RecordReferenceReleaser::ReleaseAll() {
    for (PendingReleases& pending : recent_) {
        // Cleared first: a destructor reached from the release may release records of its own.
        PendingReleases taken = std::exchange(pending, {});
        if (taken.count != 0) {
            taken.object->ReleaseMany(taken.count);
        }
    }
    // All slots are empty by now, so the ring starts again from the first.
    oldest_ = 0;
}

}  // namespace vorn::native
