// For tests and benchmarks: shaders whose constants the HLSL writer and the IR road's WGSL writer
// would print in full many times, or that are large and printed once, or that the SPIR-V writers
// hand on as one constant for a driver to copy at each use: literal tables, a constant that holds
// another twice at every level, and a lookup table indexed at many places.

#ifndef SRC_KEST_LANG_WGSL_WRITER_REPEATED_CONSTANTS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_WRITER_REPEATED_CONSTANTS_FOR_TESTING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kest::wgsl::test {

/// The entries of the tables: `count` vec4u of well-mixed 20-bit values.
inline std::vector<std::array<uint32_t, 4>> LiteralTableEntries(uint32_t count) {
    std::vector<std::array<uint32_t, 4>> entries(count);
    uint32_t state = 0x9e3779b9u;
    for (std::array<uint32_t, 4>& entry : entries) {
        for (uint32_t& value : entry) {
            state = state * 1664525u + 1013904223u;
            value = state >> 12;
        }
    }
    return entries;
}

/// The WGSL text of the first `count` entries, one to a line.
inline std::string LiteralTableElements(uint32_t count) {
    std::string text;
    for (const std::array<uint32_t, 4>& entry : LiteralTableEntries(count)) {
        text += "  vec4u(";
        for (size_t j = 0; j < entry.size(); ++j) {
            text += (j > 0 ? ", " : "") + std::to_string(entry[j]) + "u";
        }
        text += "),\n";
    }
    return text;
}

/// The first entry of the tables as a writer prints it: `vector` ("uint4", "vec4<u32>") with the
/// four values, each with the suffix u.
inline std::string FirstLiteralTableEntry(std::string_view vector) {
    const std::array<uint32_t, 4> entry = LiteralTableEntries(1)[0];
    std::string text(vector);
    for (size_t j = 0; j < entry.size(); ++j) {
        text += (j > 0 ? ", " : "(") + std::to_string(entry[j]) + "u";
    }
    return text + ")";
}

/// How many times `text` holds `part`, apart.
inline size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        count++;
    }
    return count;
}

/// A table of `count` literal vec4u (about 43 bytes each: 0.7 MB of text for 16,385), read once
/// by the compute entry point `main`: its output grows with its text on every road.
inline std::string LiteralTableShader(uint32_t count) {
    const std::string n = std::to_string(count);
    return "@group(0) @binding(0) var<storage, read_write> output : array<vec4u>;\n"
           "const table = array<vec4u, " +
           n + ">(\n" + LiteralTableElements(count) +
           ");\n"
           "@compute @workgroup_size(64)\n"
           "fn main(@builtin(global_invocation_id) id : vec3u) {\n"
           "  output[id.x] = table[id.x % " +
           n + "u];\n}\n";
}

/// The buffer `output` of u32, and `c0 = array(1u, 2u)` and `ci = array(c(i-1), c(i-1))` up to
/// `levels`: 2^(levels+1) scalars in 2^(levels+1) - 1 arrays.
inline std::string NestedConstantDeclarations(uint32_t levels) {
    std::string text =
        "@group(0) @binding(0) var<storage, read_write> output : array<u32>;\n"
        "const c0 = array(1u, 2u);\n";
    for (uint32_t i = 1; i <= levels; ++i) {
        const std::string before = "c" + std::to_string(i - 1);
        text += "const c" + std::to_string(i) + " = array(" + before + ", " + before + ");\n";
    }
    return text;
}

/// The type of c`levels` as the writers name it: `array<u32, 2>` in `levels` more arrays of 2.
inline std::string NestedConstantType(uint32_t levels) {
    std::string type = "array<u32, 2>";
    for (uint32_t i = 0; i < levels; ++i) {
        type = "array<" + type + ", 2>";
    }
    return type;
}

/// `c0 = array(1u, 2u)` and `ci = array(c(i-1), c(i-1))` up to `levels`, 2^(levels+1) scalars,
/// which the compute entry point `main` copies into `variables` function variables, each read at
/// one element: 7 KB of text for 15 levels and 32 variables.
inline std::string NestedConstantShader(uint32_t levels, uint32_t variables) {
    std::string text = NestedConstantDeclarations(levels);
    std::string element;
    for (uint32_t i = 0; i <= levels; ++i) {
        element += "[i % 2u]";
    }
    text +=
        "@compute @workgroup_size(1)\n"
        "fn main(@builtin(local_invocation_index) i : u32) {\n";
    for (uint32_t v = 0; v < variables; ++v) {
        const std::string name = "v" + std::to_string(v);
        text += "  var " + name + " = c" + std::to_string(levels) + ";\n";
        text += "  output[" + std::to_string(v) + "] = " + name + element + ";\n";
    }
    return text + "}\n";
}

/// The constants of NestedConstantDeclarations, c`levels` read at `uses` places of the compute
/// entry point `main`, at an index known at run time only (then at constant ones), each place in
/// a block of its own with `blocks`. Both roads copy the constant into one variable for the
/// places that it serves (all of them, but for `blocks`); each copy holds 2^(levels+2) - 1
/// elements, every array and scalar: 2,047 for the 1,024 scalars of 9 levels.
inline std::string NestedConstantUsesShader(uint32_t levels, uint32_t uses, bool blocks = false) {
    std::string text = NestedConstantDeclarations(levels) +
                       "@compute @workgroup_size(1)\n"
                       "fn main(@builtin(local_invocation_index) i : u32) {\n";
    std::string rest;
    for (uint32_t level = 0; level < levels; ++level) {
        rest += "[1]";
    }
    for (uint32_t u = 0; u < uses; ++u) {
        const std::string n = std::to_string(u);
        const std::string read =
            "output[" + n + "] = c" + std::to_string(levels) + "[i % 2u]" + rest + ";";
        text += blocks ? "  if (i == " + n + "u) { " + read + " }\n" : "  " + read + "\n";
    }
    return text + "}\n";
}

/// The constants of NestedConstantDeclarations, c`levels` passed at `uses` places of the compute
/// entry point `main` to a function that reads it at constant indices; `named`, through
/// `let l = c<levels>;`. Each argument is a copy, on both roads.
inline std::string NestedConstantArgumentsShader(uint32_t levels,
                                                 uint32_t uses,
                                                 bool named = false) {
    std::string leaf;
    for (uint32_t level = 0; level <= levels; ++level) {
        leaf += "[1]";
    }
    const std::string top = "c" + std::to_string(levels);
    std::string text = NestedConstantDeclarations(levels) +
                       "fn f(a : " + NestedConstantType(levels) + ") -> u32 { return a" + leaf +
                       "; }\n"
                       "@compute @workgroup_size(1)\n"
                       "fn main(@builtin(local_invocation_index) i : u32) {\n";
    if (named) {
        text += "  let l = " + top + ";\n";
    }
    for (uint32_t u = 0; u < uses; ++u) {
        text += "  output[i + " + std::to_string(u) + "u] = f(" + (named ? "l" : top) + ");\n";
    }
    return text + "}\n";
}

/// A lookup table of `entries` literal vec4u (1,024 scalars for 256), indexed at `uses` places
/// of the compute entry point `main`, each place in a block of its own with `blocks`, where the
/// writers copy the table at each place rather than once for all of them.
inline std::string LookupTableShader(uint32_t entries, uint32_t uses, bool blocks = false) {
    const std::string n = std::to_string(entries);
    std::string text =
        "@group(0) @binding(0) var<storage, read_write> output : array<vec4u>;\n"
        "const lut = array<vec4u, " +
        n + ">(\n" + LiteralTableElements(entries) +
        ");\n"
        "@compute @workgroup_size(64)\n"
        "fn main(@builtin(global_invocation_id) id : vec3u) {\n"
        "  var sum = vec4u();\n";
    for (uint32_t u = 0; u < uses; ++u) {
        const std::string read =
            "sum += lut[(id.x + " + std::to_string(u * 7) + "u) % " + n + "u];";
        text += blocks ? "  if (id.x == " + std::to_string(u) + "u) { " + read + " }\n"
                       : "  " + read + "\n";
    }
    return text + "  output[id.x] = sum;\n}\n";
}

/// A table of `entries` f32, entry j holding j, read at run time at `uses` places of the compute
/// entry point `main`, `T[(i + k) % entries]` at place k, and their sum stored into output[i]: for
/// i = 0 the sum of the first `uses` entries when `uses` is at most `entries`. 1,000 entries read
/// at 100 places are 11 KB.
inline std::string TableReadsShader(uint32_t entries, uint32_t uses) {
    const std::string n = std::to_string(entries);
    std::string text =
        "@group(0) @binding(0) var<storage, read_write> output : array<u32>;\n"
        "const T = array<f32, " +
        n + ">(";
    for (uint32_t e = 0; e < entries; ++e) {
        text += std::to_string(e) + ".0, ";
    }
    text +=
        ");\n"
        "@compute @workgroup_size(1)\n"
        "fn main(@builtin(local_invocation_index) i : u32) {\n"
        "  var sum = 0.0;\n";
    for (uint32_t u = 0; u < uses; ++u) {
        text += "  sum += T[(i + " + std::to_string(u) + "u) % " + n + "u];\n";
    }
    return text + "  output[i] = u32(sum);\n}\n";
}

/// One of the shapes, at a size that shows its point.
struct RepeatedConstantsShape {
    const char* name;
    std::string wgsl;
};

/// The tables of 16,385 and 32,768 entries (unless `tables` is false: glslang's HLSL front end,
/// under the Direct3D stand-in, takes time that grows with the square of a table's entries to
/// compile it, minutes for 16,385), the 4,096 scalars of 10 levels copied into 4 variables, and a
/// table of 1,024 scalars indexed at 16 places, each in a block of its own, where each place
/// copies it: each constant printed at several places, within the budget of copies (65,536
/// scalars copied into 32 variables, which were 16.8 MB of HLSL before the naming, are refused for
/// their copies).
inline std::vector<RepeatedConstantsShape> RepeatedConstantsShapes(bool tables = true) {
    std::vector<RepeatedConstantsShape> shapes;
    if (tables) {
        shapes.push_back({"LiteralTable16385", LiteralTableShader(16385)});
        shapes.push_back({"LiteralTable32768", LiteralTableShader(32768)});
    }
    shapes.push_back({"NestedConstantInVariables", NestedConstantShader(10, 4)});
    shapes.push_back({"LookupTableAtManyPlaces", LookupTableShader(256, 16, /* blocks */ true)});
    return shapes;
}

/// A shape that the SPIR-V writer's benchmarks time, and its label.
struct ConstantCopiesBenchmarkShape {
    std::string wgsl;
    const char* label;
};

/// The SPIR-V writer's benchmark shape number `shape`, at `scale` 1 (N) or 2 (2N): a literal
/// table read once; a lookup table of 4,096 vec4u read at 24 places (16,385 elements a copy, made
/// once by both roads); and the constant of 1,024 scalars in 9 levels read at many places, in
/// blocks of their own, and passed at many places.
inline ConstantCopiesBenchmarkShape ConstantCopiesBenchmark(int64_t shape, uint32_t scale) {
    switch (shape) {
        case 0:
            return {LiteralTableShader(16384 * scale), "literal table read once"};
        case 1:
            return {LookupTableShader(4096, 24 * scale), "lookup table at a few places"};
        case 2:
            return {NestedConstantUsesShader(9, 1024 * scale), "nested constant at many places"};
        case 3:
            return {NestedConstantUsesShader(9, 1024 * scale, /* blocks */ true),
                    "nested constant in many blocks"};
        default:
            return {NestedConstantArgumentsShader(9, 1024 * scale),
                    "nested constant passed at many places"};
    }
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_WRITER_REPEATED_CONSTANTS_FOR_TESTING_H_
