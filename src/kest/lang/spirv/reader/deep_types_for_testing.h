// For tests and benchmarks: SPIR-V assembly of modules whose types or constructs nest deeply,
// whose types share members, or whose ids lie far apart; valid for spirv-val where such a module
// can be.

#ifndef SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kest::spirv::reader::test {

/// The start of a compute module whose entry point `main` runs one invocation, up to its types:
/// `%void` and the function type `%voidfn`.
inline constexpr char kComputeModuleStart[] = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
)";

/// kComputeModuleStart, then a Private `int` variable `%counter` with its pointer type `%ptr`,
/// the constants `%int_1` and `%cond` (true), and the start of `%main`, up to its first block.
inline std::string CounterModulePreamble() {
    return std::string(kComputeModuleStart) + R"(%bool = OpTypeBool
%int = OpTypeInt 32 1
%int_1 = OpConstant %int 1
%ptr = OpTypePointer Private %int
%counter = OpVariable %ptr Private
%cond = OpConstantTrue %bool
%main = OpFunction %void None %voidfn
)";
}

/// A compute module of `levels` arrays of `length` nested around `float` (`levels` at least 1),
/// with a Private variable of the outermost that is loaded and stored: the pointer's conversion
/// takes `levels` + 1 steps to the float.
inline std::string NestedArraysAssembly(int levels, int length = 2) {
    std::string text = std::string(kComputeModuleStart) + R"(%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%length = OpConstant %uint )" +
                       std::to_string(length) + R"(
%a1 = OpTypeArray %float %length
)";
    for (int level = 2; level <= levels; level++) {
        text += "%a" + std::to_string(level) + " = OpTypeArray %a" + std::to_string(level - 1) +
                " %length\n";
    }
    const std::string outer = "%a" + std::to_string(levels);
    text += "%ptr = OpTypePointer Private " + outer + "\n";
    text += "%var = OpVariable %ptr Private\n";
    text += "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n";
    text += "%value = OpLoad " + outer + " %var\nOpStore %var %value\n";
    return text + "OpReturn\nOpFunctionEnd\n";
}

/// A compute module of `depth` selections nested in one another, each on a constant condition
/// (`depth` at least 1).
inline std::string NestedSelectionsAssembly(int depth) {
    std::string text = CounterModulePreamble() + "%entry = OpLabel\nOpBranch %s0\n";
    for (int i = 0; i < depth; i++) {
        const std::string n = std::to_string(i);
        text += "%s" + n + " = OpLabel\nOpSelectionMerge %m" + n + " None\n";
        text += "OpBranchConditional %cond %s" + std::to_string(i + 1) + " %m" + n + "\n";
    }
    text +=
        "%s" + std::to_string(depth) + " = OpLabel\nOpBranch %m" + std::to_string(depth - 1) + "\n";
    for (int i = depth - 1; i >= 0; i--) {
        const std::string n = std::to_string(i);
        text += "%m" + n + " = OpLabel\n";
        text += i > 0 ? "OpBranch %m" + std::to_string(i - 1) + "\n" : "OpReturn\n";
    }
    return text + "OpFunctionEnd\n";
}

/// A fragment module with a buffer reference whose block holds a reference of its own type, the
/// cycle of GLSL's `layout(buffer_reference) buffer Node { Node next; float value; }` read
/// through a push constant: the conversion would go around it without end.
inline std::string SelfReferenceAssembly() {
    return R"(OpCapability Shader
OpCapability PhysicalStorageBufferAddresses
OpExtension "SPV_KHR_physical_storage_buffer"
OpMemoryModel PhysicalStorageBuffer64 GLSL450
OpEntryPoint Fragment %main "main" %color
OpExecutionMode %main OriginUpperLeft
OpDecorate %color Location 0
OpMemberDecorate %Node 0 Offset 0
OpMemberDecorate %Node 1 Offset 8
OpDecorate %Node Block
OpMemberDecorate %Push 0 Offset 0
OpDecorate %Push Block
OpTypeForwardPointer %node_ptr PhysicalStorageBuffer
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%int_1 = OpConstant %int 1
%Node = OpTypeStruct %node_ptr %float
%node_ptr = OpTypePointer PhysicalStorageBuffer %Node
%Push = OpTypeStruct %node_ptr
%push_ptr = OpTypePointer PushConstant %Push
%push = OpVariable %push_ptr PushConstant
%head_ptr = OpTypePointer PushConstant %node_ptr
%float_ptr = OpTypePointer PhysicalStorageBuffer %float
%out_float = OpTypePointer Output %float
%color = OpVariable %out_float Output
%main = OpFunction %void None %voidfn
%entry = OpLabel
%head_at = OpAccessChain %head_ptr %push %int_0
%head = OpLoad %node_ptr %head_at
%value_at = OpAccessChain %float_ptr %head %int_1
%value = OpLoad %float %value_at Aligned 4
OpStore %color %value
OpReturn
OpFunctionEnd
)";
}

/// The structures %s0 = {%float, %float} and, for K from 1 to `levels`, %sK = {%s(K-1),
/// %s(K-1)}. Each is declared once, yet %sK unfolds to 2^(K+2) - 1 types.
inline std::string SharedStructs(int levels) {
    std::string text = "%s0 = OpTypeStruct %float %float\n";
    for (int level = 1; level <= levels; level++) {
        const std::string inner = "%s" + std::to_string(level - 1);
        text += "%s" + std::to_string(level) + " = OpTypeStruct " + inner + " " + inner + "\n";
    }
    return text;
}

/// A compute module with an empty `main` and SharedStructs(`levels`), then `more` structures
/// {%s`levels`, %s`levels`}.
inline std::string SharedStructsAssembly(int levels, int more = 0) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
)" + SharedStructs(levels);
    const std::string last = "%s" + std::to_string(levels);
    for (int i = 0; i < more; i++) {
        text += "%more" + std::to_string(i) + " = OpTypeStruct " + last + " " + last + "\n";
    }
    return text +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// A compute module with an empty `main` and one structure of `members` members, each the same
/// `levels` arrays of 1 nested around a float.
inline std::string WideStructAssembly(int members, int levels) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%uint_1 = OpConstant %uint 1
%a1 = OpTypeArray %float %uint_1
)";
    for (int level = 2; level <= levels; level++) {
        text += "%a" + std::to_string(level) + " = OpTypeArray %a" + std::to_string(level - 1) +
                " %uint_1\n";
    }
    text += "%wide = OpTypeStruct";
    const std::string member = " %a" + std::to_string(levels);
    for (int i = 0; i < members; i++) {
        text += member;
    }
    return text + "\n%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\n" +
           "OpFunctionEnd\n";
}

/// A compute module with an empty `main` and a storage buffer of one structure of `members`
/// floats, each member with its own Offset.
inline std::string DecoratedMembersAssembly(int members) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %S Block
OpDecorate %buffer DescriptorSet 0
OpDecorate %buffer Binding 0
)";
    for (int i = 0; i < members; i++) {
        text +=
            "OpMemberDecorate %S " + std::to_string(i) + " Offset " + std::to_string(4 * i) + "\n";
    }
    text += "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n";
    text += "%S = OpTypeStruct";
    for (int i = 0; i < members; i++) {
        text += " %float";
    }
    return text +
           "\n%ptr = OpTypePointer StorageBuffer %S\n%buffer = OpVariable %ptr StorageBuffer\n"
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// The lowest id ForwardPointersAssembly leaves to the forward pointers.
inline constexpr uint32_t kFirstForwardPointerId = 6;

/// `count` ids at multiples of 42,043, a number of buckets of the standard library's hash
/// tables: an identity hash puts every one of them in one bucket.
inline std::vector<uint32_t> CollidingIds(uint32_t count) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= count; i++) {
        ids.push_back(42043 * i);
    }
    return ids;
}

/// `count` different ids scattered below kFirstForwardPointerId + `range`, a power of two.
inline std::vector<uint32_t> ScatteredIds(uint32_t count, uint32_t range) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= count; i++) {
        // An odd multiplier permutes the residues modulo a power of two.
        ids.push_back(kFirstForwardPointerId + ((i * 2654435761u) & (range - 1)));
    }
    return ids;
}

/// A compute module with an empty `main` that declares an OpTypeForwardPointer of
/// PhysicalStorageBuffer at each of `ids` (each at least kFirstForwardPointerId) and one
/// structure of `members` members, those pointers in turn; none of the pointers is defined, or
/// with `cycle` the first is, as a pointer to the structure. Its ids are numbers: assemble it
/// with SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS, which makes the header's bound one past
/// the largest.
inline std::string ForwardPointersAssembly(const std::vector<uint32_t>& ids,
                                           uint32_t members,
                                           bool cycle) {
    std::string text = R"(OpCapability Shader
OpCapability PhysicalStorageBufferAddresses
OpExtension "SPV_KHR_physical_storage_buffer"
OpMemoryModel PhysicalStorageBuffer64 GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
)";
    for (const uint32_t id : ids) {
        text += "OpTypeForwardPointer %" + std::to_string(id) + " PhysicalStorageBuffer\n";
    }
    text += "%5 = OpTypeStruct";
    for (uint32_t i = 0; i < members; i++) {
        text += " %" + std::to_string(ids[i % ids.size()]);
    }
    text += "\n";
    if (cycle) {
        text += "%" + std::to_string(ids[0]) + " = OpTypePointer PhysicalStorageBuffer %5\n";
    }
    return text +
           "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n%1 = OpFunction %2 None %3\n%4 = OpLabel\n"
           "OpReturn\nOpFunctionEnd\n";
}

/// The lowest id NamesPastTheBoundAssembly gives an OpName of its own.
inline constexpr uint32_t kFirstEquallyNamedId = 5;

/// A compute module with an empty `main` whose debug names are, first, `equal_names` OpName "x"
/// of the ids from kFirstEquallyNamedId on, which SPIRV-Tools numbers one by one when it names
/// the module's ids, then an OpName of each of `ids` (all past those), "n" and its place. Its ids
/// are numbers: assemble it with SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS, and set the
/// header's bound to kFirstEquallyNamedId + `equal_names` for `ids` to be past it.
inline std::string NamesPastTheBoundAssembly(const std::vector<uint32_t>& ids,
                                             uint32_t equal_names) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
)";
    for (uint32_t i = 0; i < equal_names; i++) {
        text += "OpName %" + std::to_string(kFirstEquallyNamedId + i) + " \"x\"\n";
    }
    for (size_t i = 0; i < ids.size(); i++) {
        text += "OpName %" + std::to_string(ids[i]) + " \"n" + std::to_string(i) + "\"\n";
    }
    return text +
           "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n%1 = OpFunction %2 None %3\n%4 = OpLabel\n"
           "OpReturn\nOpFunctionEnd\n";
}

}  // namespace kest::spirv::reader::test

#endif  // SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_
