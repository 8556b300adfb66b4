// For tests: compute shaders that nest one construct as deep as asked, the deepest nesting of each
// that the parser and the resolver accept, from their limits, and what they say of one more.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_DEEPEST_NESTS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_DEEPEST_NESTS_FOR_TESTING_H_

#include <string>

namespace kest::wgsl::test {

namespace deepest_nests_detail {

inline std::string Repeat(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) {
        repeated += text;
    }
    return repeated;
}

inline std::string Compute(const std::string& body) {
    return "@compute @workgroup_size(1) fn main() {\n" + body + "\n}\n";
}

}  // namespace deepest_nests_detail

/// `depth` ifs nested in the entry point, around an assignment.
inline std::string NestedIfs(int depth) {
    using deepest_nests_detail::Repeat;
    return deepest_nests_detail::Compute("var x = 0i;\n" + Repeat("if x == 0i {", depth) +
                                         "x = 1i;" + Repeat("}", depth));
}

/// `depth` blocks nested in the entry point, around an assignment.
inline std::string NestedBlocks(int depth) {
    using deepest_nests_detail::Repeat;
    return deepest_nests_detail::Compute("var x = 0i;\n" + Repeat("{", depth) + "x = 1i;" +
                                         Repeat("}", depth));
}

/// `depth` parentheses nested around the argument of a call.
inline std::string NestedParentheses(int depth) {
    using deepest_nests_detail::Repeat;
    return deepest_nests_detail::Compute("var x = 0i;\nx = max(" + Repeat("(", depth) + "x" +
                                         Repeat(")", depth) + ", 1i);");
}

/// A private variable of `depth` array types nested around `f32`, assigned to itself.
inline std::string NestedArrays(int depth) {
    using deepest_nests_detail::Repeat;
    return "var<private> v : " + Repeat("array<", depth) + "f32" + Repeat(", 1>", depth) + ";\n" +
           deepest_nests_detail::Compute("v = v;");
}

/// What the resolver and the parser say of a nest one level deeper than they take.
inline constexpr char kStatementDepthRefusal[] =
    "statement nesting depth / chaining length exceeds limit of 127";
inline constexpr char kParseDepthRefusal[] = "maximum parser recursive depth reached";

struct DeepestNest {
    const char* name;
    std::string (*wgsl)(int depth);
    /// The deepest nesting accepted.
    int deepest;
    /// What the refusal of one level more says.
    const char* refusal;
};

inline const DeepestNest kDeepestNests[] = {
    // The resolver takes 127 levels of statements: the function's body is one, each `if` two
    // (itself and its block) and the innermost assignment one.
    {"nested ifs", &NestedIfs, 62, kStatementDepthRefusal},
    // The body, the blocks and the innermost assignment.
    {"nested blocks", &NestedBlocks, 125, kStatementDepthRefusal},
    // The parser takes 128 levels: the body, the statement and the call's arguments are three,
    // each parenthesis one.
    {"nested parentheses", &NestedParentheses, 125, kParseDepthRefusal},
    // The parser's levels again: the variable's type is one, each template list one.
    {"nested array types", &NestedArrays, 127, kParseDepthRefusal},
};

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_DEEPEST_NESTS_FOR_TESTING_H_
