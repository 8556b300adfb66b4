// constant::CloneContext: the managers that a cloned constant value and its type go to.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_

#include "kest/lang/core/type/clone_context.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::core::constant {

class Manager;
class Value;

/// Where the `Clone` of a value puts its copy.
struct CloneContext {
    /// Clones the value's types.
    core::type::CloneContext type_ctx;

    /// The destination of the values.
    struct {
        Manager* constants = nullptr;
    } dst;

    /// The copies of the composite values cloned so far. Values are unique, and one value may
    /// hold another many times (a structure whose members share a type): each is copied once.
    Hashmap<const Value*, const Value*, 0> copies;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_CLONE_CONTEXT_H_
