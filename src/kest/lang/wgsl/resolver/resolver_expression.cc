// Resolution of expression trees: the iterative walk, literals, accessors, operators and bitcasts.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/abstract_numeric.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/resolver/concrete_scalar.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

using resolver_detail::ExactlyAs;
using resolver_detail::ScopedAssignment;

namespace {

/// The deepest operand accepted below the root of an expression.
constexpr uint32_t kMaxExpressionDepth = 512;

}  // namespace

// Works in two passes. CollectExpressions() lists the tree in walk_visited_ with parents before
// operands, then the loop runs that list backwards, so each handler finds its operands already
// recorded in sem_info_. For `a + b * c` the list is `+`, `*`, `c`, `b`, `a`, and the resolution
// order is `a`, `b`, `c`, `*`, `+`. Returns null as soon as one step fails; the entries not yet
// resolved are then dropped.
const sem::Expression* Resolver::Expression(const ast::Expression* root) {
    // Both lists are members that nested walks share, so a walk remembers where its own part
    // starts and touches nothing below these lengths.
    const size_t pending_begin = walk_pending_.Length();
    const size_t visited_begin = walk_visited_.Length();
    // Every path out leaves the shared walk lists as it found them.
    struct Truncate {
        Resolver& resolver;
        size_t pending;
        size_t visited;
        ~Truncate() {
            // A walk that completed left nothing pending.
            if (resolver.walk_pending_.Length() != pending) {
                // Reached when collecting stopped early, for example at the depth limit, with
                // operands still waiting. Left behind, they would look like entries of an
                // enclosing walk.
                resolver.walk_pending_.Resize(pending);
            }
            resolver.walk_visited_.Resize(visited);
        }
    } truncate{*this, pending_begin, visited_begin};

    if (!CollectExpressions(root)) {
        return nullptr;
    }

    // Resolve, operands first. The walks of template arguments nest here: this frame, and the
    // ones below it up to the next walk, stay small.
    for (size_t i = walk_visited_.Length(); i > visited_begin; i--) {
        // Nested walks may grow the list, so the entry is copied out by index each time.
        const WalkEntry entry = walk_visited_.begin()[i - 1];
        // Declared outside the inner scope because the scoped depth must end before the result is
        // recorded, while the result is still needed afterwards.
        const sem::Expression* result = nullptr;
        {
            // A template argument lies two levels below the identifier expression that holds it:
            // under its identifier, in the identifier's argument list.
            ScopedAssignment<uint32_t> depth(expression_depth_, entry.depth + 2);
            // A walk started from inside this call seeds its root with expression_depth_, so
            // nested template arguments go on counting towards the same limit instead of starting
            // again at zero. An identifier at depth 3 gives its template arguments depth 5.
            result = ResolveExpression(entry.expr);
        }
        // Stops at the first failure: a parent resolved after it would look up an operand that was
        // never recorded.
        if (result == nullptr) {
            return nullptr;
        }
        // Most expressions are recorded and nothing more; a stage limit and the left operands of
        // `&&` and `||` take the whole step.
        if (stage_limit_.what == nullptr && !entry.short_circuits) [[likely]] {
            // Recording is what lets the parent's handler find this operand through sem_helper_.
            // It has to happen before the loop moves on, and RecordExpression() performs the same
            // two steps for the other path.
            sem_info_.Add(entry.expr, result);
            CountInFunction(result->Stmt());
        } else if (!RecordExpression(entry, result, root)) {
            return nullptr;
        }
        // The root is the first entry this walk collected and so the last one resolved; by now all
        // of its operands are recorded.
        if (entry.expr == root) {
            return result;
        }
    }

    // CollectExpressions() lists the root before anything else whenever it succeeds, so the loop
    // can't run out without meeting it unless that rule is broken.
    AddICE("Expression() did not find root node", root->source);
    return nullptr;
}

// Appends the root and the operands below it to walk_visited_, without resolving anything. On
// success walk_pending_ is back at the length it had on entry; on failure it may not be, and the
// caller trims it. Types named inside an expression, such as the target of a bitcast, are not
// operands here: they are resolved by walks of their own.
bool Resolver::CollectExpressions(const ast::Expression* root) {
    // A right-to-left pre-order of the tree, whose reverse visits every operand before its parent
    // and left operands before right ones. The operand taken last, which the stack would give
    // back at once, is the next entry; only the ones before it wait on the stack.
    const size_t pending_begin = walk_pending_.Length();
    // Starts from the depth inherited from the enclosing walk. With each `array` template adding
    // two levels, 256 nested ones put the innermost type at depth 512, which is still accepted,
    // and 257 put it at 514, which is not.
    WalkEntry entry{root, expression_depth_};
    while (true) {
        const ast::Expression* expr = entry.expr;
        // The limit itself is allowed: an operand at depth 512 passes and one at 513 is reported.
        // The test comes before the operands are looked at, so a very long chain is cut off here
        // instead of being walked to its end.
        if (entry.depth > kMaxExpressionDepth) {
            ErrorExpressionDepth(expr);
            return false;
        }
        // Comes before the entry is listed, so an expression that Mark() turns down is not
        // resolved and its operands are not queued.
        if (!Mark(expr)) {
            return false;
        }
        // Listing the parent before its operands is the half of the ordering that, read backwards,
        // puts operands first.
        walk_visited_.Push(entry);

        const uint32_t depth = entry.depth + 1;
        // The classes in about the order of their frequency; each test is one comparison of
        // class records but the last, which also takes literal classes of other kinds.
        const ClassInfo* record = &expr->ClassRecord();
        // An identifier's template arguments are left out here although they are expressions; they
        // are walked when the identifier is resolved.
        if (record == &ClassInfo::Of<ast::IdentifierExpression>()) {
            // No operands.
        } else if (record == &ClassInfo::Of<ast::BinaryExpression>()) {
            auto* binary = static_cast<const ast::BinaryExpression*>(expr);
            const bool short_circuits = binary->op == core::BinaryOp::kLogicalAnd ||
                                        binary->op == core::BinaryOp::kLogicalOr;
            if (short_circuits) {
                // Leads from the left operand back to its operator, and through it to the right
                // operand. A walk entry carries just a flag, so RecordExpression() needs this map
                // to find out what the left operand decides.
                short_circuit_parents_.Add(binary->lhs, binary);
            }
            // The left operand waits while the right one is walked, so in the reversed order the
            // whole left subtree is resolved first. Short-circuiting depends on this: the value on
            // the left must be known before anything on the right is folded. In a left-leaning
            // chain such as `a + b + c` each right operand is a leaf, so one entry at most is
            // waiting however long the chain is.
            walk_pending_.Push(WalkEntry{binary->lhs, depth, short_circuits});
            entry = WalkEntry{binary->rhs, depth};
            continue;
        } else if (record == &ClassInfo::Of<ast::MemberAccessorExpression>()) {
            entry =
                WalkEntry{static_cast<const ast::MemberAccessorExpression*>(expr)->object, depth};
            continue;
        } else if (record == &ClassInfo::Of<ast::IntLiteralExpression>() ||
                   record == &ClassInfo::Of<ast::FloatLiteralExpression>()) {
            // No operands.
        } else if (record == &ClassInfo::Of<ast::CallExpression>()) {
            // Just the arguments are operands; the call's target is not put on the list.
            const auto& args = static_cast<const ast::CallExpression*>(expr)->args;
            const size_t count = args.Length();
            if (count != 0) {
                // Queues all arguments but the last, which becomes the next entry. For `f(a, b,
                // c)` that queues `a` and `b`, visits `c`, then pops `b` and `a`; backwards this
                // resolves `a`, `b`, `c`, then the call. Writing the bound as `i + 1 < count`
                // makes a single argument queue nothing.
                for (size_t i = 0; i + 1 < count; i++) {
                    walk_pending_.Push(WalkEntry{args[i], depth});
                }
                entry = WalkEntry{args[count - 1], depth};
                continue;
            }
        } else if (record == &ClassInfo::Of<ast::IndexAccessorExpression>()) {
            auto* index = static_cast<const ast::IndexAccessorExpression*>(expr);
            // The object waits and the index is walked first, so the object is the one resolved
            // first.
            walk_pending_.Push(WalkEntry{index->object, depth});
            entry = WalkEntry{index->index, depth};
            continue;
        } else if (record == &ClassInfo::Of<ast::UnaryOpExpression>()) {
            entry = WalkEntry{static_cast<const ast::UnaryOpExpression*>(expr)->expr, depth};
            continue;
        } else if (record == &ClassInfo::Of<ast::BitcastExpression>()) {
            // The target type is not queued: Bitcast() resolves it itself through
            // TypeExpression().
            entry = WalkEntry{static_cast<const ast::BitcastExpression*>(expr)->expr, depth};
            continue;
        } else if (expr->Is<ast::LiteralExpression>() ||
                   record == &ClassInfo::Of<ast::PhonyExpression>()) {
            // No operands.
        } else {
            // A class that is missing from the chain above ends the walk with a report. Skipping
            // it silently would leave its operands unresolved for the parent's handler. A new
            // expression class with operands needs a branch here and one in ResolveExpression().
            ast::traverse_detail::ReportUnhandledExpression(expr);
            AddError("TraverseExpressions failed", root->source);
            return false;
        }
        // An expression without operands: the walk goes on with the latest that waits.
        if (walk_pending_.Length() == pending_begin) {
            // Compared with the length on entry and not with zero, so a walk doesn't take entries
            // it did not push.
            return true;
        }
        // Last in, first out: this is the nearest waiting operand to the left, and its whole
        // subtree is listed before any operand further left.
        entry = walk_pending_.Pop();
    }
}

// Picks the handler by the expression's class and returns its result without recording it; that is
// left to Expression(). The operands must have been resolved and recorded before this call,
// because the handlers look them up and do not resolve them.
const sem::Expression* Resolver::ResolveExpression(const ast::Expression* expr) {
    if (auto* identifier = ExactlyAs<ast::IdentifierExpression>(expr)) {
        return Identifier(identifier);
    }
    if (auto* binary = ExactlyAs<ast::BinaryExpression>(expr)) {
        return Binary(binary);
    }
    if (auto* member = ExactlyAs<ast::MemberAccessorExpression>(expr)) {
        return MemberAccessor(member);
    }
    if (ExactlyAs<ast::IntLiteralExpression>(expr) ||
        ExactlyAs<ast::FloatLiteralExpression>(expr)) {
        return Literal(static_cast<const ast::LiteralExpression*>(expr));
    }
    if (auto* call = ExactlyAs<ast::CallExpression>(expr)) {
        return Call(call);
    }
    if (auto* index = ExactlyAs<ast::IndexAccessorExpression>(expr)) {
        return IndexAccessor(index);
    }
    if (auto* unary = ExactlyAs<ast::UnaryOpExpression>(expr)) {
        return UnaryOp(unary);
    }
    if (auto* bitcast = ExactlyAs<ast::BitcastExpression>(expr)) {
        return Bitcast(bitcast);
    }
    // Takes the literal classes that the exact tests above let through, such as booleans. It has
    // to accept a whole class hierarchy, so it comes after the exact comparisons.
    if (auto* literal = expr->As<ast::LiteralExpression>()) {
        return Literal(literal);
    }
    return ResolveRareExpression(expr);
}

// A phony expression, the `_` in `_ = a;`, has no value to speak of: it gets the void type, the
// runtime stage and no constant, so nothing can fold on it. Any other class that arrives here has
// no handler and is reported as an internal error.
const sem::Expression* Resolver::ResolveRareExpression(const ast::Expression* expr) {
    if (ExactlyAs<ast::PhonyExpression>(expr)) {
        return builder_->create<sem::ValueExpression>(expr, types_.GetVoid(),
                                                      core::EvaluationStage::kRuntime,
                                                      current_statement_, nullptr, false);
    }
    AddICE("unhandled expression type: " + std::string(expr->ClassRecord().name), expr->source);
    return nullptr;
}

// The slower counterpart of the two recording lines in Expression(). It first holds the result to
// the current stage limit, then records it, and finally, for the left operand of `&&` or `||`,
// works out whether the right operand will be evaluated. False ends the walk.
bool Resolver::RecordExpression(const WalkEntry& entry,
                                const sem::Expression* result,
                                const ast::Expression* root) {
    const ast::Expression* expr = entry.expr;
    if (stage_limit_.what != nullptr) {
        auto* value = result->As<sem::ValueExpression>();
        // A stage belongs to values alone, so types, functions and enumerators pass this test
        // untouched. The check precedes recording: a value that exceeds the limit does not enter
        // sem_info_.
        if (value != nullptr &&
            !validator_.EvaluationStage(value, stage_limit_.stage, stage_limit_.what)) {
            return false;
        }
    }
    sem_info_.Add(expr, result);
    CountInFunction(result->Stmt());
    if (!entry.short_circuits || expr == root) [[likely]] {
        return true;
    }
    // Without a constant on the left, the outcome is open until later, so the right operand must
    // be resolved as one that may be evaluated.
    auto* value = result->As<sem::ValueExpression>();
    if (value == nullptr || value->ConstantValue() == nullptr) {
        return true;
    }
    // The left operand of a short-circuiting operator decides whether the right one is ever
    // evaluated; a right operand that is not is still resolved, but never folded.
    if (auto parent = short_circuit_parents_.Get(expr)) {
        // A constant `false` is all zero bits, so `truth` is the boolean value of the left
        // operand.
        const bool truth = !value->ConstantValue()->AllZero();
        const bool is_and = (*parent)->op == core::BinaryOp::kLogicalAnd;
        // The left operand decides when its value is the opposite of what the operator needs to go
        // on. `false && x` gives truth = false and is_and = true, which differ, so `x` is marked;
        // so it is for `true || x`. For `true && x` and `false || x` the two agree and `x` is
        // evaluated as usual.
        if (truth != is_and && !MarkNotEvaluated((*parent)->rhs)) {
            AddError("TraverseExpressions failed", root->source);
            return false;
        }
    }
    return true;
}

// The message names the limit and not the depth reached, so 257 and 5000 nested templates give the
// same text. The position is that of the first operand found too deep.
void Resolver::ErrorExpressionDepth(const ast::Expression* expr) {
    StringStream message;
    message << "reached max expression depth of " << kMaxExpressionDepth;
    AddError(message.str(), expr->source);
}

// Has to run before any part of the subtree is resolved, since a handler settles stage and value
// when it creates the semantic node. The order of the walk guarantees this: the left operand is
// recorded before the right subtree is begun.
bool Resolver::MarkNotEvaluated(const ast::Expression* expr) {
    return ast::TraverseExpressions(expr, [&](const ast::Expression* e) {
        no_const_eval_.Add(e);
        // Descends to the leaves because marking the top alone would not be enough. In `false && 1
        // / 0 == 0` the division lies below the comparison and must not be folded either.
        return ast::TraverseAction::kDescend;
    });
}

// Shared body of the typed lookups below. It resolves the expression with a full walk and then
// requires the result to be of the wanted kind, reporting anything else. It may be called from a
// handler in the middle of another walk, in which case the new walk works above the outer one's
// entries in the shared lists.
template <typename SEM>
const SEM* Resolver::KindExpression(const IdentifierHint& hint, const char* wanted) {
    // Must be set before the walk, which is where the identifier is looked up. There is one hint
    // for the whole resolver and the next call replaces it.
    ident_hint_ = hint;
    const sem::Expression* expr = Expression(hint.expression);
    // The walk itself failed, so there is no result whose kind could be reported.
    if (expr == nullptr) {
        return nullptr;
    }
    if (auto* kind = expr->As<SEM>()) {
        return kind;
    }
    sem_helper_.ReportUnexpectedKind(expr, wanted);
    return nullptr;
}

const sem::TypeExpression* Resolver::TypeExpression(const ast::Expression* expr) {
    return KindExpression<sem::TypeExpression>(IdentifierHint{expr, "type"}, "type");
}

// Two different words are used: "call target" goes into the hint for the identifier, while
// "function" is the kind named when the expression turns out to be something else.
const sem::FunctionExpression* Resolver::FunctionExpression(const ast::Expression* expr) {
    return KindExpression<sem::FunctionExpression>(IdentifierHint{expr, "call target"}, "function");
}

// The enumerator lookups from here on differ in the enum and in the list of its names given to
// Hint(); the resolution and the kind check are those of KindExpression().
const sem::BuiltinEnumExpression<core::BuiltinValue>* Resolver::BuiltinValueExpression(
    const ast::Expression* expr) {
    return KindExpression<sem::BuiltinEnumExpression<core::BuiltinValue>>(
        Hint(expr, "builtin value", core::kBuiltinValueNames), "builtin value");
}

const sem::BuiltinEnumExpression<core::TexelFormat>* Resolver::TexelFormatExpression(
    const ast::Expression* expr) {
    return KindExpression<sem::BuiltinEnumExpression<core::TexelFormat>>(
        Hint(expr, "texel format", core::kTexelFormatNames), "texel format");
}

const sem::BuiltinEnumExpression<core::InterpolationSampling>*
Resolver::InterpolationSamplingExpression(const ast::Expression* expr) {
    return KindExpression<sem::BuiltinEnumExpression<core::InterpolationSampling>>(
        Hint(expr, "interpolation sampling", core::kInterpolationSamplingNames),
        "interpolation sampling");
}

const sem::BuiltinEnumExpression<core::InterpolationType>* Resolver::InterpolationTypeExpression(
    const ast::Expression* expr) {
    return KindExpression<sem::BuiltinEnumExpression<core::InterpolationType>>(
        Hint(expr, "interpolation type", core::kInterpolationTypeNames), "interpolation type");
}

const sem::BuiltinEnumExpression<core::Access>* Resolver::AccessExpression(
    const ast::Expression* expr) {
    return KindExpression<sem::BuiltinEnumExpression<core::Access>>(
        Hint(expr, "access", core::kAccessNames), "access");
}

// Unlike the other enumerator lookups, this one can refuse an enumerator that resolved correctly,
// because one address space depends on an extension.
const sem::BuiltinEnumExpression<core::AddressSpace>* Resolver::AddressSpaceExpression(
    const ast::Expression* expr) {
    auto* address_space = KindExpression<sem::BuiltinEnumExpression<core::AddressSpace>>(
        Hint(expr, "address space", core::kAddressSpaceNames), "address space");
    // The name resolves whether or not the extension is enabled, so the requirement is enforced
    // here, after the lookup. The other address spaces pass without a check.
    if (address_space != nullptr && address_space->Value() == core::AddressSpace::kPixelLocal &&
        !enabled_extensions_.Contains(wgsl::Extension::kBrisalinExperimentalPixelLocal)) {
        StringStream message;
        message << "'pixel_local' address space requires the '"
                << wgsl::Extension::kBrisalinExperimentalPixelLocal << "' extension enabled";
        AddError(message.str(), expr->source);
        return nullptr;
    }
    return address_space;
}

// Chooses the type from the literal's class and suffix and takes the constant from
// literal_values_, so that a literal that occurs many times has its constant made once. A node is
// still created for each literal, since it belongs to one expression and one statement.
const sem::ValueExpression* Resolver::Literal(const ast::LiteralExpression* literal) {
    const core::type::Type* type = nullptr;
    const core::constant::Value* value = nullptr;
    core::constant::Manager& constants = constants_;
    // The value of a literal of kind `kind` and bits `bits`, made by `make` the first time.
    auto intern = [&](LiteralKey::Kind kind, uint64_t bits, auto&& make) {
        // The kind is part of the key because the bits alone are ambiguous: `1`, `1i` and `1u` all
        // have the bits 1 but need constants of three different types.
        return literal_values_.GetOrCreate(LiteralKey{kind, bits}, make);
    };
    if (auto* boolean = literal->As<ast::BoolLiteralExpression>()) {
        type = types_.GetBool();
        value = intern(LiteralKey::kBool, boolean->value ? 1 : 0,
                       [&] { return constants.Get(boolean->value); });
    } else if (auto* integer = literal->As<ast::IntLiteralExpression>()) {
        switch (integer->suffix) {
            case ast::IntLiteralExpression::Suffix::kNone:
                type = types_.GetAInt();
                // The cast to unsigned wraps a negative value modulo 2^64, so different values
                // still get different keys.
                value = intern(LiteralKey::kAInt, static_cast<uint64_t>(integer->value),
                               [&] { return constants.Get(core::AInt(integer->value)); });
                break;
            case ast::IntLiteralExpression::Suffix::kI:
                type = types_.GetI32();
                value = intern(LiteralKey::kI32, static_cast<uint64_t>(integer->value), [&] {
                    return constants.Get(core::i32(static_cast<int32_t>(integer->value)));
                });
                break;
            case ast::IntLiteralExpression::Suffix::kU:
                type = types_.GetU32();
                value = intern(LiteralKey::kU32, static_cast<uint64_t>(integer->value), [&] {
                    return constants.Get(core::u32(static_cast<uint32_t>(integer->value)));
                });
                break;
            default:
                KEST_UNREACHABLE << "Unhandled integer literal suffix: "
                                 << static_cast<uint32_t>(integer->suffix);
                return nullptr;
        }
    } else if (auto* number = literal->As<ast::FloatLiteralExpression>()) {
        switch (number->suffix) {
            case ast::FloatLiteralExpression::Suffix::kNone:
                type = types_.GetAFloat();
                // Keyed by bit pattern and not by numeric equality: 0.0 and -0.0 compare equal but
                // are different constants and must not share an entry.
                value = intern(LiteralKey::kAFloat, std::bit_cast<uint64_t>(number->value),
                               [&] { return constants.Get(core::AFloat(number->value)); });
                break;
            case ast::FloatLiteralExpression::Suffix::kF:
                type = types_.GetF32();
                // The key holds the bits before narrowing to `float`. Two values that round to the
                // same `float` therefore take two entries, with equal constants.
                value = intern(LiteralKey::kF32, std::bit_cast<uint64_t>(number->value), [&] {
                    return constants.Get(core::f32(static_cast<float>(number->value)));
                });
                break;
            case ast::FloatLiteralExpression::Suffix::kH:
                // Checked before the type is requested, so a literal with the `h` suffix gets no
                // semantic node unless f16 is enabled.
                if (!validator_.CheckF16Enabled(literal->source)) {
                    return nullptr;
                }
                type = types_.GetF16();
                value = intern(LiteralKey::kF16, std::bit_cast<uint64_t>(number->value),
                               [&] { return constants.Get(core::f16(number->value)); });
                break;
            default:
                KEST_UNREACHABLE << "Unhandled float literal suffix: "
                                 << static_cast<uint32_t>(number->suffix);
                return nullptr;
        }
    } else {
        KEST_UNREACHABLE << "Unhandled literal type: " << literal->ClassRecord().name;
        return nullptr;
    }

    core::EvaluationStage stage = core::EvaluationStage::kConstant;
    // Inside an operand that a short circuit skips, the literal keeps its type, which overload
    // selection above it still needs, but gives up its value so that nothing can be folded from
    // it.
    if (NotEvaluated(literal)) {
        stage = core::EvaluationStage::kNotEvaluated;
        value = nullptr;
    }
    return builder_->create<sem::ValueExpression>(literal, type, stage, current_statement_, value,
                                                  /* has_side_effects */ false);
}

// Yields a reference when the object is one, so the element of a variable can be assigned to, and
// a plain value otherwise. With `var a : array<i32, 4>`, `a[1]` is a reference to `i32`; indexing
// a constant array gives the `i32` itself.
const sem::ValueExpression* Resolver::IndexAccessor(const ast::IndexAccessorExpression* expr) {
    // The index is made concrete right away: the abstract `1` in `a[1]` becomes an `i32`, which
    // the type test further down requires.
    const sem::ValueExpression* index = Load(Materialize(sem_helper_.GetValue(expr->index)));
    if (index == nullptr) {
        return nullptr;
    }
    const sem::ValueExpression* object = sem_helper_.GetValue(expr->object.Get());
    // An abstract object can stay abstract while the index is constant, so the element may still
    // adapt to its context. With any other index the element isn't known during resolution, and
    // the object needs a concrete type: `array(0, 0)[i]` with a variable `i` indexes an
    // `array<i32, 2>`.
    if (object != nullptr && index->Stage() != core::EvaluationStage::kConstant) {
        object = Materialize(object);
    }
    if (object == nullptr) {
        return nullptr;
    }

    const core::type::Type* object_type = object->Type()->UnwrapRef();
    const core::type::Type* element = nullptr;
    if (auto* array = object_type->As<core::type::Array>()) {
        element = array->ElementType();
    } else if (auto* vector = object_type->As<core::type::Vector>()) {
        element = vector->ElementType();
    } else if (auto* matrix = object_type->As<core::type::Matrix>()) {
        // Indexing a matrix selects a column, whose length is the number of rows: an element of a
        // `mat2x3<f32>` is a `vec3<f32>`.
        element = types_.GetVec(matrix->ElementType(), matrix->Rows());
    } else {
        AddError("cannot index type '" + SemHelper::TypeName(object_type) + "'", expr->source);
        return nullptr;
    }

    const core::type::Type* index_type = index->Type()->UnwrapRef();
    if (!index_type->IsAnyOf<core::type::I32, core::type::U32>()) {
        AddError("index must be of type 'i32' or 'u32', found: '" +
                     SemHelper::TypeName(index_type) + "'",
                 expr->index->source);
        return nullptr;
    }

    const core::type::Type* type = element;
    // The new reference keeps the object's address space and access mode, so what may be done with
    // the whole also holds for the element.
    if (auto* reference = object->Type()->As<core::type::Reference>()) {
        type = builder_->create<core::type::Reference>(reference->AddressSpace(), element,
                                                       reference->Access());
    }

    // The result is available no earlier than the later of its two operands. This relies on the
    // order of the enumerators, so that order can't be changed freely.
    core::EvaluationStage stage = std::max(object->Stage(), index->Stage());
    const core::constant::Value* value = nullptr;
    if (stage == core::EvaluationStage::kConstant && NotEvaluated(expr)) {
        stage = core::EvaluationStage::kNotEvaluated;
    } else if (index->ConstantValue() != nullptr) {
        // Runs whenever the index has a value, even if the object has none; the object's value
        // passed is then null and its type has to do. A failure ends resolution even though the
        // access itself would be a runtime one.
        auto element_value = evaluator_.Index(object->ConstantValue(), object->Type(),
                                              index->ConstantValue(), expr->index->source);
        if (element_value != Success) {
            return nullptr;
        }
        value = element_value.Get();
    }
    // Keeps the rule that a node at the constant stage carries a value. Folding code elsewhere
    // relies on it; Binary() treats a constant operand without a value as an internal error.
    if (stage == core::EvaluationStage::kConstant && value == nullptr) {
        stage = core::EvaluationStage::kRuntime;
    }

    auto* result = builder_->create<sem::IndexAccessorExpression>(
        expr, type, stage, object, index, current_statement_, value,
        index->HasSideEffects() || object->HasSideEffects());
    result->SetBehaviorsOf(index, object);
    return result;
}

// Handles structure members and vector swizzles; any other object type is an error. As with
// indexing, a single member or component of a reference is again a reference.
const sem::ValueExpression* Resolver::MemberAccessor(const ast::MemberAccessorExpression* expr) {
    const sem::ValueExpression* object = sem_helper_.GetValue(expr->object.Get());
    if (object == nullptr) {
        return nullptr;
    }
    // The member name is an identifier and not an expression, so the walk doesn't reach it and it
    // has to be marked here.
    if (!Mark(expr->member)) {
        return nullptr;
    }
    const core::type::Type* storage_type = object->Type()->UnwrapRef();
    auto* reference = object->Type()->As<core::type::Reference>();
    const bool has_side_effects = object->HasSideEffects();

    if (auto* structure = storage_type->As<core::type::Struct>()) {
        const core::type::StructMember* member = structure->FindMember(expr->member->symbol);
        if (member == nullptr) {
            AddError("struct member " + expr->member->symbol.Name() + " not found", expr->source);
            return nullptr;
        }
        const core::type::Type* type = member->Type();
        if (reference != nullptr) {
            type = builder_->create<core::type::Reference>(reference->AddressSpace(), type,
                                                           reference->Access());
        }
        const core::constant::Value* value = nullptr;
        // A member of a constant structure is picked straight out of the structure's value, so no
        // evaluator is needed and this step cannot fail with a diagnostic.
        if (object->ConstantValue() != nullptr) {
            value = object->ConstantValue()->Index(member->Index());
        }
        auto* result = builder_->create<sem::StructMemberAccess>(
            expr, type, current_statement_, value, object, member, has_side_effects);
        result->SetBehaviorsOf(object);
        return result;
    }

    if (auto* vector = storage_type->As<core::type::Vector>()) {
        const std::string_view name = expr->member->symbol.NameView();
        Vector<uint32_t, 4> indices;
        bool has_rgba = false;
        bool has_xyzw = false;
        // Translates each character to a component number, with `xyzw` and `rgba` both standing
        // for 0 to 3, and notes which of the two sets was used. For `v.zx` the indices are 2 and
        // 0.
        for (size_t i = 0; i < name.size(); i++) {
            uint32_t component = 0;
            switch (name[i]) {
                case 'x':
                    component = 0;
                    has_xyzw = true;
                    break;
                case 'y':
                    component = 1;
                    has_xyzw = true;
                    break;
                case 'z':
                    component = 2;
                    has_xyzw = true;
                    break;
                case 'w':
                    component = 3;
                    has_xyzw = true;
                    break;
                case 'r':
                    component = 0;
                    has_rgba = true;
                    break;
                case 'g':
                    component = 1;
                    has_rgba = true;
                    break;
                case 'b':
                    component = 2;
                    has_rgba = true;
                    break;
                case 'a':
                    component = 3;
                    has_rgba = true;
                    break;
                default: {
                    Source source = expr->member->source;
                    // Narrows the position to the offending character: in `v.xq` the loop is at i
                    // = 1, so the report points one column after the start of the member name. The
                    // characters before it were all accepted ones of one byte each, so the offset
                    // is a column count.
                    source.range.begin.column += i;
                    source.range.end = source.range.begin;
                    AddError("invalid vector swizzle character", source);
                    return nullptr;
                }
            }
            // Tested for each character, hence before the length and the mixing of sets: `.z` on a
            // `vec2` gives component 2, which is not below the width of 2.
            if (component >= vector->Width()) {
                AddError("invalid vector swizzle member", expr->member->source);
                return nullptr;
            }
            indices.Push(component);
        }
        // The length is tested after the loop, so five valid letters such as `xyzwx` on a `vec4`
        // get this far with five indices. An empty name skips the loop and is caught here too.
        if (indices.Length() < 1 || indices.Length() > 4) {
            AddError("invalid vector swizzle size", expr->member->source);
            return nullptr;
        }
        if (has_rgba && has_xyzw) {
            AddError("invalid mixing of vector swizzle characters rgba with xyzw",
                     expr->member->source);
            return nullptr;
        }

        // Read before the branch below, where Load() may replace `object` with another node.
        const core::constant::Value* object_value = object->ConstantValue();
        const core::type::Type* type = nullptr;
        // One component names a place in memory and stays a reference, so `v.x = 1` can be
        // resolved. Several components need not lie side by side, so `v.zx` is a new vector value
        // and the object is loaded first.
        if (indices.Length() == 1) {
            type = vector->ElementType();
            if (reference != nullptr) {
                type = builder_->create<core::type::Reference>(reference->AddressSpace(), type,
                                                               reference->Access());
            }
        } else {
            type = types_.GetVec(vector->ElementType(), static_cast<uint32_t>(indices.Length()));
            object = Load(object);
        }
        const core::constant::Value* value = nullptr;
        if (object_value != nullptr) {
            auto swizzled = evaluator_.Swizzle(type->UnwrapRef(), object_value, indices);
            if (swizzled != Success) {
                return nullptr;
            }
            value = swizzled.Get();
        }
        auto* result = builder_->create<sem::Swizzle>(expr, type, current_statement_, value, object,
                                                      indices, has_side_effects);
        result->SetBehaviorsOf(object);
        return result;
    }

    AddError("invalid member accessor expression. Expected vector or struct, got '" +
                 SemHelper::TypeName(storage_type) + "'",
             expr->member->source);
    return nullptr;
}

// Selects an overload from the loaded operand types, brings abstract operands to the types that
// overload wants, and then folds if both sides are constant. The operands themselves were resolved
// earlier in the walk.
const sem::ValueExpression* Resolver::Binary(const ast::BinaryExpression* expr) {
    const sem::ValueExpression* lhs = sem_helper_.GetValue(expr->lhs.Get());
    const sem::ValueExpression* rhs = sem_helper_.GetValue(expr->rhs.Get());
    if (lhs == nullptr || rhs == nullptr) {
        return nullptr;
    }
    lhs = Load(lhs);
    rhs = Load(rhs);

    const core::EvaluationStage stage = std::max(lhs->Stage(), rhs->Stage());
    const SelectedOperator* overload =
        OperatorOverload(expr->op, lhs->Type(), rhs->Type(), stage, expr->source,
                         /* is_compound */ false);
    if (overload == nullptr) {
        return nullptr;
    }
    // Only a concrete parameter type calls for this. In `i + 1` with an `i32` variable, the
    // abstract `1` becomes an `i32`; in `1 + 2` the chosen parameters are abstract and both
    // operands stay as they are, which keeps the sum abstract.
    if (ShouldMaterializeArgument(overload->parameter_types[0])) {
        lhs = Materialize(lhs, overload->parameter_types[0]);
        if (lhs == nullptr) {
            return nullptr;
        }
    }
    if (ShouldMaterializeArgument(overload->parameter_types[1])) {
        rhs = Materialize(rhs, overload->parameter_types[1]);
        if (rhs == nullptr) {
            return nullptr;
        }
    }

    core::EvaluationStage result_stage = stage;
    const core::constant::Value* value = nullptr;
    // Comes first so that an expression lying inside a skipped operand isn't folded, whatever its
    // own operands look like. The next branch is for the operator that does the skipping.
    if (NotEvaluated(expr)) {
        result_stage = core::EvaluationStage::kNotEvaluated;
    } else if (lhs->Stage() == core::EvaluationStage::kConstant &&
               rhs->Stage() == core::EvaluationStage::kNotEvaluated) {
        // The right operand of a short-circuited && or ||: the left one decides.
        result_stage = core::EvaluationStage::kConstant;
        // The left value is also the result: `false` for `&&` and `true` for `||`. In this way
        // `false && 1 / 0 == 0` becomes the constant `false` without the division being evaluated.
        value = lhs->ConstantValue();
    } else if (stage == core::EvaluationStage::kConstant) {
        if (overload->evaluator != nullptr) {
            const core::constant::Value* values[2] = {lhs->ConstantValue(), rhs->ConstantValue()};
            // Every handler here lowers a constant without a value to the runtime stage, so a null
            // at this point means that rule was broken somewhere.
            if (values[0] == nullptr || values[1] == nullptr) {
                AddICE("constant operand without a value", expr->source);
                return nullptr;
            }
            // Covers operands that were not materialized because the parameter is abstract. In `1
            // + 2.5` the parameters are abstract floats, so 1 is converted to 1.0 first and the
            // evaluator adds two values of the same type, giving 3.5.
            if (!Convert(values[0], overload->parameter_types[0], expr->lhs->source) ||
                !Convert(values[1], overload->parameter_types[1], expr->rhs->source)) {
                return nullptr;
            }
            // The overload holds a pointer to a slot that in turn holds a member function pointer:
            // the second `*` reads the slot and `.*` calls the function on evaluator_.
            auto folded = (evaluator_.**overload->evaluator)(
                overload->return_type,
                Vector<const core::constant::Value*, 2>{values[0], values[1]}, expr->source);
            if (folded != Success) {
                return nullptr;
            }
            value = folded.Get();
        } else {
            // No evaluator means that the operator can't be computed during resolution, even from
            // constant operands.
            result_stage = core::EvaluationStage::kRuntime;
        }
    }
    if (result_stage == core::EvaluationStage::kConstant && value == nullptr) {
        result_stage = core::EvaluationStage::kRuntime;
    }

    auto* result = builder_->create<sem::ValueExpression>(
        expr, overload->return_type, result_stage, current_statement_, value,
        lhs->HasSideEffects() || rhs->HasSideEffects());
    result->SetBehaviorsOf(lhs, rhs);
    return result;
}

// Address-of and indirection are worked out from the operand's type alone and keep the runtime
// stage set below. The remaining operators go through overload selection and folding, much as in
// Binary().
const sem::ValueExpression* Resolver::UnaryOp(const ast::UnaryOpExpression* expr) {
    const sem::ValueExpression* operand = sem_helper_.GetValue(expr->expr);
    if (operand == nullptr) {
        return nullptr;
    }

    const core::type::Type* type = nullptr;
    const sem::Variable* root_identifier = nullptr;
    const core::constant::Value* value = nullptr;
    core::EvaluationStage stage = core::EvaluationStage::kRuntime;

    switch (expr->op) {
        // The operand is deliberately not loaded before the switch: taking an address needs the
        // reference itself, and loading would replace it with the value it refers to.
        case core::UnaryOp::kAddressOf: {
            auto* reference = operand->Type()->As<core::type::Reference>();
            if (reference == nullptr) {
                AddError("cannot take the address of expression", expr->expr->source);
                return nullptr;
            }
            if (reference->StoreType()->UnwrapRef()->IsHandle()) {
                AddError("cannot take the address of expression in handle address space",
                         expr->expr->source);
                return nullptr;
            }
            // Looking one accessor deep is enough, since a vector component is a scalar and has
            // nothing below it to access. `&v.x` and `&v[0]` are refused for a vector `v`, while
            // `&a[0]` is accepted for an array.
            const ast::Expression* object = nullptr;
            if (auto* accessor = expr->expr->As<ast::AccessorExpression>()) {
                object = accessor->object;
            }
            if (object != nullptr) {
                auto* object_sem = sem_helper_.Get<sem::ValueExpression>(object);
                if (object_sem != nullptr &&
                    object_sem->Type()->UnwrapRef()->Is<core::type::Vector>()) {
                    AddError("cannot take the address of a vector component", expr->expr->source);
                    return nullptr;
                }
            }
            // The pointer takes over address space, store type and access from the reference, and
            // indirection hands them back, so `*&x` has the same type as `x`.
            type = builder_->create<core::type::Pointer>(
                reference->AddressSpace(), reference->StoreType(), reference->Access());
            root_identifier = operand->RootIdentifier();
            break;
        }
        case core::UnaryOp::kIndirection: {
            auto* pointer = operand->Type()->As<core::type::Pointer>();
            if (pointer == nullptr) {
                AddError("cannot dereference expression of type '" +
                             SemHelper::TypeName(operand->Type()) + "'",
                         expr->expr->source);
                return nullptr;
            }
            type = builder_->create<core::type::Reference>(pointer->AddressSpace(),
                                                           pointer->StoreType(), pointer->Access());
            // Passed through, as for address-of, so the variable behind a chain such as `*&*p`
            // remains known at its outer end.
            root_identifier = operand->RootIdentifier();
            break;
        }
        default: {
            const SelectedOperator* overload =
                OperatorOverload(expr->op, operand->Type(), operand->Stage(), expr->source);
            if (overload == nullptr) {
                return nullptr;
            }
            if (ShouldMaterializeArgument(overload->parameter_types[0])) {
                operand = Materialize(operand, overload->parameter_types[0]);
            }
            operand = Load(operand);
            // One test covers both steps above, as either may have failed to give an operand.
            if (operand == nullptr) {
                return nullptr;
            }
            // The stage comes from the operand as it is after conversion and loading. An operand
            // that is not evaluated passes that stage on and skips the folding below.
            stage = operand->Stage();
            if (stage == core::EvaluationStage::kConstant) {
                if (overload->evaluator != nullptr) {
                    auto folded = (evaluator_.**overload->evaluator)(
                        overload->return_type,
                        Vector<const core::constant::Value*, 1>{operand->ConstantValue()},
                        expr->expr->source);
                    if (folded != Success) {
                        return nullptr;
                    }
                    value = folded.Get();
                }
                // Covers both a missing evaluator and one that succeeded without giving a value.
                if (value == nullptr) {
                    stage = core::EvaluationStage::kRuntime;
                }
            }
            type = overload->return_type;
            break;
        }
    }

    auto* result = builder_->create<sem::ValueExpression>(
        expr, type, stage, current_statement_, value, operand->HasSideEffects(), root_identifier);
    result->SetBehaviorsOf(operand);
    return result;
}

// The operand is made concrete first because reinterpreting bits needs a definite layout:
// `bitcast<u32>(1)` starts from the `i32` 1.
const sem::ValueExpression* Resolver::Bitcast(const ast::BitcastExpression* expr) {
    const sem::ValueExpression* operand = Load(Materialize(sem_helper_.GetValue(expr->expr)));
    if (operand == nullptr) {
        return nullptr;
    }
    // Starts a nested walk for the type. Its depth continues from this expression's own, so
    // bitcasts and types nested in each other share one limit.
    auto* type_expression = TypeExpression(expr->type.expr);
    if (type_expression == nullptr) {
        return nullptr;
    }
    const core::type::Type* type = type_expression->Type();
    // Validated before folding, so the evaluator is not asked to convert between types that the
    // validator refuses.
    if (!validator_.Bitcast(expr, type)) {
        return nullptr;
    }

    core::EvaluationStage stage = operand->Stage();
    const core::constant::Value* value = nullptr;
    if (stage == core::EvaluationStage::kConstant) {
        if (NotEvaluated(expr)) {
            stage = core::EvaluationStage::kNotEvaluated;
        } else {
            auto cast = evaluator_.Bitcast(type, operand->ConstantValue(), expr->source);
            if (cast != Success) {
                return nullptr;
            }
            value = cast.Get();
            if (value == nullptr) {
                stage = core::EvaluationStage::kRuntime;
            }
        }
    }
    auto* result = builder_->create<sem::ValueExpression>(expr, type, stage, current_statement_,
                                                          value, operand->HasSideEffects());
    result->SetBehaviorsOf(operand);
    return result;
}

// Keeps the few parts of an overload that the operator handlers use, so that they can be cached.
// The evaluator is held as a pointer to its slot and not as a copy, so the slot must live as long
// as the cache entry.
Resolver::SelectedOperator::SelectedOperator(const core::intrinsic::Overload& overload,
                                             const core::constant::Eval::Function* evaluator_slot)
    : return_type(overload.return_type), evaluator(evaluator_slot) {
    // An operator's overloads take one or two operands.
    KEST_ASSERT(overload.parameters.Length() <= 2);
    // The second condition keeps the writes within the two parameter slots without relying on the
    // assertion. For a unary operator the second slot is left unset here.
    for (size_t i = 0; i < overload.parameters.Length() && i < 2; i++) {
        parameter_types[i] = overload.parameters[i].type;
    }
}

// Looks an operator up once for each combination of operator, stage and operand types and returns
// a pointer into the cache. The stage belongs to the key because the lookup takes it into account.
// References are unwrapped, so a variable and a value of the same type share an entry.
const Resolver::SelectedOperator* Resolver::OperatorOverload(core::BinaryOp op,
                                                             const core::type::Type* lhs,
                                                             const core::type::Type* rhs,
                                                             core::EvaluationStage stage,
                                                             const ast::NodeSource& source,
                                                             bool is_compound) {
    const OperatorKey key{static_cast<uint32_t>(op), stage, lhs->UnwrapRef(), rhs->UnwrapRef()};
    if (auto found = operator_overloads_.Find(key)) {
        return found.Get();
    }
    auto overload = core::intrinsic::LookupBinary(overload_context_, op, key.lhs, key.rhs, stage,
                                                  source, is_compound);
    // A failed lookup is not stored: the next use of the same combination looks it up again, with
    // its own source position.
    if (overload != Success) {
        return nullptr;
    }
    return operator_overloads_
        .Add(key, SelectedOperator(overload.Get(), EvaluatorSlot(overload.Get())))
        .value;
}

// Shares the cache with the binary form. Casting both operator enums to integers can give the same
// number, so the null second type is what keeps the entries apart.
const Resolver::SelectedOperator* Resolver::OperatorOverload(core::UnaryOp op,
                                                             const core::type::Type* operand,
                                                             core::EvaluationStage stage,
                                                             const ast::NodeSource& source) {
    // Unary operators are told apart from binary ones by the missing second type.
    const OperatorKey key{static_cast<uint32_t>(op), stage, operand->UnwrapRef(), nullptr};
    if (auto found = operator_overloads_.Find(key)) {
        return found.Get();
    }
    auto overload = core::intrinsic::LookupUnary(overload_context_, op, key.lhs, stage, source);
    if (overload != Success) {
        return nullptr;
    }
    return operator_overloads_
        .Add(key, SelectedOperator(overload.Get(), EvaluatorSlot(overload.Get())))
        .value;
}

// Gives the concrete type that a value of an abstract type is to take, or null if there is nothing
// to make concrete. A given target wins; otherwise abstract integers become `i32` and abstract
// floats `f32`, also inside vectors, matrices and arrays. A `vec2` of abstract floats without a
// target becomes `vec2<f32>`.
const core::type::Type* Resolver::ConcreteType(const core::type::Type* type,
                                               const core::type::Type* target,
                                               const ast::NodeSource& source) {
    if (IsConcreteScalar(type)) {
        return nullptr;
    }
    core::type::Manager& types = types_;
    if (type->Is<core::type::AbstractInt>()) {
        // The target is returned as it is, without comparing it with the type; this function
        // chooses a type and does not convert anything.
        return target ? target : types.GetI32();
    }
    if (type->Is<core::type::AbstractFloat>()) {
        return target ? target : types.GetF32();
    }
    if (auto* vector = type->As<core::type::Vector>()) {
        if (vector->ElementType()->Is<core::type::AbstractInt>()) {
            return target ? target : types.GetVec(types.GetI32(), vector->Width());
        }
        if (vector->ElementType()->Is<core::type::AbstractFloat>()) {
            return target ? target : types.GetVec(types.GetF32(), vector->Width());
        }
        // A vector of `bool` or of a concrete number type needs no change, and null tells the
        // caller so.
        return nullptr;
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        // There is no test for abstract integers, since WGSL matrices have floating-point
        // elements.
        if (matrix->ElementType()->Is<core::type::AbstractFloat>()) {
            return target ? target
                          : types.GetMat(types.GetF32(), matrix->Columns(), matrix->Rows());
        }
        return nullptr;
    }
    if (auto* array = type->As<core::type::Array>()) {
        // Stays null if the target is missing or is not an array; the elements then fall back to
        // the default types.
        const core::type::Type* target_element = nullptr;
        if (auto* target_array = As<core::type::Array>(target)) {
            target_element = target_array->ElementType();
        }
        // Recurses until it reaches a non-array element and rebuilds the arrays on the way out.
        // Three arrays of two abstract integers become three of `array<i32, 2>`. The element count
        // comes from the source type and not from the target.
        const core::type::Type* element =
            ConcreteType(array->ElementType(), target_element, source);
        if (element == nullptr) {
            return nullptr;
        }
        const Source array_source = source;
        return ArrayType(array_source, array_source, array_source, element, array->Count(), 0);
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        // Structures with abstract members list their concrete forms, and the first one serves as
        // the default. A structure without such a list has nothing to choose from and falls
        // through to null.
        if (!structure->ConcreteTypes().IsEmpty()) {
            return target ? target : structure->ConcreteTypes().Front();
        }
    }
    return nullptr;
}

// Tells whether an operand must be made concrete for this parameter. That holds for `f32` and
// `vec2<f32>`, but not for an abstract float or a vector of them, which accept an abstract
// operand. The deepest element decides for composite types, and a null parameter type gives false.
bool Resolver::ShouldMaterializeArgument(const core::type::Type* parameter_type) {
    if (parameter_type != nullptr && IsConcreteScalar(parameter_type)) {
        return true;
    }
    const core::type::Type* element = parameter_type ? parameter_type->DeepestElement() : nullptr;
    return element != nullptr && !element->Is<core::type::AbstractNumeric>();
}

// Replaces `value` in place with its form in `type`. If the conversion fails, `value` is left
// unchanged and the caller is expected to give up.
bool Resolver::Convert(const core::constant::Value*& value,
                       const core::type::Type* type,
                       const Source& source) {
    auto converted = evaluator_.Convert(type, value, source);
    if (converted != Success) {
        return false;
    }
    value = converted.Get();
    return true;
}

}  // namespace kest::wgsl::resolver
