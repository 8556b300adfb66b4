// SamplerKind, plain or comparison, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_SAMPLER_KIND_H_
#define SRC_KEST_LANG_CORE_SAMPLER_KIND_H_

// kest::core::type::SamplerKind: a plain or a comparison sampler.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/sampler_kind_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_SAMPLER_KIND_H_
