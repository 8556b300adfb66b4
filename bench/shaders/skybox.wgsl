// Sky box drawn from a cube map behind everything, from a full-screen triangle.
struct Uniforms {
  inverse_view_proj : mat4x4<f32>,
  rotation : f32,
  intensity : f32,
}

@group(0) @binding(0) var<uniform> uniforms : Uniforms;
@group(0) @binding(1) var sky_sampler : sampler;
@group(0) @binding(2) var sky : texture_cube<f32>;

struct VertexOutput {
  @builtin(position) position : vec4<f32>,
  @location(0) ndc : vec2<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) index : u32) -> VertexOutput {
  let corners = array(vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  var out : VertexOutput;
  out.position = vec4(corners[index], 1.0, 1.0);
  out.ndc = corners[index];
  return out;
}

fn rotate_y(v : vec3<f32>, angle : f32) -> vec3<f32> {
  let c = cos(angle);
  let s = sin(angle);
  return vec3(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
}

@fragment
fn fs_main(input : VertexOutput) -> @location(0) vec4<f32> {
  let far = uniforms.inverse_view_proj * vec4(input.ndc, 1.0, 1.0);
  let near = uniforms.inverse_view_proj * vec4(input.ndc, 0.0, 1.0);
  let direction = normalize(far.xyz / far.w - near.xyz / near.w);
  let color = textureSample(sky, sky_sampler, rotate_y(direction, uniforms.rotation));
  return vec4(color.rgb * uniforms.intensity, 1.0);
}
