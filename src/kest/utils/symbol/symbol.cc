// The report of a comparison between symbols of two different programs.

#include "kest/utils/symbol/symbol.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

void Symbol::ReportGenerationMismatch(const Symbol& other) const {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, other.generation_id_);
}

const char* Symbol::StoreOutsideTable(std::string_view name) {
    // Only symbols made without a table come here, a handful in all; the nodes of the set keep
    // each copy in place for the rest of the process.
    static std::mutex mutex;
    static std::unordered_set<std::string>* const names = new std::unordered_set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    return names->emplace(name).first->c_str();
}

StringStream& operator<<(StringStream& out, const Symbol& symbol) {
    return out << "$" << symbol.Id();
}

}  // namespace kest
