// For tests: GLSL shaders that glslang compiles into the SPIR-V the reader's tests read, covering
// structured control flow, switches, phis, images, atomics, barriers and strided layouts.

#ifndef SRC_KEST_LANG_SPIRV_READER_GLSLANG_CORPUS_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_READER_GLSLANG_CORPUS_FOR_TESTING_H_

namespace kest::spirv::reader::test {

/// One shader: its name, its glslang stage ("comp", "vert" or "frag") and its GLSL.
struct CorpusShader {
    // Serves as the key that ties an entry to the tests' own tables: Find, kRefused and kNotRun
    // match it by its text, so a rename here has to be repeated there. It is also the GoogleTest
    // parameter name, which must be unique and made of letters, digits and underscores only, and
    // the tail of the seed name, as in "glslang_Switches". With two equal names Find would return
    // the first entry, and the second would never run on lavapipe.
    const char* name;
    // Handed to CompileGlsl as it stands, and compared by its text with "comp" to choose what the
    // lavapipe test has to account for. A "comp" entry must be named in exactly one of Runs() and
    // kNotRun: in neither or in both, EveryComputeShaderIsRunOrLeftOutForAReason fails. A "vert"
    // or "frag" entry is passed over there, so only the read, resolve and write test covers it. An
    // entry named in Runs() is compiled as "comp" whatever this field holds.
    const char* stage;
    // A raw string whose text starts right after the parenthesis, because GLSL lets only white
    // space and comments stand before #version. Block layout, local size and indices are matched
    // by the buffers and group counts in Runs(), so they change together. AtomicsWithPlainUses has
    // 8 invocations in each of 8 groups: they read rest[0..63], and the groups write rest[64..71]
    // and rest[72..79]. With the five words before rest that makes 85, which is what Runs() builds
    // as 5 + 64 + 16.
    const char* glsl;
};

// Each entry becomes one parameterized test, and order carries no meaning because lookups go by
// name. A shader named in Runs() must change its first buffer, and words that depend on invocation
// order must lie in that run's unordered range. In Atomics, count starts at 1, so 64 invocations
// take slots[1..64]; after the two leading words these are words 3 to 66, given as the half-open
// range 3, 67. In Switches, invocation 1 falls through to r = 20, which the second switch leaves
// alone, while invocation 3 takes the default, 30, and ends at 32.
inline const CorpusShader kCorpus[] = {
    {"ComputeStraightLine", "comp", R"(#version 450
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Data { uint values[]; } data;
void main() {
    uint i = gl_GlobalInvocationID.x;
    data.values[i] = data.values[i] * 2u + i;
})"},
    {"IfElseAndLoops", "comp", R"(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { int values[]; } data;
void main() {
    uint i = gl_GlobalInvocationID.x;
    int sum = 0;
    for (int k = 0; k < 10; k++) {
        if (k == 3) { continue; }
        if (k > int(i) + 6) { break; }
        sum += k;
    }
    int n = 0;
    while (sum > 4) { sum -= 3; n++; }
    do { n += 2; } while (n < 3);
    if (sum > 1) { data.values[i] = sum; } else { data.values[i] = n; }
})"},
    {"Switches", "comp", R"(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { int values[]; } data;
void main() {
    uint i = gl_GlobalInvocationID.x;
    int r = 0;
    switch (int(i) % 4) {
        case 0: r = 10; break;
        case 1:
        case 2: r = 20; break;
        default: r = 30; break;
    }
    switch (r) {
        case 10: r += 1; break;
        case 30: r += 2; break;
    }
    data.values[i] = r;
})"},
    {"PhisFromShortCircuits", "comp", R"(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { int values[]; } data;
void main() {
    int i = int(gl_GlobalInvocationID.x);
    bool a = i > 1 && data.values[i] > 2;
    bool b = i < 1 || data.values[i] < 0;
    int c = i > 2 ? data.values[i] : -data.values[i];
    data.values[i] = (a ? 1 : 0) + (b ? 2 : 0) + c;
})"},
    {"VertexWithPositionAndOutputs", "vert", R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 v_uv;
layout(location = 1) flat out int v_id;
layout(set = 0, binding = 0) uniform Camera { mat4 view_proj; vec4 tint; } camera;
void main() {
    v_uv = uv;
    v_id = gl_VertexIndex;
    gl_Position = camera.view_proj * vec4(position, 1.0);
})"},
    {"FragmentSampling", "frag", R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 1) uniform texture2D tex;
layout(set = 0, binding = 2) uniform sampler samp;
void main() {
    vec4 c = texture(sampler2D(tex, samp), v_uv);
    if (c.a < 0.5) { discard; }
    color = vec4(c.rgb * 0.5, 1.0) + textureLod(sampler2D(tex, samp), v_uv, 1.0);
})"},
    {"GlslStd450AndConversions", "comp", R"(#version 450
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Data { vec4 v[4]; ivec4 iv; uvec4 uv; } data;
void main() {
    vec4 a = data.v[0];
    data.v[1] = vec4(length(a), clamp(a.y, 0.0, 1.0), max(a.z, a.w), floor(a.x));
    data.v[2] = mix(a, data.v[1], 0.25) + normalize(a + vec4(1.0));
    data.iv = abs(ivec4(a)) + min(data.iv, ivec4(3)) + (data.iv >> 1) + ivec4(data.uv);
    data.uv = uvec4(bitCount(data.uv.x), findMSB(data.uv.y), data.uv.z << 2u, uint(a.x));
    data.v[3] = vec4(dot(a, a), cross(a.xyz, a.zyx));
})"},
    {"StorageImageAndBarrier", "comp", R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2D result;
shared float tile[64];
void main() {
    tile[gl_LocalInvocationIndex] = float(gl_LocalInvocationIndex);
    barrier();
    float v = tile[63u - gl_LocalInvocationIndex] / 64.0;
    imageStore(result, ivec2(gl_GlobalInvocationID.xy), vec4(v, 0.0, 0.0, 1.0));
})"},
    {"FunctionsWithPointers", "comp", R"(#version 450
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Data { float values[]; } data;
void accumulate(inout float total, float x) { total += x * x; }
float sum3(float a, float b, float c) { float t = 0.0; accumulate(t, a); accumulate(t, b); accumulate(t, c); return t; }
void main() {
    data.values[0] = sum3(data.values[1], data.values[2], data.values[3]);
})"},
    {"StridedUniformArrays", "frag", R"(#version 450
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform Params { float weights[4]; vec2 offsets[3]; } params;
void main() {
    float total = 0.0;
    for (int i = 0; i < 4; i++) { total += params.weights[i]; }
    color = vec4(total, params.offsets[1], 1.0);
})"},
    {"StridedUniformMatrix", "frag", R"(#version 450
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform Params { mat2 m; vec2 v; } params;
void main() {
    color = vec4(params.m * params.v, params.m[1]);
})"},
    {"Atomics", "comp", R"(#version 450
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer Counters { uint count; int total; uint slots[]; } counters;
shared uint local_count;
void main() {
    if (gl_LocalInvocationIndex == 0u) { local_count = 0u; }
    barrier();
    atomicAdd(local_count, 1u);
    uint slot = atomicAdd(counters.count, 1u);
    atomicMax(counters.total, int(gl_GlobalInvocationID.x));
    atomicExchange(counters.slots[slot], gl_GlobalInvocationID.x);
    barrier();
    if (gl_LocalInvocationIndex == 0u) { atomicAdd(counters.slots[0], atomicCompSwap(local_count, 16u, 0u)); }
})"},
    // Atomics whose final memory does not depend on the order of the invocations, with plain
    // loads and stores of atomic memory beside them.
    {"AtomicsWithPlainUses", "comp", R"(#version 450
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Data { uint sum; int low; uint high; uint swapped; uint bits;
                                          uint rest[]; } data;
shared uint local_sum;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (gl_LocalInvocationIndex == 0u) { local_sum = 0u; }
    barrier();
    atomicAdd(local_sum, data.rest[i] & 0xffu);
    atomicAdd(data.sum, i);
    atomicMin(data.low, int(data.rest[i]));
    atomicMax(data.high, data.rest[i]);
    atomicOr(data.bits, 1u << (i % 32u));
    atomicCompSwap(data.swapped, 10u, 7u);
    barrier();
    if (gl_LocalInvocationIndex == 0u) {
        atomicAdd(data.rest[64u + gl_WorkGroupID.x], local_sum);
        data.rest[72u + gl_WorkGroupID.x] = local_sum + 1u;
    }
})"},
    // Plain arrays in function, private and workgroup memory beside buffer arrays whose stride is
    // the natural one.
    {"PlainArraysBesideBufferArrays", "comp", R"(#version 450
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer Data { uint hist[4]; uint values[16]; } d;
shared int tile[16];
int table[4];
void main() {
    uint i = gl_LocalInvocationID.x;
    table[0] = 7; table[1] = -2; table[2] = 5; table[3] = 11;
    int local_values[3];
    local_values[0] = int(i);
    local_values[1] = int(d.values[i]);
    local_values[2] = table[i % 4u];
    tile[i] = local_values[0] * 3 + local_values[1] - local_values[2];
    barrier();
    d.values[i] = uint(tile[15u - i]);
    if (i == 0u) { d.hist[1] = uint(tile[3]); d.hist[2] = d.hist[0] + 1u; }
})"},
    // The usual append buffer: an atomic counter hands out the slots of a plain array beside it,
    // which is read and written plainly.
    {"AppendBuffer", "comp", R"(#version 450
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Out { uint count; uint data[]; } o;
void main() {
    uint x = gl_GlobalInvocationID.x;
    uint slot = atomicAdd(o.count, 1u);
    o.data[slot] = o.data[slot] + x * 3u + 1u;
})"},
    // Atomic members in a nested structure and in an array of structures, beside plain members
    // of the same structures, read and written plainly.
    {"AtomicsInNestedStructures", "comp", R"(#version 450
layout(local_size_x = 8) in;
struct Counter { uint hits; uint last[4]; };
struct Cell { uint value; uint hits; };
layout(std430, binding = 0) buffer Data { uint plain; Counter counter; Cell cells[8]; } d;
void main() {
    uint i = gl_LocalInvocationID.x;
    atomicAdd(d.counter.hits, 1u);
    if (i < 4u) { d.counter.last[i] = d.counter.last[i] * 7u + i; }
    atomicAdd(d.cells[(i * 3u) % 8u].hits, i + 1u);
    d.cells[i].value = d.cells[i].value * 2u + i;
    barrier();
    if (i == 0u) { d.plain = d.plain + d.counter.hits * 100u + d.cells[5].hits; }
})"},
    // What glslang writes for readonly, writeonly and mediump block members: NonWritable,
    // NonReadable and RelaxedPrecision member decorations, and ColMajor on a matrix.
    {"ReadonlyWriteonlyAndRelaxedMembers", "comp", R"(#version 310 es
precision highp float;
layout(local_size_x = 8) in;
layout(std430, binding = 0) writeonly buffer Out { mat2 m; uint b[]; } dst;
layout(std430, binding = 1) readonly buffer In { mediump float scale; uint a[]; } src;
void main() {
    uint i = gl_GlobalInvocationID.x;
    dst.b[i] = src.a[i] * 2u + uint(src.scale);
    if (i == 0u) { dst.m = mat2(src.scale); }
})"},
    {"ComputeMatricesAndStructs", "comp", R"(#version 450
layout(local_size_x = 2) in;
struct Particle { vec4 position; vec4 velocity; };
layout(std430, binding = 0) buffer Particles { Particle particles[]; } ps;
layout(std140, binding = 1) uniform Sim { mat4 transform; float dt; int count; } sim;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (int(i) >= sim.count) { return; }
    Particle p = ps.particles[i];
    p.position += p.velocity * sim.dt;
    p.position = sim.transform * p.position;
    ps.particles[i] = p;
})"},
    {"FragmentDepthCompare", "frag", R"(#version 450
layout(location = 0) in vec3 v_shadow;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform texture2D shadow_map;
layout(set = 0, binding = 1) uniform samplerShadow shadow_sampler;
void main() {
    float lit = texture(sampler2DShadow(shadow_map, shadow_sampler), v_shadow);
    color = vec4(lit, lit, lit, 1.0);
})"},
    {"TexelFetchAndQueries", "comp", R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform texture2DArray layers;
layout(std430, binding = 2) buffer Out { vec4 texel; ivec2 size; ivec3 layer_size; int levels; } result;
void main() {
    result.texel = texelFetch(tex, ivec2(1, 2), 0);
    result.size = textureSize(tex, 0);
    result.layer_size = textureSize(layers, 0);
    result.levels = textureQueryLevels(tex);
})"},
    {"ReturnsFromEveryCaseAndContinueInSwitch", "comp", R"(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { int values[]; } data;
int pick(int x) {
    switch (x & 3) {
        case 0: return 7;
        case 1: return -x;
        default: return x * 2;
    }
}
void main() {
    int i = int(gl_GlobalInvocationID.x);
    int total = 0;
    for (int k = 0; k < 8; k++) {
        switch (k % 3) {
            case 0: continue;
            case 1: total += pick(k + i); break;
            default: total -= 1; break;
        }
        total += 1;
    }
    data.values[i] = total;
})"},
    {"SharedClausesAndBreaksFromNestedIfs", "comp", R"(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { int values[]; } data;
void main() {
    int i = int(gl_GlobalInvocationID.x);
    int total = 0;
    for (int k = 0; k < 12; k++) {
        int v = k * 3 + i;
        switch ((k + i) % 5) {
            case 4:
            case 1:
            default:
                total += v;
                break;
            case 2:
                if (v > 10) {
                    total -= 2;
                    break;
                }
                total += 5;
                break;
            case 3:
                total ^= v;
                continue;
        }
        total += v & 1;
    }
    data.values[i] = total;
})"},
    {"VertexStructOutputs", "vert", R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in mat2 basis;
struct Varyings { vec2 a; float b; };
layout(location = 2) out Varyings v;
layout(location = 5) out vec4 colors[2];
void main() {
    v.a = basis * position.xy;
    v.b = position.z;
    colors[0] = position;
    colors[1] = position.wzyx;
    gl_Position = position;
    gl_PointSize = 2.0;
})"},
    // The same outputs with the point size WGSL has, which the reader drops.
    {"VertexStructOutputsWithUnitPointSize", "vert", R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in mat2 basis;
struct Varyings { vec2 a; float b; };
layout(location = 2) out Varyings v;
layout(location = 5) out vec4 colors[2];
void main() {
    v.a = basis * position.xy;
    v.b = position.z;
    colors[0] = position;
    colors[1] = position.wzyx;
    gl_Position = position;
    gl_PointSize = 1.0;
})"},
    {"HandlesPassedToFunctions", "frag", R"(#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec3 v_shadow;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform texture2D albedo;
layout(set = 0, binding = 1) uniform sampler linear;
layout(set = 0, binding = 2) uniform texture2D shadow_map;
layout(set = 0, binding = 3) uniform samplerShadow shadow_sampler;
vec4 fetch(texture2D t, sampler s, vec2 uv) { return texture(sampler2D(t, s), uv); }
float lit(texture2D t, samplerShadow s, vec3 p) { return texture(sampler2DShadow(t, s), p); }
void main() {
    color = fetch(albedo, linear, v_uv) * lit(shadow_map, shadow_sampler, v_shadow);
})"},
    {"ProjectiveLookups", "frag", R"(#version 450
layout(location = 0) in vec4 v_proj;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform sampler samp;
layout(set = 0, binding = 2) uniform texture2D shadow_map;
layout(set = 0, binding = 3) uniform samplerShadow shadow_sampler;
void main() {
    vec4 c = textureProj(sampler2D(tex, samp), v_proj.xyz);
    float lit = textureProj(sampler2DShadow(shadow_map, shadow_sampler), v_proj);
    color = c * lit;
})"},
    {"FragmentBuiltins", "frag", R"(#version 450
layout(location = 0) out vec4 color;
void main() {
    color = vec4(gl_FragCoord.xy, gl_FrontFacing ? 1.0 : 0.0, float(gl_SampleMaskIn[0] & 1));
    gl_FragDepth = gl_FragCoord.z * 0.5;
    gl_SampleMask[0] = gl_SampleMaskIn[0];
})"},
    // As sample collections light their scenes: the normal matrix is the inverse transpose of
    // the model matrix.
    {"NormalMatrixFromInverse", "vert", R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 0) out vec3 v_normal;
layout(set = 0, binding = 0) uniform Scene { mat4 projection; mat4 view; mat4 model; } scene;
void main() {
    mat3 normal_matrix = transpose(inverse(mat3(scene.model)));
    v_normal = normal_matrix * normal;
    gl_Position = scene.projection * inverse(inverse(scene.view)) * scene.model *
                  vec4(position, 1.0);
})"},
};

}  // namespace kest::spirv::reader::test

#endif  // SRC_KEST_LANG_SPIRV_READER_GLSLANG_CORPUS_FOR_TESTING_H_
