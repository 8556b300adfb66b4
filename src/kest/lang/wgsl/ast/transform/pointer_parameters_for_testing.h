// For tests and benchmarks: shaders whose functions take pointers that direct variable access
// rewrites, made as large as wanted: many functions each called along one set of access paths,
// whose output grows with the source alone, and one long helper called for a few variables, or
// pairs of them, which is copied once for each beyond the first.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/unfolding_limits.h"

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

/// `helper(p, q)` over two pointers to array<vec4f, 16> in `space`, "private" or "storage"
/// (read_write, with the extension), of `statements` statements of the form
/// `(*p)[i] += (*q)[j] * (*p)[k] + (*q)[l];`, called by the compute entry point `main` for `pairs`
/// distinct pairs of arrays a0, a1, ...: (a0, a1), (a0, a2), ..., (a1, a0), ... of the fewest
/// arrays that hold so many pairs. The IR road makes one variant of the helper for each pair, and
/// so do the syntax-tree roads for storage arrays; for private ones they pass pointers to the
/// arrays to one variant.
inline std::string ArrayPairsHelperShader(const std::string& space,
                                          uint32_t statements,
                                          uint32_t pairs) {
    const bool storage = space == "storage";
    uint32_t arrays = 2;
    while (arrays * (arrays - 1) < pairs) {
        arrays++;
    }
    std::string text = storage ? kFullPointerParameters : "";
    for (uint32_t a = 0; a < arrays; ++a) {
        const std::string name = "a" + std::to_string(a);
        text += storage ? "@group(0) @binding(" + std::to_string(a) +
                              ") var<storage, read_write> " + name + " : array<vec4f, 16>;\n"
                        : "var<private> " + name + " : array<vec4f, 16>;\n";
    }
    const std::string pointer =
        storage ? "ptr<storage, array<vec4f, 16>, read_write>" : "ptr<private, array<vec4f, 16>>";
    text += "fn helper(p : " + pointer + ", q : " + pointer + ") {\n";
    auto element = [](const char* pointer, uint32_t index) {
        return std::string("(*") + pointer + ")[" + std::to_string(index % 16) + "]";
    };
    for (uint32_t s = 0; s < statements; ++s) {
        text += "  " + element("p", s) + " += " + element("q", s + 3) + " * " +
                element("p", s + 7) + " + " + element("q", s + 12) + ";\n";
    }
    text += "}\n@compute @workgroup_size(1) fn main() {\n";
    uint32_t made = 0;
    for (uint32_t a = 0; a < arrays && made < pairs; ++a) {
        for (uint32_t b = 0; b < arrays && made < pairs; ++b) {
            if (a != b) {
                text += "  helper(&a" + std::to_string(a) + ", &a" + std::to_string(b) + ");\n";
                made++;
            }
        }
    }
    return text + "}\n";
}

/// The instructions and operands of the helper of ArrayPairsHelperShader, as the IR road's
/// transform counts them: for each statement four accesses of an element, three each, four
/// loads, two each, the multiplication and the two additions, three each, and the store, three;
/// and the return, two.
inline constexpr uint64_t ArrayPairsHelperInstructionsAndOperands(uint32_t statements) {
    return uint64_t{32} * statements + 2;
}

/// The expressions of the helper of ArrayPairsHelperShader, as the syntax-tree roads' transform
/// counts them once the writers have expanded its compound assignments into `x = x + y`: for
/// each statement five elements, `(*p)[i]` of four each (the pointer, what it points at, the
/// index and the element), the multiplication and the two additions.
inline constexpr uint64_t ArrayPairsHelperExpressions(uint32_t statements) {
    return uint64_t{23} * statements;
}

/// What `copies` variants of a function whose body counts `parts` count against the budget of
/// every copy: the body and the function, each time.
inline constexpr uint64_t EveryCopyParts(uint64_t copies, uint64_t parts) {
    return copies * (parts + core::kPartsPerCopiedFunction);
}

/// The refusal of a module whose copies pass the floor of the budget of every copy, from
/// "' copies more than", after the name of the function called, on the IR road (`use_ir`) or
/// on the syntax-tree roads.
inline std::string PastTheFloorOfEveryCopy(bool use_ir) {
    const std::string floor = std::to_string(core::kMaxCopiedParts);
    return "' copies more than " + floor + " parts into function variants (" +
           (use_ir ? "an instruction or operand" : "an expression") + " each, and " +
           std::to_string(core::kPartsPerCopiedFunction) +
           " for a function), counted over the whole module, whose budget is " +
           std::to_string(core::kCopiedPartsPerModulePart) + " per part and never below " + floor;
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_PARAMETERS_FOR_TESTING_H_
