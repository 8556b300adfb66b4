// UnaryOp, the unary operators, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_UNARY_OP_H_
#define SRC_KEST_LANG_CORE_UNARY_OP_H_

// kest::core::UnaryOp: the unary operators, printed as their symbols.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/unary_op_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_UNARY_OP_H_
