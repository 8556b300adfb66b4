// ir::Unary: a complement or a negation of one value.

#ifndef SRC_KEST_LANG_CORE_IR_UNARY_H_
#define SRC_KEST_LANG_CORE_IR_UNARY_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the value.
class Unary final : public Castable<Unary, OperandInstruction<1, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Unary);

    enum class Kind : uint32_t {
        kComplement,
        kNegation,
    };

    // The constructor asserts that this is 0, because it adds the value as the first operand;
    // Value() reads the same slot.
    static constexpr size_t kValueOperandOffset = 0;

    Unary(ResultArg result, enum Kind kind, ir::Value* value);
    ~Unary() = default;

    std::string FriendlyName() const { return "unary"; }
    Unary* Clone(CloneContext& ctx);

    // This method hides the enum's name inside the class, so the type has to be written as enum
    // Kind here, in the field and in the constructor.
    enum Kind Kind() const { return kind_; }
    ir::Value* Value() const { return OperandAt(kValueOperandOffset); }

  private:
    enum Kind kind_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_UNARY_H_
