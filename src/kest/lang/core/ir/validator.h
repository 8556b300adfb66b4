// ir::Validate: checks that a module is structurally sound, with diagnostics located in its
// disassembly; ir::ValidateAndDump, the entry that the production road calls.

#ifndef SRC_KEST_LANG_CORE_IR_VALIDATOR_H_
#define SRC_KEST_LANG_CORE_IR_VALIDATOR_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {

class Module;

/// Checks `mod`: success when no rule is broken, otherwise a failure holding every error and note,
/// the whole disassembly last. Stores the disassembly in the module when it reports a problem.
Result<SuccessType> Validate(Module& mod);

/// The check on the production road: it examines nothing and always succeeds. `label` names the
/// caller.
Result<SuccessType> ValidateAndDump(Module& mod, const char* label);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_VALIDATOR_H_
