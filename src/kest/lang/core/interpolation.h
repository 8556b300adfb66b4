// InterpolationType and InterpolationSampling, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_INTERPOLATION_H_
#define SRC_KEST_LANG_CORE_INTERPOLATION_H_

// kest::core::InterpolationType and kest::core::InterpolationSampling: how
// inter-stage values are interpolated and where they are sampled.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/interpolation_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_INTERPOLATION_H_
