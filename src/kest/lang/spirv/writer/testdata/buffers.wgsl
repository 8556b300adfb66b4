// Buffers become blocks; a workgroup counter, a barrier and a loop that ends with `break if`.
struct Particles {
  count : u32,
  positions : array<vec2<f32>>,
}

@group(0) @binding(0) var<storage, read_write> particles : Particles;
@group(0) @binding(1) var<uniform> speed : f32;

var<workgroup> moved : atomic<u32>;

@compute @workgroup_size(32)
fn main(@builtin(local_invocation_index) first : u32) {
  var i = first;
  loop {
    particles.positions[i] = particles.positions[i] * speed;
    atomicAdd(&moved, 1u);
    continuing {
      i = i + 32u;
      break if i >= arrayLength(&particles.positions);
    }
  }
  workgroupBarrier();
  particles.count = atomicLoad(&moved);
}
