// BindingRemapper: moves resource variables to other binding points and changes the access modes
// of storage buffers.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_BINDING_REMAPPER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_BINDING_REMAPPER_H_

#include "kest/lang/core/access.h"
#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::ast::transform {

/// For each module-scope `var` with both a `group` and a `binding`, as its Remappings record
/// says: gives it a new binding point, rebuilds a storage buffer with another access mode, and,
/// where the record allows resources to share binding points, marks every variable whose final
/// binding point another variable of the same entry point shares, so that validation lets them.
class BindingRemapper final : public Castable<BindingRemapper, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::BindingRemapper);

    /// Binding points, by the binding point a variable is declared with.
    using BindingPoints = Hashmap<BindingPoint, BindingPoint, 8>;
    /// Access modes, by the binding point a variable is declared with.
    using AccessModes = Hashmap<BindingPoint, core::Access, 8>;

    /// The input record.
    class Remappings final : public Castable<Remappings, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::BindingRemapper::Remappings);

        Remappings(BindingPoints binding_points,
                   AccessModes access_modes,
                   bool allow_shared = false);
        Remappings(const Remappings&);
        ~Remappings() override;

        /// The binding point each variable is to have.
        const BindingPoints binding_point_map;
        /// The access mode each storage buffer is to have.
        const AccessModes access_map;
        /// Whether resources of one entry point may end up sharing a binding point.
        const bool allow_shared_binding_points;
    };

    BindingRemapper();
    ~BindingRemapper() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_BINDING_REMAPPER_H_
