// Resolution of the predeclared type names with their template arguments, and array layout.
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/builtin_structs.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/array_count.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

using core::BuiltinType;
using core::type::TextureDimension;

namespace {

// Turns a predeclared type name and its template arguments into a type from the manager `types_`.
// BuiltinType dispatches on the name to a helper for each family, which checks the argument count
// with TemplateArgs, resolves the arguments from left to right, builds the type and has
// `validator_` check it. A null result means failure and is handed up through each caller. Arrays
// take the longest path: ArrayTemplate resolves element, count and attributes, ArrayType computes
// the layout, and RecordArray notes what later checks need. Nesting depths and atomic positions
// are stored per type, so an inner type must be finished before the type around it.
constexpr uint64_t kMaxArrayByteSize = 0xffffffff;
// The limit is inclusive: an array around an element of depth 254 is accepted, one around an
// element of depth 255 is not.
constexpr uint32_t kMaxNestDepth = 255;

}  // namespace

// Takes kArray straight to ArrayTemplate without entering the large switch and hands the other
// names on. AnyBuiltinType has the same kArray case, so both entries give the same result.
const core::type::Type* Resolver::BuiltinType(core::BuiltinType builtin,
                                              const ast::IdentifierView* identifier) {
    if (builtin == BuiltinType::kArray) {
        return ArrayTemplate(identifier);
    }
    return AnyBuiltinType(builtin, identifier);
}

// Maps each builtin name to its type. Names that carry their whole meaning, such as vec3f, go
// through `plain`; generic names go to a helper that reads the template arguments. The identifier
// must not be null, since its source and symbol are used for diagnostics.
const core::type::Type* Resolver::AnyBuiltinType(core::BuiltinType builtin,
                                                 const ast::IdentifierView* identifier) {
    core::type::Manager& types = types_;
    // The names that take no template arguments: the type is made first, then the identifier is
    // checked, so that both problems are reported.
    auto plain = [&](const core::type::Type* type) -> const core::type::Type* {
        // A null type still gets its identifier checked, and the result is null either way.
        return CheckNotTemplated("type", identifier) ? type : nullptr;
    };
    // Null when f16 may not be used here. `vec` and `mat` test for that null, so vec2h or mat2x2h
    // then fails without reaching the element checks.
    auto f16 = [&]() -> const core::type::Type* { return F16Type(identifier); };
    auto vec = [&](const core::type::Type* element, uint32_t width) -> const core::type::Type* {
        return element != nullptr ? VectorType(identifier, element, width) : nullptr;
    };
    auto mat = [&](const core::type::Type* element, uint32_t columns,
                   uint32_t rows) -> const core::type::Type* {
        return element != nullptr ? MatrixType(identifier, element, columns, rows) : nullptr;
    };
    // The builtin result structures, made for the element type (and vector width) of their name.
    auto frexp = [&](const core::type::Type* element, uint32_t width) -> const core::type::Type* {
        // A width of 1 stands for the scalar form: kFrexpResultF32 passes the f32 itself, while
        // kFrexpResultVec3F32 first makes a three-wide vector of it.
        const core::type::Type* argument = width == 1 ? element : vec(element, width);
        return argument ? core::type::CreateFrexpResult(types, builder_->Symbols(), argument)
                        : nullptr;
    };
    auto modf = [&](const core::type::Type* element, uint32_t width) -> const core::type::Type* {
        const core::type::Type* argument = width == 1 ? element : vec(element, width);
        return argument ? core::type::CreateModfResult(types, builder_->Symbols(), argument)
                        : nullptr;
    };

    switch (builtin) {
        case BuiltinType::kBool:
            return plain(types.GetBool());
        case BuiltinType::kI32:
            return plain(types.GetI32());
        case BuiltinType::kU32:
            return plain(types.GetU32());
        case BuiltinType::kF32:
            return plain(types.GetF32());
        case BuiltinType::kF16:
            return plain(f16());
        case BuiltinType::kVec2:
            return VecTemplate(identifier, 2);
        case BuiltinType::kVec3:
            return VecTemplate(identifier, 3);
        case BuiltinType::kVec4:
            return VecTemplate(identifier, 4);
        case BuiltinType::kVec2f:
            return plain(vec(types.GetF32(), 2));
        case BuiltinType::kVec3f:
            return plain(vec(types.GetF32(), 3));
        case BuiltinType::kVec4f:
            return plain(vec(types.GetF32(), 4));
        case BuiltinType::kVec2h:
            return plain(vec(f16(), 2));
        case BuiltinType::kVec3h:
            return plain(vec(f16(), 3));
        case BuiltinType::kVec4h:
            return plain(vec(f16(), 4));
        case BuiltinType::kVec2i:
            return plain(vec(types.GetI32(), 2));
        case BuiltinType::kVec3i:
            return plain(vec(types.GetI32(), 3));
        case BuiltinType::kVec4i:
            return plain(vec(types.GetI32(), 4));
        case BuiltinType::kVec2u:
            return plain(vec(types.GetU32(), 2));
        case BuiltinType::kVec3u:
            return plain(vec(types.GetU32(), 3));
        case BuiltinType::kVec4u:
            return plain(vec(types.GetU32(), 4));
// Three cases for each shape, with columns before rows. KEST_MATRIX_CASES(2, 3) covers kMat2x3,
// which reads its element type from the template argument, and kMat2x3f and kMat2x3h, whose
// element type is fixed by the name.
#define KEST_MATRIX_CASES(C, R)                  \
    case BuiltinType::kMat##C##x##R:             \
        return MatTemplate(identifier, C, R);    \
    case BuiltinType::kMat##C##x##R##f:          \
        return plain(mat(types.GetF32(), C, R)); \
    case BuiltinType::kMat##C##x##R##h:          \
        return plain(mat(f16(), C, R));
            KEST_MATRIX_CASES(2, 2)
            KEST_MATRIX_CASES(2, 3)
            KEST_MATRIX_CASES(2, 4)
            KEST_MATRIX_CASES(3, 2)
            KEST_MATRIX_CASES(3, 3)
            KEST_MATRIX_CASES(3, 4)
            KEST_MATRIX_CASES(4, 2)
            KEST_MATRIX_CASES(4, 3)
            KEST_MATRIX_CASES(4, 4)
#undef KEST_MATRIX_CASES
        case BuiltinType::kArray:
            return ArrayTemplate(identifier);
        case BuiltinType::kAtomic:
            return AtomicType(identifier);
        case BuiltinType::kPtr:
            return PointerType(identifier);
        case BuiltinType::kSampler:
            return plain(types.Get<core::type::Sampler>(core::type::SamplerKind::kSampler));
        case BuiltinType::kSamplerComparison:
            return plain(
                types.Get<core::type::Sampler>(core::type::SamplerKind::kComparisonSampler));
        case BuiltinType::kTexture1d:
            return SampledTextureType(identifier, TextureDimension::k1d);
        case BuiltinType::kTexture2d:
            return SampledTextureType(identifier, TextureDimension::k2d);
        case BuiltinType::kTexture2dArray:
            return SampledTextureType(identifier, TextureDimension::k2dArray);
        case BuiltinType::kTexture3d:
            return SampledTextureType(identifier, TextureDimension::k3d);
        case BuiltinType::kTextureCube:
            return SampledTextureType(identifier, TextureDimension::kCube);
        case BuiltinType::kTextureCubeArray:
            return SampledTextureType(identifier, TextureDimension::kCubeArray);
        case BuiltinType::kTextureMultisampled2d:
            return MultisampledTextureType(identifier, TextureDimension::k2d);
        case BuiltinType::kTextureDepth2d:
            return plain(types.Get<core::type::DepthTexture>(TextureDimension::k2d));
        case BuiltinType::kTextureDepth2dArray:
            return plain(types.Get<core::type::DepthTexture>(TextureDimension::k2dArray));
        case BuiltinType::kTextureDepthCube:
            return plain(types.Get<core::type::DepthTexture>(TextureDimension::kCube));
        case BuiltinType::kTextureDepthCubeArray:
            return plain(types.Get<core::type::DepthTexture>(TextureDimension::kCubeArray));
        case BuiltinType::kTextureDepthMultisampled2d:
            return plain(types.Get<core::type::DepthMultisampledTexture>(TextureDimension::k2d));
        case BuiltinType::kTextureExternal:
            return plain(types.Get<core::type::ExternalTexture>());
        case BuiltinType::kTextureStorage1d:
            return StorageTextureType(identifier, TextureDimension::k1d);
        case BuiltinType::kTextureStorage2d:
            return StorageTextureType(identifier, TextureDimension::k2d);
        case BuiltinType::kTextureStorage2dArray:
            return StorageTextureType(identifier, TextureDimension::k2dArray);
        case BuiltinType::kTextureStorage3d:
            return StorageTextureType(identifier, TextureDimension::k3d);
        case BuiltinType::kPackedVec3:
            return PackedVec3Type(identifier);
        case BuiltinType::kAtomicCompareExchangeResultI32:
            return core::type::CreateAtomicCompareExchangeResult(types, builder_->Symbols(),
                                                                 types.GetI32());
        case BuiltinType::kAtomicCompareExchangeResultU32:
            return core::type::CreateAtomicCompareExchangeResult(types, builder_->Symbols(),
                                                                 types.GetU32());
// Twelve cases for each builtin: the scalar and the widths 2 to 4, each for abstract float, f16
// and f32. The f16 forms get their element through `f16`, so they yield null when that check
// fails.
#define KEST_RESULT_CASES(NAME, CREATE)            \
    case BuiltinType::k##NAME##ResultAbstract:     \
        return CREATE(types.GetAFloat(), 1);       \
    case BuiltinType::k##NAME##ResultF16:          \
        return CREATE(f16(), 1);                   \
    case BuiltinType::k##NAME##ResultF32:          \
        return CREATE(types.GetF32(), 1);          \
    case BuiltinType::k##NAME##ResultVec2Abstract: \
        return CREATE(types.GetAFloat(), 2);       \
    case BuiltinType::k##NAME##ResultVec2F16:      \
        return CREATE(f16(), 2);                   \
    case BuiltinType::k##NAME##ResultVec2F32:      \
        return CREATE(types.GetF32(), 2);          \
    case BuiltinType::k##NAME##ResultVec3Abstract: \
        return CREATE(types.GetAFloat(), 3);       \
    case BuiltinType::k##NAME##ResultVec3F16:      \
        return CREATE(f16(), 3);                   \
    case BuiltinType::k##NAME##ResultVec3F32:      \
        return CREATE(types.GetF32(), 3);          \
    case BuiltinType::k##NAME##ResultVec4Abstract: \
        return CREATE(types.GetAFloat(), 4);       \
    case BuiltinType::k##NAME##ResultVec4F16:      \
        return CREATE(f16(), 4);                   \
    case BuiltinType::k##NAME##ResultVec4F32:      \
        return CREATE(types.GetF32(), 4);
            KEST_RESULT_CASES(Frexp, frexp)
            KEST_RESULT_CASES(Modf, modf)
#undef KEST_RESULT_CASES
        case BuiltinType::kUndefined:
            // Leaves the switch for the internal error below. There is no default case, so a
            // compiler that warns about unhandled enumerators can point out a new builtin that
            // lacks one.
            break;
    }
    AddICE(" unhandled builtin type '" + identifier->symbol.Name() + "'", identifier->source);
    return nullptr;
}

// Returns the identifier as a templated one if its argument count lies in [min, max]. A `max` of 0
// stands for "exactly min": (1, 0) accepts one argument, (2, 3) two or three. Null has two
// meanings: with a `min` of 0 a missing argument list is fine and nothing is reported, otherwise
// an error has been added. The callers here ask for at least one argument, so they can take null
// as a reported failure.
const ast::TemplatedIdentifier* Resolver::TemplateArgs(const ast::IdentifierView* identifier,
                                                       size_t min,
                                                       size_t max) {
    if (max == 0) {
        max = min;
    }
    if (auto* templated = identifier->As<ast::TemplatedIdentifier>()) {
        const size_t count = templated->arguments.Length();
        if (count >= min && count <= max) {
            return templated;
        }
    } else if (min == 0) {
        return nullptr;
    }
    ErrorTemplateArgumentCount(identifier, min, max);
    return nullptr;
}

// Expects a count already known to be wrong and only picks the wording. For array, with limits 1
// and 2, three arguments give "requires at most 2"; for vec2, with both limits 1, two arguments
// give "requires 1".
void Resolver::ErrorTemplateArgumentCount(const ast::IdentifierView* identifier,
                                          size_t min,
                                          size_t max) {
    const std::string name = identifier->symbol.Name();
    if (auto* templated = identifier->As<ast::TemplatedIdentifier>()) {
        const size_t count = templated->arguments.Length();
        StringStream message;
        if (min == max) {
            message << "'" << name << "' requires " << min << " template arguments";
        } else if (count < min) {
            message << "'" << name << "' requires at least " << min << " template arguments";
        } else {
            // The count is not below `min` here, and a count within the limits is never passed in,
            // so it must be above `max`.
            message << "'" << name << "' requires at most " << max << " template arguments";
        }
        AddError(message.str(), identifier->source);
        return;
    }
    // Without an argument list the error marks the empty range just behind the name, where the '<'
    // was expected.
    Source end;
    end.range.begin = identifier->source.range.end;
    end.range.end = identifier->source.range.end;
    AddError("expected '<' for '" + name + "'", end);
}

// All uses of f16 in this switch pass through here, the bare name as well as the vector, matrix
// and result structure forms, so the extension check is made in one place.
const core::type::Type* Resolver::F16Type(const ast::IdentifierView* identifier) {
    if (!validator_.CheckF16Enabled(identifier->source)) {
        return nullptr;
    }
    return types_.GetF16();
}

// Serves the generic vec2, vec3 and vec4. An argument that does not resolve to a type gives a null
// element, which VectorType turns into a null result.
const core::type::Vector* Resolver::VecTemplate(const ast::IdentifierView* identifier,
                                                uint32_t width) {
    auto* templated = TemplateArgs(identifier, 1);
    if (templated == nullptr) {
        return nullptr;
    }
    const core::type::Type* element = Type(templated->arguments[0]);
    return VectorType(identifier, element, width);
}

const core::type::Matrix* Resolver::MatTemplate(const ast::IdentifierView* identifier,
                                                uint32_t columns,
                                                uint32_t rows) {
    auto* templated = TemplateArgs(identifier, 1);
    if (templated == nullptr) {
        return nullptr;
    }
    const core::type::Type* element = Type(templated->arguments[0]);
    return MatrixType(identifier, element, columns, rows);
}

// Shared by the generic names and the ones with a fixed element such as vec4u. The null test has
// to stay ahead of the validator call, since the element may come from a failed lookup.
const core::type::Vector* Resolver::VectorType(const ast::IdentifierView* identifier,
                                               const core::type::Type* element,
                                               uint32_t width) {
    if (element == nullptr || !validator_.VectorElementType(element, identifier->source)) {
        return nullptr;
    }
    return types_.GetVec(element, width);
}

// The element must suit a matrix and also the vectors that form its columns. The checks stop at
// the first that fails, so the second does not run on an element the first has refused.
const core::type::Matrix* Resolver::MatrixType(const ast::IdentifierView* identifier,
                                               const core::type::Type* element,
                                               uint32_t columns,
                                               uint32_t rows) {
    if (element == nullptr || !validator_.MatrixElementType(element, identifier->source) ||
        !validator_.VectorElementType(element, identifier->source)) {
        return nullptr;
    }
    // A matrix is built from its column type, so `rows` is the vector width: mat2x3 is two columns
    // of three-wide vectors. Swapping the two numbers would yield a valid but different type.
    return types_.GetMat(types_.GetVec(element, rows), columns);
}

// The atomic type is made before it is checked, because the validator looks at the finished type;
// it is returned only if that check passes.
const core::type::Type* Resolver::AtomicType(const ast::IdentifierView* identifier) {
    auto* templated = TemplateArgs(identifier, 1);
    if (templated == nullptr) {
        return nullptr;
    }
    const core::type::Type* element = Type(templated->arguments[0]);
    if (element == nullptr) {
        return nullptr;
    }
    auto* atomic = types_.GetAtomic(element);
    if (!validator_.Atomic(templated, atomic)) {
        return nullptr;
    }
    return atomic;
}

// Reads address space, store type and optional access mode in that order and stops at the first
// that does not resolve, so later arguments are not looked at after a failure.
const core::type::Type* Resolver::PointerType(const ast::IdentifierView* identifier) {
    auto* templated = TemplateArgs(identifier, 2, 3);
    if (templated == nullptr) {
        return nullptr;
    }
    auto* address_space = AddressSpaceExpression(templated->arguments[0]);
    if (address_space == nullptr) {
        return nullptr;
    }
    const core::type::Type* store_type = Type(templated->arguments[1]);
    if (store_type == nullptr) {
        return nullptr;
    }
    // The default access follows from the address space: ptr<function, i32> gets read_write, while
    // ptr<storage, i32> gets read, as do uniform and handle pointers.
    core::Access access = core::Access::kReadWrite;
    switch (address_space->Value()) {
        case core::AddressSpace::kHandle:
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform:
            access = core::Access::kRead;
            break;
        default:
            break;
    }
    // A written access mode replaces the default before the pointer type is made, so the validator
    // sees the mode that was asked for.
    if (templated->arguments.Length() > 2) {
        auto* access_expr = AccessExpression(templated->arguments[2]);
        if (access_expr == nullptr) {
            return nullptr;
        }
        access = access_expr->Value();
    }

    auto* pointer = types_.GetPtr(address_space->Value(), store_type, access);
    if (!validator_.Pointer(templated, pointer)) {
        return nullptr;
    }
    // Using the store type in an address space puts demands on that type beyond those on the
    // pointer. A failure is reported at the store type argument, and the note adds which pointer
    // type led to it.
    if (!ApplyAddressSpaceToType(address_space->Value(), store_type,
                                 templated->arguments[1]->source)) {
        AddNote("while instantiating " + pointer->FriendlyName(), identifier->source);
        return nullptr;
    }
    return pointer;
}

// Common path of the texture types that take a sample type. TEXTURE picks the type to build and
// `check` is the validator's member function for that same type, so the two callers below differ
// only in that pair.
template <typename TEXTURE>
const core::type::Type* Resolver::TextureOfSampleType(const ast::IdentifierView* identifier,
                                                      TextureDimension dimension,
                                                      TextureCheck<TEXTURE> check) {
    auto* templated = TemplateArgs(identifier, 1);
    if (templated == nullptr) {
        return nullptr;
    }
    const core::type::Type* sample_type = Type(templated->arguments[0]);
    if (sample_type == nullptr) {
        return nullptr;
    }
    auto* texture = types_.Get<TEXTURE>(dimension, sample_type);
    // Calls the member function that `check` points to on `validator_`; the inner parentheses are
    // needed because the call binds tighter than `.*`.
    if (!(validator_.*check)(texture, identifier->source)) {
        return nullptr;
    }
    return texture;
}

const core::type::Type* Resolver::SampledTextureType(const ast::IdentifierView* identifier,
                                                     TextureDimension dimension) {
    return TextureOfSampleType<core::type::SampledTexture>(identifier, dimension,
                                                           &Validator::SampledTexture);
}

const core::type::Type* Resolver::MultisampledTextureType(const ast::IdentifierView* identifier,
                                                          TextureDimension dimension) {
    return TextureOfSampleType<core::type::MultisampledTexture>(identifier, dimension,
                                                                &Validator::MultisampledTexture);
}

// Takes a texel format and an access mode, both required. Neither argument is a type, so each is
// resolved by its own expression helper and not by Type.
const core::type::Type* Resolver::StorageTextureType(const ast::IdentifierView* identifier,
                                                     TextureDimension dimension) {
    auto* templated = TemplateArgs(identifier, 2);
    if (templated == nullptr) {
        return nullptr;
    }
    auto* format = TexelFormatExpression(templated->arguments[0]);
    if (format == nullptr) {
        return nullptr;
    }
    auto* access = AccessExpression(templated->arguments[1]);
    if (access == nullptr) {
        return nullptr;
    }
    core::type::Manager& types = types_;
    // The channel type is not written in WGSL but follows from the format: rgba8unorm is read and
    // written as f32, rgba8uint as u32.
    const core::type::Type* channel =
        core::type::StorageTexture::SubtypeFor(format->Value(), types);
    auto* texture =
        types.Get<core::type::StorageTexture>(dimension, format->Value(), access->Value(), channel);
    if (!validator_.StorageTexture(texture, identifier->source)) {
        return nullptr;
    }
    return texture;
}

// Works like a generic vec3 and applies the same element check, but yields the packed form; the
// width is fixed at 3.
const core::type::Type* Resolver::PackedVec3Type(const ast::IdentifierView* identifier) {
    auto* templated = TemplateArgs(identifier, 1);
    if (templated == nullptr) {
        return nullptr;
    }
    const core::type::Type* element = Type(templated->arguments[0]);
    if (element == nullptr || !validator_.VectorElementType(element, identifier->source)) {
        return nullptr;
    }
    return types_.GetPackedVec(element, 3);
}

// Resolves element, count and attributes, in that order, and builds the array only when all three
// succeed. Nothing is recorded about the array on a failing path.
const core::type::Type* Resolver::ArrayTemplate(const ast::IdentifierView* identifier) {
    // Collects the overrides met while this array's arguments are resolved. The collector must be
    // installed before Type and ArrayCount run, and it lasts until the function returns. A nested
    // array installs its own set for its own arguments, so in array<array<i32, N>, M> the inner
    // type is resolved with a separate set.
    OverrideSet referenced_overrides;
    resolver_detail::ScopedAssignment<OverrideSet*> collector(override_collector_,
                                                              &referenced_overrides);

    auto* templated = TemplateArgs(identifier, 1, 2);
    if (templated == nullptr) {
        return nullptr;
    }
    const ast::Expression* element_expr = templated->arguments[0];
    // Null stands for a missing count, as in array<f32>, which makes a runtime-sized array below.
    const ast::Expression* count_expr =
        templated->arguments.Length() > 1 ? templated->arguments[1] : nullptr;

    const core::type::Type* element = Type(element_expr);
    if (element == nullptr) {
        return nullptr;
    }
    const core::type::ArrayCount* count = count_expr != nullptr
                                              ? ArrayCount(count_expr)
                                              : types_.Get<core::type::RuntimeArrayCount>();
    if (count == nullptr) {
        return nullptr;
    }
    // Zero means that no stride was given, and ArrayType then derives one from the element.
    uint32_t explicit_stride = 0;
    if (!ArrayAttributes(templated->attributes, element, explicit_stride)) {
        return nullptr;
    }
    // Size errors point at the count expression; without one the array's name stands in, so that a
    // source is available in either case.
    const core::type::Array* array =
        ArrayType(templated->source, element_expr->source,
                  count_expr != nullptr ? count_expr->source : identifier->source, element, count,
                  explicit_stride);
    if (array == nullptr) {
        return nullptr;
    }

    RecordArray(array, element_expr->source, referenced_overrides);
    return array;
}

// Keeps two facts about a finished array: where an atomic inside it was written, and which
// overrides it depends on. The first is passed outwards one level at a time. For
// array<array<atomic<u32>, 4>, 2> the inner array stores the position of atomic<u32>, and the
// outer one copies that entry. Looking at the direct element is enough because the inner type was
// recorded first.
void Resolver::RecordArray(const core::type::Array* array,
                           const Source& element_source,
                           const OverrideSet& overrides) {
    const core::type::Type* element = array->ElementType();
    if (element->Is<core::type::Atomic>()) {
        atomic_sources_.Add(array, element_source);
    } else if (auto found = atomic_sources_.Get(element)) {
        atomic_sources_.Add(array, *found);
    }
    for (const sem::GlobalVariable* override : overrides) {
        sem_info_.AddReferencedOverride(array, override);
    }
}

// Materialize gives an abstract count such as 4 a concrete type before it is examined. Three
// outcomes follow: an override-stage count is kept symbolic, a constant one becomes a number, and
// anything else is an error. Null means failure.
const core::type::ArrayCount* Resolver::ArrayCount(const ast::Expression* count_expr) {
    const sem::ValueExpression* count = Materialize(sem_helper_.AsValue(Expression(count_expr)));
    if (count == nullptr) {
        return nullptr;
    }
    core::type::Manager& types = types_;
    if (count->Stage() == core::EvaluationStage::kOverride) {
        // A bare override name, as in array<i32, N>, keeps its link to the variable. An expression
        // such as N + 1 is not a plain use of a variable and is held as an unnamed count instead.
        // UnwrapMaterialize looks through a conversion that may lie on top of the name.
        if (auto* user = count->UnwrapMaterialize()->As<sem::VariableUser>()) {
            if (auto* global = user->Variable()->As<sem::GlobalVariable>()) {
                return types.Get<sem::NamedOverrideArrayCount>(global);
            }
        }
        return types.Get<sem::UnnamedOverrideArrayCount>(count);
    }
    const core::constant::Value* value = count->ConstantValue();
    // Override-stage counts have left already, so a missing value means an expression known only
    // at run time, such as the name of a `let`.
    if (value == nullptr) {
        AddError("array count must evaluate to a constant integer expression or override variable",
                 count_expr->source);
        return nullptr;
    }
    // Constants of other types, for example 2.0 or true, do have a value and need this separate
    // test.
    if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
        AddError("array count must evaluate to a constant integer expression, but is type '" +
                     value->Type()->FriendlyName() + "'",
                 count_expr->source);
        return nullptr;
    }
    // A signed 64-bit number holds both i32 and u32 values unchanged: -1 is rejected and printed
    // as -1, while 4294967295u stays positive. What passes the test lies between 1 and 4294967295,
    // so the cast below loses nothing.
    const int64_t number = value->ValueAs<int64_t>();
    if (number <= 0) {
        StringStream message;
        message << "array count (" << number << ") must be greater than 0";
        AddError(message.str(), count_expr->source);
        return nullptr;
    }
    return types.Get<core::type::ConstantArrayCount>(static_cast<uint32_t>(number));
}

// Accepts only the stride attribute and writes its value to `explicit_stride`, which stays as the
// caller set it when there is none. Duplicates are refused first, so the loop cannot overwrite one
// stride with another.
bool Resolver::ArrayAttributes(VectorRef<const ast::Attribute*> attributes,
                               const core::type::Type* element,
                               uint32_t& explicit_stride) {
    if (!validator_.NoDuplicateAttributes(attributes)) {
        return false;
    }
    for (const ast::Attribute* attribute : attributes) {
        // Marking comes before the test of the kind, so the attribute counts as visited even when
        // it is then refused.
        if (!Mark(attribute)) {
            return false;
        }
        auto* stride = attribute->As<ast::StrideAttribute>();
        if (stride == nullptr) {
            ErrorInvalidAttribute(attribute, "array types");
            return false;
        }
        // Only a plain element has its size and alignment compared with the stride. For other
        // elements the attribute is not stored, and the layout falls back to the implicit stride.
        if (validator_.IsPlain(element)) {
            explicit_stride = stride->stride;
            if (!validator_.ArrayStrideAttribute(stride, element->Size(), element->Align())) {
                return false;
            }
        }
    }
    return true;
}

// Computes the layout, makes the array type and then checks nesting and element type. For four
// vec3f, with size 12 and alignment 16, the implicit stride is 16 and the byte size 64. The
// arithmetic is done in 64 bits so that an oversized array is noticed before the values are
// narrowed to 32 bits.
const core::type::Array* Resolver::ArrayType(const Source& array_source,
                                             const Source& element_source,
                                             const Source& count_source,
                                             const core::type::Type* element,
                                             const core::type::ArrayCount* count,
                                             uint32_t explicit_stride) {
    const uint64_t align = element->Align();
    const uint64_t size = element->Size();
    uint64_t implicit_stride = 0;
    if (size != 0) {
        // Rounds the size up to a multiple of the alignment: 12 + 16 - 1 = 27, and 27 - 27 % 16 =
        // 16. An alignment of zero would divide by zero, so the size is then used as it is; an
        // element of size zero keeps stride 0.
        const uint64_t sum = size + align - 1;
        implicit_stride = align != 0 ? sum - sum % align : size;
    }
    // An explicit stride wins, yet the implicit one is handed to the type as well, so both remain
    // known.
    const uint64_t stride = explicit_stride != 0 ? explicit_stride : implicit_stride;

    // Stays zero for an override count, whose number is not known here.
    uint64_t byte_size = 0;
    if (auto* constant = count->As<core::type::ConstantArrayCount>()) {
        // `stride` is 64 bits wide, so the product is too: 65536 elements of 65536 bytes give
        // 0x100000000 and are rejected, where 32 bits would have wrapped to 0.
        byte_size = constant->value * stride;
        if (byte_size > kMaxArrayByteSize) {
            StringStream message;
            message << "array byte size (0x" << std::hex << byte_size
                    << ") must not exceed 0xffffffff bytes";
            AddError(message.str(), count_source);
            return nullptr;
        }
    } else if (count->Is<core::type::RuntimeArrayCount>()) {
        // A runtime-sized array is given the size of a single element.
        byte_size = stride;
    }

    auto* array = types_.Get<core::type::Array>(
        element, count, static_cast<uint32_t>(align), static_cast<uint32_t>(byte_size),
        static_cast<uint32_t>(stride), static_cast<uint32_t>(implicit_stride));

    // One level more than the element: array<i32, 4> has depth 1, an array of vec4f 2 and an array
    // of mat4x4f 3.
    const uint32_t depth = NestDepth(element) + 1;
    if (depth > kMaxNestDepth) {
        StringStream message;
        message << "array has nesting depth of " << depth << ", maximum is " << kMaxNestDepth;
        AddError(message.str(), array_source);
        return nullptr;
    }
    // An array around this one reads its depth from here, so the entry must exist before this type
    // is returned. A type over the limit gets no entry.
    nesting_depths_.Add(array, depth);

    // The element check takes the finished array, so it can run only after the type is made. A
    // refused array keeps its depth entry, but the caller gets null.
    if (!validator_.ArrayElementType(array, element_source)) {
        return nullptr;
    }
    return array;
}

// Gives the nesting depth without walking the type. A vector counts as 1 and a matrix as 2, being
// vectors within a matrix. Other composites are looked up in `nesting_depths_`, which ArrayType
// fills for each array it accepts as not too deep. Null, scalars and types without an entry count
// as 0, so a composite has to be entered before it is used as an element.
uint32_t Resolver::NestDepth(const core::type::Type* type) const {
    if (type == nullptr) {
        return 0;
    }
    if (type->Is<core::type::Vector>()) {
        return 1;
    }
    if (type->Is<core::type::Matrix>()) {
        return 2;
    }
    auto found = nesting_depths_.Get(type);
    return found ? *found : 0;
}

}  // namespace kest::wgsl::resolver
