// sem::Expression's constructor and destructor.

#include "kest/lang/wgsl/sem/expression.h"

namespace kest::sem {

Expression::Expression(const ast::Expression* declaration, const Statement* statement)
    : declaration_(declaration), statement_(statement) {}

Expression::~Expression() = default;

}  // namespace kest::sem
