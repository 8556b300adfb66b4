// Std140: the std140 forms of uniform types, the access chains of uniform reads, and the
// converter and load functions that read the new forms back as the declared types.

#include "kest/lang/wgsl/ast/transform/std140.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::ast::transform {

namespace {

/// Whether `matrix` cannot keep its layout in a uniform buffer: std140 puts columns 16 bytes
/// apart.
bool NeedsSplitting(const core::type::Matrix* matrix) {
    return matrix->ColumnStride() != 16;
}

/// `type` with every array replaced by its element type.
const core::type::Type* StripArrays(const core::type::Type* type) {
    while (auto* array = type->As<core::type::Array>()) {
        type = array->ElementType();
    }
    return type;
}

bool HoldsMatrixToSplit(const core::type::Type* type) {
    auto* matrix = StripArrays(type)->As<core::type::Matrix>();
    return matrix != nullptr && NeedsSplitting(matrix);
}

/// The value of `key` in `map`, or null; valid until the map changes.
template <typename MAP, typename KEY>
auto* Lookup(MAP& map, const KEY& key) {
    return map.Find(key).Get();
}

/// The element type's name as WGSL spells it, for generated names.
std::string ElementName(const core::type::Type* element) {
    return element->Is<core::type::F16>() ? "f16" : "f32";
}

}  // namespace

/// The state of one Apply.
struct Std140::State {
    /// One step of an access chain.
    struct AccessStep {
        enum class Kind : uint8_t {
            /// The uniform variable itself; always the first step of a finished chain.
            kRootVariable,
            /// A member index, or an array element, matrix column or vector component known at
            /// compile time.
            kConstantIndex,
            /// The slot of this step's index expression in the chain's run-time indices.
            kRuntimeIndex,
            /// The components of a swizzle of two or more components.
            kSwizzleIndices,
        };

        static AccessStep Root() { return AccessStep{Kind::kRootVariable, 0, 0, {}}; }
        static AccessStep Constant(uint32_t value) {
            return AccessStep{Kind::kConstantIndex, value, 0, {}};
        }
        static AccessStep Runtime(size_t slot) {
            return AccessStep{Kind::kRuntimeIndex, 0, slot, {}};
        }
        static AccessStep Swizzle(VectorRef<uint32_t> components) {
            AccessStep step{Kind::kSwizzleIndices, 0, 0, {}};
            for (uint32_t component : components) {
                step.swizzle.Push(component);
            }
            return step;
        }

        bool operator==(const AccessStep& other) const {
            if (kind != other.kind) {
                return false;
            }
            switch (kind) {
                case Kind::kRootVariable:
                    return true;
                case Kind::kConstantIndex:
                    return constant == other.constant;
                case Kind::kRuntimeIndex:
                    return slot == other.slot;
                case Kind::kSwizzleIndices:
                    return swizzle == other.swizzle;
            }
            return false;
        }

        uint64_t HashCode() const {
            switch (kind) {
                case Kind::kRootVariable:
                    return Hash(kind);
                case Kind::kConstantIndex:
                    return Hash(kind, constant);
                case Kind::kRuntimeIndex:
                    return Hash(kind, slot);
                case Kind::kSwizzleIndices:
                    return Hash(kind, swizzle);
            }
            return 0;
        }

        Kind kind;
        uint32_t constant;
        size_t slot;
        Vector<uint32_t, 4> swizzle;
    };

    using AccessSteps = Vector<AccessStep, 8>;

    /// One read of a retyped uniform variable.
    struct AccessChain {
        const sem::GlobalVariable* root = nullptr;
        AccessSteps steps;
        Vector<const sem::ValueExpression*, 8> runtime_indices;
        /// The matrix that the chain passes through in decomposed form, or null.
        const core::type::Matrix* decomposed_matrix = nullptr;
        /// The position of the step whose result is that matrix; set exactly with it.
        std::optional<size_t> decomposed_matrix_step;
    };

    /// A step emitted in the output: its expression, the source type of its value, and its name
    /// piece for load-function names.
    struct AccessStepResult {
        const Expression* expr = nullptr;
        const core::type::Type* type = nullptr;
        std::string name;
    };

    /// Gives the output expression of a run-time index, by its slot.
    using RuntimeIndexFn = std::function<const Expression*(size_t)>;

    /// The key of a load function: the variable and the step shapes of the read.
    struct LoadFunctionKey {
        const sem::Variable* root = nullptr;
        AccessSteps steps;

        bool operator==(const LoadFunctionKey& other) const {
            return root == other.root && steps == other.steps;
        }
        uint64_t HashCode() const { return Hash(root, steps); }
    };

    /// The structure that stands for a split matrix outside a structure member.
    struct ColumnStructure {
        Symbol name;
        Vector<Symbol, 4> column_names;
    };

    explicit State(const Program& program)
        : src(program), b(), ctx(&b, &program, /* auto_clone_symbols */ true), sem(program.Sem()) {}

    const Source& Src() const { return b.CurrentSource(); }

    const IdentifierExpression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    const Expression* U32(uint32_t value) {
        return b.Literal(Src(), value, IntLiteralExpression::Suffix::kU);
    }

    /// A name the generated code gives a parameter or local: `text` itself, unless a module-scope
    /// declaration is named so, which the local would hide from the code it is used in.
    Symbol LocalName(const std::string& text) {
        if (module_scope_names.Contains(text)) {
            return b.Symbols().New(text);
        }
        return b.Symbols().Register(text);
    }

    // The layout types.

    /// True when some uniform type of `src` holds a matrix that needs splitting.
    static bool NeedsStd140Rewrite(const Program& src) {
        const sem::Info& info = src.Sem();
        for (const TypeDecl* decl : src.AST()->type_decls) {
            auto* structure = info.Get<sem::Struct>(decl->As<Struct>());
            if (structure == nullptr || !structure->UsedAs(core::AddressSpace::kUniform)) {
                continue;
            }
            for (const core::type::StructMember* member : structure->Members()) {
                if (HoldsMatrixToSplit(member->Type())) {
                    return true;
                }
            }
        }
        for (const Variable* var : src.AST()->global_variables) {
            const sem::Variable* variable = info.Get(var);
            if (variable != nullptr && variable->AddressSpace() == core::AddressSpace::kUniform &&
                HoldsMatrixToSplit(variable->Type()->UnwrapRef())) {
                return true;
            }
        }
        return false;
    }

    /// The column members of `matrix`, named `prefix` followed by the column number, carrying
    /// the requested alignment and size where they differ from the matrix's own.
    Vector<const StructMember*, 4> SplitMatrixColumns(const core::type::Matrix* matrix,
                                                      const std::string& prefix,
                                                      uint32_t align,
                                                      uint32_t size) {
        Vector<const StructMember*, 4> columns;
        const uint32_t count = matrix->Columns();
        for (uint32_t i = 0; i < count; i++) {
            Vector<const Attribute*, 1> attributes;
            if (i == 0 && align != matrix->Align()) {
                attributes.Push(b.MemberAlign(Src(), b.Literal(Src(), static_cast<int32_t>(align),
                                                               IntLiteralExpression::Suffix::kI)));
            }
            if (i == count - 1 && size != matrix->Size()) {
                const int64_t last_size =
                    static_cast<int64_t>(size) -
                    static_cast<int64_t>(matrix->ColumnStride()) * (count - 1);
                attributes.Push(b.MemberSize(
                    Src(), b.Literal(Src(), last_size, IntLiteralExpression::Suffix::kNone)));
            }
            columns.Push(b.Member(Src(), b.Ident(Src(), prefix + std::to_string(i)),
                                  CreateASTTypeFor(ctx, matrix->ColumnType()),
                                  std::move(attributes)));
        }
        return columns;
    }

    /// The shortest prefix, the member's name followed by underscores, with which no column name
    /// equals the name of a member of `structure`.
    std::string UniqueColumnPrefix(const Struct* structure, Symbol member, uint32_t count) {
        std::string prefix = member.Name();
        while (true) {
            prefix += "_";
            bool clash = false;
            for (const StructMember* existing : structure->members) {
                const std::string name = existing->name->symbol.Name();
                for (uint32_t i = 0; i < count && !clash; i++) {
                    clash = name == prefix + std::to_string(i);
                }
                if (clash) {
                    break;
                }
            }
            if (!clash) {
                return prefix;
            }
        }
    }

    /// The std140 form of `type` in the output, or the empty type when it needs none.
    Type Std140CompatibleType(const core::type::Type* type) {
        if (auto* structure = type->As<core::type::Struct>()) {
            if (std::optional<Symbol> counterpart = std140_counterparts.Get(structure)) {
                return b.ty(*counterpart);
            }
            return Type{};
        }
        if (auto* matrix = type->As<core::type::Matrix>()) {
            if (!NeedsSplitting(matrix)) {
                return Type{};
            }
            const ColumnStructure& columns =
                column_structures.GetOrCreate(matrix, [&] { return MakeColumnStructure(matrix); });
            return b.ty(columns.name);
        }
        if (auto* array = type->As<core::type::Array>()) {
            Type element = Std140CompatibleType(array->ElementType());
            if (!element) {
                return Type{};
            }
            Vector<const Attribute*, 1> attributes;
            if (!array->IsStrideImplicit()) {
                attributes.Push(b.Stride(Src(), array->Stride()));
            }
            return b.ty.array(Src(), element, ConstantCount(array), std::move(attributes));
        }
        return Type{};
    }

    /// The constant element count of `array`; 1 after an internal compiler error when it has
    /// none.
    uint32_t ConstantCount(const core::type::Array* array) {
        if (std::optional<uint32_t> count = array->ConstantCount()) {
            return *count;
        }
        KEST_ICE << "unexpected non-constant array count";
        return 1;
    }

    /// Makes the column structure of `matrix` and appends it to the module.
    ColumnStructure MakeColumnStructure(const core::type::Matrix* matrix) {
        ColumnStructure columns;
        columns.name = b.Symbols().New("mat" + std::to_string(matrix->Columns()) + "x" +
                                       std::to_string(matrix->Rows()) + "_" +
                                       ElementName(matrix->ElementType()));
        Vector<const StructMember*, 4> members =
            SplitMatrixColumns(matrix, "col", matrix->Align(), matrix->Size());
        for (const StructMember* member : members) {
            columns.column_names.Push(member->name->symbol);
        }
        b.AST()->AddTypeDecl(b.Struct(Src(), b.Ident(columns.name), std::move(members)));
        return columns;
    }

    /// Makes the "_std140" counterpart of every uniform structure that needs one, placed after
    /// its source, inner structures first.
    void BuildStd140Structures() {
        for (const Node* decl : sem.Module()->DependencyOrderedDeclarations()) {
            auto* str = decl->As<Struct>();
            auto* structure = sem.Get<sem::Struct>(str);
            if (structure == nullptr || !structure->UsedAs(core::AddressSpace::kUniform)) {
                continue;
            }
            // Entries of the source are cloned only once it is known that a counterpart is made:
            // every node built must end up in the output.
            Vector<const StructMember*, 8> members;
            bool needs_counterpart = false;
            for (const core::type::StructMember* member : structure->Members()) {
                auto* member_sem = member->As<sem::StructMember>();
                if (member_sem == nullptr) {
                    continue;
                }
                const StructMember* declaration = member_sem->Declaration();
                if (auto* matrix = member->Type()->As<core::type::Matrix>()) {
                    if (!NeedsSplitting(matrix)) {
                        members.Push(declaration);
                        continue;
                    }
                    const std::string prefix =
                        UniqueColumnPrefix(str, member->Name(), matrix->Columns());
                    Vector<const StructMember*, 4> columns =
                        SplitMatrixColumns(matrix, prefix, member->Align(), member->Size());
                    for (const StructMember* column : columns) {
                        members.Push(column);
                    }
                    split_matrix_members.Replace(member, std::move(columns));
                    needs_counterpart = true;
                } else if (Type compatible = Std140CompatibleType(member->Type())) {
                    Vector<const Attribute*, 4> attributes;
                    ctx.ctx.Clone(attributes, declaration->attributes);
                    members.Push(b.Member(Src(), b.Ident(ctx.ctx.Clone(member->Name())), compatible,
                                          std::move(attributes)));
                    needs_counterpart = true;
                } else {
                    members.Push(declaration);
                }
            }
            if (!needs_counterpart) {
                continue;
            }
            for (const StructMember*& member : members) {
                if (member->generation_id == src.ID()) {
                    member = ctx.ctx.Clone(member);
                }
            }
            const Symbol name = b.Symbols().New(str->name->symbol.Name() + "_std140");
            Vector<const Attribute*, 4> attributes;
            ctx.ctx.Clone(attributes, str->attributes);
            auto* counterpart =
                b.Struct(Src(), b.Ident(name), std::move(members), std::move(attributes));
            ctx.ctx.InsertAfter(src.AST()->global_declarations, str, counterpart);
            std140_counterparts.Replace(structure, name);
        }
    }

    /// Gives every uniform variable whose type has a std140 form that form.
    void RetypeUniformVariables() {
        for (const Variable* var : src.AST()->global_variables) {
            auto* declaration = var->As<Var>();
            const sem::Variable* variable = sem.Get(var);
            if (declaration == nullptr || variable == nullptr ||
                variable->AddressSpace() != core::AddressSpace::kUniform || !var->type) {
                continue;
            }
            if (Type compatible = Std140CompatibleType(variable->Type()->UnwrapRef())) {
                ctx.ctx.Replace(var->type.expr, compatible.expr);
                rewritten_uniforms.Add(variable);
            }
        }
    }

    // Access chains.

    /// The chain of the read that `expr` makes of a retyped uniform variable; none when it reads
    /// none, or when the walk failed.
    std::optional<AccessChain> WalkAccessChain(const Expression* expr) {
        const sem::ValueExpression* current = sem.Get(expr);
        if (current == nullptr) {
            return std::nullopt;
        }
        auto* root = ExactlyAs<sem::GlobalVariable>(current->RootIdentifier());
        if (root == nullptr || !rewritten_uniforms.Contains(root)) {
            return std::nullopt;
        }
        AccessChain chain;
        chain.root = root;
        while (true) {
            const sem::ValueExpression* unwrapped = current->Unwrap();
            if (auto* user = ExactlyAs<sem::VariableUser>(unwrapped)) {
                const sem::Variable* variable = user->Variable();
                if (variable == root) {
                    chain.steps.Push(AccessStep::Root());
                    break;
                }
                if (variable->Type()->Is<core::type::Pointer>() &&
                    variable->Initializer() != nullptr) {
                    current = variable->Initializer();
                    continue;
                }
                KEST_ICE << "unexpected variable found walking access chain: "
                         << variable->Declaration()->name->symbol.Name();
                return std::nullopt;
            }
            if (auto* access = ExactlyAs<sem::StructMemberAccess>(unwrapped)) {
                if (split_matrix_members.Contains(access->Member())) {
                    chain.decomposed_matrix_step = chain.steps.Length();
                    chain.decomposed_matrix = access->Type()->UnwrapRef()->As<core::type::Matrix>();
                }
                chain.steps.Push(AccessStep::Constant(access->Member()->Index()));
                current = access->Object();
                continue;
            }
            if (auto* index = ExactlyAs<sem::IndexAccessorExpression>(unwrapped)) {
                if (const core::constant::Value* constant = index->Index()->ConstantValue()) {
                    chain.steps.Push(AccessStep::Constant(constant->ValueAs<uint32_t>()));
                } else {
                    chain.steps.Push(AccessStep::Runtime(chain.runtime_indices.Length()));
                    chain.runtime_indices.Push(index->Index());
                }
                current = index->Object();
                auto* matrix = current->Type()->UnwrapRef()->As<core::type::Matrix>();
                if (matrix != nullptr && column_structures.Contains(matrix)) {
                    chain.decomposed_matrix_step = chain.steps.Length();
                    chain.decomposed_matrix = matrix;
                }
                continue;
            }
            if (auto* swizzle = ExactlyAs<sem::Swizzle>(unwrapped)) {
                if (swizzle->Indices().Length() == 1) {
                    chain.steps.Push(AccessStep::Constant(swizzle->Indices()[0]));
                } else {
                    chain.steps.Push(AccessStep::Swizzle(swizzle->Indices()));
                }
                current = swizzle->Object();
                continue;
            }
            if (unwrapped != nullptr) {
                auto* unary = unwrapped->Declaration()->As<UnaryOpExpression>();
                if (unary == nullptr) {
                    // Nothing else has a uniform variable as its root.
                    return std::nullopt;
                }
                if (unary->op != core::UnaryOp::kAddressOf &&
                    unary->op != core::UnaryOp::kIndirection) {
                    KEST_ICE << "unhandled unary op for access chain: "
                             << core::ToString(unary->op);
                    return std::nullopt;
                }
                current = sem.Get(unary->expr);
                if (current == nullptr) {
                    return std::nullopt;
                }
                continue;
            }
            KEST_ICE << "unhandled expression type for access chain\nAST: "
                     << current->Declaration()->ClassRecord().name
                     << "\nSEM: " << current->ClassRecord().name;
            return std::nullopt;
        }

        // The walk went from the outside in; the chain reads from the root out.
        std::reverse(chain.steps.begin(), chain.steps.end());
        std::reverse(chain.runtime_indices.begin(), chain.runtime_indices.end());
        const size_t step_count = chain.steps.Length();
        if (chain.decomposed_matrix_step) {
            chain.decomposed_matrix_step = step_count - *chain.decomposed_matrix_step - 1;
        }
        const size_t index_count = chain.runtime_indices.Length();
        for (AccessStep& step : chain.steps) {
            if (step.kind == AccessStep::Kind::kRuntimeIndex) {
                step.slot = index_count - step.slot - 1;
            }
        }
        return chain;
    }

    /// Emits step `index` of `chain` on `expr`, whose source type is `type` (both null for the
    /// root step).
    AccessStepResult EmitAccessStep(const Expression* expr,
                                    const core::type::Type* type,
                                    const AccessChain& chain,
                                    size_t index,
                                    const RuntimeIndexFn& runtime_index) {
        const AccessStep& step = chain.steps[index];
        auto unhandled = [&] {
            KEST_ICE << "unhandled type for access chain: "
                     << (type != nullptr ? type->FriendlyName() : "<none>");
            return AccessStepResult{};
        };
        switch (step.kind) {
            case AccessStep::Kind::kRootVariable: {
                const Symbol name = chain.root->Declaration()->name->symbol;
                return {Name(ctx.ctx.Clone(name)), chain.root->Type()->UnwrapRef(), name.Name()};
            }
            case AccessStep::Kind::kConstantIndex: {
                if (type == nullptr) {
                    return unhandled();
                }
                if (auto* structure = type->As<core::type::Struct>()) {
                    const core::type::StructMember* member = MemberOf(structure, step.constant);
                    if (member == nullptr) {
                        return AccessStepResult{};
                    }
                    return {b.MemberAccessor(Src(), expr, b.Ident(ctx.ctx.Clone(member->Name()))),
                            member->Type(), member->Name().Name()};
                }
                const core::type::Type* element = ElementOf(type);
                if (element == nullptr) {
                    return unhandled();
                }
                return {b.IndexAccessor(Src(), expr, U32(step.constant)), element,
                        std::to_string(step.constant)};
            }
            case AccessStep::Kind::kRuntimeIndex: {
                const core::type::Type* element = type != nullptr ? ElementOf(type) : nullptr;
                if (element == nullptr) {
                    return unhandled();
                }
                return {b.IndexAccessor(Src(), expr, runtime_index(step.slot)), element,
                        "p" + std::to_string(step.slot)};
            }
            case AccessStep::Kind::kSwizzleIndices: {
                auto* vector = type != nullptr ? type->As<core::type::Vector>() : nullptr;
                if (vector == nullptr) {
                    return unhandled();
                }
                static constexpr char kComponents[] = "xyzw";
                std::string text;
                for (uint32_t component : step.swizzle) {
                    text += kComponents[component & 3];
                }
                const core::type::Type* swizzled = src.Types().Find<core::type::Vector>(
                    vector->ElementType(), static_cast<uint32_t>(step.swizzle.Length()));
                return {b.MemberAccessor(Src(), expr, b.Ident(Src(), text)), swizzled, text};
            }
        }
        return AccessStepResult{};
    }

    /// Member `index` of `structure`; null after the bounds check's internal compiler error.
    static const core::type::StructMember* MemberOf(const core::type::Struct* structure,
                                                    uint32_t index) {
        return structure->Members()[index];
    }

    /// The type that indexing `type` gives: an array's element, a matrix's column or a vector's
    /// element; null for any other type.
    static const core::type::Type* ElementOf(const core::type::Type* type) {
        if (auto* array = type->As<core::type::Array>()) {
            return array->ElementType();
        }
        if (auto* matrix = type->As<core::type::Matrix>()) {
            return matrix->ColumnType();
        }
        if (auto* vector = type->As<core::type::Vector>()) {
            return vector->ElementType();
        }
        return nullptr;
    }

    /// Emits steps `from` up to (not including) `to` on `result`; each step's name piece goes to
    /// `name`, after an underscore, when a name is being built.
    void EmitSteps(AccessStepResult& result,
                   const AccessChain& chain,
                   size_t from,
                   size_t to,
                   const RuntimeIndexFn& runtime_index,
                   std::string* name) {
        for (size_t i = from; i < to; i++) {
            result = EmitAccessStep(result.expr, result.type, chain, i, runtime_index);
            if (name != nullptr) {
                *name += "_" + result.name;
            }
        }
    }

    /// The member access that selects column `column` of the decomposed matrix that step `s`
    /// yields, on `result` (the value of steps 0 to s - 1, or nothing when s is the root).
    /// Appends the name pieces of the selection to `name` when given.
    void SelectColumn(AccessStepResult& result,
                      const AccessChain& chain,
                      size_t s,
                      uint32_t column,
                      const RuntimeIndexFn& runtime_index,
                      std::string* name,
                      const std::string& column_piece) {
        auto* structure = result.type != nullptr ? result.type->As<core::type::Struct>() : nullptr;
        if (structure != nullptr) {
            // A split structure member: its columns are members of the structure.
            const core::type::StructMember* member = MemberOf(structure, chain.steps[s].constant);
            const Vector<const StructMember*, 4>* columns =
                member != nullptr ? Lookup(split_matrix_members, member) : nullptr;
            if (columns == nullptr || column >= columns->Length()) {
                KEST_ICE << "no columns for split member " << member->Name().Name();
                result = AccessStepResult{};
                return;
            }
            if (name != nullptr) {
                *name += "_" + member->Name().Name() + column_piece;
            }
            auto* matrix = member->Type()->As<core::type::Matrix>();
            result = {
                b.MemberAccessor(Src(), result.expr, b.Ident((*columns)[column]->name->symbol)),
                matrix->ColumnType(), ""};
            return;
        }
        result = EmitAccessStep(result.expr, result.type, chain, s, runtime_index);
        if (name != nullptr) {
            *name += "_" + result.name + column_piece;
        }
        auto* matrix = result.type != nullptr ? result.type->As<core::type::Matrix>() : nullptr;
        const ColumnStructure* columns =
            matrix != nullptr ? Lookup(column_structures, matrix) : nullptr;
        if (columns == nullptr || column >= columns->column_names.Length()) {
            KEST_ICE << "no column structure for the matrix of an access chain";
            result = AccessStepResult{};
            return;
        }
        result = {b.MemberAccessor(Src(), result.expr, b.Ident(columns->column_names[column])),
                  matrix->ColumnType(), ""};
    }

    // Read rewriting.

    /// The replacement of `expr` when it reads a retyped uniform variable; null otherwise.
    const Expression* ReplaceExpression(const Expression* expr) {
        std::optional<AccessChain> chain = WalkAccessChain(expr);
        if (!chain) {
            return nullptr;
        }
        if (!chain->decomposed_matrix_step) {
            return LoadWithConvert(*chain);
        }
        const size_t s = *chain->decomposed_matrix_step;
        if (s + 1 == chain->steps.Length() ||
            chain->steps[s + 1].kind == AccessStep::Kind::kRuntimeIndex) {
            return CallLoadFunction(*chain);
        }
        return LoadSubMatrixInline(*chain);
    }

    /// The index expressions of a chain rewritten in place: clones of the source's.
    RuntimeIndexFn CloneIndices(const AccessChain& chain) {
        return [this, &chain](size_t slot) -> const Expression* {
            return ctx.ctx.Clone(chain.runtime_indices[slot]->Declaration());
        };
    }

    /// The access rebuilt on the std140 types, converted back to the declared type.
    const Expression* LoadWithConvert(const AccessChain& chain) {
        AccessStepResult result;
        EmitSteps(result, chain, 0, chain.steps.Length(), CloneIndices(chain), nullptr);
        if (result.expr == nullptr || result.type == nullptr) {
            return result.expr;
        }
        return ConvertFromStd140(result.type, result.expr);
    }

    /// A read of a column of a decomposed matrix chosen by a constant, rebuilt inline.
    const Expression* LoadSubMatrixInline(const AccessChain& chain) {
        const size_t s = *chain.decomposed_matrix_step;
        const RuntimeIndexFn indices = CloneIndices(chain);
        AccessStepResult result;
        EmitSteps(result, chain, 0, s, indices, nullptr);
        SelectColumn(result, chain, s, chain.steps[s + 1].constant, indices, nullptr, "");
        EmitSteps(result, chain, s + 2, chain.steps.Length(), indices, nullptr);
        return result.expr;
    }

    // Converter functions.

    /// `expr`, a value of `type` in std140 form, as a value of `type`.
    const Expression* ConvertFromStd140(const core::type::Type* type, const Expression* expr) {
        const Symbol converter =
            converter_fns.GetOrCreate(type, [&] { return BuildConverterFn(type); });
        if (!converter.IsValid()) {
            return expr;
        }
        return b.Call(Src(), Name(converter), expr);
    }

    /// Makes the converter function of `type`; the invalid symbol when it has no std140 form.
    Symbol BuildConverterFn(const core::type::Type* type) {
        if (type == nullptr) {
            return Symbol{};
        }
        Type std140_type = Std140CompatibleType(type);
        if (!std140_type) {
            return Symbol{};
        }
        const Symbol val = LocalName("val");
        Vector<const Parameter*, 1> params{
            b.create<Parameter>(b.Ident(val), std140_type, VectorRef<const Attribute*>{})};
        Vector<const Statement*, 3> body;
        if (auto* structure = type->As<core::type::Struct>()) {
            Vector<const Expression*, 8> args;
            for (const core::type::StructMember* member : structure->Members()) {
                if (const Vector<const StructMember*, 4>* columns =
                        Lookup(split_matrix_members, member)) {
                    Vector<const Expression*, 4> column_args;
                    for (const StructMember* column : *columns) {
                        column_args.Push(
                            b.MemberAccessor(Src(), Name(val), b.Ident(column->name->symbol)));
                    }
                    args.Push(b.Call(Src(), CreateASTTypeFor(ctx, member->Type()).expr,
                                     std::move(column_args)));
                } else {
                    args.Push(ConvertFromStd140(
                        member->Type(), b.MemberAccessor(Src(), Name(val),
                                                         b.Ident(ctx.ctx.Clone(member->Name())))));
                }
            }
            body.Push(
                b.Return(Src(), b.Call(Src(), CreateASTTypeFor(ctx, type).expr, std::move(args))));
        } else if (auto* matrix = type->As<core::type::Matrix>()) {
            if (const ColumnStructure* columns = Lookup(column_structures, matrix)) {
                Vector<const Expression*, 4> args;
                for (Symbol column : columns->column_names) {
                    args.Push(b.MemberAccessor(Src(), Name(val), b.Ident(column)));
                }
                body.Push(b.Return(
                    Src(), b.Call(Src(), CreateASTTypeFor(ctx, matrix).expr, std::move(args))));
            } else {
                KEST_ICE << "failed to find std140 matrix info for: " << matrix->FriendlyName();
            }
        } else if (auto* array = type->As<core::type::Array>()) {
            const Symbol arr = LocalName("arr");
            const Symbol i = LocalName("i");
            body.Push(b.Decl(b.Var(Src(), arr, CreateASTTypeFor(ctx, array))));
            auto* init = b.Decl(b.Var(Src(), i, CreateASTTypeFor(ctx, b.Types().GetU32())));
            auto* condition =
                b.Binary(Src(), core::BinaryOp::kLessThan, Name(i), U32(ConstantCount(array)));
            auto* continuing = b.Assign(
                Src(), Name(i),
                b.Binary(Src(), core::BinaryOp::kAdd, Name(i),
                         b.Literal(Src(), int64_t{1}, IntLiteralExpression::Suffix::kNone)));
            auto* element = b.Assign(Src(), b.IndexAccessor(Src(), Name(arr), Name(i)),
                                     ConvertFromStd140(array->ElementType(),
                                                       b.IndexAccessor(Src(), Name(val), Name(i))));
            body.Push(b.For(Src(), init, condition, continuing,
                            b.Block(Src(), Vector<const Statement*, 1>{element})));
            body.Push(b.Return(Src(), Name(arr)));
        } else {
            KEST_ICE << "unhandled type for conversion: " << type->FriendlyName();
        }
        const Symbol name = b.Symbols().New("conv_" + ConverterNameSuffix(type));
        b.Func(Src(), name, std::move(params), CreateASTTypeFor(ctx, type), std::move(body));
        return name;
    }

    /// The text that follows "conv_" in the name of `type`'s converter.
    std::string ConverterNameSuffix(const core::type::Type* type) {
        if (auto* structure = type->As<core::type::Struct>()) {
            return structure->Name().Name();
        }
        if (auto* array = type->As<core::type::Array>()) {
            return "arr" + std::to_string(ConstantCount(array)) + "_" +
                   ConverterNameSuffix(array->ElementType());
        }
        if (auto* matrix = type->As<core::type::Matrix>()) {
            return "mat" + std::to_string(matrix->Columns()) + "x" +
                   std::to_string(matrix->Rows()) + "_" +
                   ConverterNameSuffix(matrix->ElementType());
        }
        if (type->Is<core::type::F32>()) {
            return "f32";
        }
        if (type->Is<core::type::F16>()) {
            return "f16";
        }
        KEST_ICE << "unhandled type for conversion name: " << type->FriendlyName();
        return "";
    }

    // Load functions.

    /// The call of the load function of `chain`'s read, made on first need.
    const Expression* CallLoadFunction(const AccessChain& chain) {
        LoadFunctionKey key{chain.root, chain.steps};
        const Symbol function = load_functions.GetOrCreate(key, [&] {
            const size_t s = *chain.decomposed_matrix_step;
            return s + 1 != chain.steps.Length() ? BuildLoadPartialMatrixFn(chain)
                                                 : BuildLoadWholeMatrixFn(chain);
        });
        Vector<const Expression*, 8> args;
        for (const sem::ValueExpression* index : chain.runtime_indices) {
            args.Push(b.Call(Src(), Name(b.Symbols().Register("u32")),
                             ctx.ctx.Clone(index->Declaration())));
        }
        return b.Call(Src(), Name(function), std::move(args));
    }

    /// The parameters of a load function, one u32 per run-time index, and the index function
    /// that names them.
    Vector<const Parameter*, 8> LoadParameters(const AccessChain& chain, Vector<Symbol, 8>& names) {
        Vector<const Parameter*, 8> params;
        for (size_t i = 0; i < chain.runtime_indices.Length(); i++) {
            const Symbol name = LocalName("p" + std::to_string(i));
            names.Push(name);
            params.Push(b.create<Parameter>(b.Ident(name), b.ty(b.Symbols().Register("u32")),
                                            VectorRef<const Attribute*>{}));
        }
        return params;
    }

    /// The load function of a read that selects a column of a decomposed matrix at run time:
    /// a switch over the column index with one case per column.
    Symbol BuildLoadPartialMatrixFn(const AccessChain& chain) {
        const size_t s = *chain.decomposed_matrix_step;
        const size_t column_slot = chain.steps[s + 1].slot;
        Vector<Symbol, 8> param_names;
        Vector<const Parameter*, 8> params = LoadParameters(chain, param_names);
        const RuntimeIndexFn indices = [this, &param_names](size_t slot) -> const Expression* {
            return Name(param_names[slot]);
        };
        std::string name = "load";
        const core::type::Type* return_type = nullptr;
        Vector<const CaseStatement*, 4> cases;
        const uint32_t column_count =
            chain.decomposed_matrix != nullptr ? chain.decomposed_matrix->Columns() : 0;
        for (uint32_t column = 0; column < column_count; column++) {
            std::string* piece = column == 0 ? &name : nullptr;
            AccessStepResult result;
            EmitSteps(result, chain, 0, s, indices, piece);
            SelectColumn(result, chain, s, column, indices, piece,
                         "_p" + std::to_string(column_slot));
            EmitSteps(result, chain, s + 2, chain.steps.Length(), indices, piece);
            if (column == 0) {
                return_type = result.type;
            }
            Vector<const CaseSelector*, 1> selectors{b.create<CaseSelector>(U32(column))};
            cases.Push(
                b.Case(Src(), std::move(selectors),
                       b.Block(Src(), Vector<const Statement*, 1>{b.Return(Src(), result.expr)})));
        }
        Type ast_return_type;
        if (return_type != nullptr) {
            ast_return_type = CreateASTTypeFor(ctx, return_type);
            // A column index past the last column reads the zero value.
            Vector<const CaseSelector*, 1> default_selector{
                b.create<CaseSelector>(static_cast<const Expression*>(nullptr))};
            cases.Push(b.Case(
                Src(), std::move(default_selector),
                b.Block(Src(), Vector<const Statement*, 1>{b.Return(
                                   Src(), b.Call(Src(), CreateASTTypeFor(ctx, return_type).expr,
                                                 VectorRef<const Expression*>{}))})));
        }
        Vector<const Statement*, 1> body{
            b.Switch(Src(), Name(param_names[column_slot]), std::move(cases))};
        const Symbol symbol = b.Symbols().New(name);
        b.Func(Src(), symbol, std::move(params), ast_return_type, std::move(body));
        return symbol;
    }

    /// The load function of a read of a whole split structure-member matrix: the matrix built
    /// from its column members.
    Symbol BuildLoadWholeMatrixFn(const AccessChain& chain) {
        const size_t s = *chain.decomposed_matrix_step;
        Vector<Symbol, 8> param_names;
        Vector<const Parameter*, 8> params = LoadParameters(chain, param_names);
        const RuntimeIndexFn indices = [this, &param_names](size_t slot) -> const Expression* {
            return Name(param_names[slot]);
        };
        std::string name = "load";
        AccessStepResult result;
        EmitSteps(result, chain, 0, s, indices, &name);
        const Symbol let_name = LocalName("s");
        Vector<const Statement*, 2> body{
            b.Decl(b.Let(Src(), let_name, b.Unary(Src(), core::UnaryOp::kAddressOf, result.expr)))};
        Type return_type;
        auto* structure = result.type != nullptr ? result.type->As<core::type::Struct>() : nullptr;
        const core::type::StructMember* member =
            structure != nullptr ? MemberOf(structure, chain.steps[s].constant) : nullptr;
        const Vector<const StructMember*, 4>* columns =
            member != nullptr ? Lookup(split_matrix_members, member) : nullptr;
        if (columns != nullptr) {
            Vector<const Expression*, 4> args;
            for (const StructMember* column : *columns) {
                args.Push(b.MemberAccessor(
                    Src(), b.Unary(Src(), core::UnaryOp::kIndirection, Name(let_name)),
                    b.Ident(column->name->symbol)));
            }
            name += "_" + member->Name().Name();
            return_type = CreateASTTypeFor(ctx, member->Type());
            body.Push(
                b.Return(Src(), b.Call(Src(), CreateASTTypeFor(ctx, chain.decomposed_matrix).expr,
                                       std::move(args))));
        } else {
            KEST_ICE << "a whole-matrix load that does not read a split structure member";
        }
        const Symbol symbol = b.Symbols().New(name);
        b.Func(Src(), symbol, std::move(params), return_type, std::move(body));
        return symbol;
    }

    /// The rewritten program, or none when nothing needs rewriting.
    std::optional<Program> Run() {
        for (const Node* decl : src.AST()->global_declarations) {
            if (auto* type_decl = decl->As<TypeDecl>()) {
                module_scope_names.Add(type_decl->name->symbol.Name());
            } else if (auto* variable = decl->As<Variable>()) {
                module_scope_names.Add(variable->name->symbol.Name());
            } else if (auto* function = decl->As<Function>()) {
                module_scope_names.Add(function->name->symbol.Name());
            }
        }
        BuildStd140Structures();
        RetypeUniformVariables();
        ctx.ctx.ReplaceAll([this](const Expression* expr) -> const Expression* {
            return ReplaceExpression(expr);
        });
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    const Program& src;
    ProgramBuilder b;
    program::CloneContext ctx;
    const sem::Info& sem;

    Hashmap<LoadFunctionKey, Symbol, 8> load_functions;
    Hashmap<const core::type::Type*, Symbol, 8> converter_fns;
    Hashset<const sem::Variable*, 8> rewritten_uniforms;
    Hashmap<const core::type::Struct*, Symbol, 8> std140_counterparts;
    Hashmap<const core::type::StructMember*, Vector<const StructMember*, 4>, 8>
        split_matrix_members;
    Hashmap<const core::type::Matrix*, ColumnStructure, 4> column_structures;
    /// The names of the module-scope declarations of the source.
    Hashset<std::string, 16> module_scope_names;
};

Std140::Std140() = default;
Std140::~Std140() = default;

bool Std140::Changes(const Program& program) {
    // The layout of an unresolved program is unknown; the program stays as it is.
    return program.IsValid() && State::NeedsStd140Rewrite(program);
}

Transform::ApplyResult Std140::Apply(const Program& src, const DataMap&, DataMap&) const {
    // Decided before a copy is prepared.
    if (!Changes(src)) {
        return std::nullopt;
    }
    State state(src);
    return state.Run();
}

}  // namespace kest::ast::transform
