// The report of a comparison between symbols of two different programs.

#include "kest/utils/symbol/symbol.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

void Symbol::ReportGenerationMismatch(const Symbol& other) const {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, other.generation_id_);
}

const Symbol::NameRecord* Symbol::StoreOutsideTable(std::string_view name) {
    // Only symbols made without a table come here, a handful in all; the nodes of the map keep
    // each copy and its record in place for the rest of the process.
    if (name.size() > UINT32_MAX) [[unlikely]] {
        KEST_ICE << "a symbol name of " << name.size() << " characters";
        return &symbol_detail::kEmptyName;
    }
    static std::mutex mutex;
    static std::unordered_map<std::string, NameRecord>* const names =
        new std::unordered_map<std::string, NameRecord>;
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, added] = names->try_emplace(std::string(name));
    if (added) {
        it->second = NameRecord{static_cast<uint32_t>(it->first.size()), it->first.c_str()};
    }
    return &it->second;
}

StringStream& operator<<(StringStream& out, const Symbol& symbol) {
    return out << "$" << symbol.Id();
}

}  // namespace kest
