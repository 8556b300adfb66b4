// Instanced 2D sprites from an atlas, with per-sprite rotation, tint and layer.
struct Globals {
  projection : mat4x4<f32>,
  time : f32,
  atlas_size : vec2<f32>,
}

struct Sprite {
  center : vec2<f32>,
  size : vec2<f32>,
  rotation : f32,
  layer : f32,
  atlas_rect : vec4<f32>,
  tint : vec4<f32>,
}

@group(0) @binding(0) var<uniform> globals : Globals;
@group(0) @binding(1) var<storage, read> sprites : array<Sprite>;
@group(1) @binding(0) var atlas : texture_2d_array<f32>;
@group(1) @binding(1) var atlas_sampler : sampler;

struct VertexOutput {
  @builtin(position) position : vec4<f32>,
  @location(0) uv : vec2<f32>,
  @location(1) tint : vec4<f32>,
  @location(2) @interpolate(flat) layer : i32,
}

@vertex
fn vs_main(@builtin(vertex_index) vertex : u32,
           @builtin(instance_index) instance : u32) -> VertexOutput {
  let sprite = sprites[instance];
  let corner = vec2<f32>(f32(vertex & 1u), f32((vertex >> 1u) & 1u));
  let local = (corner - 0.5) * sprite.size;
  let c = cos(sprite.rotation);
  let s = sin(sprite.rotation);
  let rotated = vec2(local.x * c - local.y * s, local.x * s + local.y * c);

  var out : VertexOutput;
  out.position = globals.projection * vec4(sprite.center + rotated, 0.0, 1.0);
  out.uv = (sprite.atlas_rect.xy + corner * sprite.atlas_rect.zw) / globals.atlas_size;
  out.tint = sprite.tint;
  out.layer = i32(sprite.layer);
  return out;
}

@fragment
fn fs_main(input : VertexOutput) -> @location(0) vec4<f32> {
  let texel = textureSample(atlas, atlas_sampler, input.uv, input.layer);
  let color = texel * input.tint;
  if (color.a <= 0.0) {
    discard;
  }
  return vec4(color.rgb * color.a, color.a);
}
