// raise::VarForDynamicIndex: values indexed at run time where SPIR-V takes only literal indices
// are copied into variables and read through a pointer.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_VAR_FOR_DYNAMIC_INDEX_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_VAR_FOR_DYNAMIC_INDEX_H_

#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/utils/result/result.h"

namespace kest::spirv::writer::raise {

/// Rewrites every value access that applies a non-constant index before it reaches a vector:
/// the indexed value is copied into a function-scope variable, shared by the accesses to the
/// same value, and the access becomes a pointer access and a load.
/// `census`, when given, is the raise chain's census of `mod`. `value_accesses`, when given with
/// it, are the accesses of values that CombineAccessInstructions noted in that census, no access
/// made since having been given a value's type in place: only those and the accesses made since
/// are looked at.
Result<SuccessType> VarForDynamicIndex(
    core::ir::Module& mod,
    core::ir::transform::InstructionCensus* census = nullptr,
    const core::ir::transform::ValueAccesses* value_accesses = nullptr);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_VAR_FOR_DYNAMIC_INDEX_H_
