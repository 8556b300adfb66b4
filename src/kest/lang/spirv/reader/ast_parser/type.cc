// The reader's type model: queries, the syntax-tree types they build, and the manager's stores.

#include "kest/lang/spirv/reader/ast_parser/type.h"

#include <map>
#include <string>
#include <tuple>

#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::spirv::reader::ast_parser {

namespace {

// Implements the type queries, the translation of each reader type to a syntax-tree type, and the
// stores that keep one object per distinct type. Build works recursively: a composite builds its
// element first and wraps the result, and an empty ast::Type passed up means that WGSL has no way
// to write the type. The manager's methods turn their arguments into a key and look it up in a
// store, which constructs the type only on a miss. Because elements are themselves unique, a key
// can hold an element's pointer instead of its structure.
ast::Type TypeName(ProgramBuilder& b, std::string_view name) {
    return ast::Type{b.Expr(b.Ident(b.CurrentSource(), name))};
}

}  // namespace

Type::~Type() = default;

// Strips pointers only as long as they follow each other directly. A pointer to an alias of a
// pointer to f32 yields the alias, since the loop ends at the first type that is not a Pointer.
const Type* Type::UnwrapPtr() const {
    const Type* type = this;
    while (auto* ptr = type->As<Pointer>()) {
        type = ptr->type;
    }
    return type;
}

const Type* Type::UnwrapRef() const {
    const Type* type = this;
    while (auto* ref = type->As<Reference>()) {
        type = ref->type;
    }
    return type;
}

// Follows a chain of aliases to the first type that is not one; aliases deeper inside, such as on
// an array's element, stay.
const Type* Type::UnwrapAlias() const {
    const Type* type = this;
    while (auto* alias = type->As<Alias>()) {
        type = alias->type;
    }
    return type;
}

// Removes aliases and pointers in whatever order they are nested, which calling UnwrapAlias and
// UnwrapPtr once each would not do. A Reference ends the walk and is returned as it is.
const Type* Type::UnwrapAll() const {
    const Type* type = this;
    while (true) {
        if (auto* alias = type->As<Alias>()) {
            type = alias->type;
        } else if (auto* ptr = type->As<Pointer>()) {
            type = ptr->type;
        } else {
            return type;
        }
    }
}

bool Type::IsFloatScalar() const {
    return Is<F32>();
}
// The element is tested as stored, so a vector whose element is an alias of f32 does not count.
bool Type::IsFloatVector() const {
    auto* vec = As<Vector>();
    return vec != nullptr && vec->type->Is<F32>();
}
bool Type::IsFloatScalarOrVector() const {
    return IsFloatScalar() || IsFloatVector();
}
bool Type::IsIntegerScalar() const {
    return Is<U32>() || Is<I32>();
}
bool Type::IsSignedIntegerVector() const {
    auto* vec = As<Vector>();
    return vec != nullptr && vec->type->Is<I32>();
}
bool Type::IsUnsignedIntegerVector() const {
    auto* vec = As<Vector>();
    return vec != nullptr && vec->type->Is<U32>();
}
bool Type::IsSignedScalarOrVector() const {
    return Is<I32>() || IsSignedIntegerVector();
}
bool Type::IsUnsignedScalarOrVector() const {
    return Is<U32>() || IsUnsignedIntegerVector();
}
bool Type::IsIntegerScalarOrVector() const {
    return IsUnsignedScalarOrVector() || IsSignedScalarOrVector();
}
// Vectors and atomics are not scalars here, even when their element is one.
bool Type::IsScalar() const {
    return Is<F32>() || Is<U32>() || Is<I32>() || Is<Bool>();
}

// The empty result tests as false, which is how Pointer and Array notice an element that cannot be
// written.
ast::Type Void::Build(ProgramBuilder&) const {
    return ast::Type{};
}
ast::Type Bool::Build(ProgramBuilder& b) const {
    return TypeName(b, "bool");
}
ast::Type U32::Build(ProgramBuilder& b) const {
    return TypeName(b, "u32");
}
ast::Type F32::Build(ProgramBuilder& b) const {
    return TypeName(b, "f32");
}
ast::Type I32::Build(ProgramBuilder& b) const {
    return TypeName(b, "i32");
}

ast::Type Pointer::Build(ProgramBuilder& b) const {
    ast::Type store = type->Build(b);
    if (!store) {
        // A placeholder name keeps the result non-empty, so a type that contains this pointer is
        // still built rather than dropped as well.
        return TypeName(b, "invalid_spirv_ptr_type");
    }
    return b.ty.ptr(b.CurrentSource(), address_space, store, access);
}

ast::Type Reference::Build(ProgramBuilder& b) const {
    // The address space and access mode do not appear in the output; they only tell reader types
    // apart.
    return type->Build(b);
}

ast::Type Vector::Build(ProgramBuilder& b) const {
    // Elements with a WGSL shorthand get the short name: size 3 of i32 gives "vec3i". Other
    // elements, such as bool, fall through to the templated form at the end.
    const std::string prefix = "vec" + std::to_string(size);
    if (type->Is<I32>()) {
        return TypeName(b, prefix + "i");
    }
    if (type->Is<U32>()) {
        return TypeName(b, prefix + "u");
    }
    if (type->Is<F32>()) {
        return TypeName(b, prefix + "f");
    }
    return b.ty.vec(b.CurrentSource(), type->Build(b), size);
}

ast::Type Matrix::Build(ProgramBuilder& b) const {
    if (type->Is<F32>()) {
        // Columns come before rows, as in WGSL: 4 columns of 3 rows give "mat4x3f".
        return TypeName(b, "mat" + std::to_string(columns) + "x" + std::to_string(rows) + "f");
    }
    return b.ty.mat(b.CurrentSource(), type->Build(b), columns, rows);
}

ast::Type Array::Build(ProgramBuilder& b) const {
    return Build(b, nullptr);
}

ast::Type Array::Build(ProgramBuilder& b, const ast::Type* element_type) const {
    kest::Vector<const ast::Attribute*, 1> attributes;
    // A stride attribute is written only for a declared stride. A zero means none was declared and
    // must not reach the output.
    if (stride != 0) {
        attributes.Push(b.Stride(b.CurrentSource(), stride));
    }
    // The element's own Build runs only when the caller gave no replacement, so a caller can write
    // the element differently while count and stride still come from this type.
    const ast::Type element = element_type != nullptr ? *element_type : type->Build(b);
    if (!element) {
        // An array of images or samplers has no WGSL type, as an image or sampler alone has
        // none outside a handle declaration.
        return ast::Type{};
    }
    // The overload without a count writes a runtime-sized array, so a size of 0 must not take the
    // first branch.
    if (size != 0) {
        return b.ty.array(b.CurrentSource(), element, size, attributes);
    }
    return b.ty.array(b.CurrentSource(), element, attributes);
}

ast::Type Atomic::Build(ProgramBuilder& b) const {
    return b.ty.atomic(type->Build(b));
}
ast::Type Sampler::Build(ProgramBuilder& b) const {
    return b.ty.sampler(b.CurrentSource(), kind);
}
ast::Type DepthTexture::Build(ProgramBuilder& b) const {
    return b.ty.depth_texture(b.CurrentSource(), dims);
}
ast::Type DepthMultisampledTexture::Build(ProgramBuilder& b) const {
    return b.ty.depth_multisampled_texture(b.CurrentSource(), dims);
}
ast::Type MultisampledTexture::Build(ProgramBuilder& b) const {
    return b.ty.multisampled_texture(b.CurrentSource(), dims, type->Build(b));
}
ast::Type SampledTexture::Build(ProgramBuilder& b) const {
    return b.ty.sampled_texture(b.CurrentSource(), dims, type->Build(b));
}
ast::Type StorageTexture::Build(ProgramBuilder& b) const {
    return b.ty.storage_texture(b.CurrentSource(), dims, format, access);
}
ast::Type Named::Build(ProgramBuilder& b) const {
    // Only the name is written. An alias's target and a struct's members are not visited, so
    // building a named type does not declare it.
    return ast::Type{b.Expr(b.Ident(name))};
}

/// One store per composite kind, keyed by the fields that make two requests the same. The maps
/// own their types, so every type lives until the manager goes.
struct TypeManager::State {
    // Maps a key to the one object made for it. The map owns the object through a pointer, so the
    // address handed out stays valid as more entries are added.
    template <typename T, typename KEY>
    struct Store {
        std::map<KEY, std::unique_ptr<T>> map;

        template <typename... ARGS>
        const T* Get(const KEY& key, ARGS&&... args) {
            // On a hit the constructor arguments are ignored and the earlier object is returned,
            // so everything that should tell two types apart has to be part of the key.
            auto it = map.find(key);
            if (it != map.end()) {
                return it->second.get();
            }
            auto* type = new T(std::forward<ARGS>(args)...);
            map.emplace(key, std::unique_ptr<T>(type));
            return type;
        }
    };

    // Kinds without fields need no lookup: one member each is enough, and its address is fixed
    // because the State sits on the heap.
    ast_parser::Void void_;
    ast_parser::Bool bool_;
    ast_parser::U32 u32_;
    ast_parser::F32 f32_;
    ast_parser::I32 i32_;
    using PtrKey = std::tuple<core::AddressSpace, const Type*, core::Access>;
    Store<ast_parser::Pointer, PtrKey> pointers;
    Store<ast_parser::Reference, PtrKey> references;
    Store<ast_parser::Vector, std::tuple<const Type*, uint32_t>> vectors;
    Store<ast_parser::Matrix, std::tuple<const Type*, uint32_t, uint32_t>> matrices;
    // Stride is part of the key: four f32 with stride 16 and four f32 with stride 0 are two
    // different types.
    Store<ast_parser::Array, std::tuple<const Type*, uint32_t, uint32_t>> arrays;
    // Aliases and structs are keyed by symbol id but in separate maps, so a name registered in one
    // is not found in the other.
    Store<ast_parser::Alias, uint64_t> aliases;
    Store<ast_parser::Struct, uint64_t> structs;
    Store<ast_parser::Atomic, const Type*> atomics;
    Store<ast_parser::Sampler, core::type::SamplerKind> samplers;
    Store<ast_parser::DepthTexture, core::type::TextureDimension> depth_textures;
    Store<ast_parser::DepthMultisampledTexture, core::type::TextureDimension> depth_ms_textures;
    Store<ast_parser::MultisampledTexture, std::tuple<core::type::TextureDimension, const Type*>>
        ms_textures;
    Store<ast_parser::SampledTexture, std::tuple<core::type::TextureDimension, const Type*>>
        sampled_textures;
    Store<ast_parser::StorageTexture,
          std::tuple<core::type::TextureDimension, core::TexelFormat, core::Access>>
        storage_textures;
};

TypeManager::TypeManager() : state_(std::make_unique<State>()) {}
// Destroys the State and with it all the types; pointers obtained from this manager dangle
// afterwards.
TypeManager::~TypeManager() = default;

const Void* TypeManager::Void() {
    return &state_->void_;
}
const Bool* TypeManager::Bool() {
    return &state_->bool_;
}
const U32* TypeManager::U32() {
    return &state_->u32_;
}
const F32* TypeManager::F32() {
    return &state_->f32_;
}
const I32* TypeManager::I32() {
    return &state_->i32_;
}

// Does not look through aliases: an alias of i32 gives null, so callers unwrap first if one may
// occur.
const Type* TypeManager::AsUnsigned(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (type->Is<ast_parser::I32>()) {
        return U32();
    }
    if (type->Is<ast_parser::U32>()) {
        return type;
    }
    if (auto* vec = type->As<ast_parser::Vector>()) {
        if (vec->type->Is<ast_parser::I32>()) {
            // Goes through the manager rather than building a new object, so the result compares
            // equal to any other request: a vector of three i32 gives the same pointer as
            // Vector(U32(), 3).
            return Vector(U32(), vec->size);
        }
        if (vec->type->Is<ast_parser::U32>()) {
            return type;
        }
    }
    return nullptr;
}

const Pointer* TypeManager::Pointer(core::AddressSpace address_space,
                                    const Type* type,
                                    core::Access access) {
    // The first braces form the key, the rest are the constructor arguments. Access counts, so the
    // same store type with kUndefined and with another mode gives two pointer types.
    return state_->pointers.Get({address_space, type, access}, address_space, type, access);
}
const Reference* TypeManager::Reference(core::AddressSpace address_space,
                                        const Type* type,
                                        core::Access access) {
    return state_->references.Get({address_space, type, access}, address_space, type, access);
}
const Vector* TypeManager::Vector(const Type* type, uint32_t size) {
    return state_->vectors.Get({type, size}, type, size);
}
const Matrix* TypeManager::Matrix(const Type* type, uint32_t columns, uint32_t rows) {
    return state_->matrices.Get({type, columns, rows}, type, columns, rows);
}
const Array* TypeManager::Array(const Type* type, uint32_t size, uint32_t stride) {
    return state_->arrays.Get({type, size, stride}, type, size, stride);
}
const Alias* TypeManager::Alias(Symbol name, const Type* type) {
    // The target is not in the key: a second request with a known name returns the first alias,
    // whatever `type` is passed.
    return state_->aliases.Get(name.Id(), name, type);
}
const Struct* TypeManager::Struct(Symbol name, std::vector<const Type*> members) {
    // As with aliases, a known name wins and the new member list is discarded, so the first call
    // must already have the complete list.
    return state_->structs.Get(name.Id(), name, std::move(members));
}
const Atomic* TypeManager::Atomic(const Type* type) {
    return state_->atomics.Get(type, type);
}
const Sampler* TypeManager::Sampler(core::type::SamplerKind kind) {
    return state_->samplers.Get(kind, kind);
}
const DepthTexture* TypeManager::DepthTexture(core::type::TextureDimension dims) {
    return state_->depth_textures.Get(dims, dims);
}
const DepthMultisampledTexture* TypeManager::DepthMultisampledTexture(
    core::type::TextureDimension dims) {
    return state_->depth_ms_textures.Get(dims, dims);
}
const MultisampledTexture* TypeManager::MultisampledTexture(core::type::TextureDimension dims,
                                                            const Type* type) {
    return state_->ms_textures.Get({dims, type}, dims, type);
}
const SampledTexture* TypeManager::SampledTexture(core::type::TextureDimension dims,
                                                  const Type* type) {
    return state_->sampled_textures.Get({dims, type}, dims, type);
}
const StorageTexture* TypeManager::StorageTexture(core::type::TextureDimension dims,
                                                  core::TexelFormat format,
                                                  core::Access access) {
    return state_->storage_textures.Get({dims, format, access}, dims, format, access);
}

}  // namespace kest::spirv::reader::ast_parser
