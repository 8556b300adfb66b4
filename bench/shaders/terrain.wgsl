// Height-field terrain: vertices displaced by a height map and fractal noise, shaded by slope.
struct Frame {
  view_proj : mat4x4<f32>,
  eye : vec3<f32>,
  time : f32,
  sun : vec3<f32>,
  fog_density : f32,
}

struct Terrain {
  origin : vec2<f32>,
  cell_size : f32,
  height_scale : f32,
  grid : u32,
  octaves : u32,
}

@group(0) @binding(0) var<uniform> frame : Frame;
@group(0) @binding(1) var<uniform> terrain : Terrain;
@group(0) @binding(2) var height_map : texture_2d<f32>;
@group(0) @binding(3) var terrain_sampler : sampler;
@group(0) @binding(4) var grass : texture_2d<f32>;
@group(0) @binding(5) var rock : texture_2d<f32>;

fn hash2(p : vec2<f32>) -> f32 {
  let q = fract(p * vec2(123.34, 456.21));
  let r = q + dot(q, q + 45.32);
  return fract(r.x * r.y);
}

fn value_noise(p : vec2<f32>) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  let a = hash2(i);
  let b = hash2(i + vec2(1.0, 0.0));
  let c = hash2(i + vec2(0.0, 1.0));
  let d = hash2(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

fn fbm(p : vec2<f32>, octaves : u32) -> f32 {
  var sum = 0.0;
  var amplitude = 0.5;
  var frequency = 1.0;
  for (var i = 0u; i < octaves; i++) {
    sum += amplitude * value_noise(p * frequency);
    frequency *= 2.03;
    amplitude *= 0.5;
  }
  return sum;
}

fn height_at(xz : vec2<f32>) -> f32 {
  let extent = f32(terrain.grid) * terrain.cell_size;
  let uv = (xz - terrain.origin) / extent;
  let base = textureSampleLevel(height_map, terrain_sampler, uv, 0.0).r;
  return (base + 0.1 * fbm(xz * 0.05, terrain.octaves)) * terrain.height_scale;
}

struct VertexOutput {
  @builtin(position) position : vec4<f32>,
  @location(0) world : vec3<f32>,
  @location(1) normal : vec3<f32>,
  @location(2) uv : vec2<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) index : u32) -> VertexOutput {
  let x = index % (terrain.grid + 1u);
  let z = index / (terrain.grid + 1u);
  let xz = terrain.origin + vec2(f32(x), f32(z)) * terrain.cell_size;
  let h = height_at(xz);
  let e = terrain.cell_size;
  let dx = height_at(xz + vec2(e, 0.0)) - height_at(xz - vec2(e, 0.0));
  let dz = height_at(xz + vec2(0.0, e)) - height_at(xz - vec2(0.0, e));

  var out : VertexOutput;
  out.world = vec3(xz.x, h, xz.y);
  out.position = frame.view_proj * vec4(out.world, 1.0);
  out.normal = normalize(vec3(-dx, 2.0 * e, -dz));
  out.uv = xz * 0.25;
  return out;
}

@fragment
fn fs_main(input : VertexOutput) -> @location(0) vec4<f32> {
  let n = normalize(input.normal);
  let slope = 1.0 - n.y;
  let grass_color = textureSample(grass, terrain_sampler, input.uv).rgb;
  let rock_color = textureSample(rock, terrain_sampler, input.uv * 0.5).rgb;
  let albedo = mix(grass_color, rock_color, smoothstep(0.25, 0.55, slope));
  let diffuse = max(dot(n, normalize(frame.sun)), 0.0);
  var color = albedo * (0.15 + 0.85 * diffuse);
  let distance = length(input.world - frame.eye);
  let fog = 1.0 - exp(-distance * frame.fog_density);
  color = mix(color, vec3(0.6, 0.7, 0.8), fog);
  return vec4(color, 1.0);
}
