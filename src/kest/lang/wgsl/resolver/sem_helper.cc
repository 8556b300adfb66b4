// The semantic lookups and the wrong-kind reports shared by the resolver and its checks.
#include "kest/lang/wgsl/resolver/sem_helper.h"

#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

namespace {

/// The keyword of a variable's declaration, as messages name it.
const char* VariableKind(const ast::Variable* declaration) {
    // Describe passes null for a variable without a syntax declaration, which gets the same
    // general word as a class that none of the tests below match.
    if (declaration == nullptr) {
        return "variable";
    }
    if (declaration->Is<ast::Var>()) {
        return "var";
    }
    if (declaration->Is<ast::Let>()) {
        return "let";
    }
    if (declaration->Is<ast::Const>()) {
        return "const";
    }
    if (declaration->Is<ast::Parameter>()) {
        return "parameter";
    }
    if (declaration->Is<ast::Override>()) {
        return "override";
    }
    return "variable";
}

// `out` is written only on a match, so Describe can chain these calls with || and stop at the
// first enum that fits: `read` gives "access 'read'" from the Access call.
template <typename E>
bool DescribeEnum(const sem::Expression* expr, const char* kind, std::string& out) {
    if (auto* enumerant = expr->As<sem::BuiltinEnumExpression<E>>()) {
        out = std::string(kind) + " '" + std::string(core::ToString(enumerant->Value())) + "'";
        return true;
    }
    return false;
}

}  // namespace

SemHelper::SemHelper(ProgramBuilder* builder) : builder_(builder) {}

SemHelper::~SemHelper() = default;

// Get ends here both when the node has no semantic node and when its semantic node is of another
// class than the one asked for, so the message can mean either. The node is dereferenced at once;
// Get has returned before this for null.
void SemHelper::ReportMissing(const ast::Node* ast_node) const {
    KEST_ICE << "AST node '" << ast_node->ClassRecord().name << "' had no semantic info\n"
             << "At: " << ast_node->source << "\n"
             << "Pointer: " << static_cast<const void*>(ast_node);
}

// The type is handed back as the value holds it, with no UnwrapRef, so callers must expect a
// reference type.
const core::type::Type* SemHelper::TypeOf(const ast::Expression* expr) const {
    auto* sem = Get<sem::Expression>(expr);
    if (sem == nullptr) {
        return nullptr;
    }
    if (auto* value = sem->As<sem::ValueExpression>()) {
        return value->Type();
    }
    ReportExpectedValue(sem);
    return nullptr;
}

std::string SemHelper::Describe(const sem::Expression* expr) const {
    if (expr == nullptr) {
        KEST_ICE << "unhandled sem::Expression type: <null>";
        return "<unknown>";
    }
    // Variable uses are tested ahead of the general value case, so that they are worded by keyword
    // and name, as in "let 'x'", and not by their type.
    if (auto* user = expr->As<sem::VariableUser>()) {
        // Without a declaration there is no name to read either, and the result is "variable ''".
        const ast::Variable* declaration = user->Variable()->Declaration();
        std::string name = declaration ? declaration->name->symbol.Name() : std::string();
        return std::string(VariableKind(declaration)) + " '" + name + "'";
    }
    if (auto* value = expr->As<sem::ValueExpression>()) {
        return "value expression of type '" + RawTypeName(value->Type()) + "'";
    }
    if (auto* type = expr->As<sem::TypeExpression>()) {
        return "type '" + RawTypeName(type->Type()) + "'";
    }
    if (auto* function = expr->As<sem::FunctionExpression>()) {
        return "function '" + function->Function()->Declaration()->name->symbol.Name() + "'";
    }
    std::string out;
    // Each enum that a BuiltinEnumExpression can carry needs its own call here; one left out falls
    // through to the internal error below and is worded "<unknown>".
    if (DescribeEnum<core::Access>(expr, "access", out) ||
        DescribeEnum<core::AddressSpace>(expr, "address space", out) ||
        DescribeEnum<core::BuiltinValue>(expr, "builtin value", out) ||
        DescribeEnum<core::InterpolationSampling>(expr, "interpolation sampling", out) ||
        DescribeEnum<core::InterpolationType>(expr, "interpolation type", out) ||
        DescribeEnum<core::TexelFormat>(expr, "texel format", out)) {
        return out;
    }
    KEST_ICE << "unhandled sem::Expression type: " << expr->ClassRecord().name;
    return "<unknown>";
}

void SemHelper::ReportUnexpectedKind(const sem::Expression* expr, std::string_view wanted) const {
    if (expr == nullptr) {
        KEST_ICE << "KEST_ASSERT(expr != nullptr)";
        return;
    }
    AddError("cannot use " + Describe(expr) + " as " + std::string(wanted),
             expr->Declaration()->source);
    // The note is added after the error so that it follows the message it explains.
    NoteDeclaration(expr->Declaration());
}

void SemHelper::ReportExpectedValue(const sem::Expression* expr) const {
    ReportUnexpectedKind(expr, "value");
    // The null test comes after the report on purpose: ReportUnexpectedKind raises the internal
    // error for null, and this only keeps the hint code from dereferencing it.
    if (expr == nullptr || !expr->Is<sem::TypeExpression>()) {
        return;
    }
    if (auto* identifier = expr->Declaration()->As<ast::IdentifierExpression>()) {
        // Works on a copy whose range is collapsed to its end, where the parentheses would go: for
        // `vec3<f32>` at column 18, nine characters long, the hint points at column 27.
        Source end = identifier->source;
        end.range.begin = end.range.end;
        AddNote("are you missing '()' for value constructor?", end);
    }
}

void SemHelper::NoteDeclaration(const ast::Node* node) const {
    if (node == nullptr) {
        return;
    }
    // Get raises an internal error for a node without a semantic node, so `node` must have been
    // resolved, even when it is itself a declaration.
    const CastableBase* sem = Get(node);
    if (auto* user = As<sem::VariableUser>(sem)) {
        node = user->Variable()->Declaration();
    } else if (auto* type = As<sem::TypeExpression>(sem)) {
        // Only structures lead to a declaration. For `alias A = i32`, a use of `A` has the type
        // i32, so `node` stays the expression and no note is added.
        if (auto* structure = As<sem::Struct>(type->Type())) {
            node = structure->Declaration();
        }
    } else if (auto* function = As<sem::FunctionExpression>(sem)) {
        node = function->Function()->Declaration();
    }
    // The variable, structure or function found above may have no declaration.
    if (node == nullptr) {
        return;
    }

    const char* kind = nullptr;
    Symbol name;
    if (auto* structure = node->As<ast::Struct>()) {
        kind = "struct";
        name = structure->name->symbol;
    } else if (auto* alias = node->As<ast::Alias>()) {
        // Reached only when the caller passes the alias node itself, since none of the
        // redirections above lead to one.
        kind = "alias";
        name = alias->name->symbol;
    } else if (auto* variable = node->As<ast::Variable>()) {
        kind = VariableKind(variable);
        name = variable->name->symbol;
    } else if (auto* function = node->As<ast::Function>()) {
        kind = "function";
        name = function->name->symbol;
    } else {
        // Expressions that were not redirected, such as `i32` or `read`, end here without a note.
        return;
    }
    AddNote(std::string(kind) + " '" + name.Name() + "' declared here", node->source);
}

std::string SemHelper::TypeName(const core::type::Type* type) {
    return type != nullptr ? type->UnwrapRef()->FriendlyName() : "<null>";
}

std::string SemHelper::RawTypeName(const core::type::Type* type) {
    return type != nullptr ? type->FriendlyName() : "<null>";
}

// This and the two methods below can be const because `builder_` is a const pointer to a builder
// that is not const.
void SemHelper::AddError(std::string_view message, const Source& source) const {
    builder_->Diagnostics().AddError(diag::System::Resolver, message, source);
}

void SemHelper::AddWarning(std::string_view message, const Source& source) const {
    builder_->Diagnostics().AddWarning(diag::System::Resolver, message, source);
}

void SemHelper::AddNote(std::string_view message, const Source& source) const {
    builder_->Diagnostics().AddNote(diag::System::Resolver, message, source);
}

}  // namespace kest::wgsl::resolver
