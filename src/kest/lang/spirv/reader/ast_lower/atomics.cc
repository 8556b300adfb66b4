// Atomics: stub calls to atomic builtins, the atomic forms of the types they reach (with forks of
// shared structures), and atomicLoad and atomicStore for plain uses of that memory.

#include "kest/lang/spirv/reader/ast_lower/atomics.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::reader {

// Turns calls of stub functions into calls of atomic builtins and makes the memory they reach
// atomic, giving a new program. Apply looks for a stub and, if it finds one, hands the program to
// State, which registers its edits on a clone context and then clones. Stub calls are handled
// first, because they supply the expressions from which Propagate walks back to variables, noting
// the structure members it passes. Those records, atomic_variables and forked_structs, then decide
// which types are rewritten and which plain loads and stores become atomicLoad and atomicStore.
Atomics::Stub::Stub(ast::NodeGeneration pid, ast::NodeID nid, wgsl::BuiltinFn fn)
    : Base(pid, nid, kest::VectorRef<const ast::IdentifierExpression*>{}), builtin(fn) {}

// The destination builder makes the new node, so the builtin is all that has to be carried over.
// StubOf can then find the attribute in a cloned program too.
const Atomics::Stub* Atomics::Stub::Clone(ast::CloneContext& ctx) const {
    return ctx.dst->create<Stub>(builtin);
}

// Text for printed WGSL, such as @internal(spirv-atomic atomicAdd). StubOf goes by the attribute's
// class, so finding a stub does not depend on this string.
std::string Atomics::Stub::InternalName() const {
    return std::string("spirv-atomic ") + wgsl::ToString(builtin);
}

Atomics::Atomics() = default;
Atomics::~Atomics() = default;

struct Atomics::State {
    /// A copy of a structure whose listed members are atomic, for the users that need it.
    struct Fork {
        // Stays invalid until ForkStructure names the fork, which is how that method recognises a
        // new entry.
        Symbol name;
        std::unordered_set<uint32_t> atomic_members;
    };

    const Program& src;
    ProgramBuilder b;
    // Declared after src and b because its initializer uses both. The source symbols are copied up
    // front, so a name made later with New cannot take one the program already uses.
    program::CloneContext ctx{&b, &src, /* auto_clone_symbols */ true};
    std::unordered_map<const sem::Struct*, Fork> forked_structs;
    std::unordered_set<const sem::Variable*> atomic_variables;
    // A worklist and a set in one: Propagate appends while it reads, and a repeated expression is
    // dropped, so paths that meet are walked once and the loop ends.
    kest::UniqueVector<const sem::ValueExpression*, 8> atomic_expressions;

    explicit State(const Program& program) : src(program) {}

    /// Whether `function` is a stub, and the builtin it stands for.
    static const Stub* StubOf(const ast::Function* function) {
        for (const ast::Attribute* attribute : function->attributes) {
            if (auto* stub = attribute->As<Stub>()) {
                return stub;
            }
        }
        return nullptr;
    }

    // Returns no program when there is no stub. Otherwise the order matters: ReplaceStubCall seeds
    // the worklist, Propagate must finish before forked_structs is tested and before loads and
    // stores are chosen, and Clone comes last because it carries out the registered edits.
    ApplyResult Run() {
        bool made_atomic = false;
        for (const ast::Function* function : src.AST()->functions) {
            const Stub* stub = StubOf(function);
            if (stub == nullptr) {
                continue;
            }
            // Set even for a stub that nothing calls, because its declaration still has to be
            // removed.
            made_atomic = true;
            if (const sem::Function* sem_function = src.Sem().Get(function)) {
                for (const sem::Call* call : sem_function->CallSites()) {
                    ReplaceStubCall(stub->builtin, call);
                }
            }
            ctx.ctx.Remove(src.AST()->global_declarations, function);
        }
        if (!made_atomic) {
            return std::nullopt;
        }
        Propagate();
        if (!forked_structs.empty()) {
            // The original structure stays, since variables that no atomic reaches still use it:
            // with buf atomic and other plain, both Buf_atomic and Buf are declared. Returning
            // null means no replacement, so the original is cloned as usual. The callback runs
            // during Clone below, when the member sets are complete.
            ctx.ctx.ReplaceAll([&](const ast::Struct* structure) -> const ast::Struct* {
                auto* sem_struct = src.Sem().Get(structure);
                auto it = sem_struct ? forked_structs.find(sem_struct) : forked_structs.end();
                if (it != forked_structs.end()) {
                    b.AST()->AddTypeDecl(MakeFork(sem_struct, it->second));
                }
                return nullptr;
            });
        }
        ReplaceLoadsAndStores();
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    // Rewrites one call, for example stub_atomicAdd(w, 1u) into atomicAdd(&(w), 1u), and queues
    // its location for Propagate. The arguments keep their order, so the stub's must already match
    // the builtin's: for a compare-exchange, the location, the value to compare with, then the new
    // value.
    void ReplaceStubCall(wgsl::BuiltinFn builtin, const sem::Call* call) {
        const ast::CallExpression* declaration = call->Declaration();
        // Copied before any other edit is registered, so the location itself is not loaded.
        kest::Vector<const ast::Expression*, 4> args;
        for (const ast::Expression* arg : declaration->args) {
            args.Push(ctx.ctx.Clone(arg));
        }
        if (args.IsEmpty()) {
            KEST_ICE << "KEST_ASSERT(i < Length())";
            return;
        }
        // The stub takes the location by value, which lets the program resolve while the memory is
        // still plain; the builtin needs a pointer to it.
        args[0] = b.Unary(Source{}, core::UnaryOp::kAddressOf, args[0]);
        if (builtin == wgsl::BuiltinFn::kAtomicCompareExchangeWeak) {
            // The builtin gives a structure; the stub stood for its old value.
            const Symbol old_value = b.Symbols().New("old_value");
            const ast::Expression* exchange = b.MemberAccessor(
                Source{},
                b.Call(Source{}, b.Expr(b.Ident(Source{}, "atomicCompareExchangeWeak")), args),
                b.Ident(Source{}, "old_value"));
            const sem::Statement* statement = call->Stmt();
            const sem::BlockStatement* block =
                statement ? statement->FindFirstParent<sem::BlockStatement>() : nullptr;
            // Without an enclosing block there is no statement list to put the let into.
            if (block == nullptr) {
                KEST_ICE << "an atomic compare-exchange outside a block";
                return;
            }
            // The let goes directly before the statement that holds the call, so the exchange has
            // run by the time its old value is named there. New keeps the names apart: a second
            // exchange gets old_value_1.
            ctx.ctx.InsertBefore(block->Declaration()->As<ast::BlockStatement>()->statements,
                                 statement->Declaration(),
                                 b.Decl(b.Let(Source{}, old_value, exchange)));
            ctx.ctx.Replace(declaration, b.Expr(b.Ident(old_value)));
        } else {
            ctx.ctx.Replace(
                declaration,
                b.Call(Source{}, b.Expr(b.Ident(Source{}, wgsl::ToString(builtin))), args));
        }
        // Queues the source program's expression, not the copy in args, because Propagate works on
        // semantic nodes of the source.
        if (!call->Arguments().IsEmpty()) {
            atomic_expressions.Add(call->Arguments()[0]);
        }
    }

    /// Makes atomic every variable, member and element through which the stub calls' locations
    /// are reached.
    void Propagate() {
        // Indexed, because the list grows inside the loop. For buf.data[1u], the index adds
        // buf.data, that access records member 2 of Buf and adds buf, and buf marks the variable.
        for (size_t i = 0; i < atomic_expressions.Length(); i++) {
            const sem::ValueExpression* expr = atomic_expressions[i];
            // A load stands for the value; the location to follow is the reference it reads.
            if (auto* load = expr->As<sem::Load>()) {
                expr = load->Reference();
            }
            if (expr == nullptr) {
                continue;
            }
            if (auto* user = expr->As<sem::VariableUser>()) {
                MarkVariable(user->Variable());
                continue;
            }
            if (auto* access = expr->As<sem::StructMemberAccess>()) {
                auto* owner = access->Member()->Struct()->As<sem::Struct>();
                if (owner != nullptr) {
                    // Recorded per structure type, not per variable, so two variables of type Buf
                    // that atomics reach share one fork holding the union of their atomic members.
                    ForkStructure(owner).atomic_members.insert(access->Member()->Index());
                }
            }
            if (const sem::ValueExpression* next = Through(expr)) {
                atomic_expressions.Add(next);
            }
        }
    }

    /// The expression that `expr` reaches its location through: the reference a load reads, the
    /// object of a member access or an index, the operand of `&` or `*`; null at anything else.
    const sem::ValueExpression* Through(const sem::ValueExpression* expr) const {
        // Propagate strips a load before it calls this, but the walk in ReferencesAtomicLocation
        // may still meet one.
        if (auto* load = expr->As<sem::Load>()) {
            return load->Reference();
        }
        if (auto* access = expr->As<sem::StructMemberAccess>()) {
            return access->Object();
        }
        if (auto* index = expr->As<sem::IndexAccessorExpression>()) {
            return index->Object();
        }
        if (auto* unary = expr->Declaration()->As<ast::UnaryOpExpression>()) {
            return src.Sem().Get<sem::ValueExpression>(unary->expr);
        }
        return nullptr;
    }

    // Gives the variable's written type its atomic form and queues its initializer. A variable
    // without a written type has nothing to replace: its type is inferred again from the
    // initializer when the new program is resolved.
    void MarkVariable(const sem::Variable* variable) {
        if (variable == nullptr) {
            return;
        }
        const ast::Variable* declaration = variable->Declaration();
        // The insertion fails for a variable already marked, so one reached by several atomic
        // calls has its type replaced once.
        if (declaration->type && atomic_variables.insert(variable).second) {
            const ast::Type atomic_type = AtomicTypeFor(variable->Type());
            if (atomic_type) {
                ctx.ctx.Replace(declaration->type.expr, atomic_type.expr);
            }
        }
        // A pointer initialised with a variable's address passes the marking on to it.
        if (const sem::ValueExpression* initializer = variable->Initializer()) {
            atomic_expressions.Add(initializer);
        }
    }

    // Finds or creates the entry for a structure, naming the fork of Buf as Buf_atomic. The name
    // exists before the fork is built, so types can refer to it during propagation. The returned
    // reference survives later insertions, since an unordered_map does not move its elements when
    // it grows.
    Fork& ForkStructure(const sem::Struct* structure) {
        Fork& fork = forked_structs[structure];
        if (!fork.name.IsValid()) {
            fork.name = b.Symbols().New(std::string(structure->Name().NameView()) + "_atomic");
        }
        return fork;
    }

    // Called while the program is being cloned. For Buf with atomic_members {1, 2}, plain is
    // cloned as it is, and counter and data get atomic types. The set holds member indices, so the
    // loop counter has to follow declaration order.
    const ast::Struct* MakeFork(const sem::Struct* structure, const Fork& fork) {
        const ast::Struct* declaration = structure->Declaration();
        kest::Vector<const ast::StructMember*, 8> members;
        for (size_t i = 0; i < declaration->members.Length(); i++) {
            const ast::StructMember* member = declaration->members[i];
            if (fork.atomic_members.count(static_cast<uint32_t>(i)) == 0) {
                members.Push(ctx.ctx.Clone(member));
                continue;
            }
            auto* sem_member = src.Sem().Get(member);
            kest::Vector<const ast::Attribute*, 4> attributes;
            // Attributes such as an explicit offset are carried over, so an atomic member keeps
            // its place in the layout.
            for (const ast::Attribute* attribute : member->attributes) {
                attributes.Push(ctx.ctx.Clone(attribute));
            }
            members.Push(b.Member(Source{}, ctx.ctx.Clone(member->name),
                                  AtomicTypeFor(sem_member ? sem_member->Type() : nullptr),
                                  attributes));
        }
        return b.Struct(Source{}, b.Ident(fork.name), members);
    }

    // Rebuilds a type from its semantic form with the integers inside made atomic: array<u32>
    // becomes array<atomic<u32>>, and an alias such as RTArr is not kept. A structure gives just
    // its fork's name; MakeFork decides which of its members change. A type with no atomic form
    // here is an internal error.
    ast::Type AtomicTypeFor(const core::type::Type* type) {
        if (type == nullptr) {
            KEST_ICE << "unhandled type: <null>";
            return {};
        }
        if (type->IsAnyOf<core::type::I32, core::type::U32>()) {
            return b.ty.atomic(ast::transform::Transform::CreateASTTypeFor(ctx, type));
        }
        if (auto* structure = type->As<sem::Struct>()) {
            return b.ty(ForkStructure(structure).name);
        }
        if (auto* array = type->As<core::type::Array>()) {
            const ast::Type element = AtomicTypeFor(array->ElementType());
            if (array->Count()->Is<core::type::RuntimeArrayCount>()) {
                return b.ty.array(Source{}, element);
            }
            if (auto count = array->ConstantCount()) {
                return b.ty.array(Source{}, element, *count);
            }
            // The problem is reported as a diagnostic, and the length of 1 below serves only to
            // give the caller a complete type.
            b.Diagnostics().AddError(diag::System::Transform,
                                     "the Atomics transform does not currently support array "
                                     "counts that use override values");
            return b.ty.array(Source{}, element, 1u);
        }
        if (auto* pointer = type->As<core::type::Pointer>()) {
            return b.ty.ptr(Source{}, pointer->AddressSpace(), AtomicTypeFor(pointer->StoreType()),
                            pointer->Access());
        }
        // WGSL has no way to write a reference type, so the declared type is that of the memory
        // behind it.
        if (auto* reference = type->As<core::type::Reference>()) {
            return AtomicTypeFor(reference->StoreType());
        }
        KEST_ICE << "unhandled type: " << type->FriendlyName();
        return {};
    }

    // Tells whether a plain access has to become an atomic one; valid only once Propagate has
    // finished. With member 1 of Buf as the only atomic member, buf.counter passes and buf.data[x]
    // fails at member 2. For an unmarked variable, other.counter fails at the root, although its
    // type has a fork.
    bool ReferencesAtomicLocation(const sem::ValueExpression* expr) const {
        if (expr == nullptr || !expr->Type()->Is<core::type::Reference>()) {
            return false;
        }
        const sem::Variable* root = expr->RootIdentifier();
        if (root == nullptr || atomic_variables.count(root) == 0) {
            return false;
        }
        // A plain member of a forked structure keeps its plain type, and so does everything
        // reached through it: an element of a plain array beside an atomic counter, or an atomic
        // member of a structure held in a plain member. So every member access between the
        // variable and the location must be one of an atomic member.
        for (const sem::ValueExpression* link = expr; link != nullptr; link = Through(link)) {
            if (auto* access = link->As<sem::StructMemberAccess>()) {
                auto* owner = access->Member()->Struct()->As<sem::Struct>();
                auto it = owner ? forked_structs.find(owner) : forked_structs.end();
                // A structure without a fork has no member set to compare with, so it does not end
                // the walk.
                if (it != forked_structs.end() &&
                    it->second.atomic_members.count(access->Member()->Index()) == 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // Goes through the source program's nodes and only registers replacements, so the semantic
    // information it reads stays unchanged throughout.
    void ReplaceLoadsAndStores() {
        for (const ast::Node* node : src.ASTNodes().Objects()) {
            if (auto* load =
                    ast::transform::ExactlyAs<sem::Load>(src.Sem().Get<CastableBase>(node))) {
                const sem::ValueExpression* reference = load->Reference();
                if (!ReferencesAtomicLocation(reference)) {
                    continue;
                }
                const ast::Expression* expr = reference->Declaration();
                // Runs during Clone. The replacement is registered on expr itself, so an ordinary
                // clone of expr in here would call this function again without end.
                ctx.ctx.Replace(expr, [this, expr]() -> const ast::Expression* {
                    return b.Call(Source{}, b.Expr(b.Ident(Source{}, "atomicLoad")),
                                  b.Unary(Source{}, core::UnaryOp::kAddressOf,
                                          ctx.ctx.CloneWithoutReplacement(expr)));
                });
            } else if (auto* assign = ast::transform::ExactlyAs<ast::AssignmentStatement>(node)) {
                if (!ReferencesAtomicLocation(
                        src.Sem().Get<sem::ValueExpression>(assign->lhs.Get()))) {
                    continue;
                }
                // The target is written, not read, so it is no load and the case above does not
                // cover it. The whole statement is replaced because atomicStore returns nothing
                // and has to stand as a call statement.
                ctx.ctx.Replace(assign, [this, assign]() -> const ast::Statement* {
                    return b.CallStmt(
                        Source{},
                        b.Call(Source{}, b.Expr(b.Ident(Source{}, "atomicStore")),
                               b.Unary(Source{}, core::UnaryOp::kAddressOf,
                                       ctx.ctx.CloneWithoutReplacement(assign->lhs.Get())),
                               ctx.ctx.CloneWithoutReplacement(assign->rhs)));
                });
            }
        }
    }
};

// The search stops at the first stub; Run then goes through the functions again and handles each
// one. No result means that the program is unchanged.
ast::transform::Transform::ApplyResult Atomics::Apply(const Program& program,
                                                      const ast::transform::DataMap&,
                                                      ast::transform::DataMap&) const {
    // Most modules have no atomics: they are left as they are without a copy, since a clone
    // context copies every symbol of the program when it is made.
    bool any_stub = false;
    for (const ast::Function* function : program.AST()->functions) {
        if (State::StubOf(function) != nullptr) {
            any_stub = true;
            break;
        }
    }
    if (!any_stub) {
        return std::nullopt;
    }
    return State(program).Run();
}

}  // namespace kest::spirv::reader
