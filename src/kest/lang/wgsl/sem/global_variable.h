// GlobalVariable: a module-scope variable or override, with its binding, location and index.

#ifndef SRC_KEST_LANG_WGSL_SEM_GLOBAL_VARIABLE_H_
#define SRC_KEST_LANG_WGSL_SEM_GLOBAL_VARIABLE_H_

#include <cstdint>
#include <optional>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/unique_vector.h"

namespace kest::sem {

/// A variable declared at module scope, overrides included.
class GlobalVariable final : public Castable<GlobalVariable, Variable> {
  public:
    KEST_CLASS_RECORD(kest::sem::GlobalVariable);

    GlobalVariable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::EvaluationStage stage,
                   core::AddressSpace address_space,
                   core::Access access,
                   const core::constant::Value* constant_value,
                   std::optional<kest::BindingPoint> binding_point,
                   std::optional<uint32_t> location,
                   std::optional<uint32_t> index);

    /// The resource binding of a resource variable.
    const std::optional<kest::BindingPoint>& BindingPoint() const { return binding_point_; }

    /// The pipeline-overridable constant id of an override; 0 until the resolver sets it.
    uint16_t OverrideId() const { return override_id_; }
    void SetOverrideId(uint16_t id) { override_id_ = id; }

    const std::optional<uint32_t>& Location() const { return location_; }
    const std::optional<uint32_t>& Index() const { return index_; }

    /// The overrides that the declaration names itself (in its initializer or its type), each
    /// once, in the order first named. What they refer to in turn stays in their own lists: a
    /// chain of overrides, each naming the one before, keeps one entry per link.
    const UniqueVector<const GlobalVariable*, 0>& ReferencedOverrides() const {
        return referenced_overrides_;
    }
    void AddReferencedOverride(const GlobalVariable* override) {
        referenced_overrides_.Add(override);
    }

  private:
    const std::optional<kest::BindingPoint> binding_point_;
    UniqueVector<const GlobalVariable*, 0> referenced_overrides_;
    uint16_t override_id_ = 0;
    const std::optional<uint32_t> location_;
    const std::optional<uint32_t> index_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_GLOBAL_VARIABLE_H_
