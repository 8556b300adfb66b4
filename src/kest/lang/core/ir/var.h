// ir::Var: a variable, whose result is a pointer to its storage.

#ifndef SRC_KEST_LANG_CORE_IR_VAR_H_
#define SRC_KEST_LANG_CORE_IR_VAR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/ir/location.h"
#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// The IO attributes of a module-scope variable.
struct IOAttributes {
    std::optional<uint32_t> location;
    std::optional<uint32_t> index;
    std::optional<core::BuiltinValue> builtin;
    std::optional<Interpolation> interpolation;
    bool invariant = false;

    bool operator==(const IOAttributes&) const = default;
};

/// Operand 0 is the initializer, null when there is none; the result is a pointer.
class Var final : public Castable<Var, OperandInstruction<1, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Var);

    static constexpr size_t kInitializerOperandOffset = 0;

    explicit Var(ResultArg result);
    ~Var();

    std::string FriendlyName() const { return "var"; }
    Var* Clone(CloneContext& ctx);

    Value* Initializer() const { return OperandAt(kInitializerOperandOffset); }
    void SetInitializer(Value* initializer) { SetOperand(kInitializerOperandOffset, initializer); }

    const std::optional<kest::BindingPoint>& BindingPoint() const;
    void SetBindingPoint(uint32_t group, uint32_t binding) {
        Decorate().binding_point = kest::BindingPoint{group, binding};
    }

    const IOAttributes& Attributes() const;
    void SetAttributes(const IOAttributes& attributes) { Decorate().attributes = attributes; }

    /// Destroys the variable and its stores when stores are all that use it; otherwise changes
    /// nothing.
    void DestroyIfOnlyStored();

  private:
    /// The binding point and the IO attributes, which only module-scope variables have: held
    /// apart, so that the many function-scope variables do not carry them.
    struct Decorations {
        std::optional<kest::BindingPoint> binding_point;
        IOAttributes attributes;
    };

    Decorations& Decorate();

    /// Null until a binding point or attributes are set.
    std::unique_ptr<Decorations> decorations_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_VAR_H_
