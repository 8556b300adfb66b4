// TypeSpeller: the WGSL spelling of IR types, with the declarations of structures and of the
// aliases of deep arrays.

#include "kest/lang/wgsl/writer/ir_to_program/type_speller.h"

#include <string>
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
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::writer {

namespace ty = core::type;

namespace {
// Turns IR types into type expressions of the program being built and adds the declarations that
// those expressions refer to. Spell picks the form by the type's class and recurses through
// element, store and member types, so an extension needed deep inside a type is requested on the
// way. ArrayType and StructType remember what they have declared, and later spellings of the same
// type object use that name. A type without a spelling is reported to the host as a failure and
// spelled i32, which leaves the caller an expression to build on.
constexpr const char* kUnhandled = "unhandled case in Switch(): ";
}  // namespace

ast::Type TypeSpeller::Named(std::string_view name) {
    return ast::Type{b_.Expr(b_.Ident(Source{}, name))};
}
ast::Type TypeSpeller::Named(std::string_view name, VectorRef<const ast::Expression*> args) {
    return ast::Type{b_.Expr(b_.Ident(Source{}, name, args))};
}
// For names that are already symbols of the program, which are those of declared structures and
// array aliases.
ast::Type TypeSpeller::Named(Symbol symbol) {
    return ast::Type{b_.Expr(b_.Ident(Source{}, symbol))};
}
// The suffix makes the literal unsigned: a count of 4 prints as 4u.
const ast::IntLiteralExpression* TypeSpeller::U32(uint32_t value) {
    return b_.Literal(Source{}, value, ast::IntLiteralExpression::Suffix::kU);
}

ast::Type TypeSpeller::Spell(const ty::Type* type) {
    // StructType passes a member's type on without testing it, so a null type has to end here,
    // before the class tests below dereference it.
    if (type == nullptr) {
        KEST_UNIMPLEMENTED << kUnhandled << "<null>";
        host_.Failed();
        return Named("i32");
    }
    if (type->Is<ty::Void>()) {
        return ast::Type{};
    }
    if (type->Is<ty::I32>()) {
        return Named("i32");
    }
    if (type->Is<ty::U32>()) {
        return Named("u32");
    }
    if (type->Is<ty::F16>()) {
        host_.RequireExtension(wgsl::Extension::kF16);
        return Named("f16");
    }
    if (type->Is<ty::F32>()) {
        return Named("f32");
    }
    if (type->Is<ty::Bool>()) {
        return Named("bool");
    }
    if (auto* m = type->As<ty::Matrix>()) {
        // Columns come first, as WGSL writes them: 4 columns of 3 rows give mat4x3. The element
        // goes through Spell too, so a matrix of f16 also requests the f16 extension.
        const std::string name =
            "mat" + std::to_string(m->Columns()) + "x" + std::to_string(m->Rows());
        return Named(name, Vector<const ast::Expression*, 1>{Spell(m->ElementType()).expr});
    }
    if (auto* v = type->As<ty::Vector>()) {
        const ast::Expression* element = Spell(v->ElementType()).expr;
        if (v->Packed()) {
            // The name __packed_vec3 has the width built in, so any other width cannot be
            // expressed and counts as a failure.
            if (v->Width() != 3u) {
                KEST_ASSERT(v->Width() == 3u);
                host_.Failed();
            }
            return Named("__packed_vec3", Vector<const ast::Expression*, 1>{element});
        }
        return Named("vec" + std::to_string(v->Width()),
                     Vector<const ast::Expression*, 1>{element});
    }
    if (auto* a = type->As<ty::Array>()) {
        return ArrayType(a);
    }
    if (auto* s = type->As<ty::Struct>()) {
        return StructType(s);
    }
    if (auto* atomic = type->As<ty::Atomic>()) {
        return Named("atomic",
                     Vector<const ast::Expression*, 1>{Spell(atomic->ElementType()).expr});
    }
    if (auto* t = type->As<ty::DepthTexture>()) {
        return Named("texture_depth_" + std::string(ToString(t->Dim())));
    }
    if (auto* t = type->As<ty::DepthMultisampledTexture>()) {
        return Named("texture_depth_multisampled_" + std::string(ToString(t->Dim())));
    }
    if (type->Is<ty::ExternalTexture>()) {
        return Named("texture_external");
    }
    if (auto* t = type->As<ty::MultisampledTexture>()) {
        return Named("texture_multisampled_" + std::string(ToString(t->Dim())),
                     Vector<const ast::Expression*, 1>{Spell(t->SampledType()).expr});
    }
    if (auto* t = type->As<ty::SampledTexture>()) {
        return Named("texture_" + std::string(ToString(t->Dim())),
                     Vector<const ast::Expression*, 1>{Spell(t->SampledType()).expr});
    }
    if (auto* t = type->As<ty::StorageTexture>()) {
        // Write access needs no extension here; the two modes that can read do.
        if (t->Access() == core::Access::kRead || t->Access() == core::Access::kReadWrite) {
            host_.RequireExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
        }
        return Named(
            "texture_storage_" + std::string(ToString(t->Dim())),
            Vector<const ast::Expression*, 2>{b_.Expr(t->TexelFormat()), b_.Expr(t->Access())});
    }
    if (auto* s = type->As<ty::Sampler>()) {
        return Named(s->IsComparison() ? "sampler_comparison" : "sampler");
    }
    if (auto* p = type->As<ty::Pointer>()) {
        RequireAddressSpaceExtension(p->AddressSpace());
        const ast::Expression* store = Spell(p->StoreType()).expr;
        Vector<const ast::Expression*, 3> args{b_.Expr(p->AddressSpace()), store};
        // WGSL accepts an explicit access mode for the storage address space alone; elsewhere the
        // space implies it. A read_write pointer to a private i32 is spelled ptr<private, i32>, a
        // read pointer to a u32 in storage ptr<storage, u32, read>.
        if (p->AddressSpace() == core::AddressSpace::kStorage &&
            p->Access() != core::Access::kUndefined) {
            args.Push(b_.Expr(p->Access()));
        }
        return Named("ptr", args);
    }
    if (type->Is<ty::Reference>()) {
        KEST_ICE << "reference types should never appear in the IR";
        host_.Failed();
        return Named("i32");
    }
    // Reached by a class that none of the tests above matches. A new IR type needs its own branch
    // before this point, or each instruction using it fails.
    KEST_UNIMPLEMENTED << kUnhandled << type->ClassRecord().name;
    host_.Failed();
    return Named("i32");
}

// Spell calls this for pointer types. It can also be called on its own, since WGSL can write an
// address space on a variable without spelling a pointer type. Spaces other than these two request
// nothing.
void TypeSpeller::RequireAddressSpaceExtension(core::AddressSpace space) {
    if (space == core::AddressSpace::kPushConstant) {
        host_.RequireExtension(wgsl::Extension::kBrisalinExperimentalPushConstant);
    } else if (space == core::AddressSpace::kPixelLocal) {
        host_.RequireExtension(wgsl::Extension::kBrisalinExperimentalPixelLocal);
    }
}

// Valid after the element has been spelled: an element array then has its entry in
// spelled_depths_. Asked earlier, it would count as 0 and the nesting would be underestimated.
// Scalars and structures take 0 because their spelling is a bare name.
uint32_t TypeSpeller::ElementSpelledDepth(const ty::Type* type) const {
    if (auto* array = type->As<ty::Array>()) {
        const uint32_t* depth = spelled_depths_.Find(array).Get();
        return depth != nullptr ? *depth : 0;
    }
    return type->IsAnyOf<ty::Vector, ty::Matrix, ty::Atomic>() ? 1 : 0;
}

// Depth grows from the inside out. For array<array<array<vec4<f32>, 2>, 3>, 4> the vector counts 1
// and the arrays 2, 3 and 4. If the limit were 3, the outermost array would become an alias, and
// an array of that alias would start again at 1.
ast::Type TypeSpeller::ArrayType(const ty::Array* a) {
    if (const Symbol* alias = array_aliases_.Find(a).Get()) {
        return Named(*alias);
    }
    // Has to come before the depth is computed, because this call records the depth of an element
    // array.
    const ast::Expression* element = Spell(a->ElementType()).expr;
    Vector<const ast::Attribute*, 1> attrs;
    // The stride is written where it differs from the one the element type implies: an i32 array
    // with stride 16 gets the attribute, one with stride 4 does not.
    if (a->Stride() != a->ImplicitStride()) {
        attrs.Push(b_.Stride(Source{}, a->Stride()));
    }
    // A strided array keeps its attribute on the templated identifier, which an alias does
    // not take; such arrays come from SPIR-V, whose layouts do not nest so deep.
    const uint32_t depth = ElementSpelledDepth(a->ElementType()) + 1;
    if (depth > core::kMaxSpelledArrayDepth && attrs.IsEmpty()) {
        // The element is already spelled, so structures and aliases that it names have been
        // declared before this alias is added.
        const ast::Type spelled = SpelledArray(a, element, std::move(attrs));
        const Symbol alias = host_.FreshSymbol("kest_array");
        b_.AST()->AddTypeDecl(b_.create<ast::Alias>(Source{}, b_.Ident(Source{}, alias), spelled));
        array_aliases_.Add(a, alias);
        // An alias is a bare name with no template list of its own, so arrays built on it count
        // their levels from zero.
        spelled_depths_.Add(a, 0);
        return Named(alias);
    }
    // Spelling the same array again reaches this line with the same depth, since the depth
    // recorded for its element does not change.
    spelled_depths_.Add(a, depth);
    return SpelledArray(a, element, std::move(attrs));
}

ast::Type TypeSpeller::SpelledArray(const ty::Array* a,
                                    const ast::Expression* element,
                                    Vector<const ast::Attribute*, 1> attrs) {
    Vector<const ast::Expression*, 2> args{element};
    if (a->Count()->Is<ty::RuntimeArrayCount>()) {
        // A runtime-sized array has no count.
    } else if (auto* count = a->Count()->As<ty::ConstantArrayCount>()) {
        // A constant count becomes the second template argument, as in array<i32, 4u>; without it
        // the spelling is the runtime-sized array<i32>.
        args.Push(U32(count->value));
    } else {
        KEST_ICE << "array size is an override-expression, when expected a "
                    "constant-expression.\nWas the SubstituteOverride transform run?";
        host_.Failed();
        // The count of 1 keeps the spelling well formed after the failure has been recorded; it
        // says nothing about the real size.
        args.Push(U32(1));
    }
    if (attrs.IsEmpty()) {
        return Named("array", args);
    }
    // The stride is an attribute of the templated identifier.
    const ast::Identifier* ident = b_.create<ast::TemplatedIdentifier>(
        Source{}, b_.Symbols().Register("array"), std::move(args), std::move(attrs));
    return ast::Type{b_.Expr(ident)};
}

ast::Type TypeSpeller::StructType(const ty::Struct* s) {
    // The lookup is by type object, so a structure is declared at its first spelling and merely
    // named afterwards.
    if (auto found = struct_names_.Find(s); const Symbol* name = found.Get()) {
        return Named(*name);
    }
    Vector<const ast::StructMember*, 8> members;
    for (const ty::StructMember* member : s->Members()) {
        // Spelling the member may declare a nested structure, which then enters the program ahead
        // of this one. This structure is not in struct_names_ yet, so the recursion relies on
        // structures not containing themselves.
        ast::Type type = Spell(member->Type());
        Vector<const ast::Attribute*, 4> attrs;
        // Alignment and size are written where they differ from what the member's type implies. A
        // u32 aligned to 16 gets an align attribute of 16u because its own alignment is 4; one
        // aligned to 4 gets none. The null test covers a member whose type has already failed in
        // Spell.
        if (member->Type() != nullptr && member->Align() != member->Type()->Align()) {
            attrs.Push(b_.MemberAlign(Source{}, U32(member->Align())));
        }
        if (member->Type() != nullptr && member->Size() != member->Type()->Size()) {
            attrs.Push(b_.MemberSize(Source{}, U32(member->Size())));
        }
        const ty::StructMemberAttributes& io = member->Attributes();
        if (io.location.has_value()) {
            attrs.Push(b_.Location(Source{}, U32(*io.location)));
        }
        if (io.index.has_value()) {
            host_.RequireExtension(wgsl::Extension::kBrisalinInternalDualSourceBlending);
            attrs.Push(b_.Index(Source{}, U32(*io.index)));
        }
        if (io.builtin.has_value()) {
            // These two builtin values belong to the subgroups extension; the others are written
            // without requesting one here.
            if (*io.builtin == core::BuiltinValue::kSubgroupInvocationId ||
                *io.builtin == core::BuiltinValue::kSubgroupSize) {
                host_.RequireExtension(wgsl::Extension::kBrisalinExperimentalSubgroups);
            }
            attrs.Push(b_.Builtin(Source{}, *io.builtin));
        }
        if (io.interpolation.has_value()) {
            attrs.Push(b_.Interpolate(Source{}, io.interpolation->first, io.interpolation->second));
        }
        if (io.invariant) {
            attrs.Push(b_.Invariant(Source{}));
        }
        // The name is passed on as text, so that the identifier belongs to the symbols of the
        // program and not to those of the IR module.
        members.Push(b_.Member(Source{}, b_.Ident(Source{}, member->Name().NameView()), type,
                               std::move(attrs)));
    }
    // The structure keeps its IR name and takes no fresh one, so a value of the same name has to
    // be renamed beforehand, as RenameConflicts does.
    const Symbol name = b_.Symbols().Register(s->Name().NameView());
    const ast::Struct* decl = b_.Struct(Source{}, b_.Ident(Source{}, name), std::move(members));
    b_.AST()->AddGlobalDeclaration(decl);
    // Recorded once the declaration is in the program, so a name found by the lookup above has a
    // declaration behind it.
    struct_names_.Add(s, name);
    return Named(name);
}

}  // namespace kest::wgsl::writer
