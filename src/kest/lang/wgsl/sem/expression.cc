// sem::Expression's destructor, which anchors the class's virtual table here.

#include "kest/lang/wgsl/sem/expression.h"

namespace kest::sem {

Expression::~Expression() = default;

}  // namespace kest::sem
