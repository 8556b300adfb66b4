// BuiltinType, the predeclared type names of WGSL, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_BUILTIN_TYPE_H_
#define SRC_KEST_LANG_CORE_BUILTIN_TYPE_H_

// kest::core::BuiltinType: the predeclared type names of WGSL.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/builtin_type_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_BUILTIN_TYPE_H_
