// For tests and benchmarks: shaders whose functions pass two different pointers on to the level
// below, so that K + 1 short functions are called along 2^(K+1) - 1 distinct sets of access
// paths, one function variant each, a copy of the function's body, once direct variable access
// has run.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_CALL_TREE_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_CALL_TREE_FOR_TESTING_H_

#include <cstdint>
#include <string>

namespace kest::wgsl::test {

/// The address space of the variable whose members the tree of calls reaches.
enum class PointerTreeSpace {
    kFunction,
    kPrivate,
    kWorkgroup,
    kStorage,
};

/// A space with its name for test and benchmark labels.
struct PointerTreeCase {
    const char* name;
    PointerTreeSpace space;
};

inline constexpr PointerTreeCase kPointerTreeCases[] = {
    {"Function", PointerTreeSpace::kFunction},
    {"Private", PointerTreeSpace::kPrivate},
    {"Workgroup", PointerTreeSpace::kWorkgroup},
    {"Storage", PointerTreeSpace::kStorage},
};

/// The shader for K = `k`: `struct S0 { a : f32, b : f32 }` and `struct Si { a : S(i-1),
/// b : S(i-1) }`; `f0(p)` assigns to `(*p).a`, `statements` times; `fi(p)` calls `f(i-1)` with
/// `&(*p).a` and with `&(*p).b`; the compute entry point `main` calls `fK` with a pointer to `v`,
/// a variable of SK in `space`. The module enables the extension that lets a pointer argument
/// reach into a variable.
inline std::string PointerTreeShader(PointerTreeSpace space, uint32_t k, uint32_t statements = 1) {
    std::string pointer_space = "function";
    std::string access;
    std::string variable;
    switch (space) {
        case PointerTreeSpace::kFunction:
            break;
        case PointerTreeSpace::kPrivate:
            pointer_space = "private";
            variable = "var<private> v : S" + std::to_string(k) + ";\n";
            break;
        case PointerTreeSpace::kWorkgroup:
            pointer_space = "workgroup";
            variable = "var<workgroup> v : S" + std::to_string(k) + ";\n";
            break;
        case PointerTreeSpace::kStorage:
            pointer_space = "storage";
            access = ", read_write";
            variable =
                "@group(0) @binding(0) var<storage, read_write> v : S" + std::to_string(k) + ";\n";
            break;
    }
    auto pointer = [&](uint32_t i) {
        return "ptr<" + pointer_space + ", S" + std::to_string(i) + access + ">";
    };
    std::string text = "enable brisalin_experimental_full_ptr_parameters;\n";
    text += "struct S0 { a : f32, b : f32 }\n";
    for (uint32_t i = 1; i <= k; ++i) {
        const std::string before = "S" + std::to_string(i - 1);
        text += "struct S" + std::to_string(i) + " { a : " + before + ", b : " + before + " }\n";
    }
    text += variable;
    text += "fn f0(p : " + pointer(0) + ") {";
    for (uint32_t i = 0; i < statements; ++i) {
        text += " (*p).a = 1.0;";
    }
    text += " }\n";
    for (uint32_t i = 1; i <= k; ++i) {
        const std::string callee = "f" + std::to_string(i - 1);
        text += "fn f" + std::to_string(i) + "(p : " + pointer(i) + ") { " + callee +
                "(&(*p).a); " + callee + "(&(*p).b); }\n";
    }
    text += "@compute @workgroup_size(1) fn main() { ";
    if (space == PointerTreeSpace::kFunction) {
        text += "var v : S" + std::to_string(k) + "; ";
    }
    text += "f" + std::to_string(k) + "(&v); }\n";
    return text;
}

/// The function variants that direct variable access makes for the shader of K = `k`: one for
/// each path from `v` to the Si that `fi` receives, 2^(K-i) of them, so 2^(K+1) - 1 in all.
inline uint64_t PointerTreeVariants(uint32_t k) {
    return (uint64_t{2} << k) - 1;
}

/// The expressions that the syntax-tree transform copies into those variants beyond the first of
/// each function, which takes the function's place: 2^K - 1 copies of f0, each of whose
/// `statements` assignments holds four expressions (`p`, `*p`, `(*p).a` and `1.0`), and
/// 2^K - 1 - K of the fi, each of whose two calls holds five (`p`, `*p`, the member, its address
/// and the call itself).
inline uint64_t PointerTreeCopiedExpressions(uint32_t k, uint32_t statements = 1) {
    const uint64_t variants = uint64_t{1} << k;
    return uint64_t{4} * statements * (variants - 1) + 10 * (variants - 1 - k);
}

/// The instructions and operands that the IR transform copies into those variants beyond the
/// first of each function: in the 2^K - 1 copies of f0, for each assignment an access of a member
/// of `p` and a store of 1.0 there, three each, and the return, two; in the 2^K - 1 - K of the
/// fi, for each call an access of a member of `p`, three, and the call of the callee with it,
/// three, and the return, two.
inline uint64_t PointerTreeCopiedInstructionsAndOperands(uint32_t k, uint32_t statements = 1) {
    const uint64_t variants = uint64_t{1} << k;
    return (uint64_t{6} * statements + 2) * (variants - 1) + 14 * (variants - 1 - k);
}

/// The expressions of the whole module of PointerTreeShader for `space` storage, which the
/// syntax-tree transform's budget grows with: those of f0 and of the fi; the three of the call in
/// `main` (`v`, `&v` and the call); and the values of the attributes, the workgroup size and the
/// variable's group and binding.
inline constexpr uint64_t PointerTreeModuleExpressions(uint32_t k, uint32_t statements = 1) {
    return uint64_t{4} * statements + uint64_t{10} * k + 3 + 1 + 2;
}

/// The instructions and operands of the whole module of PointerTreeShader for storage, which
/// the IR transform's budget grows with: those of f0 and of the fi; the call in `main`, three,
/// and its return, two; and the variable, two.
inline constexpr uint64_t PointerTreeModuleInstructionsAndOperands(uint32_t k,
                                                                   uint32_t statements = 1) {
    return (uint64_t{6} * statements + 2) + uint64_t{14} * k + 5 + 2;
}

/// The same growth without the extension, where pointer arguments are whole variables: `fi`
/// takes K pointers to private f32 variables and calls `f(i-1)` with its last K - 1 pointers
/// followed by `&a`, and again followed by `&b`; `f0` stores through its first pointer, and the
/// compute entry point `main` calls `fK` with K times `&a`. The IR transform, which rewrites
/// pointer parameters into private memory in every module, makes a variant of `fi` for each of
/// the 2^(K-i) lists of variables that it receives.
inline std::string PointerWindowShader(uint32_t k) {
    std::string text = "var<private> a : f32;\nvar<private> b : f32;\n";
    auto parameters = [&] {
        std::string list;
        for (uint32_t j = 1; j <= k; ++j) {
            list += (j > 1 ? ", p" : "p") + std::to_string(j) + " : ptr<private, f32>";
        }
        return list;
    };
    auto shifted = [&](const char* last) {
        std::string list;
        for (uint32_t j = 2; j <= k; ++j) {
            list += "p" + std::to_string(j) + ", ";
        }
        return list + "&" + last;
    };
    text += "fn f0(" + parameters() + ") { *p1 = 1.0; }\n";
    for (uint32_t i = 1; i <= k; ++i) {
        const std::string callee = "f" + std::to_string(i - 1);
        text += "fn f" + std::to_string(i) + "(" + parameters() + ") { " + callee + "(" +
                shifted("a") + "); " + callee + "(" + shifted("b") + "); }\n";
    }
    std::string whole;
    for (uint32_t j = 1; j <= k; ++j) {
        whole += j > 1 ? ", &a" : "&a";
    }
    text +=
        "@compute @workgroup_size(1) fn main() { f" + std::to_string(k) + "(" + whole + "); }\n";
    return text;
}

/// The instructions and operands that the IR transform copies into the variants of
/// PointerWindowShader beyond the first of each function: in the 2^K - 1 copies of f0 its store,
/// three, and its return, two; in the 2^K - 1 - K of the fi their two calls, K + 2 each, and
/// their return, two.
inline uint64_t PointerWindowCopiedInstructionsAndOperands(uint32_t k) {
    const uint64_t variants = uint64_t{1} << k;
    return 5 * (variants - 1) + (2 * uint64_t{k} + 6) * (variants - 1 - k);
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_POINTER_CALL_TREE_FOR_TESTING_H_
