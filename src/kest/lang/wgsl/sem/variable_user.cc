// VariableUser's destructor, which anchors the class's virtual table here.

#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::sem {

VariableUser::~VariableUser() = default;

}  // namespace kest::sem
