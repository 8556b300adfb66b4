// Transform: running one transform, and removing statements and naming types in copies.

#include "kest/lang/wgsl/ast/transform/transform.h"

#include <string_view>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/array_count.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {
namespace {

/// The type named by the builtin type name `name`.
Type Named(ProgramBuilder& b, std::string_view name) {
    return b.ty(b.Symbols().Register(name));
}

/// The alias declared for exactly `array`, or null.
const Alias* AliasOf(const Program& src, const core::type::Array* array) {
    // Types are compared by address, so an alias matches when it resolves to this very type
    // object, not to one that looks alike. If several aliases do, the first declared is used.
    for (const TypeDecl* decl : src.AST()->type_decls) {
        auto* alias = ExactlyAs<Alias>(decl);
        if (alias != nullptr && src.TypeOf(alias) == array) {
            return alias;
        }
    }
    return nullptr;
}

Type CreateArrayType(program::CloneContext& ctx, const core::type::Array* array) {
    ProgramBuilder& b = *ctx.dst;
    const core::type::ArrayCount* count = array->Count();
    if (count->Is<sem::UnnamedOverrideArrayCount>()) {
        // An override-expression written again would make another type; an alias of the array
        // names exactly this one. Nothing else is built then: the resolver wants every node used.
        if (const Alias* alias = AliasOf(*ctx.src, array)) {
            return b.ty(ctx.ctx.Clone(alias->name->symbol));
        }
    }
    // Recurses through CreateASTTypeFor, so for `array<array<f32, 4>, 2>` the inner array is built
    // first.
    Type element = Transform::CreateASTTypeFor(ctx, array->ElementType());
    Vector<const Attribute*, 1> attributes;
    // An explicit stride is part of the layout and has to be written again as an attribute; an
    // implicit one is left out, as the source has none to repeat.
    if (!array->IsStrideImplicit()) {
        attributes.Push(b.Stride(b.CurrentSource(), array->Stride()));
    }
    // A runtime-sized array is written without a count, as `array<f32>`.
    if (count->Is<core::type::RuntimeArrayCount>()) {
        return b.ty.array(b.CurrentSource(), element, std::move(attributes));
    }
    if (auto* named = count->As<sem::NamedOverrideArrayCount>()) {
        // The count names the override; its name is all the copy needs of the declaration.
        const Identifier* name = named->Variable()->Declaration()->name;
        const Identifier* copy = b.Ident(name->source, ctx.ctx.Clone(name->symbol));
        return b.ty.array(b.CurrentSource(), element, b.Expr(copy), std::move(attributes));
    }
    // Reached when no alias names the array. The count expression is cloned from its declaration
    // in the source program.
    if (auto* unnamed = count->As<sem::UnnamedOverrideArrayCount>()) {
        const Expression* count_copy = ctx.ctx.Clone(unnamed->Expr()->Declaration());
        return b.ty.array(b.CurrentSource(), element, count_copy, std::move(attributes));
    }
    // The count is written as the evaluated number, whatever expression the source used:
    // `array<f32, 2 + 2>` gives `array<f32, 4>`.
    if (auto* constant = count->As<core::type::ConstantArrayCount>()) {
        return b.ty.array(b.CurrentSource(), element, constant->value, std::move(attributes));
    }
    // A count of any other class cannot be written. The one-element array returned after the
    // report gives the caller a type to go on with.
    KEST_ICE << "array size is an override-expression, when expected a constant-expression.\n"
             << "Was the SubstituteOverride transform run?";
    return b.ty.array(b.CurrentSource(), element, 1u, std::move(attributes));
}

}  // namespace

Transform::Output::Output() = default;
Transform::Output::Output(Program&& p) : program(std::move(p)) {}
// Declaring the move operations leaves Output without copy operations, so results are handed on by
// move.
Transform::Output::Output(Output&&) = default;
Transform::Output& Transform::Output::operator=(Output&&) = default;
Transform::Output::~Output() = default;

Transform::Transform() = default;
Transform::~Transform() = default;

// Being virtual, it lets an owner destroy a transform's edits through a SharedEdits pointer
// without knowing their class.
SharedEdits::~SharedEdits() = default;

Transform::Output Transform::Run(const Program& program, const DataMap& inputs) const {
    Output output;
    // Apply writes its records straight into the output map, so those it adds are kept even when
    // it returns no program.
    ApplyResult result = Apply(program, inputs, output.outputs);
    // An absent program means the transform skipped, not that it failed. A program with errors,
    // such as ErrorProgram gives, is present and passed on as it is.
    output.program = result ? std::move(*result) : ResolvedCopy(program);
    return output;
}

void Transform::RemoveStatement(program::CloneContext& ctx, const Statement* statement) {
    const sem::Statement* sem_statement = ctx.src->Sem().Get(statement);
    if (sem_statement == nullptr) {
        KEST_ICE << "unable to remove statement that has no semantic information";
        return;
    }
    // The parent in the source's semantic tree decides how the statement is taken out: from a
    // list, or from a single place in a loop.
    const sem::CompoundStatement* parent = sem_statement->Parent();
    // As, unlike IsExactly below, also accepts classes derived from the block statement. A block
    // without a declaration falls through to the error at the end.
    if (auto* block = kest::As<sem::BlockStatement>(parent)) {
        if (const BlockStatement* declaration = block->Declaration()) {
            // Registers the removal for the copy; the source's own list is left as it is.
            ctx.ctx.Remove(declaration->statements, statement);
            return;
        }
    } else if (IsExactly<sem::ForLoopStatement>(parent)) {
        // The initializer or the continuing statement: the copied loop goes without it.
        ctx.ctx.Replace(statement, static_cast<const Statement*>(nullptr));
        return;
    }
    // A statement without a parent is reported under its own class, so the message has a name in
    // either case. The casts give both arms of the conditional the same pointer type.
    const CastableBase* named = parent != nullptr ? static_cast<const CastableBase*>(parent)
                                                  : static_cast<const CastableBase*>(sem_statement);
    KEST_ICE << "unable to remove statement from parent of type " << named->ClassRecord().name;
}

Type Transform::CreateASTTypeFor(program::CloneContext& ctx, const core::type::Type* type) {
    ProgramBuilder& b = *ctx.dst;
    // Null has to be caught first, because the As calls below go through the pointer.
    if (type == nullptr) {
        KEST_ICE << "KEST_UNREACHABLE Unhandled type: <null>";
        return Type{};
    }
    // For void the empty type is the proper result and nothing is reported; the failures in this
    // function return the same value after an internal compiler error.
    if (IsExactly<core::type::Void>(type)) {
        return Type{};
    }
    if (IsExactly<core::type::I32>(type)) {
        return Named(b, "i32");
    }
    if (IsExactly<core::type::U32>(type)) {
        return Named(b, "u32");
    }
    if (IsExactly<core::type::F16>(type)) {
        return Named(b, "f16");
    }
    if (IsExactly<core::type::F32>(type)) {
        return Named(b, "f32");
    }
    if (IsExactly<core::type::Bool>(type)) {
        return Named(b, "bool");
    }
    if (auto* matrix = ExactlyAs<core::type::Matrix>(type)) {
        Type element = CreateASTTypeFor(ctx, matrix->ElementType());
        // Columns go before rows, as in WGSL's own names: `mat3x2<f32>` has 3 columns and 2 rows.
        return b.ty.mat(b.CurrentSource(), element, matrix->Columns(), matrix->Rows());
    }
    if (auto* v = type->As<core::type::Vector>()) {
        Type element = CreateASTTypeFor(ctx, v->ElementType());
        // The packed builtin is for three elements, so the width is asserted instead of being
        // passed on.
        if (v->Packed()) {
            KEST_ASSERT(v->Width() == 3u);
            return b.ty(core::BuiltinType::kPackedVec3, element);
        }
        return b.ty.vec(b.CurrentSource(), element, v->Width());
    }
    if (auto* array = ExactlyAs<core::type::Array>(type)) {
        return CreateArrayType(ctx, array);
    }
    // A struct is named by its cloned symbol and its members are not visited. As is used here, so
    // classes derived from the core struct type match too.
    if (auto* structure = type->As<core::type::Struct>()) {
        return b.ty(ctx.ctx.Clone(structure->Name()));
    }
    // WGSL has no syntax for a reference, so the type of the stored value is named: a reference to
    // an i32 gives `i32`.
    if (auto* reference = ExactlyAs<core::type::Reference>(type)) {
        return CreateASTTypeFor(ctx, reference->StoreType());
    }
    if (auto* atomic = ExactlyAs<core::type::Atomic>(type)) {
        return b.ty.atomic(CreateASTTypeFor(ctx, atomic->ElementType()));
    }
    if (auto* depth = ExactlyAs<core::type::DepthTexture>(type)) {
        return b.ty.depth_texture(b.CurrentSource(), depth->Dim());
    }
    if (auto* depth_ms = ExactlyAs<core::type::DepthMultisampledTexture>(type)) {
        return b.ty.depth_multisampled_texture(b.CurrentSource(), depth_ms->Dim());
    }
    if (IsExactly<core::type::ExternalTexture>(type)) {
        return b.ty.external_texture();
    }
    if (auto* multisampled = ExactlyAs<core::type::MultisampledTexture>(type)) {
        Type sample_type = CreateASTTypeFor(ctx, multisampled->SampledType());
        return b.ty.multisampled_texture(b.CurrentSource(), multisampled->Dim(), sample_type);
    }
    if (auto* sampled = ExactlyAs<core::type::SampledTexture>(type)) {
        Type sample_type = CreateASTTypeFor(ctx, sampled->SampledType());
        return b.ty.sampled_texture(b.CurrentSource(), sampled->Dim(), sample_type);
    }
    // The texel format and the access are both part of the type, as in
    // `texture_storage_2d<rgba8unorm, write>`, so both are passed on.
    if (auto* storage = ExactlyAs<core::type::StorageTexture>(type)) {
        return b.ty.storage_texture(b.CurrentSource(), storage->Dim(), storage->TexelFormat(),
                                    storage->Access());
    }
    if (auto* sampler = ExactlyAs<core::type::Sampler>(type)) {
        return b.ty.sampler(b.CurrentSource(), sampler->Kind());
    }
    // WGSL lets an access mode be written for the storage address space, as in `ptr<storage, i32,
    // read_write>`, but not in `ptr<function, i32>`. For the other spaces kUndefined is passed in
    // place of the pointer's resolved access.
    if (auto* pointer = ExactlyAs<core::type::Pointer>(type)) {
        Type store_type = CreateASTTypeFor(ctx, pointer->StoreType());
        core::Access access = pointer->AddressSpace() == core::AddressSpace::kStorage
                                  ? pointer->Access()
                                  : core::Access::kUndefined;
        return b.ty.ptr(b.CurrentSource(), pointer->AddressSpace(), store_type, access);
    }
    // Types that no branch above matches end here, abstract numbers among them. A new type class
    // needs its own branch before this point.
    KEST_ICE << "KEST_UNREACHABLE "
             << "Unhandled type: " << type->ClassRecord().name;
    return Type{};
}

Program ErrorProgram(ProgramBuilder& b, std::string_view message) {
    // The error goes in before the resolve, so the program that comes out is invalid and carries
    // the message. The builder may be empty, as it is when SubstituteOverride finds no
    // configuration.
    b.Diagnostics().AddError(diag::System::Transform, message);
    return wgsl::resolver::Resolve(b);
}

std::optional<wgsl::Extension> Transform::LeadingEnable(const Program&, const DataMap&) const {
    // None is the right answer for a transform whose edits go beyond one directive: naming an
    // extension tells a manager that adding the directive is all there is to do.
    return std::nullopt;
}

Program ResolvedCopy(const Program& program) {
    ProgramBuilder b;
    // No edits are registered on this context, so the copy repeats the source. The context points
    // at `b` and `program`, and both must outlive it.
    program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
