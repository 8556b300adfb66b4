alias Mat = mat4x4<f32>;
const a = 1 + 2 * 3 - 4 % 5;
const b = (a << 2u) >> 1u;
const c = a < b && b != 3 && !(a == 0);
const d = (a & 0xff) | 7;
const e = -~a;
const f = bitcast<u32>(1.0f);
const g = select(1, 2, a < b);
const h = array<vec2<i32>, 2>(vec2(1), vec2(2))[1].yx;
const k = 0x1.8p1 + 1e-3 + 2.5e2f + .5;
fn t(m : Mat) -> f32 { return m[0][1] + determinant(m); }
