// The report of a comparison between symbols of two different programs.

#include "kest/utils/symbol/symbol.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

void Symbol::ReportGenerationMismatch(const Symbol& other_symbol) const {
    // Named as the fields of a symbol were, which the report's text shows.
    const GenerationID generation_id_ = entry_->generation;
    const struct { GenerationID generation_id_; } other{other_symbol.entry_->generation};
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, other.generation_id_);
}

const Symbol::Entry* Symbol::StoreOutsideTable(uint32_t id,
                                               GenerationID generation_id,
                                               std::string_view name) {
    if (name.size() > UINT32_MAX) [[unlikely]] {
        KEST_ICE << "a symbol name of " << name.size() << " characters";
        return &symbol_detail::kInvalidEntry;
    }
    // Only symbols made without a table come here, a handful in all; the nodes of the set and of
    // the map keep each copy and each entry in place for the rest of the process.
    struct Key {
        uint32_t id;
        uint32_t generation;
        const char* characters;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<const char*>{}(key.characters) ^ (size_t{key.id} << 32) ^
                   key.generation;
        }
    };
    static std::mutex mutex;
    static std::unordered_set<std::string>* const names = new std::unordered_set<std::string>;
    static std::unordered_map<Key, symbol_detail::FarEntry, KeyHash>* const entries =
        new std::unordered_map<Key, symbol_detail::FarEntry, KeyHash>;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string& stored = *names->emplace(name).first;
    const Key key{id, generation_id.Value(), stored.c_str()};
    auto [it, added] = entries->try_emplace(key);
    if (added) {
        it->second = symbol_detail::FarEntry{
            Entry{id, generation_id, static_cast<uint32_t>(stored.size()), Entry::kFar},
            stored.c_str()};
    }
    return &it->second.entry;
}

StringStream& operator<<(StringStream& out, const Symbol& symbol) {
    return out << "$" << symbol.Id();
}

}  // namespace kest
