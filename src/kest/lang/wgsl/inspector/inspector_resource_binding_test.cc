// Tests of the inspector's resource bindings: every kind of resource with its group, binding,
// sizes, dimension, sampled kind, texel format and access.
#include <ostream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/inspector/inspector_test_helper.h"

namespace kest::wgsl::inspector {

/// How gtest shows a binding that differs.
void PrintTo(const ResourceBinding& b, std::ostream* out) {
    *out << "{type " << static_cast<int>(b.resource_type) << " @group(" << b.bind_group
         << ") @binding(" << b.binding << ") size " << b.size << "/" << b.size_no_padding << " dim "
         << static_cast<int>(b.dim) << " kind " << static_cast<int>(b.sampled_kind) << " format "
         << static_cast<int>(b.image_format) << "}";
}

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Type = ResourceBinding::ResourceType;
using Dim = ResourceBinding::TextureDimension;
using Kind = ResourceBinding::SampledKind;
using Format = ResourceBinding::TexelFormat;

/// The fields of a binding that its kind sets; the others stay at their defaults.
struct Binding {
    // The tests fill this struct by position, so the member order is part of every expectation.
    // Group and binding have the same type: swapping them would still compile and would silently
    // change what the tests ask for.
    Type type;
    uint32_t group;
    uint32_t binding;
    // From here on members may be left out. Leaving one out is still a check, since the comparison
    // covers it: `Binding{Type::kSampler, 1, 2}` demands sizes of 0, no dimension, an unknown kind
    // and no format.
    uint64_t size = 0;
    uint64_t size_no_padding = 0;
    Dim dim = Dim::kNone;
    Kind kind = Kind::kUnknown;
    Format format = Format::kNone;
};

// ElementsAre compares each actual element with the expected one through ==, so the inspector's
// type stands on the left and the short test type on the right. All eight members of Binding are
// compared; a member added there needs a term here, or it goes unchecked.
bool operator==(const ResourceBinding& a, const Binding& b) {
    return a.resource_type == b.type && a.bind_group == b.group && a.binding == b.binding &&
           a.size == b.size && a.size_no_padding == b.size_no_padding && a.dim == b.dim &&
           a.sampled_kind == b.kind && a.image_format == b.format;
}

// The variables are declared, and used in main, in the order storage texture, uniform, sampler,
// storage buffer. The result is grouped by kind instead, with the uniform buffer first and the
// storage texture last. The groups come out as 0, 2, 1, 0, so the order is not by group number
// either.
TEST_F(InspectorTest, BindingsFollowTheKindOrderNotTheDeclarationOrder) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(3) var st : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(0) var<uniform> u : vec4<f32>;
@group(1) @binding(2) var s : sampler;
@group(2) @binding(5) var<storage, read> ro : array<u32>;
@compute @workgroup_size(1)
fn main() {
  textureStore(st, vec2<i32>(), u);
  _ = s;
  _ = ro[0];
}
)");
    // Texture entries spell out two zero sizes only to reach the dimension, kind and format by
    // position. The runtime-sized array<u32> counts as one element, hence 4 bytes.
    EXPECT_THAT(inspector->GetResourceBindings("main"),
                ElementsAre(Binding{Type::kUniformBuffer, 0, 0, 16, 16},
                            Binding{Type::kReadOnlyStorageBuffer, 2, 5, 4, 4},
                            Binding{Type::kSampler, 1, 2},
                            Binding{Type::kWriteOnlyStorageTexture, 0, 3, 0, 0, Dim::k2d,
                                    Kind::kFloat, Format::kRgba8Unorm}));
    EXPECT_FALSE(inspector->HasError());
}

// Covers both size fields. In Padded the vec3<f32> has 12 bytes but an alignment of 16, so the
// structure is rounded up to 16 while the unpadded size stays 12. In Runtime, count sits at offset
// 0 and values at offset 16, as vec4<f32> is aligned to 16; one element of 16 bytes ends at 32,
// with nothing to trim, so both sizes are 32.
TEST_F(InspectorTest, BufferSizes) {
    Inspector* inspector = Inspect(R"(
struct Padded {
  v : vec3<f32>,
}
struct Runtime {
  count : u32,
  values : array<vec4<f32>>,
}
@group(0) @binding(0) var<uniform> padded : Padded;
@group(0) @binding(1) var<uniform> plain : vec4<f32>;
@group(0) @binding(2) var<storage, read_write> runtime : Runtime;
@group(0) @binding(3) var<storage> read_only : Padded;
@compute @workgroup_size(1)
fn main() {
  runtime.count = u32(padded.v.x + plain.x + read_only.v.y);
}
)");
    // A structure of one vec3<f32> takes 16 bytes, 12 of them before its trailing padding.
    EXPECT_THAT(inspector->GetUniformBufferResourceBindings("main"),
                ElementsAre(Binding{Type::kUniformBuffer, 0, 0, 16, 12},
                            Binding{Type::kUniformBuffer, 0, 1, 16, 16}));
    // The runtime-sized array counts one element.
    EXPECT_THAT(inspector->GetStorageBufferResourceBindings("main"),
                ElementsAre(Binding{Type::kStorageBuffer, 0, 2, 32, 32}));
    // Storage without an access mode is read-only.
    EXPECT_THAT(inspector->GetReadOnlyStorageBufferResourceBindings("main"),
                ElementsAre(Binding{Type::kReadOnlyStorageBuffer, 0, 3, 16, 12}));
}

// Both buffers have the same type and differ only in access mode and binding, so a query that
// ignored the access mode would return two entries where one is expected.
TEST_F(InspectorTest, StorageBuffersByAccess) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var<storage, read> r : array<i32>;
@group(0) @binding(1) var<storage, read_write> rw : array<i32>;
@compute @workgroup_size(1)
fn main() {
  rw[0] = r[0];
}
)");
    EXPECT_THAT(inspector->GetStorageBufferResourceBindings("main"),
                ElementsAre(Binding{Type::kStorageBuffer, 0, 1, 4, 4}));
    EXPECT_THAT(inspector->GetReadOnlyStorageBufferResourceBindings("main"),
                ElementsAre(Binding{Type::kReadOnlyStorageBuffer, 0, 0, 4, 4}));
}

// A bare `_ = name;` is enough to count as a use, so no texture has to be sampled here. The
// comparison sampler is declared last and in group 1 but comes first, because samplers precede
// textures. Among the sampled textures the bindings 0, 5, 6, 7 keep the order in which they are
// declared and used.
TEST_F(InspectorTest, TextureBindings) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t2a : texture_2d_array<u32>;
@group(0) @binding(1) var ms : texture_multisampled_2d<i32>;
@group(0) @binding(2) var dc : texture_depth_cube;
@group(0) @binding(3) var dms : texture_depth_multisampled_2d;
@group(0) @binding(4) var ext : texture_external;
@group(0) @binding(5) var t3 : texture_3d<f32>;
@group(0) @binding(6) var t1 : texture_1d<f32>;
@group(0) @binding(7) var tca : texture_cube_array<f32>;
@group(1) @binding(0) var cmp : sampler_comparison;
@fragment
fn main() {
  _ = t2a;
  _ = ms;
  _ = dc;
  _ = dms;
  _ = ext;
  _ = t3;
  _ = t1;
  _ = tca;
  _ = cmp;
}
)");
    // Depth and external textures leave out the last members, so their kind must be unknown. The
    // external texture is still expected to report a 2d dimension, though its WGSL type names
    // none.
    EXPECT_THAT(
        inspector->GetResourceBindings("main"),
        ElementsAre(Binding{Type::kComparisonSampler, 1, 0},
                    Binding{Type::kSampledTexture, 0, 0, 0, 0, Dim::k2dArray, Kind::kUInt},
                    Binding{Type::kSampledTexture, 0, 5, 0, 0, Dim::k3d, Kind::kFloat},
                    Binding{Type::kSampledTexture, 0, 6, 0, 0, Dim::k1d, Kind::kFloat},
                    Binding{Type::kSampledTexture, 0, 7, 0, 0, Dim::kCubeArray, Kind::kFloat},
                    Binding{Type::kMultisampledTexture, 0, 1, 0, 0, Dim::k2d, Kind::kSInt},
                    Binding{Type::kDepthTexture, 0, 2, 0, 0, Dim::kCube},
                    Binding{Type::kDepthMultisampledTexture, 0, 3, 0, 0, Dim::k2d},
                    Binding{Type::kExternalTexture, 0, 4, 0, 0, Dim::k2d}));
}

// One query returns all three access modes. The expected order is w, rw, r, as declared and used;
// sorting by ResourceType would put read-only before read-write. The kind follows the texel
// format: rgba8unorm gives float, r32uint gives unsigned and rgba32sint gives signed.
TEST_F(InspectorTest, StorageTexturesByAccess) {
    Inspector* inspector = Inspect(R"(
enable brisalin_experimental_read_write_storage_texture;
@group(0) @binding(0) var w : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var rw : texture_storage_2d<r32uint, read_write>;
@group(0) @binding(2) var r : texture_storage_3d<rgba32sint, read>;
@compute @workgroup_size(1)
fn main() {
  _ = w;
  _ = rw;
  _ = r;
}
)");
    EXPECT_THAT(inspector->GetStorageTextureResourceBindings("main"),
                ElementsAre(Binding{Type::kWriteOnlyStorageTexture, 0, 0, 0, 0, Dim::k2d,
                                    Kind::kFloat, Format::kRgba8Unorm},
                            Binding{Type::kReadWriteStorageTexture, 0, 1, 0, 0, Dim::k2d,
                                    Kind::kUInt, Format::kR32Uint},
                            Binding{Type::kReadOnlyStorageTexture, 0, 2, 0, 0, Dim::k3d,
                                    Kind::kSInt, Format::kRgba32Sint}));
}

// Each entry point reports what its own body and the functions it calls refer to. The variable
// `unused` is in neither list, and `used_elsewhere` must not show up under main, although both are
// declared in the same module.
TEST_F(InspectorTest, OnlyResourcesOfTheEntryPointsCallTree) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var<uniform> used_directly : f32;
@group(0) @binding(1) var<uniform> used_by_callee : f32;
@group(0) @binding(2) var<uniform> used_elsewhere : f32;
@group(0) @binding(3) var<uniform> unused : f32;
fn callee() -> f32 { return used_by_callee; }
fn other() -> f32 { return used_elsewhere; }
@compute @workgroup_size(1)
fn main() {
  _ = used_directly + callee();
}
@compute @workgroup_size(1)
fn second() {
  _ = other();
}
)");
    // Binding 1 is read only inside callee, so it is found only if calls are followed.
    EXPECT_THAT(inspector->GetResourceBindings("main"),
                ElementsAre(Binding{Type::kUniformBuffer, 0, 0, 4, 4},
                            Binding{Type::kUniformBuffer, 0, 1, 4, 4}));
    EXPECT_THAT(inspector->GetResourceBindings("second"),
                ElementsAre(Binding{Type::kUniformBuffer, 0, 2, 4, 4}));
}

// Entry points that reach the same globals through one callee share a report; one that names
// a global of its own gets its own, and the order of its globals.
TEST_F(InspectorTest, EntryPointsSharingACalleeEachGetItsBindings) {
    // The helper reads b before a, so binding 1 is expected ahead of binding 0: within one kind
    // the order is that of first reference, not of declaration. The function `second` calls the
    // helper twice and must still list each variable once.
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var<uniform> a : f32;
@group(0) @binding(1) var<uniform> b : f32;
@group(0) @binding(2) var<uniform> own : f32;
fn helper() -> f32 { return b + a; }
@compute @workgroup_size(1) fn first() { _ = helper(); }
@compute @workgroup_size(1) fn second() { _ = helper(); _ = helper(); }
@compute @workgroup_size(1) fn third() { _ = own + helper(); }
@compute @workgroup_size(1) fn none() {}
)");
    // Asks for "first" again after "second", so that a repeated query is checked to give the same
    // answer once another entry point has been looked up.
    for (const char* name : {"first", "second", "first"}) {
        EXPECT_THAT(inspector->GetResourceBindings(name),
                    ElementsAre(Binding{Type::kUniformBuffer, 0, 1, 4, 4},
                                Binding{Type::kUniformBuffer, 0, 0, 4, 4}))
            << name;
    }
    // `own` is read before the helper is called, so binding 2 leads and the helper's two follow in
    // their usual order.
    EXPECT_THAT(inspector->GetResourceBindings("third"),
                ElementsAre(Binding{Type::kUniformBuffer, 0, 2, 4, 4},
                            Binding{Type::kUniformBuffer, 0, 1, 4, 4},
                            Binding{Type::kUniformBuffer, 0, 0, 4, 4}));
    // An existing entry point without resources gives an empty list and no error, which is what
    // sets it apart from an unknown name.
    EXPECT_THAT(inspector->GetResourceBindings("none"), IsEmpty());
    EXPECT_FALSE(inspector->HasError());
}

// The unknown name yields an empty list and an error text. The later query for main is valid and
// empty because main uses no resources; it neither clears the earlier message nor adds a second
// one, so the text is expected to be unchanged.
TEST_F(InspectorTest, UnknownEntryPointGivesOneErrorPerCall) {
    Inspector* inspector = Inspect("@compute @workgroup_size(1) fn main() {}");
    EXPECT_THAT(inspector->GetResourceBindings("nope"), IsEmpty());
    EXPECT_EQ(inspector->Error(), "error: nope was not found!");
    EXPECT_THAT(inspector->GetResourceBindings("main"), IsEmpty());
    EXPECT_EQ(inspector->Error(), "error: nope was not found!");
}

}  // namespace
}  // namespace kest::wgsl::inspector
