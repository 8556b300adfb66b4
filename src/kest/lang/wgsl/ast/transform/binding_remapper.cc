// BindingRemapper: the checks of the access modes, the shared binding points, and the rewrites
// of each resource variable.

#include "kest/lang/wgsl/ast/transform/binding_remapper.h"

#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/containers/hashset.h"

namespace kest::ast::transform {
namespace {

/// The first attribute of `var` that is exactly a T, or null.
template <typename T>
const T* FirstAttribute(const Var* var) {
    for (const Attribute* attribute : var->attributes) {
        if (auto* found = ExactlyAs<T>(attribute)) {
            return found;
        }
    }
    return nullptr;
}

// Scans the whole list and accepts the two attributes in either order. A variable with just one of
// them is not treated as a resource by Apply.
bool HasBindingAndGroup(const Var* var) {
    bool binding = false;
    bool group = false;
    for (const Attribute* attribute : var->attributes) {
        binding = binding || attribute->Is<BindingAttribute>();
        group = group || attribute->Is<GroupAttribute>();
    }
    return binding && group;
}

}  // namespace

// Takes the maps by value and moves them in, so a caller that is done with its maps can hand them
// over without a copy. The members are const, so a record does not change after this.
BindingRemapper::Remappings::Remappings(BindingPoints binding_points,
                                        AccessModes access_modes,
                                        bool allow_shared)
    : binding_point_map(std::move(binding_points)),
      access_map(std::move(access_modes)),
      allow_shared_binding_points(allow_shared) {}
BindingRemapper::Remappings::Remappings(const Remappings&) = default;
BindingRemapper::Remappings::~Remappings() = default;

BindingRemapper::BindingRemapper() = default;
BindingRemapper::~BindingRemapper() = default;

// Works in four passes: collect the resources, check the access modes, find the binding points
// that one entry point uses twice, then register the edits on the clone context. Nothing of the
// source is copied until ctx.Clone() at the end, which carries out the registered edits; the copy
// is then resolved as a new program.
Transform::ApplyResult BindingRemapper::Apply(const Program& src,
                                              const DataMap& inputs,
                                              DataMap&) const {
    const Remappings* remappings = inputs.Get<Remappings>();
    // Two empty maps mean no work, and the sharing flag alone does not change that: without moves
    // or access changes the program is skipped before a builder exists.
    if (remappings != nullptr && remappings->binding_point_map.IsEmpty() &&
        remappings->access_map.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // A missing record is an error, unlike an empty one. The test stands below the builder because
    // ErrorProgram needs `b`.
    if (remappings == nullptr) {
        return ErrorProgram(b, std::string("missing transform data for ") + ClassRecord().name);
    }
    // A binding point without an entry in the map stays where it is, so moved and unmoved
    // resources can be compared by their final places.
    auto final_binding_point = [&](BindingPoint declared) {
        return remappings->binding_point_map.Get(declared).value_or(declared);
    };

    // The resource variables, in declaration order, with their declared binding points.
    Vector<std::pair<const Var*, BindingPoint>, 8> resources;
    for (const Node* decl : src.AST()->global_declarations) {
        auto* var = ExactlyAs<Var>(decl);
        if (var == nullptr || !HasBindingAndGroup(var)) {
            continue;
        }
        auto* global = src.Sem().Get<sem::GlobalVariable>(var);
        // Variables without a resolved binding point are left out, which lets the loops below use
        // the semantic variable without another null test.
        if (global != nullptr && global->BindingPoint()) {
            resources.Push({var, *global->BindingPoint()});
        }
    }

    // The access modes are checked before anything is built: a failure gives an empty program.
    for (auto [var, declared] : resources) {
        // The look-up uses the declared point, even if the variable also moves. An entry that
        // matches no resource has no effect.
        std::optional<core::Access> access = remappings->access_map.Get(declared);
        if (!access) {
            continue;
        }
        if (*access == core::Access::kUndefined) {
            return ErrorProgram(
                b, "invalid access mode (" + std::to_string(static_cast<uint32_t>(*access)) + ")");
        }
        // Only storage buffers can take a new access mode. A texture, for example, is in the
        // handle address space and ends in this error, as does a uniform buffer.
        const core::AddressSpace space = src.Sem().Get<sem::GlobalVariable>(var)->AddressSpace();
        if (space != core::AddressSpace::kStorage) {
            return ErrorProgram(b, "cannot apply access control to variable with address space " +
                                       std::string(core::ToString(space)));
        }
    }

    // The final binding points that resources of one entry point share.
    Hashset<BindingPoint, 8> shared;
    if (remappings->allow_shared_binding_points) {
        // Entry points that share one list of globals share what it adds.
        Hashset<const sem::Function*, 8> lists_counted;
        for (const Function* function : src.AST()->functions) {
            if (!function->IsEntryPoint()) {
                continue;
            }
            const sem::Function* entry_point = src.Sem().Get(function);
            if (!lists_counted.Add(
                    entry_point->GlobalsRepresentative(sem::GlobalsView::kPipeline))) {
                continue;
            }
            // Counted afresh for each entry point, because two resources at one place collide only
            // when the same entry point reaches both.
            Hashmap<BindingPoint, uint32_t, 8> uses;
            for (const sem::GlobalVariable* global :
                 entry_point->TransitivelyReferencedPipelineGlobals()) {
                if (!global->BindingPoint()) {
                    continue;
                }
                const BindingPoint point = final_binding_point(*global->BindingPoint());
                uint32_t& count = uses.GetOrCreate(point, [] { return 0u; });
                // The first use of a point only raises its count from 0 to 1; the second finds 1
                // and records the point. With `a` at (0, 0) and `b` moved there from (0, 1), the
                // second one counted adds (0, 0).
                if (count++ > 0) {
                    shared.Add(point);
                }
            }
        }
    }

    const Source& source = b.CurrentSource();
    auto literal = [&](uint32_t value) {
        return b.Literal(source, int64_t{value}, IntLiteralExpression::Suffix::kNone);
    };
    for (auto [var, declared] : resources) {
        auto* global = src.Sem().Get<sem::GlobalVariable>(var);
        BindingPoint point = declared;
        if (std::optional<BindingPoint> moved = remappings->binding_point_map.Get(declared)) {
            // Each attribute is replaced on its own, so the list keeps its order: `@binding(1)
            // @group(0)` moved to (2, 3) becomes `@binding(3) @group(2)`.
            ctx.ctx.Replace(FirstAttribute<GroupAttribute>(var),
                            b.Group(source, literal(moved->group)));
            ctx.ctx.Replace(FirstAttribute<BindingAttribute>(var),
                            b.Binding(source, literal(moved->binding)));
            // `shared` holds final binding points, so the test below has to use the new place and
            // not the declared one.
            point = *moved;
        }
        const DisableValidationAttribute* collision = nullptr;
        if (shared.Contains(point)) {
            collision =
                b.create<DisableValidationAttribute>(ValidationKind::kBindingPointCollision);
        }
        // The access mode is part of the `var` declaration, so changing it means building a new
        // variable. Name, initializer, address space and attributes are cloned into it, while the
        // type is written anew from the semantic type; UnwrapRef is needed because a variable's
        // own type is a reference.
        if (std::optional<core::Access> access = remappings->access_map.Get(declared)) {
            Vector<const Attribute*, 4> attributes;
            if (collision != nullptr) {
                attributes.Push(collision);
            }
            // Copied after the moves above were registered, so that it holds the new ones.
            ctx.ctx.Clone(attributes, var->attributes);
            auto* rebuilt =
                b.create<Var>(var->source, b.Ident(ctx.ctx.Clone(var->name->symbol)),
                              CreateASTTypeFor(ctx, global->Type()->UnwrapRef()),
                              ctx.ctx.Clone(var->declared_address_space), b.Expr(*access),
                              ctx.ctx.Clone(var->initializer), std::move(attributes));
            ctx.ctx.Replace(var, rebuilt);
        } else if (collision != nullptr) {
            // A variable that is not rebuilt keeps its node and just gains the marker in front.
            // Element 0 exists, since a resource has at least its group and binding attributes.
            ctx.ctx.InsertBefore(var->attributes, var->attributes[0], collision);
        }
    }

    // Carries out the replacements and insertions registered above. Resolving comes after it,
    // because the new types and binding points need fresh semantic information.
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
