// For tests and benchmarks: workgroup variables of structures of atomics, which the writers zero
// one atomic at a time, in shapes whose zeroing stores grow with the source (one variable of a
// structure written out) or multiply it (many variables, many entry points, shared members).

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    /// The workgroup variables w0, w1, ... of the structure, or with wrappers of
    /// `struct B0 { m : A }` and `struct Bi { m : B(i-1) }` up to B(wrappers - 1), each a step
    /// more on the path of every store.
    uint32_t variables = 1;
    uint32_t wrappers = 0;
    /// The compute entry points main0, main1, ..., each of which adds to an atomic of every
    /// variable.
    uint32_t entry_points = 1;
    /// Members of f32 in unused structures of 16,000 members each, which make the module larger
    /// and so its budget.
    uint32_t filler = 0;

    /// The atomics of the structure.
    uint64_t Atomics() const { return levels == 0 ? atomics : uint64_t{2} << levels; }

    /// The stores that zero every variable in every entry point, one for each atomic.
    uint64_t Stores() const { return Atomics() * variables * entry_points; }

    /// The steps of the path from a variable to each of its atomics.
    uint32_t Path() const { return wrappers + levels + 1; }

    /// What the budget counts for each variable an entry point zeroes: a store for each atomic,
    /// or as many as its path's steps when they are more than 16.
    uint64_t CountedPerVariable() const { return Atomics() * (Path() <= 16 ? 1 : Path()); }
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
/// 17 variables of 256 atomics each, 8 steps deep, from 8 short declarations: 4,352 stores.
inline constexpr WorkgroupAtomics kSeventeenSmallVariables{.name = "SeventeenSmallVariables",
                                                           .levels = 7,
                                                           .variables = 17};
/// 16,384 atomics 14 steps deep in one variable, 65,536 bytes of workgroup memory, the most a
/// device allows.
inline constexpr WorkgroupAtomics kFullWorkgroupMemory{.name = "FullWorkgroupMemory", .levels = 13};
/// Two variables of 1,024 atomics 21 steps deep, each within the floor and both past it: 8 KB of
/// workgroup memory.
inline constexpr WorkgroupAtomics kTwoDeepVariables{.name = "TwoDeepVariables",
                                                    .atomics = 1024,
                                                    .variables = 2,
                                                    .wrappers = 20};
/// 4,096 atomics from 13 short declarations at the end of 240 nested structures of one member
/// each: 252 steps a store, in 6.8 KB.
inline constexpr WorkgroupAtomics kDeeplyWrappedAtomics{.name = "DeeplyWrappedAtomics",
                                                        .levels = 11,
                                                        .wrappers = 240};
/// 64 variables of that, in a module made 680 KB long by unused structures.
inline constexpr WorkgroupAtomics kDeeplyWrappedVariables{.name = "DeeplyWrappedVariables",
                                                          .levels = 11,
                                                          .variables = 64,
                                                          .wrappers = 240,
                                                          .filler = 46000};

/// A shape of the writers' tests, and whether every road that zeroes workgroup memory refuses it.
struct ZeroingBudgetCase {
    WorkgroupAtomics shape;
    bool refused;
};

/// The shapes of the writers' tests: on both sides of the floor and of the ordinary path, and
/// those that multiply what they declare or zero it along long paths.
inline std::vector<ZeroingBudgetCase> ZeroingBudgetCases() {
    return {
        {kOneLargeVariable, false},
        {kManyVariables, true},
        {kManyEntryPoints, true},
        {kSeventeenSmallVariables, false},
        {kFullWorkgroupMemory, false},
        // 32,768 stores, the floor, and 4,096 more.
        {{.name = "EightVariablesAtTheFloor", .levels = 11, .variables = 8}, false},
        {{.name = "NineVariablesPastTheFloor", .levels = 11, .variables = 9}, true},
        // 15 and 16 variables of 128 atomics 17 steps deep, 17 stores each.
        {{.name = "SeventeenStepsWithin", .levels = 6, .variables = 15, .wrappers = 10}, false},
        {{.name = "SeventeenStepsPast", .levels = 6, .variables = 16, .wrappers = 10}, true},
        {kTwoDeepVariables, true},
        {kDeeplyWrappedAtomics, true},
        {kDeeplyWrappedVariables, true},
    };
}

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
    std::string path;
    for (uint32_t i = 0; i < shape.wrappers; ++i) {
        text += "struct B" + std::to_string(i) + " { m : " + structure + " }\n";
        structure = "B" + std::to_string(i);
        path += ".m";
    }
    for (uint32_t i = 0; i < shape.filler; i += 16000) {
        text += "struct F" + std::to_string(i / 16000) + " {";
        for (uint32_t j = i; j < shape.filler && j < i + 16000; ++j) {
            text += (j == i ? " f" : ", f") + std::to_string(j) + " : f32";
        }
        text += " }\n";
    }
    for (uint32_t i = 0; i < shape.levels; ++i) {
        path += ".a";
    }
    path += shape.levels == 0 ? ".a0" : ".b";
    for (uint32_t v = 0; v < shape.variables; ++v) {
        text += "var<workgroup> w" + std::to_string(v) + " : " + structure + ";\n";
    }
    for (uint32_t e = 0; e < shape.entry_points; ++e) {
        text += "@compute @workgroup_size(64) fn main" + std::to_string(e) + "() {";
        for (uint32_t v = 0; v < shape.variables; ++v) {
            text += " atomicAdd(&w" + std::to_string(v) + path + ", 1u);";
        }
        text += " }\n";
    }
    return text;
}

/// `variables` atomic workgroup variables that one helper adds to, below a chain of `functions`
/// functions (each calls the one before it, the first calls the helper) that the entry point
/// `main` calls at its top: every function reaches every variable, and the entry point zeroes
/// each once. A chain, so that a compiler that inlines every call copies the helper once.
inline std::string HelperUnderAChainShader(uint32_t variables, uint32_t functions) {
    std::string text;
    std::string helper = "fn h() {";
    for (uint32_t v = 0; v < variables; ++v) {
        text += "var<workgroup> w" + std::to_string(v) + " : atomic<u32>;\n";
        helper += " atomicAdd(&w" + std::to_string(v) + ", 1u);";
    }
    text += helper + " }\n";
    for (uint32_t f = 0; f < functions; ++f) {
        text += "fn f" + std::to_string(f) + "() { " +
                (f == 0 ? std::string("h") : "f" + std::to_string(f - 1)) + "(); }\n";
    }
    return text + "@compute @workgroup_size(64) fn main() { f" + std::to_string(functions - 1) +
           "(); }\n";
}

/// `entry_points` compute entry points that each call one function, which calls `functions`
/// others: with `at_leaves`, each of those names the workgroup variable w; else they name a
/// private variable and the function names w after its calls. Every entry point zeroes w alone.
inline std::string DiamondUnderEntryPointsShader(uint32_t entry_points,
                                                 uint32_t functions,
                                                 bool at_leaves) {
    std::string text = "var<workgroup> w : u32;\nvar<private> p : u32;\n";
    std::string diamond = "fn d() {";
    for (uint32_t f = 0; f < functions; ++f) {
        text += "fn l" + std::to_string(f) + (at_leaves ? "() { w = 1u; }\n" : "() { p = 1u; }\n");
        diamond += " l" + std::to_string(f) + "();";
    }
    text += diamond + (at_leaves ? " }\n" : " w = 1u; }\n");
    for (uint32_t e = 0; e < entry_points; ++e) {
        text += "@compute @workgroup_size(64) fn e" + std::to_string(e) + "() { d(); }\n";
    }
    return text;
}

/// `entry_points` compute entry points that each store to a workgroup variable of their own, and
/// so zero it: the writers' syntax-tree roads give each a parameter, a structure of its inputs
/// and a wrapper, placed among the module's declarations beside it.
inline std::string EntryPointsOfTheirOwnShader(uint32_t entry_points) {
    std::string text;
    for (uint32_t e = 0; e < entry_points; ++e) {
        const std::string n = std::to_string(e);
        text += "var<workgroup> w" + n + " : u32;\n@compute @workgroup_size(1) fn e" + n +
                "() { w" + n + " = 1u; }\n";
    }
    return text;
}

/// The variable whose stores a budget of `limit` refuses in `shape`: the first whose stores,
/// added to those of the pairs of an entry point and a variable before it, pass the limit; none
/// when all fit.
inline std::optional<std::string> RefusedVariable(const WorkgroupAtomics& shape, uint64_t limit) {
    const uint64_t pairs_within = limit / shape.CountedPerVariable();
    if (pairs_within >= uint64_t{shape.variables} * shape.entry_points) {
        return std::nullopt;
    }
    return "w" + std::to_string(pairs_within % shape.variables);
}

/// The type of the variables of `shape`.
inline std::string VariableType(const WorkgroupAtomics& shape) {
    if (shape.wrappers != 0) {
        return "B" + std::to_string(shape.wrappers - 1);
    }
    return shape.levels == 0 ? "A" : "A" + std::to_string(shape.levels);
}

/// The refusal of zeroing the workgroup variable `variable` of type `type`, which takes `counted`,
/// by a module budget of `limit` stores, `factor` per `unit` and never below 32768: of the
/// variable alone when it passes the limit by itself, else the module's, at that variable.
inline std::string ZeroingRefusal(std::string_view variable,
                                  std::string_view type,
                                  uint64_t counted,
                                  uint64_t limit,
                                  uint64_t factor,
                                  std::string_view unit) {
    const std::string named =
        "variable '" + std::string(variable) + "' of type '" + std::string(type) + "'";
    const std::string count = " takes more than " + std::to_string(limit) + " stores";
    const std::string scope = ", counted over the whole module, whose budget is " +
                              std::to_string(factor) + " per " + std::string(unit) +
                              " and never below 32768";
    if (counted > limit) {
        return "zero-initializing workgroup " + named + count + (limit > 32768 ? scope : "");
    }
    return "zero-initializing the workgroup variables of the module's entry points" + count +
           scope + "; it passes the budget at " + named + ", which takes " +
           std::to_string(counted);
}

/// The refusal of `shape` by such a budget (after "error: " and the variable's place), at the
/// variable of RefusedVariable.
inline std::string ZeroingRefusal(const WorkgroupAtomics& shape,
                                  uint64_t limit,
                                  uint64_t factor,
                                  std::string_view unit) {
    return ZeroingRefusal(RefusedVariable(shape, limit).value_or("<none>"), VariableType(shape),
                          shape.CountedPerVariable(), limit, factor, unit);
}

/// The count that a refusal `error` says its budget is: the number after "takes more than ".
inline uint64_t RefusalCount(const std::string& error) {
    const size_t at = error.find("takes more than ");
    return at == std::string::npos ? 0 : std::stoull(error.substr(at + 16));
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_WORKGROUP_ZEROING_FOR_TESTING_H_
