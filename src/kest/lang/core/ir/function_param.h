// ir::FunctionParam: a parameter of an IR function, with its entry-point attributes.

#ifndef SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_
#define SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_

#include <cstdint>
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
    ~FunctionParam() override;

    const core::type::Type* Type() const override { return type_; }
    FunctionParam* Clone(CloneContext& ctx) override;

    const std::optional<enum Builtin>& GetBuiltin() const { return builtin_; }
    void SetBuiltin(enum Builtin builtin) { builtin_ = builtin; }
    void ClearBuiltin() { builtin_.reset(); }

    const std::optional<ir::Location>& Location() const { return location_; }
    void SetLocation(uint32_t location, std::optional<ir::Interpolation> interpolation) {
        location_ = ir::Location{.value = location, .interpolation = interpolation};
    }
    void ClearLocation() { location_.reset(); }

    const std::optional<kest::BindingPoint>& BindingPoint() const { return binding_point_; }
    void SetBindingPoint(uint32_t group, uint32_t binding) {
        binding_point_ = kest::BindingPoint{group, binding};
    }

    bool Invariant() const { return invariant_; }
    void SetInvariant(bool invariant) { invariant_ = invariant; }

  private:
    const core::type::Type* type_ = nullptr;
    std::optional<enum Builtin> builtin_;
    std::optional<ir::Location> location_;
    std::optional<kest::BindingPoint> binding_point_;
    bool invariant_ = false;
};

/// The name of a parameter builtin, as the disassembly writes it; "<unknown>" for any other.
const char* ToString(FunctionParam::Builtin builtin);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_FUNCTION_PARAM_H_
