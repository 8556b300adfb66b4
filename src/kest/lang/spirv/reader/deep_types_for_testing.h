// For tests and benchmarks: SPIR-V assembly of modules whose types nest deeply, all of them valid
// for spirv-val.

#ifndef SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_

#include <string>

namespace kest::spirv::reader::test {

/// A compute module of `levels` arrays of `length` nested around `float` (`levels` at least 1),
/// with a Private variable of the outermost that is loaded and stored: the pointer's conversion
/// takes `levels` + 1 steps to the float.
inline std::string NestedArraysAssembly(int levels, int length = 2) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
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

}  // namespace kest::spirv::reader::test

#endif  // SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_
