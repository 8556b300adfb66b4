// ParameterUsage, the roles of builtin parameters, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_PARAMETER_USAGE_H_
#define SRC_KEST_LANG_CORE_PARAMETER_USAGE_H_

// kest::core::ParameterUsage: the roles of builtin-function parameters.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/parameter_usage_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_PARAMETER_USAGE_H_
