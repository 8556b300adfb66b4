// For tests and benchmarks: zero values of arrays and structures, which the HLSL writer prints as
// a cast of 0 and the HLSL compilers build element by element, in shapes whose elements grow with
// the source or multiply it (large arrays in a few bytes, a zero used at many places, structures
// nested deep).

#ifndef SRC_KEST_LANG_HLSL_WRITER_ZERO_VALUES_FOR_TESTING_H_
#define SRC_KEST_LANG_HLSL_WRITER_ZERO_VALUES_FOR_TESTING_H_

#include <cstdint>
#include <string>

namespace kest::hlsl::writer::test {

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

}  // namespace kest::hlsl::writer::test

#endif  // SRC_KEST_LANG_HLSL_WRITER_ZERO_VALUES_FOR_TESTING_H_
