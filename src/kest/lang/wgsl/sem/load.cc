// Load: the report of a load from what is not a reference, and the destructor.

#include "kest/lang/wgsl/sem/load.h"

#include "kest/utils/ice/ice.h"

namespace kest::sem {

void Load::ReportNotAReference() {
    KEST_ICE << "KEST_ASSERT(ref->Type()->Is<core::type::Reference>())";
}

}  // namespace kest::sem
