// Constants that hold one another twice at every level, and a table read at two places: the
// writers declare each of more than 64 scalars once and name it.
@group(0) @binding(0) var<storage, read_write> output : array<u32>;
const c0 = array(1u, 2u);
const c1 = array(c0, c0);
const c2 = array(c1, c1);
const c3 = array(c2, c2);
const c4 = array(c3, c3);
const c5 = array(c4, c4);
const c6 = array(c5, c5);
const c7 = array(c6, c6);
const c8 = array(c7, c7);
const table = array(
  vec4u(0u, 1u, 0u, 0u), vec4u(1u, 2u, 2u, 3u), vec4u(2u, 3u, 4u, 6u), vec4u(3u, 4u, 6u, 9u),
  vec4u(4u, 5u, 8u, 12u), vec4u(5u, 6u, 10u, 15u), vec4u(6u, 7u, 12u, 18u), vec4u(7u, 8u, 14u, 21u),
  vec4u(8u, 9u, 16u, 24u), vec4u(9u, 10u, 18u, 27u), vec4u(10u, 11u, 20u, 30u), vec4u(11u, 12u, 22u, 33u),
  vec4u(12u, 13u, 24u, 36u), vec4u(13u, 14u, 26u, 39u), vec4u(14u, 15u, 28u, 42u), vec4u(15u, 16u, 30u, 45u),
  vec4u(16u, 17u, 32u, 48u),
);
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  var a = c8;
  var b = c8;
  output[0] = a[i % 2u][0][1][0][1][0][1][0][i % 2u] + b[1][1][1][1][1][1][1][1][1];
  output[1] = table[i % 17u].x + table[(i + 1u) % 17u].w;
}
