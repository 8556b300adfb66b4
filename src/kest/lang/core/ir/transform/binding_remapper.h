// ir::transform::BindingRemapper: moves module-scope resource variables to new binding points.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BINDING_REMAPPER_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BINDING_REMAPPER_H_

#include <cstddef>
#include <unordered_map>

#include "kest/lang/core/binding_point.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Hashes a binding point on both of its fields.
struct BindingPointHash {
    size_t operator()(const BindingPoint& point) const {
        return static_cast<size_t>(point.HashCode());
    }
};

/// From the binding point a variable has to the one it gets.
using BindingMap = std::unordered_map<BindingPoint, BindingPoint, BindingPointHash>;

/// Gives every module-scope `var` whose binding point is a key of `map` the binding point mapped
/// to it. Each variable is looked up once, with the binding point it had before: mappings are not
/// followed in chains.
Result<SuccessType> BindingRemapper(Module& mod, const BindingMap& map);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BINDING_REMAPPER_H_
