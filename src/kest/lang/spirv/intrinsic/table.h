// SpirvTable: the generated overload table of the SPIR-V dialect of the IR.

#ifndef SRC_KEST_LANG_SPIRV_INTRINSIC_TABLE_H_
#define SRC_KEST_LANG_SPIRV_INTRINSIC_TABLE_H_

#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::spirv::intrinsic {

/// The overloads of the SPIR-V dialect's builtin functions, generated from spirv.def, with the
/// builtin ranges indexed by kest::spirv::BuiltinFn. Constant: any number of threads may read it
/// at once.
extern const core::intrinsic::DialectTable SpirvTable;

}  // namespace kest::spirv::intrinsic

#endif  // SRC_KEST_LANG_SPIRV_INTRINSIC_TABLE_H_
