struct VertexOut {
  @builtin(position) position : vec4f,
  @location(0) @interpolate(perspective, center) uv : vec2f,
}

@group(0) @binding(0) var samp : sampler;
@group(0) @binding(1) var tex : texture_2d<f32>;

@vertex
fn vs(@builtin(vertex_index) i : u32) -> VertexOut {
  var positions = array<vec2f, 3>(vec2f(0.0, 0.5), vec2f(-0.5, -0.5), vec2f(0.5, -0.5));
  var out : VertexOut;
  out.position = vec4f(positions[i], 0.0, 1.0);
  out.uv = positions[i] * 0.5 + vec2(0.5);
  return out;
}

@fragment
fn fs(in : VertexOut) -> @location(0) vec4f {
  return textureSample(tex, samp, in.uv);
}
