// IdTable: the printer's SPIR-V ids of IR objects, found by the objects' addresses.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_ID_TABLE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_ID_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kest::spirv::writer {

/// A map from the address of an IR object (a value, a block, a control instruction) to the id
/// the printer gave it. The printer asks it for an id at every operand it writes, so it is kept
/// to what that needs: keys that are addresses, ids that are never removed one by one, and a
/// lookup of a multiplication, a shift and a comparison or two, inlined at each use. Open
/// addressing over a table at most a quarter full (a probe or two per lookup), by the address
/// multiplied by the golden ratio.
/// Each entry carries the number of the clearing it was recorded after, so that clearing the
/// table, which the printer does after every function, touches no entry. An entry may instead
/// be kept: no clearing forgets it (the ids of module-scope objects that every function asks
/// for, such as constants).
class IdTable {
  public:
    /// A table with room for `count` objects before it grows.
    explicit IdTable(size_t count = 0);

    /// The id recorded for `object`, or 0. A null `object` is never recorded: its id is 0.
    uint32_t Get(const void* object) const {
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        for (size_t index = StartOf(key);; index = (index + 1) & mask_) {
            const Entry& entry = entries_[index];
            if (entry.round < round_) {
                return 0;
            }
            if (entry.key == key) {
                return entry.id;
            }
        }
    }

    /// Where Find stopped for an object that has no id: the free entry that the object takes
    /// when it is recorded before anything else is.
    struct Miss {
        size_t index;
        size_t count;
        uint32_t round;
    };

    /// Get, which on a miss also notes in `miss` where the object would go.
    uint32_t Find(const void* object, Miss& miss) const {
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        for (size_t index = StartOf(key);; index = (index + 1) & mask_) {
            const Entry& entry = entries_[index];
            if (entry.round < round_) {
                miss = Miss{index, count_, round_};
                return 0;
            }
            if (entry.key == key) {
                return entry.id;
            }
        }
    }

    /// Records `id` for `object`, which Find missed with `miss`: in the entry Find stopped at,
    /// without a second search, when nothing was recorded or cleared since; otherwise as Add.
    void AddAfterMiss(const void* object, uint32_t id, const Miss& miss) {
        AddAfterMiss(object, id, miss, false);
    }

    /// AddAfterMiss for an entry that is kept: no clearing forgets it.
    void KeepAfterMiss(const void* object, uint32_t id, const Miss& miss) {
        AddAfterMiss(object, id, miss, true);
    }

    /// The id recorded for `object`, or, recorded first, the one `make()` gives. `make` may
    /// record ids in this table itself.
    template <typename MAKE>
    uint32_t GetOrCreate(const void* object, MAKE&& make) {
        if (object == nullptr) {
            return 0;
        }
        const uintptr_t key = reinterpret_cast<uintptr_t>(object);
        size_t index = StartOf(key);
        for (;; index = (index + 1) & mask_) {
            const Entry& entry = entries_[index];
            if (entry.round < round_) {
                break;
            }
            if (entry.key == key) {
                return entry.id;
            }
        }
        const size_t count = count_;
        const uint32_t id = make();
        if (count != count_ || count_ >= limit_) {
            Add(object, id);
        } else {
            entries_[index] = Entry{key, id, round_};
            count_++;
        }
        return id;
    }

    /// Records `id` for `object` unless it has an id already.
    void Add(const void* object, uint32_t id) { Add(object, id, round_); }

    /// The number of objects recorded.
    size_t Count() const { return count_; }

    /// Forgets every object but those kept.
    void Clear();

  private:
    /// The round of a kept entry, above every round a clearing begins.
    static constexpr uint32_t kKept = ~uint32_t{0};

    void AddAfterMiss(const void* object, uint32_t id, const Miss& miss, bool kept) {
        if (object != nullptr && miss.count == count_ && miss.round == round_ && count_ < limit_) {
            entries_[miss.index] =
                Entry{reinterpret_cast<uintptr_t>(object), id, kept ? kKept : round_};
            count_++;
            kept_count_ += kept;
            return;
        }
        Add(object, id, kept ? kKept : round_);
    }
    /// Add, the entry of round `round`: the current one, or kKept.
    void Add(const void* object, uint32_t id, uint32_t round);

    struct Entry {
        uintptr_t key = 0;
        uint32_t id = 0;
        /// The round the entry was recorded in, or kKept; an entry of an earlier round is empty.
        uint32_t round = 0;
    };

    /// Whether `entry` holds an object: one of the current round, or a kept one. Rounds only
    /// grow, and kKept is past them all: an entry is empty when its round is below the current.
    bool InUse(const Entry& entry) const { return entry.round >= round_; }
    size_t StartOf(uintptr_t key) const {
        return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
    }
    /// Makes room for `count` entries with the table at most a quarter full, and records those of
    /// the current round anew.
    void Resize(size_t count);

    /// The table: mask_ + 1 entries.
    std::unique_ptr<Entry[]> entries_;
    /// The count past which the table grows: a quarter of its entries.
    size_t limit_ = 0;
    size_t mask_ = 0;
    uint32_t shift_ = 64;
    /// The number of the current round, which each Clear begins: never 0, which no entry of
    /// the current round has, nor kKept.
    uint32_t round_ = 1;
    /// The number of objects recorded, the kept ones included.
    size_t count_ = 0;
    /// The number of kept objects.
    size_t kept_count_ = 0;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_ID_TABLE_H_
