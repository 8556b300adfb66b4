// TypeOf: the type of an expression, variable or type declaration from semantic information.

#ifndef SRC_KEST_LANG_WGSL_PROGRAM_TYPE_OF_H_
#define SRC_KEST_LANG_WGSL_PROGRAM_TYPE_OF_H_

namespace kest::ast {
class Expression;
class TypeDecl;
class Variable;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type
namespace kest::sem {
class Info;
}  // namespace kest::sem

// The type queries that Program and ProgramBuilder answer from their semantic information.
namespace kest::program {

/// The type of a value expression, or the type that a type expression names; null otherwise.
const core::type::Type* TypeOf(const sem::Info& sem, const ast::Expression* expr);

/// The type of the variable's semantic variable; null when there is none.
const core::type::Type* TypeOf(const sem::Info& sem, const ast::Variable* var);

/// The type recorded for a type declaration; null when there is none.
const core::type::Type* TypeOf(const sem::Info& sem, const ast::TypeDecl* type_decl);

}  // namespace kest::program

#endif  // SRC_KEST_LANG_WGSL_PROGRAM_TYPE_OF_H_
