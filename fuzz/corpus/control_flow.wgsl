diagnostic(off, derivative_uniformity);

fn classify(x : i32) -> i32 {
  var result = 0;
  switch x {
    case 0, 1: { result = 1; }
    case 2, default { result = 2; }
  }
  loop {
    result++;
    if result > 10 { break; } else if result == 5 { continue; } else { result += 2; }
    continuing {
      result <<= 1u;
      break if result >= 100;
    }
  }
  while (result > 0) {
    result = result - 3;
  }
  for (let i = 0; i < 3; i = i + 1) {
    _ = i;
  }
  const_assert 1 < 2;
  return result;
}

fn pointers(p : ptr<function, array<i32, 4>>) {
  (*p)[0] = 1;
  let q = &(*p);
  *&(*q)[1] ^= 0x3;
}
