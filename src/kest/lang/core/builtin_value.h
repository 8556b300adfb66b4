// BuiltinValue, the builtin values of entry-point interfaces, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_BUILTIN_VALUE_H_
#define SRC_KEST_LANG_CORE_BUILTIN_VALUE_H_

// kest::core::BuiltinValue: the builtin values of entry-point parameters and results.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/builtin_value_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_BUILTIN_VALUE_H_
