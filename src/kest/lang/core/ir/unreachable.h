// ir::Unreachable: ends a block that control never reaches the end of.

#ifndef SRC_KEST_LANG_CORE_IR_UNREACHABLE_H_
#define SRC_KEST_LANG_CORE_IR_UNREACHABLE_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

/// No operands.
class Unreachable final : public Castable<Unreachable, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Unreachable);

    Unreachable();
    ~Unreachable() = default;

    std::string FriendlyName() const { return "unreachable"; }
    Unreachable* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_UNREACHABLE_H_
