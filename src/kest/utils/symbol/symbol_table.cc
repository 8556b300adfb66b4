// SymbolTable: interning names into blocks, lookups and fresh names for generated code.

#include "kest/utils/symbol/symbol_table.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/block_pool.h"

namespace kest {

SymbolTable::NameStorage::NameStorage(NameStorage&& other)
    : first(std::exchange(other.first, nullptr)),
      current(std::exchange(other.current, nullptr)),
      offset(std::exchange(other.offset, 0)),
      capacity(std::exchange(other.capacity, 0)),
      next_small_capacity(std::exchange(other.next_small_capacity, kFirstBlockSize)),
      allocations(std::exchange(other.allocations, 0)),
      bytes(std::exchange(other.bytes, 0)) {}

SymbolTable::NameStorage& SymbolTable::NameStorage::operator=(NameStorage&& other) {
    if (this != &other) {
        Release();
        first = std::exchange(other.first, nullptr);
        current = std::exchange(other.current, nullptr);
        offset = std::exchange(other.offset, 0);
        capacity = std::exchange(other.capacity, 0);
        next_small_capacity = std::exchange(other.next_small_capacity, kFirstBlockSize);
        allocations = std::exchange(other.allocations, 0);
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
    capacity = 0;
    next_small_capacity = kFirstBlockSize;
    allocations = 0;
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

char* SymbolTable::NameStorage::Reserve(size_t size) {
    static_assert(sizeof(Block) == BlockPool::kHeaderBytes);
    static_assert(kBlockSize == BlockPool::kStandardStorage);
    static_assert(kFirstBlockSize == BlockPool::kSmallestStorage);
    allocations++;
    bytes += size;
    if (size > kBlockSize) {
        // Identifiers come from the shader's text, so any length can arrive. Such a name gets a
        // block of exactly its size, put at the head of the list so that the current block keeps
        // its free room.
        auto* block = new (::operator new(sizeof(Block) + size)) Block{first, 0, false};
        first = block;
        return block->Data();
    }
    if (offset <= capacity && size <= capacity - offset) {
        if (current == nullptr) {
            return nullptr;
        }
        char* result = current->Data() + offset;
        offset += size;
        return result;
    }
    // A name that does not fit the next small block opens a standard one at once.
    size_t room = kBlockSize;
    if (next_small_capacity < kBlockSize && size <= next_small_capacity) {
        room = next_small_capacity;
    }
    next_small_capacity = room < kBlockSize ? 2 * room : kBlockSize;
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
    capacity = room;
    return block->Data();
}

SymbolTable::SymbolTable(GenerationID generation_id) : generation_id_(generation_id) {}

SymbolTable::~SymbolTable() = default;

SymbolTable::SymbolTable(SymbolTable&& other)
    : next_id_(other.next_id_),
      symbols_by_name_(std::move(other.symbols_by_name_)),
      last_suffix_by_prefix_(std::move(other.last_suffix_by_prefix_)),
      generation_id_(other.generation_id_),
      name_storage_(std::move(other.name_storage_)),
      entry_storage_(std::move(other.entry_storage_)) {}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) {
    if (this != &other) {
        next_id_ = other.next_id_;
        symbols_by_name_ = std::move(other.symbols_by_name_);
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
    wrapper.symbols_by_name_ = inner.symbols_by_name_;
    wrapper.last_suffix_by_prefix_ = inner.last_suffix_by_prefix_;
    return wrapper;
}

Symbol SymbolTable::Register(std::string_view name) {
    KEST_ASSERT(!name.empty());
    if (auto found = symbols_by_name_.Get(name)) {
        return *found;
    }
    return RegisterInternal(name);
}

Symbol SymbolTable::Find(std::string_view name) const {
    if (auto found = symbols_by_name_.Get(name)) {
        return *found;
    }
    return Symbol{};
}

Symbol SymbolTable::New(std::string_view prefix) {
    if (prefix.empty()) {
        prefix = "kest_symbol";
    }
    if (!symbols_by_name_.Contains(prefix)) {
        return RegisterInternal(prefix);
    }
    std::string key(prefix);
    uint64_t suffix = last_suffix_by_prefix_.Get(key).value_or(0);
    std::string candidate;
    do {
        suffix++;
        candidate = key;
        candidate += '_';
        candidate += std::to_string(suffix);
    } while (symbols_by_name_.Contains(candidate));
    Symbol symbol = RegisterInternal(candidate);
    last_suffix_by_prefix_.Replace(std::move(key), suffix);
    return symbol;
}

void SymbolTable::PrepareFor(const SymbolTable& from) {
    // Wrapped tables keep their names in the inner table, so `from` may count none. The name map
    // is left to grow as it would name by name: its slot order is the order Foreach gives, which
    // the copies of a program made from this table follow in turn.
    name_storage_.Prepare(from.name_storage_.bytes);
    entry_storage_.Prepare(from.entry_storage_.bytes);
}

Symbol SymbolTable::RegisterInternal(std::string_view name) {
    using Entry = symbol_detail::Entry;
    // Entries are all of one size, a multiple of their alignment, and blocks start their room
    // aligned, so each entry stays aligned.
    static_assert(BlockPool::kHeaderBytes % alignof(Entry) == 0);
    static_assert(sizeof(Entry) % alignof(Entry) == 0);
    if (name.size() > UINT32_MAX) [[unlikely]] {
        KEST_ICE << "a symbol name of " << name.size() << " characters";
        return Symbol{};
    }
    char* stored = name_storage_.Reserve(name.size() + 1);
    char* entry_room = entry_storage_.Reserve(sizeof(Entry));
    if (stored == nullptr || entry_room == nullptr) {
        return Symbol{};
    }
    if (!name.empty()) {
        std::memcpy(stored, name.data(), name.size());
    }
    stored[name.size()] = '\0';
    const std::string_view stored_name(stored, name.size());
    const Entry* entry = next_id_ != Symbol::kInvalidId
                             ? new (entry_room) Entry{next_id_, generation_id_,
                                                      static_cast<uint32_t>(name.size()), stored}
                             : &symbol_detail::kInvalidEntry;
    Symbol symbol(Symbol::InTable{}, entry);
    next_id_++;
    symbols_by_name_.Add(stored_name, symbol);
    return symbol;
}

}  // namespace kest
