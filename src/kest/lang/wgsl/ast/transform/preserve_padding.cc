// PreservePadding: the padding test, the assignments to rewrite, and the helpers that assign a
// padded value part by part.

#include "kest/lang/wgsl/ast/transform/preserve_padding.h"

#include <cstdint>
#include <string>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

namespace {

/// The answers of the padding test for structures.
using PaddedStructs = Hashmap<const core::type::Struct*, bool, 8>;

/// The padding test, with the answers for structures kept in `structures`: structures that share
/// member types would otherwise be walked once per path to each member.
bool HasPaddingIn(const core::type::Type* type, PaddedStructs& structures) {
    if (auto* array = type->As<core::type::Array>()) {
        const core::type::Type* element = array->ElementType();
        // An element whose size is not a multiple of its alignment leaves a gap before the next
        // one. A vec3f has size 12 and alignment 16, so 12 % 16 is 12 and 4 bytes after each
        // element belong to no value. When the sizes fit, only a gap inside the element can make
        // the array padded.
        return element->Size() % element->Align() != 0 || HasPaddingIn(element, structures);
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        const core::type::Vector* column = matrix->ColumnType();
        // The columns of a matrix are laid out at their alignment: in mat3x3f a column is a vec3f
        // with alignment 16 and size 12, which leaves 4 bytes, while a column of mat2x2f has 8 and
        // 8, which leaves none.
        return column->Align() > column->Size() || HasPaddingIn(column, structures);
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        if (auto known = structures.Get(structure)) {
            return *known;
        }
        bool padded = false;
        uint32_t offset = 0;
        for (const core::type::StructMember* member : structure->Members()) {
            // `offset` is where the previous member ended, so a member that starts later has a gap
            // before it. For an f32 followed by a vec4f, `offset` is 4 and the second member
            // starts at 16. Adding up plain sizes is enough, because the loop stops at the first
            // gap.
            if (member->Offset() > offset || HasPaddingIn(member->Type(), structures)) {
                padded = true;
                break;
            }
            offset += member->Type()->Size();
        }
        // What is left after the last member is padding too: a structure of a single vec3f ends
        // its members at 12 but has size 16. After an early break `offset` is incomplete, which
        // does no harm since `padded` is already true.
        padded = padded || offset < structure->Size();
        structures.Add(structure, padded);
        return padded;
    }
    // Scalars and vectors have no padding of their own. The 4 bytes that may follow a vec3f are
    // counted by the array, matrix or structure that holds it.
    return false;
}

/// The helpers that an assignment of a value of `type` calls, directly or through the helpers
/// it calls, each call counted (DirectVariableAccess makes a function of each): none for a type
/// without padding. Held at one more than `limit`; the answers for structures are kept in
/// `helpers`.
uint64_t PaddingHelpers(const core::type::Type* type,
                        uint64_t limit,
                        PaddedStructs& padded,
                        Hashmap<const core::type::Struct*, uint64_t, 8>& helpers) {
    // This is the test by which `State::Assignment` chooses between a plain assignment and a call,
    // so the count matches the calls that will be built. The two must change together.
    if (!HasPaddingIn(type, padded)) {
        return 0;
    }
    if (auto* array = type->As<core::type::Array>()) {
        // One for the array's own helper. Its elements are assigned by a single statement in a
        // loop, so what the element needs is added once, whatever the length: an array of 100
        // structures that each need one helper gives 2.
        return core::AddParts(1, PaddingHelpers(array->ElementType(), limit, padded, helpers),
                              limit);
    }
    auto* structure = type->As<core::type::Struct>();
    // Of the types that HasPaddingIn accepts, only matrices are left here. Their columns are
    // vectors, which are assigned plainly, so the matrix needs its own helper and no more.
    if (structure == nullptr) {
        return 1;
    }
    // The kept number is that of the whole structure with all that it calls, and it is added again
    // at each use. An outer structure with two members of the same padded structure, itself
    // counting 1, gives 1 + 1 + 1 = 3, although MakeHelper writes the inner helper once.
    if (auto known = helpers.Get(structure)) {
        return *known;
    }
    uint64_t count = 1;
    for (const core::type::StructMember* member : structure->Members()) {
        count =
            core::AddParts(count, PaddingHelpers(member->Type(), limit, padded, helpers), limit);
    }
    // The count kept may already have been held down by `limit`, so a map filled under one limit
    // must not be used with a larger one.
    helpers.Add(structure, count);
    return count;
}

}  // namespace

/// The state of one Apply.
struct PreservePadding::State {
    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// An unsigned literal.
    const Expression* U32(uint32_t value) {
        return b.Literal(b.CurrentSource(), value, IntLiteralExpression::Suffix::kU);
    }

    // Makes new nodes at each call, so two uses of a name in the tree do not share one.
    const Expression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    /// The assignment of `value` to `dest` (both of the destination), for a value of `type`:
    /// plain when the type has no padding, else a call of the type's helper.
    const Statement* Assignment(const core::type::Type* type,
                                const Expression* dest,
                                const Expression* value) {
        // The assignments that Apply selects always have padding, so the plain branch serves the
        // parts that MakeHelper reaches, such as scalar members and vector columns.
        if (!HasPaddingIn(type, padded_structures)) {
            return b.Assign(b.CurrentSource(), dest, value);
        }
        // The flag starts as what Apply found in the source, so the extension is enabled at most
        // once, and only if a helper is really needed.
        if (!extension_enabled) {
            // The helpers take a pointer into storage memory.
            b.Enable(wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
            extension_enabled = true;
        }
        Symbol helper;
        // One helper serves every assignment of the same type, at the top level or inside another
        // helper. The key is the type object of the source program.
        if (std::optional<Symbol> found = helpers.Get(type)) {
            helper = *found;
        } else {
            // MakeHelper comes back into Assignment for the inner types and may add entries to
            // `helpers`, so this type's entry is written only after it returns. The recursion ends
            // because a WGSL type cannot contain itself.
            helper = MakeHelper(type);
            helpers.Replace(type, helper);
        }
        // The call takes the address of the destination, so `buf[i] = v` becomes `helper(&buf[i],
        // v)` and the helper writes straight into the buffer.
        auto* address = b.Unary(b.CurrentSource(), core::UnaryOp::kAddressOf, dest);
        return b.CallStmt(b.CurrentSource(),
                          b.Call(b.CurrentSource(), b.Ident(helper), address, value));
    }

    /// Makes the helper for `type` and appends it to the module; gives its name. The helpers of
    /// inner types are made, and appended, while its body is built.
    Symbol MakeHelper(const core::type::Type* type) {
        const Source& source = b.CurrentSource();
        // Each helper asks for the same base name, and module-scope functions need different ones,
        // hence `New`. The parameters are local to their function, so all helpers can share the
        // two registered names.
        const Symbol name = b.Symbols().New("assign_and_preserve_padding");
        const Symbol dest = b.Symbols().Register(kDestParameter);
        const Symbol value = b.Symbols().Register(kValueParameter);
        Vector<const Parameter*, 2> params{
            b.create<Parameter>(
                b.Ident(dest),
                b.ty.ptr(source, core::AddressSpace::kStorage,
                         Transform::CreateASTTypeFor(ctx, type), core::Access::kReadWrite),
                Vector<const Attribute*, 0>{}),
            b.create<Parameter>(b.Ident(value), Transform::CreateASTTypeFor(ctx, type),
                                Vector<const Attribute*, 0>{}),
        };
        // Builds another `*dest` for each use, since each statement of the body needs its own
        // nodes.
        auto dest_deref = [&] {
            return b.Unary(b.CurrentSource(), core::UnaryOp::kIndirection, Name(dest));
        };

        Vector<const Statement*, 8> body;
        if (auto* array = type->As<core::type::Array>()) {
            const Symbol i = b.Symbols().Register("i");
            auto* init = b.Decl(b.Var(source, i, U32(0)));
            // WGSL assigns only arrays whose length is constant, so a count is expected here; with
            // the fallback of 0 the loop would write nothing.
            auto* condition = b.Binary(source, core::BinaryOp::kLessThan, Name(i),
                                       U32(array->ConstantCount().value_or(0)));
            auto* continuing =
                b.Assign(source, Name(i), b.Binary(source, core::BinaryOp::kAdd, Name(i), U32(1)));
            // For array<vec3f, 4> the whole body is a loop of `i` from 0u while it is below 4u
            // around `(*dest)[i] = value[i]`, which leaves the 4 bytes after each element alone.
            // For a padded element this builds the inner helper and the statement is a call.
            const Statement* element =
                Assignment(array->ElementType(), b.IndexAccessor(source, dest_deref(), Name(i)),
                           b.IndexAccessor(source, Name(value), Name(i)));
            body.Push(b.For(source, init, condition, continuing,
                            b.Block(source, Vector<const Statement*, 1>{element})));
        } else if (auto* matrix = type->As<core::type::Matrix>()) {
            // Columns are written out one by one, with literal indices: mat3x3f gives three
            // assignments, for 0u, 1u and 2u. As each column is a vector, they are plain.
            for (uint32_t c = 0; c < matrix->Columns(); c++) {
                body.Push(Assignment(matrix->ColumnType(),
                                     b.IndexAccessor(source, dest_deref(), U32(c)),
                                     b.IndexAccessor(source, Name(value), U32(c))));
            }
        } else if (auto* structure = type->As<core::type::Struct>()) {
            // Assigning member by member is what keeps the gaps: no statement covers the bytes
            // between two members or after the last one.
            for (const core::type::StructMember* member : structure->Members()) {
                // The member's name is a symbol of the source program and has to be cloned before
                // nodes of the destination can use it.
                const Symbol member_name = ctx.ctx.Clone(member->Name());
                body.Push(Assignment(member->Type(),
                                     b.MemberAccessor(source, dest_deref(), b.Ident(member_name)),
                                     b.MemberAccessor(source, Name(value), b.Ident(member_name))));
            }
        } else {
            // Assignment comes here only for types that HasPaddingIn accepts. A new kind of type
            // accepted there needs a branch here and a count in PaddingHelpers.
            KEST_ICE << "unhandled type with padding";
        }
        // The inner helpers are already in the module by now. WGSL lets functions be called before
        // their declaration, so callers earlier in the module are valid as well.
        b.Func(source, name, std::move(params), Type{}, std::move(body));
        return name;
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    bool extension_enabled = false;
    // Nodes of the source program, compared by address, so `src` must outlive this state.
    Hashset<const AssignmentStatement*, 8> assignments;
    Hashmap<const core::type::Type*, Symbol, 8> helpers;
    /// The padding answers of Apply's selection of the assignments, taken over.
    PaddedStructs padded_structures;
};

PreservePadding::PreservePadding() = default;
PreservePadding::~PreservePadding() = default;

bool PreservePadding::HasPadding(const core::type::Type* type) {
    // The answers last for one call only. Code that asks about many types should share one map
    // through HasPaddingIn, as Apply does.
    PaddedStructs structures;
    return HasPaddingIn(type, structures);
}

namespace {

/// The reference that `assignment` of `src` stores through when Apply rewrites it, else null;
/// the padding answers are kept in `padded`.
const core::type::Reference* RewrittenTarget(const Program& src,
                                             const AssignmentStatement* assignment,
                                             PaddedStructs& padded) {
    // The left side of `_ = value` names no memory, so it is sorted out before its type is looked
    // up.
    if (assignment->lhs->Is<PhonyExpression>()) {
        return nullptr;
    }
    const sem::ValueExpression* target = src.Sem().Get(assignment->lhs);
    auto* reference = target != nullptr ? kest::As<core::type::Reference>(target->Type()) : nullptr;
    // Only storage is both written by assignments and visible outside the shader: uniform buffers
    // are read-only, and the padding of function, private and workgroup variables cannot be
    // observed by the host.
    if (reference != nullptr && reference->AddressSpace() == core::AddressSpace::kStorage &&
        HasPaddingIn(reference->StoreType(), padded)) {
        return reference;
    }
    return nullptr;
}

}  // namespace

Transform::ApplyResult PreservePadding::Apply(const Program& src, const DataMap&, DataMap&) const {
    // What to rewrite is decided before a copy is prepared: most programs have nothing.
    bool extension_enabled = false;
    Hashset<const AssignmentStatement*, 8> assignments;
    PaddedStructs padded;
    // The helpers of each type stored, counted once: its assignments share them.
    core::UnfoldingBudget budget(core::kMaxPaddingHelpers, core::kPaddingHelpersPerNode,
                                 src.ASTNodes().Count(), core::kSyntaxTreeNodes);
    Hashmap<const core::type::Struct*, uint64_t, 8> helpers;
    Hashset<const core::type::Type*, 8> stored_types;
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* enable = node->As<Enable>()) {
            if (enable->HasExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
                extension_enabled = true;
            }
        } else if (auto* assignment = node->As<AssignmentStatement>()) {
            const core::type::Reference* target = RewrittenTarget(src, assignment, padded);
            if (target == nullptr) {
                continue;
            }
            assignments.Add(assignment);
            const core::type::Type* type = target->StoreType();
            // A type that was seen before adds nothing. Two different stored types that share an
            // inner structure do each count it, since each count covers all the calls below its
            // type.
            if (!stored_types.Add(type)) {
                continue;
            }
            const uint64_t made = PaddingHelpers(type, budget.Limit(), padded, helpers);
            if (!budget.Spend(made)) {
                // Reported in place of the copy.
                ProgramBuilder b;
                // The error names the type whose helpers no longer fit and points at the first
                // assignment met that stores it. The builder holds nothing else, so the source is
                // not cloned at all.
                b.Diagnostics().AddError(diag::System::Transform,
                                         core::PaddingRefusal(type->FriendlyName(), budget, made),
                                         assignment->source);
                return wgsl::resolver::Resolve(b);
            }
        }
    }
    // Without a selected assignment there is nothing to change, and no new program is returned.
    if (assignments.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    // The results of the scan are handed to the state before cloning starts. Without this flag a
    // source that already has the extension would get a second enable.
    state.extension_enabled = extension_enabled;
    state.assignments = std::move(assignments);
    state.padded_structures = std::move(padded);

    state.ctx.ctx.ReplaceAll([&state](const AssignmentStatement* assignment) -> const Node* {
        if (!state.assignments.Contains(assignment)) {
            // Null leaves the assignment to the ordinary clone; only those selected by the scan
            // are replaced.
            return nullptr;
        }
        // The type comes from the source's semantic information, because the destination is not
        // resolved until the cloning is done. It is also the key under which the helper is found.
        const core::type::Type* type = state.src.Sem().Get(assignment->lhs)->Type()->UnwrapRef();
        const Expression* value = state.ctx.ctx.Clone(assignment->rhs);
        const Expression* dest = state.ctx.ctx.Clone(assignment->lhs);
        return state.Assignment(type, dest, value);
    });
    // The callback above runs during this call and appends helpers to `b` as it meets new types,
    // so `state` has to live until it returns.
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform

namespace kest::ast::transform {

PreservePadding::BufferElements::BufferElements() = default;
PreservePadding::BufferElements::BufferElements(BufferElements&&) = default;
PreservePadding::BufferElements& PreservePadding::BufferElements::operator=(BufferElements&&) =
    default;
PreservePadding::BufferElements::~BufferElements() = default;

std::optional<PreservePadding::BufferElements> PreservePadding::OnlyBufferElements(
    const Program& src,
    bool& rewrites) {
    // Set before any early return, so that an empty result with `rewrites` true means that the
    // program does not fit this narrow form, not that there is nothing to rewrite. It becomes
    // false only when the whole scan finds no assignment.
    rewrites = true;
    if (!src.IsValid()) {
        return std::nullopt;
    }
    BufferElements elements;
    Hashset<const Function*, 8> functions;
    PaddedStructs padded;
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* enable = node->As<Enable>()) {
            if (enable->HasExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
                // Apply would not enable it again.
                return std::nullopt;
            }
            continue;
        }
        auto* assignment = node->As<AssignmentStatement>();
        const core::type::Reference* target =
            assignment != nullptr ? RewrittenTarget(src, assignment, padded) : nullptr;
        // Assignments that Apply would leave alone do not count against the program; each of the
        // others has to pass all the tests below.
        if (target == nullptr) {
            continue;
        }
        auto* structure = target->StoreType()->As<core::type::Struct>();
        auto* access = ExactlyAs<IndexAccessorExpression>(assignment->lhs);
        // The left side has to be `buffer[index]` with the variable named directly. For
        // `s.items[i]` the indexed object is a member access, and for `items[i].m` the left side
        // is not an index access at all; both leave `root` null. Null is passed down the chain, so
        // the one test after it covers every failed step.
        auto* root =
            access != nullptr ? ExactlyAs<IdentifierExpression>(access->object.Get()) : nullptr;
        const sem::ValueExpression* root_sem = root != nullptr ? src.Sem().Get(root) : nullptr;
        auto* user =
            root_sem != nullptr ? root_sem->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        auto* buffer = user != nullptr ? user->Variable()->As<sem::GlobalVariable>() : nullptr;
        if (structure == nullptr || buffer == nullptr ||
            buffer->AddressSpace() != core::AddressSpace::kStorage) {
            return std::nullopt;
        }
        auto* array = buffer->Type()->UnwrapRef()->As<core::type::Array>();
        // The buffer itself must be a runtime-sized array of the stored structure. One that is
        // wrapped in a structure, or has a fixed length, is refused.
        if (array == nullptr || !array->Count()->Is<core::type::RuntimeArrayCount>() ||
            array->ElementType() != structure) {
            return std::nullopt;
        }
        // The first assignment settles the buffer and its element type, and a second buffer ends
        // the attempt, since a single variant writes to a single named buffer.
        if (elements.buffer == nullptr) {
            elements.buffer = buffer;
            elements.element = structure;
        } else if (elements.buffer != buffer) {
            return std::nullopt;
        }
        for (const core::type::StructMember* member : structure->Members()) {
            // The variant assigns each member plainly, so the only gaps allowed are those between
            // members or at the end. A structure of an f32 and a vec4f passes; one with a mat3x3f
            // member would need a helper of its own and is refused.
            if (HasPaddingIn(member->Type(), padded)) {
                return std::nullopt;
            }
        }
        const sem::ValueExpression* index = src.Sem().Get(access->index);
        const sem::ValueExpression* value = src.Sem().Get(assignment->rhs);
        // The index travels in an array of u32, so it must be a u32 or a reference to one; an i32
        // index is refused. It must also not be a constant, and neither it nor the value may have
        // side effects. A value that is itself a call is refused even without them.
        if (index == nullptr || value == nullptr || index->ConstantValue() != nullptr ||
            !index->Type()->UnwrapRef()->Is<core::type::U32>() || index->HasSideEffects() ||
            value->HasSideEffects() || assignment->rhs->Is<CallExpression>()) {
            return std::nullopt;
        }
        if (auto* binary = assignment->rhs->As<BinaryExpression>()) {
            if (binary->op == core::BinaryOp::kDivide || binary->op == core::BinaryOp::kModulo) {
                return std::nullopt;
            }
        }
        const sem::Statement* statement = src.Sem().Get(assignment);
        const sem::Function* function = statement != nullptr ? statement->Function() : nullptr;
        if (function == nullptr) {
            return std::nullopt;
        }
        functions.Add(function->Declaration());
        elements.assignments.Push(assignment);
    }
    if (elements.assignments.IsEmpty()) {
        rewrites = false;
        return std::nullopt;
    }
    // The scan of the nodes need not follow the order of declaration, so the functions are walked
    // in that order here. Each accepted assignment has recorded its function, so one is found.
    for (const Function* function : src.AST()->functions) {
        if (functions.Contains(function)) {
            elements.first_function = function;
            break;
        }
    }
    return elements;
}

std::unique_ptr<SharedEdits> PreservePadding::EditCopyForDirectAccess(
    const Program& src,
    BufferElements elements,
    program::CloneContext& ctx,
    std::function<const Expression*(const IndexAccessorExpression*)> index_copy) {
    /// The edits: the names and nodes that the rounds of the two transforms make.
    struct Edits final : public SharedEdits {
        Edits(const Program& program,
              BufferElements selected,
              program::CloneContext& context,
              std::function<const Expression*(const IndexAccessorExpression*)> copy_index)
            : src(program),
              elements(std::move(selected)),
              ctx(context),
              b(*context.dst),
              index_copy(std::move(copy_index)) {}

        const Source& Src() const { return b.CurrentSource(); }

        const IdentifierExpression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

        void Register() {
            // Apply's: the helper, its parameters and their pointer type.
            const Symbol helper = b.Symbols().New("assign_and_preserve_padding");
            dest = b.Symbols().Register(kDestParameter);
            value = b.Symbols().Register(kValueParameter);
            // The results of these three registrations are dropped: no node built here uses them,
            // and they matter only as entries in the symbol table.
            b.Symbols().Register(core::ToString(core::AddressSpace::kStorage));
            b.Symbols().Register(core::ToString(core::Access::kReadWrite));
            b.Symbols().Register("ptr");
            // DirectVariableAccess's: the variant and the alias of its array of one index.
            const std::string path =
                elements.buffer->Declaration()->name->symbol.Name() + std::string("_X");
            variant = b.Symbols().New(helper.Name() + "_" + path);
            alias = b.Symbols().New(path);
            u32 = b.Symbols().Register("u32");

            const auto& declarations = src.AST()->global_declarations;
            // All new declarations go before the first function that holds a replaced assignment.
            // It is not null, because OnlyBufferElements gives a result only when it has at least
            // one assignment.
            const Function* before = elements.first_function;
            ctx.ctx.InsertBefore(declarations, before, [this] {
                return b.create<ast::Enable>(
                    Src(), Vector<const ast::Extension*, 4>{b.create<ast::Extension>(
                               Src(), wgsl::Extension::kBrisalinExperimentalFullPtrParameters)});
            });
            ctx.ctx.InsertBefore(declarations, before, [this] {
                // The array has one slot because the index into the buffer is the only part of the
                // access path that differs between calls.
                return b.create<Alias>(Src(), b.Ident(alias), b.ty.array(Src(), b.ty(u32), 1u));
            });
            ctx.ctx.InsertBefore(declarations, before, [this] { return Variant(); });
            for (const AssignmentStatement* assignment : elements.assignments) {
                ctx.ctx.Replace(assignment, [this, assignment] { return Call(assignment); });
            }
        }

        /// `fn variant(dest : alias, value : S) { buffer[dest[0]].m = value.m; ... }`.
        const Function* Variant() {
            Vector<const Parameter*, 2> params{
                b.create<Parameter>(b.Ident(dest), b.ty(alias), VectorRef<const Attribute*>{}),
                b.create<Parameter>(b.Ident(value),
                                    Transform::CreateASTTypeFor(ctx, elements.element),
                                    Vector<const Attribute*, 0>{}),
            };
            // The variant names the module-scope buffer itself and takes no pointer; its first
            // parameter carries only the index.
            const Symbol buffer = ctx.ctx.Clone(elements.buffer->Declaration()->name->symbol);
            Vector<const Statement*, 8> body;
            for (const core::type::StructMember* member : elements.element->Members()) {
                const Symbol name = ctx.ctx.Clone(member->Name());
                // The whole path is built anew for each member, so the statements share no nodes.
                // The literal 0 picks the only slot of the index array.
                const Expression* index = b.IndexAccessor(
                    Src(), Name(dest),
                    b.Literal(Src(), int64_t{0}, IntLiteralExpression::Suffix::kNone));
                const Expression* element = b.IndexAccessor(Src(), Name(buffer), index);
                const Expression* target = b.MemberAccessor(Src(), element, b.Ident(name));
                body.Push(
                    b.Assign(Src(), target, b.MemberAccessor(Src(), Name(value), b.Ident(name))));
            }
            // The node is only created here, not appended as `b.Func` does in MakeHelper, because
            // InsertBefore decides where it goes.
            return b.create<Function>(
                Src(), b.Ident(variant), std::move(params), Type{},
                b.create<BlockStatement>(Src(), std::move(body), VectorRef<const Attribute*>{}),
                VectorRef<const Attribute*>{}, VectorRef<const Attribute*>{});
        }

        /// `variant(alias(index), value);` in place of `buffer[index] = value;`. The index is
        /// copied first, as the copy of the pointer argument would.
        const Statement* Call(const AssignmentStatement* assignment) {
            // The cast cannot fail: OnlyBufferElements kept only assignments whose left side is an
            // index access.
            auto* access = assignment->lhs->As<IndexAccessorExpression>();
            // The caller's function supplies the copied index. With a plain copy, `buf[i] = v`
            // becomes `assign_and_preserve_padding_buf_X(buf_X(i), v)`.
            const Expression* indices =
                b.Call(Src(), b.ty(alias).expr, Vector<const Expression*, 1>{index_copy(access)});
            const Expression* copied_value = ctx.ctx.Clone(assignment->rhs);
            return b.CallStmt(Src(), b.Call(Src(), Name(variant),
                                            Vector<const Expression*, 2>{indices, copied_value}));
        }

        const Program& src;
        const BufferElements elements;
        program::CloneContext& ctx;
        ProgramBuilder& b;
        const std::function<const Expression*(const IndexAccessorExpression*)> index_copy;
        // These symbols are empty until Register has run, and Variant and Call read them while the
        // program is cloned.
        Symbol dest;
        Symbol value;
        Symbol variant;
        Symbol alias;
        Symbol u32;
    };
    auto edits = std::make_unique<Edits>(src, std::move(elements), ctx, std::move(index_copy));
    // The callbacks registered here capture the object's address, so this is done once it is in
    // its final place on the heap. The caller must keep the result, as well as `src` and `ctx`,
    // alive until the clone is finished.
    edits->Register();
    return edits;
}

}  // namespace kest::ast::transform
