// LocalVariable's constructor and destructor.

#include "kest/lang/wgsl/sem/local_variable.h"

namespace kest::sem {

// The base is built first and takes everything but the declaring statement, which is then packed
// by MakeWord into a 4-byte word that Stmt() unpacks; the shadowed declaration stays unset until
// SetShadows.
LocalVariable::LocalVariable(const ast::Variable* declaration,
                             const core::type::Type* type,
                             core::EvaluationStage stage,
                             core::AddressSpace address_space,
                             core::Access access,
                             const Statement* statement,
                             const core::constant::Value* constant_value)
    : Base(declaration, type, stage, address_space, access, constant_value),
      statement_(MakeWord(statement)) {}

}  // namespace kest::sem
