// For tests and benchmarks: stores of padded structures into storage memory, whose padding the
// SPIR-V writer keeps through one helper function for each padded part, in shapes whose helpers
// grow with the source (one structure of many padded members) or multiply it (many structures
// that each hold a type of shared padded members).

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PADDED_STORES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PADDED_STORES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::wgsl::test {

/// Padded structures stored whole into storage buffers.
struct PaddedStores {
    const char* name;
    /// Without levels, `struct S { m0 : P0, m1 : P1, ... }` of `members` structures
    /// `struct Pi { @size(16) a : f32 }`, each padded after its member, stored into one buffer.
    uint32_t members = 0;
    /// With levels, `struct S0 { a : f32, b : f32 }` and
    /// `struct Si { a : S(i-1), @align(16) b : S(i-1) }` up to S(levels), padded at every level
    /// but the first, and `wrappers` structures `struct Wi { s : S(levels), x : f32 }`, each
    /// stored into a buffer of its own; without wrappers, `buffers` buffers of S(levels), each
    /// stored.
    uint32_t levels = 0;
    uint32_t wrappers = 0;
    uint32_t buffers = 1;

    /// The helpers that the stores of each type stored call, directly or through the helpers
    /// they call, each call counted: one for S and one for each Pi; 2^levels - 1 for S(levels),
    /// one for each Si on each path to it, S0 having no padding; one more for each wrapper.
    /// Stores of one type call the same helpers.
    uint64_t Helpers() const {
        if (levels == 0) {
            return uint64_t{members} + 1;
        }
        return wrappers == 0 ? (uint64_t{1} << levels) - 1 : (uint64_t{1} << levels) * wrappers;
    }
};

/// The shapes of the writers' tests and benchmarks.
inline constexpr PaddedStores kLargePaddedStructure{.name = "LargePaddedStructure",
                                                    .members = 4200};
inline constexpr PaddedStores kManyPaddedWrappers{.name = "ManyPaddedWrappers",
                                                  .levels = 11,
                                                  .wrappers = 512};

/// The shader of `shape`.
inline std::string PaddedStoresShader(const PaddedStores& shape) {
    std::string text;
    std::string body;
    const auto buffer = [&](uint32_t binding, const std::string& name, const std::string& type) {
        text += "@group(0) @binding(" + std::to_string(binding) + ") var<storage, read_write> " +
                name + " : " + type + ";\n";
        body += " { let v = " + name + "; " + name + " = v; }";
    };
    if (shape.levels == 0) {
        for (uint32_t i = 0; i < shape.members; ++i) {
            text += "struct P" + std::to_string(i) + " { @size(16) a : f32 }\n";
        }
        text += "struct S {";
        for (uint32_t i = 0; i < shape.members; ++i) {
            const std::string n = std::to_string(i);
            text += (i == 0 ? " m" : ", m") + n + " : P" + n;
        }
        text += " }\n";
        buffer(0, "buffer", "S");
    } else {
        text += "struct S0 { a : f32, b : f32 }\n";
        for (uint32_t i = 1; i <= shape.levels; ++i) {
            const std::string inner = "S" + std::to_string(i - 1);
            text += "struct S" + std::to_string(i) + " { a : " + inner +
                    ", @align(16) b : " + inner + " }\n";
        }
        const std::string top = "S" + std::to_string(shape.levels);
        for (uint32_t i = 0; i < shape.wrappers; ++i) {
            const std::string n = std::to_string(i);
            text += "struct W" + n + " { s : " + top + ", x : f32 }\n";
            buffer(i, "b" + n, "W" + n);
        }
        for (uint32_t i = 0; shape.wrappers == 0 && i < shape.buffers; ++i) {
            buffer(i, "b" + std::to_string(i), top);
        }
    }
    text += "@compute @workgroup_size(1) fn main() {" + body + " }\n";
    return text;
}

/// The refusal of the stores of a shape of many wrappers by a module budget of `limit` helpers,
/// `factor` per `unit` past 4096, that the module's count passes at the wrapper whose
/// `per_wrapper` helpers, after those of the wrappers before it, pass the limit (after "error: "
/// and the store's place).
inline std::string WrappersPaddingRefusal(uint64_t limit,
                                          uint64_t per_wrapper,
                                          uint64_t factor,
                                          std::string_view unit) {
    return "keeping the padding of the module's stored values takes more than " +
           std::to_string(limit) +
           " helper functions, counted over the whole module, whose budget is " +
           std::to_string(factor) + " per " + std::string(unit) +
           " and never below 4096; it passes the budget at a stored value of type 'W" +
           std::to_string(limit / per_wrapper) + "', which takes " + std::to_string(per_wrapper);
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PADDED_STORES_FOR_TESTING_H_
