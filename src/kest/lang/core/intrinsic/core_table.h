// CoreTable: the generated overload table of the core dialect of the IR.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_CORE_TABLE_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_CORE_TABLE_H_

#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::core::intrinsic {

/// The overloads of the core builtin functions, operators, value constructors and conversions,
/// generated from core.def: the WGSL dialect's, without workgroupUniformLoad, with the builtin
/// ranges indexed by kest::core::BuiltinFn. Constant: any number of threads may read it at once.
extern const DialectTable CoreTable;

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_CORE_TABLE_H_
