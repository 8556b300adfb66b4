// Access, the access mode of pointers and storage textures, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_ACCESS_H_
#define SRC_KEST_LANG_CORE_ACCESS_H_

// kest::core::Access: the access mode of a pointer or a storage texture.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/access_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_ACCESS_H_
