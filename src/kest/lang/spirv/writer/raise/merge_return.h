// raise::MergeReturn: every function returns only at the end of its top-level block, as SPIR-V's
// structured control flow needs.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_MERGE_RETURN_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_MERGE_RETURN_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// Replaces each return nested in an if, loop or switch by stores to "continue_execution" and
/// "return_value" and an exit of the construct, guards what follows a construct that may have
/// returned, and ends each such function with one return of the stored value.
Result<SuccessType> MergeReturn(core::ir::Module& mod);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_MERGE_RETURN_H_
