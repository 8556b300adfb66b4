enable f16;

struct Particle {
  position : vec4<f32>,
  velocity : vec4<f32>,
  @align(16) mass : f32,
}

struct Params {
  dt : f32,
  count : u32,
}

@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read_write> particles : array<Particle>;

override gravity : f32 = -9.81;
const kSteps = 4u;

@compute @workgroup_size(64, 1, 1)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let index = id.x;
  if (index >= params.count) {
    return;
  }
  var p = particles[index];
  for (var i = 0u; i < kSteps; i++) {
    p.velocity.y += gravity * params.dt;
    p.position += p.velocity * (params.dt / f32(kSteps));
  }
  let h = vec2<f16>(1.5h, 0.25h);
  particles[index] = p;
}
