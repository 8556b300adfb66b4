// Expressions that must name a type, value, access or address space; materialisation; loads; and
// the rules an address space puts on the types used in it.
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/resolver/concrete_scalar.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

// Null means that the expression did not resolve to a type, so callers must check the result
// before using it.
const core::type::Type* Resolver::Type(const ast::Expression* expr) {
    const sem::TypeExpression* type = TypeExpression(expr);
    return type != nullptr ? type->Type() : nullptr;
}

// Expression resolves an expression of whatever kind, and AsValue then narrows the result to a
// value.
const sem::ValueExpression* Resolver::ValueExpression(const ast::Expression* expr) {
    return sem_helper_.AsValue(Expression(expr));
}

// Passes null through, so it can wrap a call that may have failed. Null from here therefore means
// an error, while an unchanged expression means there was nothing to convert.
const sem::ValueExpression* Resolver::Materialize(const sem::ValueExpression* expr,
                                                  const core::type::Type* target) {
    if (expr == nullptr) {
        return nullptr;
    }
    // ConcreteType has no type for a concrete scalar to materialise to.
    if (IsConcreteScalar(expr->Type())) {
        return expr;
    }
    return MaterializeValue(expr, target);
}

// Needs a non-null expression. ConcreteType picks the type to convert to, and without one the
// expression comes back as it is. Otherwise the constant is converted and wrapped in a Materialize
// node that takes the place of the original.
const sem::ValueExpression* Resolver::MaterializeValue(const sem::ValueExpression* expr,
                                                       const core::type::Type* target) {
    const ast::Expression* declaration = expr->Declaration();
    const core::type::Type* concrete = ConcreteType(expr->Type(), target, declaration->source);
    if (concrete == nullptr) {
        return expr;
    }
    if (!validator_.Materialize(concrete, expr->Type(), declaration->source)) {
        return nullptr;
    }

    // Stays null for an expression that is not evaluated. The node is still created then, with its
    // concrete type but no constant.
    const core::constant::Value* value = nullptr;
    if (!NotEvaluated(declaration)) {
        // An expression that is evaluated and needs materialising must already carry a constant,
        // so its absence is an internal error and not a mistake in the user's program.
        if (expr->ConstantValue() == nullptr) {
            StringStream message;
            message << declaration->source << "Materialize(" << declaration->ClassRecord().name
                    << ") called on expression with no constant value";
            AddICE(message.str(), declaration->source);
            return nullptr;
        }
        // A conversion that succeeded reports nothing and gives the same interned value again.
        const ConversionKey key{expr->ConstantValue(), concrete};
        if (auto found = converted_values_.Get(key)) {
            value = *found;
        } else {
            auto converted =
                evaluator_.Convert(concrete, expr->ConstantValue(), declaration->source);
            // A failed conversion is not stored, so the same value used elsewhere is converted
            // again and reports its error at that place too.
            if (converted != Success) {
                return nullptr;
            }
            value = converted.Get();
            if (value != nullptr) {
                converted_values_.Add(key, value);
            }
        }
        if (value == nullptr) {
            StringStream message;
            message << declaration->source << "ConvertValue("
                    << expr->ConstantValue()->Type()->FriendlyName() << " -> "
                    << concrete->FriendlyName() << ") returned invalid value";
            AddICE(message.str(), declaration->source);
            return nullptr;
        }
    }

    auto* materialized =
        builder_->create<sem::Materialize>(expr, current_statement_, concrete, value);
    materialized->SetBehaviorsOf(expr);
    // From here on, looking up the syntax node gives the Materialize node and not the expression
    // it wraps.
    sem_info_.Replace(declaration, materialized);
    return materialized;
}

// Leaves null and values that are not references alone, so callers can apply it without checking
// the type first.
const sem::ValueExpression* Resolver::Load(const sem::ValueExpression* expr) {
    if (expr == nullptr) {
        return nullptr;
    }
    if (!expr->Type()->Is<core::type::Reference>()) {
        return expr;
    }
    return LoadReference(expr);
}

// Requires a non-null expression of reference type, which Load has checked. Like MaterializeValue,
// it wraps the expression and replaces it in the semantic information.
const sem::ValueExpression* Resolver::LoadReference(const sem::ValueExpression* expr) {
    auto* load = builder_->create<sem::Load>(expr, current_statement_);
    load->SetBehaviorsOf(expr);
    sem_info_.Replace(expr->Declaration(), load);

    // Only module-scope variables and parameters take part in the aliasing check: a function
    // that reads neither gets no record.
    if (const sem::Variable* root = expr->RootIdentifier()) {
        if (root->Is<sem::GlobalVariable>()) {
            RecordModuleScopeAccess(CurrentAliasInfo(), root, expr, /* write */ false);
        } else if (root->Is<sem::Parameter>()) {
            CurrentAliasInfo().parameter_reads.Add(root);
        }
    }
    return load;
}

// Walks down through arrays and structures to the innermost types. False means that an error has
// been added, with usage as its position.
bool Resolver::ApplyAddressSpaceToType(core::AddressSpace address_space,
                                       const core::type::Type* type,
                                       const Source& usage) {
    type = type->UnwrapRef();
    // Arrays are unwrapped in place; structures recurse once per level of nesting, which the
    // nesting limit of structures bounds.
    while (auto* array = type->As<core::type::Array>()) {
        // Storage skips both count checks. In other spaces a count set by an override passes too,
        // as it is neither a runtime nor a constant count.
        if (address_space != core::AddressSpace::kStorage) {
            if (array->Count()->Is<core::type::RuntimeArrayCount>()) {
                AddError("runtime-sized arrays can only be used in the <storage> address space",
                         usage);
                return false;
            }
            if (auto* count = array->Count()->As<core::type::ConstantArrayCount>()) {
                if (count->value >= 65536) {
                    StringStream message;
                    message << "array count (" << count->value << ") must be less than " << 65536;
                    AddError(message.str(), usage);
                    return false;
                }
            }
        }
        type = array->ElementType()->UnwrapRef();
    }

    if (auto* structure = type->As<sem::Struct>()) {
        // A structure already marked for this space is not walked again, which saves repeated work
        // when many variables share it.
        if (structure->UsedAs(address_space)) {
            return true;
        }
        // Marked before the members are checked, so a structure that fails reports its member
        // errors once for each address space and not at every use.
        structure->AddUsage(address_space);
        for (const core::type::StructMember* member : structure->Members()) {
            auto* declaration = static_cast<const sem::StructMember*>(member)->Declaration();
            if (declaration == nullptr) {
                continue;
            }
            // Passes the position of the member's type, so an error points into the structure.
            // Each level then adds its note on the way out, innermost member first, and the caller
            // can add the variable last.
            if (!ApplyAddressSpaceToType(address_space, member->Type(),
                                         declaration->type->source)) {
                AddNote("while analyzing structure member " + structure->FriendlyName() + "." +
                            member->Name().Name(),
                        declaration->source);
                return false;
            }
        }
        return true;
    }

    // Only these three spaces need host-shareable types, so a bool is refused in uniform but
    // accepted in private or workgroup.
    if ((address_space == core::AddressSpace::kPushConstant ||
         address_space == core::AddressSpace::kStorage ||
         address_space == core::AddressSpace::kUniform) &&
        !validator_.IsHostShareable(type)) {
        StringStream message;
        message << "Type '" << SemHelper::TypeName(type) << "' cannot be used in address space '"
                << address_space << "' as it is non-host-shareable";
        AddError(message.str(), usage);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
