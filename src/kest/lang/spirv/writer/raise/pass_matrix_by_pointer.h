// raise::PassMatrixByPointer: parameters that hold a matrix are passed as pointers to a copy,
// for drivers that mishandle matrices passed by value.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_PASS_MATRIX_BY_POINTER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_PASS_MATRIX_BY_POINTER_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// Turns every user-function parameter whose type holds a matrix into a function-space pointer,
/// loaded once at the start of the body; each call passes a fresh variable that holds the value.
Result<SuccessType> PassMatrixByPointer(core::ir::Module& mod);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_PASS_MATRIX_BY_POINTER_H_
