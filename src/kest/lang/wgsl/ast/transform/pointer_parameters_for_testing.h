// For tests and benchmarks: shaders whose functions take pointers that direct variable access
// rewrites, made as large as wanted: many functions each called along one set of access paths,
// whose output grows with the source alone, and one long helper called for a few variables,
// which is copied once for each variable beyond the first.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_

#include <cstdint>
#include <string>

namespace kest::wgsl::test {

/// The text that enables pointer arguments that reach into a variable, with which the
/// syntax-tree roads rewrite pointer parameters too.
inline constexpr const char* kFullPointerParameters =
    "enable brisalin_experimental_full_ptr_parameters;\n";

/// `count` functions f0, f1, ... of four statements, each taking `p : ptr<space, vec4f>`, where
/// `space` is "function", "private" or "storage" (read_write, which needs the extension); the
/// compute entry point `main` calls each once with `&v`, a vec4f variable in that space. Every
/// function has one set of access paths, so direct variable access makes one variant of each,
/// which takes its place.
inline std::string PointerParameterFunctionsShader(const std::string& space,
                                                   uint32_t count,
                                                   bool full_pointer_parameters = false) {
    std::string text = full_pointer_parameters ? kFullPointerParameters : "";
    std::string pointer = "ptr<" + space + ", vec4f>";
    if (space == "private") {
        text += "var<private> v : vec4f;\n";
    } else if (space == "storage") {
        text += "@group(0) @binding(0) var<storage, read_write> v : vec4f;\n";
        pointer = "ptr<storage, vec4f, read_write>";
    }
    for (uint32_t i = 0; i < count; ++i) {
        text += "fn f" + std::to_string(i) + "(p : " + pointer +
                ") { (*p).x += " + std::to_string(i % 7) +
                ".0; (*p).y *= 2.0; *p = (*p).wzyx; (*p).z = (*p).w - 0.5; }\n";
    }
    text += "@compute @workgroup_size(1) fn main() {\n";
    if (space == "function") {
        text += "  var v : vec4f;\n";
    }
    for (uint32_t i = 0; i < count; ++i) {
        text += "  f" + std::to_string(i) + "(&v);\n";
    }
    return text + "}\n";
}

/// `helper(p : ptr<private, array<vec4f, 16>>)` of `statements` statements of the form
/// `(*p)[i] = (*p)[j] * (*p)[k] + (*p)[l];`, called by the compute entry point `main` for each of
/// `arrays` private arrays a0, a1, ... of 16 vec4f. The IR road makes one variant of the helper
/// for each array; the syntax-tree roads pass a pointer to the array to one variant.
inline std::string PrivateArrayHelperShader(uint32_t statements, uint32_t arrays) {
    std::string text;
    for (uint32_t a = 0; a < arrays; ++a) {
        text += "var<private> a" + std::to_string(a) + " : array<vec4f, 16>;\n";
    }
    text += "fn helper(p : ptr<private, array<vec4f, 16>>) {\n";
    auto element = [](uint32_t index) { return "(*p)[" + std::to_string(index % 16) + "]"; };
    for (uint32_t s = 0; s < statements; ++s) {
        text += "  " + element(s) + " = " + element(s + 3) + " * " + element(s + 7) + " + " +
                element(s + 12) + ";\n";
    }
    text += "}\n@compute @workgroup_size(1) fn main() {\n";
    for (uint32_t a = 0; a < arrays; ++a) {
        text += "  helper(&a" + std::to_string(a) + ");\n";
    }
    return text + "}\n";
}

/// The instructions and operands of the helper of PrivateArrayHelperShader, as the IR road's
/// transform counts them: for each statement four accesses of an element of `p`, three each,
/// three loads, two each, the multiplication, the addition and the store, three each; and the
/// return, two.
inline constexpr uint64_t PrivateArrayHelperInstructionsAndOperands(uint32_t statements) {
    return uint64_t{27} * statements + 2;
}

/// The instructions and operands of the whole module of PrivateArrayHelperShader: the helper's;
/// for each array its variable, two, and its call, three; and the return of `main`, two.
inline constexpr uint64_t PrivateArrayHelperModuleInstructionsAndOperands(uint32_t statements,
                                                                          uint32_t arrays) {
    return PrivateArrayHelperInstructionsAndOperands(statements) + uint64_t{5} * arrays + 2;
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_
