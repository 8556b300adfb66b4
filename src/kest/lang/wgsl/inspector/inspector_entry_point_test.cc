// Tests of the inspector's entry points: stages, workgroup sizes, stage variables with their
// locations, interpolation and builtins, overrides, and workgroup storage.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/inspector/inspector_test_helper.h"

namespace kest::wgsl::inspector {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// A stage variable's fields, for comparing whole records.
struct Variable {
    std::string name;
    // A plain number with no presence flag: Variables checks has_location before copying it, so a
    // location that was never set shows up there as a failed expectation.
    uint32_t location;
    ComponentType component;
    CompositionType composition;
    InterpolationType interpolation;
    InterpolationSampling sampling;
};

// Flattens the inspector's records so that a test can compare a whole list in one matcher. The
// location check is an EXPECT, so a record without a location is reported by name and the
// remaining records are still converted and compared.
std::vector<Variable> Variables(const std::vector<StageVariable>& variables) {
    std::vector<Variable> out;
    for (const StageVariable& v : variables) {
        EXPECT_TRUE(v.has_location) << v.name;
        out.push_back({v.name, v.location, v.component_type, v.composition_type,
                       v.interpolation_type, v.interpolation_sampling});
    }
    return out;
}

// ElementsAre compares elements through this operator, which it finds because it sits in the same
// namespace as the struct. A field added to Variable has to be added here too, or a difference in
// it would pass unnoticed.
bool operator==(const Variable& a, const Variable& b) {
    return a.name == b.name && a.location == b.location && a.component == b.component &&
           a.composition == b.composition && a.interpolation == b.interpolation &&
           a.sampling == b.sampling;
}

// GoogleTest picks this overload up by argument-dependent lookup when a matcher fails. The
// enumerators are cast to int because scoped enumerations have no stream operator of their own, so
// a failure shows their numeric values.
void PrintTo(const Variable& v, std::ostream* out) {
    *out << "{" << v.name << " @" << v.location << " component " << static_cast<int>(v.component)
         << " composition " << static_cast<int>(v.composition) << " interpolation "
         << static_cast<int>(v.interpolation) << " sampling " << static_cast<int>(v.sampling)
         << "}";
}

// Mixes a builtin and a located parameter in one signature: the builtin must turn into a flag and
// be missing from the variable list, while the located one must be listed.
TEST_F(InspectorTest, VertexInputsLeaveBuiltinsToTheFlags) {
    Inspector* inspector = Inspect(R"(
@vertex
fn main(@builtin(vertex_index) vi : u32, @location(0) p : vec4<f32>) -> @builtin(position) vec4<f32> {
  return p;
}
)");
    std::vector<EntryPoint> entry_points = inspector->GetEntryPoints();
    ASSERT_EQ(entry_points.size(), 1u);
    const EntryPoint& ep = entry_points[0];
    EXPECT_EQ(ep.name, "main");
    EXPECT_EQ(ep.alias_name, "main");
    EXPECT_EQ(ep.stage, PipelineStage::kVertex);
    // The workgroup size is optional and stays unset for a stage that has none, which differs from
    // a size of 1, 1, 1.
    EXPECT_FALSE(ep.workgroup_size.has_value());
    EXPECT_EQ(ep.workgroup_storage_size, 0u);
    // `p` has no @interpolate attribute, so this also pins the defaults for a float vector:
    // perspective interpolation, sampled at the center.
    EXPECT_THAT(
        Variables(ep.input_variables),
        ElementsAre(Variable{"p", 0, ComponentType::kF32, CompositionType::kVec4,
                             InterpolationType::kPerspective, InterpolationSampling::kCenter}));
    // The return value is the position builtin, so the list of outputs is empty although the
    // function returns something.
    EXPECT_THAT(ep.output_variables, IsEmpty());
    EXPECT_TRUE(ep.vertex_index_used);
    EXPECT_FALSE(ep.instance_index_used);
    // This flag is about position as an input. The position that this entry point returns must not
    // set it.
    EXPECT_FALSE(ep.input_position_used);
    EXPECT_FALSE(inspector->HasError());
}

// A member's name is the parameter's name, a dot and the member's name. A return value has no name
// in the source, so `<retval>` takes the place of the parameter's name.
TEST_F(InspectorTest, StructureMembersAreNamedAfterTheirPath) {
    Inspector* inspector = Inspect(R"(
struct In {
  @builtin(position) pos : vec4<f32>,
  @location(1) @interpolate(flat) c : vec2<u32>,
}
struct Out {
  @location(0) a : f32,
  @builtin(frag_depth) d : f32,
}
@fragment
fn main(inputs : In) -> Out {
  return Out();
}
)");
    EntryPoint ep = inspector->GetEntryPoint("main");
    EXPECT_EQ(ep.stage, PipelineStage::kFragment);
    // `pos` comes first in the structure but is a builtin, so `inputs.c` is the single entry. Flat
    // interpolation has no sampling position, hence kNone instead of the default kCenter.
    EXPECT_THAT(Variables(ep.input_variables),
                ElementsAre(Variable{"inputs.c", 1, ComponentType::kU32, CompositionType::kVec2,
                                     InterpolationType::kFlat, InterpolationSampling::kNone}));
    EXPECT_THAT(
        Variables(ep.output_variables),
        ElementsAre(Variable{"<retval>.a", 0, ComponentType::kF32, CompositionType::kScalar,
                             InterpolationType::kPerspective, InterpolationSampling::kCenter}));
    // Builtins inside a structure must reach the flags just as directly attributed parameters do:
    // one is found in the parameter's type, the other in the return type.
    EXPECT_TRUE(ep.input_position_used);
    EXPECT_TRUE(ep.frag_depth_used);
    EXPECT_FALSE(ep.output_sample_mask_used);
    EXPECT_THAT(ep.pixel_local_members, IsEmpty());
}

// Each parameter stands for one case: an explicit type without sampling, flat on a float, no
// attribute, type with sampling (twice), flat on an integer vector, and a 16-bit float. WGSL
// requires flat for integer fragment inputs, which is why `f` carries it.
TEST_F(InspectorTest, InterpolationAndComponentTypes) {
    Inspector* inspector = Inspect(R"(
enable f16;
@fragment
fn main(@location(0) @interpolate(linear) a : f32,
        @location(1) @interpolate(flat) b : f32,
        @location(2) c : vec3<f32>,
        @location(3) @interpolate(perspective, centroid) d : vec2<f32>,
        @location(4) @interpolate(linear, sample) e : f32,
        @location(5) @interpolate(flat) f : vec4<i32>,
        @location(6) g : f16) {
}
)");
    using C = ComponentType;
    using K = CompositionType;
    using I = InterpolationType;
    using S = InterpolationSampling;
    // Naming a type without a sampling gives kCenter (`a`), and flat gives kNone whatever the
    // component type (`b` and `f`). Without an attribute, f16 gets the same defaults as f32 (`c`
    // and `g`).
    EXPECT_THAT(Variables(inspector->GetEntryPoint("main").input_variables),
                ElementsAre(Variable{"a", 0, C::kF32, K::kScalar, I::kLinear, S::kCenter},
                            Variable{"b", 1, C::kF32, K::kScalar, I::kFlat, S::kNone},
                            Variable{"c", 2, C::kF32, K::kVec3, I::kPerspective, S::kCenter},
                            Variable{"d", 3, C::kF32, K::kVec2, I::kPerspective, S::kCentroid},
                            Variable{"e", 4, C::kF32, K::kScalar, I::kLinear, S::kSample},
                            Variable{"f", 5, C::kI32, K::kVec4, I::kFlat, S::kNone},
                            Variable{"g", 6, C::kF16, K::kScalar, I::kPerspective, S::kCenter}));
}

// Three stages share one module, so a flag set for one entry point must not leak into the record
// of another.
TEST_F(InspectorTest, BuiltinFlags) {
    Inspector* inspector = Inspect(R"(
@fragment
fn frag(@builtin(front_facing) ff : bool, @builtin(sample_index) si : u32,
        @builtin(sample_mask) sm : u32) -> @builtin(sample_mask) u32 {
  return sm;
}
@vertex
fn vert(@builtin(instance_index) ii : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
@compute @workgroup_size(1)
fn comp(@builtin(num_workgroups) n : vec3<u32>) {
}
)");
    EntryPoint frag = inspector->GetEntryPoint("frag");
    EXPECT_TRUE(frag.front_facing_used);
    EXPECT_TRUE(frag.sample_index_used);
    // sample_mask is legal both as an input and as an output, and each direction has its own flag.
    // `frag` uses both, so this pair alone would not notice the two being swapped;
    // StructureMembersAreNamedAfterTheirPath checks the output flag when it is unset.
    EXPECT_TRUE(frag.input_sample_mask_used);
    EXPECT_TRUE(frag.output_sample_mask_used);
    EXPECT_FALSE(frag.frag_depth_used);
    EXPECT_FALSE(frag.num_workgroups_used);

    EntryPoint vert = inspector->GetEntryPoint("vert");
    EXPECT_TRUE(vert.instance_index_used);
    EXPECT_FALSE(vert.vertex_index_used);
    EXPECT_FALSE(vert.front_facing_used);

    EntryPoint comp = inspector->GetEntryPoint("comp");
    EXPECT_TRUE(comp.num_workgroups_used);
    EXPECT_EQ(comp.stage, PipelineStage::kCompute);
}

TEST_F(InspectorTest, WorkgroupSizes) {
    Inspector* inspector = Inspect(R"(
override n : u32 = 4;
const k = 2;
@compute @workgroup_size(8, 4, 2) fn three() {}
@compute @workgroup_size(16) fn one() {}
@compute @workgroup_size(k * 4, k) fn constant_expressions() {}
@compute @workgroup_size(n) fn override_sized() {}
@compute @workgroup_size(8, n, 1) fn partly_override_sized() {}
)");
    // An absent size becomes an empty vector, so that one matcher style covers both outcomes:
    // three numbers, or IsEmpty for no size.
    auto size_of = [&](const char* name) {
        std::optional<WorkgroupSize> size = inspector->GetEntryPoint(name).workgroup_size;
        return size ? std::vector<uint32_t>{size->x, size->y, size->z} : std::vector<uint32_t>{};
    };
    EXPECT_THAT(size_of("three"), ElementsAre(8u, 4u, 2u));
    // Dimensions left out of the attribute count as 1, so @workgroup_size(16) is 16, 1, 1.
    EXPECT_THAT(size_of("one"), ElementsAre(16u, 1u, 1u));
    // With k = 2, `k * 4` is 8 and `k` is 2, and the omitted third dimension is 1. Constant
    // expressions are thus evaluated, not just literals.
    EXPECT_THAT(size_of("constant_expressions"), ElementsAre(8u, 2u, 1u));
    // A dimension sized by an override is not known before the pipeline is made.
    EXPECT_THAT(size_of("override_sized"), IsEmpty());
    // One override is enough to leave the whole size unset, even though the 8 and the 1 are known.
    EXPECT_THAT(size_of("partly_override_sized"), IsEmpty());
}

// Only workgroup variables that the entry point reaches may count. `b` is reached through
// `helper`, `unused` is not reached at all, and `p` is used but private. Counting either array by
// mistake would add 1024 * 4 = 4096 bytes.
TEST_F(InspectorTest, WorkgroupStorageRoundsEachVariableToItsAlignment) {
    Inspector* inspector = Inspect(R"(
var<workgroup> a : vec3<f32>;
var<workgroup> b : f32;
var<workgroup> unused : array<f32, 1024>;
var<private> p : array<f32, 1024>;
fn helper() { b = 1.0; }
@compute @workgroup_size(1)
fn main() {
  a = vec3<f32>(p[0]);
  helper();
}
)");
    // vec3<f32> takes 12 bytes at an alignment of 16, so it counts 16; f32 counts 4.
    EXPECT_EQ(inspector->GetEntryPoint("main").workgroup_storage_size, 20u);
}

// One Half is 4096 * 32768 elements of 16 bytes, that is 2^12 * 2^15 * 2^4 = 2^31 bytes. Each
// variable fits in 32 bits on its own, so it is the sum that needs 64.
TEST_F(InspectorTest, WorkgroupStorageDoesNotWrap) {
    Inspector* inspector = Inspect(R"(
alias Half = array<array<vec4<u32>, 32768>, 4096>;
var<workgroup> first : Half;
var<workgroup> second : Half;
@compute @workgroup_size(1)
fn main() {
  first[0][0] = second[0][0];
}
)");
    // Two arrays of 2 GiB: 4 GiB, not the 0 that 32-bit arithmetic would give.
    EXPECT_EQ(inspector->GetEntryPoint("main").workgroup_storage_size, uint64_t{1} << 32);
}

// `direct` is read in the entry point itself, the other four only in `helper`, and `unused`
// nowhere, so it must be missing from the list.
TEST_F(InspectorTest, OverridesUsedDirectlyOrThroughCalls) {
    Inspector* inspector = Inspect(R"(
enable f16;
override unused : f32;
override direct : f32;
@id(7) override with_id : i32 = 1;
override half : f16 = 1.0h;
override count : u32;
override flag = true;
fn helper() -> f32 {
  if (flag) {
    return f32(with_id) + f32(half) + f32(count);
  }
  return 0.0;
}
@compute @workgroup_size(1)
fn main() {
  _ = direct + helper();
}
)");
    EntryPoint ep = inspector->GetEntryPoint("main");
    std::vector<std::string> names;
    for (const Override& o : ep.overrides) {
        names.push_back(o.name);
    }
    // The order is left open here. This check is also what catches a missing override: the loop
    // below looks only at the records that exist, so an absent one would skip its branch without
    // failing.
    EXPECT_THAT(names, testing::UnorderedElementsAre("direct", "with_id", "half", "count", "flag"));
    for (const Override& o : ep.overrides) {
        SCOPED_TRACE(o.name);
        if (o.name == "direct") {
            EXPECT_EQ(o.type, OverrideType::kFloat32);
            EXPECT_FALSE(o.is_initialized);
            EXPECT_FALSE(o.is_id_specified);
        } else if (o.name == "with_id") {
            EXPECT_EQ(o.type, OverrideType::kInt32);
            // The id is the one given by @id(7), and is_id_specified tells it apart from an id
            // that was assigned because the source gave none, as for `direct`.
            EXPECT_EQ(o.id, 7u);
            EXPECT_TRUE(o.is_initialized);
            EXPECT_TRUE(o.is_id_specified);
        } else if (o.name == "half") {
            EXPECT_EQ(o.type, OverrideType::kFloat16);
            EXPECT_TRUE(o.is_initialized);
        } else if (o.name == "count") {
            EXPECT_EQ(o.type, OverrideType::kUint32);
            EXPECT_FALSE(o.is_initialized);
        } else if (o.name == "flag") {
            // `flag` declares no type, so kBool has to come from its initializer, `true`.
            EXPECT_EQ(o.type, OverrideType::kBool);
            EXPECT_TRUE(o.is_initialized);
        }
    }
}

TEST_F(InspectorTest, PixelLocalMembersOfFragmentEntryPoints) {
    Inspector* inspector = Inspect(R"(
enable brisalin_experimental_pixel_local;
struct PixelLocal {
  a : f32,
  b : u32,
  c : i32,
}
var<pixel_local> pl : PixelLocal;
@fragment
fn main() {
  pl.a = 1.0;
}
@fragment
fn other() {
}
)");
    // `main` writes only `pl.a`, yet all three members are expected, in declaration order: using
    // the variable brings in its whole structure.
    EXPECT_THAT(inspector->GetEntryPoint("main").pixel_local_members,
                ElementsAre(PixelLocalMemberType::kF32, PixelLocalMemberType::kU32,
                            PixelLocalMemberType::kI32));
    // The variable is declared at module scope, but an entry point that does not use it reports no
    // members.
    EXPECT_THAT(inspector->GetEntryPoint("other").pixel_local_members, IsEmpty());
}

TEST_F(InspectorTest, EntryPointsInDeclarationOrder) {
    Inspector* inspector = Inspect(R"(
fn helper() {}
@fragment fn b() {}
@compute @workgroup_size(1) fn a() { helper(); }
@vertex fn c() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)");
    std::vector<std::string> names;
    for (const EntryPoint& ep : inspector->GetEntryPoints()) {
        names.push_back(ep.name);
    }
    // The names are declared as b, a, c so that sorting them would fail, and `helper`, which has
    // no stage attribute, is left out.
    EXPECT_THAT(names, ElementsAre("b", "a", "c"));
    // This has to come before the query for `helper`, because an error once added stays in the
    // inspector.
    EXPECT_FALSE(inspector->HasError());

    // The function exists but is no entry point, so the result is a default record, recognizable
    // by its empty name, together with an error.
    EntryPoint helper = inspector->GetEntryPoint("helper");
    EXPECT_EQ(helper.name, "");
    EXPECT_TRUE(inspector->HasError());
}

}  // namespace
}  // namespace kest::wgsl::inspector
