// Extension, the names an enable directive takes, from the generated enumerations.

#ifndef SRC_KEST_LANG_WGSL_EXTENSION_H_
#define SRC_KEST_LANG_WGSL_EXTENSION_H_

// kest::wgsl::Extension: the extensions that an `enable` directive names.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/extension_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_WGSL_EXTENSION_H_
