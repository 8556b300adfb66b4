// constant::CloneContext: the managers that a cloned constant value and its type go to.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_

#include "kest/lang/core/type/clone_context.h"

namespace kest::core::constant {

class Manager;

/// Where the `Clone` of a value puts its copy.
struct CloneContext {
    /// Clones the value's types.
    core::type::CloneContext type_ctx;

    /// The destination of the values.
    struct {
        Manager* constants = nullptr;
    } dst;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_
