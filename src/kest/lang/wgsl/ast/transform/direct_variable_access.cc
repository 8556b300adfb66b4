// DirectVariableAccess: the access paths of pointer arguments, the planning of function
// variants, and the rewriting of variants, calls and accesses through replaced parameters.

#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::ast::transform {

namespace {

/// Where an access starts.
struct ChainRoot {
    /// The root variable's type in the source: a reference for a `var`, the pointer type for a
    /// pointer parameter.
    const core::type::Type* type = nullptr;
    /// A `var` at module or function scope, or a pointer parameter. In a private or function
    /// path of a variant key, the callee's parameter.
    const sem::Variable* variable = nullptr;
    /// The variable's address space, or its pointer's.
    core::AddressSpace address_space = core::AddressSpace::kUndefined;
};

/// A step through a structure member, by the member's source name.
struct MemberStep {
    Symbol member;
};

/// A step through an index: in a chain, the position of its index expression; in an absolute
/// path, the position of its value in the variant's index array.
struct IndexStep {
    size_t slot = 0;
};

using AccessStep = std::variant<MemberStep, IndexStep>;

/// The static shape of an access, without its index values.
struct AccessPath {
    ChainRoot root;
    /// Outermost first.
    Vector<AccessStep, 8> steps;

    /// Equal roots (type and variable, not address space) and equal steps.
    bool operator==(const AccessPath& other) const {
        if (root.type != other.root.type || root.variable != other.root.variable ||
            steps.Length() != other.steps.Length()) {
            return false;
        }
        for (size_t i = 0; i < steps.Length(); i++) {
            const AccessStep& a = steps[i];
            const AccessStep& b = other.steps[i];
            if (a.index() != b.index()) {
                return false;
            }
            if (auto* member = std::get_if<MemberStep>(&a)) {
                if (member->member != std::get<MemberStep>(b).member) {
                    return false;
                }
            } else if (std::get<IndexStep>(a).slot != std::get<IndexStep>(b).slot) {
                return false;
            }
        }
        return true;
    }

    uint64_t HashCode() const {
        uint64_t step_hash = Hash(steps.Length());
        for (const AccessStep& step : steps) {
            if (auto* member = std::get_if<MemberStep>(&step)) {
                step_hash = HashCombine(step_hash, member->member.Id());
            } else {
                step_hash = HashCombine(step_hash, std::get<IndexStep>(step).slot);
            }
        }
        return Hash(root.type, root.variable, step_hash);
    }
};

/// The number of index steps of `path`.
size_t NumIndexSteps(const AccessPath& path) {
    size_t count = 0;
    for (const AccessStep& step : path.steps) {
        if (std::holds_alternative<IndexStep>(step)) {
            count++;
        }
    }
    return count;
}

bool IsPrivateOrFunction(core::AddressSpace space) {
    return space == core::AddressSpace::kPrivate || space == core::AddressSpace::kFunction;
}

/// The text that names `path` in generated identifiers: the root's name ("F" for private and
/// function roots), then "_" and each member name or "X" for an index.
std::string AccessPathName(const AccessPath& path) {
    std::string name = IsPrivateOrFunction(path.root.address_space)
                           ? "F"
                           : path.root.variable->Declaration()->name->symbol.Name();
    for (const AccessStep& step : path.steps) {
        if (auto* member = std::get_if<MemberStep>(&step)) {
            name += "_" + member->member.Name();
        } else if (std::holds_alternative<IndexStep>(step)) {
            name += "_X";
        } else {
            KEST_ICE << "unhandled variant for access chain";
            break;
        }
    }
    return name;
}

/// An access path recorded for one expression of the source.
struct AccessChain : AccessPath {
    /// The index expressions of the index steps, by slot.
    Vector<const sem::ValueExpression*, 8> dynamic_indices;
    /// Set when the chain is the pointer argument of a transformed call.
    bool passed_to_call = false;
};

/// For one variant of a callee: the path that the callers pass for each replaced pointer
/// parameter. The empty key names the variant that keeps every parameter.
struct VariantKey {
    Hashmap<const sem::Parameter*, AccessPath, 4> paths;

    bool operator==(const VariantKey& other) const {
        if (paths.Count() != other.paths.Count()) {
            return false;
        }
        for (auto [param, path] : paths) {
            std::optional<AccessPath> found = other.paths.Get(param);
            if (!found || !(*found == path)) {
                return false;
            }
        }
        return true;
    }

    /// Independent of the order in which the entries are stored.
    uint64_t HashCode() const {
        uint64_t entries = 0;
        for (auto [param, path] : paths) {
            entries ^= Hash(param, path);
        }
        return Hash(paths.Count(), entries);
    }
};

/// The names that replace one pointer parameter in one variant; an invalid symbol means that
/// the variant has no such parameter.
struct ParamReplacement {
    Symbol base_pointer;
    Symbol index_array;
};

/// One variant of a function.
struct VariantInfo {
    /// The name the variant is emitted under.
    Symbol name;
    /// For each call of the body, the name of the callee variant this variant calls.
    Hashmap<const sem::Call*, Symbol, 4> call_targets;
    /// For each replaced pointer parameter, its replacement names.
    Hashmap<const sem::Parameter*, ParamReplacement, 4> ptr_param_names;
    /// Grows with the order of creation; 0 for the empty key.
    size_t creation_order = 0;
    /// The call, made by a variant of the empty key, whose access paths this variant's extend;
    /// null for a variant of the empty key.
    const sem::Call* root_call = nullptr;
    /// The call whose own access paths this variant's extend: the call that made it when none of
    /// its paths starts at a parameter that the calling variant replaces, otherwise the calling
    /// variant's origin.
    const sem::Call* origin = nullptr;
};

/// What is known of one function of the source.
struct FnInfo {
    // Every function of the program has one, and most have one variant and no hoisted index:
    // the maps keep no room inline, which would cost each function kilobytes to set up.
    Hashmap<VariantKey, VariantInfo, 0> variants;
    /// Index expressions of this function hoisted into a `let`, with the let's name.
    Hashmap<const sem::ValueExpression*, Symbol, 0> hoisted_indices;

    /// The variants by creation order, never by the map's own order, so that the output does
    /// not depend on hashing.
    Vector<std::pair<const VariantKey*, VariantInfo*>, 8> OrderedVariants() {
        Vector<std::pair<const VariantKey*, VariantInfo*>, 8> ordered;
        for (auto [key, variant] : variants) {
            ordered.Push({&key, &variant});
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.second->creation_order < b.second->creation_order;
        });
        return ordered;
    }
};

/// What the final clone is emitting.
struct CloneCursor {
    FnInfo* current_fn = nullptr;
    /// Null outside the emission of a variant.
    VariantInfo* current_variant = nullptr;
    const VariantKey* current_key = nullptr;
};

}  // namespace

DirectVariableAccess::Config::Config(const PointerOptions& pointer_options)
    : options(pointer_options) {}

DirectVariableAccess::Config::~Config() = default;

/// The state of one Apply.
struct DirectVariableAccess::State {
    State(const Program& program, const PointerOptions& options)
        : src(program),
          ctx(&b, &program, /* auto_clone_symbols */ true),
          opts(options),
          sem(program.Sem()),
          hoist(ctx) {}

    const Source& Src() const { return b.CurrentSource(); }

    const IdentifierExpression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    // Analysis.

    std::optional<Program> Run() {
        // Stage 1: the access chain of every expression that reaches memory. Operands were made
        // before the expressions built on them, so chains grow outwards.
        uint64_t module_expressions = 0;
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* expr = kest::As<sem::ValueExpression>(sem.Get(node))) {
                RecordAccessChain(expr);
                CountExpression(expr);
                module_expressions++;
            }
        }
        of_copies.budget.emplace(core::kMaxCopiedExpressions, core::kCopiesPerModulePart,
                                 module_expressions, "expression");
        of_copies.parts = " expressions";
        every_copy.budget.emplace(
            core::kMaxCopiedParts, core::kCopiedPartsPerModulePart,
            module_expressions + core::kPartsPerCopiedFunction * src.AST()->functions.Length(),
            "part");
        every_copy.parts = " parts";
        every_copy.note = " (an expression each, and " +
                          std::to_string(core::kPartsPerCopiedFunction) + " for a function)";

        // Stage 2: callers before callees, so that every variant a callee needs is known when it
        // is planned.
        VectorRef<const Node*> declarations = sem.Module()->DependencyOrderedDeclarations();
        for (size_t i = declarations.Length(); i > 0; i--) {
            auto* function = sem.Get<sem::Function>(declarations[i - 1]->As<Function>());
            if (function == nullptr) {
                continue;
            }
            FnInfo* info = GetFnInfo(function);
            PlanFunction(function, info);
            if (refused_call != nullptr) {
                return Refuse();
            }
            TransformFunction(function, info);
        }

        // Stage 3.
        PruneAndHoistChains();

        // Stage 4.
        TransformAccessChainExpressions();

        // Stage 5.
        CloneCursor cursor;
        clone_cursor = &cursor;
        ctx.Clone();
        clone_cursor = nullptr;
        return wgsl::resolver::Resolve(b);
    }

    /// A new chain for `expr`, rooted at `variable`.
    void NewChain(const sem::ValueExpression* expr, const sem::Variable* variable) {
        AccessChain* chain = chain_arena.Create();
        chain->root.variable = variable;
        chain->root.type = variable->Type();
        auto* pointer = variable->Type()->As<core::type::Pointer>();
        chain->root.address_space =
            pointer != nullptr ? pointer->AddressSpace() : variable->AddressSpace();
        chains.Replace(expr, chain);
    }

    void RecordAccessChain(const sem::ValueExpression* expr) {
        if (auto* user = ExactlyAs<sem::VariableUser>(expr)) {
            const sem::Variable* variable = user->Variable();
            const Variable* declaration = variable->Declaration();
            if (declaration->Is<Var>()) {
                if (variable->AddressSpace() != core::AddressSpace::kHandle) {
                    NewChain(expr, variable);
                }
            } else if (declaration->Is<Parameter>()) {
                if (variable->Type()->Is<core::type::Pointer>()) {
                    NewChain(expr, variable);
                }
            } else if (declaration->Is<Let>()) {
                if (variable->Type()->Is<core::type::Pointer>() &&
                    variable->Initializer() != nullptr) {
                    if (std::optional<AccessChain*> init = chains.Get(variable->Initializer())) {
                        // Each use of the pointer carries its own copy of the chain.
                        AccessChain* copy = chain_arena.Create(**init);
                        chains.Replace(expr, copy);
                    }
                }
            }
            return;
        }
        if (auto* access = ExactlyAs<sem::StructMemberAccess>(expr)) {
            if (AccessChain* chain = MoveChain(access->Object(), expr)) {
                chain->steps.Push(MemberStep{access->Member()->Name()});
            }
            return;
        }
        if (auto* index = ExactlyAs<sem::IndexAccessorExpression>(expr)) {
            if (AccessChain* chain = MoveChain(index->Object(), expr)) {
                chain->steps.Push(IndexStep{chain->dynamic_indices.Length()});
                chain->dynamic_indices.Push(index->Index());
            }
            return;
        }
        if (auto* unary = expr->Declaration()->As<UnaryOpExpression>()) {
            if (unary->op == core::UnaryOp::kAddressOf ||
                unary->op == core::UnaryOp::kIndirection) {
                MoveChain(sem.Get(unary->expr), expr);
            }
        }
    }

    /// Moves the chain of `from` to `to`; null when `from` has none.
    AccessChain* MoveChain(const sem::ValueExpression* from, const sem::ValueExpression* to) {
        if (from == nullptr) {
            return nullptr;
        }
        std::optional<AccessChain*> chain = chains.Get(from);
        if (!chain) {
            return nullptr;
        }
        chains.Remove(from);
        chains.Replace(to, *chain);
        return *chain;
    }

    FnInfo* GetFnInfo(const sem::Function* function) {
        return fn_infos.GetOrCreate(function, [&] { return fn_info_arena.Create(); });
    }

    /// Whether `function` can only be emitted for its callers: its first pointer parameter
    /// points into an address space that is always transformed.
    static bool RequiresCaller(const sem::Function* function) {
        for (const sem::Parameter* param : function->Parameters()) {
            if (auto* pointer = param->Type()->As<core::type::Pointer>()) {
                const core::AddressSpace space = pointer->AddressSpace();
                return space == core::AddressSpace::kStorage ||
                       space == core::AddressSpace::kUniform ||
                       space == core::AddressSpace::kWorkgroup;
            }
        }
        return false;
    }

    void PlanFunction(const sem::Function* function, FnInfo* info) {
        if (info->variants.IsEmpty()) {
            if (RequiresCaller(function)) {
                // Nobody calls it, and it cannot be written without a caller's access.
                ctx.ctx.Remove(src.AST()->global_declarations, function->Declaration());
                return;
            }
            VariantInfo variant;
            variant.name = ctx.ctx.Clone(function->Declaration()->name->symbol);
            info->variants.Add(VariantKey{}, std::move(variant));
        }
        Vector<const sem::Call*, 8> calls;
        for (const sem::Call* call : function->DirectCalls()) {
            calls.Push(call);
        }
        for (const sem::Call* call : calls) {
            PlanCall(info, call);
            if (refused_call != nullptr) {
                return;
            }
        }
    }

    /// The program that reports, in place of the output, that the variants planned so far
    /// copy more than the module's budget, past it at the paths of `refused_call`.
    Program Refuse() {
        ProgramBuilder refusal;
        const std::string callee =
            refused_call->Target()->As<sem::Function>()->Declaration()->name->symbol.Name();
        const core::UnfoldingBudget& budget = *refused_count->budget;
        const uint64_t copied_alone = refused_count->by_root_call.Get(refused_call).value_or(0);
        refusal.Diagnostics().AddError(diag::System::Transform,
                                       "direct variable access of '" + callee +
                                           "' copies more than " + std::to_string(budget.Limit()) +
                                           refused_count->parts + " into function variants" +
                                           refused_count->note + budget.Scope(copied_alone),
                                       refused_call->Declaration()->source);
        return wgsl::resolver::Resolve(refusal);
    }

    /// Whether the variant keys take pointer arguments rooted in `space`.
    bool IsTransformed(core::AddressSpace space) const {
        switch (space) {
            case core::AddressSpace::kStorage:
            case core::AddressSpace::kUniform:
            case core::AddressSpace::kWorkgroup:
                return true;
            case core::AddressSpace::kPrivate:
                return opts.private_pointer_parameters;
            case core::AddressSpace::kFunction:
                return opts.function_pointer_parameters;
            default:
                return false;
        }
    }

    void PlanCall(FnInfo* caller, const sem::Call* call) {
        auto* target = call->Target()->As<sem::Function>();
        if (target == nullptr) {
            return;
        }
        bool has_pointer_parameter = false;
        for (const sem::Parameter* param : target->Parameters()) {
            has_pointer_parameter |= param->Type()->Is<core::type::Pointer>();
        }
        if (!has_pointer_parameter) {
            return;
        }

        bool transformed = false;
        for (auto [caller_key, caller_variant] : caller->OrderedVariants()) {
            VariantKey key;
            // Whether a path of the key extends one of the calling variant's.
            bool extends_caller = false;
            for (size_t i = 0; i < call->Arguments().Length(); i++) {
                const sem::Parameter* param = target->Parameters()[i];
                if (!param->Type()->Is<core::type::Pointer>()) {
                    continue;
                }
                std::optional<AccessChain*> chain = chains.Get(call->Arguments()[i]);
                if (!chain) {
                    continue;
                }
                AccessPath path = AbsolutePath(*caller_key, **chain);
                if (!IsTransformed(path.root.address_space)) {
                    continue;
                }
                if (auto* root = kest::As<sem::Parameter>((*chain)->root.variable)) {
                    extends_caller |= caller_key->paths.Contains(root);
                }
                (*chain)->passed_to_call = true;
                if (IsPrivateOrFunction(path.root.address_space)) {
                    path.root.variable = param;
                }
                key.paths.Add(param, std::move(path));
            }
            FnInfo* callee = GetFnInfo(target);
            const sem::Call* root_call =
                caller_variant->root_call != nullptr ? caller_variant->root_call : call;
            const sem::Call* origin = extends_caller ? caller_variant->origin : call;
            auto make_variant = [&] {
                VariantInfo variant = MakeVariant(key, target, callee);
                if (!key.paths.IsEmpty()) {
                    variant.root_call = root_call;
                }
                variant.origin = origin;
                const bool asked_for = reached.Add(std::make_pair(origin, target));
                // The entry of the new variant is counted already: the first takes the
                // function's place, the others are copies.
                if (callee->variants.Count() > 1) {
                    CountCopy(target, root_call, asked_for);
                }
                return variant;
            };
            const Symbol variant_name = callee->variants.GetOrCreate(key, make_variant).name;
            if (refused_call != nullptr) {
                return;
            }
            caller_variant->call_targets.Replace(call, variant_name);
            transformed |= !key.paths.IsEmpty();
        }
        if (transformed) {
            TransformCall(call);
        }
    }

    /// Counts `expr` among the expressions of its function.
    void CountExpression(const sem::ValueExpression* expr) {
        const sem::Statement* statement = expr->Stmt();
        const sem::Function* function = statement != nullptr ? statement->Function() : nullptr;
        if (function == nullptr) {
            return;
        }
        // The expressions of one function were made one after the other.
        if (function != counted_function) {
            counted_function = function;
            counted = &expression_counts.GetOrCreate(function, [] { return uint64_t{0}; });
        }
        ++*counted;
    }

    /// Counts the expressions of `callee` copied into one more variant beyond its first, made
    /// for the paths of `root_call`, among every copy and, unless a call `asked_for` it, among
    /// the copies of copies; past either budget the planning stops there and the transform
    /// reports it.
    void CountCopy(const sem::Function* callee, const sem::Call* root_call, bool asked_for) {
        const uint64_t expressions = expression_counts.Get(callee).value_or(0);
        auto spend = [&](CopyCount& count, uint64_t parts) {
            uint64_t& alone = count.by_root_call.GetOrCreate(root_call, [] { return uint64_t{0}; });
            alone = core::AddParts(alone, parts, count.budget->Limit());
            if (!count.budget->Spend(parts) && refused_call == nullptr) {
                refused_call = root_call;
                refused_count = &count;
            }
        };
        // The copies of copies are counted first, so that a copy that passes both budgets is
        // refused with their text, as the trees of calls were before every copy had a budget.
        if (!asked_for) {
            spend(of_copies, expressions);
        }
        spend(every_copy, expressions + core::kPartsPerCopiedFunction);
    }

    /// The path of `chain` as seen from the outermost caller, for a caller variant of `key`.
    static AccessPath AbsolutePath(const VariantKey& key, const AccessChain& chain) {
        if (auto* param = kest::As<sem::Parameter>(chain.root.variable)) {
            if (std::optional<AccessPath> incoming = key.paths.Get(param)) {
                AccessPath path;
                path.root = incoming->root;
                path.steps = incoming->steps;
                const size_t offset = NumIndexSteps(*incoming);
                for (const AccessStep& step : chain.steps) {
                    if (auto* index = std::get_if<IndexStep>(&step)) {
                        path.steps.Push(IndexStep{index->slot + offset});
                    } else {
                        path.steps.Push(step);
                    }
                }
                return path;
            }
        }
        AccessPath path;
        path.root = chain.root;
        path.steps = chain.steps;
        return path;
    }

    void PruneAndHoistChains() {
        Vector<const sem::Expression*, 32> keys;
        for (auto [expr, chain] : chains) {
            keys.Push(expr);
        }
        std::sort(keys.begin(), keys.end(), [](const sem::Expression* a, const sem::Expression* b) {
            return a->Declaration()->node_id.value < b->Declaration()->node_id.value;
        });
        for (const sem::Expression* expr : keys) {
            AccessChain* chain = *chains.Get(expr);
            if (!chain->passed_to_call && !chain->root.variable->Is<sem::Parameter>()) {
                chains.Remove(expr);
            } else {
                MaybeHoistDynamicIndices(chain, expr->Stmt());
            }
        }
    }

    /// Saves, in a `let` before their statement, the index expressions of `chain` that are
    /// evaluated in another statement than `usage` and could change meanwhile.
    void MaybeHoistDynamicIndices(AccessChain* chain, const sem::Statement* usage) {
        for (const sem::ValueExpression* index : chain->dynamic_indices) {
            if (index->ConstantValue() != nullptr || index->Stmt() == usage) {
                continue;
            }
            if (auto* user = ExactlyAs<sem::VariableUser>(index->UnwrapMaterialize())) {
                const Variable* declaration = user->Variable()->Declaration();
                if (kest::IsAnyOf<Let, Parameter>(declaration)) {
                    continue;
                }
            }
            if (index->Stmt() == nullptr || index->Stmt()->Function() == nullptr) {
                continue;
            }
            FnInfo* info = GetFnInfo(index->Stmt()->Function());
            info->hoisted_indices.GetOrCreate(index, [&] {
                const Symbol name = b.Symbols().New("ptr_index_save");
                hoist.InsertBefore(index->Stmt(), [this, index, name]() -> const Statement* {
                    return b.Decl(
                        b.Let(Src(), name, ctx.ctx.CloneWithoutReplacement(index->Declaration())));
                });
                return name;
            });
        }
    }

    // Index arrays and access expressions.

    /// The alias of array<u32, N> that carries the N index values of `path`, declared on first
    /// need; the empty type for a path without indices.
    Type IndexArrayType(const AccessPath& path) {
        const Symbol name = index_array_aliases.GetOrCreate(path, [&] {
            const size_t count = NumIndexSteps(path);
            if (count == 0) {
                return Symbol{};
            }
            const Symbol alias = b.Symbols().New(AccessPathName(path));
            Type element = b.ty(b.Symbols().Register("u32"));
            b.AST()->AddTypeDecl(b.create<Alias>(
                Src(), b.Ident(alias), b.ty.array(Src(), element, static_cast<uint32_t>(count))));
            return alias;
        });
        return name.IsValid() ? b.ty(name) : Type{};
    }

    /// The replacement names of `param` in the variant being emitted, if it replaces it.
    const ParamReplacement* ReplacementOf(const sem::Parameter* param) {
        if (clone_cursor == nullptr || clone_cursor->current_variant == nullptr) {
            return nullptr;
        }
        return clone_cursor->current_variant->ptr_param_names.Find(param).Get();
    }

    /// The expression that names the root of `path`; with `deref`, what a pointer root points
    /// at.
    const Expression* BuildRootExpr(const AccessPath& path, bool deref) {
        if (auto* param = kest::As<sem::Parameter>(path.root.variable)) {
            const ParamReplacement* replacement = ReplacementOf(param);
            if (replacement != nullptr && replacement->base_pointer.IsValid()) {
                const Expression* expr = Name(replacement->base_pointer);
                return deref ? b.Unary(Src(), core::UnaryOp::kIndirection, expr) : expr;
            }
        }
        const Expression* expr =
            Name(ctx.ctx.Clone(path.root.variable->Declaration()->name->symbol));
        if (deref && path.root.variable->Type()->Is<core::type::Pointer>()) {
            return b.Unary(Src(), core::UnaryOp::kIndirection, expr);
        }
        return expr;
    }

    /// `expr` followed by `step`; an index step takes its index from `index_of`.
    const Expression* BuildStepExpr(const Expression* expr,
                                    const AccessStep& step,
                                    const std::function<const Expression*(size_t)>& index_of) {
        if (auto* member = std::get_if<MemberStep>(&step)) {
            return b.MemberAccessor(Src(), expr, b.Ident(ctx.ctx.Clone(member->member)));
        }
        if (auto* index = std::get_if<IndexStep>(&step)) {
            return b.IndexAccessor(Src(), expr, index_of(index->slot));
        }
        KEST_ICE << "unhandled variant type for access chain";
        return nullptr;
    }

    // Variants.

    /// The replacement name `symbol` + `suffix`, one per text for the whole run.
    Symbol SuffixedName(Symbol symbol, const std::string& suffix) {
        const std::string text = symbol.Name() + suffix;
        return unique_names.GetOrCreate(text, [&] { return b.Symbols().New(text); });
    }

    /// The new variant of `callee` for `key`; its entry is already counted in `info`.
    VariantInfo MakeVariant(const VariantKey& key, const sem::Function* callee, FnInfo* info) {
        VariantInfo variant;
        const Function* declaration = callee->Declaration();
        if (key.paths.IsEmpty()) {
            variant.name = ctx.ctx.Clone(declaration->name->symbol);
            return variant;
        }
        std::string name = declaration->name->symbol.Name();
        for (const sem::Parameter* param : callee->Parameters()) {
            if (std::optional<AccessPath> path = key.paths.Get(param)) {
                name += "_" + AccessPathName(*path);
            }
        }
        // Replacement names in parameter order, so that colliding names are suffixed alike on
        // every run.
        for (const sem::Parameter* param : callee->Parameters()) {
            std::optional<AccessPath> path = key.paths.Get(param);
            if (!path) {
                continue;
            }
            const Symbol param_name = param->Declaration()->name->symbol;
            const bool has_indices = NumIndexSteps(*path) > 0;
            ParamReplacement replacement;
            if (IsPrivateOrFunction(path->root.address_space)) {
                if (has_indices) {
                    replacement.base_pointer = SuffixedName(param_name, "_base");
                    replacement.index_array = SuffixedName(param_name, "_indices");
                } else {
                    replacement.base_pointer = ctx.ctx.Clone(param_name);
                }
            } else if (has_indices) {
                replacement.index_array = ctx.ctx.Clone(param_name);
            }
            variant.ptr_param_names.Replace(param, replacement);
        }
        variant.name = b.Symbols().New(name);
        variant.creation_order = info->variants.Count() + 1;
        return variant;
    }

    /// Registers the replacement of `function`'s declaration by its variants.
    void TransformFunction(const sem::Function* function, FnInfo* info) {
        ctx.ctx.Replace(function->Declaration(), [this, function, info]() -> const Node* {
            const Function* declaration = function->Declaration();
            FnInfo* saved_fn = clone_cursor->current_fn;
            clone_cursor->current_fn = info;
            const Function* pending = nullptr;
            for (auto [key, variant] : info->OrderedVariants()) {
                if (pending != nullptr) {
                    b.AST()->AddFunction(pending);
                }
                VariantInfo* saved_variant = clone_cursor->current_variant;
                const VariantKey* saved_key = clone_cursor->current_key;
                clone_cursor->current_variant = variant;
                clone_cursor->current_key = key;

                Vector<const Parameter*, 8> params;
                for (const sem::Parameter* param : function->Parameters()) {
                    std::optional<AccessPath> path = key->paths.Get(param);
                    if (!path) {
                        params.Push(ctx.ctx.Clone(param->Declaration()->As<Parameter>()));
                        continue;
                    }
                    const ParamReplacement* replacement = ReplacementOf(param);
                    if (replacement == nullptr) {
                        KEST_ICE << "no replacement names for a replaced pointer parameter";
                        continue;
                    }
                    if (replacement->base_pointer.IsValid()) {
                        const core::type::Type* store_type =
                            path->root.type->UnwrapPtr()->UnwrapRef();
                        params.Push(b.create<Parameter>(b.Ident(replacement->base_pointer),
                                                        b.ty.ptr(Src(), path->root.address_space,
                                                                 CreateASTTypeFor(ctx, store_type)),
                                                        VectorRef<const Attribute*>{}));
                    }
                    if (replacement->index_array.IsValid()) {
                        params.Push(b.create<Parameter>(b.Ident(replacement->index_array),
                                                        IndexArrayType(*path),
                                                        VectorRef<const Attribute*>{}));
                    }
                }
                const Type return_type = ctx.ctx.Clone(declaration->return_type);
                const BlockStatement* body = ctx.ctx.Clone(declaration->body);
                Vector<const Attribute*, 2> attributes;
                ctx.ctx.Clone(attributes, declaration->attributes);
                Vector<const Attribute*, 2> return_type_attributes;
                ctx.ctx.Clone(return_type_attributes, declaration->return_type_attributes);
                pending = b.create<Function>(
                    declaration->source, b.Ident(variant->name), std::move(params), return_type,
                    body, std::move(attributes), std::move(return_type_attributes));

                clone_cursor->current_variant = saved_variant;
                clone_cursor->current_key = saved_key;
            }
            clone_cursor->current_fn = saved_fn;
            return pending;
        });
    }

    // Calls and accesses.

    /// The output expression of the source index expression `index`; with `cast_to_u32`, a
    /// value that is not a u32 or abstract integer is converted to u32.
    const Expression* BuildIndexExpr(const sem::ValueExpression* index, bool cast_to_u32) {
        if (const core::constant::Value* constant = index->ConstantValue()) {
            return b.Literal(Src(), constant->ValueAs<int64_t>(),
                             IntLiteralExpression::Suffix::kNone);
        }
        const Expression* expr = ctx.ctx.Clone(index->Declaration());
        if (cast_to_u32) {
            const core::type::Type* type = index->UnwrapMaterialize()->Type()->UnwrapRef();
            if (!kest::IsAnyOf<core::type::U32, core::type::AbstractInt>(type)) {
                return b.Call(Src(), Name(b.Symbols().Register("u32")), expr);
            }
        }
        return expr;
    }

    /// Registers the rewriting of `call` into a call of the variant that each caller variant
    /// chose, with the replaced pointer arguments turned into what that variant takes.
    void TransformCall(const sem::Call* call) {
        ctx.ctx.Replace(call->Declaration(), [this, call]() -> const Node* {
            const VariantInfo* variant =
                clone_cursor != nullptr ? clone_cursor->current_variant : nullptr;
            std::optional<Symbol> target =
                variant != nullptr ? variant->call_targets.Get(call) : std::nullopt;
            if (!target) {
                return ctx.ctx.CloneWithoutReplacement(call->Declaration());
            }
            auto* callee = call->Target()->As<sem::Function>();
            Vector<const Expression*, 8> args;
            for (size_t i = 0; i < call->Arguments().Length(); i++) {
                const sem::ValueExpression* arg = call->Arguments()[i];
                const sem::Parameter* param = callee->Parameters()[i];
                auto* pointer = param->Type()->As<core::type::Pointer>();
                std::optional<AccessChain*> chain =
                    pointer != nullptr ? chains.Get(arg) : std::nullopt;
                if (!chain) {
                    args.Push(ctx.ctx.Clone(arg->Declaration()));
                    continue;
                }
                const AccessPath path = AbsolutePath(*clone_cursor->current_key, **chain);
                if (!IsTransformed(path.root.address_space)) {
                    args.Push(ctx.ctx.Clone(arg->Declaration()));
                    continue;
                }
                if (IsPrivateOrFunction(pointer->AddressSpace())) {
                    const Expression* root = BuildRootExpr(**chain, /* deref */ false);
                    if (!(*chain)->root.variable->Is<sem::Parameter>()) {
                        root = b.Unary(Src(), core::UnaryOp::kAddressOf, root);
                    }
                    args.Push(root);
                }
                if (Type index_array = IndexArrayType(path)) {
                    Vector<const Expression*, 8> indices;
                    if (auto* root_param = kest::As<sem::Parameter>((*chain)->root.variable)) {
                        std::optional<AccessPath> incoming =
                            clone_cursor->current_key->paths.Get(root_param);
                        const ParamReplacement* replacement = ReplacementOf(root_param);
                        if (incoming && replacement != nullptr) {
                            const size_t count = NumIndexSteps(*incoming);
                            for (size_t j = 0; j < count; j++) {
                                indices.Push(
                                    b.IndexAccessor(Src(), Name(replacement->index_array),
                                                    b.Literal(Src(), static_cast<uint32_t>(j),
                                                              IntLiteralExpression::Suffix::kU)));
                            }
                        }
                    }
                    for (const sem::ValueExpression* index : (*chain)->dynamic_indices) {
                        indices.Push(BuildIndexExpr(index, /* cast_to_u32 */ true));
                    }
                    args.Push(b.Call(Src(), index_array.expr, std::move(indices)));
                }
                // A storage, uniform or workgroup argument without indices contributes nothing:
                // the variant has dropped its parameter.
            }
            return b.Call(Src(), Name(*target), std::move(args));
        });
    }

    /// Registers the rebuilding of every access through a replaced parameter as an access that
    /// starts at the root of the callers' path.
    void TransformAccessChainExpressions() {
        ctx.ctx.ReplaceAll([this](const Expression* expr) -> const Expression* {
            if (clone_cursor == nullptr || clone_cursor->current_variant == nullptr) {
                return nullptr;
            }
            // A variant without pointer parameters to replace and without hoisted indices keeps
            // every expression: most functions, so they skip the lookups.
            if (clone_cursor->current_key->paths.IsEmpty() &&
                clone_cursor->current_fn->hoisted_indices.IsEmpty()) {
                return nullptr;
            }
            auto* value = kest::As<sem::ValueExpression>(sem.Get(expr));
            if (value == nullptr) {
                return nullptr;
            }
            if (std::optional<Symbol> hoisted =
                    clone_cursor->current_fn->hoisted_indices.Get(value)) {
                return Name(*hoisted);
            }
            std::optional<AccessChain*> chain = chains.Get(value);
            if (!chain) {
                return nullptr;
            }
            auto* param = kest::As<sem::Parameter>((*chain)->root.variable);
            if (param == nullptr) {
                return nullptr;
            }
            std::optional<AccessPath> incoming = clone_cursor->current_key->paths.Get(param);
            if (!incoming) {
                return nullptr;
            }
            const ParamReplacement* replacement = ReplacementOf(param);
            const Symbol index_array = replacement != nullptr ? replacement->index_array : Symbol{};
            const Expression* result = BuildRootExpr(*incoming, /* deref */ true);
            for (const AccessStep& step : incoming->steps) {
                result = BuildStepExpr(result, step, [&](size_t k) -> const Expression* {
                    return b.IndexAccessor(Src(), Name(index_array),
                                           b.Literal(Src(), static_cast<int64_t>(k),
                                                     IntLiteralExpression::Suffix::kNone));
                });
                if (result == nullptr) {
                    return nullptr;
                }
            }
            const AccessChain& own = **chain;
            for (const AccessStep& step : own.steps) {
                result = BuildStepExpr(result, step, [&](size_t k) -> const Expression* {
                    return BuildIndexExpr(own.dynamic_indices[k], /* cast_to_u32 */ false);
                });
                if (result == nullptr) {
                    return nullptr;
                }
            }
            if (value->Type()->Is<core::type::Pointer>()) {
                result = b.Unary(Src(), core::UnaryOp::kAddressOf, result);
            }
            return result;
        });
    }

    const Program& src;
    ProgramBuilder b;
    program::CloneContext ctx;
    const PointerOptions& opts;
    const sem::Info& sem;
    Hashmap<const sem::Function*, FnInfo*, 8> fn_infos;
    Hashmap<AccessPath, Symbol, 8> index_array_aliases;
    Hashmap<const sem::Expression*, AccessChain*, 32> chains;
    BlockAllocator<FnInfo> fn_info_arena;
    BlockAllocator<AccessChain> chain_arena;
    HoistToDeclBefore hoist;
    Hashmap<std::string, Symbol, 8> unique_names;
    CloneCursor* clone_cursor = nullptr;
    /// The expressions of each function's body.
    Hashmap<const sem::Function*, uint64_t, 8> expression_counts;
    /// The function whose entry in `expression_counts` is `counted`, while they are counted.
    const sem::Function* counted_function = nullptr;
    uint64_t* counted = nullptr;
    /// What the variants planned so far copy beyond the first of each function, against one
    /// budget of the module.
    struct CopyCount {
        /// Made once the module's expressions are counted.
        std::optional<core::UnfoldingBudget> budget;
        /// The name of the parts counted, after the limit in the refusal, and what the refusal
        /// says of them.
        std::string parts;
        std::string note;
        /// What the variants made for the paths of each root call copy, held as AddParts holds
        /// it: whether the refused one passes the budget alone.
        Hashmap<const sem::Call*, uint64_t, 4> by_root_call;
    };
    // Each new set of access paths along which a function is called makes a variant. A call
    // whose paths are its own (its origin) asks for it, and for the first variant of each
    // function that it reaches along them: those copies grow with the module's calls times the
    // functions they reach, against a wide budget. The other variants are made because a
    // function already copied for those paths passes them on along several: calls that pass on
    // pointers to each member of what they receive make exponentially many, against a narrow
    // budget. The planning stops past either.
    CopyCount every_copy;
    CopyCount of_copies;
    /// For each origin, the functions of which a variant was made along its paths.
    Hashset<std::pair<const sem::Call*, const sem::Function*>, 8> reached;
    /// The root call of the variant that passed a budget, and the count that passed it; null
    /// until then.
    const sem::Call* refused_call = nullptr;
    CopyCount* refused_count = nullptr;
};

DirectVariableAccess::DirectVariableAccess() = default;
DirectVariableAccess::~DirectVariableAccess() = default;

Transform::ApplyResult DirectVariableAccess::Apply(const Program& src,
                                                   const DataMap& inputs,
                                                   DataMap&) const {
    if (!src.IsValid()) {
        // Nothing can be planned without the resolver's view; the program stays as it is.
        return std::nullopt;
    }
    // Only a module that takes pointers of any kind as parameters has something to do; the others
    // skip the preparation of a copy.
    if (!src.Sem().Module()->Extensions().Contains(
            wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
        return std::nullopt;
    }
    PointerOptions options;
    if (const Config* config = inputs.Get<Config>()) {
        options = config->options;
    }
    State state(src, options);
    return state.Run();
}

}  // namespace kest::ast::transform
