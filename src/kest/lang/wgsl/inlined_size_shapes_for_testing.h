// For tests: shaders whose entry points, with every call inlined, grow with a product of two
// counts of the source or double with each level of calls, as the compilers after the writers
// build them.

#ifndef SRC_KEST_LANG_WGSL_INLINED_SIZE_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_INLINED_SIZE_SHAPES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl::test {

/// `statements` stores into a private array, each `g[i] = g[j] * x;`: 9 expressions and
/// statements.
inline std::string HelperStores(uint32_t statements) {
    std::string body;
    for (uint32_t i = 0; i < statements; ++i) {
        body +=
            "  g[" + std::to_string(i % 16) + "] = g[" + std::to_string((i * 7) % 16) + "] * x;\n";
    }
    return body;
}

/// A helper of `statements` stores, called `calls` times by the compute entry point `main`.
inline std::string HelperCallsShader(uint32_t statements, uint32_t calls) {
    std::string text = "var<private> g : array<f32, 16>;\nfn helper(x : f32) {\n" +
                       HelperStores(statements) + "}\n@compute @workgroup_size(1) fn main() {\n";
    for (uint32_t i = 0; i < calls; ++i) {
        text += "  helper(" + std::to_string(i) + ".0);\n";
    }
    return text + "}\n";
}

/// d0 of `statements` stores, and each d(i) up to d(depth) calling d(i-1) twice; the compute
/// entry point `main` calls d(depth) once, and inlines d0 2^depth times.
inline std::string CallDoublingShader(uint32_t depth, uint32_t statements = 1) {
    std::string text =
        "var<private> g : array<f32, 16>;\nfn d0(x : f32) {\n" + HelperStores(statements) + "}\n";
    for (uint32_t i = 1; i <= depth; ++i) {
        const std::string callee = "d" + std::to_string(i - 1);
        text += "fn d" + std::to_string(i) + "(x : f32) {\n  " + callee + "(x);\n  " + callee +
                "(x + 1.0);\n}\n";
    }
    return text + "@compute @workgroup_size(1) fn main() {\n  d" + std::to_string(depth) +
           "(1.0);\n}\n";
}

/// A module and the writers' verdict on it, the same on every road, since each counts the program
/// it is given before its own work: a case of a budget that the SPIR-V and HLSL writers share.
struct WriterBudgetCase {
    const char* name;
    std::string wgsl;
    /// Empty when the module is written; else the one error's text.
    std::string error;
};

/// Both sides of the budget's floor of 1,048,576 expressions and statements. Each call of a
/// helper of 1024 stores inlines 9217 of them; d0 inlines 10 and each level d(i) 9 more than twice
/// what the level below it does, 19 * 2^i - 9: d15 inlines 622,583, d16 1,245,175.
inline std::vector<WriterBudgetCase> InlinedSizeCases() {
    const std::string floor = "1048576 expressions and statements";
    const auto at_the_call = [&](const std::string& callee) {
        return "the call of '" + callee + "' in entry point 'main' inlines more than " + floor;
    };
    return {
        {"HelperCalledUpToTheFloor", HelperCallsShader(1024, 113), ""},
        {"HelperCalledOnceMore", HelperCallsShader(1024, 114),
         "entry point 'main' inlines more than " + floor +
             ", counted over each entry point alone, whose budget is 8 per syntax-tree node and "
             "never below 1048576; it passes the budget at its call of 'helper', which inlines "
             "9217"},
        {"DoublingFifteenDeep", CallDoublingShader(15), ""},
        {"DoublingSixteenDeep", CallDoublingShader(16), at_the_call("d16")},
        // 2^200 copies of d0, held far below any wrap.
        {"Doubling200Deep", CallDoublingShader(200), at_the_call("d200")},
    };
}

/// The message of the one diagnostic in `diagnostics`, or all of them when there are more or
/// none.
inline std::string OneMessage(const diag::List& diagnostics) {
    return diagnostics.Count() == 1 ? diagnostics.begin()->message : diagnostics.Str();
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_INLINED_SIZE_SHAPES_FOR_TESTING_H_
