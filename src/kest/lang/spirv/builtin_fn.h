// BuiltinFn, the builtin functions of the SPIR-V dialect of the IR, from the generated
// enumerations.

#ifndef SRC_KEST_LANG_SPIRV_BUILTIN_FN_H_
#define SRC_KEST_LANG_SPIRV_BUILTIN_FN_H_

// kest::spirv::BuiltinFn: the names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/spirv/builtin_fn_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_SPIRV_BUILTIN_FN_H_
