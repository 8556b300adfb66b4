// BuiltinFn, the core builtin functions and their classification, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_BUILTIN_FN_H_
#define SRC_KEST_LANG_CORE_BUILTIN_FN_H_

// kest::core::BuiltinFn: the builtin functions of the core language, with their
// classification predicates.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/builtin_fn_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_BUILTIN_FN_H_
