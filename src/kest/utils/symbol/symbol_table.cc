// SymbolTable: interning names into blocks, lookups and fresh names for generated code.

#include "kest/utils/symbol/symbol_table.h"

#include <algorithm>
#include <bit>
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

/// How far `to` lies from `from`, in bytes: the two may lie in different blocks.
intptr_t DistanceOf(const void* from, const void* to) {
    return symbol_detail::Entry::Distance::Between(from, to);
}

/// Whether an entry can hold `distance` to its characters: kFar is not a distance.
bool FitsDistance(intptr_t distance) {
    return symbol_detail::Entry::Distance::Fits(distance) && distance != symbol_detail::Entry::kFar;
}

}  // namespace

inline uint32_t SymbolTable::HashOf(std::string_view name) {
    const char* bytes = name.data();
    const size_t size = name.size();
    if (size <= 8) [[likely]] {
        // Most identifiers: their bytes (and their length) in one word, multiplied by an odd
        // constant. The index picks slots from the top bits of the product's upper half, which
        // every bit of the word reaches; its tags, from the low bits, get the top bits too.
        uint64_t word = size;
        if (size >= 4) {
            word ^= Load32(bytes) | uint64_t{Load32(bytes + size - 4)} << 32;
        } else if (size > 0) {
            word ^= uint64_t{static_cast<unsigned char>(bytes[0])} << 8 |
                    uint64_t{static_cast<unsigned char>(bytes[size >> 1])} << 16 |
                    uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 24;
        }
        const uint64_t product = word * 0x9e3779b97f4a7c15ull;
        return static_cast<uint32_t>((product >> 32) ^ (product >> 57));
    }
    return static_cast<uint32_t>(
        containers_detail::SeededHashText<0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull,
                                          0x94d049bb133111ebull>(name) >>
        32);
}

namespace {

/// Whether `count` names fit `slot_count` slots of the index: seven slots in eight while there
/// are at most 128, half of them beyond.
bool IndexHolds(size_t count, size_t slot_count) {
    return slot_count <= 128 ? 8 * count <= 7 * slot_count : 2 * count <= slot_count;
}

/// The tags and references of `slot_count` slots, all free.
uint8_t* NewSlots(size_t slot_count) {
    static_assert(alignof(uint32_t) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return new uint8_t[slot_count * (1 + sizeof(uint32_t))]();
}

}  // namespace

SymbolTable::Index::Index(Index&& other)
    : tags(std::exchange(other.tags, kNoSlots)),
      references(std::exchange(other.references, nullptr)),
      count(std::exchange(other.count, 0)),
      mask(std::exchange(other.mask, 0)),
      shift(std::exchange(other.shift, 32)),
      blocks(std::move(other.blocks)) {
    other.blocks.clear();
}

SymbolTable::Index& SymbolTable::Index::operator=(Index&& other) {
    if (this != &other) {
        FreeSlots();
        tags = std::exchange(other.tags, kNoSlots);
        references = std::exchange(other.references, nullptr);
        count = std::exchange(other.count, 0);
        mask = std::exchange(other.mask, 0);
        shift = std::exchange(other.shift, 32);
        blocks = std::move(other.blocks);
        other.blocks.clear();
    }
    return *this;
}

SymbolTable::Index::~Index() {
    FreeSlots();
}

void SymbolTable::Index::FreeSlots() {
    if (HasSlots()) {
        delete[] tags;
    }
    tags = kNoSlots;
    references = nullptr;
}

void SymbolTable::Index::Insert(uint32_t reference, uint32_t hash) {
    if (!IndexHolds(count + 1, SlotCount())) [[unlikely]] {
        Reserve(count + 1);
    }
    size_t i = size_t{hash} >> shift;
    while (tags[i] != 0) {
        i = (i + 1) & mask;
    }
    tags[i] = TagOf(hash);
    references[i] = reference;
    count++;
}

void SymbolTable::Index::Reserve(size_t wanted) {
    // The names of the smallest shaders fit the first 64 slots.
    constexpr uint32_t kFirstShift = 32 - 6;
    uint32_t new_shift = HasSlots() ? shift : kFirstShift;
    while (new_shift > 1 && !IndexHolds(wanted, size_t{1} << (32 - new_shift))) {
        new_shift--;
    }
    if (HasSlots() && new_shift == shift) {
        return;
    }
    const size_t slot_count = size_t{1} << (32 - new_shift);
    const size_t new_mask = slot_count - 1;
    uint8_t* grown_tags = NewSlots(slot_count);
    auto* grown_references = reinterpret_cast<uint32_t*>(grown_tags + slot_count);
    for (size_t i = 0; HasSlots() && i < SlotCount(); i++) {
        if (tags[i] != 0) {
            // The slot keeps the low bits of the hash only: the hash is made again.
            const Entry* entry = EntryOf(references[i]);
            const uint32_t hash =
                HashOf(std::string_view(entry->CharactersInTable(), entry->length));
            size_t j = size_t{hash} >> new_shift;
            while (grown_tags[j] != 0) {
                j = (j + 1) & new_mask;
            }
            grown_tags[j] = tags[i];
            grown_references[j] = references[i];
        }
    }
    FreeSlots();
    tags = grown_tags;
    references = grown_references;
    mask = new_mask;
    shift = new_shift;
}

void SymbolTable::Index::CopyFrom(const Index& other) {
    FreeSlots();
    count = other.count;
    mask = other.mask;
    shift = other.shift;
    blocks = other.blocks;
    if (other.HasSlots()) {
        const size_t slot_count = other.SlotCount();
        tags = NewSlots(slot_count);
        references = reinterpret_cast<uint32_t*>(tags + slot_count);
        std::memcpy(tags, other.tags, slot_count * (1 + sizeof(uint32_t)));
    }
}

uint32_t SymbolTable::Index::AddBlock(const char* data) {
    if (blocks.size() >= kMaxBlocks) [[unlikely]] {
        KEST_ICE << "the name blocks of a symbol table are exhausted";
        return kMaxBlocks;
    }
    if (blocks.empty()) {
        blocks.reserve(4);
    }
    blocks.push_back(data);
    return static_cast<uint32_t>(blocks.size() - 1);
}

SymbolTable::SymbolTable(GenerationID generation_id) : generation_id_(generation_id) {}

SymbolTable::~SymbolTable() {
    delete ordered_names_.load(std::memory_order_relaxed);
    ReleaseBlocks();
}

void SymbolTable::ReleaseBlocks() {
    for (Block* block = blocks_; block != nullptr;) {
        Block* next = block->next;
        BlockPool::Give(block, block->capacity);
        block = next;
    }
    blocks_ = nullptr;
}

void SymbolTable::TakeBlocksOf(SymbolTable& other) {
    blocks_ = std::exchange(other.blocks_, nullptr);
    characters_ = std::exchange(other.characters_, nullptr);
    characters_end_ = std::exchange(other.characters_end_, nullptr);
    entries_floor_ = std::exchange(other.entries_floor_, nullptr);
    entries_ = std::exchange(other.entries_, nullptr);
    entry_data_ = std::exchange(other.entry_data_, nullptr);
    entry_block_ = std::exchange(other.entry_block_, 0);
    shared_ = std::exchange(other.shared_, true);
    shared_blocks_ = std::exchange(other.shared_blocks_, 0);
    first_block_size_ = std::exchange(other.first_block_size_, kFirstBlockSize);
    bytes_ = std::exchange(other.bytes_, 0);
}

SymbolTable::SymbolTable(SymbolTable&& other)
    : next_id_(other.next_id_),
      index_(std::move(other.index_)),
      ordered_names_(other.ordered_names_.exchange(nullptr, std::memory_order_relaxed)),
      last_suffix_by_prefix_(std::move(other.last_suffix_by_prefix_)),
      generation_id_(other.generation_id_) {
    TakeBlocksOf(other);
}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) {
    if (this != &other) {
        next_id_ = other.next_id_;
        index_ = std::move(other.index_);
        delete ordered_names_.exchange(
            other.ordered_names_.exchange(nullptr, std::memory_order_relaxed),
            std::memory_order_relaxed);
        last_suffix_by_prefix_ = std::move(other.last_suffix_by_prefix_);
        generation_id_ = other.generation_id_;
        ReleaseBlocks();
        TakeBlocksOf(other);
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

Symbol SymbolTable::RegisterUnknown(std::string_view name) {
    return RegisterInternal(name, HashOf(name));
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

void SymbolTable::SizeFirstBlock(size_t bytes) {
    if (blocks_ != nullptr) {
        return;
    }
    if (bytes > kBlockSize) {
        // Too many for one shared block: characters and entries take blocks of their own at once.
        shared_ = false;
        return;
    }
    // Whole entries' worth, so that the characters end where the entries start.
    first_block_size_ =
        std::max<size_t>((bytes + alignof(Entry) - 1) & ~(alignof(Entry) - 1), 4 * sizeof(Entry));
}

void SymbolTable::ReserveForSource(size_t source_bytes) {
    // Over the bench shaders, the names and their entries take 0.43 to 0.82 bytes for each byte
    // of text; a block on the low side, followed by small ones, leaves the least unused. Large
    // files hold far fewer names for their size.
    constexpr size_t kSourceBytesPerByte = 2;
    constexpr size_t kLargestFirstBlock = 2048;
    SizeFirstBlock(std::min(source_bytes / kSourceBytesPerByte, kLargestFirstBlock));
    // They make a name for every 28 to 55 bytes. An index that the names would outgrow on the
    // way is made large enough at once, up to the size of a small shader's.
    constexpr size_t kSourceBytesPerName = 40;
    constexpr size_t kNamesOfASmallShader = 112;
    if (index_.count == 0) {
        index_.Reserve(std::min(source_bytes / kSourceBytesPerName, kNamesOfASmallShader));
    }
}

void SymbolTable::PrepareFor(const SymbolTable& from) {
    SizeFirstBlock(from.bytes_);
    index_.Reserve(index_.count + from.index_.count);
}

SymbolTable::Block* SymbolTable::OpenBlock(size_t capacity) {
    static_assert(sizeof(Block) == BlockPool::kHeaderBytes);
    static_assert(kBlockSize == BlockPool::kStandardStorage);
    auto* block = new (BlockPool::Take(capacity)) Block{blocks_, capacity};
    blocks_ = block;
    return block;
}

size_t SymbolTable::NextSharedBlockSize() const {
    // The first block, then two of each size, doubling.
    return shared_blocks_ == 0 ? first_block_size_
                               : kSecondBlockSize << std::min<size_t>((shared_blocks_ - 1) / 2, 16);
}

bool SymbolTable::TakeEntriesFrom(Block* block) {
    const uint32_t number = index_.AddBlock(block->Data());
    if (number == Index::kMaxBlocks) {
        return false;
    }
    entries_ = block->Data() + block->capacity;
    entry_data_ = block->Data();
    entry_block_ = number;
    return true;
}

bool SymbolTable::OpenSharedBlock(size_t capacity) {
    Block* block = OpenBlock(capacity);
    if (!TakeEntriesFrom(block)) {
        return false;
    }
    shared_blocks_++;
    characters_ = block->Data();
    return true;
}

uint32_t SymbolTable::MakeRoom(size_t size, Room& room) {
    if (size > kBlockSize) {
        // Identifiers come from the shader's text, so any length can arrive. Such a name gets a
        // block of exactly its size, and the current blocks keep their free room.
        return PlaceApart(size, room);
    }
    if (shared_) {
        // A block that a longer name would not fit in is made as large as it needs, up to the
        // largest shared block (or the first block's size); a name that needs more opens a
        // standard block at once.
        size_t capacity = NextSharedBlockSize();
        const size_t largest =
            shared_blocks_ == 0 ? std::max(capacity, kLargestSharedBlock) : kLargestSharedBlock;
        if (capacity < size + sizeof(Entry)) {
            capacity = std::bit_ceil(size + sizeof(Entry));
        }
        if (capacity <= largest) {
            if (!OpenSharedBlock(capacity)) {
                return kNoRoom;
            }
            room.characters = characters_;
            characters_ += size;
            bytes_ += size;
            return TakeEntryRoom(size, room);
        }
        // The names outgrew the shared blocks. The rest of the current one takes entries first.
        shared_ = false;
        entries_floor_ = characters_;
        characters_ = nullptr;
        characters_end_ = nullptr;
    }
    if (size > static_cast<size_t>(characters_end_ - characters_)) {
        Block* block = OpenBlock(kBlockSize);
        characters_ = block->Data();
        characters_end_ = block->Data() + kBlockSize;
    }
    room.characters = characters_;
    characters_ += size;
    bytes_ += size;
    return TakeEntryRoom(size, room);
}

bool SymbolTable::OpenEntryBlock() {
    Block* block = OpenBlock(kBlockSize);
    if (!TakeEntriesFrom(block)) {
        return false;
    }
    entries_floor_ = block->Data();
    return true;
}

uint32_t SymbolTable::TakeEntryRoom(size_t size, Room& room) {
    bool opened = false;
    if (static_cast<size_t>(entries_ - (shared_ ? characters_ : entries_floor_)) < sizeof(Entry)) {
        if (!(shared_ ? OpenSharedBlock(std::min(NextSharedBlockSize(), kLargestSharedBlock))
                      : OpenEntryBlock())) {
            return kNoRoom;
        }
        opened = true;
    }
    const auto too_far = [&] {
        return !FitsDistance(DistanceOf(entries_ - sizeof(Entry), room.characters));
    };
    if (too_far()) [[unlikely]] {
        // The block of entries lies too far from the characters, as the rest of the last shared
        // block or an older block may: a new one is tried first, then the name goes
        // apart with its entry, and the characters just reserved are given back.
        if (!shared_ && !opened && !OpenEntryBlock()) {
            return kNoRoom;
        }
        if (too_far()) {
            characters_ -= size;
            bytes_ -= size;
            return PlaceApart(size, room);
        }
    }
    entries_ -= sizeof(Entry);
    bytes_ += sizeof(Entry);
    room.entry = reinterpret_cast<Entry*>(entries_);
    return ReferenceOf(entry_block_, entry_data_, room.entry);
}

uint32_t SymbolTable::PlaceApart(size_t size, Room& room) {
    Block* block = OpenBlock(sizeof(Entry) + size);
    const uint32_t number = index_.AddBlock(block->Data());
    if (number == Index::kMaxBlocks) {
        return kNoRoom;
    }
    bytes_ += sizeof(Entry) + size;
    room.entry = reinterpret_cast<Entry*>(block->Data());
    room.characters = block->Data() + sizeof(Entry);
    return ReferenceOf(number, block->Data(), room.entry);
}

Symbol SymbolTable::RegisterInternal(std::string_view name, uint32_t hash) {
    // Entries are all of a multiple of their alignment, and blocks start their room aligned, so
    // each entry taken from a block's end stays aligned.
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
    const size_t size = name.size() + 1;
    Room room;
    uint32_t reference;
    if (shared_ && size + sizeof(Entry) <= static_cast<size_t>(entries_ - characters_)) [[likely]] {
        room.characters = characters_;
        characters_ += size;
        entries_ -= sizeof(Entry);
        room.entry = reinterpret_cast<Entry*>(entries_);
        bytes_ += size + sizeof(Entry);
        reference = ReferenceOf(entry_block_, entry_data_, room.entry);
    } else {
        reference = MakeRoom(size, room);
        if (reference == kNoRoom) {
            return Symbol{};
        }
    }
    CopyCharacters(room.characters, name.data(), name.size());
    room.characters[name.size()] = '\0';
    const Entry* entry =
        new (room.entry) Entry{next_id_, generation_id_, static_cast<uint32_t>(name.size()),
                               static_cast<int32_t>(DistanceOf(room.entry, room.characters))};
    next_id_++;
    index_.Insert(reference, hash);
    const Symbol symbol(Symbol::InTable{}, entry);
    if (NameMap* names = ordered_names_.load(std::memory_order_relaxed)) {
        // Changing a table is for one thread alone, so the map made earlier is updated in place.
        names->Add(std::string_view(room.characters, name.size()), symbol);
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
    if (index_.HasSlots()) {
        for (size_t i = 0; i < index_.SlotCount(); i++) {
            if (index_.tags[i] != 0) {
                entries.push_back(index_.EntryOf(index_.references[i]));
            }
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->id < b->id; });
    auto names = std::make_unique<NameMap>();
    for (const Entry* entry : entries) {
        names->Add(std::string_view(entry->Characters(), entry->length),
                   Symbol(Symbol::InTable{}, entry));
    }
    NameMap* expected = nullptr;
    if (!ordered_names_.compare_exchange_strong(expected, names.get(), std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
        // Another thread made the same map first.
        return *expected;
    }
    return *names.release();
}

}  // namespace kest
