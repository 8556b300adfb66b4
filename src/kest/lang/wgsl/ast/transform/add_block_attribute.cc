// AddBlockAttribute: the block attribute, and the marking or wrapping of each buffer variable.

#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"

#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::ast::transform {

// Rewrites buffer variables so that each has a structure marked as a block. One walk over the
// module-scope variables records edits on the clone context: either an attribute put on the
// existing structure, or a wrapper structure with the variable's type and uses redirected to it.
// The source program stays as it is; the edits show in the copy made by the final clone, which is
// then resolved into the result.
AddBlockAttribute::BlockAttribute::BlockAttribute(NodeGeneration pid, NodeID nid)
    : Base(pid, nid, VectorRef<const IdentifierExpression*>{}) {}

// The attribute has no arguments, so a clone is simply a new one from the destination builder.
const AddBlockAttribute::BlockAttribute* AddBlockAttribute::BlockAttribute::Clone(
    CloneContext& ctx) const {
    return ctx.dst->create<BlockAttribute>();
}

std::string AddBlockAttribute::BlockAttribute::InternalName() const {
    return "block";
}

AddBlockAttribute::AddBlockAttribute() = default;
AddBlockAttribute::~AddBlockAttribute() = default;

bool AddBlockAttribute::IsBuffer(core::AddressSpace address_space) {
    return address_space == core::AddressSpace::kPushConstant ||
           address_space == core::AddressSpace::kStorage ||
           address_space == core::AddressSpace::kUniform;
}

// A runtime-sized array that stands alone is no structure, so it gives null and is wrapped, as is
// a structure of fixed footprint.
const sem::Struct* AddBlockAttribute::MarkedInPlace(const core::type::Type* store_type) {
    auto* structure = ExactlyAs<sem::Struct>(store_type);
    return structure != nullptr && !structure->HasFixedFootprint() ? structure : nullptr;
}

Transform::ApplyResult AddBlockAttribute::Apply(const Program& src,
                                                const DataMap&,
                                                DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    const Source& source = b.CurrentSource();

    bool changed = false;
    // Keyed by store type alone: a uniform and a storage variable of type vec4<f32> share one
    // wrapper.
    Hashmap<const core::type::Type*, const Struct*, 8> wrappers;
    for (const Variable* var : src.AST()->global_variables) {
        auto* global = src.Sem().Get<sem::GlobalVariable>(var);
        if (global == nullptr) {
            continue;
        }
        if (!IsBuffer(global->AddressSpace())) {
            continue;
        }
        changed = true;

        const core::type::Type* store_type = global->Type()->UnwrapRef();
        if (const sem::Struct* structure = MarkedInPlace(store_type)) {
            // Ends in a runtime-sized array: the structure itself is the block.
            ctx.ctx.InsertFront(structure->Declaration()->attributes, b.create<BlockAttribute>());
            // The variable keeps its type, so its uses need no rewriting.
            continue;
        }

        const Struct* wrapper = nullptr;
        if (std::optional<const Struct*> found = wrappers.Get(store_type)) {
            wrapper = *found;
        } else {
            // The first variable of a store type names the wrapper. New avoids taken names: for
            // `arr` it gives `arr_block`, or `arr_block_1` when the program already has an
            // `arr_block`.
            const Symbol name = b.Symbols().New(var->name->symbol.Name() + "_block");
            Vector<const StructMember*, 1> members{
                b.Member(source, b.Ident(source, "inner"), CreateASTTypeFor(ctx, store_type))};
            Vector<const Attribute*, 1> attributes{b.create<BlockAttribute>()};
            wrapper = b.Struct(source, b.Ident(name), std::move(members), std::move(attributes));
            // Placed just before the first variable that needs it; later variables of the same
            // type then find it declared above them.
            ctx.ctx.InsertBefore(src.AST()->global_declarations, var, wrapper);
            wrappers.Replace(store_type, wrapper);
        }
        if (var->type) {
            ctx.ctx.Replace(var->type.expr, b.Expr(b.Ident(wrapper->name->symbol)));
        }
        for (const sem::VariableUser* user : global->Users()) {
            // The replacement may be built as late as ctx.Clone(), after the loop has moved on, so
            // `var` is captured by value. `ctx` and `b` outlive the clone and can be captured by
            // reference. A use such as `u.a` becomes `u.inner.a`, because only the `u` in it is
            // replaced.
            ctx.ctx.Replace(user->Declaration(), [&ctx, &b, var] {
                return b.MemberAccessor(b.CurrentSource(),
                                        b.Expr(b.Ident(ctx.ctx.Clone(var->name->symbol))),
                                        b.Ident(b.CurrentSource(), "inner"));
            });
        }
    }
    // Without a buffer variable nothing was recorded, and the empty result tells the caller that
    // the transform was skipped.
    if (!changed) {
        return std::nullopt;
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
