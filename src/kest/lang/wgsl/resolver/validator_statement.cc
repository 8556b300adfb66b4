// The validator's checks of statements: reachability, control flow, returns, switches and stores.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_numeric.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/break_if_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/lang/wgsl/sem/while_statement.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

/// Whether `statement` or one of its parents is a T.
template <typename... T>
bool IsInside(const sem::Statement* statement) {
    // The walk begins at the statement itself, so a statement that is a T counts as inside one,
    // and a null statement yields false. It goes up to the root without stopping at a loop or
    // switch; callers that care about such borders must check them separately.
    for (const sem::Statement* current = statement; current != nullptr;
         current = current->Parent()) {
        if (current->IsAnyOf<T...>()) {
            return true;
        }
    }
    return false;
}

/// The phrase that names an evaluation stage in messages.
const char* StageName(core::EvaluationStage stage) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a stage is added. The phrases carry their own article because they are placed
    // straight after "requires" and "expression is".
    switch (stage) {
        case core::EvaluationStage::kNotEvaluated:
            return "an unevaluated expression";
        case core::EvaluationStage::kConstant:
            return "a const-expression";
        case core::EvaluationStage::kOverride:
            return "an override-expression";
        case core::EvaluationStage::kRuntime:
            return "a runtime-expression";
    }
    // Reached when the value matches none of the enumerators above; it also gives the function a
    // return on that path.
    return "<unknown>";
}

/// The source of a statement's syntax node, copied out of the node.
Source SourceOf(const sem::Statement* statement) {
    return statement->Declaration()->source;
}

}  // namespace

// Checks that an expression is known early enough for its use. With `latest` at kOverride, a
// constant passes, while a runtime value fails with "... requires an override-expression, but
// expression is a runtime-expression". The `constraint` text opens the message, so it has to read
// as its subject.
bool Validator::EvaluationStage(const sem::ValueExpression* expression,
                                core::EvaluationStage latest,
                                std::string_view constraint) const {
    // This comparison depends on the enumerators being ordered from the earliest stage to the
    // latest; reordering them would change what is accepted.
    if (expression->Stage() <= latest) {
        return true;
    }
    AddError(std::string(constraint) + " requires " + StageName(latest) + ", but expression is " +
                 StageName(expression->Stage()),
             expression->Declaration()->source);
    // An expression outside a function body may have no statement, hence the null test. The hint
    // is given when the expression belongs to a local `const` declaration, where `let` would
    // accept a runtime value.
    if (const sem::Statement* statement = expression->Stmt()) {
        if (auto* declaration = statement->Declaration()->As<ast::VariableDeclStatement>();
            declaration != nullptr && declaration->variable->Is<ast::Const>()) {
            AddNote("consider changing 'const' to 'let'", declaration->source);
        }
    }
    return false;
}

// Reports at most one unreachable statement per list, since the first hit ends the loop. The
// statements after it are normally unreachable for the same reason, and repeating the message
// would add noise.
bool Validator::Statements(VectorRef<const ast::Statement*> statements) const {
    for (auto* statement : statements) {
        auto* resolved = sem_.Get<sem::Statement>(statement);
        // Statements without a semantic node are passed over, as there is no reachability to ask
        // about.
        if (resolved != nullptr && !resolved->IsReachable()) {
            // This goes through a diagnostic rule rather than AddError, so the result of
            // AddDiagnostic, not a fixed false, decides whether validation goes on.
            return AddDiagnostic(BrisalinDiagnosticRule::kUnreachableCode, "code is unreachable",
                                 statement->source);
        }
    }
    return true;
}

bool Validator::BreakStatement(const sem::Statement* statement,
                               const sem::Statement* current) const {
    // A switch case is as good a target as a loop body here, unlike in ContinueStatement, because
    // `break` can leave either.
    if (!IsInside<sem::LoopBlockStatement, sem::CaseStatement>(statement)) {
        AddError("break statement must be in a loop or switch case", SourceOf(statement));
        return false;
    }
    // Stopping at a loop keeps the search to the innermost one: a `break` in a loop nested inside
    // an outer continuing block leaves just the nested loop and is no concern of the outer block.
    if (ClosestContinuing(/* stop_at_loop */ true, current) != nullptr) {
        AddError(
            "`break` must not be used to exit from a continuing block. Use `break-if` instead.",
            SourceOf(statement));
        return false;
    }
    return true;
}

bool Validator::ContinueStatement(const sem::Statement* statement,
                                  const sem::Statement* current) const {
    // Tested before the loop check so that a `continue` in a continuing block gets the specific
    // message. The search stops at the nearest loop, which leaves a nested loop free to use its
    // own `continue`.
    if (const ast::Statement* continuing = ClosestContinuing(/* stop_at_loop */ true, current)) {
        AddError("continuing blocks must not contain a continue statement", SourceOf(statement));
        // Direct means that the continuing node is the statement itself or its immediate parent.
        // The block is then next to the error already, so the extra note is kept for deeper
        // nesting, such as a `continue` within an `if` in the block. The parent is tested for null
        // before its declaration is read.
        const bool is_direct =
            continuing == statement->Declaration() ||
            (statement->Parent() != nullptr && continuing == statement->Parent()->Declaration());
        if (!is_direct) {
            AddNote("see continuing block here", continuing->source);
        }
        return false;
    }
    if (!IsInside<sem::LoopBlockStatement>(statement)) {
        AddError("continue statement must be in a loop", SourceOf(statement));
        return false;
    }
    return true;
}

// Accepts a break-if when walking outwards from `current` meets a continuing block before a loop,
// and the break-if is the last statement of that block. The condition is checked first, so a
// non-bool condition hides a placement error until it is corrected.
bool Validator::BreakIfStatement(const sem::BreakIfStatement* statement,
                                 const sem::Statement* current) const {
    if (!BoolCondition(statement->Condition(), "break-if statement")) {
        return false;
    }
    for (const sem::Statement* walk = current; walk != nullptr; walk = walk->Parent()) {
        // Meeting the loop first means that the break-if sits in the loop's body. Going on would
        // wrongly credit it to the continuing block of an outer loop. Leaving the walk leads to
        // the error after it.
        if (walk->Is<sem::LoopStatement>()) {
            break;
        }
        if (walk->Is<sem::LoopContinuingBlockStatement>()) {
            auto* block = walk->Declaration()->As<ast::BlockStatement>();
            // Back() needs at least one statement. Since the walk came from inside this block, an
            // empty or non-block node means the tree is inconsistent, which is an internal error
            // and not the user's.
            if (block == nullptr || block->statements.IsEmpty()) {
                KEST_ICE << "KEST_ASSERT(!IsEmpty())";
                break;
            }
            // Compares node identity with the block's own last statement. `continuing { break if
            // c; x = 1; }` fails, and so does a break-if wrapped in an inner block, because the
            // last statement is then the wrapper.
            if (block->statements.Back() ==
                static_cast<const ast::Statement*>(statement->Declaration())) {
                return true;
            }
            AddError("break-if must be the last statement in a continuing block",
                     SourceOf(statement));
            AddNote("see continuing block here", SourceOf(walk));
            return false;
        }
    }
    AddError("break-if must be in a continuing block", SourceOf(statement));
    return false;
}

bool Validator::BoolCondition(const sem::ValueExpression* condition, std::string_view what) const {
    // A null condition is accepted because a for-loop may omit it. References are unwrapped so
    // that a `bool` variable can be used directly; the error still prints the type as it was
    // before unwrapping.
    if (condition == nullptr || condition->Type()->UnwrapRef()->Is<core::type::Bool>()) {
        return true;
    }
    AddError(std::string(what) + " condition must be bool, got " + sem_.TypeName(condition->Type()),
             condition->Declaration()->source);
    return false;
}

bool Validator::LoopStatement(const sem::LoopStatement* statement) const {
    // An empty behavior set means that control can't leave the loop in any way, as with `loop {}`.
    // Under WGSL's behavior analysis a loop that leaves by `return` keeps that behavior, so it
    // passes even without a `break`.
    if (statement->Behaviors().IsEmpty()) {
        AddError("loop does not exit", SourceOf(statement));
        return false;
    }
    return true;
}

bool Validator::ForLoopStatement(const sem::ForLoopStatement* statement) const {
    // Tested before the condition, so a loop that never exits gets this one error even if its
    // condition also has the wrong type.
    if (statement->Behaviors().IsEmpty()) {
        AddError("for-loop does not exit", SourceOf(statement));
        return false;
    }
    return BoolCondition(statement->Condition(), "for-loop");
}

bool Validator::WhileStatement(const sem::WhileStatement* statement) const {
    if (statement->Behaviors().IsEmpty()) {
        AddError("while does not exit", SourceOf(statement));
        return false;
    }
    return BoolCondition(statement->Condition(), "while");
}

bool Validator::IfStatement(const sem::IfStatement* statement) const {
    return BoolCondition(statement->Condition(), "if statement");
}

// Checks the type of the returned value first and the placement second, reporting the first
// failure. A null type on either side skips the comparison, and a null `current` skips the
// placement check.
bool Validator::Return(const ast::ReturnStatement* statement,
                       const core::type::Type* function_return_type,
                       const core::type::Type* value_type,
                       const sem::Statement* current) const {
    // Types are compared by pointer, so both must be the shared instance of their type. The
    // value's type isn't unwrapped here; a caller has to pass it already free of its reference.
    if (function_return_type != nullptr && value_type != nullptr &&
        value_type != function_return_type->UnwrapRef()) {
        AddError("return statement type must match its function return type, returned '" +
                     sem_.TypeName(value_type) + "', expected '" +
                     sem_.TypeName(function_return_type) + "'",
                 statement->source);
        return false;
    }
    if (current == nullptr) {
        return true;
    }
    // Unlike `break` and `continue`, a `return` leaves the function, so an enclosing continuing
    // block counts even across nested loops. Passing true would let a `return` through from a loop
    // inside a continuing block.
    const ast::Statement* continuing = ClosestContinuing(/* stop_at_loop */ false, current);
    if (continuing == nullptr) {
        return true;
    }
    AddError("continuing blocks must not contain a return statement", statement->source);
    const bool is_direct =
        continuing == current->Declaration() ||
        (current->Parent() != nullptr && continuing == current->Parent()->Declaration());
    if (!is_direct) {
        AddNote("see continuing block here", continuing->source);
    }
    return false;
}

// Works in one pass over the clauses, carrying the default seen so far and a map of the values
// used. It returns at the first error, so a switch with several faults reports them one at a time.
bool Validator::SwitchStatement(const ast::SwitchStatement* statement) const {
    // The largest accepted length of the body: 16383 passes and 16384 fails.
    constexpr size_t kMaxClauses = 16383;
    if (statement->body.Length() > kMaxClauses) {
        AddError("switch statement has " + std::to_string(statement->body.Length()) +
                     " case selectors, max is " + std::to_string(kMaxClauses),
                 statement->source);
        return false;
    }

    const core::type::Type* condition_type = sem_.TypeOf(statement->condition);
    if (condition_type == nullptr) {
        return false;
    }
    // The selector is usually a variable, whose type is a reference; without unwrapping, the
    // integer test and the comparison with the case types below would both fail.
    condition_type = condition_type->UnwrapRef();
    if (!condition_type->IsIntegerScalar()) {
        AddError("switch statement selector expression must be of a scalar integer type",
                 statement->condition->source);
        return false;
    }
    const bool is_signed = condition_type->Is<core::type::I32>();

    const sem::CaseSelector* default_selector = nullptr;
    // Keyed by the value's low 32 bits and holding the place where it was first used, which the
    // duplicate error needs for its note. Both this map and the default live outside the loop, so
    // clashes are found across clauses as well as within one.
    Hashmap<uint32_t, Source, 8> selectors;
    for (auto* clause : statement->body) {
        auto* resolved = sem_.Get<sem::Statement>(clause);
        auto* case_statement = resolved != nullptr ? resolved->As<sem::CaseStatement>() : nullptr;
        if (case_statement == nullptr) {
            return false;
        }
        for (const sem::CaseSelector* selector : case_statement->Selectors()) {
            const Source& source = selector->Declaration()->source;
            // Defaults are handled before the value is read, since they have none to compare. A
            // `default` listed beside values, as in `case 1, default`, counts the same as a clause
            // of its own.
            if (selector->IsDefault()) {
                if (default_selector != nullptr) {
                    AddError("switch statement must have exactly one default clause", source);
                    AddNote("previous default case", default_selector->Declaration()->source);
                    return false;
                }
                default_selector = selector;
                continue;
            }
            const core::constant::Value* value = selector->Value();
            // This has to come before the map lookup: with types known to be equal, equal bits
            // mean equal values. Otherwise -1 as i32 and 4294967295 as u32 would look like
            // duplicates.
            if (value->Type() != condition_type) {
                AddError(
                    "the case selector values must have the same type as the selector "
                    "expression.",
                    source);
                return false;
            }
            // Signed values wrap to their two's complement pattern: -1 becomes 0xFFFFFFFF.
            // Different 32-bit values keep different keys.
            const auto bits = static_cast<uint32_t>(value->ValueAs<int64_t>());
            auto added = selectors.Add(bits, source);
            if (added.outcome != PutOutcome::kAdded) {
                // Turns the key back into what the user wrote: 0xFFFFFFFF prints as -1 in an i32
                // switch and as 4294967295 in a u32 one.
                const std::string text =
                    is_signed ? std::to_string(static_cast<int32_t>(bits)) : std::to_string(bits);
                AddError("duplicate switch case '" + text + "'", source);
                if (added.value != nullptr) {
                    AddNote("previous case declared here", *added.value);
                }
                return false;
            }
        }
    }
    if (default_selector == nullptr) {
        AddError("switch statement must have a default clause", statement->source);
        return false;
    }
    return true;
}

// Covers plain and compound assignment. The caller supplies `rhs_type`, which must not be null;
// the right-hand expression itself serves just to place the error for `_`.
bool Validator::Assignment(const ast::Statement* statement,
                           const core::type::Type* rhs_type) const {
    const ast::Expression* lhs = nullptr;
    const ast::Expression* rhs = nullptr;
    if (auto* assignment = statement->As<ast::AssignmentStatement>()) {
        lhs = assignment->lhs;
        rhs = assignment->rhs;
    } else if (auto* compound = statement->As<ast::CompoundAssignmentStatement>()) {
        lhs = compound->lhs;
        rhs = compound->rhs;
    } else {
        KEST_ICE << "invalid assignment statement";
        return false;
    }

    // Reading a variable yields its stored value, so `a = b` compares the type held by b, not its
    // reference type.
    const core::type::Type* value_type = rhs_type->UnwrapRef();
    // `_` has no storage, so it is settled here by the value's type alone, before the lookup and
    // store checks that need a real target.
    if (lhs->Is<ast::PhonyExpression>()) {
        if (value_type->IsConstructible() ||
            value_type->IsAnyOf<core::type::Pointer, core::type::Texture, core::type::Sampler,
                                core::type::AbstractNumeric>()) {
            return true;
        }
        AddError("cannot assign '" + sem_.TypeName(value_type) +
                     "' to '_'. '_' can only be assigned a constructible, pointer, texture or "
                     "sampler type",
                 rhs->source);
        return false;
    }

    auto* target = sem_.Get<sem::ValueExpression>(lhs);
    if (target == nullptr) {
        return false;
    }
    // A reference is what makes a target storable. The checks run from type to constructibility to
    // access, and the first failure wins: storing an f32 in a read-only i32 reports the type
    // mismatch.
    if (auto* reference = target->Type()->As<core::type::Reference>()) {
        const core::type::Type* store_type = reference->StoreType();
        if (store_type != value_type) {
            AddError("cannot assign '" + sem_.TypeName(value_type) + "' to '" +
                         sem_.TypeName(store_type) + "'",
                     statement->source);
            return false;
        }
        // Equal types aren't enough: a value of atomic type matches an atomic target but can't be
        // stored by assignment.
        if (!store_type->IsConstructible()) {
            AddError("storage type of assignment must be constructible", statement->source);
            return false;
        }
        if (reference->Access() == core::Access::kRead) {
            AddError("cannot store into a read-only type '" + sem_.RawTypeName(reference) + "'",
                     statement->source);
            return false;
        }
        return true;
    }

    // What remains is a plain value. The main error is at the full left-hand side, and the steps
    // below look for a declaration that explains it.
    AddError("cannot assign to " + sem_.Describe(target), lhs->source);
    const ast::Expression* root = lhs;
    // Peels accessors down to the root, so `v.x = 1.0` with `let v` finds v. For `a.b[1]` the
    // steps are `a.b`, then `a`. If the root isn't an identifier, such as a call result, no reason
    // is added.
    while (auto* accessor = root->As<ast::AccessorExpression>()) {
        root = accessor->object;
    }
    if (auto* identifier = root->As<ast::IdentifierExpression>()) {
        auto* user = sem_.Get<sem::ValueExpression>(identifier);
        auto* variable_user = user != nullptr ? user->As<sem::VariableUser>() : nullptr;
        if (variable_user != nullptr) {
            const ast::Variable* declaration = variable_user->Variable()->Declaration();
            const char* reason = nullptr;
            if (declaration->Is<ast::Let>()) {
                reason = "'let' variables are immutable";
            } else if (declaration->Is<ast::Const>()) {
                reason = "'const' variables are immutable";
            } else if (declaration->Is<ast::Override>()) {
                reason = "'override' variables are immutable";
            } else if (declaration->Is<ast::Parameter>()) {
                reason = "parameters are immutable";
            }
            if (reason != nullptr) {
                AddNote(reason, identifier->source);
                sem_.NoteDeclaration(identifier);
            }
        }
    }
    return false;
}

// Looks at the kind of declaration first and the type second, so that a parameter or `let` is
// named in the message instead of failing as a non-reference.
bool Validator::IncrementDecrementStatement(
    const ast::IncrementDecrementStatement* statement) const {
    const ast::Expression* target_expression = statement->lhs;
    auto* target = sem_.Get<sem::ValueExpression>(target_expression);
    if (target == nullptr) {
        return false;
    }
    // Applies when the target is a bare variable name. Something like `v.x++` isn't a variable
    // user and goes on to the general reference check, as does a kind of declaration not listed
    // here.
    if (auto* user = target->As<sem::VariableUser>()) {
        const ast::Variable* declaration = user->Variable()->Declaration();
        const char* message = nullptr;
        if (declaration->Is<ast::Parameter>()) {
            message = "cannot modify function parameter";
        } else if (declaration->Is<ast::Let>()) {
            message = "cannot modify 'let'";
        } else if (declaration->Is<ast::Override>()) {
            message = "cannot modify 'override'";
        }
        if (message != nullptr) {
            AddError(message, target_expression->source);
            AddNote("'" + declaration->name->symbol.Name() + "' is declared here:",
                    declaration->source);
            return false;
        }
    }
    auto* reference = target->Type()->As<core::type::Reference>();
    if (reference == nullptr) {
        AddError("cannot modify value of type '" + sem_.TypeName(target->Type()) + "'",
                 target_expression->source);
        return false;
    }
    // Tests the stored type, since the target is a reference at this point. It precedes the access
    // check, so a read-only f32 is reported for its type.
    if (!reference->StoreType()->IsIntegerScalar()) {
        AddError(std::string(statement->increment ? "increment" : "decrement") +
                     " statement can only be applied to an integer scalar",
                 target_expression->source);
        return false;
    }
    if (reference->Access() == core::Access::kRead) {
        AddError("cannot modify read-only type '" + sem_.RawTypeName(reference) + "'",
                 statement->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
