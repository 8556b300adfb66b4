// Values indexed at run time are copied into variables.
@group(0) @binding(0) var<storage, read> indices : array<i32>;
@group(0) @binding(1) var<storage, read_write> results : array<f32>;

var<private> index : i32;
var<private> matrix = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);

fn pick(i : i32) -> f32 {
  let table = array<f32, 3>(0.5, 1.5, 2.5);
  return table[i];
}

@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  index = indices[id.x];
  let m = matrix;
  switch (index) {
    case 0, 1: {
      results[id.x] = pick(index) + m[index].y;
    }
    default: {
      results[id.x] = m[1][1];
    }
  }
}
