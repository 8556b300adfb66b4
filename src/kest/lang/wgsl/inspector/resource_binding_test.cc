// Tests of the conversions that describe a texture binding: dimension, sampled kind, format.
#include "kest/lang/wgsl/inspector/resource_binding.h"

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"

namespace kest::wgsl::inspector {
namespace {

using Dim = ResourceBinding::TextureDimension;
using Format = ResourceBinding::TexelFormat;
using Kind = ResourceBinding::SampledKind;

// One row for each named dimension, plus 200, which names no enumerator and so must fall into the
// conversion's default branch.
TEST(ResourceBindingTest, TextureDimensions) {
    struct Case {
        core::type::TextureDimension dim;
        Dim expected;
    };
    const Case cases[] = {
        {core::type::TextureDimension::k1d, Dim::k1d},
        {core::type::TextureDimension::k2d, Dim::k2d},
        {core::type::TextureDimension::k2dArray, Dim::k2dArray},
        {core::type::TextureDimension::k3d, Dim::k3d},
        {core::type::TextureDimension::kCube, Dim::kCube},
        {core::type::TextureDimension::kCubeArray, Dim::kCubeArray},
        {core::type::TextureDimension::kNone, Dim::kNone},
        {static_cast<core::type::TextureDimension>(200), Dim::kNone},
    };
    for (const Case& c : cases) {
        // Adds the input's number to a failure message, since the comparison inside the loop does
        // not say which row it belongs to. EXPECT_EQ lets the remaining rows run after a failure.
        SCOPED_TRACE(static_cast<int>(c.dim));
        EXPECT_EQ(ToBindingTextureDimension(c.dim), c.expected);
    }
    // The values the WebGPU side reads.
    EXPECT_EQ(static_cast<int>(ToBindingTextureDimension(core::type::TextureDimension::kCubeArray)),
              5);
    // Together with the check for kCubeArray this pins the numeric values, not just the names: the
    // enumeration counts from k1d as 0, so kCubeArray is 5 and kNone is 6. Inserting or removing
    // an enumerator ahead of them fails here, even if the conversion by name is still right.
    EXPECT_EQ(static_cast<int>(ToBindingTextureDimension(core::type::TextureDimension::kNone)), 6);
}

// Every row holds a type pointer obtained from `types`, which is declared first and so lives until
// the loop is done. The rows cover bare scalars, one wrapper of each sort, two nested wrappers,
// unsupported scalars and null.
TEST(ResourceBindingTest, SampledKinds) {
    core::type::Manager types;
    const core::type::Type* f32 = types.GetF32();
    const core::type::Type* u32 = types.GetU32();
    const core::type::Type* i32 = types.GetI32();
    struct Case {
        // A label of its own, so that a failing row can be named without asking the type, which is
        // null in the last row.
        const char* name;
        const core::type::Type* type;
        Kind expected;
    };
    const Case cases[] = {
        {"f32", f32, Kind::kFloat},
        {"u32", u32, Kind::kUInt},
        {"i32", i32, Kind::kSInt},
        {"vec4<u32>", types.GetVec4(u32), Kind::kUInt},
        {"vec2<i32>", types.GetVec2(i32), Kind::kSInt},
        {"mat4x4<f32>", types.GetMat4x4(f32), Kind::kFloat},
        {"array<i32, 4>", types.array(i32, 4), Kind::kSInt},
        // Only one level is looked through.
        {"array<vec4<f32>, 4>", types.array(types.GetVec4(f32), 4), Kind::kUnknown},
        {"f16", types.GetF16(), Kind::kUnknown},
        {"bool", types.GetBool(), Kind::kUnknown},
        {"abstract-int", types.GetAInt(), Kind::kUnknown},
        {"null", nullptr, Kind::kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampledKindOf(c.type), c.expected);
    }
}

TEST(ResourceBindingTest, TexelFormatsConvertByName) {
    // The binding's numbering, which is not the core enumeration's.
    struct Case {
        // The input is given by name and the result by number, so a row checks the conversion and
        // the binding's numbering at once.
        core::TexelFormat format;
        // An int rather than a Format. If two enumerators of the binding swapped places, a
        // comparison by name would still pass, while this one fails.
        int expected;
    };
    const Case cases[] = {
        {core::TexelFormat::kBgra8Unorm, 0},      {core::TexelFormat::kRgba8Unorm, 1},
        {core::TexelFormat::kRgba8Snorm, 2},      {core::TexelFormat::kRgba8Uint, 3},
        {core::TexelFormat::kRgba8Sint, 4},       {core::TexelFormat::kRgba16Uint, 5},
        {core::TexelFormat::kRgba16Sint, 6},      {core::TexelFormat::kRgba16Float, 7},
        {core::TexelFormat::kR32Uint, 8},         {core::TexelFormat::kR32Sint, 9},
        {core::TexelFormat::kR32Float, 10},       {core::TexelFormat::kRg32Uint, 11},
        {core::TexelFormat::kRg32Sint, 12},       {core::TexelFormat::kRg32Float, 13},
        {core::TexelFormat::kRgba32Uint, 14},     {core::TexelFormat::kRgba32Sint, 15},
        {core::TexelFormat::kRgba32Float, 16},    {core::TexelFormat::kUndefined, 17},
        {static_cast<core::TexelFormat>(99), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::ToString(c.format));
        // The cast yields the number to compare. kUndefined and the value 99, which is outside the
        // enumeration, both come out as 17, the position of kNone after the seventeen real formats
        // 0 to 16.
        EXPECT_EQ(static_cast<int>(ToBindingTexelFormat(c.format)), c.expected);
    }
}

}  // namespace
}  // namespace kest::wgsl::inspector
