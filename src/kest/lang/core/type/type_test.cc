// Tests of types: names, sizes and layouts, flags, interning, shapes, textures and conversions.

#include "kest/lang/core/type/type.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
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
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::type {
namespace {

using Make = std::function<const Type*(Manager&)>;

struct LayoutCase {
    const char* name;  // also the expected FriendlyName
    Make make;
    uint32_t size;
    uint32_t align;
};

// Sizes and alignments of the WGSL memory layout rules: a vector of N components of size S is
// N*S bytes, aligned to 2S, 4S, 4S for N = 2, 3, 4; matCxR is C columns of vecR each taking
// the column alignment; array<E, N> is N strides of roundUp(align(E), size(E)).
const LayoutCase kLayoutCases[] = {
    {"bool", [](Manager& t) { return t.GetBool(); }, 4, 4},
    {"i32", [](Manager& t) { return t.GetI32(); }, 4, 4},
    {"u32", [](Manager& t) { return t.GetU32(); }, 4, 4},
    {"f32", [](Manager& t) { return t.GetF32(); }, 4, 4},
    {"f16", [](Manager& t) { return t.GetF16(); }, 2, 2},
    {"void", [](Manager& t) { return t.GetVoid(); }, 0, 0},
    {"abstract-int", [](Manager& t) { return t.GetAInt(); }, 0, 0},
    {"abstract-float", [](Manager& t) { return t.GetAFloat(); }, 0, 0},
    {"vec2<f32>", [](Manager& t) { return t.GetVec2(t.GetF32()); }, 8, 8},
    {"vec3<f32>", [](Manager& t) { return t.GetVec3(t.GetF32()); }, 12, 16},
    {"vec4<f32>", [](Manager& t) { return t.GetVec4(t.GetF32()); }, 16, 16},
    {"vec2<f16>", [](Manager& t) { return t.GetVec2(t.GetF16()); }, 4, 4},
    {"vec3<f16>", [](Manager& t) { return t.GetVec3(t.GetF16()); }, 6, 8},
    {"vec4<f16>", [](Manager& t) { return t.GetVec4(t.GetF16()); }, 8, 8},
    {"vec3<bool>", [](Manager& t) { return t.GetVec3(t.GetBool()); }, 12, 16},
    {"vec3<i32>", [](Manager& t) { return t.GetVec3(t.GetI32()); }, 12, 16},
    {"vec4<abstract-float>", [](Manager& t) { return t.GetVec4(t.GetAFloat()); }, 0, 0},
    {"__packed_vec3<f32>", [](Manager& t) { return t.GetPackedVec(t.GetF32(), 3); }, 12, 4},
    {"__packed_vec3<f16>", [](Manager& t) { return t.GetPackedVec(t.GetF16(), 3); }, 6, 2},
    {"__packed_vec2<f32>", [](Manager& t) { return t.GetPackedVec(t.GetF32(), 2); }, 8, 8},
    {"__packed_vec4<f32>", [](Manager& t) { return t.GetPackedVec(t.GetF32(), 4); }, 16, 16},
    {"mat2x2<f32>", [](Manager& t) { return t.GetMat2x2(t.GetF32()); }, 16, 8},
    {"mat2x3<f32>", [](Manager& t) { return t.GetMat2x3(t.GetF32()); }, 32, 16},
    {"mat2x4<f32>", [](Manager& t) { return t.GetMat2x4(t.GetF32()); }, 32, 16},
    {"mat3x2<f32>", [](Manager& t) { return t.GetMat3x2(t.GetF32()); }, 24, 8},
    {"mat3x3<f32>", [](Manager& t) { return t.GetMat3x3(t.GetF32()); }, 48, 16},
    {"mat3x4<f32>", [](Manager& t) { return t.GetMat3x4(t.GetF32()); }, 48, 16},
    {"mat4x2<f32>", [](Manager& t) { return t.GetMat4x2(t.GetF32()); }, 32, 8},
    {"mat4x3<f32>", [](Manager& t) { return t.GetMat4x3(t.GetF32()); }, 64, 16},
    {"mat4x4<f32>", [](Manager& t) { return t.GetMat4x4(t.GetF32()); }, 64, 16},
    {"mat2x2<f16>", [](Manager& t) { return t.GetMat2x2(t.GetF16()); }, 8, 4},
    {"mat2x3<f16>", [](Manager& t) { return t.GetMat2x3(t.GetF16()); }, 16, 8},
    {"mat2x4<f16>", [](Manager& t) { return t.GetMat2x4(t.GetF16()); }, 16, 8},
    {"mat3x2<f16>", [](Manager& t) { return t.GetMat3x2(t.GetF16()); }, 12, 4},
    {"mat3x3<f16>", [](Manager& t) { return t.GetMat3x3(t.GetF16()); }, 24, 8},
    {"mat3x4<f16>", [](Manager& t) { return t.GetMat3x4(t.GetF16()); }, 24, 8},
    {"mat4x2<f16>", [](Manager& t) { return t.GetMat4x2(t.GetF16()); }, 16, 4},
    {"mat4x3<f16>", [](Manager& t) { return t.GetMat4x3(t.GetF16()); }, 32, 8},
    {"mat4x4<f16>", [](Manager& t) { return t.GetMat4x4(t.GetF16()); }, 32, 8},
    {"array<f32, 4>", [](Manager& t) { return t.array(t.GetF32(), 4); }, 16, 4},
    {"array<vec3<f32>, 4>", [](Manager& t) { return t.array(t.GetVec3(t.GetF32()), 4); }, 64, 16},
    {"@stride(32) array<vec3<f32>, 4>",
     [](Manager& t) { return t.array(t.GetVec3(t.GetF32()), 4, 32); }, 128, 16},
    {"@stride(16) array<f32, 4>", [](Manager& t) { return t.array(t.GetF32(), 4, 16); }, 64, 4},
    {"array<vec3<f16>, 3>", [](Manager& t) { return t.array(t.GetVec3(t.GetF16()), 3); }, 24, 8},
    {"array<mat3x3<f32>, 2>", [](Manager& t) { return t.array(t.GetMat3x3(t.GetF32()), 2); }, 96,
     16},
    {"array<array<vec3<f32>, 3>, 2>",
     [](Manager& t) { return t.array(t.array(t.GetVec3(t.GetF32()), 3), 2); }, 96, 16},
    {"array<array<f16, 3>, 5>", [](Manager& t) { return t.array(t.array(t.GetF16(), 3), 5); }, 30,
     2},
    {"array<f32, 0>", [](Manager& t) { return t.array(t.GetF32(), 0); }, 0, 4},
    {"array<f32>", [](Manager& t) { return t.GetRuntimeArray(t.GetF32()); }, 4, 4},
    {"array<vec4<f32>>", [](Manager& t) { return t.GetRuntimeArray(t.GetVec4(t.GetF32())); }, 16,
     16},
    {"atomic<u32>", [](Manager& t) { return t.GetAtomic(t.GetU32()); }, 4, 4},
    {"atomic<i32>", [](Manager& t) { return t.GetAtomic(t.GetI32()); }, 4, 4},
    {"array<atomic<u32>, 8>", [](Manager& t) { return t.array(t.GetAtomic(t.GetU32()), 8); }, 32,
     4},
    {"ptr<function, f32, read_write>",
     [](Manager& t) {
         return t.GetPtr(core::AddressSpace::kFunction, t.GetF32(), core::Access::kReadWrite);
     },
     0, 0},
    {"ptr<storage, array<u32>, read>",
     [](Manager& t) {
         return t.GetPtr(core::AddressSpace::kStorage, t.GetRuntimeArray(t.GetU32()),
                         core::Access::kRead);
     },
     0, 0},
    {"ptr<f32, read>",
     [](Manager& t) {
         return t.GetPtr(core::AddressSpace::kUndefined, t.GetF32(), core::Access::kRead);
     },
     0, 0},
    {"ref<private, vec4<f32>, read_write>",
     [](Manager& t) {
         return t.Get<Reference>(core::AddressSpace::kPrivate, t.GetVec4(t.GetF32()),
                                 core::Access::kReadWrite);
     },
     0, 0},
    {"sampler", [](Manager& t) { return t.Get<Sampler>(SamplerKind::kSampler); }, 0, 0},
    {"sampler_comparison",
     [](Manager& t) { return t.Get<Sampler>(SamplerKind::kComparisonSampler); }, 0, 0},
    {"texture_depth_2d_array",
     [](Manager& t) { return t.Get<DepthTexture>(TextureDimension::k2dArray); }, 0, 0},
    {"texture_depth_multisampled_2d",
     [](Manager& t) { return t.Get<DepthMultisampledTexture>(TextureDimension::k2d); }, 0, 0},
    {"texture_external", [](Manager& t) { return t.Get<ExternalTexture>(); }, 0, 0},
    {"texture_cube<f32>",
     [](Manager& t) { return t.Get<SampledTexture>(TextureDimension::kCube, t.GetF32()); }, 0, 0},
    {"texture_multisampled_2d<i32>",
     [](Manager& t) { return t.Get<MultisampledTexture>(TextureDimension::k2d, t.GetI32()); }, 0,
     0},
    {"texture_storage_2d<rgba8unorm, write>",
     [](Manager& t) {
         return t.Get<StorageTexture>(TextureDimension::k2d, core::TexelFormat::kRgba8Unorm,
                                      core::Access::kWrite, t.GetF32());
     },
     0, 0},
};

TEST(TypeLayoutTest, NamesSizesAndAlignments) {
    Manager types;
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        const Type* type = c.make(types);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->FriendlyName(), c.name);
        EXPECT_EQ(type->Size(), c.size);
        EXPECT_EQ(type->Align(), c.align);
        // Interned: asking again gives the same node.
        EXPECT_EQ(c.make(types), type);
    }
}

TEST(TypeLayoutTest, EveryCaseIsADistinctType) {
    Manager types;
    for (size_t i = 0; i < std::size(kLayoutCases); i++) {
        for (size_t j = i + 1; j < std::size(kLayoutCases); j++) {
            const Type* a = kLayoutCases[i].make(types);
            const Type* b = kLayoutCases[j].make(types);
            EXPECT_NE(a, b) << kLayoutCases[i].name << " and " << kLayoutCases[j].name;
            EXPECT_FALSE(a->Equals(*b)) << kLayoutCases[i].name << " and " << kLayoutCases[j].name;
        }
    }
}

TEST(TypeLayoutTest, CloneGivesTheEqualTypeOfTheDestination) {
    Manager source;
    Manager destination;
    SymbolTable symbols{GenerationID::New()};
    CloneContext ctx{{nullptr}, {&symbols, &destination}};
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        const Type* original = c.make(source);
        const Type* clone = original->Clone(ctx);
        EXPECT_NE(clone, original);
        EXPECT_EQ(clone, c.make(destination));
        EXPECT_EQ(clone->FriendlyName(), c.name);
    }
}

TEST(TypeTest, ScalarsOfTwoManagersAreEqualButDistinct) {
    Manager a;
    Manager b;
    EXPECT_EQ(a.GetF32(), a.GetF32());
    EXPECT_NE(a.GetF32(), b.GetF32());
    EXPECT_TRUE(a.GetF32()->Equals(*b.GetF32()));
    EXPECT_FALSE(a.GetF32()->Equals(*b.GetI32()));
    EXPECT_TRUE(a.GetVoid()->Equals(*b.GetVoid()));
    EXPECT_FALSE(a.GetVoid()->Equals(*b.GetF32()));
}

TEST(TypeTest, FlagsOfEachKind) {
    Manager types;
    auto flags_of = [](const Type* type) {
        return std::tuple{type->IsConstructible(), type->HasCreationFixedFootprint(),
                          type->HasFixedFootprint()};
    };
    using F = std::tuple<bool, bool, bool>;
    EXPECT_EQ(flags_of(types.GetF32()), F(true, true, true));
    EXPECT_EQ(flags_of(types.GetAInt()), F(true, true, true));
    EXPECT_EQ(flags_of(types.GetVoid()), F(false, false, false));
    EXPECT_EQ(flags_of(types.GetMat3x3(types.GetF16())), F(true, true, true));
    EXPECT_EQ(flags_of(types.GetAtomic(types.GetU32())), F(false, true, true));
    EXPECT_EQ(flags_of(types.array(types.GetAtomic(types.GetU32()), 4)), F(false, true, true));
    EXPECT_EQ(flags_of(types.array(types.GetF32(), 4)), F(true, true, true));
    EXPECT_EQ(flags_of(types.GetRuntimeArray(types.GetF32())), F(false, false, false));
    EXPECT_EQ(flags_of(types.GetPtr(core::AddressSpace::kFunction, types.GetF32(),
                                    core::Access::kReadWrite)),
              F(false, false, false));
    EXPECT_EQ(flags_of(types.Get<Sampler>(SamplerKind::kSampler)), F(false, false, false));
    EXPECT_EQ(flags_of(types.Get<ExternalTexture>()), F(false, false, false));
}

// An array count that is neither constant nor runtime: the override-sized arrays of the
// semantic model.
class OverrideCount final : public Castable<OverrideCount, ArrayCount> {
  public:
    KEST_CLASS_RECORD(kest::core::type::OverrideCount);
    OverrideCount() : Base(1234) {}
    bool Equals(const UniqueNode& other) const override { return other.Is<OverrideCount>(); }
    std::string FriendlyName() const override { return "N"; }
    const ArrayCount* Clone(CloneContext&) const override { return nullptr; }
};

TEST(TypeTest, OverrideSizedArrayKeepsOnlyTheFixedFootprintOfItsElement) {
    Manager types;
    auto* count = types.Get<OverrideCount>();
    auto* arr = types.Get<Array>(types.GetF32(), count, 4u, 4u, 4u, 4u);
    EXPECT_FALSE(arr->IsConstructible());
    EXPECT_FALSE(arr->HasCreationFixedFootprint());
    EXPECT_TRUE(arr->HasFixedFootprint());
    EXPECT_EQ(arr->FriendlyName(), "array<f32, N>");
    EXPECT_EQ(arr->Elements(nullptr, 9).count, 9u);
    EXPECT_EQ(arr->Element(100000), types.GetF32());
}

class ConstructibleWithoutFootprint final : public Castable<ConstructibleWithoutFootprint, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::ConstructibleWithoutFootprint);
    ConstructibleWithoutFootprint() : Base(uint64_t{77}, Flags{kConstructible, kFixedFootprint}) {}
    bool Equals(const UniqueNode& other) const override { return &other == this; }
    std::string FriendlyName() const override { return "odd"; }
    const Type* Clone(CloneContext&) const override { return nullptr; }
};

TEST(TypeTest, FindCreatesNothing) {
    Manager types;
    auto* f32 = types.GetF32();
    EXPECT_EQ(types.Find<Vector>(f32, 3u, false), nullptr);
    auto* vec3 = types.GetVec3(f32);
    EXPECT_EQ(types.Find<Vector>(f32, 3u, false), vec3);
    // A miss leaves nothing behind for the next one to find.
    EXPECT_EQ(types.Find<Vector>(f32, 3u, true), nullptr);
    EXPECT_EQ(types.Find<Vector>(f32, 3u, true), nullptr);
}

TEST(TypeTest, WrapFindsTheInnerTypesAndOwnsOnlyNewOnes) {
    Manager inner;
    auto* vec3 = inner.GetVec3(inner.GetF32());
    auto* arr = inner.array(inner.GetF32(), 8);
    Manager outer = Manager::Wrap(inner);
    EXPECT_EQ(outer.GetVec3(outer.GetF32()), vec3);
    EXPECT_EQ(outer.array(outer.GetF32(), 8), arr);
    EXPECT_EQ(outer.Get<ConstantArrayCount>(8u), arr->Count());
    auto* vec2 = outer.GetVec2(outer.GetF32());
    EXPECT_EQ(inner.Find<Vector>(inner.GetF32(), 2u, false), nullptr);
    EXPECT_EQ(outer.GetVec2(outer.GetF32()), vec2);
}

TEST(TypeTest, MovingKeepsTypesAlive) {
    Manager types;
    auto* mat = types.GetMat4x4(types.GetF32());
    Manager moved(std::move(types));
    EXPECT_EQ(moved.GetMat4x4(moved.GetF32()), mat);
    Manager assigned;
    assigned.GetVec2(assigned.GetI32());
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetMat4x4(assigned.GetF32()), mat);
    EXPECT_EQ(mat->FriendlyName(), "mat4x4<f32>");
}

TEST(TypeTest, ScalarGettersGiveTheInternedNodeWhicheverWayItWasMade) {
    Manager types;
    // Made through the generic lookup first, then asked for by name, and the other way round.
    auto* u32 = types.Get<U32>();
    EXPECT_EQ(types.GetU32(), u32);
    auto* f16 = types.GetF16();
    EXPECT_EQ(types.Get<F16>(), f16);
    EXPECT_EQ(types.Find<F16>(), f16);

    Manager outer = Manager::Wrap(types);
    EXPECT_EQ(outer.GetU32(), u32);
    EXPECT_EQ(outer.GetF16(), f16);
    // A scalar the inner manager never made is the outer one's own.
    auto* abstract_int = outer.GetAInt();
    EXPECT_EQ(types.Find<AbstractInt>(), nullptr);
    EXPECT_EQ(outer.Get<AbstractInt>(), abstract_int);
}

TEST(TypeTest, MovedFromManagerMakesItsScalarsAnew) {
    Manager types;
    auto* f32 = types.GetF32();
    Manager moved(std::move(types));
    EXPECT_EQ(moved.GetF32(), f32);
    // The moved-from manager owns nothing, so it must not hand out the nodes it gave away.
    auto* fresh = types.GetF32();  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(fresh, f32);
    EXPECT_EQ(fresh->FriendlyName(), "f32");
    EXPECT_EQ(types.GetF32(), fresh);

    // Assignment drops the target's own scalars with its nodes.
    Manager assigned;
    assigned.GetBool();
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetF32(), f32);
    EXPECT_EQ(assigned.Find<Bool>(), nullptr);
    auto* made = assigned.GetBool();
    EXPECT_EQ(assigned.Find<Bool>(), made);
}

TEST(TypeTest, ConstructibleWithoutCreationFootprintIsAnInternalError) {
    ICECaptureForTesting ice;
    ConstructibleWithoutFootprint odd;
    ASSERT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(HasCreationFixedFootprint())"});
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/type/type.cc");
    EXPECT_TRUE(odd.IsConstructible());
    EXPECT_FALSE(odd.HasCreationFixedFootprint());
    EXPECT_TRUE(odd.HasFixedFootprint());
}

TEST(TypeTest, ElementsAndDeepestElement) {
    Manager types;
    auto* f32 = types.GetF32();
    auto* vec4 = types.GetVec4(f32);
    auto* mat2x4 = types.GetMat2x4(f32);

    EXPECT_EQ(f32->DeepestElement(), f32);
    EXPECT_EQ(types.array(types.GetMat2x3(f32), 3)->DeepestElement(), f32);
    EXPECT_EQ(types.array(vec4, 3)->DeepestElement(), f32);

    auto elements = mat2x4->Elements();
    EXPECT_EQ(elements.type, vec4);
    EXPECT_EQ(elements.count, 2u);
    EXPECT_EQ(mat2x4->Element(0), vec4);
    EXPECT_EQ(mat2x4->Element(2), nullptr);
    EXPECT_EQ(vec4->Element(3), f32);
    EXPECT_EQ(vec4->Element(4), nullptr);

    // Scalars have no elements and give the fallbacks back.
    EXPECT_EQ(f32->Elements(vec4, 5).type, vec4);
    EXPECT_EQ(f32->Elements(vec4, 5).count, 5u);

    auto* arr = types.array(f32, 4);
    EXPECT_EQ(arr->Elements(nullptr, 7).count, 4u);
    EXPECT_EQ(arr->Element(3), f32);
    EXPECT_EQ(arr->Element(4), nullptr);
    auto* runtime = types.GetRuntimeArray(f32);
    EXPECT_EQ(runtime->Elements(nullptr, 7).type, f32);
    EXPECT_EQ(runtime->Elements(nullptr, 7).count, 7u);
    EXPECT_EQ(runtime->Element(1000), f32);
    EXPECT_EQ(arr->ConstantCount(), 4u);
    EXPECT_EQ(runtime->ConstantCount(), std::nullopt);
}

TEST(TypeTest, VectorAndMatrixIdentity) {
    Manager types;
    auto* f32 = types.GetF32();
    EXPECT_NE(types.GetVec3(f32), types.GetPackedVec(f32, 3));
    EXPECT_NE(types.GetVec3(f32)->unique_hash, types.GetPackedVec(f32, 3)->unique_hash);
    EXPECT_FALSE(types.GetVec3(f32)->Equals(*types.GetPackedVec(f32, 3)));
    EXPECT_FALSE(types.GetVec2(f32)->Equals(*types.GetMat2x2(f32)));
    EXPECT_FALSE(types.GetMat2x2(f32)->Equals(*types.GetVec2(f32)));
    EXPECT_FALSE(types.GetF32()->Equals(*types.GetI32()));
    EXPECT_EQ(types.GetMat2x3(f32), types.GetMat(f32, 2, 3));
    EXPECT_EQ(types.GetMat2x3(f32), types.GetMat(types.GetVec3(f32), 2));
    EXPECT_EQ(types.GetMat2x3(f32)->Columns(), 2u);
    EXPECT_EQ(types.GetMat2x3(f32)->Rows(), 3u);
    EXPECT_EQ(types.GetMat2x3(f32)->ColumnStride(), 16u);
}

TEST(TypeTest, InvalidVectorAndMatrixShapesAreInternalErrors) {
    ICECaptureForTesting ice;
    Manager types;
    auto* vec5 = types.GetVec(types.GetF32(), 5);
    // Reported by the lookup key and again by the stored node.
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(width_ < 5)", "KEST_ASSERT(width_ < 5)"}));
    EXPECT_EQ(vec5->FriendlyName(), "vec5<f32>");
    EXPECT_EQ(vec5->Align(), 0u);

    ice.Reset();
    Vector one(types.GetF32(), 1);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(width_ > 1)"});
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/type/vector.cc");

    ice.Reset();
    Matrix bad(&one, 5);
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(rows_ > 1)", "KEST_ASSERT(columns_ < 5)"}));
}

TEST(TypeTest, MatrixWithoutAColumnTypeAnswersQueriesAfterItsError) {
    ICECaptureForTesting ice;
    Manager types;
    auto* mat = types.GetMat(static_cast<const Vector*>(nullptr), 2);
    EXPECT_FALSE(ice.Messages().empty());
    EXPECT_FALSE(mat->IsFloatMatrix());
    EXPECT_FALSE(mat->IsSquareFloatMatrix());
    EXPECT_FALSE(mat->IsFloatScalarOrVectorOrMatrix());
    EXPECT_FALSE(mat->HoldsAbstract());
    EXPECT_EQ(mat->Size(), 0u);
    EXPECT_EQ(mat->DeepestElement(), mat);
}

TEST(TypeTest, ArraysDifferingOnlyInImplicitStrideAreOneType) {
    Manager types;
    auto* count = types.Get<ConstantArrayCount>(4u);
    auto* a = types.Get<Array>(types.GetF32(), count, 4u, 16u, 4u, 4u);
    auto* b = types.Get<Array>(types.GetF32(), count, 4u, 16u, 4u, 8u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->ImplicitStride(), 4u);
}

TEST(TypeTest, ArrayCountsAreInterned) {
    Manager types;
    EXPECT_EQ(types.Get<ConstantArrayCount>(4u), types.Get<ConstantArrayCount>(4u));
    EXPECT_NE(types.Get<ConstantArrayCount>(4u), types.Get<ConstantArrayCount>(5u));
    EXPECT_EQ(types.Get<ConstantArrayCount>(0u)->FriendlyName(), "0");
    EXPECT_EQ(types.Get<RuntimeArrayCount>()->FriendlyName(), "");
    EXPECT_FALSE(types.Get<ConstantArrayCount>(0u)->Equals(*types.Get<RuntimeArrayCount>()));
    // Every constant count shares one unique hash; only Equals tells them apart.
    EXPECT_EQ(types.Get<ConstantArrayCount>(1u)->unique_hash,
              types.Get<ConstantArrayCount>(2u)->unique_hash);
    EXPECT_EQ(types.array(types.GetF32(), 4)->Count(), types.Get<ConstantArrayCount>(4u));
}

// The arrays of a nest of arrays of 1 share their size, alignment and stride, and so their own
// hash; each level is still its own type, found again after the table has grown many times, and
// Find finds each.
TEST(TypeTest, NestsOfArraysOfOneStayDistinct) {
    Manager types;
    const Type* elements[] = {types.GetF32(), types.GetI32(), types.GetU32(),
                              types.GetVec4(types.GetF32())};
    std::vector<std::vector<const Array*>> nests;
    for (const Type* element : elements) {
        nests.emplace_back();
        const Type* inner = element;
        for (int level = 0; level < 500; level++) {
            nests.back().push_back(types.array(inner, 1));
            inner = nests.back().back();
        }
    }
    EXPECT_EQ(nests[0][0]->unique_hash, nests[0][499]->unique_hash);
    for (size_t nest = 0; nest < nests.size(); nest++) {
        const Type* inner = elements[nest];
        for (const Array* array : nests[nest]) {
            ASSERT_EQ(types.array(inner, 1), array);
            ASSERT_EQ(array->ElementType(), inner);
            ASSERT_EQ(types.Find<Array>(inner, array->Count(), array->Align(), array->Size(),
                                        array->Stride(), array->ImplicitStride()),
                      array);
            inner = array;
        }
    }
}

TEST(TypeTest, ManyDistinctArraySizesStayDistinct) {
    Manager types;
    std::vector<const Array*> arrays;
    for (uint32_t n = 1; n <= 2000; n++) {
        arrays.push_back(types.array(types.GetI32(), n));
    }
    for (uint32_t n = 1; n <= 2000; n++) {
        ASSERT_EQ(types.array(types.GetI32(), n), arrays[n - 1]);
        ASSERT_EQ(arrays[n - 1]->ConstantCount(), n);
    }
}

TEST(TypeTest, ExplicitStrideBelowTheImplicitOneIsAnInternalError) {
    ICECaptureForTesting ice;
    Manager types;
    auto* arr = types.array(types.GetVec3(types.GetF32()), 4, 12);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(stride >= implicit_stride)"});
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/type/manager.cc");
    EXPECT_EQ(arr->Stride(), 12u);
    EXPECT_EQ(arr->Size(), 48u);
    EXPECT_EQ(arr->FriendlyName(), "@stride(12) array<vec3<f32>, 4>");
}

TEST(TypeTest, LayoutBeyond32BitsIsAnInternalError) {
    ICECaptureForTesting ice;
    Manager types;
    // 2^30 elements of 16 bytes: 2^34 bytes.
    auto* arr = types.array(types.GetVec4(types.GetF32()), 1u << 30);
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/type/manager.cc");
    EXPECT_EQ(arr->Size(), 0xffffffffu);

    ice.Reset();
    auto* huge = types.array(types.GetU32(), 0x3fffffffu);  // 0xfffffffc bytes: fits
    EXPECT_TRUE(ice.Reports().empty());
    EXPECT_EQ(huge->Size(), 0xfffffffcu);

    // A structure whose second member would start past 4 GiB.
    types.GetStruct(Symbol{},
                    {{Symbol{}, huge, {}}, {Symbol{}, types.GetVec4(types.GetF32()), {}}});
    EXPECT_FALSE(ice.Reports().empty());
}

TEST(TypeTest, PointersReferencesAndAtomics) {
    Manager types;
    auto* f32 = types.GetF32();
    auto* ptr = types.GetPtr(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    auto* ref = types.Get<Reference>(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    EXPECT_NE(static_cast<const Type*>(ptr), static_cast<const Type*>(ref));
    EXPECT_NE(ptr->unique_hash, ref->unique_hash);
    EXPECT_FALSE(ptr->Equals(*ref));
    EXPECT_NE(ptr, types.GetPtr(core::AddressSpace::kFunction, f32, core::Access::kRead));
    EXPECT_EQ(ptr->StoreType(), f32);
    EXPECT_EQ(ptr->AddressSpace(), core::AddressSpace::kFunction);
    EXPECT_EQ(ptr->Access(), core::Access::kReadWrite);
}

TEST(TypeTest, SmallValuesKeptBesideTheFlagsReadBackAsMade) {
    // Pointers, references, vectors, matrices, samplers and textures keep their enumerants and
    // shapes in the bytes of the type's flags. Over every value of each, every node reads back
    // what it was made of, keeps the flags of its kind, has the name those values give, is found
    // again by the same values, and is a node of its own.
    Manager types;
    std::vector<const Type*> made;
    const Type* const elements[] = {types.GetF32(), types.GetI32(), types.GetF16()};
    for (uint8_t space = 0; space <= static_cast<uint8_t>(AddressSpace::kWorkgroup); space++) {
        for (uint8_t access = 1; access <= static_cast<uint8_t>(Access::kWrite); access++) {
            const auto address_space = static_cast<AddressSpace>(space);
            const auto mode = static_cast<Access>(access);
            SCOPED_TRACE(testing::Message() << ToString(address_space) << " " << ToString(mode));
            auto* ptr = types.GetPtr(address_space, elements[space % 3], mode);
            auto* ref = types.Get<Reference>(address_space, elements[space % 3], mode);
            for (const Type* view :
                 {static_cast<const Type*>(ptr), static_cast<const Type*>(ref)}) {
                EXPECT_FALSE(view->IsConstructible());
                EXPECT_FALSE(view->HasCreationFixedFootprint());
            }
            EXPECT_EQ(ptr->AddressSpace(), address_space);
            EXPECT_EQ(ptr->Access(), mode);
            EXPECT_EQ(ptr->StoreType(), elements[space % 3]);
            EXPECT_EQ(ref->AddressSpace(), address_space);
            EXPECT_EQ(ref->Access(), mode);
            EXPECT_EQ(ref->StoreType(), elements[space % 3]);
            const std::string inside = (address_space == AddressSpace::kUndefined
                                            ? std::string()
                                            : std::string(ToString(address_space)) + ", ") +
                                       elements[space % 3]->FriendlyName() + ", " +
                                       std::string(ToString(mode)) + ">";
            EXPECT_EQ(ptr->FriendlyName(), "ptr<" + inside);
            EXPECT_EQ(ref->FriendlyName(), "ref<" + inside);
            EXPECT_EQ(types.GetPtr(address_space, elements[space % 3], mode), ptr);
            EXPECT_EQ(types.Get<Reference>(address_space, elements[space % 3], mode), ref);
            made.push_back(ptr);
            made.push_back(ref);
        }
    }
    for (const Type* element : elements) {
        for (uint32_t width = 2; width <= 4; width++) {
            for (bool packed : {false, true}) {
                SCOPED_TRACE(testing::Message() << width << (packed ? " packed" : ""));
                auto* vec =
                    packed ? types.GetPackedVec(element, width) : types.GetVec(element, width);
                EXPECT_EQ(vec->Width(), width);
                EXPECT_EQ(vec->Packed(), packed);
                EXPECT_EQ(vec->ElementType(), element);
                EXPECT_TRUE(vec->IsConstructible());
                EXPECT_TRUE(vec->HasFixedFootprint());
                EXPECT_EQ(vec->FriendlyName(), std::string(packed ? "__packed_" : "") + "vec" +
                                                   std::to_string(width) + "<" +
                                                   element->FriendlyName() + ">");
                EXPECT_EQ(
                    packed ? types.GetPackedVec(element, width) : types.GetVec(element, width),
                    vec);
                made.push_back(vec);
            }
            for (uint32_t columns = 2; columns <= 4; columns++) {
                SCOPED_TRACE(testing::Message() << "mat" << columns << "x" << width);
                auto* mat = types.GetMat(element, columns, width);
                EXPECT_EQ(mat->Columns(), columns);
                EXPECT_EQ(mat->Rows(), width);
                EXPECT_EQ(mat->ColumnType(), types.GetVec(element, width));
                EXPECT_TRUE(mat->IsConstructible());
                EXPECT_EQ(mat->FriendlyName(), "mat" + std::to_string(columns) + "x" +
                                                   std::to_string(width) + "<" +
                                                   element->FriendlyName() + ">");
                EXPECT_EQ(types.GetMat(element, columns, width), mat);
                made.push_back(mat);
            }
        }
    }
    for (SamplerKind kind : {SamplerKind::kSampler, SamplerKind::kComparisonSampler}) {
        auto* sampler = types.Get<Sampler>(kind);
        EXPECT_EQ(sampler->Kind(), kind);
        EXPECT_EQ(sampler->IsComparison(), kind == SamplerKind::kComparisonSampler);
        EXPECT_EQ(types.Get<Sampler>(kind), sampler);
        made.push_back(sampler);
    }
    for (uint8_t d = 0; d <= static_cast<uint8_t>(TextureDimension::kNone); d++) {
        const auto dim = static_cast<TextureDimension>(d);
        SCOPED_TRACE(ToString(dim));
        auto* sampled = types.Get<SampledTexture>(dim, types.GetF32());
        EXPECT_EQ(sampled->Dim(), dim);
        EXPECT_EQ(sampled->SampledType(), types.GetF32());
        EXPECT_FALSE(sampled->IsConstructible());
        made.push_back(sampled);
        auto* multisampled = types.Get<MultisampledTexture>(dim, types.GetI32());
        EXPECT_EQ(multisampled->Dim(), dim);
        made.push_back(multisampled);
        for (uint8_t format = 0; format <= static_cast<uint8_t>(TexelFormat::kRgba8Unorm);
             format++) {
            for (uint8_t access = 1; access <= static_cast<uint8_t>(Access::kWrite); access++) {
                const auto texel_format = static_cast<TexelFormat>(format);
                const auto mode = static_cast<Access>(access);
                auto* storage = types.Get<StorageTexture>(dim, texel_format, mode, types.GetU32());
                EXPECT_EQ(storage->Dim(), dim);
                EXPECT_EQ(storage->TexelFormat(), texel_format);
                EXPECT_EQ(storage->Access(), mode);
                EXPECT_EQ(storage->ElementType(), types.GetU32());
                EXPECT_EQ(storage->FriendlyName(), "texture_storage_" + std::string(ToString(dim)) +
                                                       "<" + std::string(ToString(texel_format)) +
                                                       ", " + std::string(ToString(mode)) + ">");
                EXPECT_EQ(types.Get<StorageTexture>(dim, texel_format, mode, types.GetU32()),
                          storage);
                made.push_back(storage);
            }
        }
    }
    for (TextureDimension dim : {TextureDimension::k2d, TextureDimension::k2dArray,
                                 TextureDimension::kCube, TextureDimension::kCubeArray}) {
        auto* depth = types.Get<DepthTexture>(dim);
        EXPECT_EQ(depth->Dim(), dim);
        made.push_back(depth);
    }
    auto* depth_multisampled = types.Get<DepthMultisampledTexture>(TextureDimension::k2d);
    EXPECT_EQ(depth_multisampled->Dim(), TextureDimension::k2d);
    made.push_back(depth_multisampled);
    EXPECT_EQ(types.Get<ExternalTexture>()->Dim(), TextureDimension::k2d);
    made.push_back(types.Get<ExternalTexture>());
    for (size_t i = 0; i < made.size(); i++) {
        for (size_t j = i + 1; j < made.size(); j++) {
            ASSERT_NE(made[i], made[j]) << i << " " << j;
        }
    }
}

TEST(TypeTest, PointerChecksItsArguments) {
    ICECaptureForTesting ice;
    Manager types;
    auto* ref = types.Get<Reference>(core::AddressSpace::kFunction, types.GetF32(),
                                     core::Access::kReadWrite);
    Pointer ptr(core::AddressSpace::kFunction, ref, core::Access::kUndefined);
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(!subtype->Is<Reference>())",
                                        "KEST_ASSERT(access != core::Access::kUndefined)"}));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/type/pointer.cc");

    ice.Reset();
    Atomic atomic(ref);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(!subtype->Is<Reference>())"});
}

TEST(TypeTest, Textures) {
    Manager types;
    auto* f32 = types.GetF32();
    EXPECT_NE(static_cast<const Type*>(types.Get<SampledTexture>(TextureDimension::k2d, f32)),
              static_cast<const Type*>(types.Get<MultisampledTexture>(TextureDimension::k2d, f32)));
    auto* read = types.Get<StorageTexture>(TextureDimension::k2d, core::TexelFormat::kR32Float,
                                           core::Access::kRead, f32);
    auto* write = types.Get<StorageTexture>(TextureDimension::k2d, core::TexelFormat::kR32Float,
                                            core::Access::kWrite, f32);
    EXPECT_NE(read, write);
    // The element type is no part of the identity.
    EXPECT_EQ(types.Get<StorageTexture>(TextureDimension::k2d, core::TexelFormat::kR32Float,
                                        core::Access::kRead, types.GetI32()),
              read);
    EXPECT_EQ(read->ElementType(), f32);

    EXPECT_EQ(StorageTexture::SubtypeFor(core::TexelFormat::kBgra8Unorm, types), f32);
    EXPECT_EQ(StorageTexture::SubtypeFor(core::TexelFormat::kRgba8Sint, types), types.GetI32());
    EXPECT_EQ(StorageTexture::SubtypeFor(core::TexelFormat::kRg32Uint, types), types.GetU32());
    EXPECT_EQ(StorageTexture::SubtypeFor(core::TexelFormat::kUndefined, types), nullptr);
    EXPECT_EQ(StorageTexture::SubtypeFor(static_cast<core::TexelFormat>(200), types), nullptr);

    EXPECT_TRUE(IsArrayedDimension(TextureDimension::k2dArray));
    EXPECT_TRUE(IsArrayedDimension(TextureDimension::kCubeArray));
    EXPECT_FALSE(IsArrayedDimension(TextureDimension::kCube));
    EXPECT_FALSE(IsArrayedDimension(static_cast<TextureDimension>(9)));
    EXPECT_EQ(CoordinateAxisCount(TextureDimension::k1d), 1u);
    EXPECT_EQ(CoordinateAxisCount(TextureDimension::k2dArray), 2u);
    EXPECT_EQ(CoordinateAxisCount(TextureDimension::kCubeArray), 3u);
    EXPECT_EQ(CoordinateAxisCount(TextureDimension::kNone), 0u);
}

TEST(TypeTest, InvalidTextureArgumentsAreInternalErrors) {
    ICECaptureForTesting ice;
    DepthTexture d1(TextureDimension::k1d);
    DepthTexture d3(TextureDimension::k3d);
    DepthTexture cube_array(TextureDimension::kCubeArray);
    DepthMultisampledTexture ms(TextureDimension::k2dArray);
    SampledTexture sampled(TextureDimension::k2d, nullptr);
    MultisampledTexture multisampled(TextureDimension::k2d, nullptr);
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{
                                  "KEST_ASSERT(IsValidDepthDimension(dim))",
                                  "KEST_ASSERT(IsValidDepthDimension(dim))",
                                  "KEST_ASSERT(IsValidDepthDimension(dim))",
                                  "KEST_ASSERT(type_)",
                                  "KEST_ASSERT(type_)",
                              }));
    // Still made, and still printable.
    EXPECT_EQ(sampled.FriendlyName().rfind("texture_2d<", 0), 0u);
}

struct RankCase {
    const char* from;
    const char* to;
    uint32_t rank;
};

// The conversion ranks of the WGSL standard's table of automatic conversions.
TEST(TypeConversionTest, ConversionRanks) {
    Manager types;
    auto* f32 = types.GetF32();
    auto* f16 = types.GetF16();
    auto* i32 = types.GetI32();
    auto* u32 = types.GetU32();
    auto* aint = types.GetAInt();
    auto* afloat = types.GetAFloat();
    auto* ref_f32 =
        types.Get<Reference>(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    struct Case {
        const Type* from;
        const Type* to;
        uint32_t rank;
    };
    const Case cases[] = {
        {f32, f32, 0},
        {ref_f32, f32, 0},
        {ref_f32, ref_f32, kNoConversion},
        {ref_f32, i32, kNoConversion},
        {afloat, f32, 1},
        {afloat, f16, 2},
        {afloat, i32, kNoConversion},
        {afloat, aint, kNoConversion},
        {aint, i32, 3},
        {aint, u32, 4},
        {aint, afloat, 5},
        {aint, f32, 6},
        {aint, f16, 7},
        {aint, types.GetBool(), kNoConversion},
        {f32, afloat, kNoConversion},
        {i32, aint, kNoConversion},
        {i32, u32, kNoConversion},
        {f32, f16, kNoConversion},
        {f16, f32, kNoConversion},
        {types.GetVec3(aint), types.GetVec3(f32), 6},
        {types.GetVec3(aint), types.GetVec3(types.GetVec3(f32)->ElementType()), 6},
        {types.GetVec2(aint), types.GetVec3(i32), kNoConversion},
        {types.GetVec4(afloat), types.GetVec4(f16), 2},
        {types.GetVec2(afloat), f32, kNoConversion},
        {types.GetMat2x3(afloat), types.GetMat2x3(f32), 1},
        {types.GetMat2x3(afloat), types.GetMat3x2(f32), kNoConversion},
        {types.array(afloat, 4), types.array(f32, 4), 1},
        {types.array(aint, 4), types.array(u32, 4), 4},
        {types.array(f32, 4), types.array(f32, 5), kNoConversion},
        {types.array(types.GetVec2(aint), 4), types.array(types.GetVec2(f16), 4), 7},
        {types.array(f32, 4), types.GetRuntimeArray(f32), kNoConversion},
        {types.GetAtomic(i32), i32, kNoConversion},
        {nullptr, f32, kNoConversion},
        {aint, nullptr, kNoConversion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.from ? c.from->FriendlyName() : "null") + " -> " +
                     (c.to ? c.to->FriendlyName() : "null"));
        EXPECT_EQ(Type::ConversionRank(c.from, c.to), c.rank);
    }
}

TEST(TypeConversionTest, CommonType) {
    Manager types;
    auto* f32 = types.GetF32();
    auto* f16 = types.GetF16();
    auto* i32 = types.GetI32();
    auto* u32 = types.GetU32();
    auto* aint = types.GetAInt();
    auto* afloat = types.GetAFloat();
    struct Case {
        kest::Vector<const Type*, 4> types;
        const Type* common;
    };
    const Case cases[] = {
        {{}, nullptr},
        {{i32}, i32},
        {{i32, aint}, i32},
        {{aint, i32}, i32},
        {{aint, afloat}, afloat},
        {{aint, afloat, f32}, f32},
        {{aint, aint, u32, aint}, u32},
        {{afloat, f16}, f16},
        {{f32, f16}, nullptr},
        {{i32, u32}, nullptr},
        {{aint, afloat, i32}, nullptr},
        {{types.GetVec3(aint), types.GetVec3(f32)}, types.GetVec3(f32)},
        {{types.GetVec3(aint), types.GetVec2(f32)}, nullptr},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (auto* t : c.types) {
            trace += t->FriendlyName() + " ";
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(Type::Common(c.types), c.common);
    }
}

TEST(TypeConversionTest, UnwrapPointersAndReferences) {
    Manager types;
    auto* i32 = types.GetI32();
    auto* ptr = types.GetPtr(core::AddressSpace::kFunction, i32, core::Access::kReadWrite);
    auto* ptr_ptr = types.GetPtr(core::AddressSpace::kFunction, ptr, core::Access::kReadWrite);
    EXPECT_EQ(ptr_ptr->UnwrapPtr(), i32);
    EXPECT_EQ(i32->UnwrapPtr(), i32);
    auto* ref = types.Get<Reference>(core::AddressSpace::kFunction, i32, core::Access::kReadWrite);
    EXPECT_EQ(ref->UnwrapRef(), i32);
    EXPECT_EQ(i32->UnwrapRef(), i32);
    // One level only, even for a reference to a reference (which reports an internal error).
    ICECaptureForTesting ice;
    auto* ref_ref =
        types.Get<Reference>(core::AddressSpace::kFunction, ref, core::Access::kReadWrite);
    EXPECT_FALSE(ice.Reports().empty());
    EXPECT_EQ(ref_ref->UnwrapRef(), ref);
}

TEST(TypeConversionTest, HoldsAbstract) {
    Manager types;
    SymbolTable symbols{GenerationID::New()};
    auto* afloat = types.GetAFloat();
    auto* abstract_member = types.GetStruct(
        symbols.Register("A"), {{symbols.Register("x"), types.GetF32()},
                                {symbols.Register("y"), types.array(types.GetVec2(afloat), 2)}});
    auto* concrete_member =
        types.GetStruct(symbols.Register("C"),
                        {{symbols.Register("x"), types.GetF32()},
                         {symbols.Register("y"), types.array(types.GetVec2(types.GetF32()), 2)}});
    EXPECT_TRUE(abstract_member->HoldsAbstract());
    EXPECT_FALSE(concrete_member->HoldsAbstract());
    EXPECT_TRUE(types.GetAInt()->HoldsAbstract());
    EXPECT_TRUE(types.GetMat2x2(afloat)->HoldsAbstract());
    EXPECT_FALSE(types.GetMat2x2(types.GetF16())->HoldsAbstract());
    EXPECT_FALSE(types.GetPtr(core::AddressSpace::kFunction, types.GetF32(), core::Access::kRead)
                     ->HoldsAbstract());
}

// One column per predicate, in the order of the table of `Predicates`.
struct PredicateCase {
    const char* type;
    const char* expected;  // one '1' or '0' per predicate
};

TEST(TypeConversionTest, ClassificationPredicates) {
    using Predicate = bool (Type::*)() const;
    const Predicate predicates[] = {
        &Type::IsFloatScalar,                    // 0
        &Type::IsFloatMatrix,                    // 1
        &Type::IsSquareFloatMatrix,              // 2
        &Type::IsFloatVector,                    // 3
        &Type::IsFloatScalarOrVector,            // 4
        &Type::IsFloatScalarOrVectorOrMatrix,    // 5
        &Type::IsIntegerScalar,                  // 6
        &Type::IsSignedIntegerScalar,            // 7
        &Type::IsUnsignedIntegerScalar,          // 8
        &Type::IsSignedIntegerVector,            // 9
        &Type::IsUnsignedIntegerVector,          // 10
        &Type::IsUnsignedIntegerScalarOrVector,  // 11
        &Type::IsSignedIntegerScalarOrVector,    // 12
        &Type::IsIntegerScalarOrVector,          // 13
        &Type::IsAbstractIntegerVector,          // 14
        &Type::IsAbstractFloatVector,            // 15
        &Type::IsAbstractIntegerScalarOrVector,  // 16
        &Type::IsAbstractFloatScalarOrVector,    // 17
        &Type::IsBoolVector,                     // 18
        &Type::IsBoolScalarOrVector,             // 19
        &Type::IsNumericVector,                  // 20
        &Type::IsScalarVector,                   // 21
        &Type::IsNumericScalarOrVector,          // 22
        &Type::IsHandle,                         // 23
    };
    Manager types;
    const std::pair<const Type*, const char*> cases[] = {
        //                                             0         1         2
        //                                             012345678901234567890123
        {types.GetF32(), /*                         */ "100011000000000000000010"},
        {types.GetF16(), /*                         */ "100011000000000000000010"},
        {types.GetAFloat(), /*                      */ "100011000000000001000010"},
        {types.GetI32(), /*                         */ "000000110000110000000010"},
        {types.GetU32(), /*                         */ "000000101001010000000010"},
        {types.GetAInt(), /*                        */ "000000010000110010000010"},
        {types.GetBool(), /*                        */ "000000000000000000010000"},
        {types.GetVec3(types.GetF32()), /*          */ "000111000000000000001110"},
        {types.GetVec2(types.GetAFloat()), /*       */ "000111000000000101001110"},
        {types.GetVec4(types.GetI32()), /*          */ "000000000100110000001110"},
        {types.GetVec4(types.GetU32()), /*          */ "000000000011010000001110"},
        {types.GetVec2(types.GetAInt()), /*         */ "000000000100111010001110"},
        {types.GetVec3(types.GetBool()), /*         */ "000000000000000000110100"},
        {types.GetMat3x3(types.GetF32()), /*        */ "011001000000000000000000"},
        {types.GetMat2x3(types.GetAFloat()), /*     */ "010001000000000000000000"},
        {types.array(types.GetF32(), 2), /*         */ "000000000000000000000000"},
        {types.GetAtomic(types.GetI32()), /*        */ "000000000000000000000000"},
        {types.Get<Sampler>(SamplerKind::kSampler), "000000000000000000000001"},
        {types.Get<ExternalTexture>(), /*           */ "000000000000000000000001"},
        {types.Get<DepthTexture>(TextureDimension::k2d), "000000000000000000000001"},
        {types.GetVoid(), /*                        */ "000000000000000000000000"},
    };
    for (auto& [type, expected] : cases) {
        SCOPED_TRACE(type->FriendlyName());
        std::string actual;
        for (Predicate predicate : predicates) {
            actual += (type->*predicate)() ? '1' : '0';
        }
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
}  // namespace kest::core::type
