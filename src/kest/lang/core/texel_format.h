// TexelFormat, the texel formats of storage textures, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_TEXEL_FORMAT_H_
#define SRC_KEST_LANG_CORE_TEXEL_FORMAT_H_

// kest::core::TexelFormat: the texel formats of storage textures.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/texel_format_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_TEXEL_FORMAT_H_
