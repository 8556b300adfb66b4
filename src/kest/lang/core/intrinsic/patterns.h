// The type and number patterns shared by the overload tables of every dialect.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_PATTERNS_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_PATTERNS_H_

// The type and number patterns that the dialect tables share. Each is a constant pair of a match
// function and a print function; a dialect's pattern table lists them in its own order.

#include <cstddef>
#include <string>

#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::core::intrinsic {

#define KEST_INTRINSIC_TYPE_PATTERN(NAME, CONSTANT)                           \
    const type::Type* Match##NAME(MatchState& state, const type::Type* type); \
    std::string Describe##NAME(MatchState& state);                            \
    inline constexpr TypePattern CONSTANT {                                   \
        &Match##NAME, &Describe##NAME                                         \
    }

#define KEST_INTRINSIC_NUMBER_PATTERN(NAME, CONSTANT)                   \
    PatternNumber Match##NAME(MatchState& state, PatternNumber number); \
    std::string Describe##NAME(MatchState& state);                      \
    inline constexpr NumberPattern CONSTANT {                           \
        &Match##NAME, &Describe##NAME                                   \
    }

// Template patterns: type template I and number template I of the overload being matched. They
// bind what they are given and, given Any or a wildcard, answer what is bound.
template <size_t I>
const type::Type* MatchTemplateType(MatchState& state, const type::Type* type);
template <size_t I>
std::string DescribeTemplateType(MatchState& state);
template <size_t I>
PatternNumber MatchTemplateNumber(MatchState& state, PatternNumber number);
template <size_t I>
std::string DescribeTemplateNumber(MatchState& state);

template <size_t I>
inline constexpr TypePattern kTemplateTypePattern{&MatchTemplateType<I>, &DescribeTemplateType<I>};
template <size_t I>
inline constexpr NumberPattern kTemplateNumberPattern{&MatchTemplateNumber<I>,
                                                      &DescribeTemplateNumber<I>};

// Scalars. Abstract integers convert to every numeric scalar and abstract floats to every float
// scalar; the abstract patterns accept only at the constant stage or earlier.
KEST_INTRINSIC_TYPE_PATTERN(Bool, kBoolPattern);
KEST_INTRINSIC_TYPE_PATTERN(AbstractInt, kAbstractIntPattern);
KEST_INTRINSIC_TYPE_PATTERN(AbstractFloat, kAbstractFloatPattern);
KEST_INTRINSIC_TYPE_PATTERN(I32, kI32Pattern);
KEST_INTRINSIC_TYPE_PATTERN(U32, kU32Pattern);
KEST_INTRINSIC_TYPE_PATTERN(F32, kF32Pattern);
KEST_INTRINSIC_TYPE_PATTERN(F16, kF16Pattern);

// Vectors and matrices of a fixed shape, each reading its element type.
KEST_INTRINSIC_TYPE_PATTERN(Vec2, kVec2Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Vec3, kVec3Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Vec4, kVec4Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat2x2, kMat2x2Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat2x3, kMat2x3Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat2x4, kMat2x4Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat3x2, kMat3x2Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat3x3, kMat3x3Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat3x4, kMat3x4Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat4x2, kMat4x2Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat4x3, kMat4x3Pattern);
KEST_INTRINSIC_TYPE_PATTERN(Mat4x4, kMat4x4Pattern);
// Any vector: reads the width, then the element type. Any matrix: reads the column count, the
// row count, then the element type.
KEST_INTRINSIC_TYPE_PATTERN(VecN, kVecNPattern);
KEST_INTRINSIC_TYPE_PATTERN(MatCxR, kMatCxRPattern);

// Pointers (address space, store type, access), atomics, runtime-sized arrays, packed vectors,
// and the result structures of modf, frexp and atomicCompareExchangeWeak (return types only).
KEST_INTRINSIC_TYPE_PATTERN(Ptr, kPtrPattern);
KEST_INTRINSIC_TYPE_PATTERN(Atomic, kAtomicPattern);
KEST_INTRINSIC_TYPE_PATTERN(Array, kArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(PackedVec3, kPackedVec3Pattern);
KEST_INTRINSIC_TYPE_PATTERN(ModfResult, kModfResultPattern);
KEST_INTRINSIC_TYPE_PATTERN(ModfResultVec, kModfResultVecPattern);
KEST_INTRINSIC_TYPE_PATTERN(FrexpResult, kFrexpResultPattern);
KEST_INTRINSIC_TYPE_PATTERN(FrexpResultVec, kFrexpResultVecPattern);
KEST_INTRINSIC_TYPE_PATTERN(AtomicCompareExchangeResult, kAtomicCompareExchangeResultPattern);

// Samplers and textures. Sampled and multisampled textures read their sample type; storage
// textures read their texel format, then their access.
KEST_INTRINSIC_TYPE_PATTERN(Sampler, kSamplerPattern);
KEST_INTRINSIC_TYPE_PATTERN(SamplerComparison, kSamplerComparisonPattern);
KEST_INTRINSIC_TYPE_PATTERN(Texture1d, kTexture1dPattern);
KEST_INTRINSIC_TYPE_PATTERN(Texture2d, kTexture2dPattern);
KEST_INTRINSIC_TYPE_PATTERN(Texture2dArray, kTexture2dArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(Texture3d, kTexture3dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureCube, kTextureCubePattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureCubeArray, kTextureCubeArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureMultisampled2d, kTextureMultisampled2dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureDepth2d, kTextureDepth2dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureDepth2dArray, kTextureDepth2dArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureDepthCube, kTextureDepthCubePattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureDepthCubeArray, kTextureDepthCubeArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureDepthMultisampled2d, kTextureDepthMultisampled2dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureStorage1d, kTextureStorage1dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureStorage2d, kTextureStorage2dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureStorage2dArray, kTextureStorage2dArrayPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureStorage3d, kTextureStorage3dPattern);
KEST_INTRINSIC_TYPE_PATTERN(TextureExternal, kTextureExternalPattern);

// Type sets, the constraints of templates over several scalars. Each answers the first member,
// in the order abstract-int, abstract-float, i32, u32, f32, f16, bool, that accepts the type;
// the abstract members only at the constant stage or earlier. Named after their members in the
// order they print.
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatF32F16I32U32Bool,
                            kTypeSetAbstractIntAbstractFloatF32F16I32U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32F16I32U32Bool, kTypeSetF32F16I32U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatI32F16U32Bool,
                            kTypeSetAbstractIntAbstractFloatI32F16U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatF32I32U32Bool,
                            kTypeSetAbstractIntAbstractFloatF32I32U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatF32F16U32Bool,
                            kTypeSetAbstractIntAbstractFloatF32F16U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatF32F16I32Bool,
                            kTypeSetAbstractIntAbstractFloatF32F16I32Bool);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntAbstractFloatF32F16I32U32,
                            kTypeSetAbstractIntAbstractFloatF32F16I32U32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractFloatAbstractIntF32I32U32F16,
                            kTypeSetAbstractFloatAbstractIntF32I32U32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractFloatAbstractIntF32I32F16,
                            kTypeSetAbstractFloatAbstractIntF32I32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractFloatAbstractIntF32I32U32,
                            kTypeSetAbstractFloatAbstractIntF32I32U32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractFloatF32, kTypeSetAbstractFloatF32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractFloatF32F16, kTypeSetAbstractFloatF32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntI32U32, kTypeSetAbstractIntI32U32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetAbstractIntI32, kTypeSetAbstractIntI32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32I32U32F16, kTypeSetF32I32U32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32I32U32, kTypeSetF32I32U32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32I32F16, kTypeSetF32I32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32I32, kTypeSetF32I32);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetF32F16, kTypeSetF32F16);
KEST_INTRINSIC_TYPE_PATTERN(TypeSetI32U32, kTypeSetI32U32);
// The sets of the SPIR-V dialect.
KEST_INTRINSIC_TYPE_PATTERN(SpirvTypeSetF32I32U32, kSpirvTypeSetF32I32U32);
KEST_INTRINSIC_TYPE_PATTERN(SpirvTypeSetF32F16I32U32Bool, kSpirvTypeSetF32F16I32U32Bool);
KEST_INTRINSIC_TYPE_PATTERN(SpirvTypeSetSamplerSamplerComparison,
                            kSpirvTypeSetSamplerSamplerComparison);

// Enumeration sets. A set accepts only its members, so it never answers a wildcard; a single
// value accepts itself and answers a wildcard with itself, which is how a built type gets a
// fixed access or address space.
KEST_INTRINSIC_NUMBER_PATTERN(FloatTexelFormats, kFloatTexelFormatsPattern);
KEST_INTRINSIC_NUMBER_PATTERN(SintTexelFormats, kSintTexelFormatsPattern);
KEST_INTRINSIC_NUMBER_PATTERN(UintTexelFormats, kUintTexelFormatsPattern);
KEST_INTRINSIC_NUMBER_PATTERN(Write, kWritePattern);
KEST_INTRINSIC_NUMBER_PATTERN(ReadWrite, kReadWritePattern);
KEST_INTRINSIC_NUMBER_PATTERN(ReadOrReadWrite, kReadOrReadWritePattern);
KEST_INTRINSIC_NUMBER_PATTERN(WriteOrReadWrite, kWriteOrReadWritePattern);
KEST_INTRINSIC_NUMBER_PATTERN(FunctionPrivateOrWorkgroup, kFunctionPrivateOrWorkgroupPattern);
KEST_INTRINSIC_NUMBER_PATTERN(WorkgroupOrStorage, kWorkgroupOrStoragePattern);
KEST_INTRINSIC_NUMBER_PATTERN(Storage, kStoragePattern);
KEST_INTRINSIC_NUMBER_PATTERN(Workgroup, kWorkgroupPattern);

#undef KEST_INTRINSIC_TYPE_PATTERN
#undef KEST_INTRINSIC_NUMBER_PATTERN

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_PATTERNS_H_
