// Work-efficient exclusive prefix sum of 512 values per workgroup, with block totals.
@group(0) @binding(0) var<storage, read> input : array<u32>;
@group(0) @binding(1) var<storage, read_write> output : array<u32>;
@group(0) @binding(2) var<storage, read_write> block_sums : array<u32>;
@group(0) @binding(3) var<storage, read_write> counters : array<atomic<u32>, 2>;

const kThreads = 256u;
const kItems = 512u;

var<workgroup> temp : array<u32, 512>;

@compute @workgroup_size(256)
fn scan_blocks(@builtin(local_invocation_index) lid : u32,
               @builtin(workgroup_id) wid : vec3<u32>) {
  let base = wid.x * kItems;
  let count = arrayLength(&input);
  temp[2u * lid] = select(0u, input[base + 2u * lid], base + 2u * lid < count);
  temp[2u * lid + 1u] = select(0u, input[base + 2u * lid + 1u], base + 2u * lid + 1u < count);

  // Up-sweep.
  var offset = 1u;
  for (var d = kItems >> 1u; d > 0u; d >>= 1u) {
    workgroupBarrier();
    if (lid < d) {
      let ai = offset * (2u * lid + 1u) - 1u;
      let bi = offset * (2u * lid + 2u) - 1u;
      temp[bi] += temp[ai];
    }
    offset *= 2u;
  }

  if (lid == 0u) {
    block_sums[wid.x] = temp[kItems - 1u];
    temp[kItems - 1u] = 0u;
    atomicAdd(&counters[0], 1u);
  }

  // Down-sweep.
  for (var d = 1u; d < kItems; d *= 2u) {
    offset >>= 1u;
    workgroupBarrier();
    if (lid < d) {
      let ai = offset * (2u * lid + 1u) - 1u;
      let bi = offset * (2u * lid + 2u) - 1u;
      let t = temp[ai];
      temp[ai] = temp[bi];
      temp[bi] += t;
    }
  }
  workgroupBarrier();

  if (base + 2u * lid < count) {
    output[base + 2u * lid] = temp[2u * lid];
  }
  if (base + 2u * lid + 1u < count) {
    output[base + 2u * lid + 1u] = temp[2u * lid + 1u];
  }
}

@compute @workgroup_size(256)
fn add_block_sums(@builtin(global_invocation_id) gid : vec3<u32>,
                  @builtin(workgroup_id) wid : vec3<u32>) {
  if (wid.x == 0u) {
    return;
  }
  var carry = 0u;
  for (var b = 0u; b < wid.x / 2u; b++) {
    carry += block_sums[b];
  }
  let index = gid.x + kThreads * wid.x;
  if (index < arrayLength(&output)) {
    output[index] += carry;
    atomicMax(&counters[1], index);
  }
}
