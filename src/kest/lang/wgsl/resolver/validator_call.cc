// The validator's checks of calls, builtin calls and bitcasts.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

/// Whether `call` is the whole of the call statement `statement`.
bool IsCallStatement(const sem::Call* call, const sem::Statement* statement) {
    // A null statement is how `FunctionCall` recognises module scope; no call statement can
    // enclose such a call, so the answer is false.
    if (statement == nullptr) {
        return false;
    }
    auto* call_statement = statement->Declaration()->As<ast::CallStatement>();
    // Nodes are compared by identity. In `g(h());` the statement's expression is the call of `g`,
    // so `h()` gives false here and its result counts as used.
    return call_statement != nullptr && call_statement->expr == call->Declaration();
}

// A null type counts as void, so a call whose type is missing is held to the same rule as one that
// returns nothing.
bool ReturnsVoid(const sem::Call* call) {
    return call->Type() == nullptr || call->Type()->Is<core::type::Void>();
}

}  // namespace

// Checks the operand, then the target type, then their sizes, and stops at the first failure, so
// at most one error is added. The sizes come last because comparing them is meaningful only once
// both sides are known to be numeric scalars or vectors.
bool Validator::Bitcast(const ast::BitcastExpression* cast, const core::type::Type* to) const {
    const core::type::Type* from = sem_.TypeOf(cast->expr);
    // An operand without a type fails the check, but no error is added here.
    if (from == nullptr) {
        return false;
    }
    // An operand that names a variable can have a reference type. Unwrapping it makes the tests
    // and the messages below work on the stored type.
    from = from->UnwrapRef();
    if (!from->IsNumericScalarOrVector()) {
        AddError("'" + sem_.TypeName(from) + "' cannot be bitcast", cast->expr->source);
        return false;
    }
    // The error points at the written target type, or at the whole cast when the node carries no
    // type of its own.
    if (!to->IsNumericScalarOrVector()) {
        AddError("cannot bitcast to '" + sem_.TypeName(to) + "'",
                 cast->type ? cast->type->source : cast->source);
        return false;
    }
    // Equal size is what counts, not equal width: `vec2<f16>` and `u32` both take 4 bytes and
    // pass, while `vec2<f32>` takes 8 bytes and cannot become a `u32`.
    if (from->Size() != to->Size()) {
        AddError("cannot bitcast from '" + sem_.TypeName(from) + "' to '" + sem_.TypeName(to) + "'",
                 cast->source);
        return false;
    }
    return true;
}

// Fails when a target whose result must be used is called as the statement `current` itself. `_ =
// g();` and `let x = g();` are not call statements, so they pass.
bool Validator::MustUse(const sem::Call* call, const sem::Statement* current) const {
    const sem::CallTarget* target = call->Target();
    if (!target->MustUse() || !IsCallStatement(call, current)) {
        return true;
    }
    const Source& source = call->Declaration()->source;
    // The kind of target picks the wording alone. The last branch takes whatever kind is left, so
    // no path reaches the final `return false` without an error.
    if (auto* function = target->As<sem::Function>()) {
        AddError("ignoring return value of function '" +
                     function->Declaration()->name->symbol.Name() + "' annotated with @must_use",
                 source);
        // For a user function the attribute stands on the declaration, so a note points there as
        // well.
        sem_.NoteDeclaration(function->Declaration());
    } else if (auto* builtin = target->As<sem::BuiltinFn>()) {
        AddError(std::string("ignoring return value of builtin '") + builtin->str() + "'", source);
    } else if (target->Is<sem::ValueConversion>()) {
        AddError("value conversion evaluated but not used", source);
    } else if (target->Is<sem::ValueConstructor>()) {
        AddError("value constructor evaluated but not used", source);
    } else {
        AddError("return value of call not used", source);
    }
    return false;
}

// The counterpart of `MustUse`: a call without a result may stand as a statement but cannot feed
// an expression, as in `let x = workgroupBarrier();`. The statement is taken from the call, not
// passed in by the caller.
bool Validator::BuiltinCall(const sem::Call* call) const {
    if (ReturnsVoid(call) && !IsCallStatement(call, call->Stmt())) {
        auto* builtin = call->Target()->As<sem::BuiltinFn>();
        AddError(std::string("builtin '") + (builtin != nullptr ? builtin->str() : "<unknown>") +
                     "' does not return a value",
                 call->Declaration()->source);
        return false;
    }
    return true;
}

// Returns false without an error when the target is not a builtin, so false does not imply that a
// diagnostic was added.
bool Validator::TextureBuiltinFn(const sem::Call* call) const {
    if (!call->Target()->Is<sem::BuiltinFn>()) {
        return false;
    }
    // The offset is checked first and `&&` stops at its failure. A gather with component 5 and
    // offset `vec2<i32>(8, 0)` therefore reports the offset alone. Both limits of each range are
    // allowed values.
    return CheckOneTextureArgument(call, core::ParameterUsage::kOffset, -8, 7) &&
           CheckOneTextureArgument(call, core::ParameterUsage::kComponent, 0, 3);
}

// Looks the argument up by its usage in the signature, requires a constant value for it, then
// compares that value, or each component of a vector, with the inclusive range from `min` to
// `max`.
bool Validator::CheckOneTextureArgument(const sem::Call* call,
                                        core::ParameterUsage usage,
                                        int64_t min,
                                        int64_t max) const {
    // A negative index means that this overload has no such parameter. That case, and an index
    // past the arguments given, passes because there is nothing to check.
    const int32_t index = call->Target()->Signature().IndexOf(usage);
    if (index < 0 || static_cast<size_t>(index) >= call->Arguments().Length()) {
        return true;
    }
    const sem::ValueExpression* argument = call->Arguments()[static_cast<size_t>(index)];
    const Source& source = argument->Declaration()->source;
    const std::string name(core::ToString(usage));
    // Without a constant value the range cannot be decided. A `let` fails here even when its
    // initializer is written with literals, while a `const` passes.
    const core::constant::Value* value = argument->ConstantValue();
    if (value == nullptr) {
        AddError("the " + name + " argument must be a const-expression", source);
        return false;
    }
    // The text ends in a full stop and a space because the value found follows as a second
    // sentence: `... and at most 7. offset component 0 is -9`.
    const std::string range =
        "must be at least " + std::to_string(min) + " and at most " + std::to_string(max) + ". ";
    if (auto* vector = value->Type()->As<core::type::Vector>()) {
        for (uint32_t j = 0; j < vector->Width(); j++) {
            const core::constant::Value* component = value->Index(j);
            // A component that is null reads as 0, which lies inside both ranges that
            // `TextureBuiltinFn` passes. The loop stops at the first component out of range, so
            // `vec2(2, 8)` reports component 1 with value 8.
            const int64_t v = component != nullptr ? component->ValueAs<int64_t>() : 0;
            if (v < min || v > max) {
                AddError("each component of the " + name + " argument " + range + name +
                             " component " + std::to_string(j) + " is " + std::to_string(v),
                         source);
                return false;
            }
        }
        return true;
    }
    const int64_t v = value->ValueAs<int64_t>();
    if (v < min || v > max) {
        AddError("the " + name + " argument " + range + name + " is " + std::to_string(v), source);
        return false;
    }
    return true;
}

bool Validator::RequiredExtensionForBuiltinFn(const sem::Call* call) const {
    auto* builtin = call->Target()->As<sem::BuiltinFn>();
    if (builtin == nullptr) {
        return true;
    }
    const Extension extension = builtin->RequiredExtension();
    // `kUndefined` stands for a builtin that needs no extension.
    if (extension == Extension::kUndefined || IsEnabled(extension)) {
        return true;
    }
    AddError(std::string("cannot call built-in function '") + builtin->str() +
                 "' without extension " + std::string(ToString(extension)),
             call->Declaration()->source);
    return false;
}

// Looks at the extension alone and not at any type, so it must be called just where an f16 type is
// in use, with the position to blame.
bool Validator::CheckF16Enabled(const Source& source) const {
    if (IsEnabled(Extension::kF16)) {
        return true;
    }
    AddError("f16 type used without 'f16' extension enabled", source);
    return false;
}

bool Validator::WorkgroupUniformLoad(const sem::Call* call) const {
    if (!call->Target()->Is<sem::BuiltinFn>()) {
        return false;
    }
    // An empty argument list or a first argument that is not a pointer is an internal error, not a
    // mistake in the shader, so both raise an ICE in place of a diagnostic.
    if (call->Arguments().IsEmpty()) {
        KEST_ICE << "KEST_ASSERT(call->Arguments().Length() > 0)";
        return false;
    }
    const sem::ValueExpression* argument = call->Arguments()[0];
    auto* pointer = argument->Type()->As<core::type::Pointer>();
    if (pointer == nullptr) {
        KEST_ICE << "KEST_ASSERT(ptr != nullptr)";
        return false;
    }
    const core::type::Type* store_type = pointer->StoreType();
    // The first test catches a plain `atomic<u32>`. The lookup is for store types that are not
    // atomic themselves but hold one, such as `array<atomic<u32>, 4>` or a structure with an
    // atomic member.
    if (store_type->Is<core::type::Atomic>() || atomic_sources_.Contains(store_type)) {
        AddError(
            "workgroupUniformLoad must not be called with an argument that contains an "
            "atomic type",
            argument->Declaration()->source);
        return false;
    }
    return true;
}

bool Validator::SubgroupBroadcast(const sem::Call* call) const {
    if (!call->Target()->Is<sem::BuiltinFn>()) {
        return false;
    }
    if (call->Arguments().Length() != 2) {
        KEST_ICE << "KEST_ASSERT(call->Arguments().Length() == 2)";
        return false;
    }
    // Argument 1 is the lane and the one that must be constant. The value broadcast, argument 0,
    // may be known only at run time.
    const sem::ValueExpression* lane = call->Arguments()[1];
    if (lane->ConstantValue() != nullptr) {
        return true;
    }
    AddError("the sourceLaneIndex argument of subgroupBroadcast must be a const-expression",
             lane->Declaration()->source);
    return false;
}

// Runs its checks in a fixed order and returns at the first failure: scope, entry point, argument
// count, each argument from left to right, and last the use of a missing result.
bool Validator::FunctionCall(const sem::Call* call, const sem::Statement* current) const {
    auto* function = call->Target()->As<sem::Function>();
    if (function == nullptr) {
        KEST_ICE << "Validator::FunctionCall() called with a call of no user function";
        return false;
    }
    const ast::CallExpression* declaration = call->Declaration();
    const std::string name = function->Declaration()->name->symbol.Name();

    if (current == nullptr) {
        AddError("functions cannot be called at module-scope", declaration->source);
        return false;
    }
    if (function->Declaration()->IsEntryPoint()) {
        AddError("entry point functions cannot be the target of a function call",
                 declaration->source);
        return false;
    }

    const size_t argument_count = declaration->args.Length();
    const size_t parameter_count = function->Parameters().Length();
    // Beyond the message, equal counts are what lets the loop below use one index for both the
    // arguments and the parameters.
    if (argument_count != parameter_count) {
        AddError(std::string(argument_count > parameter_count ? "too many" : "too few") +
                     " arguments in call to '" + name + "', expected " +
                     std::to_string(parameter_count) + ", got " + std::to_string(argument_count),
                 declaration->source);
        return false;
    }

    for (size_t i = 0; i < argument_count; i++) {
        const sem::Parameter* parameter = function->Parameters()[i];
        const ast::Expression* argument = declaration->args[i];
        const core::type::Type* parameter_type = parameter->Type();
        const core::type::Type* argument_type = sem_.TypeOf(argument);
        if (argument_type == nullptr) {
            return false;
        }
        argument_type = argument_type->UnwrapRef();
        // Types are compared by address, so a match needs both sides to be the same type object.
        // The reference is unwrapped first, so that a variable `x` of type `i32` can be passed for
        // an `i32`.
        if (parameter_type != argument_type) {
            AddError("type mismatch for argument " + std::to_string(i + 1) + " in call to '" +
                         name + "', expected '" + sem_.TypeName(parameter_type) + "', got '" +
                         sem_.TypeName(argument_type) + "'",
                     argument->source);
            return false;
        }

        auto* pointer = parameter_type->As<core::type::Pointer>();
        // With the full pointer parameters extension enabled a pointer into part of a variable is
        // allowed, so the rest of the loop body is skipped.
        if (pointer == nullptr || IsEnabled(Extension::kBrisalinExperimentalFullPtrParameters)) {
            continue;
        }
        // The root is the variable that the pointer expression starts from: `a` for `&a[0]`.
        const sem::Variable* root =
            i < call->Arguments().Length() ? call->Arguments()[i]->RootIdentifier() : nullptr;
        const core::type::Type* root_type = root != nullptr ? root->Type() : nullptr;
        const core::type::Type* root_store_type = nullptr;
        // The root can have a pointer type or a reference type; either way its store type is that
        // of the whole variable. A root that is missing or has another type raises an ICE and
        // leaves this argument unchecked.
        if (auto* root_pointer = root_type ? root_type->As<core::type::Pointer>() : nullptr) {
            root_store_type = root_pointer->StoreType();
        } else if (auto* root_reference =
                       root_type ? root_type->As<core::type::Reference>() : nullptr) {
            root_store_type = root_reference->StoreType();
        } else {
            KEST_ICE << "KEST_ASSERT(root_ptr_ty || root_ref_ty)";
            continue;
        }
        // A part of a variable has a different type from the whole, so comparing store types finds
        // it: `&a[0]` points to `i32` while `a` stores `array<i32, 2>`. An attribute on the
        // parameter can turn this error off.
        if (root_store_type != pointer->StoreType() &&
            IsValidationEnabled(parameter->Declaration()->attributes,
                                ast::ValidationKind::kIgnoreInvalidPointerArgument)) {
            AddError(
                "arguments of pointer type must not point to a subset of the originating "
                "variable",
                argument->source);
            return false;
        }
    }

    // Coming last, this is reported only for a call whose arguments all match. `let x = g();`
    // fails for a `g` without a result, and `g();` passes.
    if (ReturnsVoid(call) && !IsCallStatement(call, call->Stmt())) {
        AddError("function '" + name + "' does not return a value", declaration->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
