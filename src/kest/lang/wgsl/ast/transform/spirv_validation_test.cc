// The layout and interface transforms before the SPIR-V writer: their outputs become modules
// that SPIRV-Tools' validator accepts for Vulkan with its default (std140 and std430) layout
// rules.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::ast::transform {
namespace {

class SpirvValidationTest : public TransformTest {
  protected:
    /// The validator's messages for `words` as a Vulkan 1.1 module, with no relaxed layout
    /// options; empty when the module is valid.
    static std::string Validate(const std::vector<uint32_t>& words) {
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string messages;
        tools.SetMessageConsumer(
            [&messages](spv_message_level_t, const char*, const spv_position_t&,
                        const char* message) { messages += std::string(message) + "\n"; });
        spvtools::ValidatorOptions options;
        if (!tools.Validate(words.data(), words.size(), options) && messages.empty()) {
            messages = "invalid SPIR-V\n";
        }
        return messages;
    }

    /// `wgsl` run through `manager` (SPIR-V style entry points first, as the writer's own chain
    /// has them) and written as SPIR-V by the writer; the validator's messages, or the failure of
    /// a step. The writer's chain finds the rewrites done. Robustness, which the writer's chain
    /// runs before the entry-point rewrite, is left out: it does not expect the entry-point
    /// variables.
    std::string Write(std::string_view wgsl, Manager& manager, DataMap& inputs) {
        Program program = Parse(wgsl);
        DataMap outputs;
        Program transformed = manager.Run(program, inputs, outputs);
        if (!transformed.IsValid()) {
            return "<invalid>\n" + transformed.Diagnostics().Str();
        }
        spirv::writer::Options options;
        options.emit_vertex_point_size = false;
        options.disable_robustness = true;
        Result<spirv::writer::Output> written = spirv::writer::Generate(transformed, options);
        if (!(written == Success)) {
            return "<not written>\n" + written.Failure().reason.Str();
        }
        return Validate(written->spirv);
    }

    /// With the entry points canonicalised and the uniforms rewritten.
    std::string WriteCanonical(std::string_view wgsl) {
        Manager manager;
        manager.Add<CanonicalizeEntryPointIO>();
        manager.Add<Std140>();
        DataMap inputs;
        inputs.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kSpirv,
                                                     0xFFFFFFFFu, false);
        return Write(wgsl, manager, inputs);
    }

    /// The writer's builder alone on `wgsl` with its entry points canonicalised and its buffers
    /// in blocks, without the std140 rewrite: the uniforms keep WGSL's layout.
    std::string BuildWithoutStd140(std::string_view wgsl) {
        Program program = Parse(wgsl);
        Manager manager;
        manager.Add<CanonicalizeEntryPointIO>();
        manager.Add<AddBlockAttribute>();
        DataMap inputs;
        inputs.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kSpirv,
                                                     0xFFFFFFFFu, false);
        DataMap outputs;
        Program transformed = manager.Run(program, inputs, outputs);
        if (!transformed.IsValid()) {
            return "<invalid>\n" + transformed.Diagnostics().Str();
        }
        spirv::writer::ASTPrinter printer(transformed, false, false);
        if (!printer.Generate()) {
            return "<not built>\n" + printer.Diagnostics().Str();
        }
        return Validate(printer.Result());
    }
};

TEST_F(SpirvValidationTest, Std140UniformsMeetTheUniformLayoutRules) {
    auto* src = R"(
struct Inner {
  @size(32)
  m : mat3x2<f32>,
}

struct S {
  a : f32,
  m : mat3x2<f32>,
  @align(32)
  n : mat2x2<f32>,
  arr : array<mat2x2<f32>, 4>,
  @align(16)
  inner : Inner,
  list : array<Inner, 2>,
  v : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : S;

@group(0) @binding(1) var<uniform> w : mat4x2<f32>;

@group(0) @binding(2) var<storage, read_write> out : array<vec4<f32>, 16>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  let whole = u;
  out[0] = vec4<f32>(whole.a, whole.m[0], 1.0);
  out[1] = vec4<f32>(u.m[i], u.m[2].yx);
  out[2] = vec4<f32>(u.n[1], u.arr[i][1]);
  out[3] = vec4<f32>(u.arr[2][i], u.inner.m[i]);
  out[4] = vec4<f32>(u.list[i].m[2], w[i]);
  let m = w;
  out[5] = vec4<f32>(m[3], u.v.zw);
  let n = u.list;
  out[6] = vec4<f32>(n[1].m[1], u.arr[3][0]);
}
)";
    // Without the rewrite the matrices' 8-byte column strides break the uniform layout rules.
    EXPECT_NE(BuildWithoutStd140(src).find("uniform buffer layout rules"), std::string::npos);
    EXPECT_EQ(WriteCanonical(src), "");
}

TEST_F(SpirvValidationTest, CanonicalEntryPointsAreValidInterfaces) {
    auto* src = R"(
struct VOut {
  @builtin(position)
  pos : vec4<f32>,
  @location(0) @interpolate(flat)
  id : u32,
  @location(1)
  color : vec3<f32>,
  @location(2) @interpolate(linear, centroid)
  l : f32,
}

struct FIn {
  @location(0) @interpolate(flat)
  id : u32,
  @location(1)
  color : vec3<f32>,
  @builtin(position)
  pos : vec4<f32>,
  @location(2) @interpolate(linear, centroid)
  l : f32,
}

struct FOut {
  @location(0)
  color : vec4<f32>,
  @builtin(frag_depth)
  depth : f32,
  @builtin(sample_mask)
  mask : u32,
}

@vertex
fn vert(@builtin(vertex_index) vi : u32, @builtin(instance_index) ii : u32, @location(0) p : vec2<f32>) -> VOut {
  return VOut(vec4<f32>(p, 0.0, 1.0), (vi + ii), vec3<f32>(1.0), 0.5);
}

@fragment
fn frag(in : FIn, @builtin(front_facing) ff : bool, @builtin(sample_index) si : u32, @builtin(sample_mask) mask_in : u32) -> FOut {
  var c = vec4<f32>(in.color, in.l);
  if (ff) {
    c = vec4<f32>(f32(in.id), in.pos.xy, f32(si));
  }
  return FOut(c, 0.5, mask_in);
}

@group(0) @binding(0) var<storage, read_write> counts : array<u32, 64>;

@compute @workgroup_size(8, 8, 1)
fn comp(@builtin(global_invocation_id) gid : vec3<u32>, @builtin(local_invocation_id) lid : vec3<u32>, @builtin(local_invocation_index) lidx : u32, @builtin(workgroup_id) wid : vec3<u32>, @builtin(num_workgroups) nwg : vec3<u32>) {
  counts[lidx] = ((((gid.x + lid.y) + wid.z) + nwg.x) + lidx);
}
)";
    EXPECT_EQ(WriteCanonical(src), "");

    // The fixed sample mask, both as a new output and on the shader's own mask.
    Manager manager;
    manager.Add<CanonicalizeEntryPointIO>();
    DataMap inputs;
    inputs.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kSpirv,
                                                 0x3u, false);
    EXPECT_EQ(Write(src, manager, inputs), "");
    auto* without_mask = R"(
@fragment
fn frag(@location(0) @interpolate(flat) v : vec2<i32>) -> @location(0) vec4<f32> {
  return vec4<f32>(vec2<f32>(v), 0.0, 1.0);
}
)";
    EXPECT_EQ(Write(without_mask, manager, inputs), "");
}

TEST_F(SpirvValidationTest, ExpandedExternalTexturesAndDirectAccessesAreValid) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var t : texture_external;

@group(0) @binding(1) var s : sampler;

@group(0) @binding(2) var<storage, read_write> data : array<vec4<f32>, 8>;

var<private> scratch : array<vec4<f32>, 4>;

fn store(p : ptr<storage, vec4<f32>, read_write>, q : ptr<private, vec4<f32>>, value : vec4<f32>) {
  *(q) = value;
  *(p) = *(q);
}

fn sample(tex : texture_external, uv : vec2<f32>) -> vec4<f32> {
  return (textureSampleBaseClampToEdge(tex, s, uv) + textureLoad(tex, vec2<u32>(1u, 2u)));
}

@fragment
fn frag(@location(0) uv : vec2<f32>, @builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  let i = u32(pos.x);
  let color = sample(t, uv);
  store(&(data[(i % 8u)]), &(scratch[(i % 4u)]), color);
  return color;
}
)";
    Manager manager;
    manager.Add<MultiplanarExternalTexture>();
    manager.Add<DirectVariableAccess>();
    manager.Add<CanonicalizeEntryPointIO>();
    manager.Add<Std140>();
    DataMap inputs;
    MultiplanarExternalTexture::ExpandedBindingsMap map;
    map.Replace(BindingPoint{0, 0}, MultiplanarExternalTexture::ExpandedBindings{{0, 3}, {0, 4}});
    inputs.Add<MultiplanarExternalTexture::NewBindingPoints>(std::move(map));
    DirectVariableAccess::PointerOptions pointers;
    pointers.private_pointer_parameters = true;
    pointers.function_pointer_parameters = true;
    inputs.Add<DirectVariableAccess::Config>(pointers);
    inputs.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kSpirv,
                                                 0xFFFFFFFFu, false);
    EXPECT_EQ(Write(src, manager, inputs), "");
}

}  // namespace
}  // namespace kest::ast::transform
