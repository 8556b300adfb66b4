// SymbolTable: interning names into blocks, lookups and fresh names for generated code.

#include "kest/utils/symbol/symbol_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/block_pool.h"

namespace kest {

SymbolTable::NameStorage::NameStorage(NameStorage&& other)
    : first(std::exchange(other.first, nullptr)),
      current(std::exchange(other.current, nullptr)),
      offset(std::exchange(other.offset, 0)),
      end(std::exchange(other.end, 0)),
      capacity(std::exchange(other.capacity, 0)),
      room_for_entry(std::exchange(other.room_for_entry, 0)),
      next_small_capacity(std::exchange(other.next_small_capacity, kFirstBlockSize)),
      first_size_blocks(std::exchange(other.first_size_blocks, 0)),
      bytes(std::exchange(other.bytes, 0)) {}

SymbolTable::NameStorage& SymbolTable::NameStorage::operator=(NameStorage&& other) {
    if (this != &other) {
        Release();
        first = std::exchange(other.first, nullptr);
        current = std::exchange(other.current, nullptr);
        offset = std::exchange(other.offset, 0);
        end = std::exchange(other.end, 0);
        capacity = std::exchange(other.capacity, 0);
        room_for_entry = std::exchange(other.room_for_entry, 0);
        next_small_capacity = std::exchange(other.next_small_capacity, kFirstBlockSize);
        first_size_blocks = std::exchange(other.first_size_blocks, 0);
        bytes = std::exchange(other.bytes, 0);
    }
    return *this;
}

SymbolTable::NameStorage::~NameStorage() {
    Release();
}

void SymbolTable::NameStorage::Release() {
    for (Block* block = first; block != nullptr;) {
        Block* next = block->next;
        if (block->pooled) {
            BlockPool::Give(block, block->capacity);
        } else {
            ::operator delete(static_cast<void*>(block));
        }
        block = next;
    }
    first = nullptr;
    current = nullptr;
    offset = 0;
    end = 0;
    capacity = 0;
    room_for_entry = 0;
    next_small_capacity = kFirstBlockSize;
    first_size_blocks = 0;
    bytes = 0;
}

void SymbolTable::NameStorage::Prepare(size_t size) {
    if (first != nullptr) {
        return;
    }
    while (next_small_capacity < kBlockSize && next_small_capacity < size) {
        next_small_capacity *= 2;
    }
}

char* SymbolTable::NameStorage::ReserveInNewBlock(size_t size) {
    static_assert(sizeof(Block) == BlockPool::kHeaderBytes);
    static_assert(kBlockSize == BlockPool::kStandardStorage);
    static_assert(kFirstBlockSize == BlockPool::kSmallestStorage);
    bytes += size;
    if (size > kBlockSize) {
        // Identifiers come from the shader's text, so any length can arrive. Such a name gets a
        // block of exactly its size, put at the head of the list so that the current block keeps
        // its free room.
        auto* block = new (::operator new(sizeof(Block) + size)) Block{first, 0, false};
        first = block;
        return block->Data();
    }
    if (offset <= end && end <= capacity && size + room_for_entry <= end - offset) {
        if (current == nullptr) {
            return nullptr;
        }
        char* result = current->Data() + offset;
        offset += size;
        return result;
    }
    // A name that does not fit the next small block, with its entry, opens a standard one at
    // once.
    size_t room = kBlockSize;
    if (next_small_capacity < kBlockSize && size + sizeof(Entry) <= next_small_capacity) {
        room = next_small_capacity;
    }
    // After the last block of the first size, the next one holds as much as all of them.
    if (room >= kBlockSize) {
        next_small_capacity = kBlockSize;
    } else if (room == kFirstBlockSize && first_size_blocks < kFirstSizeBlocks) {
        next_small_capacity = ++first_size_blocks < kFirstSizeBlocks
                                  ? kFirstBlockSize
                                  : kFirstBlockSize * kFirstSizeBlocks;
    } else {
        next_small_capacity = 2 * room;
    }
    auto* block = new (BlockPool::Take(room)) Block{nullptr, static_cast<uint32_t>(room), true};
    if (current != nullptr) {
        block->next = current->next;
        current->next = block;
    } else {
        block->next = first;
        first = block;
    }
    current = block;
    offset = size;
    end = room;
    capacity = room;
    room_for_entry = room < kBlockSize ? sizeof(Entry) : 0;
    return block->Data();
}

namespace {

/// Copies `size` characters from `from` to `to`. Names of up to sixteen characters, nearly all
/// of them, are copied in two loads and two stores that overlap, without a call.
void CopyCharacters(char* to, const char* from, size_t size) {
    if (size >= 8 && size <= 16) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, from, sizeof(head));
        std::memcpy(&tail, from + size - 8, sizeof(tail));
        std::memcpy(to, &head, sizeof(head));
        std::memcpy(to + size - 8, &tail, sizeof(tail));
    } else if (size >= 4 && size < 8) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, from, sizeof(head));
        std::memcpy(&tail, from + size - 4, sizeof(tail));
        std::memcpy(to, &head, sizeof(head));
        std::memcpy(to + size - 4, &tail, sizeof(tail));
    } else if (size > 0 && size < 4) {
        // The first, middle and last characters are all of them.
        const char first = from[0];
        const char middle = from[size >> 1];
        const char last = from[size - 1];
        to[0] = first;
        to[size >> 1] = middle;
        to[size - 1] = last;
    } else if (size > 16) {
        std::memcpy(to, from, size);
    }
}

}  // namespace

inline uint32_t SymbolTable::HashOf(std::string_view name) {
    return static_cast<uint32_t>(
        containers_detail::SeededHashText<0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull,
                                          0x94d049bb133111ebull>(name) >>
        32);
}

SymbolTable::Index::Index(Index&& other)
    : slots(std::exchange(other.slots, nullptr)),
      count(std::exchange(other.count, 0)),
      shift(std::exchange(other.shift, 32)) {}

SymbolTable::Index& SymbolTable::Index::operator=(Index&& other) {
    if (this != &other) {
        delete[] slots;
        slots = std::exchange(other.slots, nullptr);
        count = std::exchange(other.count, 0);
        shift = std::exchange(other.shift, 32);
    }
    return *this;
}

SymbolTable::Index::~Index() {
    delete[] slots;
}

void SymbolTable::Index::Insert(const Entry* entry) {
    const size_t slot_count = size_t{1} << (32 - shift);
    if (slot_count <= 128 ? 8 * (count + 1) > 7 * slot_count : 2 * (count + 1) > slot_count)
        [[unlikely]] {
        Reserve(count + 1);
    }
    const size_t mask = (size_t{1} << (32 - shift)) - 1;
    size_t i = entry->hash >> shift;
    while (slots[i] != nullptr) {
        i = (i + 1) & mask;
    }
    slots[i] = entry;
    count++;
}

void SymbolTable::Index::Reserve(size_t wanted) {
    // The names of a small shader fit the first 128 slots.
    constexpr uint32_t kFirstShift = 32 - 7;
    uint32_t new_shift = slots == nullptr ? kFirstShift : shift;
    while (new_shift > 1 && (size_t{1} << (32 - new_shift)) < 2 * wanted) {
        new_shift--;
    }
    if (slots != nullptr && new_shift == shift) {
        return;
    }
    const size_t slot_count = size_t{1} << (32 - new_shift);
    const size_t mask = slot_count - 1;
    const Entry** grown = new const Entry*[slot_count]();
    if (slots != nullptr) {
        for (size_t i = 0, old_count = size_t{1} << (32 - shift); i < old_count; i++) {
            if (const Entry* entry = slots[i]) {
                size_t j = entry->hash >> new_shift;
                while (grown[j] != nullptr) {
                    j = (j + 1) & mask;
                }
                grown[j] = entry;
            }
        }
        delete[] slots;
    }
    slots = grown;
    shift = new_shift;
}

void SymbolTable::Index::CopyFrom(const Index& other) {
    delete[] slots;
    slots = nullptr;
    count = other.count;
    shift = other.shift;
    if (other.slots != nullptr) {
        const size_t slot_count = size_t{1} << (32 - shift);
        slots = new const Entry*[slot_count];
        std::memcpy(static_cast<void*>(slots), other.slots, slot_count * sizeof(const Entry*));
    }
}

SymbolTable::SymbolTable(GenerationID generation_id) : generation_id_(generation_id) {}

SymbolTable::~SymbolTable() {
    delete ordered_names_.load(std::memory_order_relaxed);
}

SymbolTable::SymbolTable(SymbolTable&& other)
    : next_id_(other.next_id_),
      index_(std::move(other.index_)),
      ordered_names_(other.ordered_names_.exchange(nullptr, std::memory_order_relaxed)),
      last_suffix_by_prefix_(std::move(other.last_suffix_by_prefix_)),
      generation_id_(other.generation_id_),
      name_storage_(std::move(other.name_storage_)),
      entry_storage_(std::move(other.entry_storage_)) {}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) {
    if (this != &other) {
        next_id_ = other.next_id_;
        index_ = std::move(other.index_);
        delete ordered_names_.exchange(
            other.ordered_names_.exchange(nullptr, std::memory_order_relaxed),
            std::memory_order_relaxed);
        last_suffix_by_prefix_ = std::move(other.last_suffix_by_prefix_);
        generation_id_ = other.generation_id_;
        name_storage_ = std::move(other.name_storage_);
        entry_storage_ = std::move(other.entry_storage_);
    }
    return *this;
}

SymbolTable SymbolTable::Wrap(const SymbolTable& inner) {
    SymbolTable wrapper(inner.generation_id_);
    wrapper.next_id_ = inner.next_id_;
    wrapper.index_.CopyFrom(inner.index_);
    if (inner.last_suffix_by_prefix_ != nullptr) {
        wrapper.last_suffix_by_prefix_ =
            std::make_unique<Hashmap<std::string, uint64_t, 0>>(*inner.last_suffix_by_prefix_);
    }
    return wrapper;
}

Symbol SymbolTable::Register(std::string_view name) {
    KEST_ASSERT(!name.empty());
    const uint32_t hash = HashOf(name);
    if (const Entry* entry = index_.Find(name, hash)) {
        return Symbol(Symbol::InTable{}, entry);
    }
    return RegisterInternal(name, hash);
}

Symbol SymbolTable::Find(std::string_view name) const {
    if (const Entry* entry = index_.Find(name, HashOf(name))) {
        return Symbol(Symbol::InTable{}, entry);
    }
    return Symbol{};
}

Symbol SymbolTable::New(std::string_view prefix) {
    if (prefix.empty()) {
        prefix = "kest_symbol";
    }
    if (const uint32_t hash = HashOf(prefix); index_.Find(prefix, hash) == nullptr) {
        return RegisterInternal(prefix, hash);
    }
    std::string key(prefix);
    if (last_suffix_by_prefix_ == nullptr) {
        last_suffix_by_prefix_ = std::make_unique<Hashmap<std::string, uint64_t, 0>>();
    }
    uint64_t suffix = last_suffix_by_prefix_->Get(key).value_or(0);
    std::string candidate;
    uint32_t hash = 0;
    do {
        suffix++;
        candidate = key;
        candidate += '_';
        candidate += std::to_string(suffix);
        hash = HashOf(candidate);
    } while (index_.Find(candidate, hash) != nullptr);
    Symbol symbol = RegisterInternal(candidate, hash);
    last_suffix_by_prefix_->Replace(std::move(key), suffix);
    return symbol;
}

void SymbolTable::PrepareFor(const SymbolTable& from) {
    name_storage_.Prepare(from.name_storage_.bytes);
    entry_storage_.Prepare(from.entry_storage_.bytes);
    index_.Reserve(index_.count + from.index_.count);
}

Symbol SymbolTable::RegisterInternal(std::string_view name, uint32_t hash) {
    // Entries are all of one size, a multiple of their alignment, and blocks start their room
    // aligned, so each entry stays aligned.
    static_assert(BlockPool::kHeaderBytes % alignof(Entry) == 0);
    static_assert(sizeof(Entry) % alignof(Entry) == 0);
    if (name.size() > UINT32_MAX) [[unlikely]] {
        KEST_ICE << "a symbol name of " << name.size() << " characters";
        return Symbol{};
    }
    if (next_id_ == Symbol::kInvalidId) [[unlikely]] {
        KEST_ICE << "the symbol ids of a table are exhausted";
        return Symbol{};
    }
    char* stored = name_storage_.Reserve(name.size() + 1);
    char* entry_room = name_storage_.ReserveEntryAtEnd();
    if (entry_room == nullptr) {
        entry_room = entry_storage_.Reserve(sizeof(Entry));
    }
    if (stored == nullptr || entry_room == nullptr) {
        return Symbol{};
    }
    CopyCharacters(stored, name.data(), name.size());
    stored[name.size()] = '\0';
    const Entry* entry = new (entry_room)
        Entry{next_id_, generation_id_, static_cast<uint32_t>(name.size()), hash, stored};
    next_id_++;
    index_.Insert(entry);
    const Symbol symbol(Symbol::InTable{}, entry);
    if (NameMap* names = ordered_names_.load(std::memory_order_relaxed)) {
        // Changing a table is for one thread alone, so the map made earlier is updated in place.
        names->Add(std::string_view(stored, name.size()), symbol);
    }
    return symbol;
}

const SymbolTable::NameMap& SymbolTable::OrderedNames() const {
    if (const NameMap* names = ordered_names_.load(std::memory_order_acquire)) {
        return *names;
    }
    // The ids count the registrations of this table and of the tables it continues, so sorted
    // by id the entries come in the order in which a map kept all along would have received
    // them, and the map made now has that map's slots.
    std::vector<const Entry*> entries;
    entries.reserve(index_.count);
    if (index_.slots != nullptr) {
        const size_t slot_count = size_t{1} << (32 - index_.shift);
        for (size_t i = 0; i < slot_count; i++) {
            if (const Entry* entry = index_.slots[i]) {
                entries.push_back(entry);
            }
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->id < b->id; });
    auto* names = new NameMap;
    for (const Entry* entry : entries) {
        names->Add(std::string_view(entry->characters, entry->length),
                   Symbol(Symbol::InTable{}, entry));
    }
    NameMap* expected = nullptr;
    if (!ordered_names_.compare_exchange_strong(expected, names, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
        // Another thread made the same map first.
        delete names;
        return *expected;
    }
    return *names;
}

}  // namespace kest
