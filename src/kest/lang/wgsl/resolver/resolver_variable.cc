// Resolution of `let`, `const`, `override` and `var` declarations, parameters and `const_assert`.
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

namespace {

/// The access mode of a `var` declared without one.
core::Access DefaultAccess(core::AddressSpace address_space) {
    // A read-write default applies to whatever the switch doesn't list, including kUndefined. So
    // `var<storage> v` comes out as read, while `var<workgroup> v` and a function-scope `var v`
    // come out as read_write.
    switch (address_space) {
        case core::AddressSpace::kHandle:
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform:
            return core::Access::kRead;
        default:
            return core::Access::kReadWrite;
    }
}

/// Stores the value of a resolved attribute in `out`. Returns false if the attribute failed to
/// resolve (its error is already reported).
bool StoreAttributeValue(const Result<uint32_t>& value, std::optional<uint32_t>& out) {
    if (value != Success) {
        return false;
    }
    // `out` is written on success alone, so callers can take an empty optional to mean that the
    // attribute was absent. Var() and Parameter() rely on that when they decide whether there is a
    // binding point.
    out = value.Get();
    return true;
}

}  // namespace

// Marks the name, then hands the declaration to the method for its AST class; As<>() gives null
// when the class differs, so the chain falls through to the next test. Null means the declaration
// failed to resolve. Override() gets no `is_global` because it builds a sem::GlobalVariable in
// every case.
sem::Variable* Resolver::Variable(const ast::Variable* declaration, bool is_global) {
    if (!Mark(declaration->name)) {
        return nullptr;
    }
    if (auto* var = declaration->As<ast::Var>()) {
        return Var(var, is_global);
    }
    if (auto* let = declaration->As<ast::Let>()) {
        return Let(let, is_global);
    }
    if (auto* override = declaration->As<ast::Override>()) {
        return Override(override);
    }
    if (auto* constant = declaration->As<ast::Const>()) {
        return Const(constant, is_global);
    }
    // Reached when a declaration class has no branch above, so a new kind of ast::Variable needs
    // its own test and method here.
    AddICE("Resolver::GlobalVariable() called with a unknown variable type: " +
               std::string(declaration->ClassRecord().name),
           declaration->source);
    return nullptr;
}

// Adds context to an error that has just been reported, so call it after the failing step. `what`
// is inserted verbatim and callers include the quotes: "'let'" with a variable x gives "while
// instantiating 'let' x".
void Resolver::NoteInstantiating(const char* what, const ast::Variable* declaration) {
    AddNote("while instantiating " + std::string(what) + " " + declaration->name->symbol.Name(),
            declaration->source);
}

// Shared tail of Let() and Const(): validates the initializer, applies the address space, then
// creates and registers the semantic variable. Callers must pass a non-null `type` and
// `initializer`, since the initializer is dereferenced below for a `const`.
sem::Variable* Resolver::ValueDeclaration(const ast::Variable* declaration,
                                          const char* kind,
                                          const core::type::Type* type,
                                          const sem::ValueExpression* initializer,
                                          bool is_global) {
    if (!validator_.VariableInitializer(declaration, type, initializer)) {
        return nullptr;
    }
    // These declarations name values rather than memory, so their type is checked against
    // kUndefined and no reference type is built, unlike in Var().
    if (!ApplyAddressSpaceToType(core::AddressSpace::kUndefined, type, declaration->source)) {
        NoteInstantiating(kind, declaration);
        return nullptr;
    }

    // The stage follows the kind of declaration, not the initializer. `let x = 1` is a runtime
    // variable with a null value although 1 is a constant, which is why `const_assert x == 1` is
    // rejected; `const x = 1` carries the value over.
    const core::EvaluationStage stage = declaration->Is<ast::Const>()
                                            ? core::EvaluationStage::kConstant
                                            : core::EvaluationStage::kRuntime;
    const core::constant::Value* value =
        stage == core::EvaluationStage::kConstant ? initializer->ConstantValue() : nullptr;
    sem::Variable* variable = nullptr;
    if (is_global) {
        variable = builder_->create<sem::GlobalVariable>(
            declaration, type, stage, core::AddressSpace::kUndefined, core::Access::kUndefined,
            value, std::nullopt, std::nullopt, std::nullopt);
    } else {
        // The local records the statement being resolved, so `current_statement_` has to be the
        // declaring statement when this runs.
        variable = builder_->create<sem::LocalVariable>(
            declaration, type, stage, core::AddressSpace::kUndefined, core::Access::kUndefined,
            current_statement_, value);
    }
    variable->SetInitializer(initializer);
    // Registered last, so the failure paths above leave no entry for the declaration.
    sem_info_.Add(declaration, variable);
    return variable;
}

// Resolves the declared type, the attributes and the initializer in that order, stopping at the
// first failure, then leaves creation to ValueDeclaration(). Without a declared type, the type
// comes from the initializer.
sem::Variable* Resolver::Let(const ast::Let* declaration, bool is_global) {
    const core::type::Type* type = nullptr;
    if (declaration->type) {
        type = Type(declaration->type.expr);
        if (type == nullptr) {
            return nullptr;
        }
    }

    // Internal attributes are the one kind accepted on a `let`; the first attribute of another
    // kind ends resolution before the initializer is looked at.
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (!Mark(attribute)) {
            return nullptr;
        }
        if (auto* internal = attribute->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
            continue;
        }
        ErrorInvalidAttribute(attribute, "'let' declaration");
        return nullptr;
    }

    if (declaration->initializer == nullptr) {
        AddError("'let' declaration must have an initializer", declaration->source);
        return nullptr;
    }

    const sem::ValueExpression* initializer =
        sem_helper_.AsValue(Expression(declaration->initializer));
    // Materialize turns an abstract value into a concrete one: the declared type if there is one
    // (`let x : f32 = 1` gives f32), otherwise the default, so 1 becomes i32 and 1.5 becomes f32.
    // Load then reads through a reference, so `let x = v` with `var v = 2u` holds a u32. Null is
    // tested after the whole chain, so these helpers must accept a null from a failed expression.
    initializer = Load(Materialize(initializer, type));
    if (initializer == nullptr) {
        return nullptr;
    }
    if (type == nullptr) {
        type = initializer->Type()->UnwrapRef();
    }

    return ValueDeclaration(declaration, "'let'", type, initializer, is_global);
}

// Unlike a `let`, an untyped `const` keeps the abstract type of its initializer: `const x = 1`
// stays abstract-int and can still convert at its uses, while `const x : u32 = 1` is materialized
// to u32.
sem::Variable* Resolver::Const(const ast::Const* declaration, bool is_global) {
    const core::type::Type* type = nullptr;
    if (declaration->type) {
        type = Type(declaration->type.expr);
        if (type == nullptr) {
            return nullptr;
        }
    }

    if (declaration->initializer == nullptr) {
        AddError("'const' declaration must have an initializer", declaration->source);
        return nullptr;
    }

    // A `const` accepts no attributes at all, so reporting the first one is enough to reject the
    // declaration.
    if (!declaration->attributes.IsEmpty()) {
        const ast::Attribute* attribute = declaration->attributes.Front();
        Mark(attribute);
        ErrorInvalidAttribute(attribute, "'const' declaration");
        return nullptr;
    }

    const sem::ValueExpression* initializer = nullptr;
    {
        // While the limit is in place, a sub-expression evaluated later than constant stage is an
        // error: `const c = p + 1` with a parameter p is rejected as a runtime-expression. The
        // text becomes part of that message.
        const StageLimit saved = std::exchange(
            stage_limit_, StageLimit{core::EvaluationStage::kConstant, "const initializer"});
        initializer = sem_helper_.AsValue(Expression(declaration->initializer));
        // Restored before the null check, so a failed initializer cannot leave the constant limit
        // active for the code resolved next.
        stage_limit_ = saved;
    }
    if (initializer == nullptr) {
        return nullptr;
    }
    if (type != nullptr) {
        initializer = Materialize(initializer, type);
        if (initializer == nullptr) {
            return nullptr;
        }
    } else {
        type = initializer->Type();
    }

    return ValueDeclaration(declaration, "'const'", type, initializer, is_global);
}

// Builds the variable from its type and optional initializer first, then applies @id to it. Both
// parts evaluate expressions under a temporary stage limit, with a looser limit for the
// initializer than for the id.
sem::Variable* Resolver::Override(const ast::Override* declaration) {
    const core::type::Type* type = nullptr;
    if (declaration->type) {
        type = Type(declaration->type.expr);
        if (type == nullptr) {
            return nullptr;
        }
    }
    // After this check a null `type` implies an initializer, whose type fills it in below. The
    // later steps depend on `type` being non-null.
    if (type == nullptr && declaration->initializer == nullptr) {
        AddError("override declaration requires a type or initializer", declaration->source);
        return nullptr;
    }

    const sem::ValueExpression* initializer = nullptr;
    if (declaration->initializer != nullptr) {
        const StageLimit saved = std::exchange(
            stage_limit_, StageLimit{core::EvaluationStage::kOverride, "override initializer"});
        // The override limit admits constants and other overrides, as in `override x = o * 2`.
        // Materialize receives a null type when none was declared, so `override x = 1` becomes an
        // i32 rather than staying abstract.
        initializer = Materialize(sem_helper_.AsValue(Expression(declaration->initializer)), type);
        stage_limit_ = saved;
        if (initializer == nullptr) {
            return nullptr;
        }
        if (type == nullptr) {
            type = initializer->Type();
        }
        if (!validator_.VariableInitializer(declaration, type, initializer)) {
            return nullptr;
        }
    }

    if (!ApplyAddressSpaceToType(core::AddressSpace::kUndefined, type, declaration->source)) {
        NoteInstantiating("'override'", declaration);
        return nullptr;
    }

    // The constant value is null even for a constant initializer, because an override can be given
    // another value when the pipeline is created. The initializer is attached separately and is
    // null for a declaration such as `override o : f32`.
    auto* variable = builder_->create<sem::GlobalVariable>(
        declaration, type, core::EvaluationStage::kOverride, core::AddressSpace::kUndefined,
        core::Access::kUndefined, nullptr, std::nullopt, std::nullopt, std::nullopt);
    variable->SetInitializer(initializer);

    // The attributes come after creation because the id is stored on the variable itself. @id is
    // the one attribute accepted.
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (!Mark(attribute)) {
            return nullptr;
        }
        auto* id_attribute = attribute->As<ast::IdAttribute>();
        if (id_attribute == nullptr) {
            ErrorInvalidAttribute(attribute, "'override' declaration");
            return nullptr;
        }
        // The id has to be known while the shader is resolved, so its expression is limited to
        // constants and cannot refer to another override.
        const StageLimit saved =
            std::exchange(stage_limit_, StageLimit{core::EvaluationStage::kConstant, "@id"});
        const sem::ValueExpression* id =
            Materialize(sem_helper_.AsValue(Expression(id_attribute->expr)));
        stage_limit_ = saved;
        if (id == nullptr) {
            return nullptr;
        }
        // With no target type, Materialize picks the default: @id(7) yields an i32 and passes,
        // @id(7u) is already a u32, and @id(1.5) becomes an f32 and is rejected here.
        if (!id->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
            AddError("@id must be an i32 or u32 value", attribute->source);
            return nullptr;
        }
        if (id->ConstantValue() == nullptr) {
            // The stage limit lets only constants through.
            AddICE("@id has no constant value", attribute->source);
            return nullptr;
        }
        // Reading into 64 bits keeps both source types intact: an i32 of -1 stays negative, and a
        // u32 of 4294967295 stays positive and fails the upper bound instead of wrapping.
        const int64_t value = id->ConstantValue()->ValueAs<int64_t>();
        if (value < 0) {
            AddError("@id value must be non-negative", attribute->source);
            return nullptr;
        }
        if (value > 0xffff) {
            AddError("@id value must be between 0 and 65535", attribute->source);
            return nullptr;
        }
        // The two range checks make the narrowing lossless: 65535 is the largest value to get
        // here, and 65536, which would have become 0, was rejected.
        variable->SetOverrideId(static_cast<uint16_t>(value));
        override_ids_.Add(static_cast<uint16_t>(value), variable);
    }

    sem_info_.Add(declaration, variable);
    return variable;
}

// Works out the store type, then the address space, then the access mode, since each default
// depends on the step before. The three form the reference type that becomes the variable's type;
// attributes are handled last, with different rules for module and function scope.
sem::Variable* Resolver::Var(const ast::Var* declaration, bool is_global) {
    const core::type::Type* store_type = nullptr;
    if (declaration->type) {
        store_type = Type(declaration->type.expr);
        if (store_type == nullptr) {
            return nullptr;
        }
    }

    const sem::ValueExpression* initializer = nullptr;
    if (declaration->initializer != nullptr) {
        // A module-scope initializer may use constants and overrides, whereas one in a function
        // may use runtime values too. The limit is put back before the null check so that a
        // failure does not leak it.
        const StageLimit saved =
            std::exchange(stage_limit_, StageLimit{is_global ? core::EvaluationStage::kOverride
                                                             : core::EvaluationStage::kRuntime,
                                                   "var initializer"});
        // Load is needed because the initializer may itself be a reference, as in `var a = b`; the
        // store type must be that of the value, not of the reference.
        initializer = Load(
            Materialize(sem_helper_.AsValue(Expression(declaration->initializer)), store_type));
        stage_limit_ = saved;
        if (initializer == nullptr) {
            return nullptr;
        }
        if (store_type == nullptr) {
            store_type = initializer->Type();
        }
    }

    if (store_type == nullptr) {
        AddError("var declaration requires a type or initializer", declaration->source);
        return nullptr;
    }

    core::AddressSpace address_space = core::AddressSpace::kUndefined;
    if (declaration->declared_address_space != nullptr) {
        auto* expr = AddressSpaceExpression(declaration->declared_address_space);
        if (expr == nullptr) {
            return nullptr;
        }
        address_space = expr->Value();
        // Function scope permits just the `function` address space when it is written out.
        // Declarations that disable the kIgnoreAddressSpace validation by attribute may use
        // another one.
        if (!is_global && address_space != core::AddressSpace::kFunction &&
            validator_.IsValidationEnabled(declaration->attributes,
                                           ast::ValidationKind::kIgnoreAddressSpace)) {
            AddError("function-scope 'var' declaration must use 'function' address space",
                     declaration->source);
            return nullptr;
        }
    } else if (!is_global) {
        address_space = core::AddressSpace::kFunction;
    } else if (store_type->UnwrapRef()->IsHandle()) {
        // Textures and samplers are declared without an address space, as in `var v : sampler`,
        // and get theirs from the type. Other module-scope variables without one stay kUndefined
        // here.
        address_space = core::AddressSpace::kHandle;
    }

    // Needs the final address space. A written access mode then replaces the default:
    // `var<storage> v` is read, `var<storage, read_write> v` is read_write.
    core::Access access = DefaultAccess(address_space);
    if (declaration->declared_access != nullptr) {
        auto* expr = AccessExpression(declaration->declared_access);
        if (expr == nullptr) {
            return nullptr;
        }
        access = expr->Value();
    }

    if (initializer != nullptr &&
        !validator_.VariableInitializer(declaration, store_type, initializer)) {
        return nullptr;
    }

    // A `var` names memory, so its type is a reference to the store type: `var<storage> v :
    // array<u32>` has type ref<storage, array<u32>, read>. The initializer was validated above
    // against the bare store type.
    auto* type = builder_->create<core::type::Reference>(address_space, store_type, access);

    // Errors about the address space point at the written type if there is one, and at the
    // declaration when the type was inferred.
    const Source& usage = declaration->type ? declaration->type->source : declaration->source;
    if (!ApplyAddressSpaceToType(address_space, type, usage)) {
        NoteInstantiating("'var'", declaration);
        return nullptr;
    }

    sem::Variable* variable = nullptr;
    if (is_global) {
        // @location, @index, @builtin, @interpolate and @invariant describe shader inputs and
        // outputs, so they are accepted in the `in` and `out` address spaces alone; `@location(0)
        // var<private> v : f32` is an error.
        const bool is_io =
            address_space == core::AddressSpace::kIn || address_space == core::AddressSpace::kOut;
        std::optional<uint32_t> group;
        std::optional<uint32_t> binding;
        std::optional<uint32_t> location;
        std::optional<uint32_t> index;
        for (const ast::Attribute* attribute : declaration->attributes) {
            if (!Mark(attribute)) {
                return nullptr;
            }
            // Branches clear this when the attribute does not belong on the variable, and the
            // shared check at the end of the loop reports it. An attribute that fails to resolve
            // returns directly instead, having reported its own error.
            bool valid = true;
            if (auto* binding_attribute = attribute->As<ast::BindingAttribute>()) {
                if (!StoreAttributeValue(BindingAttribute(binding_attribute), binding)) {
                    return nullptr;
                }
            } else if (auto* group_attribute = attribute->As<ast::GroupAttribute>()) {
                if (!StoreAttributeValue(GroupAttribute(group_attribute), group)) {
                    return nullptr;
                }
            } else if (auto* location_attribute = attribute->As<ast::LocationAttribute>()) {
                valid = is_io;
                // The value is resolved after the placement test, so a misplaced attribute yields
                // the placement error and none about its argument.
                if (valid) {
                    if (!StoreAttributeValue(LocationAttribute(location_attribute), location)) {
                        return nullptr;
                    }
                }
            } else if (auto* index_attribute = attribute->As<ast::IndexAttribute>()) {
                valid = is_io;
                if (valid) {
                    if (!StoreAttributeValue(IndexAttribute(index_attribute), index)) {
                        return nullptr;
                    }
                }
            } else if (auto* builtin_attribute = attribute->As<ast::BuiltinAttribute>()) {
                valid = is_io;
                if (valid && BuiltinAttribute(builtin_attribute) != Success) {
                    return nullptr;
                }
            } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
                valid = is_io;
                if (valid && InterpolateAttribute(interpolate) != Success) {
                    return nullptr;
                }
            } else if (attribute->Is<ast::InvariantAttribute>()) {
                valid = is_io;
            } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
            } else {
                valid = false;
            }
            if (!valid) {
                ErrorInvalidAttribute(attribute, "module-scope 'var'");
                return nullptr;
            }
        }
        std::optional<BindingPoint> binding_point;
        // Both halves are required: @group(1) @binding(2) gives {1, 2}, while @group(3) alone
        // leaves the binding point empty.
        if (group && binding) {
            binding_point = BindingPoint{*group, *binding};
        }
        variable = builder_->create<sem::GlobalVariable>(
            declaration, type, core::EvaluationStage::kRuntime, address_space, access, nullptr,
            binding_point, location, index);
    } else {
        // In a function, internal attributes are the one kind allowed; the others concern
        // resources or the shader interface, which locals have no part in.
        for (const ast::Attribute* attribute : declaration->attributes) {
            if (!Mark(attribute)) {
                return nullptr;
            }
            if (auto* internal = attribute->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
                continue;
            }
            ErrorInvalidAttribute(attribute, "function-scope 'var'");
            return nullptr;
        }
        variable = builder_->create<sem::LocalVariable>(
            declaration, type, core::EvaluationStage::kRuntime, address_space, access,
            current_statement_, nullptr);
    }

    // The initializer is optional here and may be null, as in `var v : i32`.
    variable->SetInitializer(initializer);
    sem_info_.Add(declaration, variable);
    return variable;
}

// Resolves attributes, then the type, then builds and validates the parameter. `index` is stored
// as its position in the function, and `function` decides which attributes are allowed.
sem::Parameter* Resolver::Parameter(const ast::Parameter* declaration,
                                    const ast::Function* function,
                                    uint32_t index) {
    if (!Mark(declaration->name)) {
        return nullptr;
    }

    std::optional<uint32_t> group;
    std::optional<uint32_t> binding;
    std::optional<uint32_t> location;
    const bool is_entry_point = function->IsEntryPoint();
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (!Mark(attribute)) {
            return nullptr;
        }
        // Tested before the entry-point check, so internal attributes are accepted on parameters
        // of ordinary functions as well.
        if (auto* internal = attribute->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
            continue;
        }
        // The remaining attributes tie a parameter to the shader interface, which ordinary
        // functions lack: `fn f(@builtin(position) p : vec4<f32>) {}` stops here.
        if (!is_entry_point) {
            ErrorInvalidParameterAttribute(attribute);
            return nullptr;
        }
        if (auto* location_attribute = attribute->As<ast::LocationAttribute>()) {
            if (!StoreAttributeValue(LocationAttribute(location_attribute), location)) {
                return nullptr;
            }
        } else if (auto* builtin_attribute = attribute->As<ast::BuiltinAttribute>()) {
            if (BuiltinAttribute(builtin_attribute) != Success) {
                return nullptr;
            }
        } else if (attribute->Is<ast::InvariantAttribute>()) {
            // Checked with the entry point's interface.
        } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
            if (InterpolateAttribute(interpolate) != Success) {
                return nullptr;
            }
        } else if (attribute->IsAnyOf<ast::GroupAttribute, ast::BindingAttribute>() &&
                   validator_.IsValidationDisabled(declaration->attributes,
                                                   ast::ValidationKind::kEntryPointParameter)) {
            // @group and @binding get here on an entry point whose parameter disables the
            // kEntryPointParameter validation. Without that, `@group(0) p : u32` falls through to
            // the error below.
            if (auto* group_attribute = attribute->As<ast::GroupAttribute>()) {
                if (!StoreAttributeValue(GroupAttribute(group_attribute), group)) {
                    return nullptr;
                }
            } else {
                if (!StoreAttributeValue(BindingAttribute(attribute->As<ast::BindingAttribute>()),
                                         binding)) {
                    return nullptr;
                }
            }
        } else {
            ErrorInvalidAttribute(attribute, "function parameters");
            return nullptr;
        }
    }

    if (!validator_.NoDuplicateAttributes(declaration->attributes)) {
        return nullptr;
    }

    const core::type::Type* type = Type(declaration->type.expr);
    if (type == nullptr) {
        return nullptr;
    }

    bool applied =
        ApplyAddressSpaceToType(core::AddressSpace::kUndefined, type, declaration->type->source);
    if (applied) {
        // A pointer parameter involves two types: the pointer, checked above with kUndefined, and
        // what it points to, checked here in the pointer's own address space. Failure of either
        // check ends in the same note.
        if (auto* pointer = type->As<core::type::Pointer>()) {
            applied = ApplyAddressSpaceToType(pointer->AddressSpace(), pointer->StoreType(),
                                              declaration->source);
        }
    }
    if (!applied) {
        AddNote("while instantiating parameter " + declaration->name->symbol.Name(),
                declaration->source);
        return nullptr;
    }

    std::optional<BindingPoint> binding_point;
    if (group && binding) {
        binding_point = BindingPoint{*group, *binding};
    }
    auto* parameter = builder_->create<sem::Parameter>(
        declaration, index, type, core::AddressSpace::kUndefined, core::Access::kUndefined,
        core::ParameterUsage::kNone, binding_point, location);
    sem_info_.Add(declaration, parameter);

    // The validator takes the semantic parameter rather than the AST node, so it has to run after
    // creation.
    if (!validator_.Parameter(parameter)) {
        return nullptr;
    }
    return parameter;
}

// Evaluates the condition under a constant limit and creates a statement if it holds. Failure
// returns null with an error.
sem::Statement* Resolver::ConstAssert(const ast::ConstAssert* assertion) {
    const StageLimit saved = std::exchange(
        stage_limit_, StageLimit{core::EvaluationStage::kConstant, "const assertion"});
    const sem::ValueExpression* condition = sem_helper_.AsValue(Expression(assertion->condition));
    stage_limit_ = saved;
    if (condition == nullptr) {
        return nullptr;
    }

    const core::constant::Value* value = condition->ConstantValue();
    // Tests the evaluated value, since the condition is not materialized: `const_assert 1` fails
    // here as 'abstract-int', the type of the expression. The error points at the condition, while
    // a false assertion is reported at the statement.
    if (value == nullptr || !value->Type()->Is<core::type::Bool>()) {
        AddError("const assertion condition must be a bool, got '" +
                     SemHelper::RawTypeName(condition->Type()) + "'",
                 assertion->condition->source);
        return nullptr;
    }
    if (!value->ValueAs<bool>()) {
        AddError("const assertion failed", assertion->source);
        return nullptr;
    }

    auto* statement = CreateStatement<sem::Statement>(assertion);
    sem_info_.Add(assertion, statement);
    CountInFunction(statement);
    return statement;
}

}  // namespace kest::wgsl::resolver
