// Behavior and Behaviors: the ways a statement, expression or function can complete.

#ifndef SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_
#define SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_

#include "kest/utils/containers/enum_set.h"

// kest::sem::Behavior and its ToString. The names and numbering are data: see
// src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/sem/behavior_autogen.h"  // IWYU pragma: export

namespace kest::sem {

/// The ways in which a statement, an expression or a function can complete.
using Behaviors = EnumSet<Behavior>;

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BEHAVIOR_H_
