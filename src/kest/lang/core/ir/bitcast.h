// ir::Bitcast: reinterprets the bits of a value as another type.

#ifndef SRC_KEST_LANG_CORE_IR_BITCAST_H_
#define SRC_KEST_LANG_CORE_IR_BITCAST_H_

#include <string>

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

/// The operands: operand 0 is the value reinterpreted.
class Bitcast final : public Castable<Bitcast, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Bitcast);

    Bitcast(ResultArg result, Value* value);
    ~Bitcast() = default;

    std::string FriendlyName() const { return "bitcast"; }
    Bitcast* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BITCAST_H_
