// Tests of shader modules through the C functions on the null backend: their chains, parsing
// through the shader compiler, compilation messages, the content cache and internal errors.

#include <string>
#include <vector>

#include <functional>

#include "bench/equal_types_module.h"
#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/resolver/shared_members_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/test/small_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/deep_values_for_testing.h"
#include "vorn/native/device.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_pointer_parameters.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::CreateSpirvShaderModule;
using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;

ShaderModuleBase* FromAPI(WGPUShaderModule module) {
    return reinterpret_cast<ShaderModuleBase*>(module);
}

WGPUShaderModule CreateWgsl(WGPUDevice device, const char* code, const char* label = nullptr) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = code;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &wgsl.chain;
    descriptor.label = label;
    return wgpuDeviceCreateShaderModule(device, &descriptor);
}

// One message of a module's compilation info.
struct Message {
    std::string text;
    WGPUCompilationMessageType type;
    uint64_t line;
    uint64_t position;
    uint64_t offset;
    uint64_t length;
    uint64_t utf16_position;
    uint64_t utf16_offset;
    uint64_t utf16_length;
};

std::vector<Message> CompilationInfo(WGPUShaderModule module) {
    std::vector<Message> messages;
    wgpuShaderModuleGetCompilationInfo(
        module,
        [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info,
           void* userdata) {
            auto* into = static_cast<std::vector<Message>*>(userdata);
            EXPECT_EQ(status, WGPUCompilationInfoRequestStatus_Success);
            for (size_t i = 0; i < info->messageCount; ++i) {
                const WGPUCompilationMessage& m = info->messages[i];
                into->push_back({m.message, m.type, m.lineNum, m.linePos, m.offset, m.length,
                                 m.utf16LinePos, m.utf16Offset, m.utf16Length});
            }
        },
        &messages);
    return messages;
}

constexpr char kCompute[] = "@compute @workgroup_size(1) fn main() {}";

// --- Chains --------------------------------------------------------------------------------------

TEST(ShaderModuleChains, OnlyWGSLAloneOrSPIRVWithItsOptions) {
    NullDevice null;
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = kCompute;
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    WGPUVornShaderModuleSPIRVOptionsDescriptor options = {};
    options.chain.sType = WGPUSType_VornShaderModuleSPIRVOptionsDescriptor;
    WGPUShaderModuleWGSLDescriptor second_wgsl = wgsl;

    const std::string branches =
        "Expected chain root to match one of the following branch types with optional "
        "extensions:\n";
    struct Case {
        const char* name;
        std::vector<WGPUChainedStruct*> chain;
        std::string error_start;
        std::string error_end;
    };
    const Case cases[] = {
        {"empty", {}, branches, "Instead found: (  )"},
        {"WGSL and SPIR-V",
         {&wgsl.chain, &spirv.chain},
         branches,
         "Instead found: ( SType::ShaderModuleSPIRVDescriptor, "
         "SType::ShaderModuleWGSLDescriptor,  )"},
        {"WGSL and the SPIR-V options",
         {&wgsl.chain, &options.chain},
         branches,
         "Instead found: ( SType::ShaderModuleWGSLDescriptor, "
         "SType::VornShaderModuleSPIRVOptionsDescriptor,  )"},
        {"options alone",
         {&options.chain},
         branches,
         "Instead found: ( SType::VornShaderModuleSPIRVOptionsDescriptor,  )"},
        {"WGSL twice",
         {&wgsl.chain, &second_wgsl.chain},
         "Duplicate chained struct of type SType::ShaderModuleWGSLDescriptor found on "
         "ShaderModuleDescriptor chain.",
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (size_t i = 0; i < test.chain.size(); ++i) {
            test.chain[i]->next = i + 1 < test.chain.size() ? test.chain[i + 1] : nullptr;
        }
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = test.chain.empty() ? nullptr : test.chain[0];
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(null.device, &descriptor);
        std::vector<std::string> errors = null.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        const std::string& error = errors[0];
        EXPECT_EQ(error.rfind(test.error_start, 0), 0u) << error;
        if (!test.error_end.empty()) {
            EXPECT_NE(error.find(test.error_end + "\n"), std::string::npos) << error;
        }
        EXPECT_TRUE(FromAPI(module)->IsError());
        wgpuShaderModuleRelease(module);
    }
}

TEST(ShaderModuleChains, BranchMessageListsBothShapes) {
    NullDevice null;
    WGPUShaderModuleDescriptor descriptor = {};
    wgpuShaderModuleRelease(wgpuDeviceCreateShaderModule(null.device, &descriptor));
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    const std::string& error = errors[0];
    EXPECT_NE(error.find("  - [ SType::ShaderModuleSPIRVDescriptor -> "
                         "(SType::VornShaderModuleSPIRVOptionsDescriptor) ]\n"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("  - [ SType::ShaderModuleWGSLDescriptor ]\n"), std::string::npos)
        << error;
}

TEST(ShaderModuleChains, DisallowedSPIRVFailsBeforeValidation) {
    const std::vector<const char*> enabled = {"disallow_spirv"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    NullDevice null(&device_descriptor);
    // Not even a header: any validation would refuse these words.
    const uint32_t words[] = {0xdeadbeef};
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    spirv.codeSize = 1;
    spirv.code = words;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &spirv.chain;
    wgpuShaderModuleRelease(wgpuDeviceCreateShaderModule(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(), "SPIR-V is disallowed.");
    EXPECT_TRUE(null.recorder.logged.empty());
}

// A derivative under control flow that depends on a fragment input: refused by the uniformity
// analysis unless the SPIR-V options allow it.
TEST(ShaderModuleChains, TheSPIRVOptionsAllowNonUniformDerivatives) {
    constexpr char kAssembly[] = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %coord %color
OpExecutionMode %main OriginUpperLeft
OpDecorate %coord Location 0
OpDecorate %color Location 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%float = OpTypeFloat 32
%bool = OpTypeBool
%in_float = OpTypePointer Input %float
%out_float = OpTypePointer Output %float
%coord = OpVariable %in_float Input
%color = OpVariable %out_float Output
%zero = OpConstant %float 0
%main = OpFunction %void None %fn
%entry = OpLabel
%x = OpLoad %float %coord
%positive = OpFOrdGreaterThan %bool %x %zero
OpSelectionMerge %merge None
OpBranchConditional %positive %then %merge
%then = OpLabel
%slope = OpDPdx %float %x
OpStore %color %slope
OpBranch %merge
%merge = OpLabel
OpReturn
OpFunctionEnd
)";
    std::vector<uint32_t> words;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(kAssembly, &words));
    for (uint32_t allowed : {0u, 1u}) {
        SCOPED_TRACE(allowed);
        NullDevice null;
        WGPUShaderModuleSPIRVDescriptor spirv = {};
        spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
        spirv.codeSize = static_cast<uint32_t>(words.size());
        spirv.code = words.data();
        WGPUVornShaderModuleSPIRVOptionsDescriptor options = {};
        options.chain.sType = WGPUSType_VornShaderModuleSPIRVOptionsDescriptor;
        options.nonUniformDerivativesAllowed = allowed;
        spirv.chain.next = &options.chain;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &spirv.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(null.device, &descriptor);
        std::vector<std::string> errors = null.TakeErrors();
        if (allowed != 0) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_FALSE(FromAPI(module)->IsError());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("Kest SPIR-V reader failure:\nParser: ", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find("uniform control flow"), std::string::npos) << errors[0];
        }
        wgpuShaderModuleRelease(module);
    }
}

// --- Parsing and messages ------------------------------------------------------------------------

TEST(ShaderModuleParsing, ASyntaxErrorFailsWithItsMessages) {
    NullDevice null;
    WGPUShaderModule module = CreateWgsl(null.device, "fn main() {\n  let x = ;\n}\n");
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Kest WGSL reader failure: ", 0), 0u) << errors[0];
    EXPECT_TRUE(FromAPI(module)->IsError());
    // The messages of the failed creation are read from the error module.
    std::vector<Message> messages = CompilationInfo(module);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Error);
    EXPECT_EQ(messages[0].line, 2u);
    EXPECT_EQ(messages[0].position, 11u);
    wgpuShaderModuleRelease(module);
}

// A location names the module's label as its file; without a label the file name stays empty.
TEST(ShaderModuleParsing, MessagesNameTheModuleByItsLabel) {
    NullDevice null;
    const char* code = "fn main() {\n  let x = ;\n}\n";
    WGPUShaderModule labelled = CreateWgsl(null.device, code, "particles");
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Kest WGSL reader failure: particles:2:11 error: ", 0), 0u)
        << errors[0];
    wgpuShaderModuleRelease(labelled);
    WGPUShaderModule unlabelled = CreateWgsl(null.device, code);
    errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Kest WGSL reader failure: :2:11 error: ", 0), 0u) << errors[0];
    wgpuShaderModuleRelease(unlabelled);

    // The summary of a valid module's warnings, logged once, names it too.
    std::vector<std::string> logged;
    wgpuDeviceSetLoggingCallback(
        null.device,
        [](WGPULoggingType, const char* message, void* userdata) {
            static_cast<std::vector<std::string>*>(userdata)->push_back(message);
        },
        &logged);
    WGPUShaderModule warned = CreateWgsl(
        null.device, "diagnostic(off, no_such_rule);\n@compute @workgroup_size(1) fn main() {}",
        "warned");
    null.Flush();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("warned:1:17 warning: unrecognized diagnostic rule 'no_such_rule'"),
              std::string::npos)
        << logged[0];
    wgpuShaderModuleRelease(warned);
}

TEST(ShaderModuleParsing, PositionsInBytesAndUTF16Units) {
    NullDevice null;
    struct Case {
        const char* name;
        const char* code;
        uint64_t line, position, offset, utf16_position, utf16_offset;
    };
    // Each text refers to an unknown `b`; positions are counted by hand.
    const Case cases[] = {
        // "/*é*/ const x = b;": é takes 2 bytes and 1 UTF-16 unit; b is byte 18.
        {"two-byte character before", "/*\xc3\xa9*/ const x = b;", 1, 18, 17, 17, 16},
        // A character outside the basic plane takes 4 bytes and 2 units.
        {"four-byte character before", "/*\xf0\x9f\x98\x80*/ const x = b;", 1, 20, 19, 18, 17},
        // The first line's 6 bytes are 5 units: "// é" and its line break.
        {"on the next line", "// \xc3\xa9\nconst x = b;", 2, 11, 16, 11, 15},
        {"ASCII only", "const x = b;", 1, 11, 10, 11, 10},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUShaderModule module = CreateWgsl(null.device, test.code);
        null.TakeErrors();
        std::vector<Message> messages = CompilationInfo(module);
        ASSERT_EQ(messages.size(), 1u);
        const Message& m = messages[0];
        EXPECT_EQ(m.line, test.line);
        EXPECT_EQ(m.position, test.position);
        EXPECT_EQ(m.offset, test.offset);
        EXPECT_EQ(m.length, 1u);
        EXPECT_EQ(m.utf16_position, test.utf16_position);
        EXPECT_EQ(m.utf16_offset, test.utf16_offset);
        EXPECT_EQ(m.utf16_length, 1u);
        wgpuShaderModuleRelease(module);
    }
}

// Shader text comes from the application: bytes that are no UTF-8 in a comment leave the device
// alive, and the compile error is what the application hears.
TEST(ShaderModuleParsing, BytesThatAreNoUTF8InACommentKeepTheDevice) {
    NullDevice null;
    // A lone continuation byte, a truncated sequence, an encoded surrogate, then an unknown `b`.
    WGPUShaderModule module = CreateWgsl(null.device, "// \x80\xC3 \xED\xA0\x80\nconst x = b;");
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Kest WGSL reader failure: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("unresolved identifier 'b'"), std::string::npos) << errors[0];
    EXPECT_TRUE(null.recorder.lost.empty());
    std::vector<Message> messages = CompilationInfo(module);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, 2u);
    EXPECT_EQ(messages[0].position, 11u);
    EXPECT_EQ(messages[0].offset, 20u);
    // Each of the 5 bytes that decode to nothing counts one unit, as a replacement would.
    EXPECT_EQ(messages[0].utf16_offset, 20u);
    EXPECT_EQ(messages[0].utf16_position, 11u);
    wgpuShaderModuleRelease(module);
    // The device still works.
    WGPUShaderModule valid = CreateWgsl(null.device, kCompute);
    EXPECT_FALSE(FromAPI(valid)->IsError());
    wgpuShaderModuleRelease(valid);
    EXPECT_TRUE(null.TakeErrors().empty());
}

TEST(ShaderModuleParsing, WarningsOfAValidModuleAreListedAndLoggedOnce) {
    NullDevice null;
    const char* code = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var<storage, read_write> flag : u32;

@diagnostic(warning, derivative_uniformity)
@fragment fn main() -> @location(0) vec4f {
  var color = vec4f(0.0);
  if (flag == 0u) {
    color = textureSample(t, s, vec2f(0.5));
  }
  return color;
}
)";
    WGPUShaderModule module = CreateWgsl(null.device, code);
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_FALSE(FromAPI(module)->IsError());
    std::vector<Message> messages = CompilationInfo(module);
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Warning);
    size_t warnings = 0;
    for (const auto& [type, text] : null.recorder.logged) {
        if (type == WGPULoggingType_Warning) {
            ++warnings;
            EXPECT_EQ(text.rfind("1 warning(s) generated while compiling the shader:\n", 0), 0u)
                << text;
        }
    }
    EXPECT_EQ(warnings, 1u);
    // The same text again is the cached module, whose messages were logged already.
    WGPUShaderModule again = CreateWgsl(null.device, code);
    EXPECT_EQ(again, module);
    null.Flush();
    size_t after = 0;
    for (const auto& entry : null.recorder.logged) {
        after += entry.first == WGPULoggingType_Warning ? 1 : 0;
    }
    EXPECT_EQ(after, 1u);
    wgpuShaderModuleRelease(again);
    wgpuShaderModuleRelease(module);
}

TEST(ShaderModuleParsing, ExtensionsOutsideTheAllowListFail) {
    NullDevice null;
    WGPUShaderModule module = CreateWgsl(null.device, "enable f16;\nfn f() {}");
    EXPECT_EQ(null.TakeError(), "Shader module uses extension(s) not enabled for its device.");
    std::vector<Message> messages = CompilationInfo(module);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Extension f16 is not allowed on the Device.");
    EXPECT_EQ(messages[0].line, 0u);
    wgpuShaderModuleRelease(module);

    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_ShaderF16};
    WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
    NullDevice f16(&descriptor, testing_utils::UnsafeInstanceDescriptor());
    module = CreateWgsl(f16.device, "enable f16;\nfn f() {}");
    EXPECT_EQ(f16.TakeError(), "");
    EXPECT_EQ(FromAPI(module)->GetEnabledWGSLExtensions().count("f16"), 1u);
    wgpuShaderModuleRelease(module);
}

// Structures that share member types unfold into 2^(K+1) leaves from 1 KB of text: K = 28 is
// created (once took 21 s in the validator alone), and from K = 29 on a structure is larger than
// 0xffffffff bytes, the one error whatever K.
TEST(ShaderModuleParsing, StructuresSharingMemberTypesAreCreatedOrTooLarge) {
    NullDevice null;
    for (const uint32_t k : {28u, 32u}) {
        SCOPED_TRACE(k);
        const std::string code = kest::wgsl::test::SharedMembersShader(
            kest::wgsl::test::SharedMembersUse::kAssignMember, k);
        WGPUShaderModule module = CreateWgsl(null.device, code.c_str());
        const std::vector<std::string> errors = null.TakeErrors();
        if (k == 28) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_FALSE(FromAPI(module)->IsError());
            EXPECT_TRUE(FromAPI(module)->HasEntryPoint("main"));
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("Kest WGSL reader failure: ", 0), 0u) << errors[0];
            std::vector<Message> messages = CompilationInfo(module);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text,
                      "struct size (0x100000000) must not exceed 0xffffffff bytes");
            // S29 is declared on line 30.
            EXPECT_EQ(messages[0].line, 30u);
        }
        wgpuShaderModuleRelease(module);
    }
}

/// Makes and releases a compute pipeline of `module`'s entry point "main" on the null device: the
/// error it gave, empty for none.
std::string MainPipelineError(NullDevice& null, WGPUShaderModule module) {
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    wgpuComputePipelineRelease(pipeline);
    return null.TakeError();
}

// Pointer arguments that reach into a variable need an extension that no device allows, so the
// trees of such calls never reach a writer through the API. Pointers to whole private variables
// need none: the null device, which writes no shader, makes a compute pipeline of the shader
// whose variants the SPIR-V writer's IR road refuses to copy.
TEST(ShaderModuleParsing, TreesOfPointerCallsOnTheNullDevice) {
    NullDevice null;
    const std::string tree =
        kest::wgsl::test::PointerTreeShader(kest::wgsl::test::PointerTreeSpace::kStorage, 13);
    WGPUShaderModule refused = CreateWgsl(null.device, tree.c_str());
    EXPECT_EQ(null.TakeError(), "Shader module uses extension(s) not enabled for its device.");
    std::vector<Message> messages = CompilationInfo(refused);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Extension brisalin_experimental_full_ptr_parameters is not allowed on the Device.");
    wgpuShaderModuleRelease(refused);

    const std::string window = kest::wgsl::test::PointerWindowShader(12);
    WGPUShaderModule module = CreateWgsl(null.device, window.c_str());
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_EQ(MainPipelineError(null, module), "");
    EXPECT_TRUE(null.recorder.lost.empty());
    wgpuShaderModuleRelease(module);
}

// Functions that take pointers and are called once, and helpers called for private arrays, make
// modules and compute pipelines on the null device, also those whose variants the SPIR-V
// writer's IR road would refuse to copy: the null device writes no shader.
TEST(ShaderModuleParsing, PointerParametersMakePipelinesOnTheNullDevice) {
    NullDevice null;
    const std::vector<std::string> failures =
        testing_utils::PointerParameterPipelineErrors(null.device);
    EXPECT_TRUE(failures.empty()) << failures[0];
    EXPECT_TRUE(null.recorder.lost.empty());
}

// The SPIR-V that glslang makes of the dense module in GLSL, whose functions all take pointers,
// makes a module and a compute pipeline.
TEST(ShaderModuleParsing, TheDenseModuleInGlslMakesAPipelineOnTheNullDevice) {
    SKIP_WITHOUT_GLSLANG();
    NullDevice null;
    const std::vector<std::string> errors = testing_utils::DenseGlslPipelineErrors(null.device);
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_TRUE(null.recorder.lost.empty());
}

// Constants that a writer would print in full many times, and tables of more than 65536 scalars,
// which a limit on one printed constant once refused: the null device, which writes no shader,
// makes the module and a compute pipeline of each, and the device lives on.
TEST(ShaderModuleParsing, RepeatedConstantsOnTheNullDevice) {
    NullDevice null;
    for (const kest::wgsl::test::RepeatedConstantsShape& shape :
         kest::wgsl::test::RepeatedConstantsShapes()) {
        SCOPED_TRACE(shape.name);
        WGPUShaderModule module = CreateWgsl(null.device, shape.wgsl.c_str());
        EXPECT_EQ(null.TakeError(), "");
        EXPECT_FALSE(FromAPI(module)->IsError());
        EXPECT_EQ(MainPipelineError(null, module), "");
        EXPECT_TRUE(null.recorder.lost.empty());
        wgpuShaderModuleRelease(module);
    }
}

TEST(ShaderModuleParsing, DumpedShadersReachTheLog) {
    const std::vector<const char*> enabled = {"dump_shaders"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    NullDevice null(&device_descriptor);
    WGPUShaderModule module = CreateWgsl(null.device, kCompute);
    null.Flush();
    bool dumped = false;
    for (const auto& [type, text] : null.recorder.logged) {
        dumped |=
            type == WGPULoggingType_Info && text == std::string("// Dumped WGSL:\n") + kCompute;
    }
    EXPECT_TRUE(dumped);
    wgpuShaderModuleRelease(module);
}

std::vector<uint32_t> Assemble(const std::string& assembly) {
    std::vector<uint32_t> words;
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(assembly, &words));
    return words;
}

/// Runs `fn` on a thread whose stack is 256 KiB.
void OnA256KiBStack(const std::function<void()>& fn) {
    ::kest::test::RunOnSmallStack(fn, 256 << 10);
}

// Types nested past the reader's limit are refused by the reader before the validator sees
// them (it would take minutes and gigabytes on the deepest), on a 256 KiB stack; words cut short
// still fail the validation.
TEST(ShaderModuleParsing, TypesNestedTooDeepAreRefusedByTheReader) {
    const std::string too_deep =
        "Kest SPIR-V reader failure:\nParser: error: types nest deeper than 64 levels\n";
    const std::string invalid = "Produced invalid SPIRV. Please file a bug at ";
    const std::vector<uint32_t> shallow =
        Assemble(kest::spirv::reader::test::NestedArraysAssembly(63, 1));
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        /// The start of the one error; empty when the module is created.
        std::string error;
    };
    std::vector<Case> cases = {
        {"63 levels", shallow, ""},
        {"truncated", {shallow.begin(), shallow.end() - 3}, invalid},
        {"self reference", Assemble(kest::spirv::reader::test::SelfReferenceAssembly()), too_deep},
    };
    for (const int levels : {64, 4000, 16000}) {
        cases.push_back({std::to_string(levels) + " levels",
                         Assemble(kest::spirv::reader::test::NestedArraysAssembly(levels)),
                         too_deep});
    }
    NullDevice null;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.words.empty());
        WGPUShaderModule module = nullptr;
        OnA256KiBStack([&] { module = CreateSpirvShaderModule(null.device, test.words); });
        std::vector<std::string> errors = null.TakeErrors();
        if (test.error.empty()) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_FALSE(FromAPI(module)->IsError());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(test.error, 0), 0u) << errors[0];
            EXPECT_TRUE(FromAPI(module)->IsError());
        }
        if (test.error == too_deep) {
            std::vector<Message> messages = CompilationInfo(module);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Error);
            EXPECT_EQ(messages[0].text, "types nest deeper than 64 levels");
        }
        wgpuShaderModuleRelease(module);
    }
}

// Undefined images, samplers and sampled images in a body: unused ones read as if they were not
// there, and an image instruction on one fails the module with the reader's message; neither
// raises an internal compiler error, which would lose the device.
TEST(ShaderModuleParsing, UndefinedHandlesInABodyKeepTheDevice) {
    auto module_with = [](const std::string& body) {
        return Assemble(R"(
OpCapability Shader
OpCapability ImageQuery
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%fn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%im = OpTypeImage %float 2D 0 0 0 1 Unknown
%samp = OpTypeSampler
%si = OpTypeSampledImage %im
%main = OpFunction %void None %fn
%entry = OpLabel
%image = OpUndef %im
%sampler = OpUndef %samp
%combined = OpUndef %si
)" + body + R"(
OpReturn
OpFunctionEnd
)");
    };
    NullDevice null;
    WGPUShaderModule unused = CreateSpirvShaderModule(null.device, module_with(""));
    std::vector<std::string> errors = null.TakeErrors();
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_FALSE(FromAPI(unused)->IsError());
    wgpuShaderModuleRelease(unused);
    WGPUShaderModule used = CreateSpirvShaderModule(
        null.device, module_with("%levels = OpImageQueryLevels %uint %image"));
    errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Kest SPIR-V reader failure:\nParser: error: internal error: "
                              "couldn't find image for ",
                              0),
              0u)
        << errors[0];
    EXPECT_TRUE(FromAPI(used)->IsError());
    wgpuShaderModuleRelease(used);
    EXPECT_TRUE(null.recorder.lost.empty()) << null.recorder.lost[0].message;
    // The device still works.
    WGPUShaderModule valid = CreateWgsl(null.device, kCompute);
    EXPECT_FALSE(FromAPI(valid)->IsError());
    wgpuShaderModuleRelease(valid);
    EXPECT_TRUE(null.TakeErrors().empty());
}

// Types that unfold past the reader's limit and ids that do not fit the header's bound are
// refused by the reader before the validator sees them: its time doubles with each structure of
// two of the one before, and it takes seconds on ids that share a bucket of its hash tables. The
// modules are created on a 256 KiB stack.
TEST(ShaderModuleParsing, TypesUnfoldingTooFarAndIdsPastTheBoundAreRefusedByTheReader) {
    namespace test = kest::spirv::reader::test;
    const std::string reader_failure = "Kest SPIR-V reader failure:\nParser: error: ";
    const std::string too_large = "types unfold to more than 1048576 types";
    const std::string past_the_limit =
        "line:0: Invalid SPIR-V.  The id bound is larger than the max id bound 4194303.";
    // The first multiple of 42,043 at or past the validator's limit on the bound.
    const uint32_t first_past_the_limit = (0x3FFFFF + 42042) / 42043 * 42043;
    const std::string past_the_bound = "type id " + std::to_string(first_past_the_limit) +
                                       " must be less than the ID bound 4194303";
    const auto forward_pointers = [](const std::vector<uint32_t>& ids, bool cycle, uint32_t bound) {
        std::vector<uint32_t> words;
        EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                        .Assemble(test::ForwardPointersAssembly(ids, 65533, cycle), &words,
                                  SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
        if (bound != 0 && !words.empty()) {
            words[3] = bound;
        }
        return words;
    };
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        /// The reader's text; empty when the module is created.
        std::string refusal;
    };
    std::vector<Case> cases = {
        {"16 shared structures", Assemble(test::SharedStructsAssembly(16)), ""},
        {"16 shared structures and 100 more", Assemble(test::SharedStructsAssembly(16, 100)),
         too_large},
        {"16 shared structures and 1,000 more", Assemble(test::SharedStructsAssembly(16, 1000)),
         too_large},
    };
    for (const int levels : {24, 28, 32}) {
        cases.push_back({std::to_string(levels) + " shared structures",
                         Assemble(test::SharedStructsAssembly(levels)), too_large});
    }
    const std::vector<uint32_t> colliding = test::CollidingIds(42043);
    const std::vector<uint32_t> scattered = test::ScatteredIds(42043, 1u << 31);
    for (const bool cycle : {false, true}) {
        const std::string with = cycle ? ", cycle" : "";
        cases.push_back(
            {"colliding" + with, forward_pointers(colliding, cycle, 0), past_the_limit});
        cases.push_back(
            {"scattered" + with, forward_pointers(scattered, cycle, 0), past_the_limit});
        cases.push_back({"colliding, bound at the limit" + with,
                         forward_pointers(colliding, cycle, 0x3FFFFF), past_the_bound});
    }
    NullDevice null;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.words.empty());
        WGPUShaderModule module = nullptr;
        OnA256KiBStack([&] { module = CreateSpirvShaderModule(null.device, test.words); });
        std::vector<std::string> errors = null.TakeErrors();
        if (test.refusal.empty()) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_FALSE(FromAPI(module)->IsError());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // The context of the call follows.
            EXPECT_EQ(errors[0].rfind(reader_failure + test.refusal + "\n\n", 0), 0u) << errors[0];
            std::vector<Message> messages = CompilationInfo(module);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Error);
            EXPECT_EQ(messages[0].text, test.refusal);
        }
        wgpuShaderModuleRelease(module);
    }
}

// Values that each spell out a deep type (60 nested arrays), which took from 2 s and 0.5 GB (16,000
// function variables) to 67 s and 3.9 GB (1 MB of parameters) to read or to compile: past what
// the module may spell out they are refused by the reader before the validator sees them, with
// the reader's text, and the device lives on; within it the module and its compute pipeline are
// made.
TEST(ShaderModuleParsing, ValuesSpellingOutTooManyTypesAreRefusedByTheReader) {
    NullDevice null;
    testing_utils::ExpectDeepValuesVerdicts(null.device, &null.recorder);
    WGPUShaderModule valid = CreateWgsl(null.device, kCompute);
    EXPECT_FALSE(FromAPI(valid)->IsError());
    wgpuShaderModuleRelease(valid);
    EXPECT_TRUE(null.TakeErrors().empty());
}

// Modules whose cost was the product of two of their counts: a debug name of 200 KB stored
// 10,000 times (the writers printed 2 GB of it) and an access chain through 60 structures used
// 40,000 times (the reader made 4.9 million steps of it) are refused by the reader with its text;
// a name cut to 1 KB stored within the budget is made, and so are a structure of 16,383 members of
// 60 nested arrays, 2,000 literal indices equal to the id of a deep null, which the reader took for
// uses of it, 4,000 members of one name and the chain used 200 times; each with its compute
// pipeline.
TEST(ShaderModuleParsing, ProductsOfTwoCountsAreReadOrRefusedByTheReader) {
    NullDevice null;
    testing_utils::ExpectProductShapeVerdicts(null.device, &null.recorder);
    EXPECT_TRUE(null.TakeErrors().empty());
}

// Modules whose ids SPIRV-Tools would be slow to name for its messages: equal types with an
// extension the validator warns of, which made the reader's own validation name them (4,096
// arrays took 3.3 s to create, 65,536 had no verdict in 300 s), equal debug names of undefined
// ids, and debug names of ids past the bound. Each is created, or refused with the validator's
// message in the log, naming the module's own instruction.
TEST(ShaderModuleParsing, ModulesSlowToNameAreCreatedOrRefused) {
    namespace test = kest::spirv::reader::test;
    using kest::bench::EqualTypes;
    using kest::bench::EqualTypesModule;
    const std::string invalid = "Produced invalid SPIRV. Please file a bug at ";
    const auto names = [](const std::vector<uint32_t>& ids, uint32_t equal_names) {
        std::vector<uint32_t> words;
        EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                        .Assemble(test::NamesPastTheBoundAssembly(ids, equal_names), &words,
                                  SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
        if (!words.empty()) {
            words[3] = test::kFirstEquallyNamedId + equal_names;
        }
        return words;
    };
    const auto index_of_last = [](const std::vector<uint32_t>& words) {
        size_t index = 0;
        for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
            ++index;
        }
        return index;
    };
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        /// The error lines of the log; empty when the module is created.
        std::string logged;
    };
    std::vector<Case> cases;
    for (const size_t count : {size_t{4096}, size_t{65536}}) {
        const std::string arrays = std::to_string(count) + " arrays, unknown extension";
        cases.push_back({arrays, EqualTypesModule(EqualTypes::kArrays, count, false, true), ""});
        std::vector<uint32_t> words = EqualTypesModule(EqualTypes::kArrays, count, true, true);
        // The load is the instruction before the last two.
        const std::string variable = std::to_string(8 + count + 1);
        const std::string logged =
            "SPIRV line " + std::to_string(index_of_last(words) - 2) +
            ": OpLoad Result Type <id> '4[%4]' does not match Pointer <id> '" + variable + "[%" +
            variable + "]'s type.\n  %" + std::to_string(8 + count + 2) + " = OpLoad %4 %" +
            variable + "\n\n";
        cases.push_back({arrays + ", invalid", std::move(words), logged});
    }
    std::vector<uint32_t> undefined = names({}, 8192);
    undefined.insert(undefined.end(), {2 << 16 | 17, 1});  // OpCapability Shader
    cases.push_back({"8,192 equal names of undefined ids", undefined,
                     "SPIRV line " + std::to_string(index_of_last(undefined)) +
                         ": Capability cannot appear in a function declaration\n"
                         "  OpCapability Shader\n\n"});
    for (const uint32_t equal_names : {0u, 4096u}) {
        cases.push_back({"names past the bound after " + std::to_string(equal_names),
                         names(test::CollidingIds(42043), equal_names),
                         "SPIRV id 42043 is not less than the module's id bound " +
                             std::to_string(test::kFirstEquallyNamedId + equal_names) + ".\n"});
    }
    NullDevice null;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.words.empty());
        null.recorder.logged.clear();
        WGPUShaderModule module = CreateSpirvShaderModule(null.device, test.words);
        std::vector<std::string> errors = null.TakeErrors();
        if (test.logged.empty()) {
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_FALSE(FromAPI(module)->IsError());
            EXPECT_TRUE(FromAPI(module)->HasEntryPoint("main"));
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(invalid, 0), 0u) << errors[0];
            EXPECT_TRUE(FromAPI(module)->IsError());
        }
        std::string logged;
        for (const auto& [type, text] : null.recorder.logged) {
            logged += type == WGPULoggingType_Error ? text : "";
        }
        EXPECT_EQ(logged, test.logged);
        wgpuShaderModuleRelease(module);
    }
}

// --- The cache -----------------------------------------------------------------------------------

TEST(ShaderModuleCache, EqualTextsShareAModuleWhileItLives) {
    NullDevice null;
    WGPUShaderModule first = CreateWgsl(null.device, kCompute, "first");
    WGPUShaderModule second = CreateWgsl(null.device, kCompute, "second");
    // The label is not part of the content.
    EXPECT_EQ(first, second);
    WGPUShaderModule other = CreateWgsl(null.device, "@compute @workgroup_size(2) fn main() {}");
    EXPECT_NE(other, first);
    wgpuShaderModuleRelease(second);
    wgpuShaderModuleRelease(first);
    WGPUShaderModule again = CreateWgsl(null.device, kCompute);
    EXPECT_FALSE(FromAPI(again)->IsError());
    EXPECT_TRUE(FromAPI(again)->HasEntryPoint("main"));
    wgpuShaderModuleRelease(again);
    wgpuShaderModuleRelease(other);
    EXPECT_EQ(null.TakeError(), "");
}

TEST(ShaderModuleCache, ANullCallbackIsIgnored) {
    NullDevice null;
    WGPUShaderModule module = CreateWgsl(null.device, "diagnostic(off, no_such_rule);");
    wgpuShaderModuleGetCompilationInfo(module, nullptr, nullptr);
    null.Flush();
    EXPECT_TRUE(null.recorder.uncaptured.empty());
    EXPECT_TRUE(null.recorder.lost.empty());
    // The messages are still there for the next request, which is answered once.
    int calls = 0;
    wgpuShaderModuleGetCompilationInfo(
        module,
        [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info,
           void* userdata) {
            ++*static_cast<int*>(userdata);
            EXPECT_EQ(status, WGPUCompilationInfoRequestStatus_Success);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->messageCount, 1u);
        },
        &calls);
    null.Flush();
    EXPECT_EQ(calls, 1);
    wgpuShaderModuleRelease(module);
}

TEST(ShaderModuleCache, ErrorModulesCarryTheirOneMessage) {
    NullDevice null;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.label = "broken";
    WGPUShaderModule module = wgpuDeviceCreateErrorShaderModule(null.device, &descriptor, "bad");
    EXPECT_EQ(null.TakeError(),
              "Error in calling [Device].CreateShaderModule([ShaderModuleDescriptor \"broken\"]).");
    std::vector<Message> messages = CompilationInfo(module);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "bad");
    EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Error);
    EXPECT_EQ(messages[0].line + messages[0].position + messages[0].offset + messages[0].length,
              0u);
    wgpuShaderModuleRelease(module);
}

// --- Internal compiler errors --------------------------------------------------------------------

TEST(KestICEHandler, ErrorsReachTheDeviceOfTheirCompilerCallsOnly) {
    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    // Outside every compiler call, and in one without a device, an internal compiler error
    // reaches no device.
    ASSERT_TRUE(RunShaderCompiler(nullptr, [] { KEST_ICE << "nobody listens"; }).IsSuccess());
    KEST_ICE << "nobody listens either";
    null.Flush();
    EXPECT_TRUE(null.recorder.lost.empty());
    ASSERT_TRUE(RunShaderCompiler(device, [] { KEST_ICE << "the test's own fault"; }).IsSuccess());
    null.Flush();
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    EXPECT_NE(null.recorder.lost[0].message.find("internal compiler error: the test's own fault"),
              std::string::npos)
        << null.recorder.lost[0].message;
}

}  // namespace
}  // namespace vorn::native
