// NumWorkgroupsFromUniform: the num_workgroups input read from a uniform buffer.

#include "kest/lang/hlsl/writer/ast_raise/num_workgroups_from_uniform.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"

namespace kest::hlsl::writer {

NumWorkgroupsFromUniform::Config::Config(std::optional<BindingPoint> point)
    : binding_point(point) {}
NumWorkgroupsFromUniform::Config::Config(const Config&) = default;
NumWorkgroupsFromUniform::Config::~Config() = default;

NumWorkgroupsFromUniform::NumWorkgroupsFromUniform() = default;
NumWorkgroupsFromUniform::~NumWorkgroupsFromUniform() = default;

namespace {

/// Whether `attribute` is the num_workgroups builtin.
bool IsNumWorkgroups(const Program& src, const ast::Attribute* attribute) {
    auto* builtin = attribute->As<ast::BuiltinAttribute>();
    if (builtin == nullptr) {
        return false;
    }
    // Compares the value the resolver found for the attribute, not its spelling in the source.
    auto* value = src.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
    return value != nullptr && value->Value() == core::BuiltinValue::kNumWorkgroups;
}

}  // namespace

// Works in passes over the source program: look for the builtin, mark the structure members that
// carry it for removal and note their names, redirect the reads of those names to the uniform,
// then clone. The removals and replacements are only registered along the way and take effect in
// the clone at the end.
ast::transform::Transform::ApplyResult NumWorkgroupsFromUniform::Apply(
    const Program& src,
    const ast::transform::DataMap& inputs,
    ast::transform::DataMap&) const {
    const Config* config = inputs.Get<Config>();
    // Checked before the search, so a program without the builtin gets this error too. The source
    // is not cloned here; the result is there to carry the diagnostic.
    if (config == nullptr) {
        ProgramBuilder b;
        program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
        b.Diagnostics().AddError(diag::System::Transform,
                                 "missing transform data for " +
                                     std::string(ClassInfo::Of<NumWorkgroupsFromUniform>().name));
        return wgsl::resolver::Resolve(b);
    }

    bool found = false;
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        // The builtin's class is final: a cheaper test than that of the attributes' base class.
        if (auto* attribute = node->As<ast::BuiltinAttribute>();
            attribute != nullptr && IsNumWorkgroups(src, attribute)) {
            found = true;
            break;
        }
    }
    // Without a workgroup count to read, no builder or copy of the symbols is prepared.
    if (!found) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ast::transform::ShorthandBuilder sb(b);

    // Pairs of parameter and member symbol ids. An access matches when both its object and its
    // member are in one pair, so a member of the same name read through another identifier is left
    // alone.
    std::set<std::pair<uint32_t, uint32_t>> names;
    for (const ast::Function* func : src.AST()->functions) {
        if (func->PipelineStage() != ast::PipelineStage::kCompute) {
            continue;
        }
        for (const ast::Parameter* param : func->params) {
            auto* sem_param = src.Sem().Get(param);
            auto* str = sem_param != nullptr ? sem_param->Type()->As<sem::Struct>() : nullptr;
            // A parameter that isn't a structure declared in the source is passed over, even if it
            // carries the builtin itself. That is why the entry points have to be canonicalised
            // first, which moves such a parameter into a structure.
            if (str == nullptr || str->Declaration() == nullptr) {
                continue;
            }
            for (const ast::StructMember* member : str->Declaration()->members) {
                bool is_num_workgroups = false;
                for (const ast::Attribute* attribute : member->attributes) {
                    is_num_workgroups = is_num_workgroups || IsNumWorkgroups(src, attribute);
                }
                if (!is_num_workgroups) {
                    continue;
                }
                names.emplace(param->name->symbol.Id(), member->name->symbol.Id());
                ctx.ctx.Remove(str->Declaration()->members, member);
                // WGSL has no empty structures, so when the builtin is the sole member, the
                // structure and the parameter go with it. The length is that of the source
                // structure, which the removal registered above doesn't change.
                if (str->Members().Length() == 1) {
                    ctx.ctx.Remove(func->params, param);
                    ctx.ctx.Remove(src.AST()->global_declarations, str->Declaration());
                }
            }
        }
    }

    Symbol buffer;
    // Creates the structure and the uniform on the first call and returns the same symbol
    // afterwards. As it is called for a matching read, a builtin that is declared but not read
    // produces no buffer.
    auto get_buffer = [&] {
        if (buffer.IsValid()) {
            return buffer;
        }
        const Symbol structure = b.Symbols().New();
        b.AST()->AddTypeDecl(
            b.Struct(b.CurrentSource(), b.Ident(structure),
                     Vector<const ast::StructMember*, 1>{
                         b.Member(b.CurrentSource(), b.Ident(b.CurrentSource(), "num_workgroups"),
                                  sb.Vec(sb.TypeName("u32"), 3))}));
        BindingPoint point{};
        if (config->binding_point) {
            point = *config->binding_point;
        } else {
            // `any` separates "no bindings" from "largest group is 0". Without bound variables the
            // buffer goes to group 0; with groups 0 and 2 in use, `largest` ends at 2 and the
            // buffer goes to group 3. Binding 0 is free there because the group is new.
            bool any = false;
            uint32_t largest = 0;
            for (const ast::Variable* var : src.AST()->global_variables) {
                auto* global = src.Sem().Get<sem::GlobalVariable>(var);
                if (global != nullptr && global->BindingPoint()) {
                    largest = any ? std::max(largest, global->BindingPoint()->group)
                                  : global->BindingPoint()->group;
                    any = true;
                }
            }
            point.group = any ? largest + 1 : 0;
            point.binding = 0;
        }
        // Making the symbol valid is what lets later calls return early.
        buffer = b.Symbols().New();
        b.AST()->AddGlobalVariable(b.Var(b.CurrentSource(), buffer, sb.TypeName(structure),
                                         core::AddressSpace::kUniform,
                                         Vector<const ast::Attribute*, 2>{
                                             b.Group(b.CurrentSource(), sb.U32(point.group)),
                                             b.Binding(b.CurrentSource(), sb.U32(point.binding)),
                                         }));
        return buffer;
    };

    // Needs `names` to be complete, hence a walk of its own after the entry points.
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* accessor = node->As<ast::MemberAccessorExpression>();
        if (accessor == nullptr) {
            continue;
        }
        // The object must be a plain identifier. In `inp.n.x` the outer access has `inp.n` as its
        // object and is skipped; the inner one matches and is replaced, which gives
        // `buffer.num_workgroups.x`.
        auto* ident = accessor->object->As<ast::IdentifierExpression>();
        if (ident == nullptr ||
            names.count({ident->identifier->symbol.Id(), accessor->member->symbol.Id()}) == 0) {
            continue;
        }
        const Symbol var = get_buffer();
        // The member in the buffer has a fixed name, whatever the source structure called its own.
        ctx.ctx.Replace(accessor, sb.Member(sb.Id(var), "num_workgroups"));
    }
    // The structure and the uniform were added to the builder before this clone, so they come
    // ahead of the source's declarations in the output.
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::hlsl::writer
