// The cold no-match report of Switch, raised as an internal compiler error at the Switch.

#include "kest/utils/casting/castable.h"

#include "kest/utils/ice/ice.h"

namespace kest::detail {

void ReportUnhandledSwitchCase(const SwitchMustMatchCase& site, const ClassInfo* record) {
    // Raised at the Switch, as KEST_UNIMPLEMENTED there would be.
    InternalCompilerError(site.file, site.line)
        << "KEST_UNIMPLEMENTED "
        << "unhandled case in Switch(): " << (record != nullptr ? record->name : "<null>");
}

}  // namespace kest::detail
