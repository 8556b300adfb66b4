// IsConcreteScalar: the resolver's quick test for the types that never materialise.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_CONCRETE_SCALAR_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_CONCRETE_SCALAR_H_

#include <cstdint>

#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/u32.h"
#include "kest/utils/casting/castable.h"

namespace kest::wgsl::resolver {

/// Whether `type`, not null, is a concrete scalar: the type of most operands and parameters,
/// told by comparisons of class records before the longer tests of composites.
inline bool IsConcreteScalar(const core::type::Type* type) {
    const ClassInfo* record = &type->ClassRecord();
    // The record of every scalar class carries the bits of the scalar base's code; a composite,
    // the other half of what is asked about, is mostly turned away by their absence.
    constexpr uint64_t kScalarBits = ClassInfo::Of<core::type::Scalar>().hashcode;
    if ((record->full_hashcode & kScalarBits) != kScalarBits) {
        return false;
    }
    return record == &ClassInfo::Of<core::type::U32>() ||
           record == &ClassInfo::Of<core::type::I32>() ||
           record == &ClassInfo::Of<core::type::F32>() ||
           record == &ClassInfo::Of<core::type::Bool>() ||
           record == &ClassInfo::Of<core::type::F16>();
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_CONCRETE_SCALAR_H_
