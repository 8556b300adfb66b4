// IdTable: the printer's SPIR-V ids of IR objects, found by the objects' addresses.

#include "kest/lang/spirv/writer/printer/id_table.h"

#include <algorithm>
#include <bit>

namespace kest::spirv::writer {
namespace {

/// The fewest entries a table has: room for the values of a small function.
constexpr size_t kMinEntries = 64;

/// The number of entries that holds `count` objects at most a quarter full.
size_t EntriesFor(size_t count) {
    return std::max(kMinEntries, std::bit_ceil(count * 4));
}

}  // namespace

IdTable::IdTable(size_t count) {
    Resize(count);
}

void IdTable::Add(const void* object, uint32_t id, uint32_t round) {
    if (object == nullptr) {
        return;
    }
    if (count_ >= limit_) {
        // Four times the entries rather than twice: a table grows from its first room to what
        // a function needs in half the steps, each of which fills the new entries and moves
        // every one in use.
        Resize(2 * (count_ + 1));
    }
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    for (size_t index = StartOf(key);; index = (index + 1) & mask_) {
        Entry& entry = entries_[index];
        if (!InUse(entry)) {
            entry = Entry{key, id, round};
            count_++;
            kept_count_ += round == kKept;
            return;
        }
        if (entry.key == key) {
            return;
        }
    }
}

void IdTable::Clear() {
    count_ = kept_count_;
    // After the last round number every entry but the kept ones is emptied for real, once.
    if (++round_ == kKept) {
        for (size_t i = 0; i <= mask_; i++) {
            if (entries_[i].round != kKept) {
                entries_[i] = Entry{};
            }
        }
        round_ = 1;
    }
}

void IdTable::Resize(size_t count) {
    const size_t entries = EntriesFor(count);
    // Each entry starts empty, of round 0.
    std::unique_ptr<Entry[]> old(new Entry[entries]);
    old.swap(entries_);
    const size_t old_entries = old != nullptr ? mask_ + 1 : 0;
    mask_ = entries - 1;
    shift_ = 64 - static_cast<uint32_t>(std::countr_zero(entries));
    limit_ = entries / 4;
    for (size_t i = 0; i < old_entries; i++) {
        const Entry& entry = old[i];
        if (!InUse(entry)) {
            continue;
        }
        size_t index = StartOf(entry.key);
        while (InUse(entries_[index])) {
            index = (index + 1) & mask_;
        }
        entries_[index] = entry;
    }
}

}  // namespace kest::spirv::writer
