// Text drawn from a signed-distance-field glyph atlas, with outline and drop shadow.
struct TextStyle {
  transform : mat3x3<f32>,
  color : vec4<f32>,
  outline_color : vec4<f32>,
  shadow_offset : vec2<f32>,
  outline_width : f32,
  smoothing : f32,
}

struct Glyph {
  @location(0) position : vec2<f32>,
  @location(1) uv : vec2<f32>,
}

struct Varyings {
  @builtin(position) position : vec4<f32>,
  @location(0) uv : vec2<f32>,
}

@group(0) @binding(0) var<uniform> style : TextStyle;
@group(0) @binding(1) var glyphs : texture_2d<f32>;
@group(0) @binding(2) var glyph_sampler : sampler;

@vertex
fn vs_text(glyph : Glyph) -> Varyings {
  let p = style.transform * vec3(glyph.position, 1.0);
  return Varyings(vec4(p.xy, 0.0, 1.0), glyph.uv);
}

fn coverage(distance : f32, width : f32) -> f32 {
  return smoothstep(0.5 - width, 0.5 + width, distance);
}

@fragment
fn fs_text(input : Varyings) -> @location(0) vec4<f32> {
  let distance = textureSample(glyphs, glyph_sampler, input.uv).a;
  let width = max(fwidth(distance) * style.smoothing, 1e-3);
  let size = vec2<f32>(textureDimensions(glyphs));
  let shadow_uv = input.uv - style.shadow_offset / size;
  let shadow = coverage(textureSample(glyphs, glyph_sampler, shadow_uv).a, width * 4.0);

  let fill = coverage(distance, width);
  let outline = coverage(distance + style.outline_width, width);
  var color = mix(style.outline_color, style.color, fill);
  color = vec4(color.rgb, color.a * outline);
  let shadowed = mix(vec4(0.0, 0.0, 0.0, shadow * 0.5), color, color.a);
  if (shadowed.a < 1.0 / 255.0) {
    discard;
  }
  return shadowed;
}
