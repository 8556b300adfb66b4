// Robustness: the walk that clamps or predicates indices, the predicates that travel outwards
// from a guarded access, and the guarded variables that turn skipped reads into zero values.

#include "kest/lang/wgsl/ast/transform/robustness.h"

#include <memory>
#include <optional>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

using BoundsAction = Robustness::BoundsAction;

/// The state of one Apply, or of the edits of one shared copy.
struct Robustness::State final : public CopyEdits {
    /// With `copy_order`, each clamp is built when the copy reaches its access, as the copy of
    /// a clamped program builds it, rather than first: edits of other transforms inside the
    /// index then apply to it as they would to that copy.
    State(const Program& program,
          const Config& config,
          program::CloneContext& clone_context,
          bool copy_order)
        : src(program),
          cfg(config),
          b(*clone_context.dst),
          ctx(clone_context),
          hoist(ctx),
          in_copy_order(copy_order) {}

    // Bounds the indices of a program in three steps: Walk registers edits on the clone context,
    // Clone copies the source with them, and Resolve analyses the copy. IndexAccessor and Call
    // either clamp an index where it stands or record a predicate. A predicate travels outwards
    // through `predicates`, by way of member accesses, unary operators and pointer `let`s, until a
    // write, a value read or a builtin call is put under an `if`, or a call hands it to a
    // function's added parameter. Edits must be registered before Clone. For a shared copy,
    // EditCopy runs Walk alone and the copy is made elsewhere.
    Program Run() {
        Walk();
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    /// Registers the edits on the clone context. In copy order, clears `shareable` and stops
    /// on the first edit that cannot wait for the copy.
    void Walk() {
        // Predicates need hoisted statements and added parameters, which are built during the walk
        // and have no form that waits for the copy. A shared copy is therefore refused before any
        // edit is registered.
        if (AnyMemoryActionPredicates()) {
            if (in_copy_order) {
                shareable = false;
                return;
            }
            // Comes before the main loop, because uses of a pointer parameter must have their
            // predicate when the expressions around them are visited.
            AddPredicateParameters();
        }
        // action_values needs its own test, as AnyMemoryActionPredicates leaves it out: indexing a
        // plain value may be predicated while no memory is.
        if (cfg.action_values != BoundsAction::kPredicate && !AnyMemoryActionPredicates()) {
            // No predicate is ever made: only accesses and calls have edits.
            for (const Node* node : src.ASTNodes().Objects()) {
                // After a refusal EditCopy drops the state, so further edits would be wasted.
                // Outside copy order the flag stays true and the loop runs to its end.
                if (!shareable) {
                    return;
                }
                if (auto* index = node->As<IndexAccessorExpression>()) {
                    IndexAccessor(index);
                } else if (auto* call = node->As<CallExpression>()) {
                    Call(call);
                }
            }
            return;
        }
        // Predicates move from operand to user within this one pass, so an operand has to be
        // visited before whatever uses it. For `a[i].m = 1`, the index access records the
        // predicate, the member access copies it, and the assignment then finds it on its
        // left-hand side.
        for (const Node* node : src.ASTNodes().Objects()) {
            if (!shareable) {
                return;
            }
            if (auto* index = node->As<IndexAccessorExpression>()) {
                IndexAccessor(index);
            } else if (auto* identifier = node->As<IdentifierExpression>()) {
                Identifier(identifier);
            } else if (auto* accessor = node->As<AccessorExpression>()) {
                CopyPredicate(accessor, accessor->object);
            } else if (auto* unary = node->As<UnaryOpExpression>()) {
                CopyPredicate(unary, unary->expr);
            } else if (auto* assign = node->As<AssignmentStatement>()) {
                MaybeGuardWrite(assign, assign->lhs);
            } else if (auto* compound = node->As<CompoundAssignmentStatement>()) {
                MaybeGuardWrite(compound, compound->lhs);
            } else if (auto* step = node->As<IncrementDecrementStatement>()) {
                MaybeGuardWrite(step, step->lhs);
            } else if (auto* call = node->As<CallExpression>()) {
                Call(call);
            }
            // Follows the branches above instead of being one of them, because it acts on the
            // predicate that a branch may just have set on this same node.
            if (auto* expr = node->As<Expression>()) {
                MaybeGuardValue(expr);
            }
        }
    }

    // Actions.

    bool AnyMemoryActionPredicates() const {
        // Textures are in the list because ActionForAddressSpace gives the handle space their
        // action. action_values is not, as a plain value lives in no address space.
        for (BoundsAction action : {cfg.action_textures, cfg.action_function, cfg.action_private,
                                    cfg.action_push_constant, cfg.action_storage,
                                    cfg.action_uniform, cfg.action_workgroup}) {
            if (action == BoundsAction::kPredicate) {
                return true;
            }
        }
        return false;
    }

    // The one place that ties an address space to its action. A new space needs a case here and
    // its action in the list of AnyMemoryActionPredicates; without the latter, pointer parameters
    // into it would get no predicate.
    BoundsAction ActionForAddressSpace(core::AddressSpace address_space) const {
        switch (address_space) {
            case core::AddressSpace::kFunction:
                return cfg.action_function;
            case core::AddressSpace::kHandle:
                return cfg.action_textures;
            case core::AddressSpace::kPrivate:
                return cfg.action_private;
            case core::AddressSpace::kPushConstant:
                return cfg.action_push_constant;
            case core::AddressSpace::kStorage:
                return cfg.action_storage;
            case core::AddressSpace::kUniform:
                return cfg.action_uniform;
            case core::AddressSpace::kWorkgroup:
                return cfg.action_workgroup;
            default:
                break;
        }
        KEST_UNREACHABLE << "unhandled address space" << core::ToString(address_space);
        return BoundsAction::kClamp;
    }

    /// Whether `type` is a pointer into memory that is predicated.
    bool IsPredicatedPointer(const core::type::Type* type) const {
        // Null gives false, so callers need not test the type first. A reference gives false too:
        // it can't be a parameter in WGSL, and its predicate is set by the access that forms it.
        auto* pointer = type != nullptr ? type->As<core::type::Pointer>() : nullptr;
        return pointer != nullptr &&
               ActionForAddressSpace(pointer->AddressSpace()) == BoundsAction::kPredicate;
    }

    // Predicates.

    std::optional<Symbol> PredicateOf(const Expression* expr) const { return predicates.Get(expr); }

    // The key is a node of the source, while the symbol names a `bool` of the new program: a
    // hoisted `let` or an added parameter.
    void SetPredicate(const Expression* expr, Symbol predicate) { predicates.Add(expr, predicate); }

    // Shares the symbol rather than making a new `bool`: in `&a[i].m`, the index access, the
    // member access and the address-of all have the same one. With no predicate on `from`, nothing
    // is recorded and `to` counts as unguarded.
    void CopyPredicate(const Expression* to, const Expression* from) {
        if (std::optional<Symbol> predicate = PredicateOf(from)) {
            SetPredicate(to, *predicate);
        }
    }

    /// Every pointer parameter into predicated memory gains a `bool` beside it that says whether
    /// the pointer may be used; its users take that parameter as their predicate.
    void AddPredicateParameters() {
        for (const Function* fn : src.AST()->functions) {
            for (const Parameter* param : fn->params) {
                const sem::Variable* sem_param = src.Sem().Get(param);
                if (sem_param == nullptr || !IsPredicatedPointer(sem_param->Type())) {
                    continue;
                }
                const Symbol name = b.Symbols().New(param->name->symbol.Name() + "_predicate");
                // `p` is followed directly by `p_predicate`. PassPredicateArguments puts its
                // argument in the same place, so the two must change together.
                ctx.ctx.InsertAfter(fn->params, param, sb.Param(name, sb.TypeName("bool")));
                // Recorded on the uses, because predicates are looked up by expression and not by
                // declaration.
                for (const sem::VariableUser* user : sem_param->Users()) {
                    SetPredicate(user->Declaration(), name);
                }
            }
        }
    }

    /// A pointer `let` carries the predicate of the access it was initialised with.
    void Identifier(const IdentifierExpression* expr) {
        const sem::ValueExpression* value = src.Sem().Get(expr);
        auto* user = value != nullptr ? value->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        if (user == nullptr || !user->Variable()->Type()->Is<core::type::Pointer>()) {
            return;
        }
        // In `let p = &a[i];`, a use of `p` takes the predicate of `&a[i]`, which has to be on
        // record by then. A parameter has no initializer and keeps what AddPredicateParameters
        // gave it.
        const Expression* initializer = user->Variable()->Declaration()->initializer;
        if (initializer != nullptr) {
            CopyPredicate(expr, initializer);
        }
    }

    /// A write through a predicated reference happens only when the predicate holds; its
    /// right-hand side is not evaluated otherwise.
    void MaybeGuardWrite(const Statement* statement, const Expression* lhs) {
        std::optional<Symbol> predicate = PredicateOf(lhs);
        if (!predicate) {
            return;
        }
        // `a[i] = v;` becomes `if (predicate) { a[index] = v; }`. The clone is made now and picks
        // up the edits already registered inside the statement, such as the index replaced by its
        // `let`. It also has to come before the statement's own replacement below, or it would
        // give the replacement.
        const Statement* guarded = sb.If(
            sb.Id(*predicate), sb.Block(Vector<const Statement*, 1>{ctx.ctx.Clone(statement)}));
        hoist.Replace(src.Sem().Get(statement), guarded);
    }

    /// A predicated expression that makes a value is read into a variable only when its
    /// predicate holds, so that a skipped read gives the zero value. The predicate ends here.
    void MaybeGuardValue(const Expression* expr) {
        std::optional<Symbol> predicate = PredicateOf(expr);
        if (!predicate) {
            return;
        }
        const sem::ValueExpression* value = src.Sem().Get(expr);
        // A reference or pointer touches no memory yet. For `a[i]` on the left of an assignment or
        // under `&`, the predicate stays on record for the outer access, the write or the call.
        if (value == nullptr ||
            value->Type()->IsAnyOf<core::type::Reference, core::type::Pointer>()) {
            return;
        }
        const Symbol name = b.Symbols().New("predicated_expr");
        const sem::Statement* statement = value->Stmt();
        // A WGSL `var` without an initializer starts as zero, which is what a skipped read leaves
        // in it.
        hoist.InsertBefore(statement,
                           sb.Var(name, Transform::CreateASTTypeFor(ctx, value->Type())));
        // `let x = a[i];` becomes a `var predicated_expr`, then `if (predicate) { predicated_expr
        // = a[index]; }`, then `let x = predicated_expr;`.
        hoist.InsertBefore(
            statement, sb.If(sb.Id(*predicate), sb.Block(Vector<const Statement*, 1>{
                                                    sb.Assign(sb.Id(name), ctx.ctx.Clone(expr))})));
        // Has to follow the clone above: once the replacement is registered, cloning `expr` gives
        // the variable, and the `if` would assign it to itself.
        ctx.ctx.Replace(expr, sb.Id(name));
        // The variable can be read whatever the predicate says. Left on record, the predicate
        // would be copied by an outer expression, such as the `-` of `-a[i]`, which would then be
        // guarded a second time.
        predicates.Remove(expr);
    }

    // Index accessors.

    void IndexAccessor(const IndexAccessorExpression* expr) {
        const sem::ValueExpression* value = src.Sem().Get(expr);
        // A read or a converted constant wraps the access in further semantic nodes, which come
        // off here. If there is no access beneath them, there is nothing to edit.
        auto* accessor =
            value != nullptr
                ? value->Unwrap()->UnwrapMaterialize()->As<sem::IndexAccessorExpression>()
                : nullptr;
        if (accessor == nullptr) {
            return;
        }
        if (IsIgnored(accessor)) {
            return;
        }
        // Tested before the action is chosen, so it holds for all three actions. Only the limit is
        // dropped: `a[i]` still becomes `a[u32(i)]`, and a signed -1 arrives as 4294967295.
        if (cfg.skip_runtime_array_clamp && IsRuntimeArray(accessor->Object()->Type())) {
            if (in_copy_order) {
                // A default Limit is kNone: convert the index, but don't clamp it.
                ReplaceInCopyOrder(expr, Limit{});
                return;
            }
            ctx.ctx.Replace(expr->index, AsU32(expr->index));
            return;
        }
        // Indexing through a reference follows the action of its address space. Anything else,
        // such as an element of a `let` array, is a plain value.
        BoundsAction action = cfg.action_values;
        if (auto* reference = accessor->Type()->As<core::type::Reference>()) {
            action = ActionForAddressSpace(reference->AddressSpace());
        }
        switch (action) {
            case BoundsAction::kLeave:
                break;
            case BoundsAction::kClamp:
                ClampIndex(expr, accessor);
                break;
            case BoundsAction::kPredicate:
                // Only action_values can lead here in copy order, as Walk has already refused
                // predicated memory.
                if (in_copy_order) {
                    shareable = false;
                } else if (accessor->Stmt() == nullptr) {
                    // An override-expression at module scope: there is no statement to guard,
                    // and the index can still be clamped.
                    ClampIndex(expr, accessor);
                } else {
                    PredicateIndex(expr, accessor);
                }
                break;
        }
    }

    // The variable at the root of the object decides, so `buf.items[i].x` is ignored together with
    // `buf`. No root, a root that is not a module-scope variable, and one without a binding all
    // give false, and the access keeps its action.
    bool IsIgnored(const sem::IndexAccessorExpression* accessor) const {
        const sem::Variable* root = accessor->Object()->RootIdentifier();
        auto* global = root != nullptr ? root->As<sem::GlobalVariable>() : nullptr;
        return global != nullptr && global->BindingPoint().has_value() &&
               cfg.ignored_bindings.Contains(*global->BindingPoint());
    }

    static bool IsRuntimeArray(const core::type::Type* type) {
        auto* array = type->UnwrapRef()->As<core::type::Array>();
        return array != nullptr && array->Count()->Is<core::type::RuntimeArrayCount>();
    }

    /// What the limit of an access's index is, before any of it is built.
    struct Limit {
        enum Kind {
            /// No clamp: only the conversion to u32, if any.
            kNone,
            /// `min(index, value)`.
            kConstant,
            /// `min(index, arrayLength(&object) - 1u)`.
            kArrayLength,
            /// An array sized by an override: an error.
            kOverrideCount,
            /// An object type no access should have: an internal error.
            kUnhandled,
        };
        Kind kind = kNone;
        // The highest valid index, not the number of elements; read for kConstant only.
        uint32_t value = 0;
    };

    static Limit LimitOf(const sem::IndexAccessorExpression* accessor) {
        const core::type::Type* object_type = accessor->Object()->Type()->UnwrapRef();
        const bool constant_index = accessor->Index()->ConstantValue() != nullptr;
        auto constant = [&](uint32_t count) {
            // A `vec4` gives 3, a `mat2x3` with its two columns gives 1, and an array of 10 gives
            // 9. WGSL has no arrays of zero elements, so the subtraction doesn't wrap.
            return constant_index ? Limit{} : Limit{Limit::kConstant, count - 1};
        };
        if (auto* vector = object_type->As<core::type::Vector>()) {
            return constant(vector->Width());
        }
        if (auto* matrix = object_type->As<core::type::Matrix>()) {
            return constant(matrix->Columns());
        }
        if (auto* array = object_type->As<core::type::Array>()) {
            if (array->Count()->Is<core::type::RuntimeArrayCount>()) {
                // Does not go through `constant`: the length is known only at run time, so even
                // `a[5]` needs its limit.
                return Limit{Limit::kArrayLength, 0};
            }
            if (std::optional<uint32_t> count = array->ConstantCount()) {
                return constant(*count);
            }
            return Limit{Limit::kOverrideCount, 0};
        }
        return Limit{Limit::kUnhandled, 0};
    }

    /// The highest valid index of `expr`, or null when its index needs no limit (a constant
    /// index into an object of fixed size is checked by the resolver).
    const Expression* IndexLimitFor(const IndexAccessorExpression* expr,
                                    const sem::IndexAccessorExpression* accessor) {
        // Turns the description into nodes of the new program. Each call builds a new expression,
        // since it becomes part of the one access it was made for.
        const Limit limit = LimitOf(accessor);
        switch (limit.kind) {
            case Limit::kNone:
                return nullptr;
            case Limit::kConstant:
                return sb.U32(limit.value);
            case Limit::kArrayLength:
                return sb.Sub(sb.Call(wgsl::BuiltinFn::kArrayLength,
                                      sb.AddressOf(ctx.ctx.Clone(expr->object))),
                              sb.U32(1));
            case Limit::kOverrideCount:
                b.Diagnostics().AddError(diag::System::Transform,
                                         "array size is an override-expression, when expected a "
                                         "constant-expression.\nWas the SubstituteOverride "
                                         "transform run?",
                                         expr->source);
                // Null, as for an index that needs no limit, so the caller leaves the index
                // unclamped. The failure is carried by the diagnostics.
                return nullptr;
            case Limit::kUnhandled:
                break;
        }
        KEST_ICE << "unhandled object type in robustness of array index: "
                 << accessor->Object()->Type()->UnwrapRef()->FriendlyName();
        return nullptr;
    }

    // An expression without a type counts as not u32 and gets the conversion, just as in AsU32.
    // The two tests have to agree, or the two modes would build different programs.
    bool IsU32(const Expression* index) const {
        const core::type::Type* type = src.TypeOf(index);
        return type != nullptr && type->UnwrapRef()->Is<core::type::U32>();
    }

    /// Replaces `expr` by the access with its index converted to u32 and clamped to `limit`,
    /// built when the copy reaches it, node by node in the order in which a copy of the
    /// clamped access would make its nodes. The names that the clamp first built during the
    /// walk are registered now, in that order.
    void ReplaceInCopyOrder(const IndexAccessorExpression* expr, Limit limit) {
        // The order of pushes and names below mirrors ClampIndex: IndexLimitFor clones the object
        // and names arrayLength, AsU32 clones the index and names u32, and `min` comes last. A
        // change of order there has to be repeated here.
        const bool as_u32 = !IsU32(expr->index);
        // Apply copies the object (for its length) and then the index.
        if (limit.kind == Limit::kArrayLength) {
            early->Push(expr->object);
            b.Symbols().Register(wgsl::ToString(wgsl::BuiltinFn::kArrayLength));
        }
        early->Push(expr->index);
        if (as_u32) {
            b.Symbols().Register("u32");
        }
        if (limit.kind != Limit::kNone) {
            b.Symbols().Register(wgsl::ToString(wgsl::BuiltinFn::kMin));
        }
        // Kept beside the replacement for CopyIndex, which is asked for the index alone.
        copied_indices.Add(expr, CopiedIndex{limit, as_u32});
        // Runs during the copy, after this function has returned, so it holds `expr`, `limit` and
        // `as_u32` by value. It holds the State by pointer, so the State has to outlive the copy.
        ctx.ctx.Replace(expr, [this, expr, limit, as_u32]() -> const Expression* {
            // A statement of its own, because C++ leaves the order in which call arguments are
            // evaluated open and the object has to be copied before the index.
            const Expression* object = ctx.ctx.Clone(expr->object);
            return b.IndexAccessor(expr->source, object, IndexInCopyOrder(expr, limit, as_u32));
        });
    }

    /// The index of ReplaceInCopyOrder's access.
    const Expression* IndexInCopyOrder(const IndexAccessorExpression* expr,
                                       Limit limit,
                                       bool as_u32) {
        // The index comes before its limit, the reverse of ClampIndex: this follows the finished
        // text, `min(u32(i), arrayLength(&a) - 1u)`, from left to right.
        const Expression* index = ctx.ctx.Clone(expr->index);
        if (as_u32) {
            index = sb.Call("u32", index);
        }
        if (limit.kind == Limit::kNone) {
            return index;
        }
        const Expression* highest = nullptr;
        if (limit.kind == Limit::kArrayLength) {
            // Built before the `1u` in a step of its own. As two arguments of one Sub, the literal
            // might be created first and the order of nodes would depend on the compiler.
            const Expression* length =
                sb.Call(wgsl::BuiltinFn::kArrayLength, sb.AddressOf(ctx.ctx.Clone(expr->object)));
            highest = sb.Sub(length, sb.U32(1));
        } else {
            highest = sb.U32(limit.value);
        }
        return sb.Call(wgsl::BuiltinFn::kMin, index, highest);
    }

    // The replacement is registered on the access, so copying the index by itself would miss the
    // clamp. This builds it again from the recorded limit, and an access without an edit gives a
    // plain clone.
    const Expression* CopyIndex(const IndexAccessorExpression* access) override {
        if (std::optional<CopiedIndex> copied = copied_indices.Get(access)) {
            return IndexInCopyOrder(access, copied->limit, copied->as_u32);
        }
        return ctx.ctx.Clone(access->index);
    }

    /// A clone of `index` as a u32.
    const Expression* AsU32(const Expression* index) {
        const Expression* clone = ctx.ctx.Clone(index);
        const core::type::Type* type = src.TypeOf(index);
        if (type != nullptr && type->UnwrapRef()->Is<core::type::U32>()) {
            return clone;
        }
        // Both operands of `min` need one type and the limits are u32. The conversion also brings
        // negative indices under the upper limit, since -1 becomes 4294967295.
        return sb.Call("u32", clone);
    }

    void ClampIndex(const IndexAccessorExpression* expr,
                    const sem::IndexAccessorExpression* accessor) {
        if (in_copy_order) {
            const Limit limit = LimitOf(accessor);
            // For these two, IndexLimitFor reports an error. Here the copy is refused without a
            // message, and EditCopy gives null.
            if (limit.kind == Limit::kOverrideCount || limit.kind == Limit::kUnhandled) {
                shareable = false;
            } else if (limit.kind != Limit::kNone) {
                ReplaceInCopyOrder(expr, limit);
            }
            return;
        }
        // Built before the index is cloned, the order that ReplaceInCopyOrder repeats for names
        // and early copies.
        const Expression* limit = IndexLimitFor(expr, accessor);
        if (limit == nullptr) {
            return;
        }
        // For an `array<i32, 4>`, `a[i]` becomes `a[min(u32(i), 3u)]`: 7 gives 3, and so does -1
        // after its conversion. Only the index is replaced, so edits inside the object still
        // apply.
        ctx.ctx.Replace(expr->index, sb.Call(wgsl::BuiltinFn::kMin, AsU32(expr->index), limit));
    }

    void PredicateIndex(const IndexAccessorExpression* expr,
                        const sem::IndexAccessorExpression* accessor) {
        const Expression* limit = IndexLimitFor(expr, accessor);
        if (limit == nullptr) {
            // The index is known to be valid, but the object may be guarded already: in `a[i][0]`,
            // the outer access has to go on with the predicate of `a[i]`.
            CopyPredicate(expr, expr->object);
            return;
        }
        std::optional<Symbol> object_predicate = PredicateOf(expr->object);
        const Symbol index = b.Symbols().New("index");
        const Symbol predicate = b.Symbols().New("predicate");
        // A `let`, because the index is used twice, in the condition and in the access, and must
        // be evaluated once. It is cloned before the replacement below, or the `let` would refer
        // to itself.
        hoist.InsertBefore(accessor->Stmt(), sb.Let(index, ctx.ctx.Clone(expr->index)));
        ctx.ctx.Replace(expr->index, sb.Id(index));
        // The `let` keeps the type of the index and only the comparison converts it. With a limit
        // of 3, an index of 3 passes, while 4 and -1, as 4294967295, fail.
        const Expression* condition = sb.Le(sb.Call("u32", sb.Id(index)), limit);
        if (object_predicate) {
            // The new predicate includes that of the object, so whoever uses `a[i][j]` has to test
            // only the last one.
            condition = sb.And(sb.Id(*object_predicate), condition);
        }
        // Inserted after the `let` of the index, which the condition reads.
        hoist.InsertBefore(accessor->Stmt(), sb.Let(predicate, condition));
        SetPredicate(expr, predicate);
    }

    // Calls.

    void Call(const CallExpression* expr) {
        const sem::ValueExpression* value = src.Sem().Get(expr);
        // A call whose constant result was converted to a concrete type stands behind a
        // Materialize node.
        auto* call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        if (call == nullptr) {
            return;
        }
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            if (builtin->IsTexture()) {
                // Texture builtins that are not rewritten make no edits, so they don't stand in
                // the way of a shared copy.
                if (in_copy_order && cfg.action_textures != BoundsAction::kLeave &&
                    IsRewrittenTextureBuiltin(builtin)) {
                    // Its clamps are built as the walk finds them.
                    shareable = false;
                    return;
                }
                switch (cfg.action_textures) {
                    case BoundsAction::kLeave:
                        break;
                    case BoundsAction::kClamp:
                        ClampTextureArgs(call, builtin);
                        break;
                    case BoundsAction::kPredicate:
                        PredicateTextureArgs(call, builtin);
                        break;
                }
                return;
            }
            GuardBuiltin(expr, call, builtin);
            return;
        }
        // Type constructors and conversions have neither kind of target and need nothing here,
        // since their arguments are handled as expressions in their own right.
        if (auto* fn = call->Target()->As<sem::Function>()) {
            PassPredicateArguments(expr, fn);
        }
    }

    /// Passes, beside each pointer argument into predicated memory, whether it may be used.
    void PassPredicateArguments(const CallExpression* expr, const sem::Function* fn) {
        VectorRef<const sem::Parameter*> params = fn->Parameters();
        // Both lists are those of the source, so position `i` means the same parameter in each,
        // however many predicates are inserted into the new program.
        for (size_t i = 0; i < params.Length() && i < expr->args.Length(); i++) {
            if (!IsPredicatedPointer(params[i]->Type())) {
                continue;
            }
            const Expression* arg = expr->args[i];
            std::optional<Symbol> predicate = PredicateOf(arg);
            // A pointer without a predicate, such as `&x`, needs no check, but the function has
            // the extra parameter for all its callers and must be given something.
            const Expression* passed = predicate ? sb.Id(*predicate) : sb.Bool(true);
            // `f(p, n)` becomes `f(p, predicate, n)`, matching the place that
            // AddPredicateParameters chose.
            ctx.ctx.InsertAfter(expr->args, arg, passed);
        }
    }

    /// A builtin that takes predicated pointers runs only when all their predicates hold.
    void GuardBuiltin(const CallExpression* expr,
                      const sem::Call* call,
                      const sem::BuiltinFn* builtin) {
        const Expression* condition = nullptr;
        // `atomicAdd(&a[i], 1)` finds the predicate of `a[i]` on its first argument. Several
        // predicated arguments are joined, so one that fails is enough to skip the call.
        for (const Expression* arg : expr->args) {
            if (std::optional<Symbol> predicate = PredicateOf(arg)) {
                condition =
                    condition == nullptr ? sb.Id(*predicate) : sb.And(condition, sb.Id(*predicate));
            }
        }
        if (condition == nullptr) {
            return;
        }
        const BlockStatement* otherwise = nullptr;
        if (builtin->Fn() == wgsl::BuiltinFn::kWorkgroupUniformLoad) {
            // Every invocation must still reach the barrier.
            otherwise = sb.Block(Vector<const Statement*, 1>{
                sb.CallStatement(sb.Call(wgsl::BuiltinFn::kWorkgroupBarrier))});
        }
        GuardCall(call, condition, otherwise);
    }

    /// Makes `call` happen only when `condition` holds. A call used as a value gives, when it is
    /// skipped, the zero value of its type.
    void GuardCall(const sem::Call* call,
                   const Expression* condition,
                   const BlockStatement* otherwise) {
        const CallExpression* expr = call->Declaration();
        const sem::Statement* statement = call->Stmt();
        auto* call_statement =
            statement != nullptr ? statement->Declaration()->As<ast::CallStatement>() : nullptr;
        // The call is the whole statement, so there is no value to keep. A call nested in the
        // arguments of another one fails the second test and is treated as a value below.
        if (call_statement != nullptr && call_statement->expr == expr) {
            hoist.Replace(statement, sb.If(condition,
                                           sb.Block(Vector<const Statement*, 1>{ctx.ctx.Clone(
                                               static_cast<const Statement*>(call_statement))}),
                                           otherwise));
            return;
        }
        const Symbol name = b.Symbols().New("predicated_value");
        // Starts as zero, as in MaybeGuardValue, and is what the surrounding expression reads when
        // the call is skipped.
        hoist.InsertBefore(statement, sb.Var(name, Transform::CreateASTTypeFor(ctx, call->Type())));
        hoist.InsertBefore(statement, sb.If(condition,
                                            sb.Block(Vector<const Statement*, 1>{
                                                sb.Assign(sb.Id(name), ctx.ctx.Clone(expr))}),
                                            otherwise));
        // Registered last, because the clone inside the `if` must still be the call and not this
        // variable.
        ctx.ctx.Replace(expr, sb.Id(name));
    }

    // Texture builtins.

    static bool IsRewrittenTextureBuiltin(const sem::BuiltinFn* builtin) {
        switch (builtin->Fn()) {
            case wgsl::BuiltinFn::kTextureDimensions:
            case wgsl::BuiltinFn::kTextureLoad:
            case wgsl::BuiltinFn::kTextureStore:
                return true;
            default:
                return false;
        }
    }

    /// The argument of `call` for the parameter of `usage`, and that parameter's type.
    struct TextureArg {
        const Expression* expr = nullptr;
        const core::type::Type* type = nullptr;
        // False means that the call has no argument for that usage, for example no array index for
        // a texture without layers.
        explicit operator bool() const { return expr != nullptr; }
    };

    static TextureArg ArgFor(const sem::Call* call,
                             const sem::BuiltinFn* builtin,
                             core::ParameterUsage usage) {
        const int32_t index = builtin->Signature().IndexOf(usage);
        const CallExpression* expr = call->Declaration();
        // A negative index marks a usage that this overload lacks.
        if (index < 0 || static_cast<size_t>(index) >= expr->args.Length()) {
            return {};
        }
        // The type is the parameter's, so a literal `0` passed as the level counts as the integer
        // type it is converted to.
        return {expr->args[static_cast<size_t>(index)], builtin->Parameters()[index]->Type()};
    }

    // A scalar has width 1, as the coordinates of a 1D texture do.
    static uint32_t WidthOf(const core::type::Type* type) {
        auto* vector = type->As<core::type::Vector>();
        return vector != nullptr ? vector->Width() : 1;
    }

    const Expression* AsU32Vector(const Expression* expr, uint32_t width) const {
        return sb.Call(sb.ScalarOrVec("u32", width), expr);
    }

    const Expression* AsI32Vector(const Expression* expr, uint32_t width) const {
        return sb.Call(sb.ScalarOrVec("i32", width), expr);
    }

    /// A clone of `arg`, converted to the signed type the call gave it when it was of an
    /// abstract type. A negative constant then converts to u32 as any value of that type does,
    /// where the abstract value itself would not convert at all.
    const Expression* SignedClone(const TextureArg& arg) const {
        const Expression* clone = ctx.ctx.Clone(arg.expr);
        const sem::ValueExpression* value = src.Sem().Get(arg.expr);
        // A level of `-1` becomes `i32(-1)`, which the caller's `u32(...)` turns into 4294967295:
        // too large for any level, so it is clamped or fails the check.
        if (value != nullptr && value->Is<sem::Materialize>() &&
            arg.type->IsSignedIntegerScalarOrVector()) {
            return AsI32Vector(clone, WidthOf(arg.type));
        }
        return clone;
    }

    // WGSL has no vector of one component, so at width 1 the scalar is used as it is.
    const Expression* SplatTo(const Expression* expr, uint32_t width) const {
        return width == 1 ? expr : sb.Call(sb.InferredVec(width), expr);
    }

    void ClampTextureArgs(const sem::Call* call, const sem::BuiltinFn* builtin) {
        if (!IsRewrittenTextureBuiltin(builtin)) {
            return;
        }
        const TextureArg texture = ArgFor(call, builtin, core::ParameterUsage::kTexture);
        const TextureArg level = ArgFor(call, builtin, core::ParameterUsage::kLevel);
        const TextureArg coords = ArgFor(call, builtin, core::ParameterUsage::kCoords);
        const TextureArg array_index = ArgFor(call, builtin, core::ParameterUsage::kArrayIndex);
        if (!texture) {
            return;
        }
        // Each query gets a clone of its own, so that no node stands in two places of the new
        // program.
        auto texture_clone = [&] { return ctx.ctx.Clone(texture.expr); };

        std::optional<Symbol> level_idx;
        // The level comes first, because the size that limits the coordinates is asked of the
        // clamped level.
        if (level && level.type->IsIntegerScalar()) {
            level_idx = b.Symbols().New("level_idx");
            const Expression* num_levels =
                sb.Call(wgsl::BuiltinFn::kTextureNumLevels, texture_clone());
            // Hoisted into a `let` because the size query and the call both use it. With 3 levels,
            // a level of 5 gives 2, and so does -1, which is converted before the `min`.
            hoist.InsertBefore(call->Stmt(),
                               sb.Let(*level_idx, sb.Call(wgsl::BuiltinFn::kMin,
                                                          sb.Call("u32", SignedClone(level)),
                                                          sb.Sub(num_levels, sb.AInt(1)))));
            ctx.ctx.Replace(level.expr, sb.Id(*level_idx));
        }
        if (coords && coords.type->IsIntegerScalarOrVector()) {
            const uint32_t width = WidthOf(coords.type);
            const Expression* dimensions =
                level_idx ? sb.Call(wgsl::BuiltinFn::kTextureDimensions, texture_clone(),
                                    sb.Id(*level_idx))
                          : sb.Call(wgsl::BuiltinFn::kTextureDimensions, texture_clone());
            // The last valid coordinate in each direction: a level of 16 by 8 gives (15, 7).
            const Expression* max = sb.Sub(dimensions, SplatTo(sb.AInt(1), width));
            if (coords.type->IsSignedIntegerScalarOrVector()) {
                // Signed coordinates are held on both sides: at width 16, -3 gives 0 and 20 gives
                // 15. Converting them to u32 first, as is done for the level, would send -3 to the
                // far edge instead.
                ctx.ctx.Replace(coords.expr,
                                sb.Call(wgsl::BuiltinFn::kClamp, ctx.ctx.Clone(coords.expr),
                                        SplatTo(sb.AInt(0), width), AsI32Vector(max, width)));
            } else {
                // Unsigned coordinates can't lie below zero, so the upper side is enough.
                ctx.ctx.Replace(coords.expr,
                                sb.Call(wgsl::BuiltinFn::kMin, ctx.ctx.Clone(coords.expr), max));
            }
        }
        if (array_index) {
            // With 6 layers the highest index is 5: a signed 9 gives 5 and a signed -1 gives 0.
            const Expression* max =
                sb.Sub(sb.Call(wgsl::BuiltinFn::kTextureNumLayers, texture_clone()), sb.AInt(1));
            if (array_index.type->IsSignedIntegerScalar()) {
                ctx.ctx.Replace(array_index.expr,
                                sb.Call(wgsl::BuiltinFn::kClamp, ctx.ctx.Clone(array_index.expr),
                                        sb.AInt(0), sb.Call("i32", max)));
            } else {
                ctx.ctx.Replace(array_index.expr, sb.Call(wgsl::BuiltinFn::kMin,
                                                          ctx.ctx.Clone(array_index.expr), max));
            }
        }
    }

    void PredicateTextureArgs(const sem::Call* call, const sem::BuiltinFn* builtin) {
        if (!IsRewrittenTextureBuiltin(builtin)) {
            return;
        }
        const TextureArg texture = ArgFor(call, builtin, core::ParameterUsage::kTexture);
        const TextureArg level = ArgFor(call, builtin, core::ParameterUsage::kLevel);
        const TextureArg coords = ArgFor(call, builtin, core::ParameterUsage::kCoords);
        const TextureArg array_index = ArgFor(call, builtin, core::ParameterUsage::kArrayIndex);
        if (!texture) {
            return;
        }
        auto texture_clone = [&] { return ctx.ctx.Clone(texture.expr); };
        const Expression* condition = nullptr;
        // Collects the checks of level, coordinates and array index into one condition, which
        // stays null as long as there is nothing to check.
        auto add_check = [&](const Expression* check) {
            condition = condition == nullptr ? check : sb.And(condition, check);
        };

        std::optional<Symbol> level_idx;
        std::optional<Symbol> num_levels;
        if (level && level.type->IsIntegerScalar()) {
            level_idx = b.Symbols().New("level_idx");
            // Unlike the clamp, this keeps the level as given, apart from its type, and leaves the
            // decision to the condition.
            hoist.InsertBefore(call->Stmt(),
                               sb.Let(*level_idx, sb.Call("u32", SignedClone(level))));
            // A `let` as well, because the check and the size query below both need the number of
            // levels.
            num_levels = b.Symbols().New("num_levels");
            hoist.InsertBefore(
                call->Stmt(),
                sb.Let(*num_levels, sb.Call(wgsl::BuiltinFn::kTextureNumLevels, texture_clone())));
            add_check(sb.Lt(sb.Id(*level_idx), sb.Id(*num_levels)));
            ctx.ctx.Replace(level.expr, sb.Id(*level_idx));
        }
        if (coords && coords.type->IsIntegerScalarOrVector()) {
            const uint32_t width = WidthOf(coords.type);
            const Symbol coords_name = b.Symbols().New("coords");
            // The conversion to u32 lets one `<` cover both sides: -3 becomes 4294967293, which is
            // below no texture size.
            hoist.InsertBefore(call->Stmt(),
                               sb.Let(coords_name, AsU32Vector(SignedClone(coords), width)));
            // The size query itself must name a level that exists.
            const Expression* dimensions =
                level_idx ? sb.Call(wgsl::BuiltinFn::kTextureDimensions, texture_clone(),
                                    sb.Call(wgsl::BuiltinFn::kMin, sb.Id(*level_idx),
                                            sb.Sub(sb.Id(*num_levels), sb.AInt(1))))
                          : sb.Call(wgsl::BuiltinFn::kTextureDimensions, texture_clone());
            // The comparison of two vectors gives a vector of `bool`, and `all` reduces it to one.
            // It takes a single `bool` too, so 1D coordinates need no case of their own.
            add_check(sb.Call(wgsl::BuiltinFn::kAll, sb.Lt(sb.Id(coords_name), dimensions)));
            ctx.ctx.Replace(coords.expr, sb.Id(coords_name));
        }
        if (array_index) {
            const Expression* num_layers =
                sb.Call(wgsl::BuiltinFn::kTextureNumLayers, texture_clone());
            const Symbol array_idx = b.Symbols().New("array_idx");
            hoist.InsertBefore(call->Stmt(),
                               sb.Let(array_idx, sb.Call("u32", SignedClone(array_index))));
            add_check(sb.Lt(sb.Id(array_idx), num_layers));
            ctx.ctx.Replace(array_index.expr, sb.Id(array_idx));
        }
        // A call such as `textureDimensions(t)` has nothing to check and stays as it is.
        if (condition != nullptr) {
            // Comes after the replacements above, so the guarded clone uses the hoisted names. A
            // skipped textureLoad gives zero and a skipped textureStore writes nothing.
            GuardCall(call, condition, nullptr);
        }
    }

    const Program& src;
    // A copy, because Apply and EditCopy may pass a temporary default Config that ends with the
    // constructor call.
    const Config cfg;
    ProgramBuilder& b;
    program::CloneContext& ctx;
    // Members are initialised in the order of their declaration, so `ctx` has to stand above
    // `hoist`, and `b` above `sb`.
    HoistToDeclBefore hoist;
    ShorthandBuilder sb{b};
    /// The boolean that guards each predicated expression of the source.
    Hashmap<const Expression*, Symbol, 32> predicates;
    // False for Apply, which builds its replacements during the walk; true for EditCopy, whose
    // replacements are built by the copy.
    const bool in_copy_order;
    /// In copy order: whether every edit so far could wait for the copy.
    bool shareable = true;
    /// In copy order: what Apply copies before its copy.
    Vector<const Expression*, 8>* early = nullptr;
    /// In copy order: how the copy makes the index of each access it replaces.
    struct CopiedIndex {
        Limit limit;
        bool as_u32 = false;
    };
    // Filled by ReplaceInCopyOrder and read by CopyIndex; an access that is not in it has no edit.
    Hashmap<const IndexAccessorExpression*, CopiedIndex, 16> copied_indices;
};

Robustness::Config::Config() = default;
Robustness::Config::Config(const Config&) = default;
Robustness::Config::~Config() = default;
Robustness::Config& Robustness::Config::operator=(const Config&) = default;

Robustness::Robustness() = default;
Robustness::~Robustness() = default;

Transform::ApplyResult Robustness::Apply(const Program& src,
                                         const DataMap& inputs,
                                         DataMap&) const {
    const Config* config = inputs.Get<Config>();
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // `state` refers to `src`, `b` and `ctx` without owning them, so they are made first and
    // outlive it.
    State state(src, config != nullptr ? *config : Config{}, ctx, /* copy_order */ false);
    return state.Run();
}

std::unique_ptr<Robustness::CopyEdits> Robustness::EditCopy(const Program& src,
                                                            const DataMap& inputs,
                                                            program::CloneContext& ctx,
                                                            Vector<const Expression*, 8>& early) {
    const Config* config = inputs.Get<Config>();
    // On the heap, because the registered replacements hold the address of the state, which must
    // stay the same after this function returns.
    auto state = std::make_unique<State>(src, config != nullptr ? *config : Config{}, ctx,
                                         /* copy_order */ true);
    // Has to be set before Walk, which pushes onto it. Apply leaves it null, since
    // ReplaceInCopyOrder is reached in copy order only.
    state->early = &early;
    state->Walk();
    // Null means that the edits can't share this copy. Replacements registered before the refusal
    // still point to the state that ends here, so `ctx` must not be used for copying afterwards.
    if (!state->shareable) {
        return nullptr;
    }
    // The caller owns the state and has to keep it until the copy is done.
    return state;
}

}  // namespace kest::ast::transform
