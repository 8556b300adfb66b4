// WgslTable: the generated overload table of WGSL builtins, operators and constructors.

#ifndef SRC_KEST_LANG_WGSL_INTRINSIC_TABLE_H_
#define SRC_KEST_LANG_WGSL_INTRINSIC_TABLE_H_

#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::wgsl::intrinsic {

/// Every builtin function, operator, value constructor and value conversion that a WGSL program
/// can call, generated from wgsl.def. Constant: any number of threads may read it at once.
extern const core::intrinsic::DialectTable WgslTable;

}  // namespace kest::wgsl::intrinsic

#endif  // SRC_KEST_LANG_WGSL_INTRINSIC_TABLE_H_
