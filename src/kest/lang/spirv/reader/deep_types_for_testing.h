// For tests and benchmarks: SPIR-V assembly of modules whose types or constructs nest deeply,
// whose types share members, or whose ids lie far apart; valid for spirv-val where such a module
// can be.

#ifndef SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_READER_DEEP_TYPES_FOR_TESTING_H_

#include <algorithm>
#include <cstddef>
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

/// The declarations of `void` and its function type, a float, a uint, the constant 1 and %a1 to
/// %a`levels`: `levels` arrays of 1 nested around the float (`levels` at least 1).
inline std::string ArraysOfOne(int levels) {
    std::string text = R"(%void = OpTypeVoid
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
    return text;
}

/// A compute module with an empty `main` and one structure of `members` members, each the same
/// `levels` arrays of 1 nested around a float.
inline std::string WideStructAssembly(int members, int levels) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + ArraysOfOne(levels);
    text += "%wide = OpTypeStruct";
    const std::string member = " %a" + std::to_string(levels);
    for (int i = 0; i < members; i++) {
        text += member;
    }
    return text + "\n%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\n" +
           "OpFunctionEnd\n";
}

/// A compute module with an empty `main` and a storage buffer of one structure of `members`
/// floats, each member with its own Offset; with `arrays`, of as many arrays of one float with an
/// ArrayStride, whose strides SPIRV-Tools' validator looks for among all of the structure's
/// `members` + 1 decorations.
inline std::string DecoratedMembersAssembly(int members, bool arrays = false) {
    std::string text = std::string("OpCapability Shader\n") +
                       (arrays ? "OpExtension \"SPV_KHR_storage_buffer_storage_class\"\n" : "") +
                       R"(OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %S Block
OpDecorate %buffer DescriptorSet 0
OpDecorate %buffer Binding 0
)";
    if (arrays) {
        text += "OpDecorate %arr ArrayStride 4\n";
    }
    for (int i = 0; i < members; i++) {
        text +=
            "OpMemberDecorate %S " + std::to_string(i) + " Offset " + std::to_string(4 * i) + "\n";
    }
    text += "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n";
    if (arrays) {
        text +=
            "%uint = OpTypeInt 32 0\n%uint_1 = OpConstant %uint 1\n"
            "%arr = OpTypeArray %float %uint_1\n";
    }
    text += "%S = OpTypeStruct";
    for (int i = 0; i < members; i++) {
        text += arrays ? " %arr" : " %float";
    }
    return text +
           "\n%ptr = OpTypePointer StorageBuffer %S\n%buffer = OpVariable %ptr StorageBuffer\n"
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// `words` words of OpSourceExtension, and a few more, which make a module larger without
/// another value; each instruction is at most 65,535 words: the opcode's and a string of four
/// characters a word, and its end.
inline std::string Padding(int words) {
    std::string text;
    for (int padded = 0; padded < words; padded += 65535) {
        text += "OpSourceExtension \"" + std::string(4 * 65532, 'p') + "\"\n";
    }
    return text;
}

/// The values DeepValuesAssembly declares, each of the deep array type.
enum class DeepValues {
    /// Function parameters: functions of up to 255 of them (WGSL's most), each called once from
    /// `main` with the value `main` loads.
    kParameters,
    /// OpUndef in `main`, each stored to the Private variable.
    kUndefs,
    /// OpConstantNull at module scope, each stored to the Private variable in `main`.
    kNulls,
    /// Function variables of `main`, each stored the value `main` loads.
    kFunctionVariables,
    /// Stores of one OpConstantNull at module scope to the Private variable, each of which the
    /// reader writes as a zero value of the type.
    kUsesOfANull,
};

/// A compute module of `count` values of `kind`, all of one type: `levels` arrays of 1 nested
/// around a float (`levels` at least 1), declared once, which every value spells out again. The
/// module also has a Private variable of that type, whose value `main` loads first. With
/// `padding`, OpSourceExtension instructions of that many words in all, and a few more, make the
/// module larger without another value.
inline std::string DeepValuesAssembly(DeepValues kind,
                                      int count,
                                      int levels = 60,
                                      int padding = 0) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)";
    text += Padding(padding) + ArraysOfOne(levels);
    const std::string deep = "%a" + std::to_string(levels);
    text += "%ptr = OpTypePointer Private " + deep + "\n%var = OpVariable %ptr Private\n";
    text += "%fptr = OpTypePointer Function " + deep + "\n";
    // The functions follow every declaration of the module.
    std::string functions;
    std::string main_body;
    constexpr int kMaxParameters = 255;
    switch (kind) {
        case DeepValues::kParameters: {
            // One function type for the functions of 255 parameters and one for the last, which
            // may have fewer: the validator refuses two equal function types.
            auto function_type = [&](int parameters) {
                const std::string name = "%fn" + std::to_string(parameters);
                text += name + " = OpTypeFunction %void";
                for (int i = 0; i < parameters; i++) {
                    text += " " + deep;
                }
                text += "\n";
                return name;
            };
            const std::string full = count >= kMaxParameters ? function_type(kMaxParameters) : "";
            const std::string rest =
                count % kMaxParameters != 0 ? function_type(count % kMaxParameters) : "";
            for (int first = 0, f = 0; first < count; first += kMaxParameters, f++) {
                const int parameters = std::min(kMaxParameters, count - first);
                const std::string fn = "%f" + std::to_string(f);
                functions += fn + " = OpFunction %void None " +
                             (parameters == kMaxParameters ? full : rest) + "\n";
                main_body += fn + "_call = OpFunctionCall %void " + fn;
                for (int i = 0; i < parameters; i++) {
                    functions +=
                        fn + "_p" + std::to_string(i) + " = OpFunctionParameter " + deep + "\n";
                    main_body += " %value";
                }
                functions += fn + "_entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
                main_body += "\n";
            }
            break;
        }
        case DeepValues::kUndefs:
            for (int i = 0; i < count; i++) {
                const std::string undef = "%u" + std::to_string(i);
                main_body += undef + " = OpUndef " + deep + "\nOpStore %var " + undef + "\n";
            }
            break;
        case DeepValues::kNulls:
            for (int i = 0; i < count; i++) {
                const std::string null = "%n" + std::to_string(i);
                text += null + " = OpConstantNull " + deep + "\n";
                main_body += "OpStore %var " + null + "\n";
            }
            break;
        case DeepValues::kFunctionVariables:
            break;
        case DeepValues::kUsesOfANull:
            text += "%null = OpConstantNull " + deep + "\n";
            for (int i = 0; i < count; i++) {
                main_body += "OpStore %var %null\n";
            }
            break;
    }
    text += functions + "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n";
    if (kind == DeepValues::kFunctionVariables) {
        // A function's variables come first in its first block.
        for (int i = 0; i < count; i++) {
            text += "%v" + std::to_string(i) + " = OpVariable %fptr Function\n";
        }
        for (int i = 0; i < count; i++) {
            main_body += "OpStore %v" + std::to_string(i) + " %value\n";
        }
    }
    text += "%value = OpLoad " + deep + " %var\n" + main_body;
    return text + "OpReturn\nOpFunctionEnd\n";
}

/// A shape of DeepValuesAssembly at three counts: one whose values spell out fewer types than a
/// module of few words may (2^16), one past that, and one of about 1 MB, which the reader took
/// seconds and gigabytes to read before the values were counted.
struct DeepValuesShape {
    const char* name;
    DeepValues kind;
    int within;
    int past;
    int far_past;
};

inline constexpr DeepValuesShape kDeepValuesShapes[] = {
    {"parameters", DeepValues::kParameters, 1000, 1100, 65000},
    {"undefined values", DeepValues::kUndefs, 1000, 1100, 43000},
    {"null values", DeepValues::kNulls, 500, 550, 43000},
    {"function variables", DeepValues::kFunctionVariables, 1000, 1100, 16000},
    {"uses of a null value", DeepValues::kUsesOfANull, 1000, 1100, 87000},
};

/// The reader's refusal of a module of `word_count` words whose values spell out more types than
/// its budget holds: 2^16, or one per word in a larger module.
inline std::string ValuesSpellTooManyText(size_t word_count) {
    return "values spell out more than " + std::to_string(std::max<size_t>(65536, word_count)) +
           " types, counted over the whole module, whose budget is 1 per SPIR-V word and never "
           "below 65536";
}

/// The reader's refusal of a module of `word_count` words whose names take more bytes at their
/// uses than its budget holds: 2^20, or 64 per word in a larger module.
inline std::string NamesSpellTooManyText(size_t word_count) {
    return "names spell out more than " +
           std::to_string(std::max<size_t>(size_t{1} << 20, 64 * word_count)) +
           " bytes at their uses, counted over the whole module, whose budget is 64 per SPIR-V "
           "word and never below 1048576";
}

/// A compute module whose Private float variable has the debug name `name`, stored `stores`
/// times in `main`: each store is written with the variable's name. With `padding`, as
/// DeepValuesAssembly's.
inline std::string LongNameAssembly(const std::string& name, int stores, int padding = 0) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + Padding(padding) + "OpName %var \"" +
                       name + R"("
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%float_1 = OpConstant %float 1
%ptr = OpTypePointer Private %float
%var = OpVariable %ptr Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
)";
    for (int i = 0; i < stores; i++) {
        text += "OpStore %var %float_1\n";
    }
    return text + "OpReturn\nOpFunctionEnd\n";
}

/// A compute module whose OpConstantNull of 60 arrays of 1 nested around a float is the id
/// `null_id` (at least 5; the module's ids are numbers where they are written so), and whose
/// `main` takes element 5 of a Private array of 8 floats `extracts` times, with the literal index
/// 5, which is the null's id when `null_id` is 5; and stores the null `stores` times to a
/// variable of its type.
inline std::string LiteralIndicesAssembly(uint32_t null_id, int extracts, int stores = 0) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + ArraysOfOne(60) + "%uint_8 = OpConstant %uint 8\n%arr8 = OpTypeArray %float %uint_8\n%" +
                       std::to_string(null_id) + R"( = OpConstantNull %a60
%ptr8 = OpTypePointer Private %arr8
%values = OpVariable %ptr8 Private
%ptr60 = OpTypePointer Private %a60
%deep = OpVariable %ptr60 Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
%x = OpLoad %arr8 %values
)";
    for (int i = 0; i < extracts; i++) {
        text += "%e" + std::to_string(i) + " = OpCompositeExtract %float %x 5\n";
    }
    for (int i = 0; i < stores; i++) {
        text += "OpStore %deep %" + std::to_string(null_id) + "\n";
    }
    return text + "OpReturn\nOpFunctionEnd\n";
}

/// A compute module with an empty `main` and a Private variable of one structure of `members`
/// floats, each with the debug name `name`.
inline std::string EqualMemberNamesAssembly(int members, const std::string& name = "x") {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)";
    for (int i = 0; i < members; i++) {
        text += "OpMemberName %S " + std::to_string(i) + " \"" + name + "\"\n";
    }
    text +=
        "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n%S = "
        "OpTypeStruct";
    for (int i = 0; i < members; i++) {
        text += " %float";
    }
    return text +
           "\n%ptr = OpTypePointer Private %S\n%var = OpVariable %ptr Private\n"
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// A compute module whose Private variable is `depth` structures nested around a float, and
/// whose `main` makes one access chain to the float and loads and stores the float through it
/// `loads` times: each use spells out the chain's `depth` + 1 steps. With `padding`, as
/// DeepValuesAssembly's.
inline std::string ReusedAccessChainAssembly(int depth, int loads, int padding = 0) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + Padding(padding) + R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%uint_0 = OpConstant %uint 0
%s0 = OpTypeStruct %float
)";
    for (int level = 1; level <= depth; level++) {
        text +=
            "%s" + std::to_string(level) + " = OpTypeStruct %s" + std::to_string(level - 1) + "\n";
    }
    text +=
        "%ptr = OpTypePointer Private %s" + std::to_string(depth) +
        "\n%var = OpVariable %ptr Private\n%fptr = OpTypePointer Private %float\n"
        "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n%p = OpAccessChain %fptr %var";
    for (int level = 0; level <= depth; level++) {
        text += " %uint_0";
    }
    text += "\n";
    for (int i = 0; i < loads; i++) {
        const std::string value = "%l" + std::to_string(i);
        text += value + " = OpLoad %float %p\nOpStore %p " + value + "\n";
    }
    return text + "OpReturn\nOpFunctionEnd\n";
}

/// The reader's refusal of a module of `word_count` words whose pointers spell out more access
/// steps at their uses than its budget holds: 2^16, or one per word in a larger module.
inline std::string AccessStepsTooManyText(size_t word_count) {
    return "pointers spell out more than " + std::to_string(std::max<size_t>(65536, word_count)) +
           " access steps at their uses, counted over the whole module, whose budget is 1 per "
           "SPIR-V word and never below 65536";
}

/// A compute module of the entry point "main" and `more` entry points more, "e0" and on, of
/// `main`'s function when `shared`, else each of a function of its own; every function stores a
/// float to a Private variable. With `padding`, as DeepValuesAssembly's.
inline std::string EntryPointsAssembly(int more, bool shared, int padding = 0) {
    std::string text =
        "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
        "OpEntryPoint GLCompute %main \"main\"\n";
    auto function = [shared](int i) {
        return shared ? std::string("%main") : "%f" + std::to_string(i);
    };
    for (int i = 0; i < more; i++) {
        text += "OpEntryPoint GLCompute " + function(i) + " \"e" + std::to_string(i) + "\"\n";
    }
    text += "OpExecutionMode %main LocalSize 1 1 1\n";
    for (int i = 0; i < more && !shared; i++) {
        text += "OpExecutionMode " + function(i) + " LocalSize 1 1 1\n";
    }
    text += Padding(padding) + R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%float_1 = OpConstant %float 1
%ptr = OpTypePointer Private %float
%var = OpVariable %ptr Private
)";
    for (int i = 0; i < more && !shared; i++) {
        text += function(i) + " = OpFunction %void None %voidfn\n%l" + std::to_string(i) +
                " = OpLabel\nOpStore %var %float_1\nOpReturn\nOpFunctionEnd\n";
    }
    return text + R"(%main = OpFunction %void None %voidfn
%entry = OpLabel
OpStore %var %float_1
OpReturn
OpFunctionEnd
)";
}

/// The reader's refusal of a module of `word_count` words whose entry points' declarations pass
/// its budget: 2^24 words counted once for each entry point, or 256 per word in a larger module.
inline std::string EntryPointsText(size_t word_count) {
    return "entry points make more than " +
           std::to_string(std::max<size_t>(size_t{1} << 24, 256 * word_count)) +
           " words of their declarations, counted once for each entry point, counted over the "
           "whole module, whose budget is 256 per SPIR-V word and never below 16777216";
}

/// The reader's refusal of a module of `word_count` words whose structures' strided members make
/// more pairs with their decorations than its budget holds: 2^22, or 64 per word in a larger
/// module.
inline std::string StridedMembersText(size_t word_count) {
    return "structures' array and matrix members make more than " +
           std::to_string(std::max<size_t>(size_t{1} << 22, 64 * word_count)) +
           " pairs with their structures' decorations, counted over the whole module, whose "
           "budget is 64 per SPIR-V word and never below 4194304";
}

/// A module whose cost was the product of two of its counts, at a size that the reader reads,
/// or refuses with `refusal` of the module's words when that is set.
struct ProductShape {
    const char* name;
    std::string (*assembly)();
    std::string (*refusal)(size_t word_count);
};

/// The products: a long debug name stored often (the first cut, then counted at each use), as
/// often as the budget holds it and past that; a structure of deep members; literal indices
/// equal to a deep null's id; members that share one debug name; a deep access chain used a few
/// times, and so often that its steps pass the budget; entry points of one function, a few
/// hundred and thousands, and thousands of functions of their own; buffers of a thousand and of
/// sixteen thousand decorated array members.
inline const ProductShape kProductShapes[] = {
    {"a name of 200 KB stored 10,000 times",
     [] { return LongNameAssembly(std::string(200000, 'n'), 10000); }, NamesSpellTooManyText},
    {"a name of 1 KB stored 1,000 times",
     [] { return LongNameAssembly(std::string(1024, 'n'), 1000); }, nullptr},
    {"16,383 members of 60 nested arrays", [] { return WideStructAssembly(16383, 60); }, nullptr},
    {"2,000 literal indices equal to a deep null's id",
     [] { return LiteralIndicesAssembly(5, 2000); }, nullptr},
    {"4,000 members of one name", [] { return EqualMemberNamesAssembly(4000); }, nullptr},
    {"an access chain through 60 structures used 200 times",
     [] { return ReusedAccessChainAssembly(60, 100); }, nullptr},
    {"an access chain through 60 structures used 40,000 times",
     [] { return ReusedAccessChainAssembly(60, 20000); }, AccessStepsTooManyText},
    {"500 entry points of one function", [] { return EntryPointsAssembly(499, true); }, nullptr},
    {"13,000 entry points of one function", [] { return EntryPointsAssembly(12999, true); },
     EntryPointsText},
    {"8,000 entry points of their own functions", [] { return EntryPointsAssembly(7999, false); },
     EntryPointsText},
    {"a buffer of 1,000 decorated arrays", [] { return DecoratedMembersAssembly(1000, true); },
     nullptr},
    {"a buffer of 16,383 decorated arrays", [] { return DecoratedMembersAssembly(16383, true); },
     StridedMembersText},
};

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
