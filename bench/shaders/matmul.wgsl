// Tiled multiplication of two row-major f32 matrices held in storage buffers.
struct Dimensions {
  m : u32,
  n : u32,
  k : u32,
  alpha : f32,
}

@group(0) @binding(0) var<uniform> dims : Dimensions;
@group(0) @binding(1) var<storage, read> a : array<f32>;
@group(0) @binding(2) var<storage, read> b : array<f32>;
@group(0) @binding(3) var<storage, read_write> c : array<f32>;

const kTile = 16u;

var<workgroup> tile_a : array<array<f32, 16>, 16>;
var<workgroup> tile_b : array<array<f32, 16>, 16>;

fn load_a(row : u32, col : u32) -> f32 {
  if (row < dims.m && col < dims.k) {
    return a[row * dims.k + col];
  }
  return 0.0;
}

fn load_b(row : u32, col : u32) -> f32 {
  if (row < dims.k && col < dims.n) {
    return b[row * dims.n + col];
  }
  return 0.0;
}

@compute @workgroup_size(16, 16)
fn main(@builtin(global_invocation_id) global_id : vec3<u32>,
        @builtin(local_invocation_id) local_id : vec3<u32>) {
  let row = global_id.y;
  let col = global_id.x;
  var sum = 0.0;
  let tiles = (dims.k + kTile - 1u) / kTile;
  for (var t = 0u; t < tiles; t++) {
    tile_a[local_id.y][local_id.x] = load_a(row, t * kTile + local_id.x);
    tile_b[local_id.y][local_id.x] = load_b(t * kTile + local_id.y, col);
    workgroupBarrier();
    for (var i = 0u; i < kTile; i++) {
      sum = fma(tile_a[local_id.y][i], tile_b[i][local_id.x], sum);
    }
    workgroupBarrier();
  }
  if (row < dims.m && col < dims.n) {
    c[row * dims.n + col] = dims.alpha * sum;
  }
}
