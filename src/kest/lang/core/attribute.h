// Attribute, the attribute names of WGSL, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_ATTRIBUTE_H_
#define SRC_KEST_LANG_CORE_ATTRIBUTE_H_

// kest::core::Attribute: the attribute names of WGSL.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/attribute_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_ATTRIBUTE_H_
