// sem::Parameter: a parameter of a user function or of a builtin overload.

#ifndef SRC_KEST_LANG_WGSL_SEM_PARAMETER_H_
#define SRC_KEST_LANG_WGSL_SEM_PARAMETER_H_

#include <cstdint>
#include <optional>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::sem {

class CallTarget;

/// What only some parameters of user functions have, apart: the parameters of builtins, most of
/// a program's, have none of it. Made only for a parameter with a binding point, a location, a
/// declaration it shadows or a position past 65534, and kept in the field of the constant value,
/// which no parameter has.
struct ParameterExtra {
    const CastableBase* shadows = nullptr;
    std::optional<kest::BindingPoint> binding_point;
    std::optional<uint32_t> location;
    /// The position in the parameter list, of a parameter too far down the list for the
    /// variable's own field (of a function of tens of thousands of parameters).
    uint32_t index = 0;
};

/// A parameter of a user function or of a builtin overload. Builtin parameters have no
/// declaration.
class Parameter final : public Castable<Parameter, Variable> {
  public:
    KEST_CLASS_RECORD(kest::sem::Parameter);

    /// A parameter is always a runtime value without a constant.
    Parameter(const ast::Variable* declaration,
              uint32_t index,
              const core::type::Type* type,
              core::AddressSpace address_space,
              core::Access access,
              core::ParameterUsage usage = core::ParameterUsage::kNone,
              std::optional<kest::BindingPoint> binding_point = std::nullopt,
              std::optional<uint32_t> location = std::nullopt);
    ~Parameter();

    /// The position in the parameter list.
    uint32_t Index() const {
        return parameter_index_ != kIndexElsewhere ? parameter_index_ : ExtraOrNone().index;
    }

    /// The role by which builtin signatures look the parameter up.
    core::ParameterUsage Usage() const {
        return static_cast<core::ParameterUsage>(parameter_usage_);
    }

    /// The function or builtin the parameter belongs to; set by the call target's constructor.
    const CallTarget* Owner() const {
        return static_cast<const CallTarget*>(ReadWord(initializer_or_owner_));
    }
    void SetOwner(const CallTarget* owner) { initializer_or_owner_ = MakeWord(owner); }

    /// The semantic node (or type) of the declaration that this parameter shadows, or null.
    const CastableBase* Shadows() const { return ExtraOrNone().shadows; }
    void SetShadows(const CastableBase* shadows);

    const std::optional<kest::BindingPoint>& BindingPoint() const {
        return ExtraOrNone().binding_point;
    }
    const std::optional<uint32_t>& Location() const { return ExtraOrNone().location; }

    /// A parameter owns its side record, and is not copied.
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

  private:
    /// This parameter's side record, or one with nothing.
    const ParameterExtra& ExtraOrNone() const {
        return parameter_extra_ != nullptr ? *parameter_extra_ : NoExtra();
    }
    static const ParameterExtra& NoExtra();
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_PARAMETER_H_
