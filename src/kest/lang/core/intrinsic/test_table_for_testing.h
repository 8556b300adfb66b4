// For tests: a small hand-written dialect table showing each behaviour of overload selection.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_TEST_TABLE_FOR_TESTING_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_TEST_TABLE_FOR_TESTING_H_

// For tests: a small dialect table written out by hand, whose ranges each show one behaviour of
// overload selection, and whose pattern streams hold the sequences that the pattern tests walk.

#include <iterator>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::core::intrinsic::testing {

// Indices of the type pattern table.
enum TestTypePattern : PatternIndex {
    kT0,
    kT1,
    kT2,
    kT3,
    kBool,
    kAInt,
    kAFloat,
    kI32,
    kU32,
    kF32,
    kF16,
    kVec2,
    kVec3,
    kVecN,
    kMatCxR,
    kPtr,
    kAtomic,
    kArray,
    kPackedVec3,
    kTexture2d,
    kTextureDepth2d,
    kTextureStorage2d,
    kSampler,
    kSamplerComparison,
    kSetF32F16,
    kSetAFloatF32F16,
    kSetI32U32,
    kModfResultVec,
    kTextureMultisampled2d,
};

// Indices of the number pattern table.
enum TestNumberPattern : PatternIndex {
    kN0,
    kN1,
    kN2,
    kFloatTexelFormats,
    kReadOrReadWrite,
    kReadWrite,
    kWorkgroupOrStorage,
    kStorage,
};

inline constexpr TypePattern kTestTypePatterns[] = {
    kTemplateTypePattern<0>,
    kTemplateTypePattern<1>,
    kTemplateTypePattern<2>,
    kTemplateTypePattern<3>,
    kBoolPattern,
    kAbstractIntPattern,
    kAbstractFloatPattern,
    kI32Pattern,
    kU32Pattern,
    kF32Pattern,
    kF16Pattern,
    kVec2Pattern,
    kVec3Pattern,
    kVecNPattern,
    kMatCxRPattern,
    kPtrPattern,
    kAtomicPattern,
    kArrayPattern,
    kPackedVec3Pattern,
    kTexture2dPattern,
    kTextureDepth2dPattern,
    kTextureStorage2dPattern,
    kSamplerPattern,
    kSamplerComparisonPattern,
    kTypeSetF32F16,
    kTypeSetAbstractFloatF32F16,
    kTypeSetI32U32,
    kModfResultVecPattern,
    kTextureMultisampled2dPattern,
};

inline constexpr NumberPattern kTestNumberPatterns[] = {
    kTemplateNumberPattern<0>,  kTemplateNumberPattern<1>, kTemplateNumberPattern<2>,
    kFloatTexelFormatsPattern,  kReadOrReadWritePattern,   kReadWritePattern,
    kWorkgroupOrStoragePattern, kStoragePattern,
};

// Offsets of the type stream, each followed by the sequence it starts.
enum TestTypeOffset : uint8_t {
    kAtI32 = 0,                // i32
    kAtF32 = 1,                // f32
    kAtAInt = 2,               // abstract-int
    kAtBool = 3,               // bool
    kAtT = 4,                  // T
    kAtVecNT = 5,              // vecN<T>, number N at kNumberAtN
    kAtVec3F32 = 7,            // vec3<f32>
    kAtMatCxRF32 = 9,          // matCxR<f32>, numbers C, R at kNumberAtCR
    kAtPtrAtomic = 11,         // ptr<S, atomic<T>, read_write>, numbers at kNumberAtSReadWrite
    kAtPtrArray = 14,          // ptr<storage, array<T>, A>, numbers at kNumberAtStorageA
    kAtPackedVec3T = 17,       // packedVec3<T>
    kAtTexture2dF32 = 19,      // texture_2d<f32>
    kAtTextureDepth2d = 21,    // texture_depth_2d
    kAtTextureStorage2d = 22,  // texture_storage_2d<float_texel_formats, read_or_read_write>
    kAtSampler = 23,           // sampler
    kAtSamplerComparison = 24,
    kAtModfResultVec = 25,  // __modf_result_vec<N, T>, number N at kNumberAtN
    kAtMultisampledT = 27,  // texture_multisampled_2d<T>
    kAtAFloat = 29,         // abstract-float
    kAtVec2T = 30,          // vec2<T>
};

inline constexpr PatternIndex kTestTypeStream[] = {
    kI32,
    kF32,
    kAInt,
    kBool,
    kT0,
    kVecN,
    kT0,
    kVec3,
    kF32,
    kMatCxR,
    kF32,
    kPtr,
    kAtomic,
    kT0,
    kPtr,
    kArray,
    kT0,
    kPackedVec3,
    kT0,
    kTexture2d,
    kF32,
    kTextureDepth2d,
    kTextureStorage2d,
    kSampler,
    kSamplerComparison,
    kModfResultVec,
    kT0,
    kTextureMultisampled2d,
    kT0,
    kAFloat,
    kVec2,
    kT0,
};

enum TestNumberOffset : uint8_t {
    kNumberAtN = 0,             // N
    kNumberAtCR = 1,            // C, R
    kNumberAtSReadWrite = 3,    // S, read_write
    kNumberAtStorageA = 5,      // storage, A
    kNumberAtFormatAccess = 7,  // float_texel_formats, read_or_read_write
};

inline constexpr PatternIndex kTestNumberStream[] = {
    kN0, kN0, kN1, kN0, kReadWrite, kStorage, kN0, kFloatTexelFormats, kReadOrReadWrite,
};

inline constexpr TemplateRecord kTestTypeTemplates[] = {
    {"T", kSetF32F16},        // [0]
    {"T", kNoIndex8},         // [1]
    {"T", kSetAFloatF32F16},  // [2]
};

inline constexpr TemplateRecord kTestNumberTemplates[] = {
    {"N", kNoIndex8},
    {"M", kNoIndex8},
};

inline constexpr ParameterRecord kTestParameters[] = {
    {ParameterUsage::kNone, kAtI32, kNoIndex8},   // [0] (i32, f32)
    {ParameterUsage::kNone, kAtF32, kNoIndex8},   // [1]
    {ParameterUsage::kNone, kAtF32, kNoIndex8},   // [2] (f32, i32)
    {ParameterUsage::kNone, kAtI32, kNoIndex8},   // [3]
    {ParameterUsage::kNone, kAtAInt, kNoIndex8},  // [4] (abstract-int, abstract-int)
    {ParameterUsage::kNone, kAtAInt, kNoIndex8},  // [5]
    {ParameterUsage::kValue, kAtF32, kNoIndex8},  // [6] (value: f32, f32)
    {ParameterUsage::kNone, kAtF32, kNoIndex8},   // [7]
    {ParameterUsage::kNone, kAtT, kNoIndex8},     // [8] (T, T)
    {ParameterUsage::kNone, kAtT, kNoIndex8},     // [9]
};

// Builtin functions of the test table, the index of its builtin ranges.
enum TestFn : size_t {
    // (i32, f32), (f32, i32), (abstract-int, abstract-int) -> bool
    kPick,
    // (i32, f32), (f32, i32) -> bool
    kAmbiguous,
    // no overloads
    kEmpty,
    // (value: f32) -> f32, (value: f32, f32) -> f32
    kCounts,
    // <T: f32 or f16>() -> bool
    kConstrained,
    // <T>() -> bool
    kUnconstrained,
    // <T>() -> T
    kNothing,
    // <T: abstract-float, f32 or f16>(T, T) -> T
    kWiden,
    // () -> bool, () -> f32
    kTwoWithoutParameters,
    // (value: f32) -> f32 with the evaluation of slot 0, <T: f32 or f16>(T) -> T
    kExplicit,
};

inline constexpr OverloadRecord kTestOverloads[] = {
    // flags, params, type templates, number templates, first type template, first number
    // template, first parameter, return type, return numbers, evaluation
    {kFunctionOverload, 2, 0, 0, kNoIndex8, kNoIndex8, 0, kAtBool, kNoIndex8, kNoIndex8},   // [0]
    {kFunctionOverload, 2, 0, 0, kNoIndex8, kNoIndex8, 2, kAtBool, kNoIndex8, kNoIndex8},   // [1]
    {kFunctionOverload, 2, 0, 0, kNoIndex8, kNoIndex8, 4, kAtBool, kNoIndex8, kNoIndex8},   // [2]
    {kFunctionOverload, 1, 0, 0, kNoIndex8, kNoIndex8, 6, kAtF32, kNoIndex8, kNoIndex8},    // [3]
    {kFunctionOverload, 2, 0, 0, kNoIndex8, kNoIndex8, 6, kAtF32, kNoIndex8, kNoIndex8},    // [4]
    {kFunctionOverload, 0, 1, 0, 0, kNoIndex8, kNoIndex16, kAtBool, kNoIndex8, kNoIndex8},  // [5]
    {kFunctionOverload, 0, 1, 0, 1, kNoIndex8, kNoIndex16, kAtBool, kNoIndex8, kNoIndex8},  // [6]
    {kFunctionOverload, 0, 1, 0, 1, kNoIndex8, kNoIndex16, kAtT, kNoIndex8, kNoIndex8},     // [7]
    {kFunctionOverload, 2, 1, 0, 2, kNoIndex8, 8, kAtT, kNoIndex8, kNoIndex8},              // [8]
    {kFunctionOverload, 0, 0, 0, kNoIndex8, kNoIndex8, kNoIndex16, kAtBool, kNoIndex8,
     kNoIndex8},  // [9]
    {kFunctionOverload, 0, 0, 0, kNoIndex8, kNoIndex8, kNoIndex16, kAtF32, kNoIndex8,
     kNoIndex8},                                                                   // [10]
    {kFunctionOverload, 1, 0, 0, kNoIndex8, kNoIndex8, 6, kAtF32, kNoIndex8, 0},   // [11]
    {kConstructorOverload, 1, 1, 0, 0, kNoIndex8, 8, kAtT, kNoIndex8, kNoIndex8},  // [12]
};

inline constexpr OverloadRange kTestBuiltinRanges[] = {
    {3, 0}, {2, 0}, {0, kNoIndex16}, {2, 3}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {2, 9}, {2, 11},
};

// Every operator of the test table has no overloads; its only constructor kind is kExplicit's.
inline constexpr OverloadRange kTestEmptyRange = {0, kNoIndex16};
inline constexpr OverloadRange kTestConversionRanges[] = {{2, 11}};

inline constexpr constant::Eval::Function kTestEvaluators[] = {&constant::Eval::abs};

template <typename T, size_t N>
constexpr Slice<const T> TestSlice(const T (&array)[N]) {
    return {array, N, N};
}

inline constexpr DialectTable kTestTable = {
    TestSlice(kTestTypeTemplates),
    TestSlice(kTestNumberTemplates),
    TestSlice(kTestTypeStream),
    TestSlice(kTestNumberStream),
    TestSlice(kTestTypePatterns),
    TestSlice(kTestNumberPatterns),
    TestSlice(kTestParameters),
    TestSlice(kTestOverloads),
    TestSlice(kTestEvaluators),
    TestSlice(kTestConversionRanges),
    TestSlice(kTestBuiltinRanges),
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
    &kTestEmptyRange,
};

}  // namespace kest::core::intrinsic::testing

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_TEST_TABLE_FOR_TESTING_H_
