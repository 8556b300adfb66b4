// Particle simulation: emission into a free list, integration with curl noise, and compaction.
diagnostic(off, derivative_uniformity);

alias float3 = vec3<f32>;

struct Particle {
  position : float3,
  age : f32,
  velocity : float3,
  lifetime : f32,
  color : vec4<f32>,
}

struct SimParams {
  delta_time : f32,
  gravity : f32,
  drag : f32,
  emit_count : u32,
  emitter_position : float3,
  seed : u32,
}

struct Counters {
  alive : atomic<u32>,
  dead : atomic<u32>,
  emitted : atomic<u32>,
}

override kWorkgroupSize : u32 = 64;
const kMaxParticles = 65536u;
const_assert kMaxParticles % 64u == 0u;

@group(0) @binding(0) var<uniform> sim : SimParams;
@group(0) @binding(1) var<storage, read_write> particles : array<Particle>;
@group(0) @binding(2) var<storage, read_write> counters : Counters;
@group(0) @binding(3) var<storage, read_write> dead_list : array<u32>;
@group(0) @binding(4) var<storage, read_write> alive_list : array<u32>;

fn pcg(state : ptr<function, u32>) -> f32 {
  let old = *state;
  *state = old * 747796405u + 2891336453u;
  var word = ((old >> ((old >> 28u) + 4u)) ^ old) * 277803737u;
  word = (word >> 22u) ^ word;
  return f32(word) / 4294967295.0;
}

fn random_direction(state : ptr<function, u32>) -> float3 {
  let z = pcg(state) * 2.0 - 1.0;
  let a = pcg(state) * 6.2831853;
  let r = sqrt(max(1.0 - z * z, 0.0));
  return float3(r * cos(a), r * sin(a), z);
}

fn curl(p : float3) -> float3 {
  let e = 0.1;
  let dx = float3(e, 0.0, 0.0);
  let dy = float3(0.0, e, 0.0);
  let dz = float3(0.0, 0.0, e);
  let n = sin(p * 1.7 + float3(0.0, 1.3, 2.6));
  let px = sin((p + dx) * 1.7).z - sin((p - dx) * 1.7).y;
  let py = sin((p + dy) * 1.7).x - sin((p - dy) * 1.7).z;
  let pz = sin((p + dz) * 1.7).y - sin((p - dz) * 1.7).x;
  return float3(px, py, pz) / (2.0 * e) + n * 0.1;
}

@compute @workgroup_size(kWorkgroupSize)
fn emit(@builtin(global_invocation_id) id : vec3<u32>) {
  if (id.x >= sim.emit_count) {
    return;
  }
  let dead = atomicSub(&counters.dead, 1u);
  if (dead == 0u || dead > kMaxParticles) {
    atomicAdd(&counters.dead, 1u);
    return;
  }
  let index = dead_list[dead - 1u];
  var state = sim.seed ^ (id.x * 0x9e3779b9u);
  var p : Particle;
  p.position = sim.emitter_position;
  p.velocity = random_direction(&state) * (2.0 + 3.0 * pcg(&state));
  p.age = 0.0;
  p.lifetime = 1.0 + 4.0 * pcg(&state);
  p.color = vec4(1.0, pcg(&state), 0.2, 1.0);
  particles[index] = p;
  let slot = atomicAdd(&counters.alive, 1u);
  alive_list[slot] = index;
  atomicAdd(&counters.emitted, 1u);
}

@compute @workgroup_size(kWorkgroupSize)
fn simulate(@builtin(global_invocation_id) id : vec3<u32>) {
  let alive = atomicLoad(&counters.alive);
  if (id.x >= alive) {
    return;
  }
  let index = alive_list[id.x];
  let particle = &particles[index];
  (*particle).age += sim.delta_time;
  if ((*particle).age >= (*particle).lifetime) {
    let slot = atomicAdd(&counters.dead, 1u);
    dead_list[slot] = index;
    (*particle).color.a = 0.0;
    return;
  }
  var v = (*particle).velocity;
  v += (curl((*particle).position) + float3(0.0, -sim.gravity, 0.0)) * sim.delta_time;
  v *= 1.0 / (1.0 + sim.drag * sim.delta_time);
  (*particle).velocity = v;
  (*particle).position += v * sim.delta_time;
  let fade = 1.0 - (*particle).age / (*particle).lifetime;
  (*particle).color = vec4((*particle).color.rgb, fade * fade);
  let packed = pack4x8unorm((*particle).color);
  if (bitcast<i32>(packed) == 0) {
    (*particle).color.a = 0.0;
  }
}
