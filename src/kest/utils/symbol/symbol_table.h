// SymbolTable: interns the identifiers of one program and makes fresh names for generated code.

#ifndef SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_
#define SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/memory/bytes.h"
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
            on_each(symbol, empty ? RegisterInternal(symbol.NameView(), HashOf(symbol))
                                  : New(symbol.NameView()));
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

    // Characters of every name, in a list of blocks from the BlockPool: the first ones small
    // (four of 1 KiB, then 4 KiB, doubling), the later ones standard ones. A name that does not fit
    // in the rest of the current block starts a new block; a name longer than a block gets a block
    // of its own. The entries of the symbols (ids, generations, lengths and where the characters
    // are) fill a small block from its end while the characters fill it from the front, so that the
    // few dozen names of a small shader take one or two small blocks in all; once the blocks are
    // standard ones, the entries go into a second such list, so that the characters of the names
    // stay packed one after another.
    struct NameStorage {
        struct Block {
            Block* next;
            /// The characters the block has room for.
            uint32_t capacity;
            /// Whether the block came from the BlockPool (one for a long name did not).
            bool pooled;
            // The characters follow.
            char* Data() { return reinterpret_cast<char*>(this + 1); }
        };
        static constexpr size_t kBlockSize = 64 * 1024;
        static constexpr size_t kFirstBlockSize = 1024;

        NameStorage() = default;
        NameStorage(NameStorage&& other);
        NameStorage& operator=(NameStorage&& other);
        ~NameStorage();

        /// Room for `size` characters, or null when the storage is inconsistent. In a small block
        /// the room for the name's entry is kept after them.
        char* Reserve(size_t size) {
            if (current != nullptr && offset <= end && end <= capacity &&
                size + room_for_entry <= end - offset) [[likely]] {
                bytes += size;
                char* result = current->Data() + offset;
                offset += size;
                return result;
            }
            return ReserveInNewBlock(size);
        }
        /// Reserve, for a name that the current block has no room for (or no current block).
        char* ReserveInNewBlock(size_t size);
        /// Room for an entry at the end of the current block when it is a small one with that
        /// room left after its characters, else null.
        char* ReserveEntryAtEnd() {
            if (current != nullptr && room_for_entry != 0 && offset <= end && end <= capacity &&
                room_for_entry <= end - offset) {
                end -= room_for_entry;
                bytes += room_for_entry;
                return current->Data() + end;
            }
            return nullptr;
        }
        /// When nothing is stored yet, sizes the first block for `size` characters.
        void Prepare(size_t size);
        void Release();

        Block* first = nullptr;
        Block* current = nullptr;
        /// The characters used and available in the current block; the entries at its end start
        /// at `end`.
        size_t offset = 0;
        size_t end = 0;
        size_t capacity = 0;
        /// The room an entry takes at the end of the current block: none in a standard block.
        size_t room_for_entry = 0;
        /// The room of the next block while blocks are still small.
        size_t next_small_capacity = kFirstBlockSize;
        /// The blocks of kFirstBlockSize opened so far, up to kFirstSizeBlocks.
        size_t first_size_blocks = 0;
        /// The blocks of the first size opened before the sizes double: a small shader's names
        /// and entries then end within 1 KiB of what they take.
        static constexpr size_t kFirstSizeBlocks = 4;
        /// The characters (and entries) reserved in all.
        size_t bytes = 0;
    };

    /// Every entry of the table (those of a wrapped table included), found by name: open
    /// addressing over a power of two of slots, each entry in the first free slot from the one
    /// that the top bits of its hash pick. The first 128 slots take up to 112 names, those of all
    /// but the largest shaders, so that the index of a small shader grows at most once on its
    /// way; larger indexes are kept at most half full. Only lookups read it, so its order is of
    /// no account.
    struct Index {
        Index() = default;
        Index(Index&& other);
        Index& operator=(Index&& other);
        ~Index();

        /// The entry named `name`, whose hash is `hash`, or null.
        [[gnu::always_inline]] const Entry* Find(std::string_view name, uint32_t hash) const {
            const size_t mask = (size_t{1} << (32 - shift)) - 1;
            // Without slots, `shift` is 32 and nothing is looked at.
            if (count == 0) {
                return nullptr;
            }
            for (size_t i = hash >> shift;; i = (i + 1) & mask) {
                const Entry* entry = slots[i];
                if (entry == nullptr) {
                    return nullptr;
                }
                if (entry->hash == hash && entry->length == name.size() &&
                    SameBytes(entry->characters, name.data(), name.size())) {
                    return entry;
                }
            }
        }
        /// Files `entry`, whose name is not filed yet.
        void Insert(const Entry* entry);
        /// Makes room for `count` entries in all.
        void Reserve(size_t count);
        /// A copy of `other`'s slots.
        void CopyFrom(const Index& other);

        /// Null while there are no slots.
        const Entry** slots = nullptr;
        size_t count = 0;
        /// The slot count is 1 << (32 - shift); 32 while there are no slots.
        uint32_t shift = 32;
    };

    /// The hash that the index files `name` by. Defined where the table uses it, and only there.
    [[gnu::always_inline]] static inline uint32_t HashOf(std::string_view name);
    static uint32_t HashOf(Symbol symbol) { return symbol.entry_->hash; }

    Symbol RegisterInternal(std::string_view name, uint32_t hash);

    /// Makes room for the names of `from`.
    void PrepareFor(const SymbolTable& from);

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
    NameStorage name_storage_;
    NameStorage entry_storage_;
};

/// The generation of `table`, for KEST_ASSERT_GENERATION_IDS_EQUAL.
inline GenerationID GenerationIDOf(const SymbolTable& table) {
    return table.Generation();
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_SYMBOL_TABLE_H_
