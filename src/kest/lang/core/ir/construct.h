// ir::Construct: builds a composite value from its elements.

#ifndef SRC_KEST_LANG_CORE_IR_CONSTRUCT_H_
#define SRC_KEST_LANG_CORE_IR_CONSTRUCT_H_

#include <string>

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

/// The operands: the arguments, in order.
class Construct final : public Castable<Construct, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Construct);

    Construct(ResultArg result, VectorRef<Value*> args);
    ~Construct() = default;

    std::string FriendlyName() const { return "construct"; }
    Construct* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CONSTRUCT_H_
