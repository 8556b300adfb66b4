// The cold reports of the casts: Switch's no-match case and a class record out of reach.

#include "kest/utils/casting/castable.h"

#include "kest/utils/ice/ice.h"

namespace kest::detail {

void ReportUnhandledSwitchCase(const SwitchMustMatchCase& site, const ClassInfo* record) {
    // Raised at the Switch, as KEST_UNIMPLEMENTED there would be.
    InternalCompilerError(site.file, site.line)
        << "KEST_UNIMPLEMENTED "
        << "unhandled case in Switch(): " << (record != nullptr ? record->name : "<null>");
}

int32_t CheckedRecordOffset(const ClassInfo& record) {
    const intptr_t distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(&record) - RecordAnchor());
    if (!RecordDistanceFits(distance)) {
        KEST_ICE << "the class record of " << record.name
                 << " lies too far from the record of CastableBase to be kept as an offset";
        return kNoRecordOffset;
    }
    return RecordOffset(record);
}

}  // namespace kest::detail
