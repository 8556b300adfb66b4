// FirstIndexOffset: the inputs that carry the two builtins, the uniform of the offsets, and the
// rewrite of every read of those inputs.

#include "kest/lang/wgsl/ast/transform/first_index_offset.h"

#include <string_view>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/builtin_value_of.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::ast::transform {

namespace {

// Rewrites a WGSL program so that reads of its vertex_index and instance_index inputs have a value
// from a uniform buffer added. Apply first gathers the decorated variables and structure members
// in two maps from semantic object to the name of the uniform member to add. It then declares the
// uniform and registers a replacement callback, which consults the maps while ctx.Clone() copies
// the program into the builder. The callback therefore has to be registered before the clone, and
// the maps have to live until the clone is done. These two names serve both as map values and as
// member names of the generated structure.
constexpr std::string_view kFirstVertexName = "first_vertex_index";
constexpr std::string_view kFirstInstanceName = "first_instance_index";

}  // namespace

FirstIndexOffset::BindingPoint::BindingPoint() = default;
// The binding comes before the group: BindingPoint(1, 2) yields @binding(1) @group(2).
FirstIndexOffset::BindingPoint::BindingPoint(uint32_t b, uint32_t g) : binding(b), group(g) {}
FirstIndexOffset::BindingPoint::~BindingPoint() = default;

FirstIndexOffset::Data::Data(bool vertex_index, bool instance_index)
    : uses_vertex_index(vertex_index), uses_instance_index(instance_index) {}
FirstIndexOffset::Data::Data(const Data&) = default;
FirstIndexOffset::Data::~Data() = default;

FirstIndexOffset::FirstIndexOffset() = default;
FirstIndexOffset::~FirstIndexOffset() = default;

// Returns nullopt, with outputs untouched, when no function is a vertex entry point. Otherwise it
// returns a newly resolved program, even if neither builtin occurs in it.
Transform::ApplyResult FirstIndexOffset::Apply(const Program& src,
                                               const DataMap& inputs,
                                               DataMap& outputs) const {
    bool has_vertex_stage = false;
    for (const Function* fn : src.AST()->functions) {
        has_vertex_stage = has_vertex_stage || fn->PipelineStage() == PipelineStage::kVertex;
    }
    if (!has_vertex_stage) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ShorthandBuilder sb(b);

    uint32_t binding = binding_;
    uint32_t group = group_;
    // A supplied record replaces both numbers together; the member defaults apply only when there
    // is none.
    if (const auto* binding_point = inputs.Get<BindingPoint>()) {
        binding = binding_point->binding;
        group = binding_point->group;
    }

    // The member of the offsets that each decorated input needs.
    Hashmap<const sem::Variable*, std::string_view, 4> builtin_vars;
    // Keyed by the structure's member and not by the variable read, so input.ii and copy.ii, where
    // copy is a let holding input, both find the same entry.
    Hashmap<const core::type::StructMember*, std::string_view, 4> builtin_members;
    bool uses_vertex_index = false;
    bool uses_instance_index = false;
    // Besides choosing the name, this sets the matching flag, so the flags report declared inputs,
    // whether or not an expression reads them. An empty result means that the attributes hold
    // neither builtin.
    auto member_for = [&](std::optional<core::BuiltinValue> builtin) -> std::string_view {
        if (builtin == core::BuiltinValue::kVertexIndex) {
            uses_vertex_index = true;
            return kFirstVertexName;
        }
        if (builtin == core::BuiltinValue::kInstanceIndex) {
            uses_instance_index = true;
            return kFirstInstanceName;
        }
        return {};
    };
    // Walks all nodes of the source, not just those reached from a vertex entry point, so a
    // decorated member of an unused structure counts too.
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* variable = node->As<Variable>()) {
            std::string_view member = member_for(BuiltinValueOf(src, variable->attributes));
            if (!member.empty()) {
                builtin_vars.Add(src.Sem().Get(variable), member);
            }
        } else if (auto* struct_member = node->As<StructMember>()) {
            std::string_view member = member_for(BuiltinValueOf(src, struct_member->attributes));
            if (!member.empty()) {
                builtin_members.Add(src.Sem().Get(struct_member), member);
            }
        }
    }

    // With neither builtin present no uniform is declared, and the program is cloned without
    // additions.
    if (uses_vertex_index || uses_instance_index) {
        // Both members are always there, so that the buffer's layout does not depend on the
        // shader.
        const Symbol structure = b.Symbols().New();
        b.AST()->AddTypeDecl(
            b.Struct(b.CurrentSource(), b.Ident(structure),
                     Vector<const StructMember*, 2>{
                         b.Member(b.CurrentSource(), b.Ident(b.CurrentSource(), kFirstVertexName),
                                  sb.TypeName("u32")),
                         b.Member(b.CurrentSource(), b.Ident(b.CurrentSource(), kFirstInstanceName),
                                  sb.TypeName("u32")),
                     }));
        const Symbol offsets = b.Symbols().New();
        b.AST()->AddGlobalVariable(b.Var(b.CurrentSource(), offsets, sb.TypeName(structure),
                                         core::AddressSpace::kUniform,
                                         Vector<const Attribute*, 2>{
                                             b.Binding(b.CurrentSource(), sb.AInt(binding)),
                                             b.Group(b.CurrentSource(), sb.AInt(group)),
                                         }));

        // Returning null leaves the expression to the ordinary clone. The captures by reference
        // hold because the callback runs inside ctx.Clone() below, while these locals still exist.
        ctx.ctx.ReplaceAll([&, offsets](const Expression* expr) -> const Expression* {
            const sem::ValueExpression* value = src.Sem().Get(expr);
            if (value == nullptr) {
                return nullptr;
            }
            std::optional<std::string_view> member;
            if (auto* user = value->UnwrapLoad()->As<sem::VariableUser>()) {
                member = builtin_vars.Get(user->Variable());
            } else if (auto* access = value->As<sem::StructMemberAccess>()) {
                member = builtin_members.Get(access->Member());
            }
            if (!member) {
                return nullptr;
            }
            // Cloning expr in the ordinary way would hand it to this callback again, without end.
            // As an example, vi becomes (vi + offsets.first_vertex_index).
            return sb.Add(ctx.ctx.CloneWithoutReplacement(expr),
                          sb.Member(sb.Id(offsets), *member));
        });
    }

    // Recorded even when both flags are false, so a caller can tell a program that needs no
    // offsets from one that was skipped.
    outputs.Add<Data>(uses_vertex_index, uses_instance_index);
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
