// Tests of the reader's type model: identity of the types the manager makes, the queries, and
// the syntax-tree types they build, printed through an alias declaration.

#include "kest/lang/spirv/reader/ast_parser/type.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/writer/writer.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using core::Access;
using core::AddressSpace;
using core::TexelFormat;
using core::type::SamplerKind;
using core::type::TextureDimension;

/// What `type` builds, as the right-hand side of an alias, or "<empty>" for no type.
std::string BuildText(const Type* type) {
    // A fresh builder for each call keeps declarations and names of one printed type out of the
    // next, so the module holds the alias T alone.
    ProgramBuilder b;
    ast::Type built = type->Build(b);
    // This check has to come before the alias is made, which needs a type to name. A type that
    // builds to nothing, such as void, ends here.
    if (!built) {
        return "<empty>";
    }
    // The alias is the smallest declaration that puts a type in a module. Nothing here asks
    // whether the program is valid, so names that no declaration introduces, such as `Arr` or
    // `invalid_spirv_ptr_type`, can still be printed and compared.
    b.AST()->AddGlobalDeclaration(b.create<ast::Alias>(Source{}, b.Ident(Source{}, "T"), built));
    Program program(std::move(b));
    auto result = wgsl::writer::Generate(program);
    if (result != Success) {
        return "<printer failed>";
    }
    std::string text = result->wgsl;
    const std::string prefix = "alias T = ";
    // Searching backwards from position 0 can match only at the very start. Text that opens with
    // anything else is returned whole, so a failed expectation shows all that was printed.
    if (text.rfind(prefix, 0) == 0) {
        text = text.substr(prefix.size());
    }
    // Trims newlines and semicolons in whatever order they end the text: "alias T = vec3f;\n" has
    // become "vec3f;\n" and leaves here as "vec3f".
    while (!text.empty() && (text.back() == '\n' || text.back() == ';')) {
        text.pop_back();
    }
    return text;
}

// These expectations compare pointers, so equal means the same object, not merely the same
// structure. Code that compares types by address depends on the manager returning one object for
// equal arguments.
TEST(SpirvReaderTypeTest, CompositesAreMadeOnce) {
    TypeManager types;
    EXPECT_EQ(types.Vector(types.F32(), 3), types.Vector(types.F32(), 3));
    EXPECT_NE(types.Vector(types.I32(), 3), types.Vector(types.F32(), 3));
    // The width is kept and only the element changes, and the result is the very object that
    // asking for the unsigned vector gives.
    EXPECT_EQ(types.AsUnsigned(types.Vector(types.I32(), 3)), types.Vector(types.U32(), 3));
    EXPECT_EQ(types.AsUnsigned(types.I32()), types.U32());
    EXPECT_EQ(types.AsUnsigned(types.U32()), types.U32());
    // Null is the answer for a type with no unsigned counterpart, and also for null itself, so a
    // caller can pass on a missing type but must check the result.
    EXPECT_EQ(types.AsUnsigned(types.F32()), nullptr);
    EXPECT_EQ(types.AsUnsigned(types.Vector(types.F32(), 2)), nullptr);
    EXPECT_EQ(types.AsUnsigned(nullptr), nullptr);
    // Access is part of a storage texture's identity: two that differ in nothing else are two
    // types.
    EXPECT_NE(
        types.StorageTexture(TextureDimension::k2d, TexelFormat::kRgba8Unorm, Access::kRead),
        types.StorageTexture(TextureDimension::k2d, TexelFormat::kRgba8Unorm, Access::kWrite));
    // Leaving the access out means `kUndefined`, so both spellings find one pointer type.
    EXPECT_EQ(types.Pointer(AddressSpace::kPrivate, types.F32()),
              types.Pointer(AddressSpace::kPrivate, types.F32(), Access::kUndefined));
    // The casts bring both sides to the common base class for the comparison. A pointer and a
    // reference with the same address space and store type must stay distinct.
    EXPECT_NE(static_cast<const Type*>(types.Pointer(AddressSpace::kPrivate, types.F32())),
              static_cast<const Type*>(types.Reference(AddressSpace::kPrivate, types.F32())));
}

TEST(SpirvReaderTypeTest, NamedTypesAreFoundByName) {
    TypeManager types;
    SymbolTable symbols(GenerationID::New());
    const Symbol n = symbols.Register("n");
    const Alias* first = types.Alias(n, types.F32());
    // The name alone is the key. The u32 given here is ignored, and the alias keeps the f32 it was
    // first made with.
    EXPECT_EQ(types.Alias(n, types.U32()), first);
    EXPECT_EQ(first->type, types.F32());
    const Struct* s = types.Struct(symbols.Register("s"), {types.F32()});
    // The second member list is dropped in the same way: the structure still has its one member,
    // not two.
    EXPECT_EQ(types.Struct(symbols.Register("s"), {types.U32(), types.I32()}), s);
    EXPECT_EQ(s->members.size(), 1u);
}

TEST(SpirvReaderTypeTest, Queries) {
    TypeManager types;
    SymbolTable symbols(GenerationID::New());
    const Type* alias_f32 = types.Alias(symbols.Register("a"), types.F32());
    // The scalar queries look at the type itself and do not see through an alias, so code that
    // cares about the underlying type has to unwrap it first.
    EXPECT_FALSE(alias_f32->IsScalar());
    EXPECT_FALSE(alias_f32->IsFloatScalar());
    EXPECT_TRUE(types.F32()->IsFloatScalar());
    EXPECT_TRUE(types.Vector(types.F32(), 2)->IsFloatVector());
    EXPECT_TRUE(types.Vector(types.F32(), 2)->IsFloatScalarOrVector());
    // Bool counts as a scalar but not as an integer, so a vector of it fails the integer query.
    EXPECT_FALSE(types.Vector(types.Bool(), 2)->IsIntegerScalarOrVector());
    EXPECT_TRUE(types.Vector(types.I32(), 2)->IsSignedScalarOrVector());
    EXPECT_TRUE(types.Vector(types.U32(), 4)->IsUnsignedIntegerVector());
    EXPECT_FALSE(types.Vector(types.U32(), 4)->IsSignedIntegerVector());
    EXPECT_TRUE(types.Bool()->IsScalar());
    EXPECT_TRUE(types.I32()->IsIntegerScalar());

    // A pointer to an alias of a pointer to f32 unwraps to f32; a reference is not stepped
    // through.
    const Type* inner = types.Pointer(AddressSpace::kPrivate, types.F32());
    const Type* outer =
        types.Pointer(AddressSpace::kPrivate, types.Alias(symbols.Register("p"), inner));
    // The steps alternate: pointer to alias `p`, alias to `inner`, pointer to f32. Unwrapping only
    // aliases first and then only pointers would stop early.
    EXPECT_EQ(outer->UnwrapAll(), types.F32());
    const Type* ref = types.Reference(AddressSpace::kFunction, types.F32());
    EXPECT_EQ(ref->UnwrapAll(), ref);
    EXPECT_EQ(ref->UnwrapRef(), types.F32());
    EXPECT_EQ(inner->UnwrapPtr(), types.F32());
    const Type* alias_of_alias =
        types.Alias(symbols.Register("b"), types.Alias(symbols.Register("c"), types.U32()));
    // The whole chain is followed, `b` to `c` to u32, and a type that is no alias comes back as it
    // is.
    EXPECT_EQ(alias_of_alias->UnwrapAlias(), types.U32());
    EXPECT_EQ(types.F32()->UnwrapAlias(), types.F32());
    EXPECT_TRUE(types.U32()->IsUnsignedScalarOrVector());
    EXPECT_FALSE(types.I32()->IsUnsignedScalarOrVector());
    EXPECT_TRUE(types.Vector(types.U32(), 3)->IsIntegerScalarOrVector());
    EXPECT_FALSE(types.Vector(types.F32(), 3)->IsSignedScalarOrVector());
    EXPECT_EQ(types.AsUnsigned(types.Vector(types.U32(), 2)), types.Vector(types.U32(), 2));
    EXPECT_EQ(types.AsUnsigned(types.Vector(types.Bool(), 2)), nullptr);
}

TEST(SpirvReaderTypeTest, Build) {
    TypeManager types;
    SymbolTable symbols(GenerationID::New());
    struct Case {
        const Type* type;
        const char* text;
    };
    // Arrays take element, count and stride: a count of 0 prints no size and a stride of 0 no
    // attribute. Matrices take columns before rows, so 2, 4 gives mat2x4f. An array is empty when
    // its element is, at either depth tried, but a pointer to an empty type becomes a placeholder
    // name instead. A reference builds as its store type.
    const Case cases[] = {
        {types.Void(), "<empty>"},
        {types.Bool(), "bool"},
        {types.I32(), "i32"},
        {types.Vector(types.F32(), 3), "vec3f"},
        {types.Vector(types.U32(), 2), "vec2u"},
        {types.Vector(types.Bool(), 2), "vec2<bool>"},
        {types.Matrix(types.F32(), 2, 4), "mat2x4f"},
        {types.Matrix(types.F32(), 4, 3), "mat4x3f"},
        {types.Matrix(types.I32(), 2, 2), "mat2x2<i32>"},
        {types.Array(types.F32(), 4, 16), "@stride(16) array<f32, 4u>"},
        {types.Array(types.F32(), 0, 0), "array<f32>"},
        {types.Array(types.Void(), 2, 0), "<empty>"},
        {types.Array(types.Array(types.Void(), 0, 0), 3, 16), "<empty>"},
        {types.Pointer(AddressSpace::kPrivate, types.Array(types.Void(), 2, 0)),
         "invalid_spirv_ptr_type"},
        {types.Pointer(AddressSpace::kFunction, types.Void()), "invalid_spirv_ptr_type"},
        {types.Pointer(AddressSpace::kPrivate, types.F32()), "ptr<private, f32>"},
        {types.Pointer(AddressSpace::kStorage, types.F32(), Access::kReadWrite),
         "ptr<storage, f32, read_write>"},
        {types.Reference(AddressSpace::kFunction, types.F32()), "f32"},
        {types.Sampler(SamplerKind::kSampler), "sampler"},
        {types.Sampler(SamplerKind::kComparisonSampler), "sampler_comparison"},
        {types.DepthTexture(TextureDimension::kCube), "texture_depth_cube"},
        {types.DepthMultisampledTexture(TextureDimension::k2d), "texture_depth_multisampled_2d"},
        {types.SampledTexture(TextureDimension::k2dArray, types.I32()), "texture_2d_array<i32>"},
        {types.MultisampledTexture(TextureDimension::k2d, types.F32()),
         "texture_multisampled_2d<f32>"},
        {types.StorageTexture(TextureDimension::k3d, TexelFormat::kR32Uint, Access::kWrite),
         "texture_storage_3d<r32uint, write>"},
        {types.Alias(symbols.Register("Arr"), types.F32()), "Arr"},
        {types.Atomic(types.U32()), "atomic<u32>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildText(c.type), c.text);
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
