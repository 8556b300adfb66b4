// Symbol: an identifier interned in a SymbolTable, compared and hashed by id.

#ifndef SRC_KEST_UTILS_SYMBOL_SYMBOL_H_
#define SRC_KEST_UTILS_SYMBOL_SYMBOL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "kest/utils/symbol/generation_id.h"

namespace kest {

class StringStream;

namespace symbol_detail {

/// Where a symbol's name is: its characters (terminated, for callers that need a C string) and
/// their count, so that a name may hold any character, NUL included.
struct NameRecord {
    uint32_t length;
    const char* characters;
};

/// The name of the invalid symbol and of symbols made with an empty one.
inline constexpr NameRecord kEmptyName{0, ""};

}  // namespace symbol_detail

/// An identifier interned in a SymbolTable. Symbols compare and hash by id alone; their name
/// refers to the table's storage and is usable only while the table lives. Comparing symbols of
/// two different programs is an internal compiler error (the ids are compared anyway).
class Symbol {
  public:
    static constexpr uint32_t kInvalidId = 0xFFFFFFFF;

    /// The invalid symbol.
    Symbol() = default;

    /// A symbol made outside any table. An invalid `id` gives the invalid symbol, whatever the
    /// other arguments. The name is copied once into a store of the process that is never freed
    /// (equal names share their copy), so that this stays safe for any view; tables make their
    /// symbols without it.
    Symbol(uint32_t id, GenerationID generation_id, std::string_view name)
        : id_(id),
          generation_id_(id != kInvalidId ? generation_id : GenerationID{}),
          name_(id != kInvalidId ? StoreOutsideTable(name) : &symbol_detail::kEmptyName) {}

    bool IsValid() const { return id_ != kInvalidId; }
    explicit operator bool() const { return IsValid(); }

    /// The id, unique within the symbol's table.
    uint32_t Id() const { return id_; }

    /// The generation of the table that made the symbol; invalid for the invalid symbol.
    GenerationID Generation() const { return generation_id_; }

    /// The name, viewed in the table's storage.
    std::string_view NameView() const { return std::string_view(name_->characters, name_->length); }

    /// The name, copied.
    std::string Name() const { return std::string(NameView()); }

    bool operator==(const Symbol& other) const {
        CheckGenerations(other);
        return id_ == other.id_;
    }
    bool operator!=(const Symbol& other) const {
        CheckGenerations(other);
        return id_ != other.id_;
    }
    bool operator<(const Symbol& other) const {
        CheckGenerations(other);
        return id_ < other.id_;
    }

    /// The hash of a symbol used as a key: its id.
    uint64_t HashCode() const { return id_; }

  private:
    friend class SymbolTable;

    using NameRecord = symbol_detail::NameRecord;

    /// The symbol of a table: `name` is the table's own record of the name.
    struct InTable {};
    Symbol(InTable, uint32_t id, GenerationID generation_id, const NameRecord* name)
        : id_(id),
          generation_id_(id != kInvalidId ? generation_id : GenerationID{}),
          name_(id != kInvalidId ? name : &symbol_detail::kEmptyName) {}

    static const NameRecord* StoreOutsideTable(std::string_view name);

    void CheckGenerations(const Symbol& other) const {
        if (generation_id_ != other.generation_id_) [[unlikely]] {
            ReportGenerationMismatch(other);
        }
    }
    void ReportGenerationMismatch(const Symbol& other) const;

    // The name is reached through one pointer to its record rather than held as a view: that
    // makes a symbol 16 bytes rather than 24, and every syntax identifier holds one.
    uint32_t id_ = kInvalidId;
    GenerationID generation_id_;
    const NameRecord* name_ = &symbol_detail::kEmptyName;
};

static_assert(sizeof(Symbol) == 16, "a symbol is an id, a generation and a name record pointer");

/// The generation of `symbol`, for KEST_ASSERT_GENERATION_IDS_EQUAL.
inline GenerationID GenerationIDOf(const Symbol& symbol) {
    return symbol.Generation();
}

/// Writes "$" and the symbol's id, for debugging.
StringStream& operator<<(StringStream& out, const Symbol& symbol);

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_SYMBOL_H_
