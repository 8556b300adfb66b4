// Symbol: an identifier interned in a SymbolTable, compared and hashed by id.

#ifndef SRC_KEST_UTILS_SYMBOL_SYMBOL_H_
#define SRC_KEST_UTILS_SYMBOL_SYMBOL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "kest/utils/memory/packed_distance.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest {

class StringStream;

namespace symbol_detail {

/// What a symbol is: its id, the generation of its table, and its name's characters
/// (terminated, for callers that need a C string) with their count, so that a name may hold any
/// character, NUL included. A table keeps the characters near the entry, so the entry holds their
/// distance from it rather than their address; the entries of symbols kept outside any table
/// have the address of their characters right after them instead, and are FarEntries.
struct alignas(8) Entry {
    /// `characters` of an entry whose characters' address follows it.
    static constexpr int32_t kFar = INT32_MIN;
    /// How `characters` holds the distance, in bytes.
    using Distance = PackedDistance<1>;

    uint32_t id;
    GenerationID generation;
    uint32_t length;
    /// Where the characters are, in bytes from the entry's first byte, or kFar.
    int32_t characters;

    const char* Characters() const;
    /// Characters, for an entry of a table. The characters lie in another block than the entry
    /// once the names outgrow the shared blocks, so their address is computed on integers.
    const char* CharactersInTable() const { return Distance::Apply<const char>(this, characters); }
};

static_assert(sizeof(Entry) == 16, "an entry is four 4-byte fields");

/// An entry and the address of its characters.
struct FarEntry {
    Entry entry;
    const char* characters;
};

inline const char* Entry::Characters() const {
    if (characters == kFar) [[unlikely]] {
        return reinterpret_cast<const FarEntry*>(this)->characters;
    }
    return CharactersInTable();
}

/// The invalid symbol.
inline constexpr FarEntry kInvalid{{0xFFFFFFFF, GenerationID{}, 0, Entry::kFar}, ""};
inline constexpr const Entry& kInvalidEntry = kInvalid.entry;

/// For holders that keep a symbol in fewer bytes than a Symbol (see ast::NodeSymbol): the entry
/// a symbol points at, and the symbol of an entry that one gave.
struct EntryAccess;

}  // namespace symbol_detail

/// An identifier interned in a SymbolTable. Symbols compare and hash by id alone; their name
/// refers to the table's storage and is usable only while the table lives. Comparing symbols of
/// two different programs is an internal compiler error (the ids are compared anyway).
class Symbol {
  public:
    static constexpr uint32_t kInvalidId = symbol_detail::kInvalidEntry.id;

    /// The invalid symbol.
    Symbol() = default;

    /// A symbol made outside any table. An invalid `id` gives the invalid symbol, whatever the
    /// other arguments. The symbol and its name are copied once into a store of the process that
    /// is never freed (equal names share their copy), so that this stays safe for any view;
    /// tables make their symbols without it.
    Symbol(uint32_t id, GenerationID generation_id, std::string_view name)
        : entry_(id != kInvalidId ? StoreOutsideTable(id, generation_id, name)
                                  : &symbol_detail::kInvalidEntry) {}

    bool IsValid() const { return entry_->id != kInvalidId; }
    explicit operator bool() const { return IsValid(); }

    /// The id, unique within the symbol's table.
    uint32_t Id() const { return entry_->id; }

    /// The generation of the table that made the symbol; invalid for the invalid symbol.
    GenerationID Generation() const { return entry_->generation; }

    /// The name, viewed in the table's storage.
    std::string_view NameView() const {
        return std::string_view(entry_->Characters(), entry_->length);
    }

    /// The name, copied.
    std::string Name() const { return std::string(NameView()); }

    bool operator==(const Symbol& other) const {
        if (entry_ == other.entry_) {
            return true;
        }
        CheckGenerations(other);
        return entry_->id == other.entry_->id;
    }
    bool operator!=(const Symbol& other) const { return !(*this == other); }
    bool operator<(const Symbol& other) const {
        CheckGenerations(other);
        return entry_->id < other.entry_->id;
    }

    /// The hash of a symbol used as a key: its id.
    uint64_t HashCode() const { return entry_->id; }

  private:
    friend class SymbolTable;
    friend struct symbol_detail::EntryAccess;

    using Entry = symbol_detail::Entry;

    /// The symbol of `entry`: a table's own, which never holds the invalid id, or one that
    /// EntryAccess::Of gave.
    struct InTable {};
    Symbol(InTable, const Entry* entry) : entry_(entry) {}

    static const Entry* StoreOutsideTable(uint32_t id,
                                          GenerationID generation_id,
                                          std::string_view name);

    void CheckGenerations(const Symbol& other) const {
        if (entry_->generation != other.entry_->generation) [[unlikely]] {
            ReportGenerationMismatch(other);
        }
    }
    void ReportGenerationMismatch(const Symbol& other_symbol) const;

    // A symbol is one pointer to its entry, in the table that made it: every syntax identifier
    // holds one.
    const Entry* entry_ = &symbol_detail::kInvalidEntry;
};

static_assert(sizeof(Symbol) == 8, "a symbol is a pointer to its entry");

namespace symbol_detail {

struct EntryAccess {
    static const Entry* Of(const Symbol& symbol) { return symbol.entry_; }
    /// The symbol whose entry is `entry`, which Of gave.
    static Symbol SymbolOf(const Entry* entry) { return Symbol(Symbol::InTable{}, entry); }
};

}  // namespace symbol_detail

/// The generation of `symbol`, for KEST_ASSERT_GENERATION_IDS_EQUAL.
inline GenerationID GenerationIDOf(const Symbol& symbol) {
    return symbol.Generation();
}

/// Writes "$" and the symbol's id, for debugging.
StringStream& operator<<(StringStream& out, const Symbol& symbol);

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_SYMBOL_H_
