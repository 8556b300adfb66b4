// For tests and benchmarks: workgroup variables of structures of atomics, which the writers zero
// one atomic at a time, in shapes whose zeroing stores grow with the source (one variable of a
// structure written out) or multiply it (many variables, many entry points, shared members).

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kest::wgsl::test {

/// A structure of atomics in workgroup memory: how many, in which variables, zeroed by which
/// entry points.
struct WorkgroupAtomics {
    const char* name;
    /// Without levels, the atomics of `struct A { a0 : T, ... }` (T an alias of atomic<u32>);
    /// with levels, `struct A0 { a : T, b : T }` and `struct Ai { a : A(i-1), b : A(i-1) }` up
    /// to A(levels), whose 2^(levels+1) atomics are written in a few lines.
    uint32_t atomics = 0;
    uint32_t levels = 0;
    /// The workgroup variables w0, w1, ... of the structure.
    uint32_t variables = 1;
    /// The compute entry points main0, main1, ..., each of which adds to an atomic of every
    /// variable.
    uint32_t entry_points = 1;

    /// The atomics of the structure.
    uint64_t Atomics() const { return levels == 0 ? atomics : uint64_t{2} << levels; }

    /// The stores that zero every variable in every entry point, one for each atomic.
    uint64_t Stores() const { return Atomics() * variables * entry_points; }
};

/// The shapes of the writers' tests and benchmarks.
inline constexpr WorkgroupAtomics kOneLargeVariable{.name = "OneLargeVariable", .atomics = 8192};
inline constexpr WorkgroupAtomics kManyVariables{.name = "ManyVariables",
                                                 .atomics = 4096,
                                                 .variables = 512};
inline constexpr WorkgroupAtomics kManyEntryPoints{.name = "ManyEntryPoints",
                                                   .atomics = 4096,
                                                   .entry_points = 512};
/// Three variables of 2048 atomics each, from 12 short declarations.
inline constexpr WorkgroupAtomics kSharedMembers{.name = "SharedMembers",
                                                 .levels = 10,
                                                 .variables = 3};
/// Two variables of 4096 atomics each, from 13 short declarations: 32768 bytes of workgroup
/// memory, which a device may allow.
inline constexpr WorkgroupAtomics kTwoSharedVariables{.name = "TwoSharedVariables",
                                                      .levels = 11,
                                                      .variables = 2};

/// The shader of `shape`.
inline std::string WorkgroupAtomicsShader(const WorkgroupAtomics& shape) {
    std::string text = "alias T = atomic<u32>;\n";
    std::string structure = "A";
    if (shape.levels == 0) {
        text += "struct A {";
        for (uint32_t i = 0; i < shape.atomics; ++i) {
            text += (i == 0 ? " a" : ", a") + std::to_string(i) + " : T";
        }
        text += " }\n";
    } else {
        text += "struct A0 { a : T, b : T }\n";
        for (uint32_t i = 1; i <= shape.levels; ++i) {
            const std::string inner = "A" + std::to_string(i - 1);
            text += "struct A" + std::to_string(i) + " { a : " + inner + ", b : " + inner + " }\n";
        }
        structure += std::to_string(shape.levels);
    }
    const std::string first_atomic = shape.levels == 0 ? ".a0" : ".b";
    for (uint32_t v = 0; v < shape.variables; ++v) {
        text += "var<workgroup> w" + std::to_string(v) + " : " + structure + ";\n";
    }
    for (uint32_t e = 0; e < shape.entry_points; ++e) {
        text += "@compute @workgroup_size(64) fn main" + std::to_string(e) + "() {";
        for (uint32_t v = 0; v < shape.variables; ++v) {
            std::string atomic = "w" + std::to_string(v);
            for (uint32_t i = 0; i < shape.levels; ++i) {
                atomic += ".a";
            }
            text += " atomicAdd(&" + atomic + first_atomic + ", 1u);";
        }
        text += " }\n";
    }
    return text;
}

/// The variable whose stores a budget of `limit` refuses in `shape`: the first whose stores,
/// added to those of the pairs of an entry point and a variable before it, pass the limit; none
/// when all fit.
inline std::optional<std::string> RefusedVariable(const WorkgroupAtomics& shape, uint64_t limit) {
    const uint64_t pairs_within = limit / shape.Atomics();
    if (pairs_within >= uint64_t{shape.variables} * shape.entry_points) {
        return std::nullopt;
    }
    return "w" + std::to_string(pairs_within % shape.variables);
}

/// The refusal of `shape` by a module budget of `limit` stores, `factor` per `unit` past 4096,
/// that the variable of RefusedVariable passes (after "error: " and the variable's place).
inline std::string ZeroingRefusal(const WorkgroupAtomics& shape,
                                  uint64_t limit,
                                  uint64_t factor,
                                  std::string_view unit) {
    return "zero-initializing workgroup variable '" +
           RefusedVariable(shape, limit).value_or("<none>") + "' of type 'A" +
           (shape.levels == 0 ? "" : std::to_string(shape.levels)) + "' takes more than " +
           std::to_string(limit) + " stores, counted over the whole module, whose budget is " +
           std::to_string(factor) + " per " + std::string(unit) + " and never below 4096";
}

/// The count that a refusal `error` says its budget is: the number after "takes more than ".
inline uint64_t RefusalCount(const std::string& error) {
    const size_t at = error.find("takes more than ");
    return at == std::string::npos ? 0 : std::stoull(error.substr(at + 16));
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_
