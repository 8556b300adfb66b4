// BinaryOp, the binary operators, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_BINARY_OP_H_
#define SRC_KEST_LANG_CORE_BINARY_OP_H_

// kest::core::BinaryOp: the binary operators, printed as their symbols.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/binary_op_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_BINARY_OP_H_
