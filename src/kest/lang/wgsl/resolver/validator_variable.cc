// The validator's checks of variables, overrides and function parameters.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/array_count.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

/// Where the override-count rule reports: the written type, else the initializer. A copy: a
/// node's source is read out of the node, not kept in it whole.
Source TypeOrInitializerSource(const ast::Variable* declaration) {
    // A written type wins even when there is an initializer: for `var a : array<i32, o>` the
    // report lands on `array<i32, o>`, not on the name.
    if (declaration->type) {
        return declaration->type->source;
    }
    // The declaration itself is the last resort, so a variable with neither type nor initializer
    // still yields a position.
    return declaration->initializer != nullptr ? declaration->initializer->source
                                               : declaration->source;
}

// Accepts null because GlobalVariable() passes its declaration here precisely when it is null.
const char* ClassNameOf(const CastableBase* node) {
    return node != nullptr ? node->ClassRecord().name : "<null>";
}

}  // namespace

// Looks through a reference, then at the outermost array's count alone; an element type is not
// examined. A type that is no array gives false.
bool Validator::IsArrayWithOverrideCount(const core::type::Type* type) const {
    auto* array = type->UnwrapRef()->As<core::type::Array>();
    return array != nullptr &&
           array->Count()->IsAnyOf<sem::NamedOverrideArrayCount, sem::UnnamedOverrideArrayCount>();
}

void Validator::ArrayWithOverrideCountError(const Source& source) const {
    AddError(
        "array with an 'override' element count can only be used as the store type of a "
        "'var<workgroup>'",
        source);
}

// Checks a variable declared inside a function. The order decides which message is given, since
// the first failure returns: the override-sized array, then the constructible type of a `var`,
// then the rules in Var() or Let().
bool Validator::Variable(const sem::Variable* variable) const {
    const ast::Variable* declaration = variable->Declaration();
    const core::type::Type* store_type = variable->Type()->UnwrapRef();

    // There is no exemption by address space here, unlike in GlobalVariable(), because
    // `var<workgroup>` exists at module scope only. Coming before the constructible check, it
    // gives such an array the more specific message.
    if (IsArrayWithOverrideCount(store_type)) {
        ArrayWithOverrideCountError(TypeOrInitializerSource(declaration));
        return false;
    }

    if (declaration->Is<ast::Var>()) {
        // Atomics and runtime-sized arrays can be stored but not constructed, so Var() would not
        // stop them by its storable check. Declarations that carry the kIgnoreAddressSpace
        // exemption skip this test but still go through Var().
        if (IsValidationEnabled(declaration->attributes,
                                ast::ValidationKind::kIgnoreAddressSpace) &&
            !store_type->IsConstructible()) {
            AddError("function-scope 'var' must have a constructible type",
                     declaration->type ? declaration->type->source : declaration->source);
            return false;
        }
        return Var(variable);
    }
    if (declaration->Is<ast::Let>()) {
        return Let(variable);
    }
    if (declaration->Is<ast::Const>()) {
        // A const has no further rule here beyond the array check above.
        return true;
    }
    KEST_ICE << "Validator::Variable() called with a unknown variable type: "
             << ClassNameOf(declaration);
    return false;
}

// Checks a module-scope `var`, `override` or `const`. It runs the rules of the declaration's kind
// first and those on @group and @binding last, so a variable that breaks both reports the former.
// `override_ids` maps an ID to its override and is used for overrides alone.
bool Validator::GlobalVariable(const sem::GlobalVariable* global,
                               const OverrideIds& override_ids) const {
    const ast::Variable* declaration = global->Declaration();
    if (declaration == nullptr) {
        KEST_ICE << "Validator::GlobalVariable() called with a unknown variable type: "
                 << ClassNameOf(declaration);
        return false;
    }
    const core::type::Type* store_type = global->Type()->UnwrapRef();

    // The workgroup space is the one exemption: `var<workgroup> a : array<i32, o>` goes on, while
    // the same array in `var<private>` stops here.
    if (global->AddressSpace() != core::AddressSpace::kWorkgroup &&
        IsArrayWithOverrideCount(store_type)) {
        ArrayWithOverrideCountError(TypeOrInitializerSource(declaration));
        return false;
    }

    if (auto* var = declaration->As<ast::Var>()) {
        // Constant and override-expressions are both accepted, as their stage comes before run
        // time. A missing initializer passes.
        if (const sem::ValueExpression* initializer = global->Initializer();
            initializer != nullptr && initializer->Stage() == core::EvaluationStage::kRuntime) {
            AddError("module-scope 'var' initializer must be a constant or override-expression",
                     initializer->Declaration()->source);
            return false;
        }
        // Tests what the source spells out, not the resolved address space. So `var x = 1;` fails
        // here, while `var t : texture_2d<f32>;` passes because handles take no written space.
        if (var->declared_address_space == nullptr && !store_type->IsHandle()) {
            AddError(
                "module-scope 'var' declarations that are not of texture or sampler types must "
                "provide an address space",
                declaration->source);
            return false;
        }
        if (!Var(global)) {
            return false;
        }
    } else if (declaration->Is<ast::Override>()) {
        if (!Override(global, override_ids)) {
            return false;
        }
    } else if (!declaration->Is<ast::Const>()) {
        KEST_ICE << "Validator::GlobalVariable() called with a unknown variable type: "
                 << ClassNameOf(declaration);
        return false;
    }

    // Two flags are needed because the rules below differ: a resource must have both attributes,
    // any other variable neither.
    bool has_binding = false;
    bool has_group = false;
    for (auto* attribute : declaration->attributes) {
        has_binding = has_binding || attribute->Is<ast::BindingAttribute>();
        has_group = has_group || attribute->Is<ast::GroupAttribute>();
    }
    // Overrides and consts reach this switch too, so the attribute rules are not limited to `var`.
    switch (global->AddressSpace()) {
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform:
        case core::AddressSpace::kHandle:
            // One attribute is not enough: `@binding(0) var<uniform> u : S;` leaves has_group
            // false and is rejected.
            if (!has_binding || !has_group) {
                AddError("resource variables require @group and @binding attributes",
                         declaration->source);
                return false;
            }
            break;
        // Var() accepts the function space, since it also serves local variables, so a
        // module-scope `var<function>` has to be refused here.
        case core::AddressSpace::kFunction:
            AddError("module-scope 'var' must not use address space 'function'",
                     declaration->source);
            return false;
        default:
            // Private and workgroup variables land here, and a single attribute suffices for the
            // error: `@group(0) var<private> p : i32;` fails.
            if (has_binding || has_group) {
                AddError("non-resource variables must not have @group or @binding attributes",
                         declaration->source);
                return false;
            }
            break;
    }
    return true;
}

// Holds the rules shared by local and module-scope `var`s; Variable() and GlobalVariable() call it
// after their own first checks. It stops at the first broken rule, so a declaration yields one
// error from here at most.
bool Validator::Var(const sem::Variable* variable) const {
    auto* declaration = variable->Declaration()->As<ast::Var>();
    if (declaration == nullptr) {
        KEST_ICE << "Validator::Var() called with a declaration that is not a var: "
                 << ClassNameOf(variable->Declaration());
        return false;
    }
    const core::type::Type* store_type = variable->Type()->UnwrapRef();
    const core::AddressSpace address_space = variable->AddressSpace();

    if (!IsStorable(store_type)) {
        AddError(sem_.TypeName(store_type) + " cannot be used as the type of a var",
                 declaration->source);
        return false;
    }
    // The written space is what counts, so `var<private> t : texture_2d<f32>` is refused here even
    // when @group and @binding are present.
    if (store_type->IsHandle() && declaration->declared_address_space != nullptr) {
        AddError("variables of type '" + sem_.TypeName(store_type) +
                     "' must not specifiy an address space",
                 declaration->source);
        return false;
    }
    // Refuses any written access mode outside storage, even one that would match the default:
    // `var<uniform, read>` fails although uniform buffers are read-only.
    if (declaration->declared_access != nullptr && address_space != core::AddressSpace::kStorage) {
        AddError("only variables in <storage> address space may specify an access mode",
                 declaration->source);
        return false;
    }
    // At module scope this leaves `private` as the one usable space with an initializer, because
    // GlobalVariable() later rejects `function`.
    if (declaration->initializer != nullptr && address_space != core::AddressSpace::kFunction &&
        address_space != core::AddressSpace::kPrivate) {
        AddError("var of address space '" + std::string(core::ToString(address_space)) +
                     "' cannot have an initializer. var initializers are only supported for the "
                     "address spaces 'private' and 'function'",
                 declaration->source);
        return false;
    }
    // Takes the resolved access rather than the written one, so a variable that omits its access
    // mode is checked with the mode it ends up having.
    if (!TypeInAddressSpace(store_type, variable->Access(), address_space, declaration->attributes,
                            declaration->source)) {
        return false;
    }
    // This exemption lifts the input/output rule below and nothing above it, so the position of
    // this return matters.
    if (IsValidationDisabled(declaration->attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        return true;
    }
    if (address_space == core::AddressSpace::kIn || address_space == core::AddressSpace::kOut) {
        AddError("invalid use of input/output address space", declaration->source);
        return false;
    }
    return true;
}

bool Validator::Let(const sem::Variable* variable) const {
    const core::type::Type* store_type = variable->Type()->UnwrapRef();
    // Pointers need their own test because WGSL does not count them as constructible, yet `let p =
    // &v;` is legal. Textures, samplers and atomics fail both tests.
    if (!store_type->IsConstructible() && !store_type->Is<core::type::Pointer>()) {
        AddError(sem_.TypeName(store_type) + " cannot be used as the type of a 'let'",
                 variable->Declaration()->source);
        return false;
    }
    return true;
}

// Checks the initializer's stage, then the uniqueness of a written @id, then the type.
// `override_ids` must already hold the overrides to compare with.
bool Validator::Override(const sem::GlobalVariable* variable,
                         const OverrideIds& override_ids) const {
    const ast::Variable* declaration = variable->Declaration();
    if (const sem::ValueExpression* initializer = variable->Initializer();
        initializer != nullptr && initializer->Stage() == core::EvaluationStage::kRuntime) {
        AddError("'override' initializer must be an override-expression",
                 initializer->Declaration()->source);
        return false;
    }
    // An override without a written @id skips the uniqueness test, so the error can point at an
    // attribute in the source.
    for (auto* attribute : declaration->attributes) {
        if (!attribute->Is<ast::IdAttribute>()) {
            continue;
        }
        auto other = override_ids.Get(variable->OverrideId());
        // The map may return this very override under its own ID, which is no conflict. With
        // `@id(3)` on both a and b, looking up 3 while checking b yields a, a different variable,
        // and the error is reported on b.
        if (other && *other != variable) {
            AddError("@id values must be unique", attribute->source);
            const ast::Variable* other_declaration = (*other)->Declaration();
            // The note prefers the other override's @id attribute and falls back to its
            // declaration when it has none.
            const ast::Node* other_site = other_declaration;
            for (auto* other_attribute : other_declaration->attributes) {
                if (other_attribute->Is<ast::IdAttribute>()) {
                    other_site = other_attribute;
                    break;
                }
            }
            AddNote("a override with an ID of " + std::to_string(variable->OverrideId()) +
                        " was previously declared here:",
                    other_site->source);
            return false;
        }
    }
    const core::type::Type* store_type = variable->Type()->UnwrapRef();
    // Runs on the unwrapped type, so a vector such as `vec2<f32>` is named in the message as
    // written.
    if (!store_type->Is<core::type::Scalar>()) {
        AddError(sem_.TypeName(store_type) + " cannot be used as the type of a 'override'",
                 declaration->source);
        return false;
    }
    return true;
}

// Checks one parameter in two steps: the address space if it is a pointer, then the type itself. A
// pointer that passes the first step still goes through the second.
bool Validator::Parameter(const sem::Parameter* parameter) const {
    const ast::Variable* declaration = parameter->Declaration();
    if (IsValidationDisabled(declaration->attributes, ast::ValidationKind::kFunctionParameter)) {
        return true;
    }
    const core::type::Type* type = parameter->Type();
    // With the kIgnoreAddressSpace exemption a pointer of any space skips this block and is
    // accepted by the type check below.
    if (auto* pointer = type->As<core::type::Pointer>();
        pointer != nullptr &&
        IsValidationEnabled(declaration->attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        bool is_allowed = false;
        switch (pointer->AddressSpace()) {
            case core::AddressSpace::kFunction:
            case core::AddressSpace::kPrivate:
                is_allowed = true;
                break;
            case core::AddressSpace::kStorage:
            case core::AddressSpace::kUniform:
            case core::AddressSpace::kWorkgroup:
                // These spaces depend on the extension: `ptr<storage, i32>` is an error without it
                // and accepted with it.
                is_allowed = IsEnabled(Extension::kBrisalinExperimentalFullPtrParameters);
                break;
            // Any remaining space leaves is_allowed false, so a newly added address space is
            // refused until it gets a case here.
            default:
                break;
        }
        if (!is_allowed) {
            AddError("function parameter of pointer type cannot be in '" +
                         std::string(core::ToString(pointer->AddressSpace())) + "' address space",
                     declaration->source);
            return false;
        }
    }
    // Plain is wider than constructible: `atomic<i32>` is plain but cannot be passed by value, so
    // it fails inside. Textures, samplers and pointers are not plain and go to the other branch.
    if (IsPlain(type)) {
        if (!type->IsConstructible()) {
            AddError("type of function parameter must be constructible",
                     declaration->type ? declaration->type->source : declaration->source);
            return false;
        }
    } else if (!type->IsAnyOf<core::type::Texture, core::type::Sampler, core::type::Pointer>()) {
        AddError("type of function parameter cannot be " + sem_.TypeName(type),
                 declaration->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
