var<private> a : array<array<vec4<f32>, 2>, 3>;
var<workgroup> b : atomic<u32>;
@group(1) @binding(2) var t : texture_storage_2d<rgba8unorm, write>;
fn f() {
  let x = vec3<f32>(1.0, 2.0, 3.0);
  let y = array<u32, 2>(1u, 2u);
  let z = x.x < x.y || x.z > 2.0;
  var i : i32;
  let w : ptr<function, i32> = &i;
  var m = mat2x2<f32>(vec2<f32>(1.0), vec2<f32>(0.0));
}
