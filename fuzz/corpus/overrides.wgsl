override size : u32 = 64;
@id(3) override scale : f32 = 1.5;
override w : f32;
override chained = size * 2u + 1u;
var<workgroup> shared_values : array<f32, chained>;
@group(0) @binding(0) var<storage, read_write> out : array<f32>;

fn weight(x : f32) -> f32 {
  let c = vec2f(scale, scale);
  return x * c.x;
}

@compute @workgroup_size(size)
fn main(@builtin(local_invocation_index) i : u32) {
  shared_values[i] = weight(f32(i));
  workgroupBarrier();
  out[i] = shared_values[(i + 1u) % chained];
}
