// For tests: modules whose entry points share one structure of inputs, which the SPIR-V and HLSL
// writers declare again for each entry point, on both sides of the budget of their inputs and
// outputs.

#ifndef SRC_KEST_LANG_WGSL_ENTRY_POINT_INTERFACE_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_ENTRY_POINT_INTERFACE_SHAPES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/inlined_size_shapes_for_testing.h"

namespace kest::wgsl::test {

/// A structure of `members` f32 locations and `entry_points` fragment entry points frag0,
/// frag1, ... that each take it and return one location: `members` + 1 inputs and outputs each.
/// With `position`, the last entry point also takes the position builtin, one more.
inline std::string SharedInterfaceShader(uint32_t entry_points, uint32_t members, bool position) {
    std::string text = "struct Varyings {\n";
    for (uint32_t i = 0; i < members; ++i) {
        text += "  @location(" + std::to_string(i) + ") m" + std::to_string(i) + " : f32,\n";
    }
    text += "}\n";
    for (uint32_t i = 0; i < entry_points; ++i) {
        const bool last = i + 1 == entry_points;
        text += "@fragment fn frag" + std::to_string(i) + "(v : Varyings" +
                (position && last ? ", @builtin(position) p : vec4f" : "") +
                ") -> @location(0) vec4f {\n  return vec4f(v.m" + std::to_string(i % members) +
                ");\n}\n";
    }
    return text;
}

/// 128 entry points of a structure of 255 locations and a returned one: 32,768 inputs and
/// outputs, the floor of the budget, written; with one input more at the last, refused there.
inline std::vector<WriterBudgetCase> EntryPointInterfaceCases() {
    static_assert(core::kMaxEntryPointInterfaceParts == 128 * 256);
    return {
        {"AtTheFloor", SharedInterfaceShader(128, 255, false), ""},
        {"OneInputMore", SharedInterfaceShader(128, 255, true),
         "the module's entry points have more than 32768 inputs and outputs, counted over the "
         "whole module, whose budget is 4 per syntax-tree node and never below 32768; it passes "
         "the budget at entry point 'frag127', which has 257"},
    };
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_ENTRY_POINT_INTERFACE_SHAPES_FOR_TESTING_H_
