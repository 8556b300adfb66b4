// Tests of SPIR-V validation: the verdicts of ValidateSpirv against the spirv-val command on the
// same words, and what reaches the device's log.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/spirv_validator.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

constexpr char kValidCompute[] = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
          %3 = OpTypeFunction %void
       %main = OpFunction %void None %3
          %5 = OpLabel
               OpReturn
               OpFunctionEnd
)";

// A result used before any instruction defines it.
constexpr char kUndefinedId[] = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
        %int = OpTypeInt 32 1
          %3 = OpTypeFunction %void
       %main = OpFunction %void None %3
          %5 = OpLabel
          %6 = OpIAdd %int %7 %7
               OpReturn
               OpFunctionEnd
)";

// Kernels are no Vulkan shaders.
constexpr char kKernel[] = R"(
               OpCapability Kernel
               OpCapability Addresses
               OpMemoryModel Physical32 OpenCL
               OpEntryPoint Kernel %main "main"
       %void = OpTypeVoid
          %3 = OpTypeFunction %void
       %main = OpFunction %void None %3
          %5 = OpLabel
               OpReturn
               OpFunctionEnd
)";

// A block that never ends.
constexpr char kMissingTerminator[] = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
          %3 = OpTypeFunction %void
       %main = OpFunction %void None %3
          %5 = OpLabel
               OpFunctionEnd
)";

// A fragment shader with an output the Vulkan rules accept.
constexpr char kValidFragment[] = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %color
               OpExecutionMode %main OriginUpperLeft
               OpDecorate %color Location 0
       %void = OpTypeVoid
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
%_ptr_Output_v4float = OpTypePointer Output %v4float
      %color = OpVariable %_ptr_Output_v4float Output
    %float_1 = OpConstant %float 1
          %9 = OpConstantComposite %v4float %float_1 %float_1 %float_1 %float_1
          %3 = OpTypeFunction %void
       %main = OpFunction %void None %3
          %5 = OpLabel
               OpStore %color %9
               OpReturn
               OpFunctionEnd
)";

class SpirvTools : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v spirv-as >/dev/null 2>&1 && command -v spirv-val >/dev/null "
                        "2>&1") != 0) {
            GTEST_SKIP() << "spirv-as and spirv-val are not installed";
        }
        directory_ = ::testing::TempDir() + "vorn_spirv_" + std::to_string(::getpid());
        ASSERT_EQ(std::system(("mkdir -p " + directory_).c_str()), 0);
    }
    void TearDown() override {
        if (!directory_.empty()) {
            (void)std::system(("rm -rf " + directory_).c_str());
        }
    }

    // The words spirv-as makes of the text.
    std::vector<uint32_t> Assemble(const std::string& name, const char* text) {
        const std::string source = directory_ + "/" + name + ".spvasm";
        const std::string binary = directory_ + "/" + name + ".spv";
        std::ofstream(source) << text;
        const std::string command =
            "spirv-as --target-env spv1.3 -o " + binary + " " + source + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        return Read(binary);
    }
    static std::vector<uint32_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<uint32_t> words(bytes.size() / 4);
        std::copy(bytes.begin(), bytes.begin() + words.size() * 4,
                  reinterpret_cast<char*>(words.data()));
        return words;
    }
    // spirv-val's verdict on the words, for the environment ValidateSpirv uses.
    bool SpirvValAccepts(const std::string& name, const std::vector<uint32_t>& words) {
        const std::string binary = directory_ + "/" + name + ".checked.spv";
        std::ofstream(binary, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * 4));
        const std::string command =
            "spirv-val --target-env vulkan1.1 '" + binary + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string directory_;
};

TEST_F(SpirvTools, VerdictsMatchSpirvVal) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Case> cases = {
        {"valid compute", Assemble("valid_compute", kValidCompute)},
        {"valid fragment", Assemble("valid_fragment", kValidFragment)},
        {"undefined id", Assemble("undefined_id", kUndefinedId)},
        {"kernel", Assemble("kernel", kKernel)},
        {"missing terminator", Assemble("missing_terminator", kMissingTerminator)},
    };
    std::vector<uint32_t> truncated = cases[0].words;
    truncated.resize(truncated.size() - 3);
    cases.push_back({"truncated", truncated});
    std::vector<uint32_t> bad_magic = cases[0].words;
    bad_magic[0] = 0x12345678;
    cases.push_back({"bad magic", bad_magic});
    cases.push_back(
        {"header only", std::vector<uint32_t>(cases[0].words.begin(), cases[0].words.begin() + 5)});

    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    int accepted = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const bool expected = SpirvValAccepts(test.name, test.words);
        MaybeError result = ValidateSpirv(device, test.words.data(), test.words.size(), false);
        EXPECT_EQ(result.IsSuccess(), expected);
        if (!expected && result.IsError()) {
            EXPECT_EQ(result.TakeError()->GetMessage(),
                      "Produced invalid SPIRV. Please file a bug at https://issues.vorn.dev/kest.");
        }
        accepted += expected ? 1 : 0;
    }
    // Both kinds occur, so the comparison says something.
    EXPECT_EQ(accepted, 2);
}

TEST_F(SpirvTools, MessagesAndDisassemblyReachTheLog) {
    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    std::vector<uint32_t> valid = Assemble("valid", kValidCompute);
    EXPECT_TRUE(ValidateSpirv(device, valid.data(), valid.size(), false).IsSuccess());
    null.Flush();
    EXPECT_TRUE(null.recorder.logged.empty());

    EXPECT_TRUE(ValidateSpirv(device, valid.data(), valid.size(), true).IsSuccess());
    null.Flush();
    ASSERT_EQ(null.recorder.logged.size(), 1u);
    EXPECT_EQ(null.recorder.logged[0].first, WGPULoggingType_Info);
    EXPECT_EQ(null.recorder.logged[0].second.rfind("/* Dumped generated SPIRV disassembly */\n", 0),
              0u);
    EXPECT_NE(null.recorder.logged[0].second.find("OpEntryPoint GLCompute"), std::string::npos)
        << null.recorder.logged[0].second;
    null.recorder.logged.clear();

    std::vector<uint32_t> invalid = Assemble("invalid", kUndefinedId);
    EXPECT_TRUE(ValidateSpirv(device, invalid.data(), invalid.size(), false).IsError());
    null.Flush();
    ASSERT_EQ(null.recorder.logged.size(), 2u);
    // The validator's message names the word it found the fault at, then the module follows.
    EXPECT_EQ(null.recorder.logged[0].first, WGPULoggingType_Error);
    EXPECT_EQ(null.recorder.logged[0].second.rfind("SPIRV line ", 0), 0u);
    EXPECT_EQ(null.recorder.logged[1].second.rfind("/* Dumped generated SPIRV disassembly */\n", 0),
              0u);
    null.recorder.logged.clear();

    const uint32_t garbage[] = {0x12345678, 1, 2};
    EXPECT_TRUE(ValidateSpirv(device, garbage, 3, false).IsError());
    null.Flush();
    ASSERT_FALSE(null.recorder.logged.empty());
    EXPECT_EQ(null.recorder.logged.back().second, "/* Failed to disassemble generated SPIRV */");
}

TEST_F(SpirvTools, ShaderModulesFromSPIRVAreValidatedFirst) {
    NullDevice null;
    std::vector<uint32_t> invalid = Assemble("module_invalid", kKernel);
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    spirv.codeSize = static_cast<uint32_t>(invalid.size());
    spirv.code = invalid.data();
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &spirv.chain;
    wgpuShaderModuleRelease(wgpuDeviceCreateShaderModule(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(),
              "Produced invalid SPIRV. Please file a bug at https://issues.vorn.dev/kest.");
}

}  // namespace
}  // namespace vorn::native
