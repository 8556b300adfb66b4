// RenameConflicts: renames the IR declarations whose names would clash once printed as WGSL.

#ifndef SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_RENAME_CONFLICTS_H_
#define SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_RENAME_CONFLICTS_H_

#include "kest/lang/core/ir/module.h"
#include "kest/utils/result/result.h"

namespace kest::wgsl::writer {

/// Walks `mod` in the order its WGSL text declares and uses names and renames every value that
/// would shadow what a later identifier means: a second declaration of a name in one scope, a
/// declaration hiding a builtin (core or WGSL dialect) or a predeclared type name that is used
/// later in its scope, and one hiding an outer declaration used later. Only names change.
Result<SuccessType> RenameConflicts(core::ir::Module& mod);

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_RENAME_CONFLICTS_H_
