// ZeroInitWorkgroupMemory: the statements that zero each variable, grouped by how many values
// they zero, and spread over the invocations by the local invocation index.

#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/ast/transform/builtin_value_of.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::ast::transform {

namespace {

/// How the index of one array dimension follows from an iteration number: the number modulo
/// `modulus`, divided by `divisor`.
struct IndexDerivation {
    // The index is always taken as (iteration % modulus) / divisor. In array<array<f32, 4>, 8> the
    // outer dimension has modulus 32 and divisor 4, the inner one 4 and 1, so iteration 13 gives
    // 13 / 4 = 3 and 13 % 4 = 1, the element [3][1].
    uint32_t modulus = 1;
    uint32_t divisor = 1;

    // Equality and hash cover both fields, since derivations are deduplicated in
    // IndexDerivationList and are the keys of derivation_names. A field added here must enter the
    // hash too.
    bool operator==(const IndexDerivation&) const = default;
    uint64_t HashCode() const { return Hash(modulus, divisor); }
};

/// Distinct derivations in order of first insertion.
using IndexDerivationList = UniqueVector<IndexDerivation, 4>;

}  // namespace

/// The zeroing of one compute entry point.
struct ZeroInitWorkgroupMemory::State {
    /// A part of the access to the value being zeroed, as an array builder hands it back to the
    /// level below.
    struct Expression {
        /// Null when building failed.
        const ast::Expression* expr = nullptr;
        /// How many values the finished statement zeroes over all iterations.
        uint32_t iteration_count = 0;
        // One entry for each array dimension on the path, outermost first. An array builder adds
        // its own only after the builder outside it has returned.
        IndexDerivationList derivations;
    };

    // One store, the number of iterations it must run for, and the indices that have to be
    // declared ahead of it in the same block.
    struct ZeroingStatement {
        const Statement* statement = nullptr;
        uint32_t iteration_count = 0;
        IndexDerivationList derivations;
    };

    /// Given how many values are zeroed, the access to one of them.
    using ExpressionBuilder = std::function<Expression(uint32_t count)>;

    /// `counts`, which counted the stores of every entry point, serves each one's walk.
    State(program::CloneContext& context,
          ShorthandBuilder& shorthand,
          core::ZeroingStoreCount& counts)
        : ctx(context), b(*context.dst), sb(shorthand), zeroing(counts) {}

    /// Zeroes `globals`, the workgroup variables that `fn` reaches, in their order.
    void Run(const Function* fn, VectorRef<const sem::GlobalVariable*> globals) {
        const WorkgroupAttribute* workgroup = nullptr;
        for (const Attribute* attribute : fn->attributes) {
            if (auto* found = attribute->As<WorkgroupAttribute>()) {
                workgroup = found;
            }
        }
        if (workgroup == nullptr) {
            return;
        }
        // Must come before the grouping below, which picks a loop, an `if` or a plain block by
        // comparing each count with the workgroup size.
        CalculateWorkgroupSize(workgroup);

        for (const sem::GlobalVariable* global : globals) {
            const Symbol name = ctx.ctx.Clone(global->Declaration()->name->symbol);
            // The outermost link of every access chain. By the time a count arrives here it has
            // been multiplied by the length of each array on the path, so it is the total that the
            // finished statement reports.
            auto variable = [this, name](uint32_t count) {
                return Expression{sb.Id(name), count, {}};
            };
            // Nothing has been inserted into the entry point yet, so returning here drops the
            // statements built so far and leaves only the diagnostic in the builder.
            if (!BuildZeroingStatements(global->Type()->UnwrapRef(), variable)) {
                return;
            }
        }
        // An entry point that reaches no workgroup variable leaves before it could gain an index
        // parameter or a barrier.
        if (zeroing_statements.IsEmpty()) {
            return;
        }

        const std::function<const ast::Expression*()> local_index = LocalInvocationIndex(fn);

        // Statements of one count share one loop, `if` or block, in ascending count.
        std::map<uint32_t, Vector<const ZeroingStatement*, 4>> groups;
        // The groups hold pointers into zeroing_statements, so nothing may be pushed to that
        // vector from here on.
        for (const ZeroingStatement& statement : zeroing_statements) {
            groups[statement.iteration_count].Push(&statement);
        }
        for (const auto& group : groups) {
            const uint32_t count = group.first;
            const Vector<const ZeroingStatement*, 4>& statements = group.second;
            IndexDerivationList derivations;
            // The union lets statements of one group share a `let`: two variables of type
            // array<f32, 64> are both indexed by the same name, declared once in their block.
            for (const ZeroingStatement* statement : statements) {
                for (const IndexDerivation& derivation : statement->derivations) {
                    derivations.Add(derivation);
                }
            }
            // Takes a maker of the iteration number and not a finished expression, so that every
            // `let` gets an expression node of its own.
            auto body = [&](const std::function<const ast::Expression*()>& iteration) {
                Vector<const Statement*, 8> list = DeclareIndexLets(count, derivations, iteration);
                for (const ZeroingStatement* statement : statements) {
                    list.Push(statement->statement);
                }
                return sb.Block(std::move(list));
            };
            const Statement* zeroing = nullptr;
            // Each invocation starts at its own index and steps by the workgroup size, so no two
            // of them zero the same value. With 256 values and 64 invocations, invocation 5 takes
            // 5, 69, 133 and 197. A size of 0 means it is not known here, and the loop is then the
            // one form that is right for every size, even for a single value.
            if (constant_workgroup_size == 0 || count > constant_workgroup_size) {
                const Symbol idx = b.Symbols().New("idx");
                const ast::Expression* step = constant_workgroup_size != 0
                                                  ? sb.U32(constant_workgroup_size)
                                                  : workgroup_size_builder();
                zeroing = b.For(b.CurrentSource(), sb.Var(idx, sb.TypeName("u32"), local_index()),
                                sb.Lt(sb.Id(idx), sb.U32(count)),
                                sb.Assign(sb.Id(idx), sb.Add(sb.Id(idx), step)),
                                body([&] { return sb.Id(idx); }));
            } else if (count < constant_workgroup_size) {
                // Fewer values than invocations: those whose index is at or past the count do
                // nothing, which also keeps the array indices in range.
                zeroing = sb.If(sb.Lt(local_index(), sb.U32(count)), body(local_index));
            } else {
                // Exactly one value for each invocation, so no condition is needed. A single value
                // in a workgroup of one ends up here as well.
                zeroing = body(local_index);
            }
            // Successive insertions at the front keep the order of the calls, so the groups stay
            // in ascending count and all precede the original statements.
            ctx.ctx.InsertFront(fn->body->statements, zeroing);
        }
        // Inserted last, so it follows all the zeroing. Invocations zero values that others will
        // read, and without the barrier one of them could go on to its own statements before the
        // rest have finished.
        ctx.ctx.InsertFront(fn->body->statements,
                            sb.CallStatement(sb.Call(wgsl::BuiltinFn::kWorkgroupBarrier)));
    }

    /// The maker of the entry point's local invocation index: an input that has it, or a new
    /// parameter appended to the entry point.
    std::function<const ast::Expression*()> LocalInvocationIndex(const Function* fn) {
        std::function<const ast::Expression*()> index;
        for (const Parameter* param : fn->params) {
            const Symbol name = ctx.ctx.Clone(param->name->symbol);
            if (BuiltinValueOf(*ctx.src, param->attributes) ==
                core::BuiltinValue::kLocalInvocationIndex) {
                // A parameter that is the builtin itself wins at once, even when a structure
                // member was already found.
                return [this, name] { return sb.Id(name); };
            }
            auto* structure = ctx.src->TypeOf(param)->As<core::type::Struct>();
            // Only the first structure with the builtin is remembered. The loop still runs on, to
            // look for a direct parameter.
            if (structure == nullptr || index) {
                continue;
            }
            for (const core::type::StructMember* member : structure->Members()) {
                if (member->Attributes().builtin == core::BuiltinValue::kLocalInvocationIndex) {
                    const Symbol member_name = ctx.ctx.Clone(member->Name());
                    index = [this, name, member_name] {
                        return sb.Member(sb.Id(name), member_name);
                    };
                    break;
                }
            }
        }
        if (index) {
            return index;
        }
        // The symbol is made unique within the module, so a second entry point gets a name such as
        // local_invocation_index_1, and no existing name is shadowed.
        const Symbol name = b.Symbols().New("local_invocation_index");
        ctx.ctx.InsertBack(fn->params,
                           b.create<Parameter>(
                               b.CurrentSource(), b.Ident(name), sb.TypeName("u32"),
                               Vector<const Attribute*, 1>{b.Builtin(
                                   b.CurrentSource(), core::BuiltinValue::kLocalInvocationIndex)}));
        return [this, name] { return sb.Id(name); };
    }

    void CalculateWorkgroupSize(const WorkgroupAttribute* attribute) {
        // Constant dimensions are multiplied together here, while the others are chained into
        // workgroup_size_builder. For @workgroup_size(x, 4, z) with i32 overrides, the constant is
        // 4 and the final expression is (u32(x) * u32(z)) * 4u.
        constant_workgroup_size = 1;
        workgroup_size_builder = nullptr;
        for (const ast::Expression* dimension : {attribute->x, attribute->y, attribute->z}) {
            // An omitted y or z dimension counts as 1.
            if (dimension == nullptr) {
                continue;
            }
            const sem::ValueExpression* value = ctx.src->Sem().Get(dimension);
            if (value != nullptr && value->ConstantValue() != nullptr) {
                constant_workgroup_size *=
                    static_cast<uint32_t>(value->ConstantValue()->ValueAs<int64_t>());
                continue;
            }
            // The loop variable is a u32 and WGSL does not mix integer types in arithmetic, so an
            // i32 dimension needs an explicit conversion.
            const bool is_i32 =
                value != nullptr && value->Type()->UnwrapRef()->Is<core::type::I32>();
            // The maker built so far is moved into the new one, which calls it first; factors
            // therefore appear in the order of the dimensions. Every call clones the dimension
            // anew, so each loop has its own step expression.
            workgroup_size_builder = [this, dimension, is_i32,
                                      previous = std::move(workgroup_size_builder)] {
                const ast::Expression* size = ctx.ctx.Clone(dimension);
                if (is_i32) {
                    size = sb.Call("u32", size);
                }
                return previous ? sb.Mul(previous(), size) : size;
            };
        }
        if (workgroup_size_builder) {
            if (constant_workgroup_size != 1) {
                workgroup_size_builder = [this, constant = constant_workgroup_size,
                                          overridable = std::move(workgroup_size_builder)] {
                    return sb.Mul(overridable(), sb.U32(constant));
                };
            }
            // Cleared only after the constant factor has been captured above. From here 0 tells
            // Run to use the builder.
            constant_workgroup_size = 0;
        }
    }

    /// Whether one assignment of the zero value can zero a value of `type`.
    bool IsZeroableByAssignment(const core::type::Type* type) {
        // Asks the same counter that Apply used for the budget, so the statements made agree with
        // the stores that were counted.
        return zeroing.ZeroableInOneStore(type);
    }

    /// Appends the statements that zero a value of `type` reached through `access`; false after
    /// an error.
    bool BuildZeroingStatements(const core::type::Type* type, const ExpressionBuilder& access) {
        if (IsZeroableByAssignment(type)) {
            // A chain is started with a count of 1, for the single value stored, and each array on
            // the way out to the variable multiplies it by its length.
            Expression target = access(1);
            if (target.expr == nullptr) {
                return false;
            }
            zeroing_statements.Push(ZeroingStatement{
                sb.Assign(target.expr, sb.Call(Transform::CreateASTTypeFor(ctx, type))),
                target.iteration_count, std::move(target.derivations)});
            return true;
        }
        // Atomics cannot be assigned in WGSL, so their zero goes through atomicStore, as a value
        // of the type inside the atomic.
        if (auto* atomic = type->As<core::type::Atomic>()) {
            const ast::Expression* zero =
                sb.Call(Transform::CreateASTTypeFor(ctx, atomic->ElementType()));
            Expression target = access(1);
            if (target.expr == nullptr) {
                return false;
            }
            zeroing_statements.Push(
                ZeroingStatement{sb.CallStatement(sb.Call(wgsl::BuiltinFn::kAtomicStore,
                                                          sb.AddressOf(target.expr), zero)),
                                 target.iteration_count, std::move(target.derivations)});
            return true;
        }
        if (auto* structure = type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : structure->Members()) {
                const Symbol name = ctx.ctx.Clone(member->Name());
                // Holds `access` by reference, which is sound because the builder is used only
                // during the recursive call below and is never stored.
                auto member_access = [this, &access, name](uint32_t count) {
                    Expression object = access(count);
                    if (object.expr == nullptr) {
                        return Expression{};
                    }
                    return Expression{sb.Member(object.expr, name), object.iteration_count,
                                      std::move(object.derivations)};
                };
                // Each member gets statements of its own, possibly with different counts. For
                // array<Element, 4>, where Element has a: array<u32, 3> and b: u32, the stores to
                // `a` run 12 times and those to `b` 4 times.
                if (!BuildZeroingStatements(member->Type(), member_access)) {
                    return false;
                }
            }
            return true;
        }
        if (auto* array = type->As<core::type::Array>()) {
            auto element_access = [this, &access, array](uint32_t count) {
                std::optional<uint32_t> length = array->ConstantCount();
                if (!length || !array->Count()->Is<core::type::ConstantArrayCount>()) {
                    b.Diagnostics().AddError(diag::System::Transform,
                                             "array size is an override-expression, when expected "
                                             "a constant-expression.\nWas the SubstituteOverride "
                                             "transform run?");
                    return Expression{};
                }
                // `count` is the number of values zeroed within one element, and the product is
                // that number for this whole array. In array<array<f32, 4>, 8> the inner array
                // gets 1 and makes {4, 1}; the outer one gets 4 and makes {32, 4}; the variable
                // then gets 32.
                const IndexDerivation derivation{count * *length, count};
                Expression object = access(derivation.modulus);
                if (object.expr == nullptr) {
                    return Expression{};
                }
                object.derivations.Add(derivation);
                const Symbol name =
                    derivation_names.GetOrCreate(derivation, [&] { return b.Symbols().New("i"); });
                return Expression{sb.Index(object.expr, sb.Id(name)), object.iteration_count,
                                  std::move(object.derivations)};
            };
            return BuildZeroingStatements(array->ElementType(), element_access);
        }
        KEST_UNREACHABLE << "could not zero workgroup type: " << type->FriendlyName();
        return false;
    }

    /// The `let`s of the array indices of one iteration, for a statement group of `count`
    /// values.
    Vector<const Statement*, 8> DeclareIndexLets(
        uint32_t count,
        const IndexDerivationList& derivations,
        const std::function<const ast::Expression*()>& iteration) {
        Vector<const Statement*, 8> lets;
        for (const IndexDerivation& derivation : derivations) {
            // An iteration number is below `count` in all three forms, so the modulo is left out
            // when it could not change the value, and so is a division by 1. With 32 values, {32,
            // 4} becomes index / 4u and {4, 1} becomes index % 4u.
            const ast::Expression* value = iteration();
            if (count > derivation.modulus) {
                value = sb.Mod(value, sb.U32(derivation.modulus));
            }
            if (derivation.divisor != 1) {
                value = sb.Div(value, sb.U32(derivation.divisor));
            }
            // The name is present because the array builder registers one for every derivation it
            // adds.
            std::optional<Symbol> name = derivation_names.Get(derivation);
            lets.Push(sb.Let(*name, sb.TypeName("u32"), value));
        }
        return lets;
    }

    program::CloneContext& ctx;
    ProgramBuilder& b;
    ShorthandBuilder& sb;
    /// The invocations of one workgroup, or 0 when an override sets a dimension.
    uint32_t constant_workgroup_size = 0;
    /// Makes the number of invocations when `constant_workgroup_size` is 0.
    std::function<const ast::Expression*()> workgroup_size_builder;
    // Filled for all the variables of one entry point before any grouping starts.
    Vector<ZeroingStatement, 8> zeroing_statements;
    Hashmap<IndexDerivation, Symbol, 8> derivation_names;
    /// Which types one assignment zeroes.
    core::ZeroingStoreCount& zeroing;
};

ZeroInitWorkgroupMemory::ZeroInitWorkgroupMemory() = default;
ZeroInitWorkgroupMemory::~ZeroInitWorkgroupMemory() = default;

Transform::ApplyResult ZeroInitWorkgroupMemory::Apply(const Program& src,
                                                      const DataMap&,
                                                      DataMap&) const {
    // Only declarations are looked at, so a module whose workgroup variables no entry point uses
    // is still copied, without any zeroing.
    bool has_workgroup_variable = false;
    for (const Variable* global : src.AST()->global_variables) {
        const sem::Variable* variable = src.Sem().Get(global);
        if (global->Is<Var>() && variable != nullptr &&
            variable->AddressSpace() == core::AddressSpace::kWorkgroup) {
            has_workgroup_variable = true;
            break;
        }
    }
    if (!has_workgroup_variable) {
        return std::nullopt;
    }

    // The stores of every entry point are counted before any is made, so that a module past its
    // budget costs no more than the count.
    core::UnfoldingBudget budget(core::kMaxZeroingStores, core::kZeroingStoresPerNode,
                                 src.ASTNodes().Count(), core::kSyntaxTreeNodes);
    core::ZeroingStoreCount zeroing(budget.Limit());
    // The workgroup variables among each list of transitive globals, in its order, picked out
    // once: entry points whose calls reach the same globals may share one list.
    using WorkgroupGlobals = Vector<const sem::GlobalVariable*, 4>;
    // Keyed by the address of the list, which belongs to the source program and stays put during
    // this call.
    Hashmap<const void*, WorkgroupGlobals, 8> workgroup_globals;
    const auto workgroup_of = [&](const sem::Function* sem_fn) -> const WorkgroupGlobals& {
        const auto& globals = sem_fn->TransitivelyReferencedGlobals();
        return workgroup_globals.GetOrCreate(&globals, [&] {
            WorkgroupGlobals workgroup;
            for (const sem::GlobalVariable* global : globals) {
                if (global->AddressSpace() == core::AddressSpace::kWorkgroup) {
                    workgroup.Push(global);
                }
            }
            return workgroup;
        });
    };
    for (const Function* fn : src.AST()->functions) {
        const sem::Function* sem_fn = src.Sem().Get(fn);
        if (fn->PipelineStage() != PipelineStage::kCompute || sem_fn == nullptr) {
            continue;
        }
        // A variable is charged once for each entry point that reaches it, because each one gets
        // its own copy of the stores.
        for (const sem::GlobalVariable* global : workgroup_of(sem_fn)) {
            const uint64_t stores = zeroing.Stores(global->Type()->UnwrapRef());
            if (!budget.Spend(stores)) {
                // The refusal is built in an empty builder, so the resulting program carries the
                // error and nothing of the module.
                ProgramBuilder refusal;
                const ast::Variable* declaration = global->Declaration();
                refusal.Diagnostics().AddError(
                    diag::System::Transform,
                    core::ZeroingRefusal(declaration->name->symbol.Name(),
                                         global->Type()->UnwrapRef()->FriendlyName(), budget,
                                         stores),
                    declaration->source);
                return wgsl::resolver::Resolve(refusal);
            }
        }
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ShorthandBuilder sb(b);
    for (const Function* fn : src.AST()->functions) {
        const sem::Function* sem_fn = src.Sem().Get(fn);
        if (fn->PipelineStage() == PipelineStage::kCompute && sem_fn != nullptr) {
            // A fresh State keeps statements, index names and workgroup size from leaking between
            // entry points, while the shared builder keeps new symbols distinct across them.
            State state(ctx, sb, zeroing);
            state.Run(fn, workgroup_of(sem_fn));
        }
    }
    // Comes after every Run, so that the insertions registered for the entry points take effect as
    // the module is copied.
    ctx.Clone();
    // Errors added while building, such as that for an override-sized array, reach the caller
    // through the resolved program.
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
