// Forward physically based shading with a list of point lights and a directional sun.
struct Camera {
  view_proj : mat4x4<f32>,
  view : mat4x4<f32>,
  position : vec3<f32>,
  exposure : f32,
}

struct Model {
  world : mat4x4<f32>,
  normal_matrix : mat3x3<f32>,
}

struct PointLight {
  position : vec3<f32>,
  range : f32,
  color : vec3<f32>,
  intensity : f32,
}

struct Lights {
  sun_direction : vec3<f32>,
  point_count : u32,
  sun_color : vec3<f32>,
  ambient : f32,
  points : array<PointLight, 32>,
}

struct Material {
  base_color : vec4<f32>,
  metallic : f32,
  roughness : f32,
  emissive : vec3<f32>,
}

@group(0) @binding(0) var<uniform> camera : Camera;
@group(0) @binding(1) var<uniform> lights : Lights;
@group(1) @binding(0) var<uniform> model : Model;
@group(2) @binding(0) var<uniform> material : Material;
@group(2) @binding(1) var material_sampler : sampler;
@group(2) @binding(2) var base_color_map : texture_2d<f32>;
@group(2) @binding(3) var normal_map : texture_2d<f32>;
@group(2) @binding(4) var metal_rough_map : texture_2d<f32>;

struct VertexInput {
  @location(0) position : vec3<f32>,
  @location(1) normal : vec3<f32>,
  @location(2) tangent : vec4<f32>,
  @location(3) uv : vec2<f32>,
}

struct VertexOutput {
  @builtin(position) clip_position : vec4<f32>,
  @location(0) world_position : vec3<f32>,
  @location(1) normal : vec3<f32>,
  @location(2) tangent : vec3<f32>,
  @location(3) bitangent : vec3<f32>,
  @location(4) uv : vec2<f32>,
}

const PI = 3.14159265358979;

@vertex
fn vs_main(input : VertexInput) -> VertexOutput {
  var out : VertexOutput;
  let world = model.world * vec4<f32>(input.position, 1.0);
  out.clip_position = camera.view_proj * world;
  out.world_position = world.xyz;
  out.normal = normalize(model.normal_matrix * input.normal);
  out.tangent = normalize(model.normal_matrix * input.tangent.xyz);
  out.bitangent = cross(out.normal, out.tangent) * input.tangent.w;
  out.uv = input.uv;
  return out;
}

fn distribution_ggx(n_dot_h : f32, roughness : f32) -> f32 {
  let a = roughness * roughness;
  let a2 = a * a;
  let d = n_dot_h * n_dot_h * (a2 - 1.0) + 1.0;
  return a2 / (PI * d * d);
}

fn geometry_schlick_ggx(n_dot_v : f32, roughness : f32) -> f32 {
  let r = roughness + 1.0;
  let k = (r * r) / 8.0;
  return n_dot_v / (n_dot_v * (1.0 - k) + k);
}

fn fresnel_schlick(cos_theta : f32, f0 : vec3<f32>) -> vec3<f32> {
  return f0 + (vec3(1.0) - f0) * pow(clamp(1.0 - cos_theta, 0.0, 1.0), 5.0);
}

fn shade(l : vec3<f32>, v : vec3<f32>, n : vec3<f32>, radiance : vec3<f32>, albedo : vec3<f32>,
         metallic : f32, roughness : f32) -> vec3<f32> {
  let h = normalize(v + l);
  let n_dot_l = max(dot(n, l), 0.0);
  let n_dot_v = max(dot(n, v), 1e-4);
  let f0 = mix(vec3(0.04), albedo, metallic);
  let f = fresnel_schlick(max(dot(h, v), 0.0), f0);
  let d = distribution_ggx(max(dot(n, h), 0.0), roughness);
  let g = geometry_schlick_ggx(n_dot_v, roughness) * geometry_schlick_ggx(n_dot_l, roughness);
  let specular = d * g * f / (4.0 * n_dot_v * n_dot_l + 1e-4);
  let kd = (vec3(1.0) - f) * (1.0 - metallic);
  return (kd * albedo / PI + specular) * radiance * n_dot_l;
}

@fragment
fn fs_main(input : VertexOutput) -> @location(0) vec4<f32> {
  let base = textureSample(base_color_map, material_sampler, input.uv) * material.base_color;
  let mr = textureSample(metal_rough_map, material_sampler, input.uv);
  let metallic = mr.b * material.metallic;
  let roughness = clamp(mr.g * material.roughness, 0.045, 1.0);
  let tbn = mat3x3<f32>(normalize(input.tangent), normalize(input.bitangent), normalize(input.normal));
  let tangent_normal = textureSample(normal_map, material_sampler, input.uv).xyz * 2.0 - 1.0;
  let n = normalize(tbn * tangent_normal);
  let v = normalize(camera.position - input.world_position);
  if (base.a < 0.5) {
    discard;
  }

  var color = shade(-lights.sun_direction, v, n, lights.sun_color, base.rgb, metallic, roughness);
  for (var i = 0u; i < min(lights.point_count, 32u); i++) {
    let light = lights.points[i];
    let to_light = light.position - input.world_position;
    let dist = length(to_light);
    if (dist > light.range) {
      continue;
    }
    let falloff = pow(saturate(1.0 - pow(dist / light.range, 4.0)), 2.0) / (dist * dist + 1.0);
    color += shade(to_light / dist, v, n, light.color * light.intensity * falloff, base.rgb,
                   metallic, roughness);
  }
  color += base.rgb * lights.ambient + material.emissive;
  let mapped = vec3(1.0) - exp(-color * camera.exposure);
  return vec4<f32>(pow(mapped, vec3(1.0 / 2.2)), base.a);
}
