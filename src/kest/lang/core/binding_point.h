// BindingPoint: the group and binding of a resource in a pipeline layout.

#ifndef SRC_KEST_LANG_CORE_BINDING_POINT_H_
#define SRC_KEST_LANG_CORE_BINDING_POINT_H_

#include <cstdint>

#include "kest/utils/math/hash.h"

namespace kest {

/// The place of a resource in a pipeline layout: `@group(group) @binding(binding)`.
struct BindingPoint {
    uint32_t group = 0;
    uint32_t binding = 0;

    bool operator==(const BindingPoint&) const = default;

    /// For the hash containers.
    uint64_t HashCode() const { return Hash(group, binding); }
};

}  // namespace kest

#endif  // SRC_KEST_LANG_CORE_BINDING_POINT_H_
