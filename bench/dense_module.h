// The dense compute module that the front-end benchmarks parse and resolve, and its GLSL form,
// made on demand.
#ifndef BENCH_DENSE_MODULE_H_
#define BENCH_DENSE_MODULE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kest::bench {

/// The number of lines of the module the front-end figures are quoted for.
inline constexpr size_t kDenseModuleLines = 45000;

/// Appends `pattern` to `text` for the function numbered `number`: "$" is the function's number,
/// "#" the number of the function before it (or "base"), and "?" a small constant that varies
/// from function to function. Returns the lines appended.
inline size_t AppendDensePattern(std::string& text, std::string_view pattern, size_t number) {
    const std::string self = std::to_string(number);
    const std::string previous = number == 0 ? "base" : std::to_string(number - 1);
    const std::string constant = std::to_string(number % 7);
    size_t lines = 0;
    for (char c : pattern) {
        switch (c) {
            case '$':
                text += self;
                break;
            case '#':
                text += previous;
                break;
            case '?':
                text += constant;
                break;
            default:
                text += c;
                lines += c == '\n';
                break;
        }
    }
    return lines;
}

/// A valid WGSL compute module of at least `line_count` lines (whole functions only), the same
/// text on every call: a uniform block, a storage array of structures, and functions full of the
/// statements real compute shaders spend their lines on: for and loop statements with continuing
/// blocks, if-else chains, switches, swizzles, vector builtins, calls and compound assignments.
/// Every function calls the one before it, and every 32nd function is followed by an entry point
/// that calls it. The module resolves without errors.
inline std::string GenerateDenseModule(size_t line_count = kDenseModuleLines) {
    std::string text = R"(// Dense compute module, generated for benchmarks.

struct Params {
  scale : f32,
  mask : u32,
  offset : vec4<f32>,
  bounds : vec2<f32>,
  steps : i32,
}

struct Cell {
  position : vec4<f32>,
  velocity : vec4<f32>,
  weight : f32,
  flags : u32,
  @align(16) tint : vec3<f32>,
}

const kLimit : u32 = 16u;
const kFalloff = 0.015625;
override kGain : f32 = 1.5;

@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read_write> cells : array<Cell>;
@group(0) @binding(2) var<storage, read> weights : array<vec4<f32>, 64>;

fn update_base(index : u32, seed : vec4<f32>) -> vec4<f32> {
  return seed * params.scale + params.offset + f32(index);
}
)";
    // Patterns for AppendDensePattern.
    constexpr std::string_view kFunction = R"(
// Relaxes cell $ towards its neighbours and returns the force accumulated on the way.
fn update_$(index : u32, seed : vec4<f32>) -> vec4<f32> {
    let cell_index = index % arrayLength(&cells);
    var accumulated = seed * params.scale + params.offset;
    var current : Cell = cells[cell_index];
    for (var i = 0u; i < kLimit; i++) {
        let phase = f32(i) * kFalloff + ?.0;
        let to_neighbour = current.position.xyz - vec3<f32>(phase, phase * 0.5, 1.0 - phase);
        let distance_sq = max(dot(to_neighbour, to_neighbour), 1e-4);
        if (distance_sq < 0.25) {
            accumulated += vec4<f32>(normalize(to_neighbour) * inverseSqrt(distance_sq), distance_sq);
        } else if ((i & params.mask) == ?u) {
            accumulated = mix(accumulated, current.velocity, vec4<f32>(0.125));
            continue;
        } else {
            accumulated.w = clamp(accumulated.w - distance_sq, -8.0, 8.0);
        }
        if (accumulated.w > 4.0 || any(accumulated.xy > params.bounds)) {
            break;
        }
    }
    var step = 0i;
    loop {
        if (step >= params.steps) {
            break;
        }
        let neighbour = weights[(step + ?) & 63];
        let turned = cross(accumulated.xyz, neighbour.xyz);
        accumulated = vec4<f32>(turned, accumulated.w) * 0.5 + abs(accumulated) * 0.25;
        continuing {
            step += 1;
        }
    }
    switch (current.flags & 3u) {
        case 0u: {
            current.weight = length(accumulated) * kGain;
        }
        case 1u, 2u: {
            current.weight = dot(accumulated, current.velocity);
        }
        default: {
            current.weight = exp2(-abs(accumulated.x));
        }
    }
    current.tint = select(current.tint, fract(accumulated.xyz), accumulated.xyz >= vec3<f32>(0.0));
    current.flags ^= (current.flags << 1u) | 0x?u;
    cells[cell_index] = current;
    if (accumulated.x > 1e3) {
        accumulated = update_#(index + 1u, accumulated * 0.5);
    }
    return accumulated;
}
)";
    constexpr std::string_view kEntryPoint = R"(
@compute @workgroup_size(64)
fn main_$(@builtin(global_invocation_id) id : vec3<u32>) {
    let seed = vec4<f32>(vec3<f32>(id), 1.0);
    cells[id.x % arrayLength(&cells)].velocity = update_$(id.x, seed);
}
)";

    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    size_t number = 0;
    while (lines < line_count) {
        lines += AppendDensePattern(text, kFunction, number);
        if (number % 32 == 31) {
            lines += AppendDensePattern(text, kEntryPoint, number);
        }
        number++;
    }
    return text;
}

/// GenerateDenseModule's module in GLSL, with `function_count` functions besides update_base: the
/// same functions in the same order. GLSL has one entry point, so the WGSL entry points are
/// functions that it calls. glslang passes every argument of a function as a pointer.
inline std::string GenerateDenseGlsl(size_t function_count) {
    std::string text = R"(#version 450
layout(local_size_x = 64) in;

struct Params {
  float scale;
  uint mask;
  vec4 offset;
  vec2 bounds;
  int steps;
};

struct Cell {
  vec4 position;
  vec4 velocity;
  float weight;
  uint flags;
  vec3 tint;
};

const uint kLimit = 16u;
const float kFalloff = 0.015625;
layout(constant_id = 0) const float kGain = 1.5;

layout(std140, set = 0, binding = 0) uniform ParamsBlock { Params params; };
layout(std430, set = 0, binding = 1) buffer Cells { Cell cells[]; };
layout(std430, set = 0, binding = 2) readonly buffer Weights { vec4 weights[64]; };

vec4 update_base(uint index, vec4 seed) {
  return seed * params.scale + params.offset + float(index);
}
)";
    constexpr std::string_view kFunction = R"(
// Relaxes cell $ towards its neighbours and returns the force accumulated on the way.
vec4 update_$(uint index, vec4 seed) {
    uint cell_index = index % uint(cells.length());
    vec4 accumulated = seed * params.scale + params.offset;
    Cell current = cells[cell_index];
    for (uint i = 0u; i < kLimit; i++) {
        float phase = float(i) * kFalloff + ?.0;
        vec3 to_neighbour = current.position.xyz - vec3(phase, phase * 0.5, 1.0 - phase);
        float distance_sq = max(dot(to_neighbour, to_neighbour), 1e-4);
        if (distance_sq < 0.25) {
            accumulated += vec4(normalize(to_neighbour) * inversesqrt(distance_sq), distance_sq);
        } else if ((i & params.mask) == ?u) {
            accumulated = mix(accumulated, current.velocity, vec4(0.125));
            continue;
        } else {
            accumulated.w = clamp(accumulated.w - distance_sq, -8.0, 8.0);
        }
        if (accumulated.w > 4.0 || any(greaterThan(accumulated.xy, params.bounds))) {
            break;
        }
    }
    int step = 0;
    for (;;) {
        if (step >= params.steps) {
            break;
        }
        vec4 neighbour = weights[(step + ?) & 63];
        vec3 turned = cross(accumulated.xyz, neighbour.xyz);
        accumulated = vec4(turned, accumulated.w) * 0.5 + abs(accumulated) * 0.25;
        step += 1;
    }
    switch (current.flags & 3u) {
        case 0u: {
            current.weight = length(accumulated) * kGain;
            break;
        }
        case 1u: case 2u: {
            current.weight = dot(accumulated, current.velocity);
            break;
        }
        default: {
            current.weight = exp2(-abs(accumulated.x));
            break;
        }
    }
    current.tint = mix(current.tint, fract(accumulated.xyz), greaterThanEqual(accumulated.xyz, vec3(0.0)));
    current.flags ^= (current.flags << 1u) | 0x?u;
    cells[cell_index] = current;
    if (accumulated.x > 1e3) {
        accumulated = update_#(index + 1u, accumulated * 0.5);
    }
    return accumulated;
}
)";
    constexpr std::string_view kEntryPoint = R"(
void main_$(uvec3 id) {
    vec4 seed = vec4(vec3(id), 1.0);
    cells[id.x % uint(cells.length())].velocity = update_$(id.x, seed);
}
)";
    // Entry points where the WGSL module has them.
    std::string main = "\nvoid main() {\n";
    for (size_t number = 0; number < function_count; number++) {
        AppendDensePattern(text, kFunction, number);
        if (number % 32 == 31) {
            AppendDensePattern(text, kEntryPoint, number);
            main += "  main_" + std::to_string(number) + "(gl_GlobalInvocationID);\n";
        }
    }
    text += main + "}\n";
    return text;
}

}  // namespace kest::bench

#endif  // BENCH_DENSE_MODULE_H_
