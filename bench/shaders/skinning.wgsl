// Skinned mesh vertex shader with dual bone palettes and morph targets, plus a flat fragment.
struct Skeleton {
  bones : array<mat4x4<f32>, 128>,
}

struct Morphs {
  weights : array<vec4<f32>, 4>,
  count : u32,
  vertex_count : u32,
}

struct View {
  view_proj : mat4x4<f32>,
  light_direction : vec3<f32>,
}

@group(0) @binding(0) var<uniform> view : View;
@group(1) @binding(0) var<uniform> skeleton : Skeleton;
@group(1) @binding(1) var<uniform> morphs : Morphs;
@group(1) @binding(2) var<storage, read> morph_deltas : array<vec4<f32>>;

struct SkinnedVertex {
  @location(0) position : vec3<f32>,
  @location(1) normal : vec3<f32>,
  @location(2) joints : vec4<u32>,
  @location(3) weights : vec4<f32>,
  @location(4) color : vec4<f32>,
}

struct Out {
  @builtin(position) position : vec4<f32>,
  @location(0) @interpolate(perspective, centroid) color : vec4<f32>,
  @location(1) shade : f32,
}

fn skin_matrix(joints : vec4<u32>, weights : vec4<f32>) -> mat4x4<f32> {
  var m = mat4x4<f32>();
  for (var i = 0; i < 4; i++) {
    m += skeleton.bones[joints[i]] * weights[i];
  }
  return m;
}

fn morphed_position(base : vec3<f32>, vertex : u32) -> vec3<f32> {
  var position = base;
  for (var morph = 0u; morph < min(morphs.count, 16u); morph++) {
    let weight = morphs.weights[morph / 4u][morph % 4u];
    if (weight == 0.0) {
      continue;
    }
    position += morph_deltas[morph * morphs.vertex_count + vertex].xyz * weight;
  }
  return position;
}

@vertex
fn vs_skinned(input : SkinnedVertex, @builtin(vertex_index) vertex : u32) -> Out {
  let skin = skin_matrix(input.joints, input.weights);
  let position = skin * vec4(morphed_position(input.position, vertex), 1.0);
  let normal = normalize((skin * vec4(input.normal, 0.0)).xyz);
  var out : Out;
  out.position = view.view_proj * position;
  out.color = input.color;
  out.shade = 0.3 + 0.7 * max(dot(normal, -view.light_direction), 0.0);
  return out;
}

@fragment
fn fs_flat(input : Out, @builtin(front_facing) front : bool) -> @location(0) vec4<f32> {
  let side = select(0.6, 1.0, front);
  return vec4(input.color.rgb * input.shade * side, input.color.a);
}
