// Whole shaders that use every kind of declaration, address space, builtin value, interpolation
// and stage: each must resolve without any diagnostic.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"
#include "kest/utils/test/source_tree.h"

namespace kest::wgsl::resolver {
namespace {

// Checks that complete WGSL programs pass through the resolver with nothing reported. One path is
// a parameterised test: a named shader text goes into the fixture as its parameter, and the test
// body hands that text to CheckValid. The other path walks the benchmark folder on disk and sends
// the content of its .wgsl files to the same helper. The inline shaders are compact and chosen for
// breadth, while the files are larger programs read at run time, so editing that folder changes
// what is tested without touching this code.
struct Shader {
    // Doubles as the suffix of the test's name, so it must be unique in the list and hold nothing
    // but letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Shader. Writing the name alone keeps whole shader texts out of test listings
// and failure messages.
std::ostream& operator<<(std::ostream& out, const Shader& shader) {
    return out << shader.name;
}

class ValidatorValidShader : public testing::TestWithParam<Shader> {};
TEST_P(ValidatorValidShader, ResolvesWithoutDiagnostics) {
    // No diagnostics are listed here because the expectation is the same for the whole suite; a
    // shader that should report something belongs in a table of invalid cases.
    CheckValid(GetParam().text);
}

// The numbers inside the shaders depend on one another, so change them together. In Declarations,
// kCount is 4, so `local` is 8 and both const_asserts hold. In AddressSpaces, a workgroup of 64
// gives indices 0 to 63, so `63u - index` stays within the 64 shared values. In ComputeBuiltins,
// 16 * 16 * 1 is 256, the length of `tile`. Directives such as `enable` must stay ahead of the
// declarations, as WGSL demands. The two members of Blend share location 0 and are told apart by
// @index alone.
INSTANTIATE_TEST_SUITE_P(Shaders,
                         ValidatorValidShader,
                         testing::Values(Shader{"Declarations",
                                                R"(enable f16;
diagnostic(off, derivative_uniformity);

alias Color = vec4<f32>;
struct Light {
  position : vec3<f32>,
  @align(16) color : Color,
  @size(16) intensity : f32,
}
const kCount = 4;
const kScale : f32 = 0.5;
override gain : f32 = 1.0;
@id(7) override bias = 2;
const_assert kCount > 2;

fn brighten(light : Light, by : f32) -> Light {
  var result = light;
  result.color *= by * kScale * gain;
  return result;
}

@must_use fn half_of(x : f16) -> f16 {
  let h = x * 0.5h;
  return h;
}

fn count() -> i32 {
  const local = kCount * 2;
  let twice = local + bias;
  var total = 0;
  for (var i = 0; i < twice; i++) {
    if (i % 2 == 0) { continue; }
    total += i;
  }
  const_assert local == 8;
  return total;
}
)"},
                                         Shader{"AddressSpaces",
                                                R"(enable brisalin_experimental_push_constant;
enable brisalin_experimental_pixel_local;

struct Params { scale : vec4<f32>, offset : vec4<f32> }
struct Data { count : u32, values : array<f32> }
struct Pixel { color : u32, depth : f32 }

var<private> seed : u32 = 7u;
var<workgroup> shared_values : array<f32, 64>;
@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read_write> data : Data;
@group(0) @binding(2) var<storage, read> input : array<vec4<f32>>;
@group(1) @binding(0) var image : texture_2d<f32>;
@group(1) @binding(1) var image_sampler : sampler;
var<push_constant> constants : vec4<f32>;
var<pixel_local> pixel : Pixel;

fn next_seed(state : ptr<function, u32>) -> u32 {
  *state = *state * 1664525u + 1013904223u;
  return *state;
}

@compute @workgroup_size(64)
fn simulate(@builtin(local_invocation_index) index : u32) {
  var state = seed + index;
  shared_values[index] = f32(next_seed(&state)) * params.scale.x + constants.y;
  workgroupBarrier();
  if (index < arrayLength(&data.values)) {
    data.values[index] = shared_values[63u - index] + input[index].x;
  }
}

@fragment
fn shade(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  pixel.color += 1u;
  return textureSample(image, image_sampler, uv) * params.offset;
}
)"},
                                         Shader{"VertexBuiltins",
                                                R"(struct VertexOut {
  @builtin(position) @invariant position : vec4<f32>,
  @location(0) @interpolate(flat) id : u32,
  @location(1) @interpolate(linear, centroid) shade : f32,
  @location(2) @interpolate(perspective, sample) uv : vec2<f32>,
  @location(3) @interpolate(linear) plain : vec3<f32>,
  @location(4) @interpolate(perspective, center) tint : vec4<f32>,
  @location(5) @interpolate(flat) signed_id : vec2<i32>,
}

@vertex
fn vs(@builtin(vertex_index) vertex : u32,
      @builtin(instance_index) instance : u32,
      @location(0) corner : vec2<f32>,
      @location(1) weight : i32) -> VertexOut {
  var out : VertexOut;
  out.position = vec4<f32>(corner, f32(weight), 1.0);
  out.id = vertex + instance;
  out.shade = 0.5;
  out.uv = corner;
  out.plain = vec3<f32>(corner, 0.0);
  out.tint = vec4<f32>(1.0);
  out.signed_id = vec2<i32>(i32(vertex), weight);
  return out;
}
)"},
                                         Shader{"FragmentBuiltins",
                                                R"(struct FragmentIn {
  @builtin(position) position : vec4<f32>,
  @builtin(front_facing) front : bool,
  @location(0) @interpolate(flat) id : u32,
  @location(1) @interpolate(linear, centroid) shade : f32,
}

struct FragmentOut {
  @location(0) color : vec4<f32>,
  @builtin(frag_depth) depth : f32,
  @builtin(sample_mask) mask : u32,
}

@fragment
fn fs(in_data : FragmentIn,
      @builtin(sample_index) sample : u32,
      @builtin(sample_mask) mask_in : u32) -> FragmentOut {
  var out : FragmentOut;
  out.color = vec4<f32>(in_data.shade, f32(in_data.id), 0.0, select(0.0, 1.0, in_data.front));
  out.depth = in_data.position.z;
  out.mask = mask_in & (1u << sample);
  return out;
}
)"},
                                         Shader{"ComputeBuiltins",
                                                R"(enable brisalin_experimental_subgroups;

@group(0) @binding(0) var<storage, read_write> sums : array<atomic<u32>>;
var<workgroup> tile : array<u32, 256>;

@compute @workgroup_size(16, 16, 1)
fn cs(@builtin(local_invocation_id) local_id : vec3<u32>,
      @builtin(local_invocation_index) local_index : u32,
      @builtin(global_invocation_id) global_id : vec3<u32>,
      @builtin(workgroup_id) group_id : vec3<u32>,
      @builtin(num_workgroups) groups : vec3<u32>,
      @builtin(subgroup_invocation_id) lane : u32,
      @builtin(subgroup_size) lanes : u32) {
  tile[local_index] = global_id.x + local_id.y + group_id.z + groups.x + lane + lanes;
  let first = workgroupUniformLoad(&tile[0]);
  let broadcast = subgroupBroadcast(first, 0u);
  atomicAdd(&sums[local_index], broadcast);
}
)"},
                                         Shader{"DualSourceBlending",
                                                R"(enable brisalin_internal_dual_source_blending;

struct Blend {
  @location(0) @index(0) color : vec4<f32>,
  @location(0) @index(1) blend : vec4<f32>,
}

@fragment fn fs() -> Blend {
  return Blend(vec4<f32>(1.0), vec4<f32>(0.5));
}
)"},
                                         Shader{"ControlFlow",
                                                R"(fn classify(x : i32) -> i32 {
  switch (x) {
    case 0, 1: { return 1; }
    case 2: { break; }
    case -1, default: { return -1; }
  }
  var i = 0;
  loop {
    if (i > 10) { break; }
    i++;
    continuing {
      i += 1;
      break if i >= x;
    }
  }
  while (i > 0) { i--; }
  return i;
}

@compute @workgroup_size(1) fn main() {
  _ = classify(3);
}
)"}),
                         [](const testing::TestParamInfo<Shader>& info) {
                             // Replaces GoogleTest's default numeric suffixes, so a failure reads
                             // as `.../ControlFlow` and a filter keeps its meaning when the list
                             // is reordered.
                             return info.param.name;
                         });

/// The shaders of the benchmark set, written as applications write them.
TEST(ValidatorValidShaderTest, BenchmarkShaders) {
    const char* root = kest::test::SourceTree();
    // Built from the source tree's root, so the result does not depend on the directory the test
    // is started from.
    const std::filesystem::path folder = std::filesystem::path(root) / "bench" / "shaders";
    size_t count = 0;
    // The iterator does not descend into subfolders, gives the files in no particular order, and
    // throws if the folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The extension includes its dot and is the last one: `a.wgsl` is taken, `a.wgsl.txt` is
        // skipped.
        if (entry.path().extension() != ".wgsl") {
            continue;
        }
        // Adds the file's name to failures raised until the end of this iteration; without it a
        // failure inside CheckValid would not tell which shader caused it.
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        CheckValid(text.str());
        count++;
    }
    // Without this the test would pass having checked nothing, for example if the shaders moved or
    // their extension changed.
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace kest::wgsl::resolver
