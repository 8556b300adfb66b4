// ir::FunctionParam: a parameter of an IR function, with its entry-point attributes.

#ifndef SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_
#define SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/ir/location.h"
#include "kest/lang/core/ir/value.h"

namespace kest::core::ir {

/// A parameter of a function.
class FunctionParam : public Castable<FunctionParam, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::FunctionParam);

    /// The builtin value an entry-point parameter receives.
    enum class Builtin : uint32_t {
        kVertexIndex,
        kInstanceIndex,
        kPosition,
        kFrontFacing,
        kLocalInvocationId,
        kLocalInvocationIndex,
        kGlobalInvocationId,
        kWorkgroupId,
        kNumWorkgroups,
        kSampleIndex,
        kSampleMask,
        kSubgroupInvocationId,
        kSubgroupSize,
    };

    explicit FunctionParam(const core::type::Type* type);
    ~FunctionParam();

    FunctionParam* Clone(CloneContext& ctx);

    const std::optional<enum Builtin>& GetBuiltin() const;
    void SetBuiltin(enum Builtin builtin) { Decorate().builtin = builtin; }
    void ClearBuiltin() {
        if (decorations_ != nullptr) {
            decorations_->builtin.reset();
        }
    }

    const std::optional<ir::Location>& Location() const;
    void SetLocation(uint32_t location, std::optional<ir::Interpolation> interpolation) {
        Decorate().location = ir::Location{.value = location, .interpolation = interpolation};
    }
    void ClearLocation() {
        if (decorations_ != nullptr) {
            decorations_->location.reset();
        }
    }

    const std::optional<kest::BindingPoint>& BindingPoint() const;
    void SetBindingPoint(uint32_t group, uint32_t binding) {
        Decorate().binding_point = kest::BindingPoint{group, binding};
    }

    bool Invariant() const { return decorations_ != nullptr && decorations_->invariant; }
    void SetInvariant(bool invariant) {
        if (invariant || decorations_ != nullptr) {
            Decorate().invariant = invariant;
        }
    }

  private:
    /// The IO decorations, which only entry points' parameters have: held apart, so that the
    /// parameters of the many other functions do not carry them.
    struct Decorations {
        std::optional<enum Builtin> builtin;
        std::optional<ir::Location> location;
        std::optional<kest::BindingPoint> binding_point;
        bool invariant = false;
    };

    Decorations& Decorate();

    /// Null until a decoration is set.
    std::unique_ptr<Decorations> decorations_;
};

/// The name of a parameter builtin, as the disassembly writes it; "<unknown>" for any other.
const char* ToString(FunctionParam::Builtin builtin);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_
