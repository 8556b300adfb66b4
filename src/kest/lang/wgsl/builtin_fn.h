// wgsl::BuiltinFn, the builtins WGSL source can call, from the generated enumerations.

#ifndef SRC_KEST_LANG_WGSL_BUILTIN_FN_H_
#define SRC_KEST_LANG_WGSL_BUILTIN_FN_H_

// kest::wgsl::BuiltinFn: the builtin functions that WGSL source can call, with their
// classification predicates.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/builtin_fn_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_WGSL_BUILTIN_FN_H_
