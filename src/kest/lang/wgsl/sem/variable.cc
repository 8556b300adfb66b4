// sem::Variable's constructor and destructor.

#include "kest/lang/wgsl/sem/variable.h"

namespace kest::sem {

Variable::Variable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::EvaluationStage stage,
                   core::AddressSpace address_space,
                   core::Access access,
                   const core::constant::Value* constant_value)
    : declaration_(declaration),
      type_(type),
      stage_(stage),
      address_space_(address_space),
      access_(access),
      constant_value_(constant_value) {}

Variable::~Variable() = default;

}  // namespace kest::sem
