// The report of a comparison between symbols of two different programs.

#include "kest/utils/symbol/symbol.h"

#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

void Symbol::ReportGenerationMismatch(const Symbol& other) const {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, other.generation_id_);
}

StringStream& operator<<(StringStream& out, const Symbol& symbol) {
    return out << "$" << symbol.Id();
}

}  // namespace kest
