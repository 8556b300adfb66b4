// Deferred shading: writes the G-buffer, then lights it with a tiled list of point lights.
struct Camera {
  view_proj : mat4x4<f32>,
  inverse_view_proj : mat4x4<f32>,
  position : vec3<f32>,
}

struct Light {
  position : vec3<f32>,
  radius : f32,
  color : vec3<f32>,
}

struct LightList {
  count : u32,
  lights : array<Light>,
}

struct TileLights {
  count : u32,
  indices : array<u32, 63>,
}

@group(0) @binding(0) var<uniform> camera : Camera;
@group(0) @binding(1) var<storage, read> light_list : LightList;
@group(0) @binding(2) var<storage, read> tiles : array<TileLights>;
@group(1) @binding(0) var gbuffer_albedo : texture_2d<f32>;
@group(1) @binding(1) var gbuffer_normal : texture_2d<f32>;
@group(1) @binding(2) var gbuffer_depth : texture_depth_2d;

struct GBufferOutput {
  @location(0) albedo : vec4<f32>,
  @location(1) normal : vec4<f32>,
}

@group(2) @binding(0) var diffuse_map : texture_2d<f32>;
@group(2) @binding(1) var diffuse_sampler : sampler;

@fragment
fn fs_gbuffer(@location(0) normal : vec3<f32>, @location(1) uv : vec2<f32>) -> GBufferOutput {
  var out : GBufferOutput;
  out.albedo = vec4(textureSample(diffuse_map, diffuse_sampler, uv).rgb, 1.0);
  out.normal = vec4(normalize(normal) * 0.5 + 0.5, 1.0);
  return out;
}

fn world_from_depth(coord : vec2<f32>, depth : f32, size : vec2<f32>) -> vec3<f32> {
  let ndc = vec2(coord.x / size.x * 2.0 - 1.0, 1.0 - coord.y / size.y * 2.0);
  let world = camera.inverse_view_proj * vec4(ndc, depth, 1.0);
  return world.xyz / world.w;
}

@vertex
fn vs_quad(@builtin(vertex_index) index : u32) -> @builtin(position) vec4<f32> {
  const positions = array(vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                          vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
  return vec4(positions[index], 0.0, 1.0);
}

@fragment
fn fs_lighting(@builtin(position) coord : vec4<f32>) -> @location(0) vec4<f32> {
  let pixel = vec2<i32>(floor(coord.xy));
  let depth = textureLoad(gbuffer_depth, pixel, 0);
  if (depth >= 1.0) {
    return vec4(0.0, 0.0, 0.0, 1.0);
  }
  let size = vec2<f32>(textureDimensions(gbuffer_depth));
  let albedo = textureLoad(gbuffer_albedo, pixel, 0).rgb;
  let n = normalize(textureLoad(gbuffer_normal, pixel, 0).xyz * 2.0 - 1.0);
  let world = world_from_depth(coord.xy, depth, size);
  let view = normalize(camera.position - world);

  let tiles_x = (u32(size.x) + 15u) / 16u;
  let tile = tiles[(u32(pixel.y) / 16u) * tiles_x + u32(pixel.x) / 16u];
  var result = albedo * 0.05;
  for (var i = 0u; i < min(tile.count, 63u); i++) {
    let light = light_list.lights[tile.indices[i]];
    let l = light.position - world;
    let d = length(l);
    if (d >= light.radius) {
      continue;
    }
    let ld = l / d;
    let attenuation = pow(1.0 - d / light.radius, 2.0);
    let diffuse = max(dot(n, ld), 0.0);
    let h = normalize(ld + view);
    let specular = pow(max(dot(n, h), 0.0), 32.0);
    result += (albedo * diffuse + vec3(specular)) * light.color * attenuation;
  }
  return vec4(result, 1.0);
}
