// Post-processing: bloom composite, filmic tone mapping, vignette and film grain.
struct PostParams {
  exposure : f32,
  bloom_strength : f32,
  vignette : f32,
  grain : f32,
  frame : u32,
  resolution : vec2<f32>,
}

@group(0) @binding(0) var<uniform> post : PostParams;
@group(0) @binding(1) var linear_sampler : sampler;
@group(0) @binding(2) var hdr : texture_2d<f32>;
@group(0) @binding(3) var bloom : texture_2d<f32>;
@group(0) @binding(4) var lut : texture_3d<f32>;

struct FullScreen {
  @builtin(position) position : vec4<f32>,
  @location(0) uv : vec2<f32>,
}

@vertex
fn vs_fullscreen(@builtin(vertex_index) index : u32) -> FullScreen {
  let uv = vec2<f32>(f32((index << 1u) & 2u), f32(index & 2u));
  var out : FullScreen;
  out.position = vec4(uv * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
  out.uv = uv;
  return out;
}

// The ACES fit of Narkowicz.
fn aces(x : vec3<f32>) -> vec3<f32> {
  const a = 2.51;
  const b = 0.03;
  const c = 2.43;
  const d = 0.59;
  const e = 0.14;
  return clamp((x * (a * x + b)) / (x * (c * x + d) + e), vec3(0.0), vec3(1.0));
}

fn hash(p : vec2<u32>) -> f32 {
  var h = p.x * 1664525u + p.y * 1013904223u + post.frame * 22695477u;
  h ^= h >> 16u;
  h *= 0x7feb352du;
  h ^= h >> 15u;
  return f32(h & 0xffffu) / 65535.0;
}

@fragment
fn fs_tonemap(input : FullScreen) -> @location(0) vec4<f32> {
  var color = textureSample(hdr, linear_sampler, input.uv).rgb;
  color += textureSample(bloom, linear_sampler, input.uv).rgb * post.bloom_strength;
  color = aces(color * post.exposure);
  color = textureSampleLevel(lut, linear_sampler, color * (31.0 / 32.0) + 0.5 / 32.0, 0.0).rgb;

  let centered = input.uv - 0.5;
  let falloff = 1.0 - dot(centered, centered) * post.vignette;
  color *= saturate(falloff);

  let pixel = vec2<u32>(input.position.xy);
  color += (hash(pixel) - 0.5) * post.grain;
  return vec4(color, 1.0);
}
