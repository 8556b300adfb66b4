// SpirvFriendlyNames: the names SPIRV-Tools gives a module's ids after their types, and what
// giving them costs it, found in one pass over the words.

#ifndef SRC_VORN_NATIVE_SPIRV_FRIENDLY_NAMES_H_
#define SRC_VORN_NATIVE_SPIRV_FRIENDLY_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vorn::native {

/// SPIRV-Tools names every id of a module, for its messages and disassemblies, after its type
/// ("_arr_float_uint_1") or its debug name. A name already taken gets the first free of the
/// numbered names "NAME_0", "NAME_1", … tried one by one, so the k-th of k equal names costs it k
/// tries: many equal types make the naming quadratic, and names that hold their operands' names
/// grow with the nest, up to doubling per type. It names the whole module for a single message.
///
/// This names the ids as SPIRV-Tools does, with the free numbered name of each base found from
/// where the last search for it ended, and counts what SPIRV-Tools' own naming would cost: the
/// characters it builds, the names it tries, and the characters the names add to a disassembly.
/// It stops once that passes the budget, so its own work stays within a constant of the words
/// and the budget.
class SpirvFriendlyNames {
  public:
    SpirvFriendlyNames(const uint32_t* words, size_t word_count, uint64_t budget);

    /// Whether SPIRV-Tools' naming of these words costs no more than the budget.
    bool WithinBudget() const { return cost_ <= budget_; }
    /// The cost counted, in characters (a tried name counts its length and a fixed overhead);
    /// past the budget, only that it passed it.
    uint64_t Cost() const { return cost_; }
    /// The header's id bound.
    uint32_t Bound() const { return bound_; }
    /// The first id of an instruction at or past the header's bound, or 0 when there is none (or
    /// none before this stopped). The validator refuses such a module; ids that it does not
    /// bound can be chosen to share buckets of its hash tables, which hash an id as itself.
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

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SPIRV_FRIENDLY_NAMES_H_
