// SemHelper: the semantic lookups and the wrong-kind reports shared by the resolver and its checks.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_SEM_HELPER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_SEM_HELPER_H_

#include <string>
#include <string_view>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function_expression.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/casting/castable.h"

namespace kest {
class Source;
}  // namespace kest
namespace kest::ast {
class Expression;
class Node;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::wgsl::resolver {

/// `object` as a T, as As<T> gives it, telling a T or a class derived directly from T by one or
/// two comparisons of class records before the walk up the bases: the semantic classes that the
/// resolver asks about most lie one step below the class asked for.
template <typename T, typename FROM>
const T* AsNearBase(const FROM* object) {
    if (object == nullptr) {
        return nullptr;
    }
    const ClassInfo& record = object->ClassRecord();
    constexpr const ClassInfo& kTarget = ClassInfo::Of<T>();
    if (&record == &kTarget || record.base == &kTarget || record.Is(&kTarget)) {
        return static_cast<const T*>(object);
    }
    return nullptr;
}

/// Finds what resolution made of a syntax node, checks that a resolved expression is of the kind
/// its place needs, and words the "cannot use ..." errors when it is not. It only reads the
/// builder, except for the diagnostics it adds.
class SemHelper {
  public:
    explicit SemHelper(ProgramBuilder* builder);
    ~SemHelper();

    SemHelper(const SemHelper&) = delete;
    SemHelper& operator=(const SemHelper&) = delete;

    /// The semantic node of `ast_node` as a SEM (any class by default). Null for a null node; a
    /// node without a semantic node of that class is an internal compiler error and gives null.
    template <typename SEM = CastableBase>
    const SEM* Get(const ast::Node* ast_node) const {
        if (ast_node == nullptr) {
            return nullptr;
        }
        const CastableBase* sem = builder_->Sem().template Get<CastableBase>(ast_node);
        if (sem != nullptr) {
            if constexpr (std::is_same_v<SEM, CastableBase>) {
                return sem;
            } else if (auto* cast = sem->As<SEM>()) {
                return cast;
            }
        }
        ReportMissing(ast_node);
        return nullptr;
    }

    /// AsValue(Get<sem::Expression>(expr)), with one class test for the common case of an
    /// expression that resolved to a value.
    template <typename AST>
    const sem::ValueExpression* GetValue(const AST* expr) const {
        if (expr != nullptr) {
            const CastableBase* sem = builder_->Sem().template Get<CastableBase>(expr);
            if (auto* value = AsNearBase<sem::ValueExpression>(sem)) [[likely]] {
                return value;
            }
        }
        return AsValue(Get<sem::Expression>(expr));
    }

    /// The type of the value of `expr`; reports and gives null when it names no value.
    const core::type::Type* TypeOf(const ast::Expression* expr) const;

    /// `expr` as a value; reports "cannot use ... as value" when it is not one. Null stays null
    /// without a report: the failure that made it has been reported.
    const sem::ValueExpression* AsValue(const sem::Expression* expr) const {
        return AsKind<sem::ValueExpression>(expr, nullptr);
    }
    const sem::TypeExpression* AsType(const sem::Expression* expr) const {
        return AsKind<sem::TypeExpression>(expr, "type");
    }
    const sem::FunctionExpression* AsFunction(const sem::Expression* expr) const {
        return AsKind<sem::FunctionExpression>(expr, "function");
    }
    const sem::BuiltinEnumExpression<core::Access>* AsAccess(const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::Access>>(expr, "access");
    }
    const sem::BuiltinEnumExpression<core::AddressSpace>* AsAddressSpace(
        const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::AddressSpace>>(expr, "address space");
    }
    const sem::BuiltinEnumExpression<core::BuiltinValue>* AsBuiltinValue(
        const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::BuiltinValue>>(expr, "builtin value");
    }
    const sem::BuiltinEnumExpression<core::TexelFormat>* AsTexelFormat(
        const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::TexelFormat>>(expr, "texel format");
    }
    const sem::BuiltinEnumExpression<core::InterpolationType>* AsInterpolationType(
        const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::InterpolationType>>(expr,
                                                                           "interpolation type");
    }
    const sem::BuiltinEnumExpression<core::InterpolationSampling>* AsInterpolationSampling(
        const sem::Expression* expr) const {
        return AsKind<sem::BuiltinEnumExpression<core::InterpolationSampling>>(
            expr, "interpolation sampling");
    }

    /// Words `expr` for messages: "let 'x'", "type 'vec3<f32>'", "access 'read'", ...
    std::string Describe(const sem::Expression* expr) const;

    /// "cannot use <description> as <wanted>" at `expr`, with a note at the declaration of what
    /// it names.
    void ReportUnexpectedKind(const sem::Expression* expr, std::string_view wanted) const;

    /// "cannot use <description> as value", and for a type named by an identifier a hint that
    /// parentheses may be missing.
    void ReportExpectedValue(const sem::Expression* expr) const;

    /// "<kind> '<name>' declared here" at the declaration behind `node`: the node itself, or the
    /// variable, structure or function that the expression `node` names. Nothing for others.
    void NoteDeclaration(const ast::Node* node) const;

    /// The friendly name of `type` with a reference shown as its store type.
    static std::string TypeName(const core::type::Type* type);
    /// The friendly name of `type` as it is.
    static std::string RawTypeName(const core::type::Type* type);

    void AddError(std::string_view message, const Source& source) const;
    void AddWarning(std::string_view message, const Source& source) const;
    void AddNote(std::string_view message, const Source& source) const;

  private:
    template <typename SEM>
    const SEM* AsKind(const sem::Expression* expr, const char* wanted) const {
        if (expr == nullptr) {
            return nullptr;
        }
        if (auto* cast = expr->As<SEM>()) {
            return cast;
        }
        if (wanted == nullptr) {
            ReportExpectedValue(expr);
        } else {
            ReportUnexpectedKind(expr, wanted);
        }
        return nullptr;
    }

    /// The internal compiler error of a node without the wanted semantic node.
    void ReportMissing(const ast::Node* ast_node) const;

    ProgramBuilder* const builder_;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_SEM_HELPER_H_
