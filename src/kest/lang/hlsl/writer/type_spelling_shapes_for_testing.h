// For tests and benchmarks: modules in which a type's depth (or its name's length) and the places
// where HLSL spells the type grow together with one scale n: variables, members, parameters,
// return types, zero values, constructors and lets of a deep array, buffers that load one, and
// the structures and names beside them. The HLSL writer's tests run them small; its benchmark
// runs them at n and 2n (BM_HlslTypeSpelling).

#ifndef SRC_KEST_LANG_HLSL_WRITER_TYPE_SPELLING_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_HLSL_WRITER_TYPE_SPELLING_SHAPES_FOR_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <string>

#include "kest/lang/spirv/reader/scaling_shapes_for_testing.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"

namespace kest::hlsl::writer::test {

/// One shape: a module of a compute entry point `main` at scale n.
struct TypeSpellingShape {
    /// A short name: "hlsl: type depth x members".
    const char* name;
    /// What grows with n, and where the source says it.
    const char* counts;
    /// The module at scale n: WGSL text, or SPIR-V assembly when `spirv`.
    std::string (*text)(uint32_t n);
    bool spirv = false;
    /// The n from which the depth is held at kDeepestShapeType: from there on only the other
    /// count grows.
    uint32_t held_from = 0;
    /// Written while its access functions fit their budget (kMaxAccessFunctionParts), and refused
    /// past it: its text grows faster than its source up to there.
    bool budgeted = false;
};

/// The deepest array of the shapes: WGSL nests at most 255 levels.
inline constexpr uint32_t kDeepestShapeType = 250;

namespace type_spelling_detail {

using kest::wgsl::test::scaling_detail::ArrayAliases;
using kest::wgsl::test::scaling_detail::Compute;
using kest::wgsl::test::scaling_detail::Each;
using kest::wgsl::test::scaling_detail::N;

/// The depth of the shapes' array at scale n.
inline uint32_t Depth(uint32_t n) {
    return std::clamp(n, 2u, kDeepestShapeType);
}

/// ArrayAliases of the depth at n, then what `rest` makes of the name of the deepest.
template <typename Rest>
std::string WithAliases(uint32_t n, Rest&& rest) {
    return ArrayAliases(Depth(n)) + rest("A" + N(Depth(n)));
}

/// `main`, declaring `var v : type` ahead of `statements`.
inline std::string MainWithVariable(const std::string& type, const std::string& statements) {
    return Compute("  var v : " + type + ";\n" + statements);
}

}  // namespace type_spelling_detail

/// `levels` arrays of `count` elements nested around `element`, as WGSL spells them.
inline std::string NestedArrays(const std::string& element, uint32_t levels, uint32_t count = 1) {
    std::string type = element;
    for (uint32_t i = 0; i < levels; ++i) {
        type = "array<" + type + ", " + std::to_string(count) + ">";
    }
    return type;
}

/// n function variables of an array min(n, 250) levels deep.
inline std::string TypeDepthTimesFunctionVariables(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return Compute(Each(n, [&](uint32_t i) { return "  var v" + N(i) + " : " + a + ";\n"; }));
    });
}

/// n private variables of it, each used by `main`.
inline std::string TypeDepthTimesPrivateVariables(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return Each(n, [&](uint32_t i) { return "var<private> p" + N(i) + " : " + a + ";\n"; }) +
               Compute(Each(n, [](uint32_t i) { return "  _ = p" + N(i) + ";\n"; }));
    });
}

/// Structures of n members of it in all (at most 16,383 each), a private variable of each.
inline std::string TypeDepthTimesMembers(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        std::string text;
        std::string body;
        for (uint32_t left = n, s = 0; left > 0; ++s) {
            const uint32_t members = std::min(left, 16383u);
            text += "struct S" + N(s) + " {\n" +
                    Each(members, [&](uint32_t i) { return "  m" + N(i) + " : " + a + ",\n"; }) +
                    "}\nvar<private> s" + N(s) + " : S" + N(s) + ";\n";
            body += "  _ = s" + N(s) + ";\n";
            left -= members;
        }
        return text + Compute(body);
    });
}

/// n functions taking it, each called once (named g0, g1, ...: f32 is a type).
inline std::string TypeDepthTimesParameters(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return Each(n, [&](uint32_t i) { return "fn g" + N(i) + "(a : " + a + ") { _ = a; }\n"; }) +
               MainWithVariable(a, Each(n, [](uint32_t i) { return "  g" + N(i) + "(v);\n"; }));
    });
}

/// n functions returning it, each called once.
inline std::string TypeDepthTimesReturnTypes(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return Each(n,
                    [&](uint32_t i) {
                        return "fn g" + N(i) + "() -> " + a + " { return " + a + "(); }\n";
                    }) +
               Compute(Each(n, [](uint32_t i) { return "  _ = g" + N(i) + "();\n"; }));
    });
}

/// A variable of it assigned its zero value n times.
inline std::string TypeDepthTimesZeroValues(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return MainWithVariable(a, Each(n, [&](uint32_t) { return "  v = " + a + "();\n"; }));
    });
}

/// A variable of it assigned a value constructed of a variable's element n times: HLSL hoists
/// each value into a declaration.
inline std::string TypeDepthTimesConstructors(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return MainWithVariable(
            a, "  let w = v[0];\n" + Each(n, [&](uint32_t) { return "  v = " + a + "(w);\n"; }));
    });
}

/// n lets of a variable of it.
inline std::string TypeDepthTimesLets(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return MainWithVariable(a,
                                Each(n, [](uint32_t i) { return "  let l" + N(i) + " = v;\n"; }));
    });
}

/// A storage buffer of it loaded at n places: one load function for each level of the array.
inline std::string TypeDepthTimesBufferLoads(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return "@group(0) @binding(0) var<storage, read_write> b : " + a + ";\n" +
               MainWithVariable(a, Each(n, [](uint32_t) { return "  v = b;\n"; }));
    });
}

/// n storage buffers of it, each loaded once: each buffer has a load function for each level, so
/// the text grows with both counts up to the access functions' budget, which refuses it past.
inline std::string TypeDepthTimesBuffers(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return Each(n,
                    [&](uint32_t i) {
                        return "@group(" + N(i / 1000) + ") @binding(" + N(i % 1000) +
                               ") var<storage, read_write> b" + N(i) + " : " + a + ";\n";
                    }) +
               MainWithVariable(a, Each(n, [](uint32_t i) { return "  v = b" + N(i) + ";\n"; }));
    });
}

/// `buffers` read-only storage buffers of `type`, declared after `declarations`, each loaded into
/// a variable once.
inline std::string BuffersOf(const std::string& declarations,
                             const std::string& type,
                             uint32_t buffers) {
    using namespace type_spelling_detail;
    return declarations +
           Each(buffers,
                [&](uint32_t i) {
                    return "@group(0) @binding(" + N(i) + ") var<storage, read> b" + N(i) + " : " +
                           type + ";\n";
                }) +
           MainWithVariable(type,
                            Each(buffers, [](uint32_t i) { return "  v = b" + N(i) + ";\n"; }));
}

/// BuffersOf a structure S of `members` f32 members.
inline std::string StructureBuffers(uint32_t buffers, uint32_t members) {
    using namespace type_spelling_detail;
    return BuffersOf("struct S {\n" +
                         Each(members, [](uint32_t i) { return "  m" + N(i) + " : f32,\n"; }) +
                         "}\n",
                     "S", buffers);
}

/// BuffersOf an alias A of `levels` nested arrays of one f32.
inline std::string ArrayBuffers(uint32_t buffers, uint32_t levels) {
    return BuffersOf("alias A = " + NestedArrays("f32", levels) + ";\n", "A", buffers);
}

/// A structure holding it, in a variable whose member is stored through a run-time index n times:
/// HLSL copies the member into a declaration at each store.
inline std::string TypeDepthTimesMemberStores(uint32_t n) {
    using namespace type_spelling_detail;
    return WithAliases(n, [n](const std::string& a) {
        return "struct S { a : " + a + " }\n" +
               Compute("  var s : S;\n  var i = 0i;\n  let w = s.a[0];\n" +
                       Each(n, [](uint32_t) { return "  s.a[i] = w;\n"; }));
    });
}

/// min(n, 250) structures each holding the one before, and n function variables of the last.
inline std::string StructDepthTimesVariables(uint32_t n) {
    using namespace type_spelling_detail;
    const uint32_t depth = Depth(n);
    std::string text = "struct S0 { x : f32 }\n";
    for (uint32_t i = 1; i <= depth; ++i) {
        text += "struct S" + N(i) + " { m : S" + N(i - 1) + " }\n";
    }
    return text + Compute(Each(n, [depth](uint32_t i) {
               return "  var v" + N(i) + " : S" + N(depth) + ";\n";
           }));
}

/// A structure named 16n bytes long, a variable of it, and n lets of the variable: WGSL names the
/// structure once, HLSL at each let.
inline std::string StructNameLengthTimesLets(uint32_t n) {
    using namespace type_spelling_detail;
    const std::string name = "S" + std::string(16 * size_t{n}, 'x');
    return "struct " + name + " { x : f32 }\n" +
           MainWithVariable(name, Each(n, [](uint32_t i) { return "  let l" + N(i) + " = v;\n"; }));
}

/// SPIR-V: a Private variable of structures of n members in all (at most 16,383 each), each
/// member 60 nested arrays, loaded and stored back.
inline std::string SpirvMembersTimesArrayDepth(uint32_t n) {
    using namespace type_spelling_detail;
    std::string types = kest::spirv::reader::test::SixtyNestedArrays();
    std::string body;
    for (uint32_t left = n, s = 0; left > 0; ++s) {
        const uint32_t members = std::min(left, 16383u);
        const std::string S = "%S" + N(s);
        types += S + " = OpTypeStruct" +
                 Each(members, [](uint32_t) { return std::string(" %a60"); }) + "\n" + "%ptr" +
                 N(s) + " = OpTypePointer Private " + S + "\n%v" + N(s) + " = OpVariable %ptr" +
                 N(s) + " Private\n";
        body += "%x" + N(s) + " = OpLoad " + S + " %v" + N(s) + "\nOpStore %v" + N(s) + " %x" +
                N(s) + "\n";
        left -= members;
    }
    return "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
           "OpEntryPoint GLCompute %main \"main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
           "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n" +
           types + "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

inline const TypeSpellingShape kTypeSpellingShapes[] = {
    {"hlsl: type depth x function variables", "n function variables of min(n, 250) nested arrays",
     &TypeDepthTimesFunctionVariables, false, kDeepestShapeType},
    {"hlsl: type depth x private variables", "n private variables of min(n, 250) nested arrays",
     &TypeDepthTimesPrivateVariables, false, kDeepestShapeType},
    {"hlsl: type depth x members", "n members of min(n, 250) nested arrays", &TypeDepthTimesMembers,
     false, kDeepestShapeType},
    {"hlsl: type depth x parameters", "n functions taking min(n, 250) nested arrays",
     &TypeDepthTimesParameters, false, kDeepestShapeType},
    {"hlsl: type depth x return types", "n functions returning min(n, 250) nested arrays",
     &TypeDepthTimesReturnTypes, false, kDeepestShapeType},
    {"hlsl: type depth x zero values", "n zero values of min(n, 250) nested arrays",
     &TypeDepthTimesZeroValues, false, kDeepestShapeType},
    {"hlsl: type depth x constructors", "n constructors of min(n, 250) nested arrays",
     &TypeDepthTimesConstructors, false, kDeepestShapeType},
    {"hlsl: type depth x lets", "n lets of min(n, 250) nested arrays", &TypeDepthTimesLets, false,
     kDeepestShapeType},
    {"hlsl: type depth x buffer loads", "a buffer of min(n, 250) nested arrays loaded n times",
     &TypeDepthTimesBufferLoads, false, kDeepestShapeType},
    {"hlsl: type depth x buffers", "n buffers of min(n, 250) nested arrays, each loaded",
     &TypeDepthTimesBuffers, false, kDeepestShapeType, true},
    {"hlsl: type depth x member stores",
     "a member of min(n, 250) nested arrays stored through an index n times",
     &TypeDepthTimesMemberStores, false, kDeepestShapeType},
    {"hlsl: struct depth x variables", "n variables of min(n, 250) nested structures",
     &StructDepthTimesVariables, false, kDeepestShapeType},
    {"hlsl: structure name length x lets", "n lets of a structure named 16n bytes",
     &StructNameLengthTimesLets},
    {"hlsl: spirv: used members x array depth", "n used members of 60 nested arrays",
     &SpirvMembersTimesArrayDepth, true},
};

}  // namespace kest::hlsl::writer::test

#endif  // SRC_KEST_LANG_HLSL_WRITER_TYPE_SPELLING_SHAPES_FOR_TESTING_H_
