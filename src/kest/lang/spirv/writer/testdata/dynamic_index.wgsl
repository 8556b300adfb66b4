// Values indexed at run time are copied into variables; matrices convert column by column.
enable f16;

var<private> index : i32;
var<private> result : f32;
var<private> half_matrix : mat2x2<f16>;

fn pick(i : i32) -> f32 {
  let table = array<f32, 3>(0.5, 1.5, 2.5);
  return table[i];
}

@compute @workgroup_size(1)
fn main() {
  let m = mat2x2<f32>(half_matrix);
  switch (index) {
    case 0, 1: {
      result = pick(index) + m[0].x;
    }
    default: {
      result = m[1][1];
    }
  }
}
