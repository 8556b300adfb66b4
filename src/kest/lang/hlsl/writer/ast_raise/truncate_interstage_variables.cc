// TruncateInterstageVariables: the smaller output structure and its filling function.

#include "kest/lang/hlsl/writer/ast_raise/truncate_interstage_variables.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

// Walks the vertex entry points and, where an output structure has a member at an unread location,
// builds a smaller structure and a function that fills it from the full one. The work has two
// phases: the loop over the functions adds the new declarations and records what was truncated,
// then replacements for return types, return statements and attributes are registered on the clone
// context. The final clone applies them while it copies the source program into the builder, so
// all of them have to be registered before it.
TruncateInterstageVariables::Config::Config() = default;
TruncateInterstageVariables::Config::Config(const Config&) = default;
TruncateInterstageVariables::Config& TruncateInterstageVariables::Config::operator=(const Config&) =
    default;
TruncateInterstageVariables::Config::~Config() = default;

TruncateInterstageVariables::TruncateInterstageVariables() = default;
TruncateInterstageVariables::~TruncateInterstageVariables() = default;

ast::transform::Transform::ApplyResult TruncateInterstageVariables::Apply(
    const Program& src,
    const ast::transform::DataMap& inputs,
    ast::transform::DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ast::transform::ShorthandBuilder sb(b);

    const Config* config = inputs.Get<Config>();
    // The error is put in the builder before it is resolved, so the caller gets an invalid program
    // carrying the message rather than a skipped transform.
    if (config == nullptr) {
        b.Diagnostics().AddError(
            diag::System::Transform,
            "missing transform data for " +
                std::string(ClassInfo::Of<TruncateInterstageVariables>().name));
        return wgsl::resolver::Resolve(b);
    }

    struct Truncated {
        Symbol structure;
        Symbol function;
    };
    // Keyed by structure, so entry points that return the same one share a single truncation,
    // while the map below leads from each truncated entry point to its filling function.
    std::unordered_map<const sem::Struct*, Truncated> truncated_structs;
    std::unordered_map<const sem::Function*, Symbol> truncated_entry_points;

    for (const ast::Function* func : src.AST()->functions) {
        if (func->PipelineStage() != ast::PipelineStage::kVertex) {
            continue;
        }
        const sem::Function* sem_func = src.Sem().Get(func);
        auto* str = sem_func != nullptr ? sem_func->ReturnType()->As<sem::Struct>() : nullptr;
        // A missing semantic function also ends up here as a null structure. The declaration is
        // needed because its members are cloned further down.
        if (str == nullptr || str->Declaration() == nullptr) {
            KEST_ICE << "Entrypoint function return type is non-struct.\n"
                     << "TruncateInterstageVariables transform needs to run after "
                        "CanonicalizeEntryPointIO transform.";
            continue;
        }
        bool drops = false;
        for (const core::type::StructMember* member : str->Members()) {
            const auto& location = member->Attributes().location;
            // A location the set cannot hold is never read by the next stage.
            if (location &&
                (*location >= 16 || !config->used_interstage_locations.test(*location))) {
                drops = true;
            }
        }
        if (!drops) {
            continue;
        }
        auto it = truncated_structs.find(str);
        if (it == truncated_structs.end()) {
            const Symbol structure = b.Symbols().New();
            Vector<const ast::StructMember*, 8> members;
            Vector<const ast::Expression*, 8> values;
            const auto& decl_members = str->Declaration()->members;
            // The semantic members and the declared ones are read by the same index. Members and
            // values are pushed together, because the generated constructor call matches its
            // arguments to the new structure by position.
            for (size_t i = 0; i < str->Members().Length(); ++i) {
                const core::type::StructMember* member = str->Members()[i];
                const auto& location = member->Attributes().location;
                // The same condition as in the scan above; the two must agree, or a structure
                // could be rebuilt with nothing removed.
                if (location &&
                    (*location >= 16 || !config->used_interstage_locations.test(*location))) {
                    continue;
                }
                // This copy keeps its location and builtin attributes, which the new structure
                // needs as the entry point's output. The removals registered further down are
                // meant for the original structure.
                members.Push(ctx.ctx.CloneWithoutReplacement(decl_members[i]));
                values.Push(sb.Member(sb.Id("io"), member->Name().NameView()));
            }
            b.AST()->AddTypeDecl(
                b.Struct(b.CurrentSource(), b.Ident(structure), std::move(members)));
            const Symbol function = b.Symbols().New("truncate_shader_output");
            // The parameter takes the full structure, so the return type is cloned here, before
            // its replacement is registered below.
            b.Func(
                b.CurrentSource(), function,
                Vector<const ast::Parameter*, 1>{sb.Param("io", ctx.ctx.Clone(func->return_type))},
                sb.TypeName(structure),
                Vector<const ast::Statement*, 1>{
                    sb.Return(sb.CallOf(sb.Id(structure), std::move(values)))});
            it = truncated_structs.emplace(str, Truncated{structure, function}).first;
        }
        ctx.ctx.Replace(func->return_type.expr, sb.TypeName(it->second.structure).expr);
        truncated_entry_points.emplace(sem_func, it->second.function);
    }
    // A new structure is only added along with an entry in this map, so an empty map means the
    // builder holds nothing worth keeping and the transform reports that it made no change.
    if (truncated_entry_points.empty()) {
        return std::nullopt;
    }

    // Wraps the value of each return in a truncated entry point, nested ones included, in a call
    // of the filling function. Returning null leaves the statement as it is, which covers
    // functions that were not truncated even if they return the same structure.
    ctx.ctx.ReplaceAll([&](const ast::ReturnStatement* ret) -> const ast::ReturnStatement* {
        auto* sem = src.Sem().Get(ret);
        if (sem == nullptr || ret->value == nullptr) {
            return nullptr;
        }
        auto it = truncated_entry_points.find(sem->Function());
        if (it == truncated_entry_points.end()) {
            return nullptr;
        }
        return b.Return(b.CurrentSource(), sb.Call(it->second, ctx.ctx.Clone(ret->value)));
    });

    // The full structure is now just a value handed to the filling function, so its interface
    // attributes go; other attributes stay. The map has no fixed order, but this loop only
    // registers removals, so the output does not depend on it.
    for (const auto& [str, truncated] : truncated_structs) {
        for (const ast::StructMember* member : str->Declaration()->members) {
            for (const ast::Attribute* attribute : member->attributes) {
                if (attribute->IsAnyOf<ast::BuiltinAttribute, ast::LocationAttribute,
                                       ast::InterpolateAttribute, ast::InvariantAttribute>()) {
                    ctx.ctx.Remove(member->attributes, attribute);
                }
            }
        }
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::hlsl::writer
