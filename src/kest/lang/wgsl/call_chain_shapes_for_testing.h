// For tests: a fragment entry point above a chain of calls as long as a module may hold, with one
// of the things at the bottom that the writers' passes follow down the chain. A walk that called
// itself once per level of calls would overflow the compiler's stack long before the end.

#ifndef SRC_KEST_LANG_WGSL_CALL_CHAIN_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_CALL_CHAIN_SHAPES_FOR_TESTING_H_

#include <cstdint>
#include <string>

namespace kest::wgsl::test {

/// The levels of the chains: several times the depth at which a walk with a frame per call
/// overflowed a stack of 4 MiB (from about 7,900 to 11,000 levels, by build).
inline constexpr uint32_t kCallChainLevels = 50'000;

/// The levels of the chains whose outputs go through the outside checks, which take time
/// quadratic in the functions of a module (SPIRV-Tools' validator finds the entry points that
/// reach each function one function at a time).
inline constexpr uint32_t kCheckedCallChainLevels = 1'000;

/// What the function at the bottom of a chain does, and so what every level passes down.
enum class ChainBottom {
    kNothing,
    kDiscard,
    kStoreThroughPointer,
    kTextureAndSampler,
};

struct CallChainCase {
    /// A name that can end a test's name.
    const char* name;
    ChainBottom bottom;
};

inline constexpr CallChainCase kCallChainCases[] = {
    {"nothing", ChainBottom::kNothing},
    {"discard", ChainBottom::kDiscard},
    {"store_through_a_pointer_parameter", ChainBottom::kStoreThroughPointer},
    {"texture_and_sampler_parameters", ChainBottom::kTextureAndSampler},
};

/// The fragment entry point `main` calls level0, each level(i) calls level(i + 1), and the last
/// holds `bottom`.
inline std::string CallChainShader(ChainBottom bottom, uint32_t levels = kCallChainLevels) {
    std::string params;
    std::string args;
    std::string result;
    std::string body;
    std::string text;
    std::string entry = "  level0();\n  return vec4f(1.0);\n";
    switch (bottom) {
        case ChainBottom::kNothing:
            break;
        case ChainBottom::kDiscard:
            body = "  discard;\n";
            break;
        case ChainBottom::kStoreThroughPointer:
            params = "p : ptr<function, f32>";
            args = "p";
            body = "  *p = 0.5;\n";
            entry = "  var x = 1.0;\n  level0(&x);\n  return vec4f(x);\n";
            break;
        case ChainBottom::kTextureAndSampler:
            text =
                "@group(0) @binding(0) var tex : texture_2d<f32>;\n"
                "@group(0) @binding(1) var samp : sampler;\n";
            params = "t : texture_2d<f32>, s : sampler";
            args = "t, s";
            result = " -> vec4f";
            body = "  return textureSample(t, s, vec2f(0.5));\n";
            entry = "  return level0(tex, samp);\n";
            break;
    }
    const std::string call_prefix = result.empty() ? "  " : "  return ";
    for (uint32_t i = 0; i + 1 < levels; ++i) {
        text += "fn level" + std::to_string(i) + "(" + params + ")" + result + " {\n" +
                call_prefix + "level" + std::to_string(i + 1) + "(" + args + ");\n}\n";
    }
    text += "fn level" + std::to_string(levels - 1) + "(" + params + ")" + result + " {\n" + body +
            "}\n";
    return text + "@fragment fn main() -> @location(0) vec4f {\n" + entry + "}\n";
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_CALL_CHAIN_SHAPES_FOR_TESTING_H_
