// For tests and benchmarks: SPIR-V assembly of compute modules in which two counts grow together
// with one scale n (a name's length and its uses, a structure's members and their depth, values
// and the blocks that use them), the reader's side of the WGSL shapes of
// kest/lang/wgsl/scaling_shapes_for_testing.h. Each is valid for spirv-val.

#ifndef SRC_KEST_LANG_SPIRV_READER_SCALING_SHAPES_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_READER_SCALING_SHAPES_FOR_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kest/lang/wgsl/scaling_shapes_for_testing.h"

namespace kest::spirv::reader::test {

namespace scaling_detail {

using kest::wgsl::test::scaling_detail::Each;
using kest::wgsl::test::scaling_detail::N;

/// The header of a compute module whose entry point `%main` runs one invocation, then `names`
/// (the debug instructions), then `%void`, `%voidfn`, `%int`, `%int_0`, `%int_1`, the Private
/// pointer `%ptr_int` and `types` (more types, constants and globals).
inline std::string Module(const std::string& names, const std::string& types) {
    return R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + names +
           R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%int_1 = OpConstant %int 1
%ptr_int = OpTypePointer Private %int
)" + types;
}

/// `%main` of `body`, which starts in its first block and ends in a block that `OpReturn` ends.
inline std::string Main(const std::string& body) {
    return "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

/// A name of `bytes` bytes.
inline std::string LongName(uint32_t n) {
    return std::string(20 * size_t{n}, 'x');
}

}  // namespace scaling_detail

/// A Private variable named 20n bytes long, stored to n times: a print of the module spells the
/// name at each store.
inline std::string LongNameTimesStores(uint32_t n) {
    using namespace scaling_detail;
    return Module("OpName %var \"" + LongName(n) + "\"\n", "%var = OpVariable %ptr_int Private\n") +
           Main(Each(n, [](uint32_t) { return "OpStore %var %int_1\n"; }));
}

/// A structure whose member is named 20n bytes long, in a Private variable whose member is stored
/// to n times.
inline std::string LongMemberNameTimesStores(uint32_t n) {
    using namespace scaling_detail;
    return Module("OpMemberName %S 0 \"" + LongName(n) + "\"\n",
                  "%S = OpTypeStruct %int\n%ptr_S = OpTypePointer Private %S\n"
                  "%var = OpVariable %ptr_S Private\n") +
           Main(Each(n, [](uint32_t i) {
               return "%p" + N(i) + " = OpAccessChain %ptr_int %var %int_0\nOpStore %p" + N(i) +
                      " %int_1\n";
           }));
}

/// A structure named 20n bytes long, and n function variables of it.
inline std::string LongTypeNameTimesVariables(uint32_t n) {
    using namespace scaling_detail;
    return Module("OpName %S \"" + LongName(n) + "\"\n",
                  "%S = OpTypeStruct %int\n%fptr_S = OpTypePointer Function %S\n"
                  "%fptr_int = OpTypePointer Function %int\n") +
           Main(Each(n,
                     [](uint32_t i) { return "%v" + N(i) + " = OpVariable %fptr_S Function\n"; }) +
                Each(n, [](uint32_t i) {
                    return "%p" + N(i) + " = OpAccessChain %fptr_int %v" + N(i) +
                           " %int_0\nOpStore %p" + N(i) + " %int_1\n";
                }));
}

/// A function named 20n bytes long, called n times.
inline std::string LongFunctionNameTimesCalls(uint32_t n) {
    using namespace scaling_detail;
    return Module("OpName %f \"" + LongName(n) + "\"\n", "") +
           "%f = OpFunction %void None %voidfn\n%f_entry = OpLabel\nOpReturn\nOpFunctionEnd\n" +
           Main(Each(n, [](uint32_t i) { return "%c" + N(i) + " = OpFunctionCall %void %f\n"; }));
}

/// `%float`, `%uint`, `%uint_1`, and `%a1` to `%a60`: `%ai` is i arrays of one element nested
/// around `float`.
inline std::string SixtyNestedArrays() {
    using namespace scaling_detail;
    std::string types =
        "%float = OpTypeFloat 32\n%uint = OpTypeInt 32 0\n"
        "%uint_1 = OpConstant %uint 1\n%a1 = OpTypeArray %float %uint_1\n";
    for (uint32_t i = 2; i <= 60; ++i) {
        types += "%a" + N(i) + " = OpTypeArray %a" + N(i - 1) + " %uint_1\n";
    }
    return types;
}

/// One unused structure of min(n, 16383) members (the most one takes), and more of them beyond,
/// each member 60 arrays of one element nested around `float`.
inline std::string MembersTimesArrayDepth(uint32_t n) {
    using namespace scaling_detail;
    std::string types = SixtyNestedArrays();
    for (uint32_t left = n, s = 0; left > 0; ++s) {
        const uint32_t members = std::min(left, 16383u);
        types += "%S" + N(s) + " = OpTypeStruct" +
                 Each(members, [](uint32_t) { return std::string(" %a60"); }) + "\n";
        left -= members;
    }
    return Module("", types) + Main("");
}

/// n Private variables all named `x`, each stored to once.
inline std::string SameNames(uint32_t n) {
    using namespace scaling_detail;
    return Module(
               Each(n, [](uint32_t i) { return "OpName %v" + N(i) + " \"x\"\n"; }),
               Each(n,
                    [](uint32_t i) { return "%v" + N(i) + " = OpVariable %ptr_int Private\n"; })) +
           Main(Each(n, [](uint32_t i) { return "OpStore %v" + N(i) + " %int_1\n"; }));
}

/// n values made in the first block, then n selections one after another, the i-th of which
/// stores the i-th value in its branch: each value is used in a construct other than its own.
inline std::string ValuesTimesSelections(uint32_t n) {
    using namespace scaling_detail;
    std::string body = "%c = OpLoad %int %var\n%cond = OpSGreaterThan %bool %c %int_0\n";
    body += Each(n, [](uint32_t i) {
        return "%x" + N(i) + " = OpIAdd %int %c %int_" + (i % 2 == 0 ? "0" : "1") + "\n";
    });
    body += "OpBranch %s0\n";
    body += Each(n, [](uint32_t i) {
        const std::string s = "%s" + N(i);
        return s + " = OpLabel\nOpSelectionMerge %s" + N(i + 1) + " None\nOpBranchConditional " +
               "%cond %t" + N(i) + " %s" + N(i + 1) + "\n%t" + N(i) +
               " = OpLabel\nOpStore %var %x" + N(i) + "\nOpBranch %s" + N(i + 1) + "\n";
    });
    body += "%s" + N(n) + " = OpLabel\n";
    return Module("", "%bool = OpTypeBool\n%var = OpVariable %ptr_int Private\n") + Main(body);
}

/// 60 nested selections, the innermost of which holds n selections one after another.
inline std::string SelectionDepthTimesBlocks(uint32_t n) {
    using namespace scaling_detail;
    constexpr uint32_t kDepth = 60;
    std::string body =
        "%c = OpLoad %int %var\n%cond = OpSGreaterThan %bool %c %int_0\n"
        "OpBranch %d0\n";
    for (uint32_t i = 0; i < kDepth; ++i) {
        body += "%d" + N(i) + " = OpLabel\nOpSelectionMerge %m" + N(i) +
                " None\nOpBranchConditional %cond %d" + N(i + 1) + " %m" + N(i) + "\n";
    }
    body += "%d" + N(kDepth) + " = OpLabel\nOpBranch %s0\n";
    body += Each(n, [](uint32_t i) {
        const std::string s = "%s" + N(i);
        return s + " = OpLabel\nOpSelectionMerge %s" + N(i + 1) + " None\nOpBranchConditional " +
               "%cond %t" + N(i) + " %s" + N(i + 1) + "\n%t" + N(i) +
               " = OpLabel\nOpStore %var %int_1\nOpBranch %s" + N(i + 1) + "\n";
    });
    body += "%s" + N(n) + " = OpLabel\nOpBranch %m" + N(kDepth - 1) + "\n";
    for (uint32_t i = kDepth; i-- > 0;) {
        body += "%m" + N(i) + " = OpLabel\n";
        if (i > 0) {
            body += "OpBranch %m" + N(i - 1) + "\n";
        }
    }
    return Module("", "%bool = OpTypeBool\n%var = OpVariable %ptr_int Private\n") + Main(body);
}

/// A switch of n cases, each of which stores and branches to the merge.
inline std::string SwitchTargets(uint32_t n) {
    using namespace scaling_detail;
    std::string body = "%c = OpLoad %int %var\nOpSelectionMerge %merge None\nOpSwitch %c %merge" +
                       Each(n, [](uint32_t i) { return " " + N(i) + " %t" + N(i); }) + "\n";
    body += Each(n, [](uint32_t i) {
        return "%t" + N(i) + " = OpLabel\nOpStore %var %int_1\nOpBranch %merge\n";
    });
    body += "%merge = OpLabel\n";
    return Module("", "%var = OpVariable %ptr_int Private\n") + Main(body);
}

/// A chain of n copies, each of the one before, then n uses, each a sum of one copy stored on
/// its own: the reader makes a let of every copy and every sum, and each store follows a let
/// that waits for it, after all n copies waited for their first use together.
inline std::string CopyValChain(uint32_t n) {
    using namespace scaling_detail;
    std::string body = "%v0 = OpLoad %int %var\n";
    body += Each(
        n, [](uint32_t i) { return "%v" + N(i + 1) + " = OpCopyObject %int %v" + N(i) + "\n"; });
    body += Each(n, [](uint32_t i) {
        return "%u" + N(i) + " = OpIAdd %int %v" + N(i + 1) + " %int_1\nOpStore %var %u" + N(i) +
               "\n";
    });
    return Module("", "%var = OpVariable %ptr_int Private\n") + Main(body);
}

/// The reader's shapes, as kWgslScalingShapes lists the WGSL ones; each text is assembly.
inline const kest::wgsl::test::ScalingShape kSpirvScalingShapes[] = {
    // The issue's table.
    {"spirv: name length x stores", "a Private variable named 20n bytes, stored n times",
     &LongNameTimesStores},
    {"spirv: members x array depth", "n members of 60 nested arrays in unused structures",
     &MembersTimesArrayDepth},
    // Further pairs.
    {"spirv: member name length x stores", "a member named 20n bytes, stored n times",
     &LongMemberNameTimesStores},
    {"spirv: type name length x variables", "a structure named 20n bytes, n variables of it",
     &LongTypeNameTimesVariables},
    {"spirv: function name length x calls", "a function named 20n bytes, called n times",
     &LongFunctionNameTimesCalls},
    {"spirv: same names", "n Private variables named `x`", &SameNames},
    {"spirv: values x selections", "n values used in n selections after their block",
     &ValuesTimesSelections},
    {"spirv: selection depth x blocks", "60 nested selections around n selections",
     &SelectionDepthTimesBlocks},
    {"spirv: switch targets", "a switch of n cases", &SwitchTargets},
    {"spirv: copy val chain", "a chain of n copies, then n sums of them stored", &CopyValChain},
};

/// A shape of either language, and which.
struct AnyScalingShape {
    const kest::wgsl::test::ScalingShape* shape;
    /// Whether its text is SPIR-V assembly.
    bool spirv;
};

/// The WGSL shapes, then the reader's.
inline std::vector<AnyScalingShape> AllScalingShapes() {
    std::vector<AnyScalingShape> shapes;
    for (const kest::wgsl::test::ScalingShape& shape : kest::wgsl::test::kWgslScalingShapes) {
        shapes.push_back({&shape, false});
    }
    for (const kest::wgsl::test::ScalingShape& shape : kSpirvScalingShapes) {
        shapes.push_back({&shape, true});
    }
    return shapes;
}

}  // namespace kest::spirv::reader::test

#endif  // SRC_KEST_LANG_SPIRV_READER_SCALING_SHAPES_FOR_TESTING_H_
