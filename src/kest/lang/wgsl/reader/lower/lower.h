// Lower: rewrites the WGSL dialect's builtin calls of an IR module into core IR.

#ifndef SRC_KEST_LANG_WGSL_READER_LOWER_LOWER_H_
#define SRC_KEST_LANG_WGSL_READER_LOWER_LOWER_H_

#include <optional>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/utils/result/result.h"

namespace kest::wgsl::reader {

/// Replaces every kest::wgsl::ir::BuiltinCall of `mod` by the core builtin call of the same
/// function, keeping its result value; `workgroupUniformLoad` becomes a workgroup barrier, a
/// load and a second barrier. A module that fails validation is returned as the failure and
/// left unchanged.
Result<SuccessType> Lower(core::ir::Module& mod);

/// The core function that Lower makes of a call of `fn`, the function of the same name; none for
/// workgroupUniformLoad, which Lower expands, and for the internal entries after the last
/// function, which it reports.
std::optional<core::BuiltinFn> CoreFunctionOf(wgsl::BuiltinFn fn);

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_LOWER_LOWER_H_
