// A function that returns early and loops with `while`: single exit and loop lowering.
@group(0) @binding(0) var<storage, read_write> values : array<i32, 4>;

var<private> counter : i32;

fn clamp_step(x : i32) -> i32 {
  if (x > 10) {
    return 10;
  }
  var y = x;
  while (y < 3) {
    y += 1;
  }
  return y;
}

@compute @workgroup_size(2, 2)
fn main(@builtin(local_invocation_index) i : u32) {
  counter = values[i];
  counter = clamp_step(counter);
  values[i] = counter;
}
