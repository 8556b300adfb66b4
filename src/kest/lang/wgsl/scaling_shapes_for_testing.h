// For tests and benchmarks: WGSL modules in which two counts grow together with one scale n, one
// shape for each pair of things a module can hold many of where one may multiply the work of the
// other (variables and loops, functions and globals, a name's length and its uses, ...), and
// single counts whose walk or output could grow faster than the text (chains, selectors,
// element counts written as literals). The scaling sweep of bench/kest_scaling_sweep.cc runs each
// at n, 2n and 4n through every writer and backend; the tests run each at small n.

#ifndef SRC_KEST_LANG_WGSL_SCALING_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_SCALING_SHAPES_FOR_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::wgsl::test {

/// One shape of the sweep. Each module has a compute entry point `main`, whose pipeline the C
/// functions make.
struct ScalingShape {
    /// A short name, unique among the shapes of both languages: "variables x loops".
    const char* name;
    /// What grows with n, and where the source says it.
    const char* counts;
    /// The module at scale n: WGSL text, or SPIR-V assembly for the reader's shapes.
    std::string (*text)(uint32_t n);
    /// The largest n the language allows (a structure's members, a nest's depth), or 0.
    uint32_t largest_n = 0;
    /// For a shape whose n is a literal of a text that stays small (an array's element count),
    /// the n of its largest run: it runs at a quarter, a half and all of it.
    uint32_t literal_n = 0;
    /// For a shape with a count held at a limit (min(n, 250) levels), the n from which the count
    /// is held: from there on only the other count grows.
    uint32_t held_from = 0;
};

namespace scaling_detail {

inline std::string N(uint32_t i) {
    return std::to_string(i);
}

/// `count` copies of what `part` makes of 0, 1, ...
template <typename Part>
std::string Each(uint32_t count, Part&& part) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += part(i);
    }
    return text;
}

inline std::string Compute(const std::string& body) {
    return "@compute @workgroup_size(1) fn main() {\n" + body + "}\n";
}

/// `alias A1 = array<f32, 1>;` and each `alias Ai = array<A(i-1), 1>;` up to `depth`.
inline std::string ArrayAliases(uint32_t depth) {
    std::string text = "alias A1 = array<f32, 1>;\n";
    for (uint32_t i = 2; i <= depth; ++i) {
        text += "alias A" + N(i) + " = array<A" + N(i - 1) + ", 1>;\n";
    }
    return text;
}

/// `struct S0 { x : i32 }` and each `struct Si { m : S(i-1) }` up to `depth`.
inline std::string StructChain(uint32_t depth) {
    std::string text = "struct S0 { x : i32 }\n";
    for (uint32_t i = 1; i <= depth; ++i) {
        text += "struct S" + N(i) + " { m : S" + N(i - 1) + " }\n";
    }
    return text;
}

/// The atomics of the zeroing shapes: `struct A0 { a : T, b : T }` and each
/// `struct Ai { a : A(i-1), b : A(i-1) }` up to A11, 4096 atomics in 16 KiB, the most workgroup
/// memory that every device allows.
inline std::string AtomicLevels() {
    std::string text = "alias T = atomic<u32>;\nstruct A0 { a : T, b : T }\n";
    for (uint32_t i = 1; i <= 11; ++i) {
        text += "struct A" + N(i) + " { a : A" + N(i - 1) + ", b : A" + N(i - 1) + " }\n";
    }
    return text;
}

/// The deepest nesting of structures, and of arrays through aliases, that the resolver takes,
/// less a few levels for what holds them.
inline constexpr uint32_t kDeepTypes = 250;

}  // namespace scaling_detail

// --- The shapes of the table -------------------------------------------------------------

/// n function variables, then n `loop` (or `for`, `while`) statements that break at once, then a
/// barrier: each loop may change each variable in scope.
inline std::string VariablesTimesLoops(uint32_t n, const char* loop) {
    using namespace scaling_detail;
    return Compute(
        Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
        Each(n, [loop](uint32_t) { return std::string("  ") + loop + " { break; }\n"; }) +
        "  workgroupBarrier();\n");
}

/// A loop of the `kind` that the shapes of variables and loops read with: "loop", "for" and
/// "while" leave by a `break`, "break if" by a `break if` in its continuing block, with `body`
/// inside.
inline std::string LoopOfKind(const std::string& kind, const std::string& body) {
    if (kind == "break if") {
        return "loop {" + body + " continuing { break if true; } }";
    }
    const std::string head = kind == "for" ? "for (;;)" : kind == "while" ? "while true" : "loop";
    return head + " {" + body + " break; }";
}

/// n function variables, n loops of `kind` (see LoopOfKind), then a read of each variable, then
/// a barrier: the values the reads find come through every loop.
inline std::string VariablesTimesLoopsReadAfter(uint32_t n, const std::string& kind) {
    using namespace scaling_detail;
    return Compute(Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
                   Each(n, [&](uint32_t) { return "  " + LoopOfKind(kind, "") + "\n"; }) +
                   Each(n, [](uint32_t i) { return "  _ = v" + N(i) + ";\n"; }) +
                   "  workgroupBarrier();\n");
}

/// n function variables, then 60 nested loops of `kind` (see LoopOfKind), the innermost reading
/// each variable, then a barrier.
inline std::string NestedLoopsReadInside(uint32_t n, const std::string& kind) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 60;
    std::string nest = Each(n, [](uint32_t i) { return " _ = v" + N(i) + ";"; });
    for (uint32_t i = 0; i < kDepth; i++) {
        nest = LoopOfKind(kind, nest);
    }
    return Compute(Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) + "  " + nest +
                   "\n  workgroupBarrier();\n");
}

/// n private globals that h0 assigns; h(i) calls h(i-1), and `main` calls the last.
inline std::string GlobalsTimesCallDepth(uint32_t n) {
    using namespace scaling_detail;
    return Each(n, [](uint32_t i) { return "var<private> g" + N(i) + " : i32;\n"; }) +
           "fn h0() {\n" + Each(n, [](uint32_t i) { return "  g" + N(i) + " = 1i;\n"; }) + "}\n" +
           Each(n - 1, [](uint32_t i) { return "fn h" + N(i + 1) + "() { h" + N(i) + "(); }\n"; }) +
           Compute("  h" + N(n - 1) + "();\n");
}

/// A chain of n functions, and n entry points (`main` and e1, e2, ...) that each call its top.
inline std::string CallDepthTimesEntryPoints(uint32_t n) {
    using namespace scaling_detail;
    return "fn f0() {}\n" +
           Each(n - 1, [](uint32_t i) { return "fn f" + N(i + 1) + "() { f" + N(i) + "(); }\n"; }) +
           Compute("  f" + N(n - 1) + "();\n") + Each(n - 1, [n](uint32_t i) {
               return "@compute @workgroup_size(1) fn e" + N(i + 1) + "() { f" + N(n - 1) +
                      "(); }\n";
           });
}

/// A zero constant, private variable or function variable (`where`) of n x 256 x 256 elements,
/// indexed at run time: a small text whose zero value a downstream compiler may spell out.
inline std::string ZeroElements(uint32_t n, const char* where) {
    const std::string type = "array<array<array<f32, " + std::to_string(n) + ">, 256>, 256>";
    const std::string index = "  var i = 0i;\n  let x = z[i][i][i];\n";
    if (std::string(where) == "const") {
        return "const z = " + type + "();\n" + scaling_detail::Compute(index);
    }
    if (std::string(where) == "private") {
        return "var<private> z : " + type + ";\n" + scaling_detail::Compute(index);
    }
    return scaling_detail::Compute("  var z : " + type + ";\n" + index);
}

/// 4096 atomics wrapped in min(n, 240) structures of one member each (the deepest nesting of
/// structures the resolver takes), in one workgroup variable that `main` uses, and one more
/// variable, used by an entry point of its own, for each 240 of n beyond: each zeroing store
/// writes the whole path of members to its atomic.
inline std::string StructDepthTimesZeroingStores(uint32_t n) {
    using namespace scaling_detail;
    const uint32_t depth = std::min(n, 240u);
    const uint32_t variables = (n + 239) / 240;
    std::string text = AtomicLevels() + "struct W0 { w : A11 }\n";
    for (uint32_t i = 1; i < depth; ++i) {
        text += "struct W" + N(i) + " { w : W" + N(i - 1) + " }\n";
    }
    std::string path;
    for (uint32_t i = 0; i < depth; ++i) {
        path += ".w";
    }
    text += Each(variables, [depth](uint32_t i) {
        return "var<workgroup> v" + N(i) + " : W" + N(depth - 1) + ";\n";
    });
    const auto use = [&path](uint32_t i) {
        return "  atomicAdd(&v" + N(i) + path + ".a.a.a.a.a.a.a.a.a.a.a.a, 1u);\n";
    };
    return text + Compute(use(0)) + Each(variables - 1, [&use](uint32_t i) {
               return "@compute @workgroup_size(1) fn e" + N(i + 1) + "() {\n" + use(i + 1) + "}\n";
           });
}

// --- The pairs of the examples -----------------------------------------------------------

/// A workgroup variable of 4096 atomics whose name is 16n bytes long: each zeroing store writes
/// the name.
inline std::string NameLengthTimesZeroingStores(uint32_t n) {
    const std::string name = "v" + std::string(16 * size_t{n}, 'x');
    return scaling_detail::AtomicLevels() + "var<workgroup> " + name + " : A11;\n" +
           scaling_detail::Compute("  atomicAdd(&" + name + ".a.a.a.a.a.a.a.a.a.a.a.a, 1u);\n");
}

/// A helper of n statements over two `ptr<private, array<vec4f, 16>>`, called by `main` for
/// n / 64 (at least 2) distinct pairs of private arrays: direct variable access copies the
/// helper for each pair of arrays beyond the first on the IR road.
inline std::string HelperSizeTimesPointerCalls(uint32_t n) {
    using namespace scaling_detail;
    const uint32_t arrays = std::max(2u, n / 64);
    std::string text =
        Each(arrays, [](uint32_t i) { return "var<private> a" + N(i) + " : array<vec4f, 16>;\n"; });
    text += "fn helper(p : ptr<private, array<vec4f, 16>>, q : ptr<private, array<vec4f, 16>>) {\n";
    text += Each(n, [](uint32_t i) {
        return "  (*p)[" + N(i % 16) + "] = (*q)[" + N((i * 7) % 16) + "] * (*p)[" +
               N((i * 3) % 16) + "];\n";
    });
    text += "}\n";
    return text + Compute(Each(arrays, [arrays](uint32_t i) {
               return "  helper(&a" + N(i) + ", &a" + N((i + 1) % arrays) + ");\n";
           }));
}

/// A helper of n statements without pointers, called n times.
inline std::string HelperSizeTimesCalls(uint32_t n) {
    using namespace scaling_detail;
    return "var<private> g : array<vec4f, 16>;\nfn helper(x : f32) {\n" +
           Each(n,
                [](uint32_t i) {
                    return "  g[" + N(i % 16) + "] = g[" + N((i * 7) % 16) + "] * x;\n";
                }) +
           "}\n" + Compute(Each(n, [](uint32_t i) { return "  helper(" + N(i) + ".0);\n"; }));
}

/// A constant table of n u32, indexed at run time at n places.
inline std::string ConstantSizeTimesUses(uint32_t n) {
    using namespace scaling_detail;
    std::string text = "const table = array<u32, " + N(n) + ">(";
    text += Each(n, [](uint32_t i) { return N(i) + "u, "; });
    text += ");\n";
    return text + Compute("  var i = 0i;\n  var x = 0u;\n" +
                          Each(n, [](uint32_t) { return "  x += table[i];\n"; }));
}

/// A constant of 64 scalars, as many as a writer prints at every use, indexed at run time at
/// n places.
inline std::string SmallConstantTimesUses(uint32_t n) {
    using namespace scaling_detail;
    std::string text = "const table = array<vec4u, 16>(";
    text += Each(16, [](uint32_t i) {
        return "vec4u(" + N(4 * i) + ", " + N(4 * i + 1) + ", " + N(4 * i + 2) + ", " +
               N(4 * i + 3) + "), ";
    });
    text += ");\n";
    return text + Compute("  var i = 0i;\n  var x = vec4u();\n" +
                          Each(n, [](uint32_t) { return "  x += table[i];\n"; }));
}

/// n globals in `space` ("private", "workgroup" or "storage" bindings) that a helper uses, and n
/// compute entry points (`main` and e1, e2, ...) that call the helper.
inline std::string EntryPointsTimesGlobals(uint32_t n, const char* space) {
    using namespace scaling_detail;
    const std::string where(space);
    std::string text = Each(n, [&where](uint32_t i) {
        if (where == "storage") {
            return "@group(0) @binding(" + N(i) + ") var<storage, read_write> g" + N(i) +
                   " : i32;\n";
        }
        return "var<" + where + "> g" + N(i) + " : i32;\n";
    });
    text +=
        "fn helper() {\n" + Each(n, [](uint32_t i) { return "  g" + N(i) + " = 1i;\n"; }) + "}\n";
    text += Compute("  helper();\n");
    return text + Each(n - 1, [](uint32_t i) {
               return "@compute @workgroup_size(1) fn e" + N(i + 1) + "() { helper(); }\n";
           });
}

/// n function variables and one switch of n cases, each of which assigns one of them, then a
/// barrier.
inline std::string CasesTimesVariables(uint32_t n) {
    using namespace scaling_detail;
    return Compute(
        Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
        "  var s = 0i;\n  switch s {\n" +
        Each(n, [](uint32_t i) { return "    case " + N(i) + " { v" + N(i) + " = 1i; }\n"; }) +
        "    default {}\n  }\n  workgroupBarrier();\n");
}

/// A function of min(n, 255) parameters, the most a function takes, called n times.
inline std::string ParametersTimesCalls(uint32_t n) {
    using namespace scaling_detail;
    const uint32_t parameters = std::min(n, 255u);
    std::string text = "var<private> g : i32;\nfn f(";
    text += Each(parameters, [](uint32_t i) { return "p" + N(i) + " : i32, "; });
    text += ") { g = p0 + p" + N(parameters - 1) + "; }\n";
    const std::string arguments = Each(parameters, [](uint32_t i) { return N(i % 10) + "i, "; });
    return text + Compute(Each(n, [&arguments](uint32_t) { return "  f(" + arguments + ");\n"; }));
}

/// n overrides that a helper uses, and n compute entry points (`main` and e1, e2, ...) that call
/// the helper.
inline std::string OverridesTimesEntryPoints(uint32_t n) {
    using namespace scaling_detail;
    return Each(n, [](uint32_t i) { return "override o" + N(i) + " : i32 = 1;\n"; }) +
           "var<private> g : i32;\nfn helper() {\n" +
           Each(n, [](uint32_t i) { return "  g += o" + N(i) + ";\n"; }) + "}\n" +
           Compute("  helper();\n") + Each(n - 1, [](uint32_t i) {
               return "@compute @workgroup_size(1) fn e" + N(i + 1) + "() { helper(); }\n";
           });
}

/// n overrides, each the one before plus one, and n uses of the last.
inline std::string OverridesTimesUses(uint32_t n) {
    using namespace scaling_detail;
    return "override o0 : i32 = 1;\n" +
           Each(n - 1,
                [](uint32_t i) {
                    return "override o" + N(i + 1) + " : i32 = o" + N(i) + " + 1;\n";
                }) +
           Compute("  var x = 0i;\n" +
                   Each(n, [n](uint32_t) { return "  x += o" + N(n - 1) + ";\n"; }));
}

// --- What the entry points of a module share -----------------------------------------------------

namespace scaling_detail {

/// The compute entry points e0, e1, ... e(count - 1), each of which makes the call of `call(i)`.
template <typename Call>
std::string ComputeEntryPoints(uint32_t count, Call&& call) {
    return Each(count, [&call](uint32_t i) {
        return "@compute @workgroup_size(1) fn e" + N(i) + "() { " + call(i) + " }\n";
    });
}

/// `@group(i % 4) @binding(i / 4 * per + slot)`: n resources spread over the four groups, `per`
/// of them at each place.
inline std::string SpreadBinding(uint32_t i, uint32_t per = 1, uint32_t slot = 0) {
    return "@group(" + N(i % 4) + ") @binding(" + N(i / 4 * per + slot) + ") ";
}

}  // namespace scaling_detail

/// n functions f(i), each storing to a storage buffer of its own and calling f(i-1), with an
/// entry point e(i) at every level and `main` at the top: each entry point's bindings are all
/// those below it.
inline std::string BindingChainTimesEntryPoints(uint32_t n) {
    using namespace scaling_detail;
    return Each(n,
                [](uint32_t i) {
                    return SpreadBinding(i) + "var<storage, read_write> b" + N(i) + " : i32;\n";
                }) +
           "fn f0() { b0 = 1i; }\n" +
           Each(n - 1,
                [](uint32_t i) {
                    return "fn f" + N(i + 1) + "() { b" + N(i + 1) + " = 1i; f" + N(i) + "(); }\n";
                }) +
           Compute("  f" + N(n - 1) + "();\n") +
           ComputeEntryPoints(n - 1, [](uint32_t i) { return "f" + N(i) + "();"; });
}

/// n textures, each sampled with a sampler of its own by a helper, and n entry points (`main` and
/// e0, e1, ...) that call the helper.
inline std::string EntryPointsTimesTexturesAndSamplers(uint32_t n) {
    using namespace scaling_detail;
    return Each(n,
                [](uint32_t i) {
                    return SpreadBinding(i, 2, 0) + "var t" + N(i) + " : texture_2d<f32>;\n" +
                           SpreadBinding(i, 2, 1) + "var s" + N(i) + " : sampler;\n";
                }) +
           "fn helper() -> vec4f {\n  var x = vec4f();\n" +
           Each(n,
                [](uint32_t i) {
                    return "  x += textureSampleLevel(t" + N(i) + ", s" + N(i) +
                           ", vec2f(), 0.0);\n";
                }) +
           "  return x;\n}\n" + Compute("  _ = helper();\n") +
           ComputeEntryPoints(n - 1, [](uint32_t) { return std::string("_ = helper();"); });
}

/// n write-only storage textures that a helper stores to, and n entry points (`main` and e0, e1,
/// ...) that call the helper.
inline std::string EntryPointsTimesStorageTextures(uint32_t n) {
    using namespace scaling_detail;
    return Each(n,
                [](uint32_t i) {
                    return SpreadBinding(i) + "var st" + N(i) +
                           " : texture_storage_2d<r32float, write>;\n";
                }) +
           "fn helper() {\n" +
           Each(n,
                [](uint32_t i) { return "  textureStore(st" + N(i) + ", vec2i(), vec4f());\n"; }) +
           "}\n" + Compute("  helper();\n") +
           ComputeEntryPoints(n - 1, [](uint32_t) { return std::string("helper();"); });
}

/// A structure of n f32 locations and n fragment entry points that each take it.
inline std::string EntryPointsTimesInterfaceMembers(uint32_t n) {
    using namespace scaling_detail;
    return "struct Varyings {\n" +
           Each(n, [](uint32_t i) { return "  @location(" + N(i) + ") m" + N(i) + " : f32,\n"; }) +
           "}\n" + Each(n, [n](uint32_t i) {
               return "@fragment fn frag" + N(i) +
                      "(v : Varyings) -> @location(0) vec4f { return vec4f(v.m" + N(i % n) +
                      "); }\n";
           });
}

// --- Further pairs -------------------------------------------------------------------------------

/// A structure of n f32 members, and n zero-initialised function variables of it.
inline std::string MembersTimesZeroVariables(uint32_t n) {
    using namespace scaling_detail;
    return "struct S {\n" + Each(n, [](uint32_t i) { return "  m" + N(i) + " : f32,\n"; }) + "}\n" +
           Compute("  var x = 0.0;\n" + Each(n, [](uint32_t i) {
                       return "  var s" + N(i) + " : S;\n  x += s" + N(i) + ".m" + N(i) + ";\n";
                   }));
}

/// n zero-initialised function variables of `array<f32, n>`.
inline std::string ArraySizeTimesZeroVariables(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var x = 0.0;\n  var i = 0i;\n" + Each(n, [n](uint32_t i) {
                       return "  var a" + N(i) + " : array<f32, " + N(n) + ">;\n  x += a" + N(i) +
                              "[i];\n";
                   }));
}

/// An alias of 250 arrays of one element nested around f32, and n function variables of it: the
/// writers spell the type out at each.
inline std::string TypeDepthTimesUses(uint32_t n) {
    using namespace scaling_detail;
    return ArrayAliases(kDeepTypes) + Compute(Each(n, [](uint32_t i) {
               return "  var v" + N(i) + " : A" + N(kDeepTypes) + ";\n";
           }));
}

/// A constant of 100 arrays of one element nested around 1.0, assigned to a variable n times: a
/// writer that prints it whole spells out every level's type.
inline std::string ConstantDepthTimesUses(uint32_t n) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 100;
    std::string value = "1.0";
    for (uint32_t i = 1; i <= kDepth; ++i) {
        value = "A" + N(i) + "(" + value + ")";
    }
    return ArrayAliases(kDepth) + "const c = " + value + ";\n" +
           Compute("  var v = c;\n" + Each(n, [](uint32_t) { return "  v = c;\n"; }));
}

/// Pointers let-bound one member deeper each through min(n, 250) nested structures, and n stores
/// through the deepest: a transform that replaces each use of a pointer with its access path
/// writes the whole path at each store.
inline std::string PointerDepthTimesUses(uint32_t n) {
    using namespace scaling_detail;
    const uint32_t depth = std::min(n, kDeepTypes);
    return StructChain(depth) + "var<private> v : S" + N(depth) + ";\n" +
           Compute(
               "  let p0 = &v;\n" +
               Each(depth,
                    [](uint32_t i) { return "  let p" + N(i + 1) + " = &(*p" + N(i) + ").m;\n"; }) +
               Each(n, [depth](uint32_t i) {
                   return "  (*p" + N(depth) + ").x = " + N(i % 100) + "i;\n";
               }));
}

/// Functions f(i) taking a pointer to S(i) of PointerDepthTimesUses that pass `&(*p).m` on to
/// f(i-1), min(n, 250) deep, then n more entry calls of the top: direct variable access gives
/// each function's variant the whole path.
inline std::string PointerDepthTimesCallChain(uint32_t n) {
    using namespace scaling_detail;
    const uint32_t depth = std::min(n, kDeepTypes);
    return "enable brisalin_experimental_full_ptr_parameters;\n" + StructChain(depth) +
           "var<private> v : S" + N(depth) + ";\n" +
           "fn f0(p : ptr<private, S0>) { (*p).x = 1i; }\n" +
           Each(depth,
                [](uint32_t i) {
                    return "fn f" + N(i + 1) + "(p : ptr<private, S" + N(i + 1) + ">) { f" + N(i) +
                           "(&(*p).m); }\n";
                }) +
           Compute(Each(n, [depth](uint32_t) { return "  f" + N(depth) + "(&v);\n"; }));
}

/// n sibling blocks that each declare `let x`.
inline std::string SameNamesTimesBlocks(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var v = 0i;\n" + Each(n, [](uint32_t i) {
                       return "  { let x = " + N(i % 100) + "i; v += x; }\n";
                   }));
}

/// A private global `x`, and n functions whose local `x` shadows it, all called by `main`.
inline std::string SameNamesTimesFunctions(uint32_t n) {
    using namespace scaling_detail;
    return "var<private> x : i32;\n" +
           Each(n,
                [](uint32_t i) {
                    return "fn f" + N(i) + "() { let x = " + N(i % 100) + "i; _ = x; }\n";
                }) +
           Compute(Each(n, [](uint32_t i) { return "  f" + N(i) + "();\n"; }) + "  x = 1i;\n");
}

/// One switch case of n selectors.
inline std::string SwitchSelectors(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var s = 0i;\n  switch s {\n    case " +
                   Each(n, [](uint32_t i) { return N(i) + ", "; }) +
                   "{ s = 1i; }\n    default {}\n  }\n");
}

/// n functions with unreachable code, each warned of, all on one line: a diagnostic that prints
/// its source line prints the whole module.
inline std::string WarningsOnOneLine(uint32_t n) {
    using namespace scaling_detail;
    return Each(n, [](uint32_t i) { return "fn f" + N(i) + "() { return; _ = 1i; } "; }) +
           "@compute @workgroup_size(1) fn main() { " +
           Each(n, [](uint32_t i) { return "f" + N(i) + "(); "; }) + "}\n";
}

/// n unknown diagnostic rules in directives on one line, each warned of.
inline std::string UnknownRulesOnOneLine(uint32_t n) {
    using namespace scaling_detail;
    return Each(n, [](uint32_t i) { return "diagnostic(off, sweep.rule" + N(i) + "); "; }) + "\n" +
           Compute("");
}

/// `x = x + x + ... + x` of n terms: a syntax tree n deep.
inline std::string BinaryChain(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var x = 1i;\n  x = x" + Each(n - 1, [](uint32_t) { return " + x"; }) + ";\n");
}

/// `x = - - ... - x` of n negations.
inline std::string UnaryChain(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var x = 1i;\n  x = " + Each(n, [](uint32_t) { return "- "; }) + "x;\n");
}

/// `v = v.yx.yx ... .yx` of n swizzles.
inline std::string SwizzleChain(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var v = vec2f();\n  v = v" + Each(n, [](uint32_t) { return ".yx"; }) + ";\n");
}

/// An `if` with n `else if` branches.
inline std::string ElseIfChain(uint32_t n) {
    using namespace scaling_detail;
    return Compute(
        "  var x = 0i;\n  if x == 0i { x = 1i; }" +
        Each(n, [](uint32_t i) { return " else if x == " + N(i + 1) + "i { x = 2i; }"; }) + "\n");
}

/// n comparisons `a < b` that open no template list, in statements of
/// `x = select(0i, 1i, a < b || a < b || ...)` of 256 each.
inline std::string TemplateCandidates(uint32_t n) {
    using namespace scaling_detail;
    std::string body = "  var a = 0i;\n  var b = 1i;\n  var x = 0i;\n";
    for (uint32_t done = 0; done < n; done += 256) {
        const uint32_t terms = std::min(256u, n - done);
        body += "  x = select(0i, 1i, a < b" +
                Each(terms - 1, [](uint32_t) { return std::string(" || a < b"); }) + ");\n";
    }
    return Compute(body);
}

/// n function variables, then 60 nested loops that break at once, then a barrier.
inline std::string NestedLoopsTimesVariables(uint32_t n) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 60;
    return Compute(Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
                   Each(kDepth, [](uint32_t) { return "  loop {"; }) + " break; " +
                   Each(kDepth, [](uint32_t) { return "break; } "; }) +
                   "\n  workgroupBarrier();\n");
}

/// n function variables, then one loop of n `if vi > 0 { break; }`, then a barrier.
inline std::string VariablesTimesBreaks(uint32_t n) {
    using namespace scaling_detail;
    return Compute(Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
                   "  loop {\n" +
                   Each(n, [](uint32_t i) { return "    if v" + N(i) + " > 0i { break; }\n"; }) +
                   "    break;\n  }\n  workgroupBarrier();\n");
}

/// n function variables, then n `if` statements that each assign one of them, then a barrier.
inline std::string VariablesTimesIfs(uint32_t n) {
    using namespace scaling_detail;
    return Compute(Each(n, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; }) +
                   Each(n,
                        [](uint32_t i) {
                            return "  if v" + N(i) + " == 0i { v" + N((i + 1) % 7) + " = 1i; }\n";
                        }) +
                   "  workgroupBarrier();\n");
}

/// f(i) calls f(i-1) twice, n levels deep, above a barrier: 2^n paths through n functions.
inline std::string CallDoubling(uint32_t n) {
    using namespace scaling_detail;
    return "fn f0() { workgroupBarrier(); }\n" +
           Each(n - 1,
                [](uint32_t i) {
                    return "fn f" + N(i + 1) + "() { f" + N(i) + "(); f" + N(i) + "(); }\n";
                }) +
           Compute("  f" + N(n - 1) + "();\n");
}

/// `let a(i) = a(i-1) + a(i-1)`, n deep over a variable: each value used twice.
inline std::string LetDoubling(uint32_t n) {
    using namespace scaling_detail;
    return Compute("  var x = 1u;\n  let a0 = x;\n" +
                   Each(n - 1,
                        [](uint32_t i) {
                            return "  let a" + N(i + 1) + " = a" + N(i) + " + a" + N(i) + ";\n";
                        }) +
                   "  x = a" + N(n - 1) + ";\n");
}

/// `const c(i) = max(c(i-1), c(i-1))`, n deep, used by `main`.
inline std::string ConstDoubling(uint32_t n) {
    using namespace scaling_detail;
    return "const c0 = 1.0;\n" +
           Each(n - 1,
                [](uint32_t i) {
                    return "const c" + N(i + 1) + " = max(c" + N(i) + ", c" + N(i) + ");\n";
                }) +
           Compute("  var x = c" + N(n - 1) + ";\n");
}

/// n aliases, each of the one before, and n variables of the last.
inline std::string AliasChainTimesUses(uint32_t n) {
    using namespace scaling_detail;
    return "alias B0 = vec4f;\n" +
           Each(n - 1, [](uint32_t i) { return "alias B" + N(i + 1) + " = B" + N(i) + ";\n"; }) +
           Compute(
               Each(n, [n](uint32_t i) { return "  var v" + N(i) + " : B" + N(n - 1) + ";\n"; }));
}

/// A uniform array of min(n, 4096) `mat2x2f` (whose columns the layout of uniform memory pads),
/// loaded whole n times.
inline std::string UniformMatricesTimesLoads(uint32_t n) {
    using namespace scaling_detail;
    return "@group(0) @binding(0) var<uniform> u : array<mat2x2f, " + N(std::min(n, 4096u)) +
           ">;\n" + Compute("  var m = u;\n" + Each(n, [](uint32_t) { return "  m = u;\n"; }));
}

/// A storage array of min(n, 4096) structures, loaded whole n times.
inline std::string StorageArrayTimesLoads(uint32_t n) {
    using namespace scaling_detail;
    return "struct E { a : f32, b : vec3f }\n"
           "@group(0) @binding(0) var<storage, read_write> b : array<E, " +
           N(std::min(n, 4096u)) + ">;\n" +
           Compute("  var m = b;\n" + Each(n, [](uint32_t) { return "  m = b;\n"; }));
}

/// A storage structure of min(n, 16383) members, loaded whole and stored back n times.
inline std::string StorageMembersTimesLoads(uint32_t n) {
    using namespace scaling_detail;
    return "struct S {\n" +
           Each(std::min(n, 16383u), [](uint32_t i) { return "  m" + N(i) + " : f32,\n"; }) +
           "}\n@group(0) @binding(0) var<storage, read_write> b : S;\n" +
           Compute("  var m = b;\n" + Each(n, [](uint32_t) { return "  b = m;\n"; }));
}

/// A constant table of n u32, and n function-scope declarations of `keyword` ("const" or "let")
/// that name it, each indexed at run time once: n copies of n elements, where the uses of one
/// declaration would share one.
inline std::string ConstantCopies(uint32_t n, const char* keyword) {
    using namespace scaling_detail;
    std::string text = "const a = array<u32, " + N(n) + ">(";
    text += Each(n, [](uint32_t i) { return N(i) + "u, "; });
    text += ");\n";
    return text + Compute("  var i = 0i;\n  var x = 0u;\n" + Each(n, [keyword](uint32_t i) {
                              return std::string("  ") + keyword + " b" + N(i) + " = a;\n  x += b" +
                                     N(i) + "[i];\n";
                          }));
}

// --- Variables in scope growing with the text ----------------------------------------------------

namespace scaling_detail {

/// A compute entry point `main` with the local invocation index `lid`, a value that may differ
/// between the invocations of a workgroup.
inline std::string ComputeWithIndex(const std::string& body) {
    return "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) lid : u32) {\n" +
           body + "}\n";
}

/// What a shape's text ends with: nothing, or for its variant with one violation, a barrier
/// under `lid`.
inline std::string Ending(bool violated) {
    return violated ? "  if lid == 0u { workgroupBarrier(); }\n" : "";
}

/// The variables v0 ... v(count - 1), each `var vi = 0i;` on a line of its own.
inline std::string Variables(uint32_t count) {
    return Each(count, [](uint32_t i) { return "  var v" + N(i) + " = 0i;\n"; });
}

}  // namespace scaling_detail

/// `variables` function variables, then `blocks` blocks of 12 nested loops (`loop`, `for` and
/// `while` in turn), each loop storing one variable from two others and left by
/// `continuing { break if ... }` or `if ... { break; }`, the innermost reading 40 variables, and
/// after each block a barrier under a variable; then the ending (see Ending). The variables are
/// taken in turn, so that every one is used once the blocks are many.
inline std::string LoopBlocks(uint32_t variables, uint32_t blocks, bool violated) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 12;
    constexpr uint32_t kReads = 40;
    uint32_t next = 0;
    // The next `count` variables' names, taken one statement at a time so that the text does not
    // hang on the order in which a compiler evaluates operands.
    const auto take = [&next, variables](uint32_t count) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
            names.push_back("v" + N(next++ % variables));
        }
        return names;
    };
    std::string text = Variables(variables);
    for (uint32_t b = 0; b < blocks; ++b) {
        std::string closing;
        for (uint32_t level = 0; level < kDepth; ++level) {
            const std::string indent(2 * level + 2, ' ');
            const std::vector<std::string> v = take(level % 3 == 0 ? 5 : 7);
            const std::string store = v[0] + " = " + v[1] + " + " + v[2] + ";";
            if (level % 3 == 0) {
                text += indent + "loop { " + store + "\n";
                closing =
                    indent + "continuing { break if " + v[3] + " > " + v[4] + "; } }\n" + closing;
            } else {
                const std::string head = level % 3 == 1 ? "for (; " + v[5] + " < " + v[6] + "; ) {"
                                                        : "while " + v[5] + " != " + v[6] + " {";
                text +=
                    indent + head + " " + store + " if " + v[3] + " > " + v[4] + " { break; }\n";
                closing = indent + "}\n" + closing;
            }
        }
        const std::vector<std::string> reads = take(kReads + 1);
        text += std::string(2 * kDepth + 2, ' ') + "_ = " + reads[0];
        for (uint32_t r = 1; r < kReads; ++r) {
            text += " + " + reads[r];
        }
        text += ";\n" + closing + "  if " + reads[kReads] + " == 0i { workgroupBarrier(); }\n";
    }
    return ComputeWithIndex(text + Ending(violated));
}

/// n function variables and one `switch` of n cases, each a loop that changes its own variable,
/// then a read of each variable and a barrier under one; then the ending (see Ending).
inline std::string CasesOfLoops(uint32_t n, bool violated) {
    using namespace scaling_detail;
    return ComputeWithIndex(Variables(n) + "  var s = 0i;\n  switch s {\n" +
                            Each(n,
                                 [](uint32_t i) {
                                     const std::string v = "v" + N(i);
                                     return "    case " + N(i) + " { loop { " + v + " += 1i; if " +
                                            v + " > 3i { break; } } }\n";
                                 }) +
                            "    default {}\n  }\n" +
                            Each(n, [](uint32_t i) { return "  _ = v" + N(i) + ";\n"; }) +
                            "  if v0 == 0i { workgroupBarrier(); }\n" + Ending(violated));
}

/// A helper `f(p : ptr<function, i32>)` of n function variables read inside 60 nested loops, then
/// a barrier under `*p`; `main` calls it with a variable that holds 0, or for the variant with
/// one violation, `lid`.
inline std::string HelperVariablesInNestedLoops(uint32_t n, bool violated) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 60;
    return "fn f(p : ptr<function, i32>) {\n" + Variables(n) + "  " +
           Each(kDepth, [](uint32_t) { return "loop {"; }) +
           Each(n, [](uint32_t i) { return " _ = v" + N(i) + ";"; }) + " break;" +
           Each(kDepth, [](uint32_t) { return " break; }"; }) +
           "\n  if *p == 0i { workgroupBarrier(); }\n}\n" +
           ComputeWithIndex(std::string(violated ? "  var x = i32(lid);\n" : "  var x = 0i;\n") +
                            "  f(&x);\n");
}

/// n function variables, then 60 nested loops, each written in the `continuing` block of one of
/// them (from the one after it) before its `break if`, then a barrier under a variable; then the
/// ending (see Ending).
inline std::string VariablesWrittenInContinuing(uint32_t n, bool violated) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 60;
    std::string nest = " _ = v0;";
    for (uint32_t level = 0; level < kDepth; ++level) {
        std::string writes;
        for (uint32_t i = level; i < n; i += kDepth) {
            writes += " v" + N(i) + " = v" + N((i + 1) % n) + " + 1i;";
        }
        nest = "loop {" + nest + " continuing {" + writes + " break if v" + N(level % n) +
               " > 9i; } }";
    }
    return ComputeWithIndex(Variables(n) + "  " + nest + "\n" + "  if v" + N(n - 1) +
                            " == 0i { workgroupBarrier(); }\n" + Ending(violated));
}

// --- The table -----------------------------------------------------------------------------------

namespace scaling_detail {
inline std::string Loops(uint32_t n) {
    return VariablesTimesLoops(n, "loop");
}
inline std::string ForLoops(uint32_t n) {
    return VariablesTimesLoops(n, "for (;;)");
}
inline std::string WhileLoops(uint32_t n) {
    return VariablesTimesLoops(n, "while true");
}
inline std::string LoopsReadAfter(uint32_t n) {
    return VariablesTimesLoopsReadAfter(n, "loop");
}
inline std::string ForLoopsReadAfter(uint32_t n) {
    return VariablesTimesLoopsReadAfter(n, "for");
}
inline std::string WhileLoopsReadAfter(uint32_t n) {
    return VariablesTimesLoopsReadAfter(n, "while");
}
inline std::string BreakIfLoopsReadAfter(uint32_t n) {
    return VariablesTimesLoopsReadAfter(n, "break if");
}
inline std::string NestedLoopsRead(uint32_t n) {
    return NestedLoopsReadInside(n, "loop");
}
inline std::string NestedForLoopsRead(uint32_t n) {
    return NestedLoopsReadInside(n, "for");
}
inline std::string NestedWhileLoopsRead(uint32_t n) {
    return NestedLoopsReadInside(n, "while");
}
inline std::string NestedBreakIfLoopsRead(uint32_t n) {
    return NestedLoopsReadInside(n, "break if");
}
inline std::string ZeroConstant(uint32_t n) {
    return ZeroElements(n, "const");
}
inline std::string ZeroPrivate(uint32_t n) {
    return ZeroElements(n, "private");
}
inline std::string ZeroFunction(uint32_t n) {
    return ZeroElements(n, "function");
}
inline std::string PrivateGlobals(uint32_t n) {
    return EntryPointsTimesGlobals(n, "private");
}
inline std::string WorkgroupGlobals(uint32_t n) {
    return EntryPointsTimesGlobals(n, "workgroup");
}
inline std::string StorageGlobals(uint32_t n) {
    return EntryPointsTimesGlobals(n, "storage");
}
inline std::string ConstCopies(uint32_t n) {
    return ConstantCopies(n, "const");
}
inline std::string ConstLetCopies(uint32_t n) {
    return ConstantCopies(n, "let");
}
inline std::string Blocks(uint32_t n) {
    return LoopBlocks(n, std::max(1u, n / 2), false);
}
inline std::string BlocksViolated(uint32_t n) {
    return LoopBlocks(n, std::max(1u, n / 2), true);
}
inline std::string BlocksUnder300(uint32_t n) {
    return LoopBlocks(300, n, false);
}
inline std::string BlocksUnder300Violated(uint32_t n) {
    return LoopBlocks(300, n, true);
}
inline std::string Cases(uint32_t n) {
    return CasesOfLoops(n, false);
}
inline std::string CasesViolated(uint32_t n) {
    return CasesOfLoops(n, true);
}
inline std::string Helper(uint32_t n) {
    return HelperVariablesInNestedLoops(n, false);
}
inline std::string HelperViolated(uint32_t n) {
    return HelperVariablesInNestedLoops(n, true);
}
inline std::string Continuing(uint32_t n) {
    return VariablesWrittenInContinuing(n, false);
}
inline std::string ContinuingViolated(uint32_t n) {
    return VariablesWrittenInContinuing(n, true);
}
}  // namespace scaling_detail

inline const ScalingShape kWgslScalingShapes[] = {
    // The table.
    {"variables x loops", "n function variables, n `loop { break; }`, a barrier",
     &scaling_detail::Loops},
    {"variables x for loops", "n function variables, n `for (;;) { break; }`, a barrier",
     &scaling_detail::ForLoops},
    {"variables x while loops", "n function variables, n `while true { break; }`, a barrier",
     &scaling_detail::WhileLoops},
    {"globals x call depth", "n private globals assigned at the bottom of n nested calls",
     &GlobalsTimesCallDepth},
    {"call depth x entry points", "n nested calls under each of n entry points",
     &CallDepthTimesEntryPoints},
    {"zero constant elements", "a zero `const` of n x 256 x 256 f32 indexed at run time",
     &scaling_detail::ZeroConstant, 0, 256},
    {"zero private elements", "a `var<private>` of n x 256 x 256 f32 indexed at run time",
     &scaling_detail::ZeroPrivate, 0, 256},
    {"zero function elements", "a function `var` of n x 256 x 256 f32 indexed at run time",
     &scaling_detail::ZeroFunction, 0, 256},
    {"struct depth x zeroing stores",
     "4096 atomics inside min(n, 240) single-member structures, n/240 variables",
     &StructDepthTimesZeroingStores, 0, 0, 240},
    // The examples.
    {"name length x zeroing stores", "a 16n-byte name of a workgroup variable of 4096 atomics",
     &NameLengthTimesZeroingStores},
    {"helper size x pointer calls", "a helper of n statements called for n/64 pointer pairs",
     &HelperSizeTimesPointerCalls},
    {"helper size x calls", "a helper of n statements called n times", &HelperSizeTimesCalls},
    {"constant size x uses", "a constant of n u32 indexed at n places", &ConstantSizeTimesUses},
    {"small constant x uses", "a constant of 64 u32 indexed at n places", &SmallConstantTimesUses},
    {"entry points x private globals", "n entry points calling a helper that uses n globals",
     &scaling_detail::PrivateGlobals},
    {"entry points x workgroup globals",
     "n entry points calling a helper that uses n workgroup globals",
     &scaling_detail::WorkgroupGlobals},
    {"entry points x bindings", "n entry points calling a helper that uses n storage buffers",
     &scaling_detail::StorageGlobals},
    {"cases x variables", "n function variables, a switch of n cases, a barrier",
     &CasesTimesVariables},
    {"parameters x calls", "a function of min(n, 255) parameters called n times",
     &ParametersTimesCalls},
    {"overrides x entry points", "n entry points calling a helper that uses n overrides",
     &OverridesTimesEntryPoints},
    {"overrides x uses", "n chained overrides, the last used n times", &OverridesTimesUses},
    // What the entry points of a module share.
    {"binding chain x entry points",
     "n functions, each with a storage buffer and calling the one below, an entry point at each",
     &BindingChainTimesEntryPoints},
    {"entry points x textures and samplers",
     "n entry points calling a helper that samples n textures, each with its own sampler",
     &EntryPointsTimesTexturesAndSamplers},
    {"entry points x storage textures",
     "n entry points calling a helper that stores to n storage textures",
     &EntryPointsTimesStorageTextures},
    {"entry points x interface members",
     "n fragment entry points taking one structure of n locations",
     &EntryPointsTimesInterfaceMembers},
    // Further pairs.
    {"members x zero variables", "a structure of n members, n zero variables of it",
     &MembersTimesZeroVariables},
    {"array size x zero variables", "n zero variables of array<f32, n>",
     &ArraySizeTimesZeroVariables},
    {"type depth x uses", "n variables of an alias of 250 nested arrays", &TypeDepthTimesUses},
    {"constant depth x uses", "a constant of 100 nested arrays assigned n times",
     &ConstantDepthTimesUses},
    {"pointer depth x uses", "pointer lets min(n, 250) members deep, n stores through the last",
     &PointerDepthTimesUses, 0, 0, scaling_detail::kDeepTypes},
    {"pointer depth x call chain", "min(n, 250) functions passing a member pointer, called n times",
     &PointerDepthTimesCallChain, 0, 0, scaling_detail::kDeepTypes},
    {"same names x blocks", "n sibling blocks declaring `let x`", &SameNamesTimesBlocks},
    {"same names x functions", "n functions whose `let x` shadows a global `x`",
     &SameNamesTimesFunctions},
    {"switch selectors", "one case of n selectors", &SwitchSelectors},
    {"line length x warnings", "n warned functions on one line", &WarningsOnOneLine},
    {"line length x unknown rules", "n unknown diagnostic rules on one line",
     &UnknownRulesOnOneLine},
    {"binary chain", "x + x + ... of n terms", &BinaryChain},
    {"unary chain", "- - ... x of n negations", &UnaryChain},
    {"swizzle chain", "v.yx.yx... of n swizzles", &SwizzleChain},
    {"else-if chain", "an if with n else-if branches", &ElseIfChain},
    {"template candidates", "n `a < b`, 256 in each expression", &TemplateCandidates},
    {"nested loops x variables", "n function variables, 60 nested loops, a barrier",
     &NestedLoopsTimesVariables},
    // The same with every variable read where its value came through the loops.
    {"variables x loops read after", "n function variables, n `loop { break; }`, n reads",
     &scaling_detail::LoopsReadAfter},
    {"variables x for loops read after", "n function variables, n `for (;;) { break; }`, n reads",
     &scaling_detail::ForLoopsReadAfter},
    {"variables x while loops read after",
     "n function variables, n `while true { break; }`, n reads",
     &scaling_detail::WhileLoopsReadAfter},
    {"variables x break-if loops read after",
     "n function variables, n `loop { continuing { break if true; } }`, n reads",
     &scaling_detail::BreakIfLoopsReadAfter},
    {"nested loops x variables read inside",
     "n function variables, 60 nested `loop`s, n reads in the innermost",
     &scaling_detail::NestedLoopsRead},
    {"nested for loops x variables read inside",
     "n function variables, 60 nested `for (;;)`, n reads in the innermost",
     &scaling_detail::NestedForLoopsRead},
    {"nested while loops x variables read inside",
     "n function variables, 60 nested `while true`, n reads in the innermost",
     &scaling_detail::NestedWhileLoopsRead},
    {"nested break-if loops x variables read inside",
     "n function variables, 60 nested loops left by `break if`, n reads in the innermost",
     &scaling_detail::NestedBreakIfLoopsRead},
    {"variables x breaks", "n function variables, a loop of n conditional breaks, a barrier",
     &VariablesTimesBreaks},
    {"variables x ifs", "n function variables, n ifs, a barrier", &VariablesTimesIfs},
    {"call doubling", "f(i) calls f(i-1) twice, n deep", &CallDoubling},
    {"let doubling", "let a(i) = a(i-1) + a(i-1), n deep", &LetDoubling},
    {"const doubling", "const c(i) = max(c(i-1), c(i-1)), n deep", &ConstDoubling},
    {"alias chain x uses", "n chained aliases, n variables of the last", &AliasChainTimesUses},
    {"uniform matrices x loads", "a uniform array of min(n, 4096) mat2x2f loaded n times",
     &UniformMatricesTimesLoads},
    {"storage array x loads", "a storage array of min(n, 4096) structures loaded n times",
     &StorageArrayTimesLoads},
    {"storage members x loads", "a storage structure of min(n, 16383) members stored n times",
     &StorageMembersTimesLoads},
    // Copies of a named constant.
    {"const_copies", "n `const` copies of a constant of n u32, each indexed at run time",
     &scaling_detail::ConstCopies},
    {"const_let_copies", "n `let` copies of a constant of n u32, each indexed at run time",
     &scaling_detail::ConstLetCopies},
    // Variables in scope growing with the text, each also with one violation at the end.
    {"variables x loop blocks",
     "n function variables, n/2 blocks of 12 nested loops reading 40 of them, a barrier after each",
     &scaling_detail::Blocks},
    {"variables x loop blocks, violated", "the same, then a barrier under `lid`",
     &scaling_detail::BlocksViolated},
    {"300 variables x loop blocks",
     "300 function variables, n blocks of 12 nested loops reading 40 of them, a barrier after each",
     &scaling_detail::BlocksUnder300},
    {"300 variables x loop blocks, violated", "the same, then a barrier under `lid`",
     &scaling_detail::BlocksUnder300Violated},
    {"variables x cases of loops",
     "n function variables, a switch of n cases each looping on its own, n reads after",
     &scaling_detail::Cases},
    {"variables x cases of loops, violated", "the same, then a barrier under `lid`",
     &scaling_detail::CasesViolated},
    {"helper variables x nested loops",
     "a helper of n variables read inside 60 nested loops, a barrier under its pointer parameter",
     &scaling_detail::Helper},
    {"helper variables x nested loops, violated", "the same, called with a pointer to `lid`",
     &scaling_detail::HelperViolated},
    {"variables x continuing writes",
     "n function variables written in the continuing blocks of 60 nested loops",
     &scaling_detail::Continuing},
    {"variables x continuing writes, violated", "the same, then a barrier under `lid`",
     &scaling_detail::ContinuingViolated},
};

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_SCALING_SHAPES_FOR_TESTING_H_
