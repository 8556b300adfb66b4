// TextureDimension, the dimensionality of a texture, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_TEXTURE_DIMENSION_H_
#define SRC_KEST_LANG_CORE_TEXTURE_DIMENSION_H_

// kest::core::type::TextureDimension: the dimensionality of a texture.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/texture_dimension_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_TEXTURE_DIMENSION_H_
