// SymbolTable: interns the identifiers of one program and makes fresh names for generated code.

#ifndef SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_
#define SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/memory/bytes.h"
#include "kest/utils/memory/window_handle.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {

/// Interns the identifiers of one program, module or builder, and makes fresh names for
/// generated code. Names are copied once into blocks owned by the table; the symbols handed out
/// view them there.
class SymbolTable {
  public:
    explicit SymbolTable(GenerationID generation_id);
    ~SymbolTable();

    SymbolTable(SymbolTable&& other);
    SymbolTable& operator=(SymbolTable&& other);
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    /// A table that continues `inner`: the same generation, the same registered names and the
    /// same counters, so that names made later never clash with those of `inner`. The names of
    /// `inner` stay in its storage, so `inner` must outlive the new table.
    static SymbolTable Wrap(const SymbolTable& inner);

    /// The symbol of `name`, registered first when it is new.
    Symbol Register(std::string_view name);

    /// The symbol registered for `name`, or the invalid symbol. Registers nothing.
    Symbol Find(std::string_view name) const;

    /// A symbol whose name was not registered before: `prefix` itself when it is free, otherwise
    /// `prefix`, "_" and the next free number counted for that prefix. An empty prefix stands for
    /// "kest_symbol".
    Symbol New(std::string_view prefix = {});

    /// Sizes the first block of names for a program read from `source_bytes` of text. Does
    /// nothing once a name is stored.
    void ReserveForSource(size_t source_bytes);

    /// For every symbol of `from` (another table), in from's Foreach order, registers its name as
    /// New(name) would (a name taken here already gets a fresh variant) and calls
    /// `on_each(symbol_of_from, symbol_here)`. This is how a copy of a program takes over its
    /// symbols: room for all the names is made at once, and into an empty table every name goes
    /// without the probe New makes, since the names of one table differ. The ids, the names and
    /// the table's own Foreach order are those that New for each name in turn gives.
    template <typename CALLBACK>
    void RegisterAll(const SymbolTable& from, CALLBACK&& on_each) {
        const bool empty = index_.count == 0 && last_suffix_by_prefix_ == nullptr;
        PrepareFor(from);
        from.Foreach([&](Symbol symbol) {
            on_each(symbol, empty ? RegisterUnknown(symbol.NameView()) : New(symbol.NameView()));
        });
    }

    /// Calls `callback` with every registered symbol, in the slot order of a name map of the
    /// kind kest::Hashmap that received the names in the order of their registration (not the
    /// order of registration itself). `callback` must not register names in this table.
    template <typename CALLBACK>
    void Foreach(CALLBACK&& callback) const {
        for (auto entry : OrderedNames()) {
            callback(entry.value);
        }
    }

    /// The generation stamped into every symbol made here.
    GenerationID Generation() const { return generation_id_; }

  private:
    using Entry = symbol_detail::Entry;
    /// The map whose slot order Foreach gives.
    using NameMap = Hashmap<std::string_view, Symbol, 0>;

    // Characters and entries of every name, in blocks from the BlockPool. While the blocks are
    // small, the characters of the names fill a block from its front and their entries (ids,
    // generations, lengths and where the characters are) fill it from its end, so that the few
    // dozen names of a small shader take a block or two sized for them: the first one sized from
    // the program's text when the reader tells it (see ReserveForSource) or from the table a copy
    // is made of, the next ones small and growing. Once the names outgrow the small blocks, the
    // characters go to standard blocks, packed one after another, and the entries to standard
    // blocks of their own, which allocators keep near the others of their size. A name that does
    // not fit in the rest of the current block starts a new block; a name longer than a standard
    // block gets a block of its own, its entry first. So the characters of every entry lie within
    // reach of a distance from it (see Entry).
    struct Block {
        Block* next;
        /// The bytes of storage after the header.
        size_t capacity;
        char* Data() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr size_t kBlockSize = 64 * 1024;
    /// The largest block that characters and entries share.
    static constexpr size_t kLargestSharedBlock = 32 * 1024;
    /// The first block, when nothing tells the table how many names will come.
    static constexpr size_t kFirstBlockSize = 512;
    /// The block after the first one; the blocks of each size come twice, then the size doubles.
    static constexpr size_t kSecondBlockSize = 256;

    /// Every entry of the table (those of a wrapped table included), found by name: open
    /// addressing over a power of two of slots, each entry in the first free slot from the one
    /// that the top bits of its hash pick. A slot is a byte of the hash's low bits, which tells
    /// most other names apart without looking at their entries (0 marks a free slot), and four
    /// bytes that find the entry: the number of its block and where in that block it lies. The
    /// first 64 slots take up to 56 names and the next 128 up to 112, those of all but the
    /// largest shaders, so that the index of a small shader grows at most once on its way;
    /// larger indexes are kept at most half full. Only lookups read it, so its order is of no
    /// account.
    struct Index {
        /// A slot's reference: the number of the entry's block, and where in that block the
        /// entry lies in units of 8 bytes, in the 13 bits that a standard block's offsets take.
        using Reference = WindowHandle<uint32_t, 13, alignof(Entry)>;
        static_assert(Reference::kWindowBytes == kBlockSize);
        /// The most blocks that the references can tell apart.
        static constexpr size_t kMaxBlocks = Reference::kMaxWindows;

        Index() = default;
        Index(Index&& other);
        Index& operator=(Index&& other);
        ~Index();

        /// A tag has its high bit set; a free slot's is 0.
        static uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(hash | 0x80); }

        const Entry* EntryOf(uint32_t reference) const {
            return reinterpret_cast<const Entry*>(blocks[Reference::Window(reference)] +
                                                  Reference::Offset(reference));
        }

        /// The entry named `name`, whose hash is `hash`, or null.
        [[gnu::always_inline]] const Entry* Find(std::string_view name, uint32_t hash) const {
            const uint8_t tag = TagOf(hash);
            // Without slots, `tags` is one free slot that every hash picks.
            for (size_t i = size_t{hash} >> shift;; i = (i + 1) & mask) {
                const uint8_t slot_tag = tags[i];
                if (slot_tag == tag) [[likely]] {
                    const Entry* entry = EntryOf(references[i]);
                    if (entry->length == name.size() &&
                        SameBytes(entry->CharactersInTable(), name.data(), name.size()))
                        [[likely]] {
                        return entry;
                    }
                } else if (slot_tag == 0) {
                    return nullptr;
                }
            }
        }
        /// Files the entry of `reference`, whose name (hashed to `hash`) is not filed yet.
        void Insert(uint32_t reference, uint32_t hash);
        /// Makes room for `count` entries in all.
        void Reserve(size_t count);
        /// A copy of `other`'s slots and blocks.
        void CopyFrom(const Index& other);
        /// Numbers the block whose storage starts at `data` for the references, or gives
        /// kMaxBlocks when there are too many.
        uint32_t AddBlock(const char* data);
        size_t SlotCount() const { return mask + 1; }
        bool HasSlots() const { return tags != kNoSlots; }
        void FreeSlots();

        /// The one free slot of an index without slots.
        static inline uint8_t kNoSlots[1] = {};

        /// The tags of the slots, then their references, in one allocation (kNoSlots while there
        /// are no slots).
        uint8_t* tags = kNoSlots;
        uint32_t* references = nullptr;
        size_t count = 0;
        /// The slot count less one (0 without slots), and 32 less its bits: the top bits of a
        /// hash pick its first slot.
        size_t mask = 0;
        uint32_t shift = 32;
        /// The storage of every block that holds entries, by number; the blocks of a wrapped
        /// table come first.
        std::vector<const char*> blocks;
    };

    /// The hash that the index files `name` by. Defined where the table uses it, and only there.
    [[gnu::always_inline]] static inline uint32_t HashOf(std::string_view name);

    Symbol RegisterInternal(std::string_view name, uint32_t hash);
    /// Registers `name`, which is not registered yet.
    Symbol RegisterUnknown(std::string_view name);

    /// Where RegisterInternal puts a name and its entry.
    struct Room {
        char* characters;
        Entry* entry;
    };
    /// Room for `size` characters and their entry, for RegisterInternal when the current shared
    /// block has none; gives the entry's reference, or kNoRoom.
    uint32_t MakeRoom(size_t size, Room& room);
    /// Room for the entry of `room.characters` among the entries; gives the reference, or
    /// kNoRoom.
    uint32_t TakeEntryRoom(size_t size, Room& room);
    /// Room for an entry and `size` characters after it in a block of their own; gives the
    /// reference, or kNoRoom.
    uint32_t PlaceApart(size_t size, Room& room);
    /// Moves the blocks of `other` to this table, which has none.
    void TakeBlocksOf(SymbolTable& other);
    /// A new block of `capacity` bytes, put in the list of blocks.
    Block* OpenBlock(size_t capacity);
    /// Numbers `block` for the references and makes its end the room that entries are taken
    /// from; false when the blocks are exhausted.
    bool TakeEntriesFrom(Block* block);
    /// Opens a standard block for entries alone and makes it the current one; false when the
    /// blocks are exhausted.
    bool OpenEntryBlock();
    /// The size of the next shared block.
    size_t NextSharedBlockSize() const;
    /// Opens a shared block of `capacity` bytes and makes it the current one; false when the
    /// blocks are exhausted.
    bool OpenSharedBlock(size_t capacity);
    /// The reference of `entry`, which lies in the block numbered `block` whose storage starts at
    /// `data`.
    static uint32_t ReferenceOf(uint32_t block, const char* data, const Entry* entry) {
        return Index::Reference::Make(
            block, static_cast<uintptr_t>(reinterpret_cast<const char*>(entry) - data));
    }
    static constexpr uint32_t kNoRoom = UINT32_MAX;
    void ReleaseBlocks();

    /// Makes room for the names of `from`.
    void PrepareFor(const SymbolTable& from);
    /// Sizes the first block for `bytes` of characters and entries.
    void SizeFirstBlock(size_t bytes);

    /// The name map of Foreach, made at the first call from the entries in the order of their
    /// ids (which is the order of registration) and kept up to date from then on.
    const NameMap& OrderedNames() const;

    uint32_t next_id_ = 1;
    Index index_;
    /// Null until OrderedNames makes it. Made at most once, also when several threads read a
    /// table that none of them changes.
    mutable std::atomic<NameMap*> ordered_names_ = nullptr;
    /// The last number New added to each prefix; null until New first adds one, which the tables
    /// of most programs never do (a map starts with a heap block of slots).
    std::unique_ptr<Hashmap<std::string, uint64_t, 0>> last_suffix_by_prefix_;
    GenerationID generation_id_;

    /// Every block of this table.
    Block* blocks_ = nullptr;
    /// The room for characters: from `characters_` to `characters_end_`. While characters and
    /// entries share a block, `characters_end_` is null and the room ends at `entries_`.
    char* characters_ = nullptr;
    char* characters_end_ = nullptr;
    /// The room for entries, taken from its end: from `entries_floor_` (`characters_` while
    /// the block is shared) to `entries_`, in the block numbered `entry_block_` whose storage
    /// starts at `entry_data_`.
    char* entries_floor_ = nullptr;
    char* entries_ = nullptr;
    const char* entry_data_ = nullptr;
    uint32_t entry_block_ = 0;
    /// Whether characters and entries share the current block.
    bool shared_ = true;
    /// The shared blocks opened so far, and the size of the first one.
    size_t shared_blocks_ = 0;
    size_t first_block_size_ = kFirstBlockSize;
    /// The bytes of characters and entries taken in all.
    size_t bytes_ = 0;
};

/// The generation of `table`, for KEST_ASSERT_GENERATION_IDS_EQUAL.
inline GenerationID GenerationIDOf(const SymbolTable& table) {
    return table.Generation();
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_
