// ir::Convert: converts a value to another type.

#ifndef SRC_KEST_LANG_CORE_IR_CONVERT_H_
#define SRC_KEST_LANG_CORE_IR_CONVERT_H_

#include <string>

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

/// The operands: operand 0 is the value converted.
class Convert final : public Castable<Convert, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Convert);

    Convert(ResultArg result, Value* value);
    ~Convert() = default;

    std::string FriendlyName() const { return "convert"; }
    Convert* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CONVERT_H_
