// Resolution of identifiers and of calls: user functions, builtins, value constructors and
// conversions.
#include <algorithm>
#include <memory>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"
#include "kest/utils/text/suggestions.h"

namespace kest::wgsl::resolver {

using core::intrinsic::CtorConvKind;

namespace {

/// The parameters of the call target made for `overload`: one for each of the overload's, with
/// its type and usage.
Vector<const sem::Parameter*, 8> OverloadParameters(ProgramBuilder* builder,
                                                    const core::intrinsic::Overload& overload) {
    Vector<const sem::Parameter*, 8> parameters;
    // Index `i` is also the parameter's own position, so parameter `i` is the one that
    // MaybeMaterializeAndLoadArguments pairs with argument `i`.
    for (size_t i = 0; i < overload.parameters.Length(); i++) {
        parameters.Push(builder->create<sem::Parameter>(
            nullptr, static_cast<uint32_t>(i), overload.parameters[i].type,
            core::AddressSpace::kUndefined, core::Access::kUndefined,
            overload.parameters[i].usage));
    }
    return parameters;
}

}  // namespace

// Takes the three parts that tell one target from another. The record alone is not enough: two
// overloads with the same record but another return type or other parameter types are different
// keys and get different targets.
Resolver::OverloadKey::OverloadKey(const core::intrinsic::Overload& overload)
    : record(overload.record), return_type(overload.return_type), parameters(overload.parameters) {}

// Compares the cheap fields first. The length test must stay ahead of the loop, which indexes both
// lists by this key's length. Usages count as well as types, since a target's parameters are made
// with both.
bool Resolver::OverloadKey::operator==(const OverloadKey& other) const {
    if (record != other.record || return_type != other.return_type ||
        parameters.Length() != other.parameters.Length()) {
        return false;
    }
    for (size_t i = 0; i < parameters.Length(); i++) {
        if (parameters[i].type != other.parameters[i].type ||
            parameters[i].usage != other.parameters[i].usage) {
            return false;
        }
    }
    return true;
}

// Covers the same fields as operator==, so equal keys hash alike. A field added to the comparison
// may be left out here at the cost of more collisions, but a field hashed here and not compared
// would let equal keys miss each other.
uint64_t Resolver::OverloadKey::HashCode() const {
    uint64_t parameters_hash = Hash(parameters.Length());
    for (const core::intrinsic::OverloadParameter& parameter : parameters) {
        parameters_hash =
            HashCombine(parameters_hash, parameter.type, static_cast<uint8_t>(parameter.usage));
    }
    return Hash(parameters_hash, record, return_type);
}

// The builtin is part of the key because the target made for it stores `fn`: two builtins whose
// overloads match in every other respect still need a target each.
uint64_t Resolver::BuiltinKey::HashCode() const {
    return Hash(overload.HashCode(), static_cast<uint8_t>(fn));
}

// Packs the callee and the stage into one word, with the stage in the low kStageBits bits. The
// stage must fit in those bits and the callee in the rest, or two different calls would share a
// key. `args` only points at the given list and owns nothing, so a key built this way is valid no
// longer than that list.
Resolver::CallKey::CallKey(uint32_t callee,
                           const core::type::Type* template_type_value,
                           core::EvaluationStage stage,
                           VectorRef<const core::type::Type*> arg_types)
    : callee_and_stage(callee << kStageBits | static_cast<uint32_t>(stage)),
      arg_count(static_cast<uint32_t>(arg_types.Length())),
      template_type(template_type_value),
      args(arg_types.begin()) {}

// Copies a type list into storage that outlives the call, for the keys held in `call_selections_`.
// Each chunk is its own heap array, so the pointers handed out earlier stay valid when `chunks_`
// grows.
const core::type::Type* const* Resolver::CallTypeLists::Keep(
    VectorRef<const core::type::Type*> types) {
    const size_t count = types.Length();
    // An empty list takes no storage. The key made from it has an `arg_count` of zero, so there is
    // nothing to read through the null pointer.
    if (count == 0) {
        return nullptr;
    }
    // A list is never split over two chunks. If 4 places are left and 6 types come, those 4 stay
    // unused and a new chunk is begun. The max makes a chunk large enough for a list longer than
    // the usual chunk length.
    if (capacity_ - used_ < count) {
        const size_t length = std::max(count, chunks_.IsEmpty() ? kFirstChunkLength : kChunkLength);
        chunks_.Push(std::make_unique_for_overwrite<const core::type::Type*[]>(length));
        used_ = 0;
        capacity_ = length;
    }
    // The start is taken before `used_` moves on, and only the last chunk is ever filled.
    const core::type::Type** kept = chunks_.Back().get() + used_;
    std::copy(types.begin(), types.end(), kept);
    used_ += count;
    return kept;
}

// Finds the table entry that holds the overload's evaluator and returns the address of the entry,
// not the evaluator itself. Null means that the overload has none, which CtorOrConv reads as a
// runtime target.
const core::constant::Eval::Function* Resolver::EvaluatorSlot(
    const core::intrinsic::Overload& overload) const {
    if (overload.evaluator == nullptr) {
        return nullptr;
    }
    const auto& evaluators = overload_context_.table.constant_evaluators;
    // An overload without a record gets SIZE_MAX, which fails the bounds test below, so a missing
    // record and a wrong slot end in the same internal error. The bounds test has to come before
    // the read of `evaluators.data[slot]`.
    const size_t slot = overload.record != nullptr ? overload.record->evaluator_slot : SIZE_MAX;
    if (slot >= evaluators.Length() || evaluators.data[slot] != overload.evaluator) {
        KEST_ICE << "overload evaluator not in its table";
        return nullptr;
    }
    return &evaluators.data[slot];
}

// Picks the target and evaluator for a call, with one cache shared by builtins, constructors and
// conversions. On a miss `lookup` resolves the overload and `make_target` supplies the target for
// it; on a hit neither runs. A failed lookup returns an empty selection, which callers recognise
// by its null target.
template <typename LOOKUP, typename MAKE_TARGET>
Resolver::CallSelection Resolver::SelectCall(uint32_t callee,
                                             const core::type::Type* template_type,
                                             core::EvaluationStage stage,
                                             VectorRef<const sem::ValueExpression*> args,
                                             LOOKUP&& lookup,
                                             MAKE_TARGET&& make_target) {
    // These are the types before any argument is materialized or loaded, so the selection has to
    // be made before MaybeMaterializeAndLoadArguments changes the list.
    Vector<const core::type::Type*, 8> types;
    for (const sem::ValueExpression* arg : args) {
        types.Push(arg->Type());
    }
    // For now the key points into the local `types`, which is enough for the search and avoids
    // copying the list when the selection is already known.
    CallKey key(callee, template_type, stage, types);
    // A hit must give what a new lookup would, so whatever `lookup` and `make_target` depend on
    // has to be in the key: callee, template type, stage and argument types. The source position
    // is used by the lookups too, but it is not part of the key and must not affect which overload
    // is chosen.
    if (auto found = call_selections_.Find(key)) {
        return *found;
    }
    // A lookup that fails reports its error each time, so only selections are kept.
    auto overload = lookup(VectorRef<const core::type::Type*>(types));
    if (overload != Success) {
        return {};
    }
    CallSelection selection;
    selection.evaluator = EvaluatorSlot(overload.Get());
    selection.target = make_target(overload.Get());
    // The key must be pointed at the kept copy before it is added. Otherwise the stored key would
    // refer to `types`, which is destroyed on return.
    key.args = call_type_lists_.Keep(types);
    call_selections_.Add(key, selection);
    return selection;
}

// Makes the expression for a name that stands for an enumerant. `use` is only the word that the
// error shows if the name was written with template arguments.
template <typename E>
const sem::Expression* Resolver::EnumerantExpression(const ast::IdentifierExpression* expr,
                                                     const char* use,
                                                     E value) {
    const ast::IdentifierView identifier = expr->identifier.View();
    if (!CheckNotTemplated(use, &identifier)) {
        return nullptr;
    }
    return builder_->create<sem::BuiltinEnumExpression<E>>(expr, current_statement_, value);
}

// Returns true if the name has no template arguments. Otherwise it reports the error itself, so
// callers just return null and need add nothing.
bool Resolver::CheckNotTemplated(const char* use, const ast::IdentifierView* identifier) {
    if (!identifier->Is<ast::TemplatedIdentifier>()) {
        return true;
    }
    ErrorTemplated(use, identifier);
    return false;
}

void Resolver::ErrorTemplated(const char* use, const ast::IdentifierView* identifier) {
    AddError(
        std::string(use) + " '" + identifier->symbol.Name() + "' does not take template arguments",
        identifier->source);
    // The note is added only when the name resolves to a declaration in the program. A name such
    // as a builtin type has no node to point at, so its error stands alone.
    if (const ResolvedIdentifier* resolved =
            dependency_graph_.identifier_resolutions.Find(identifier->name_node)) {
        if (const ast::Node* declaration = resolved->AsDeclaration()) {
            sem_helper_.NoteDeclaration(declaration);
        }
    }
}

// Builds messages of the form "cannot use ... as call target", where `wanted` is the last part,
// and points at the declaration if the name has one.
void Resolver::ErrorMismatchedResolvedIdentifier(const Source& source,
                                                 const ResolvedIdentifier& resolved,
                                                 std::string_view wanted) {
    AddError("cannot use " + resolved.Describe() + " as " + std::string(wanted), source);
    if (const ast::Node* declaration = resolved.AsDeclaration()) {
        sem_helper_.NoteDeclaration(declaration);
    }
}

// Turns a name into an expression according to what the dependency graph resolved it to: first a
// declaration (variable, type or function), then a builtin type, and last the enumerants and
// errors of EnumerantOrError. A call's target does not come through here, as Call looks its name
// up itself.
const sem::Expression* Resolver::Identifier(const ast::IdentifierExpression* expr) {
    const ast::IdentifierView view = expr->identifier.View();
    const ast::IdentifierView* identifier = &view;
    // A plain name held in the expression has no node of its own to mark.
    if (view.node != nullptr && !Mark(view.node)) {
        return nullptr;
    }
    // The graph is keyed by the name's node. Even an unknown name has an entry, of the unresolved
    // kind, so finding no entry at all is an internal error and not a mistake in the program.
    const ResolvedIdentifier* resolved =
        dependency_graph_.identifier_resolutions.Find(identifier->name_node);
    if (resolved == nullptr) {
        ErrorIdentifierNotResolved(expr);
        return nullptr;
    }

    if (const ast::Node* declaration = resolved->AsDeclaration()) {
        const CastableBase* sem = sem_helper_.Get(declaration);
        // Of the three kinds only a variable goes on to further checks, on how and where it is
        // used; a type or function name is just wrapped in its expression.
        if (auto* variable = AsNearBase<sem::Variable>(sem)) {
            return VariableUse(expr, variable);
        }
        if (auto* type = As<core::type::Type>(sem)) {
            if (!CheckNotTemplated("type", identifier)) {
                return nullptr;
            }
            return builder_->create<sem::TypeExpression>(expr, current_statement_, type);
        }
        if (auto* function = As<sem::Function>(sem)) {
            if (!CheckNotTemplated("function", identifier)) {
                return nullptr;
            }
            return builder_->create<sem::FunctionExpression>(expr, current_statement_, function);
        }
        return nullptr;
    }

    // The undefined value means that the name is no builtin type. A null type is different: the
    // name is one, but no type could be made from it, so the search must not go on to the
    // enumerants.
    if (core::BuiltinType builtin = resolved->AsBuiltinType();
        builtin != core::BuiltinType::kUndefined) {
        const core::type::Type* type = BuiltinType(builtin, identifier);
        if (type == nullptr) {
            return nullptr;
        }
        return builder_->create<sem::TypeExpression>(expr, current_statement_, type);
    }
    return EnumerantOrError(expr, resolved);
}

void Resolver::ErrorIdentifierNotResolved(const ast::IdentifierExpression* expr) {
    AddICE("identifier '" + expr->identifier.View().symbol.Name() + "' was not resolved",
           expr->source);
}

// Handles what is left once declarations and builtin types are ruled out. Each `As...` query gives
// its undefined value when the name was resolved to another kind, so the tests simply run until
// one matches.
const sem::Expression* Resolver::EnumerantOrError(const ast::IdentifierExpression* expr,
                                                  const ResolvedIdentifier* resolved) {
    // A builtin function's name gets here only when it is used as a plain expression, hence the
    // message about the missing parenthesis.
    if (resolved->AsBuiltinFn() != wgsl::BuiltinFn::kNone) {
        AddError("missing '(' for builtin function call", expr->source);
        return nullptr;
    }
    if (core::Access access = resolved->AsAccess(); access != core::Access::kUndefined) {
        return EnumerantExpression(expr, "access", access);
    }
    if (core::AddressSpace space = resolved->AsAddressSpace();
        space != core::AddressSpace::kUndefined) {
        return EnumerantExpression(expr, "address space", space);
    }
    if (core::BuiltinValue value = resolved->AsBuiltinValue();
        value != core::BuiltinValue::kUndefined) {
        return EnumerantExpression(expr, "builtin value", value);
    }
    if (core::InterpolationSampling sampling = resolved->AsInterpolationSampling();
        sampling != core::InterpolationSampling::kUndefined) {
        return EnumerantExpression(expr, "interpolation sampling", sampling);
    }
    if (core::InterpolationType type = resolved->AsInterpolationType();
        type != core::InterpolationType::kUndefined) {
        return EnumerantExpression(expr, "interpolation type", type);
    }
    if (core::TexelFormat format = resolved->AsTexelFormat();
        format != core::TexelFormat::kUndefined) {
        return EnumerantExpression(expr, "texel format", format);
    }

    // Must stay ahead of the unreachable report below, since an unknown name is an ordinary error
    // in the program. What passes this test is a kind of resolution that no branch above handles.
    if (auto* unresolved = resolved->AsUnresolved()) {
        ErrorUnresolvedIdentifier(expr, unresolved->name);
        return nullptr;
    }

    KEST_UNREACHABLE << "unhandled resolved identifier: " << resolved->Describe();
    return nullptr;
}

// Makes the expression for a use of a variable and checks that the use is allowed where it stands.
// The variable learns of its user only at the end, so a rejected use is not among its users.
const sem::Expression* Resolver::VariableUse(const ast::IdentifierExpression* expr,
                                             const sem::Variable* variable) {
    const ast::IdentifierView view = expr->identifier.View();
    const ast::IdentifierView* identifier = &view;
    if (!CheckNotTemplated("variable", identifier)) {
        return nullptr;
    }
    core::EvaluationStage stage = variable->Stage();
    const core::constant::Value* constant = variable->ConstantValue();
    // In an expression that is not evaluated, the use gives up the variable's constant along with
    // its stage, so no enclosing expression is folded from it.
    if (NotEvaluated(expr)) {
        stage = core::EvaluationStage::kNotEvaluated;
        constant = nullptr;
    }
    auto* user =
        builder_->create<sem::VariableUser>(expr, stage, current_statement_, constant, variable);

    // Outside any statement there is no loop to look for, and CurrentContinuing searches from the
    // current statement, so it must not be called with a null one.
    if (current_statement_ != nullptr) {
        // A name used in a continuing block must not be one that a `continue` of the
        // loop body skips.
        if (auto* continuing = CurrentContinuing()) {
            if (auto* body = continuing->FindFirstParent<sem::LoopBlockStatement>()) {
                if (const ast::ContinueStatement* first_continue = body->FirstContinue()) {
                    if (auto decl = body->Decls().Get(identifier->symbol)) {
                        // `order` is the declaration's position in the loop body. If the body
                        // declares `a`, then has a `continue`, then declares `b`, the count at the
                        // `continue` is 1. In the continuing block `a` with order 0 is allowed,
                        // while `b` with order 1 is an error, as the jump would skip it.
                        if (decl->order >= body->NumDeclsAtFirstContinue()) {
                            const std::string name = identifier->symbol.Name();
                            AddError("continue statement bypasses declaration of '" + name + "'",
                                     first_continue->source);
                            AddNote("identifier '" + name + "' declared here",
                                    decl->variable->Declaration()->source);
                            AddNote("identifier '" + name + "' referenced in continuing block here",
                                    expr->source);
                            return nullptr;
                        }
                    }
                }
            }
        }
    }

    // Inside a function each global is recorded with that function. At module scope an override is
    // passed to the collector, if one is active, and a `var` is an error. Other globals, such as a
    // `const`, pass with nothing recorded.
    if (auto* global = variable->As<sem::GlobalVariable>()) {
        if (current_function_ != nullptr) {
            // The overrides it refers to and the callees' globals are worked out when asked.
            current_function_->AddDirectlyReferencedGlobal(global);
        } else if (global->Declaration()->Is<ast::Override>()) {
            // Only the overrides a declaration names are recorded with it; what they refer to
            // is found through their own records.
            if (override_collector_ != nullptr) {
                override_collector_->Add(global);
            }
        } else if (global->Declaration()->Is<ast::Var>()) {
            const std::string name = identifier->symbol.Name();
            AddError("var '" + name + "' cannot be referenced at module-scope", expr->source);
            AddNote("var '" + name + "' declared here", global->Declaration()->source);
            return nullptr;
        }
    }

    // The variable is reached through a const pointer, but its list of users has to grow, hence
    // the cast. This comes after the last check that can return null.
    const_cast<sem::Variable*>(variable)->AddUser(user);
    return user;
}

// Finds the continuing block around the current statement and remembers the answer for that
// statement, so a statement that uses many names walks up its parents once. That there is no such
// block is remembered as well. It must not be called outside a statement.
const sem::LoopContinuingBlockStatement* Resolver::CurrentContinuing() {
    if (enclosing_continuing_.statement != current_statement_) {
        enclosing_continuing_ = {
            current_statement_,
            current_statement_->FindFirstParent<sem::LoopContinuingBlockStatement>()};
    }
    return enclosing_continuing_.continuing;
}

// Reports an unknown name. If the hint was set for this very expression, the message says what
// kind of name was expected and may suggest alternatives; a hint left from another expression does
// not apply.
void Resolver::ErrorUnresolvedIdentifier(const ast::IdentifierExpression* expr,
                                         const std::string& name) {
    if (ident_hint_.expression == expr) {
        AddError("unresolved " + std::string(ident_hint_.usage) + " '" + name + "'", expr->source);
        if (ident_hint_.suggestion_count > 0) {
            Vector<std::string_view, 16> names;
            for (size_t i = 0; i < ident_hint_.suggestion_count; i++) {
                std::string_view suggestion = ident_hint_.suggestions[i];
                // Names that begin with an underscore are not offered as suggestions. The test for
                // an empty string protects the read of the first character.
                if (!suggestion.empty() && suggestion[0] != '_') {
                    names.Push(suggestion);
                }
            }
            StringStream note;
            SuggestAlternatives(
                name, Slice<const std::string_view>{names.begin(), names.Length(), names.Length()},
                note, {"", true});
            AddNote(note.str(), expr->source);
        }
        return;
    }
    AddError("unresolved identifier '" + name + "'", expr->source);
}

// Resolves a call in three steps: gather the stage, behaviors and side effects of the arguments,
// hand over to the method for the kind of target, then do what all kinds share. The arguments must
// already have been resolved, as only their finished values are fetched here. Null means that the
// call failed.
const sem::Call* Resolver::Call(const ast::CallExpression* expr) {
    const ast::IdentifierExpression* target = expr->target;
    if (!Mark(target)) {
        return nullptr;
    }
    const ast::IdentifierView view = target->identifier.View();
    const ast::IdentifierView* identifier = &view;
    // A plain name held in the target has no node of its own to mark.
    if (view.node != nullptr && !Mark(view.node)) {
        return nullptr;
    }

    ArgumentList args;
    args.Reserve(expr->args.Length());
    core::EvaluationStage arg_stage = core::EvaluationStage::kConstant;
    sem::Behaviors arg_behaviors;
    bool has_side_effects = false;
    for (const ast::Expression* argument : expr->args) {
        const sem::ValueExpression* value = sem_helper_.GetValue(argument);
        if (value == nullptr) {
            return nullptr;
        }
        // Taking the maximum works because the stages are ordered: a constant and a runtime
        // argument give runtime. With no arguments the stage stays constant, so `i32()` can be
        // folded.
        arg_stage = std::max(arg_stage, value->Stage());
        arg_behaviors.Add(value->Behaviors());
        has_side_effects = has_side_effects || value->HasSideEffects();
        args.Push(value);
    }

    const ResolvedIdentifier* resolved =
        dependency_graph_.identifier_resolutions.Find(identifier->name_node);
    if (resolved == nullptr) {
        AddICE("identifier '" + identifier->symbol.Name() + "' was not resolved",
               identifier->source);
        return nullptr;
    }

    const sem::Call* call = nullptr;
    if (const ast::Node* declaration = resolved->AsDeclaration()) {
        const CastableBase* sem = sem_helper_.Get(declaration);
        // A declared type, such as a struct, makes the call a construction, and a function makes
        // it a function call. Another expression, or a declaration of any other kind, cannot be
        // called.
        if (auto* type = As<core::type::Type>(sem)) {
            if (!CheckNotTemplated("type", identifier)) {
                return nullptr;
            }
            call = ConstructOrConvert(expr, type, args, arg_stage, has_side_effects);
        } else if (auto* function = As<sem::Function>(sem)) {
            if (!CheckNotTemplated("function", identifier)) {
                return nullptr;
            }
            // The arguments' kNext is taken out so that whether control goes on past the call is
            // decided by the callee's behaviors alone. The cast is needed because FunctionCall
            // adds the call site to the function.
            call = FunctionCall(expr, const_cast<sem::Function*>(function), args,
                                arg_behaviors - sem::Behavior::kNext);
        } else if (auto* other = As<sem::Expression>(sem)) {
            sem_helper_.ReportUnexpectedKind(other, "call target");
            return nullptr;
        } else {
            ErrorMismatchedResolvedIdentifier(identifier->source, *resolved, "call target");
            return nullptr;
        }
    } else if (wgsl::BuiltinFn fn = resolved->AsBuiltinFn(); fn != wgsl::BuiltinFn::kNone) {
        if (!CheckNotTemplated("builtin", identifier)) {
            return nullptr;
        }
        call = BuiltinCall(expr, fn, args);
    } else if (core::BuiltinType builtin = resolved->AsBuiltinType();
               builtin != core::BuiltinType::kUndefined) {
        const bool templated = identifier->Is<ast::TemplatedIdentifier>();
        using BT = core::BuiltinType;
        // `array(1, 2)` has to infer both element type and count, while `array<i32, 2>(1, 2)`
        // names them and takes the last branch, through BuiltinType.
        if (!templated && builtin == BT::kArray) {
            call = InferredArrayConstructor(expr, args, arg_stage, has_side_effects);
        } else if (!templated &&
                   (builtin == BT::kVec2 || builtin == BT::kVec3 || builtin == BT::kVec4)) {
            // Relies on the kinds for vec2, vec3 and vec4 following one another: `vec3(...)` is
            // kVec2 plus 1. The null element type leaves it to the overload lookup to find the
            // element from the arguments.
            const auto kind = static_cast<CtorConvKind>(static_cast<uint8_t>(CtorConvKind::kVec2) +
                                                        (builtin == BT::kVec2   ? 0
                                                         : builtin == BT::kVec3 ? 1
                                                                                : 2));
            call = CtorOrConv(expr, kind, nullptr, args, arg_stage, has_side_effects);
        } else if (!templated &&
                   (builtin == BT::kMat2x2 || builtin == BT::kMat2x3 || builtin == BT::kMat2x4 ||
                    builtin == BT::kMat3x2 || builtin == BT::kMat3x3 || builtin == BT::kMat3x4 ||
                    builtin == BT::kMat4x2 || builtin == BT::kMat4x3 || builtin == BT::kMat4x4)) {
            // The plain matrix names are three apart in the enumeration, with their f and h
            // forms between them.
            const uint32_t offset =
                (static_cast<uint32_t>(builtin) - static_cast<uint32_t>(BT::kMat2x2)) / 3;
            // For mat3x2 the distance is 9, and 9 / 3 gives offset 3. ConstructOrConvert gets the
            // same kind from 3 columns and 2 rows as 3 * 1 + 0, so the two enumerations must keep
            // their order in step.
            const auto kind =
                static_cast<CtorConvKind>(static_cast<uint32_t>(CtorConvKind::kMat2x2) + offset);
            call = CtorOrConv(expr, kind, nullptr, args, arg_stage, has_side_effects);
        } else {
            // Names that are complete as they stand, such as `f32`, and names with template
            // arguments, such as `vec3<f32>`, become a type first and are then constructed like a
            // declared type.
            const core::type::Type* type = BuiltinType(builtin, identifier);
            if (type == nullptr) {
                return nullptr;
            }
            call = ConstructOrConvert(expr, type, args, arg_stage, has_side_effects);
        }
    } else if (auto* unresolved = resolved->AsUnresolved()) {
        AddError("unresolved call target '" + unresolved->name + "'", expr->source);
        return nullptr;
    } else {
        ErrorMismatchedResolvedIdentifier(identifier->source, *resolved, "call target");
        return nullptr;
    }

    if (call == nullptr) {
        return nullptr;
    }
    // The target's name was not resolved through Identifier, so it has no semantic expression yet.
    // It gets one here for the type that the call gives, which for an inferred array or vector is
    // known only now. FunctionCall does the same for functions.
    if (call->Target()->IsAnyOf<sem::ValueConstructor, sem::ValueConversion>()) {
        auto* type =
            builder_->create<sem::TypeExpression>(target, current_statement_, call->Type());
        sem_info_.Add(target, type);
        CountInFunction(current_statement_);
    }
    // Needs the finished call, since whether the result may be dropped depends on both the target
    // and the statement around it.
    if (!validator_.MustUse(call, current_statement_)) {
        return nullptr;
    }
    return call;
}

// Works out the value of a constant call and corrects `stage` to match. It returns false only if
// folding failed; a call that is not constant, or not evaluated, succeeds and leaves `value` as it
// was.
template <typename FOLD>
bool Resolver::FoldCall(const ast::CallExpression* expr,
                        core::EvaluationStage& stage,
                        const core::constant::Value*& value,
                        FOLD&& fold) {
    if (stage != core::EvaluationStage::kConstant) {
        return true;
    }
    // Must come before `fold()`, so that an expression that is not evaluated cannot give errors
    // from its evaluation.
    if (NotEvaluated(expr)) {
        stage = core::EvaluationStage::kNotEvaluated;
        return true;
    }
    core::constant::Eval::Result folded = fold();
    if (folded != Success) {
        return false;
    }
    value = folded.Get();
    // Success with no value means that the call is valid but was not computed, so it is left for
    // runtime. Leaving the stage constant would give a constant call without a value, which
    // ConvertArguments treats as an internal error when the call is itself an argument.
    if (value == nullptr) {
        stage = core::EvaluationStage::kRuntime;
    }
    return true;
}

// Runs the evaluator on the values of the arguments, converted to the target's parameter types. It
// is called only for a constant stage, which a target without an evaluator cannot have, so a null
// evaluator is an internal error.
core::constant::Eval::Result Resolver::EvaluateCall(const core::constant::Eval::Function* evaluator,
                                                    const sem::CallTarget* target,
                                                    const ArgumentList& args,
                                                    const Source& source) {
    if (evaluator == nullptr) {
        AddICE("constant call without an evaluator", source);
        return core::constant::Eval::Error{};
    }
    auto values = ConvertArguments(args, target);
    if (values != Success) {
        return core::constant::Eval::Error{};
    }
    // `evaluator` points at a table entry that holds a pointer to a member function, so it is
    // dereferenced once to get the member pointer, which is then called on `evaluator_`.
    return (evaluator_.**evaluator)(target->ReturnType(), values.Get(), source);
}

// Constructs a value of a known type. Scalars, vectors and matrices are matched against the
// overload table through CtorOrConv. Arrays and structures are not: their parameter lists are made
// here from the type, and the validator checks the call once it is built.
const sem::Call* Resolver::ConstructOrConvert(const ast::CallExpression* expr,
                                              const core::type::Type* type,
                                              ArgumentList& args,
                                              core::EvaluationStage arg_stage,
                                              bool has_side_effects) {
    if (type->Is<core::type::I32>()) {
        return CtorOrConv(expr, CtorConvKind::kI32, nullptr, args, arg_stage, has_side_effects);
    }
    if (type->Is<core::type::U32>()) {
        return CtorOrConv(expr, CtorConvKind::kU32, nullptr, args, arg_stage, has_side_effects);
    }
    if (type->Is<core::type::F32>()) {
        return CtorOrConv(expr, CtorConvKind::kF32, nullptr, args, arg_stage, has_side_effects);
    }
    if (type->Is<core::type::Bool>()) {
        return CtorOrConv(expr, CtorConvKind::kBool, nullptr, args, arg_stage, has_side_effects);
    }
    if (type->Is<core::type::F16>()) {
        // Checked before the lookup, so that without the extension the program gets this error and
        // not one about overloads.
        if (!validator_.CheckF16Enabled(expr->source)) {
            return nullptr;
        }
        return CtorOrConv(expr, CtorConvKind::kF16, nullptr, args, arg_stage, has_side_effects);
    }
    if (auto* vector = type->As<core::type::Vector>()) {
        // Has to be tested before the general case, which would take a packed vector for a plain
        // vec3 of the same element type.
        if (vector->Packed()) {
            KEST_ASSERT(vector->Width() == 3u);
            return CtorOrConv(expr, CtorConvKind::kPackedVec3, vector->ElementType(), args,
                              arg_stage, has_side_effects);
        }
        // The clamp keeps the offset within 0 to 2, so the cast cannot leave the vector kinds. A
        // width of 3 gives kVec2 plus 1.
        const auto kind = static_cast<CtorConvKind>(static_cast<uint32_t>(CtorConvKind::kVec2) +
                                                    std::clamp(vector->Width(), 2u, 4u) - 2);
        return CtorOrConv(expr, kind, vector->ElementType(), args, arg_stage, has_side_effects);
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        const uint32_t columns = std::clamp(matrix->Columns(), 2u, 4u);
        const uint32_t rows = std::clamp(matrix->Rows(), 2u, 4u);
        // The matrix kinds run through the rows first and then the columns. With 4 columns and 3
        // rows the offset is 3 * 2 + 1 = 7, and the clamps keep it within 0 to 8.
        const auto kind = static_cast<CtorConvKind>(static_cast<uint32_t>(CtorConvKind::kMat2x2) +
                                                    3 * (columns - 2) + (rows - 2));
        return CtorOrConv(expr, kind, matrix->ElementType(), args, arg_stage, has_side_effects);
    }
    if (auto* array = type->As<core::type::Array>()) {
        // Calls that agree in type, number of arguments and stage share one target. The number is
        // in the key because it decides how many parameters the target has, and the stage because
        // the target stores it.
        const CompositeConstructorKey key{array, args.Length(), arg_stage,
                                          Hash(array, args.Length(), arg_stage)};
        sem::ValueConstructor* target = array_constructors_.GetOrCreate(key, [&] {
            Vector<const sem::Parameter*, 8> parameters;
            // There is one parameter for each argument, whatever the array's own count, so each
            // argument is materialized and loaded for the element type before the validator sees
            // the call.
            for (size_t i = 0; i < args.Length(); i++) {
                parameters.Push(builder_->create<sem::Parameter>(
                    nullptr, static_cast<uint32_t>(i), array->ElementType(),
                    core::AddressSpace::kUndefined, core::Access::kUndefined));
            }
            return builder_->create<sem::ValueConstructor>(array, parameters, arg_stage);
        });
        const sem::Call* call =
            CompositeConstruct(expr, array, target, args, arg_stage, has_side_effects);
        if (call == nullptr || !validator_.ArrayConstructor(expr, array)) {
            return nullptr;
        }
        return call;
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        const CompositeConstructorKey key{structure, args.Length(), arg_stage,
                                          Hash(structure, args.Length(), arg_stage)};
        sem::ValueConstructor* target = struct_constructors_.GetOrCreate(key, [&] {
            Vector<const sem::Parameter*, 8> parameters;
            // The smaller count keeps the index within the members. Three arguments for a
            // structure of two members give two parameters, and the third argument is then left as
            // it is by MaybeMaterializeAndLoadArguments.
            const size_t count = std::min<size_t>(args.Length(), structure->Members().Length());
            for (size_t i = 0; i < count; i++) {
                parameters.Push(builder_->create<sem::Parameter>(
                    nullptr, static_cast<uint32_t>(i), structure->Members()[i]->Type(),
                    core::AddressSpace::kUndefined, core::Access::kUndefined));
            }
            return builder_->create<sem::ValueConstructor>(structure, parameters, arg_stage);
        });
        const sem::Call* call =
            CompositeConstruct(expr, structure, target, args, arg_stage, has_side_effects);
        if (call == nullptr || !validator_.StructureConstructor(expr, structure)) {
            return nullptr;
        }
        return call;
    }
    AddError("type is not constructible", expr->source);
    return nullptr;
}

// Resolves a constructor or conversion through the overload table: select by the original argument
// types, then convert the arguments, then fold. `element` is null for scalars and for names whose
// element type is to be inferred.
const sem::Call* Resolver::CtorOrConv(const ast::CallExpression* expr,
                                      CtorConvKind kind,
                                      const core::type::Type* element,
                                      ArgumentList& args,
                                      core::EvaluationStage arg_stage,
                                      bool has_side_effects) {
    // Builtins use their own number as the callee in the same cache. Starting from kCtorConvCallee
    // keeps the two ranges apart, so a constructor cannot be given the selection of a builtin.
    const CallSelection selection = SelectCall(
        CallKey::kCtorConvCallee + static_cast<uint32_t>(kind), element, arg_stage, args,
        [&](VectorRef<const core::type::Type*> types) {
            return core::intrinsic::LookupCtorConv(
                overload_context_, core::intrinsic::CtorConvKindName(kind),
                static_cast<size_t>(kind), element, types, arg_stage, expr->source);
        },
        [&](const core::intrinsic::Overload& overload) -> sem::CallTarget* {
            const core::EvaluationStage stage = overload.evaluator != nullptr
                                                    ? core::EvaluationStage::kConstant
                                                    : core::EvaluationStage::kRuntime;
            // The record's flag tells the two kinds of target apart. Both are looked up by
            // overload and not by call, so calls that differ in argument types but arrive at the
            // same overload share one target.
            if (overload.record->flags & core::intrinsic::kConstructorOverload) {
                return constructor_targets_.GetOrCreate(OverloadKey(overload), [&] {
                    return builder_->create<sem::ValueConstructor>(
                        overload.return_type, OverloadParameters(builder_, overload), stage);
                });
            }
            return conversion_targets_.GetOrCreate(OverloadKey(overload), [&] {
                // A conversion has exactly one parameter, so only the first of the overload's is
                // read.
                auto* parameter = builder_->create<sem::Parameter>(
                    nullptr, 0u, overload.parameters[0].type, core::AddressSpace::kUndefined,
                    core::Access::kUndefined, overload.parameters[0].usage);
                return builder_->create<sem::ValueConversion>(overload.return_type, parameter,
                                                              stage);
            });
        });
    if (selection.target == nullptr) {
        return nullptr;
    }
    const sem::CallTarget* target = selection.target;
    const core::EvaluationStage target_stage = selection.evaluator != nullptr
                                                   ? core::EvaluationStage::kConstant
                                                   : core::EvaluationStage::kRuntime;

    if (!MaybeMaterializeAndLoadArguments(args, target)) {
        return nullptr;
    }

    // The call is constant only if both the overload can be evaluated and all arguments are
    // constant: an overload with an evaluator and a runtime argument give a runtime call, which is
    // not folded.
    core::EvaluationStage stage = std::max(target_stage, arg_stage);
    const core::constant::Value* value = nullptr;
    if (!FoldCall(expr, stage, value,
                  [&] { return EvaluateCall(selection.evaluator, target, args, expr->source); })) {
        return nullptr;
    }
    return builder_->create<sem::Call>(expr, target, stage, args, current_statement_, value,
                                       has_side_effects);
}

// Shared by arrays and structures. With no overload there is no evaluator to look at, so the stage
// is that of the arguments, and the value is put together directly from their values.
const sem::Call* Resolver::CompositeConstruct(const ast::CallExpression* expr,
                                              const core::type::Type* type,
                                              const sem::CallTarget* target,
                                              ArgumentList& args,
                                              core::EvaluationStage arg_stage,
                                              bool has_side_effects) {
    if (!MaybeMaterializeAndLoadArguments(args, target)) {
        return nullptr;
    }
    core::EvaluationStage stage = arg_stage;
    const core::constant::Value* value = nullptr;
    if (!FoldCall(expr, stage, value, [&] {
            // Runs only for a constant stage and after the arguments were materialized, so the
            // values already belong to the replaced arguments. The list must therefore not be
            // gathered before that step.
            Vector<const core::constant::Value*, 8> values;
            for (const sem::ValueExpression* arg : args) {
                values.Push(arg->ConstantValue());
            }
            return evaluator_.Construct(type, values);
        })) {
        return nullptr;
    }
    return builder_->create<sem::Call>(expr, target, stage, args, current_statement_, value,
                                       has_side_effects);
}

// Works out the array type from the arguments and then goes on as if it had been written out.
// `array(1, 2u)` has the common element type u32 and the count 2, so it is constructed as
// `array<u32, 2>`.
const sem::Call* Resolver::InferredArrayConstructor(const ast::CallExpression* expr,
                                                    ArgumentList& args,
                                                    core::EvaluationStage arg_stage,
                                                    bool has_side_effects) {
    Vector<const core::type::Type*, 8> types;
    for (const sem::ValueExpression* arg : args) {
        // References are unwrapped so that a variable of type i32 and a value of type i32 count as
        // the same type.
        types.Push(arg->Type()->UnwrapRef());
    }
    const core::type::Type* element = core::type::Type::Common(types);
    if (element == nullptr) {
        AddError("cannot infer common array element type from constructor arguments", expr->source);
        // Gives one note for each distinct type, at the first argument that has it. For arguments
        // of types i32, i32 and bool the notes name arguments 0 and 2.
        Hashset<const core::type::Type*, 8> seen;
        for (size_t i = 0; i < args.Length(); i++) {
            if (seen.Add(args[i]->Type())) {
                StringStream note;
                note << "argument " << i << " is of type '" << SemHelper::TypeName(args[i]->Type())
                     << "'";
                AddNote(note.str(), args[i]->Declaration()->source);
            }
        }
        return nullptr;
    }
    const auto* count =
        types_.Get<core::type::ConstantArrayCount>(static_cast<uint32_t>(args.Length()));
    // The name was written without template arguments, so there is no separate place for an
    // element type or a count, and the call's own source is given for all three positions.
    const core::type::Array* array =
        ArrayType(expr->source, expr->source, expr->source, element, count, 0);
    if (array == nullptr) {
        return nullptr;
    }
    return ConstructOrConvert(expr, array, args, arg_stage, has_side_effects);
}

// Resolves a call of a builtin: select the overload, convert the arguments, fold, record the call
// with the current function, and then run the checks that need the finished call. Any failed check
// gives null, though the call is by then recorded with the function.
const sem::Call* Resolver::BuiltinCall(const ast::CallExpression* expr,
                                       wgsl::BuiltinFn fn,
                                       ArgumentList& args) {
    // The internal builtin that materializes is looked up with its argument materialized, so that
    // the call has the concrete type rather than the abstract one it would pass through.
    const bool is_materialize = fn == wgsl::BuiltinFn::kKestMaterialize;
    if (is_materialize && !args.IsEmpty()) {
        args[0] = Materialize(args[0]);
        if (args[0] == nullptr) {
            return nullptr;
        }
    }

    // Gathered here from the list itself, as the first argument may just have been replaced by its
    // materialized form.
    core::EvaluationStage arg_stage = core::EvaluationStage::kConstant;
    for (const sem::ValueExpression* arg : args) {
        arg_stage = std::max(arg_stage, arg->Stage());
    }
    const CallSelection selection = SelectCall(
        static_cast<uint32_t>(fn), nullptr, arg_stage, args,
        [&](VectorRef<const core::type::Type*> types) {
            return core::intrinsic::LookupFn(overload_context_, wgsl::ToString(fn),
                                             static_cast<size_t>(fn), types, arg_stage,
                                             expr->source);
        },
        [&](const core::intrinsic::Overload& overload) -> sem::CallTarget* {
            // Many calls can share one target, so it may hold only what follows from the overload
            // and the builtin, and nothing about a single call.
            return builtin_targets_.GetOrCreate(BuiltinKey{OverloadKey(overload), fn}, [&] {
                Vector<const sem::Parameter*, 8> parameters =
                    OverloadParameters(builder_, overload);
                const uint64_t flags = overload.record->flags;
                return builder_->create<sem::BuiltinFn>(
                    fn, overload.return_type, parameters,
                    overload.evaluator != nullptr ? core::EvaluationStage::kConstant
                                                  : core::EvaluationStage::kRuntime,
                    (flags >> 4) & 0x7, (flags & core::intrinsic::kDeprecatedOverload) != 0,
                    (flags & core::intrinsic::kResultMustBeUsed) != 0);
            });
        });
    if (selection.target == nullptr) {
        return nullptr;
    }
    // The cast depends on builtin numbers staying apart from those that start at kCtorConvCallee:
    // a selection stored under a builtin's number was then made by the function above, which
    // creates only a BuiltinFn.
    auto* target = static_cast<sem::BuiltinFn*>(selection.target);

    // The materializing builtin is left out, since its argument was already materialized before
    // the lookup.
    if (!is_materialize && !MaybeMaterializeAndLoadArguments(args, target)) {
        return nullptr;
    }

    // Read from the target and not reported by the lookup, so each call gives the warning, even
    // when its selection comes from the cache.
    if (target->IsDeprecated()) {
        AddWarning("use of deprecated builtin", expr->source);
    }

    core::EvaluationStage stage = std::max(target->Stage(), arg_stage);
    const core::constant::Value* value = nullptr;
    if (!FoldCall(expr, stage, value,
                  [&] { return EvaluateCall(selection.evaluator, target, args, expr->source); })) {
        return nullptr;
    }

    // The call has side effects if the builtin has them or if any argument does, so a harmless
    // builtin around a call with side effects still counts.
    bool has_side_effects = target->HasSideEffects();
    for (const sem::ValueExpression* arg : args) {
        has_side_effects = has_side_effects || arg->HasSideEffects();
    }
    auto* call = builder_->create<sem::Call>(expr, target, stage, args, current_statement_, value,
                                             has_side_effects);
    // Calls at module scope belong to no function and are not recorded.
    if (current_function_ != nullptr) {
        current_function_->AddDirectlyCalledBuiltin(target);
        current_function_->AddDirectCall(call);
    }

    if (!validator_.RequiredExtensionForBuiltinFn(call)) {
        return nullptr;
    }
    // The pairs are collected only from calls that passed the texture checks.
    if (target->IsTexture()) {
        if (!validator_.TextureBuiltinFn(call)) {
            return nullptr;
        }
        CollectTextureSamplerPairs(target, call->Arguments());
    }
    if (fn == wgsl::BuiltinFn::kWorkgroupUniformLoad && !validator_.WorkgroupUniformLoad(call)) {
        return nullptr;
    }
    if (fn == wgsl::BuiltinFn::kSubgroupBroadcast && !validator_.SubgroupBroadcast(call)) {
        return nullptr;
    }
    if (!validator_.BuiltinCall(call)) {
        return nullptr;
    }
    return call;
}

// Resolves a call of a function declared in the program. Such a call is always at runtime, has no
// constant value and counts as having side effects, whatever its arguments are.
const sem::Call* Resolver::FunctionCall(const ast::CallExpression* expr,
                                        sem::Function* target,
                                        ArgumentList& args,
                                        sem::Behaviors arg_behaviors) {
    // Works on the shorter of the two lists, so a wrong number of arguments does no harm here and
    // the validator gets to see the call.
    if (!MaybeMaterializeAndLoadArguments(args, target)) {
        return nullptr;
    }
    auto* call = builder_->create<sem::Call>(expr, target, core::EvaluationStage::kRuntime, args,
                                             current_statement_, nullptr,
                                             /* has_side_effects */ true);
    target->AddCallSite(call);
    // Set before the validator runs, which is given the call. The arguments' kNext was removed by
    // the caller, so it is present here only if the callee has it.
    call->Behaviors() = arg_behaviors + target->Behaviors();

    if (!validator_.FunctionCall(call, current_statement_)) {
        return nullptr;
    }

    if (sem::Function* caller = current_function_) {
        // What the caller reaches through the callee is worked out from the direct calls when
        // asked.
        caller->AddDirectCall(call);
        // Relies on the callee's body having been resolved, as it reads the accesses recorded for
        // it. It also adds to the record of the current function, so calls have to be analysed in
        // the order in which they are resolved.
        if (!AliasAnalysis(call)) {
            return nullptr;
        }
    }

    const ast::IdentifierExpression* target_expr = expr->target;
    // Gives the target's name its semantic expression, as Call resolves the name without going
    // through Identifier.
    auto* function_expr =
        builder_->create<sem::FunctionExpression>(target_expr, current_statement_, target);
    sem_info_.Add(target_expr, function_expr);
    CountInFunction(current_statement_);
    return call;
}

// Replaces the arguments in place by what the target's parameters need. Arguments beyond the last
// parameter are left alone. On false the list may be partly changed, so the caller must give up
// the call.
bool Resolver::MaybeMaterializeAndLoadArguments(ArgumentList& args, const sem::CallTarget* target) {
    VectorRef<const sem::Parameter*> parameters = target->Parameters();
    const size_t count = std::min<size_t>(args.Length(), parameters.Length());
    const sem::ValueExpression** arg = args.begin();
    const sem::Parameter* const* parameter = parameters.begin();
    for (size_t i = 0; i < count; i++, arg++, parameter++) {
        const core::type::Type* type = (*parameter)->Type();
        // Materializing comes before loading, so an argument that needs both is loaded in its
        // concrete form.
        if (ShouldMaterializeArgument(type)) {
            *arg = Materialize(*arg, type);
            if (*arg == nullptr) {
                return false;
            }
        }
        // A parameter of reference type takes the reference itself; any other takes the value, so
        // a variable passed to it is read here.
        if (!type->Is<core::type::Reference>()) {
            *arg = Load(*arg);
            if (*arg == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// Returns the values of the arguments in the types that the evaluator expects. The argument
// expressions themselves are not changed; only the copied values are converted.
Result<Vector<const core::constant::Value*, 8>> Resolver::ConvertArguments(
    const ArgumentList& args,
    const sem::CallTarget* target) {
    Vector<const core::constant::Value*, 8> values;
    for (const sem::ValueExpression* arg : args) {
        // It is reached only when every argument's stage is constant, and a constant expression
        // must carry a value, so a missing one is an internal error.
        if (arg->ConstantValue() == nullptr) {
            AddICE("constant argument without a value", arg->Declaration()->source);
            return Failure{};
        }
        values.Push(arg->ConstantValue());
    }
    // Values past the last parameter stay in the list unconverted. `Convert` replaces each value
    // in place and reports failure at the argument's own source.
    const size_t count = std::min<size_t>(args.Length(), target->Parameters().Length());
    for (size_t i = 0; i < count; i++) {
        if (!Convert(values[i], target->Parameters()[i]->Type(), args[i]->Declaration()->source)) {
            return Failure{};
        }
    }
    return values;
}

// Records with the current function which texture is used with which sampler. Only operands that
// lead straight to a variable can be recorded, and that variable may also be a parameter of the
// function.
void Resolver::CollectTextureSamplerPairs(const sem::BuiltinFn* builtin,
                                          VectorRef<const sem::ValueExpression*> args) const {
    if (current_function_ == nullptr) {
        return;
    }
    const sem::CallTargetSignature& signature = builtin->Signature();
    const int32_t texture_index = signature.IndexOf(core::ParameterUsage::kTexture);
    // A negative index means that there is no such parameter. For the texture this is an internal
    // error, as only texture builtins are passed in, while for the sampler below it is an ordinary
    // case.
    if (texture_index < 0) {
        KEST_ICE << "texture builtin without texture parameter";
        return;
    }
    if (static_cast<size_t>(texture_index) >= args.Length()) {
        return;
    }
    // The arguments may have been wrapped in a load by MaybeMaterializeAndLoadArguments, so the
    // load is taken off to reach the variable beneath.
    auto* texture = args[static_cast<size_t>(texture_index)]->UnwrapLoad()->As<sem::VariableUser>();
    if (texture == nullptr) {
        return;
    }
    // Storage textures are not used with samplers, so they form no pair.
    if (texture->Variable()->Type()->UnwrapRef()->Is<core::type::StorageTexture>()) {
        return;
    }
    // Stays null for a builtin without a sampler, such as `textureLoad`. The texture is then still
    // recorded, paired with no sampler, so whoever reads the pairs must expect a null one.
    const sem::Variable* sampler = nullptr;
    const int32_t sampler_index = signature.IndexOf(core::ParameterUsage::kSampler);
    if (sampler_index >= 0 && static_cast<size_t>(sampler_index) < args.Length()) {
        if (auto* user =
                args[static_cast<size_t>(sampler_index)]->UnwrapLoad()->As<sem::VariableUser>()) {
            sampler = user->Variable();
        }
    }
    current_function_->AddTextureSamplerPair(texture->Variable(), sampler);
}

}  // namespace kest::wgsl::resolver
