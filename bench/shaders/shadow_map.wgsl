// Depth-only pass into a cascaded shadow map, and the lookup that the lit pass shares.
struct Cascades {
  light_view_proj : array<mat4x4<f32>, 4>,
  splits : vec4<f32>,
  texel_size : f32,
  bias : f32,
}

struct Instance {
  world : mat4x4<f32>,
}

@group(0) @binding(0) var<uniform> cascades : Cascades;
@group(0) @binding(1) var<storage, read> instances : array<Instance>;
@group(0) @binding(2) var shadow_map : texture_depth_2d_array;
@group(0) @binding(3) var shadow_sampler : sampler_comparison;

struct CascadeIndex {
  index : u32,
}

@group(1) @binding(0) var<uniform> current : CascadeIndex;

@vertex
fn vs_depth(@location(0) position : vec3<f32>,
            @builtin(instance_index) instance : u32) -> @builtin(position) vec4<f32> {
  let world = instances[instance].world * vec4(position, 1.0);
  return cascades.light_view_proj[current.index] * world;
}

fn select_cascade(view_depth : f32) -> u32 {
  var index = 3u;
  for (var i = 0u; i < 4u; i++) {
    if (view_depth < cascades.splits[i]) {
      index = i;
      break;
    }
  }
  return index;
}

fn sample_shadow(world_position : vec3<f32>, view_depth : f32, n_dot_l : f32) -> f32 {
  let cascade = select_cascade(view_depth);
  let clip = cascades.light_view_proj[cascade] * vec4(world_position, 1.0);
  let ndc = clip.xyz / clip.w;
  let uv = ndc.xy * vec2(0.5, -0.5) + vec2(0.5);
  let slope_bias = cascades.bias * tan(acos(clamp(n_dot_l, 0.0, 1.0)));
  let reference = ndc.z - clamp(slope_bias, 0.0, 0.01);

  // A 3x3 percentage-closer filter.
  var lit = 0.0;
  for (var y = -1; y <= 1; y++) {
    for (var x = -1; x <= 1; x++) {
      let offset = vec2<f32>(f32(x), f32(y)) * cascades.texel_size;
      lit += textureSampleCompareLevel(shadow_map, shadow_sampler, uv + offset, cascade, reference);
    }
  }
  return lit / 9.0;
}

struct LitInput {
  @builtin(position) position : vec4<f32>,
  @location(0) world_position : vec3<f32>,
  @location(1) normal : vec3<f32>,
  @location(2) view_depth : f32,
}

@fragment
fn fs_shadow_debug(input : LitInput) -> @location(0) vec4<f32> {
  let n_dot_l = dot(normalize(input.normal), vec3(0.0, 1.0, 0.0));
  let lit = sample_shadow(input.world_position, input.view_depth, n_dot_l);
  let tint = array<vec3<f32>, 4>(vec3(1.0, 0.3, 0.3), vec3(0.3, 1.0, 0.3), vec3(0.3, 0.3, 1.0),
                                 vec3(1.0, 1.0, 0.3));
  return vec4(tint[select_cascade(input.view_depth)] * (0.2 + 0.8 * lit), 1.0);
}
