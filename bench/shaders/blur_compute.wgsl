// Separable box blur of an image, one row tile per workgroup, through workgroup memory.
struct BlurParams {
  filter_size : i32,
  block_dim : u32,
}

struct Flip {
  value : u32,
}

@group(0) @binding(0) var samp : sampler;
@group(0) @binding(1) var<uniform> params : BlurParams;
@group(1) @binding(1) var input_tex : texture_2d<f32>;
@group(1) @binding(2) var output_tex : texture_storage_2d<rgba8unorm, write>;
@group(1) @binding(3) var<uniform> flip : Flip;

const kTileSize : u32 = 128u;
const kBatch : u32 = 4u;

var<workgroup> tile : array<array<vec3<f32>, 128>, 4>;

@compute @workgroup_size(32, 1, 1)
fn main(@builtin(workgroup_id) group_id : vec3<u32>,
        @builtin(local_invocation_id) local_id : vec3<u32>) {
  let filter_offset = (params.filter_size - 1) / 2;
  let dims = vec2<i32>(textureDimensions(input_tex, 0));
  let base_index = vec2<i32>(group_id.xy * vec2(params.block_dim, kBatch) +
                             local_id.xy * vec2(kBatch, 1u)) - vec2(filter_offset, 0);

  for (var r = 0u; r < kBatch; r++) {
    for (var c = 0u; c < kBatch; c++) {
      var load_index = base_index + vec2(i32(c), i32(r));
      if (flip.value != 0u) {
        load_index = load_index.yx;
      }
      let uv = (vec2<f32>(load_index) + vec2(0.25)) / vec2<f32>(dims);
      tile[r][kBatch * local_id.x + c] = textureSampleLevel(input_tex, samp, uv, 0.0).rgb;
    }
  }

  workgroupBarrier();

  for (var r = 0u; r < kBatch; r++) {
    for (var c = 0u; c < kBatch; c++) {
      var write_index = base_index + vec2(i32(c), i32(r));
      if (flip.value != 0u) {
        write_index = write_index.yx;
      }
      let center = i32(kBatch * local_id.x + c);
      if (center >= filter_offset && center < i32(kTileSize) - filter_offset &&
          all(write_index < dims)) {
        var acc = vec3(0.0);
        for (var f = 0; f < params.filter_size; f++) {
          let i = center + f - filter_offset;
          acc = acc + (1.0 / f32(params.filter_size)) * tile[r][i];
        }
        textureStore(output_tex, write_index, vec4(acc, 1.0));
      }
    }
  }
}
