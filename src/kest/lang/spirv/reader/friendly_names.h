// FriendlyNames: the names SPIRV-Tools gives a module's ids after their types and what giving
// them costs it, found in one pass over the words; the budget past which the validator sees a copy
// of the module whose ids are named by number, and that copy.

#ifndef SRC_KEST_LANG_SPIRV_READER_FRIENDLY_NAMES_H_
#define SRC_KEST_LANG_SPIRV_READER_FRIENDLY_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kest::spirv::reader {

/// SPIRV-Tools names every id of a module, for its messages and disassemblies, after its type
/// ("_arr_float_uint_1") or its debug name. A name already taken gets the first free of the
/// numbered names "NAME_0", "NAME_1", … tried one by one, so the k-th of k equal names costs it k
/// tries: many equal types make the naming quadratic, and names that hold their operands' names
/// grow with the nest, up to doubling per type. It names the whole module for a single message.
///
/// This names the ids as SPIRV-Tools does, with the free numbered name of each base found from
/// where the last search for it ended, and counts what SPIRV-Tools' own naming would cost: the
/// characters it builds, the names it tries, and the characters the names add to a disassembly.
/// It stops naming once that passes the budget, so its own work stays within a constant of the
/// words and the budget; it still reads every instruction for ids past the bound.
class FriendlyNames {
  public:
    FriendlyNames(const uint32_t* words, size_t word_count, uint64_t budget);

    /// Whether SPIRV-Tools' naming of these words costs no more than the budget.
    bool WithinBudget() const { return cost_ <= budget_; }
    /// The cost counted, in characters (a tried name counts its length and a fixed overhead);
    /// past the budget, only that it passed it.
    uint64_t Cost() const { return cost_; }
    /// The header's id bound.
    uint32_t Bound() const { return bound_; }
    /// The first id of an instruction at or past the header's bound, or 0 when there is none
    /// among the instructions that parse. The validator refuses such a module; ids that it does
    /// not bound can be chosen to share buckets of its hash tables, which hash an id as itself.
    uint32_t FirstIdPastBound() const { return first_id_past_bound_; }
    /// The name SPIRV-Tools gives the id, or null when this stopped before naming it or the module
    /// never names it.
    const std::string* NameOf(uint32_t id) const;

  private:
    /// What the pass knows of an id: its name once it has one, and how often operands name it.
    struct Id {
        std::string name;
        bool named = false;
        uint64_t references = 0;
    };
    /// Ids come from the module: a hash of the id alone would let chosen ids share a bucket.
    struct IdHash {
        size_t operator()(uint32_t id) const;
    };
    struct Parser;

    void SaveName(uint32_t id, const std::string& suggested);
    std::string NameForId(uint32_t id);
    void Count(uint64_t characters);

    uint64_t budget_;
    uint64_t cost_ = 0;
    uint32_t bound_ = 0;
    uint32_t first_id_past_bound_ = 0;
    std::unordered_map<uint32_t, Id, IdHash> ids_;
    /// Every name given, and for each base that has been taken, the numbered name to try next.
    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, uint32_t> next_index_;
};

// SPIRV-Tools names ids at about 5 ns a character counted. The validator's messages on a module
// whose naming would cost more than kFriendlyNameCharactersPerWord characters a word, plus
// kFriendlyNameCharacters, are those on a copy whose ids are named by number (NumberNamed). The
// SPIR-V of the project's corpora costs at most 26 characters a word and 23,000 in all; 1,000
// glslang functions with locals of equal names (1.4 MB) cost 1,042 a word, two seconds of
// SPIRV-Tools' time, and 4,096 equal arrays 44,000 a word.
inline constexpr uint64_t kFriendlyNameCharactersPerWord = 256;
inline constexpr uint64_t kFriendlyNameCharacters = uint64_t{1} << 25;

/// The naming budget of a module of `word_count` words, in characters.
inline uint64_t FriendlyNameBudget(size_t word_count) {
    return kFriendlyNameCharactersPerWord * word_count + kFriendlyNameCharacters;
}

/// With ids at or past the bound, the validator's own tables can be made slow: a module larger
/// than this, with such an id, is refused without them.
inline constexpr size_t kModuleWordsWithIdsPastBound = size_t{1} << 14;

/// The text refusing a module for an id at or past its bound: "id N is not less than the module's
/// id bound B".
std::string IdPastBoundText(uint32_t id, uint32_t bound);

/// A module with an OpName before its own debug names for every id below the bound that
/// SPIRV-Tools would name after something else than its number (a type, a constant, a built-in,
/// a debug name, also of an id no instruction defines), each named by its number. The first name of
/// an id wins, so the rest of the naming finds every id named and tries nothing. Debug names do not
/// take part in validation: the verdict is the module's.
struct NumberNamedModule {
    std::vector<uint32_t> words;
    /// The 1-based index of the first inserted instruction, and how many there are.
    size_t first_inserted = 0;
    size_t inserted = 0;
    /// The header's bound, and the first id of an instruction at or past it, or 0 when there is
    /// none among the instructions that parse (as FriendlyNames::FirstIdPastBound).
    uint32_t bound = 0;
    uint32_t first_id_past_bound = 0;

    /// The index in the module of an instruction that the validator names by its index here; an
    /// inserted one stands for the instruction it was inserted before.
    size_t OriginalIndex(size_t index) const {
        if (index < first_inserted) {
            return index;
        }
        return index < first_inserted + inserted ? first_inserted : index - inserted;
    }
};

/// The module of `words` with its ids named by number, found in one pass over the words. Ids at
/// or past the header's bound are not named; a bound past kMaxIdBound, which the validator
/// refuses before it names anything, leaves the words as they are.
NumberNamedModule NumberNamed(const uint32_t* words, size_t word_count);

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_FRIENDLY_NAMES_H_
