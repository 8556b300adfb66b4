// Matrices convert column by column.
enable f16;

@group(0) @binding(0) var<storage, read_write> results : array<f32, 4>;

var<private> half_matrix = mat2x2<f16>(0.5h, -1.25h, 3.0h, 1024.0h);

@compute @workgroup_size(1)
fn main() {
  let m = mat2x2<f32>(half_matrix);
  results = array<f32, 4>(m[0].x, m[0].y, m[1].x, m[1].y);
}
