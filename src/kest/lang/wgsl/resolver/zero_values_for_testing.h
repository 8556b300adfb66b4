// For tests and benchmarks: zero values of arrays and structures, which the writers hand on in a
// few characters or words (an HLSL cast of 0, a SPIR-V OpConstantNull) and the downstream
// compilers build element by element, in shapes whose elements grow with the source or multiply
// it (large arrays in a few bytes, a zero used at many places, structures nested deep).

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_ZERO_VALUES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_ZERO_VALUES_FOR_TESTING_H_

#include <cstdint>
#include <string>

namespace kest::wgsl::test {

/// The buffer that every shape below writes.
inline std::string ZeroValuesPrelude() {
    return "@group(0) @binding(0) var<storage, read_write> o : array<f32>;\n";
}

/// `const z = array<array<array<f32, n>, n>, n>();` read at indices known at run time only.
inline std::string ZeroCubeShader(uint32_t n) {
    const std::string size = std::to_string(n);
    return ZeroValuesPrelude() + "const z = array<array<array<f32, " + size + ">, " + size + ">, " +
           size +
           ">();\n"
           "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3u) {\n"
           "  o[0] = z[id.x][id.y][id.z];\n}\n";
}

/// A variable of `type` in `space` ("private" or "function") without an initializer, written
/// and read at indices known at run time only; `declarations` come first.
inline std::string ZeroVariableShader(const std::string& space,
                                      const std::string& type,
                                      const std::string& declarations = "") {
    std::string text = ZeroValuesPrelude() + declarations;
    const std::string var = space == "private" ? "" : "  var v : " + type + ";\n";
    if (space == "private") {
        text += "var<private> v : " + type + ";\n";
    }
    return text +
           "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3u) {\n" +
           var + "  _ = v;\n  o[id.x] = 1.0;\n}\n";
}

/// `const z = array<f32, elements>();` read at `uses` places, at indices known at run time only.
inline std::string ZeroConstantUsesShader(uint32_t elements, uint32_t uses) {
    std::string text = ZeroValuesPrelude() + "const z = array<f32, " + std::to_string(elements) +
                       ">();\n"
                       "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : "
                       "vec3u) {\n";
    for (uint32_t u = 0; u < uses; ++u) {
        text += "  o[" + std::to_string(u) + "] = z[id.x + " + std::to_string(u) + "u];\n";
    }
    return text + "}\n";
}

/// `struct S0 { a : f32 }` and `struct Si { a : S(i-1) }` up to S(depth), and `uses` function
/// variables of S(depth), each passed to a function that reads its scalar, or with `bare`
/// declared alone: each zero value holds depth + 2 elements.
inline std::string DeepZeroUsesShader(uint32_t depth, uint32_t uses, bool bare = false) {
    std::string text = ZeroValuesPrelude() + "struct S0 { a : f32 }\n";
    std::string path = ".a";
    for (uint32_t i = 1; i <= depth; ++i) {
        text += "struct S" + std::to_string(i) + " { a : S" + std::to_string(i - 1) + " }\n";
        path += ".a";
    }
    const std::string top = "S" + std::to_string(depth);
    text += "fn f(s : " + top + ") -> f32 { return s" + path + "; }\n";
    text += "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3u) {\n";
    for (uint32_t u = 0; u < uses; ++u) {
        const std::string n = std::to_string(u);
        text += "  var v" + n + " : " + top + ";\n";
        if (!bare) {
            text += "  o[id.x + " + n + "u] = f(v" + n + ");\n";
        }
    }
    return text + "  o[id.x] = f(" + top + "());\n}\n";
}

/// `const z = array<f32, elements>();` passed at `uses` places to a function that reads it at an
/// index known at run time only; `named`, through `let l = z;`.
inline std::string ZeroConstantArgumentsShader(uint32_t elements,
                                               uint32_t uses,
                                               bool named = false) {
    const std::string type = "array<f32, " + std::to_string(elements) + ">";
    std::string text = ZeroValuesPrelude() + "const z = " + type +
                       "();\n"
                       "fn f(a : " +
                       type +
                       ", i : u32) -> f32 { return a[i]; }\n"
                       "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : "
                       "vec3u) {\n";
    if (named) {
        text += "  let l = z;\n";
    }
    for (uint32_t u = 0; u < uses; ++u) {
        text += "  o[" + std::to_string(u) + "] = f(" + (named ? "l" : "z") + ", id.x + " +
                std::to_string(u) + "u);\n";
    }
    return text + "}\n";
}

/// `struct S { a : T, b : f32 }` for an indexable `zero_type` T and a private variable initialized
/// with `S(T(), 1.0)`, a constant that is not all zero but holds a zero T, read at an index known
/// at run time only.
inline std::string ZeroWithinConstantShader(const std::string& zero_type) {
    return ZeroValuesPrelude() + "struct S { a : " + zero_type + ", b : f32 }\n" +
           "var<private> v = S(" + zero_type +
           "(), 1.0);\n"
           "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3u) {\n"
           "  _ = v.a[id.x];\n  o[id.x] = v.b;\n}\n";
}

/// `count` function variables without an initializer, each of `array<f32, elements>` but the
/// last, of `array<f32, last>`: the syntax tree and the IR are the same whatever the sizes.
inline std::string ZeroVariablesShader(uint32_t count, uint32_t elements, uint32_t last) {
    std::string text = ZeroValuesPrelude() +
                       "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : "
                       "vec3u) {\n";
    for (uint32_t i = 0; i < count; ++i) {
        text += "  var v" + std::to_string(i) + " : array<f32, " +
                std::to_string(i + 1 < count ? elements : last) + ">;\n";
    }
    return text + "  o[id.x] = 1.0;\n}\n";
}

/// A shape that the writers' benchmarks time, and its label.
struct ZeroValuesBenchmarkShape {
    std::string wgsl;
    const char* label;
};

/// The benchmarks' shape number `shape`, at `scale` 1 (N) or 2 (2N): a zero cube; a zero array
/// indexed at many places; deep structures at many places; the deepest in many variables; a
/// zero array passed to a function at many places.
inline ZeroValuesBenchmarkShape ZeroValuesBenchmark(int64_t shape, uint32_t scale) {
    switch (shape) {
        case 0:
            return {ZeroCubeShader(256 * scale), "cube"};
        case 1:
            return {ZeroConstantUsesShader(1023, 32 * scale), "array indexed at many places"};
        case 2:
            return {DeepZeroUsesShader(200, 500 * scale), "deep structures at many places"};
        case 3:
            return {DeepZeroUsesShader(254, 1000 * scale, true),
                    "deepest structures in many variables"};
        default:
            return {ZeroConstantArgumentsShader(8192, 1024 * scale), "array passed at many places"};
    }
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_ZERO_VALUES_FOR_TESTING_H_
