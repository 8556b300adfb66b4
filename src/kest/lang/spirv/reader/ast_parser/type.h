// The reader's own type model: every SPIR-V type the reader converts, made once by TypeManager.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_TYPE_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_TYPE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
// Declares an immutable model of the types the reader works with, and the manager that hands them
// out. A type records its fields and refers to its element by a plain pointer it does not own; the
// manager owns everything and must outlive all users. Since equal requests return the same object,
// code compares types by pointer, which holds only for types obtained from one manager. Callers
// inspect a type through casts, the unwrapping methods and the predicates, and call Build when
// they need it written into a program.
class ProgramBuilder;
}  // namespace kest

namespace kest::spirv::reader::ast_parser {

/// A reader type. Types are made once by a TypeManager and compared by identity.
class Type : public Castable<Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Type);
    // Virtual so that destroying a type through a base pointer also runs the derived destructor,
    // which Struct needs for its member list.
    virtual ~Type();

    /// The syntax-tree type that names this type, made afresh in `b`.
    virtual ast::Type Build(ProgramBuilder& b) const = 0;

    // The unwrapping methods return the type itself when there is nothing to strip, so they can be
    // called without testing the kind first.
    const Type* UnwrapPtr() const;
    const Type* UnwrapRef() const;
    const Type* UnwrapAlias() const;
    const Type* UnwrapAll() const;

    // The predicates judge the type exactly as it is: an alias of f32 is not a float scalar.
    // Unwrap first where an alias, pointer or reference may be in the way.
    bool IsFloatScalar() const;
    bool IsFloatVector() const;
    bool IsFloatScalarOrVector() const;
    bool IsIntegerScalar() const;
    bool IsSignedIntegerVector() const;
    bool IsUnsignedIntegerVector() const;
    bool IsSignedScalarOrVector() const;
    bool IsUnsignedScalarOrVector() const;
    bool IsIntegerScalarOrVector() const;
    bool IsScalar() const;
};

// More than the result of a function without one: the parser also converts SPIR-V images, samplers
// and sampled images to this type, so meeting it does not prove that the module said OpTypeVoid.
class Void final : public Castable<Void, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Void);
    ast::Type Build(ProgramBuilder& b) const override;
};
// Counts as a scalar but not as an integer.
class Bool final : public Castable<Bool, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Bool);
    ast::Type Build(ProgramBuilder& b) const override;
};
// Has no fields, yet an object constructed directly would not compare equal to the manager's, so
// take it from TypeManager::U32().
class U32 final : public Castable<U32, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::U32);
    ast::Type Build(ProgramBuilder& b) const override;
};
class F32 final : public Castable<F32, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::F32);
    ast::Type Build(ProgramBuilder& b) const override;
};
class I32 final : public Castable<I32, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::I32);
    ast::Type Build(ProgramBuilder& b) const override;
};

// A pointer as a value of its own, written as a WGSL ptr type, in contrast to Reference.
class Pointer final : public Castable<Pointer, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Pointer);
    Pointer(core::AddressSpace address_space, const Type* type, core::Access access)
        : address_space(address_space), type(type), access(access) {}
    ast::Type Build(ProgramBuilder& b) const override;
    // Need not match the SPIR-V storage class by name: a Uniform pointer to an array of buffer
    // blocks has kStorage here.
    const core::AddressSpace address_space;
    const Type* const type;
    const core::Access access;
};

/// A reference: written as its store type.
class Reference final : public Castable<Reference, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Reference);
    Reference(core::AddressSpace address_space, const Type* type, core::Access access)
        : address_space(address_space), type(type), access(access) {}
    ast::Type Build(ProgramBuilder& b) const override;
    // Invisible in the written type but part of its identity, so references to f32 in two address
    // spaces are different types.
    const core::AddressSpace address_space;
    const Type* const type;
    const core::Access access;
};

class Vector final : public Castable<Vector, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Vector);
    Vector(const Type* type, uint32_t size) : type(type), size(size) {}
    ast::Type Build(ProgramBuilder& b) const override;
    const Type* const type;
    // The component count goes straight into the written name, so it must be one that WGSL has: 2,
    // 3 or 4.
    const uint32_t size;
};

/// A matrix of `columns` columns of `rows` rows of the scalar `type`.
class Matrix final : public Castable<Matrix, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Matrix);
    Matrix(const Type* type, uint32_t columns, uint32_t rows)
        : type(type), columns(columns), rows(rows) {}
    ast::Type Build(ProgramBuilder& b) const override;
    // The scalar, not the column vector. OpTypeMatrix names a column vector, so a conversion has
    // to pass that vector's element here and its size as `rows`.
    const Type* const type;
    const uint32_t columns;
    const uint32_t rows;
};

/// An array; size 0 is runtime-sized, stride 0 is no declared stride.
class Array final : public Castable<Array, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Array);
    Array(const Type* type, uint32_t size, uint32_t stride)
        : type(type), size(size), stride(stride) {}
    ast::Type Build(ProgramBuilder& b) const override;
    /// As Build, with `element` as the element's type expression, unless it is null.
    ast::Type Build(ProgramBuilder& b, const ast::Type* element) const;
    // The element type. It may have no WGSL form, in which case Build gives an empty type for the
    // whole array.
    const Type* const type;
    const uint32_t size;
    // In bytes, from one element to the next, as SPIR-V's ArrayStride counts it.
    const uint32_t stride;
};

/// An integer that atomic instructions reach: written atomic<T>, and read and written only
/// through atomic builtins.
class Atomic final : public Castable<Atomic, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Atomic);
    explicit Atomic(const Type* type) : type(type) {}
    ast::Type Build(ProgramBuilder& b) const override;
    // The plain integer beneath. The integer predicates are false for the Atomic itself, so code
    // that wants the value's type has to go through this field.
    const Type* const type;
};

class Sampler final : public Castable<Sampler, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Sampler);
    explicit Sampler(core::type::SamplerKind kind) : kind(kind) {}
    ast::Type Build(ProgramBuilder& b) const override;
    const core::type::SamplerKind kind;
};

// Common base that holds the dimension for the texture kinds. It leaves Build pure, so no object
// of exactly this class can exist.
class Texture : public Castable<Texture, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Texture);
    explicit Texture(core::type::TextureDimension dims) : dims(dims) {}
    const core::type::TextureDimension dims;
};

// Carries no component type because WGSL depth textures yield f32.
class DepthTexture final : public Castable<DepthTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::DepthTexture);
    explicit DepthTexture(core::type::TextureDimension dims) : Base(dims) {}
    ast::Type Build(ProgramBuilder& b) const override;
};

class DepthMultisampledTexture final : public Castable<DepthMultisampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::DepthMultisampledTexture);
    explicit DepthMultisampledTexture(core::type::TextureDimension dims) : Base(dims) {}
    ast::Type Build(ProgramBuilder& b) const override;
};

class MultisampledTexture final : public Castable<MultisampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::MultisampledTexture);
    MultisampledTexture(core::type::TextureDimension dims, const Type* type)
        : Base(dims), type(type) {}
    ast::Type Build(ProgramBuilder& b) const override;
    // The component type of a texel, such as f32, and not the four-component vector that a load
    // returns.
    const Type* const type;
};

class SampledTexture final : public Castable<SampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::SampledTexture);
    SampledTexture(core::type::TextureDimension dims, const Type* type) : Base(dims), type(type) {}
    ast::Type Build(ProgramBuilder& b) const override;
    const Type* const type;
};

// Needs no component type, since the texel format already determines it. Format and access are
// both written out and both tell two such types apart.
class StorageTexture final : public Castable<StorageTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::StorageTexture);
    StorageTexture(core::type::TextureDimension dims, core::TexelFormat format, core::Access access)
        : Base(dims), format(format), access(access) {}
    ast::Type Build(ProgramBuilder& b) const override;
    const core::TexelFormat format;
    const core::Access access;
};

// Supplies Build for the types known by a declared name, so Alias and Struct are written alike and
// differ only in what they record.
class Named : public Castable<Named, Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Named);
    explicit Named(Symbol name) : name(name) {}
    ast::Type Build(ProgramBuilder& b) const override;
    const Symbol name;
};

// A distinct object from its target: casting an alias of a vector to Vector gives null until
// UnwrapAlias is called.
class Alias final : public Castable<Alias, Named> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Alias);
    Alias(Symbol name, const Type* type) : Base(name), type(type) {}
    const Type* const type;
};

// Distinguished by name and not by content: two structs with the same members but different names
// are different types.
class Struct final : public Castable<Struct, Named> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::ast_parser::Struct);
    Struct(Symbol name, std::vector<const Type*> members)
        : Base(name), members(std::move(members)) {}
    // Only the types are kept, so a member is found by its index; its name and offset are not
    // recorded here.
    const std::vector<const Type*> members;
};

/// Makes every reader type once; two requests with the same fields give the same object, and a
/// named type is found by its name alone.
class TypeManager {
  public:
    TypeManager();
    // Defined in the source file, because destroying `state_` needs the complete State, which is
    // only declared here.
    ~TypeManager();
    // Not copyable: a copy would hold a second set of types, and comparing pointers across the two
    // would fail for equal types.
    TypeManager(const TypeManager&) = delete;
    TypeManager& operator=(const TypeManager&) = delete;

    // The return types are qualified because inside this class a name such as Void means the
    // method, which hides the type.
    const ast_parser::Void* Void();
    const ast_parser::Bool* Bool();
    const ast_parser::U32* U32();
    const ast_parser::F32* F32();
    const ast_parser::I32* I32();
    /// The unsigned counterpart of an i32 or u32 scalar or vector; null for anything else.
    const Type* AsUnsigned(const Type* type);
    // Leaving out `access` asks for kUndefined, which is a type of its own and not a match for any
    // explicit mode.
    const ast_parser::Pointer* Pointer(core::AddressSpace address_space,
                                       const Type* type,
                                       core::Access access = core::Access::kUndefined);
    const ast_parser::Reference* Reference(core::AddressSpace address_space,
                                           const Type* type,
                                           core::Access access = core::Access::kUndefined);
    const ast_parser::Vector* Vector(const Type* type, uint32_t size);
    const ast_parser::Matrix* Matrix(const Type* type, uint32_t columns, uint32_t rows);
    const ast_parser::Array* Array(const Type* type, uint32_t size, uint32_t stride);
    const ast_parser::Alias* Alias(Symbol name, const Type* type);
    const ast_parser::Struct* Struct(Symbol name, std::vector<const Type*> members);
    const ast_parser::Atomic* Atomic(const Type* type);
    const ast_parser::Sampler* Sampler(core::type::SamplerKind kind);
    const ast_parser::DepthTexture* DepthTexture(core::type::TextureDimension dims);
    const ast_parser::DepthMultisampledTexture* DepthMultisampledTexture(
        core::type::TextureDimension dims);
    const ast_parser::MultisampledTexture* MultisampledTexture(core::type::TextureDimension dims,
                                                               const Type* type);
    const ast_parser::SampledTexture* SampledTexture(core::type::TextureDimension dims,
                                                     const Type* type);
    const ast_parser::StorageTexture* StorageTexture(core::type::TextureDimension dims,
                                                     core::TexelFormat format,
                                                     core::Access access);

  private:
    // Keeps the stores and their keys out of the header.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_TYPE_H_
