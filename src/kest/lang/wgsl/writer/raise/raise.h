// Raise: rewrites an IR module's core builtin calls into WGSL-dialect calls.

#ifndef SRC_KEST_LANG_WGSL_WRITER_RAISE_RAISE_H_
#define SRC_KEST_LANG_WGSL_WRITER_RAISE_RAISE_H_

#include "kest/lang/core/ir/module.h"
#include "kest/utils/result/result.h"

namespace kest::wgsl::writer::raise {

/// Replaces every core builtin call of `mod` by the WGSL builtin call of the same name, keeping
/// its result value, and folds a workgroup barrier, a load through a workgroup pointer and a
/// second barrier back into one workgroupUniformLoad. Always succeeds.
Result<SuccessType> Raise(core::ir::Module& mod);

}  // namespace kest::wgsl::writer::raise

#endif  // SRC_KEST_LANG_WGSL_WRITER_RAISE_RAISE_H_
