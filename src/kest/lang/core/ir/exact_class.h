// ir::IsExactly: whether an object is of one class exactly, not of a class derived from it.

#ifndef SRC_KEST_LANG_CORE_IR_EXACT_CLASS_H_
#define SRC_KEST_LANG_CORE_IR_EXACT_CLASS_H_

#include "kest/utils/casting/castable.h"

namespace kest::core::ir {

/// True when `object` is not null and its class is T itself: the class records are compared,
/// where Is<T> accepts every class derived from T as well.
template <typename T, typename U>
bool IsExactly(const U* object) {
    return object != nullptr && &object->ClassRecord() == &ClassInfo::Of<T>();
}

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_EXACT_CLASS_H_
