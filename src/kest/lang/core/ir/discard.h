// ir::Discard: discards the fragment that the invocation works on.

#ifndef SRC_KEST_LANG_CORE_IR_DISCARD_H_
#define SRC_KEST_LANG_CORE_IR_DISCARD_H_

#include <string>

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

/// No operands and no result.
class Discard final : public Castable<Discard, Call> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Discard);

    Discard();
    ~Discard() = default;

    std::string FriendlyName() const { return "discard"; }
    Discard* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_DISCARD_H_
