// Tests of SPIR-V validation: the verdicts of ValidateSpirv against the spirv-val command on the
// same words, and what reaches the device's log.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/equal_types_module.h"
#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/device.h"
#include "vorn/native/spirv_validator.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using kest::bench::EqualTypes;
using kest::bench::EqualTypesModule;
using testing_utils::NullDevice;

// Compared for equality, so a prefix or added context in the device's error would fail the test.
// Two other tests spell the same text out, so a change of the message has to reach them as well.
constexpr char kInvalidSpirv[] =
    "Produced invalid SPIRV. Please file a bug at https://issues.vorn.dev/kest.";

// Besides being a valid case itself, this module is the base for the truncated, bad magic,
// header-only and byte-swapped variants. Those tests take it as `cases[0]`, so it has to stay
// valid and first in their lists.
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

// Uses the installed SPIRV-Tools commands as the reference for ValidateSpirv. The helpers put
// words into files under `directory_`, run a command on them through the shell, and return its
// verdict or its text. A `name` passed to a helper becomes part of a file name, so two modules
// under one name overwrite each other within a test.
class SpirvTools : public ::testing::Test {
  protected:
    // A skip here leaves SetUp at once and the test body does not run, but TearDown still does.
    void SetUp() override {
        // `command -v` exits with 0 only when the shell finds the program, so the joined status is
        // 0 only if both are there.
        if (std::system("command -v spirv-as >/dev/null 2>&1 && command -v spirv-val >/dev/null "
                        "2>&1") != 0) {
            GTEST_SKIP() << "spirv-as and spirv-val are not installed";
        }
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process share the path one after another, which works because TearDown
        // removes it.
        directory_ = ::testing::TempDir() + "vorn_spirv_" + std::to_string(::getpid());
        ASSERT_EQ(std::system(("mkdir -p " + directory_).c_str()), 0);
    }
    void TearDown() override {
        // Still empty when SetUp skipped before choosing a path; then there is nothing to remove.
        if (!directory_.empty()) {
            (void)std::system(("rm -rf " + directory_).c_str());
        }
    }

    // The words spirv-as makes of the text.
    std::vector<uint32_t> Assemble(const std::string& name, const char* text) {
        const std::string source = directory_ + "/" + name + ".spvasm";
        const std::string binary = directory_ + "/" + name + ".spv";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before spirv-as opens it.
        std::ofstream(source) << text;
        // spirv-as checks the syntax of the text, not the validity of the module, so the
        // deliberately invalid texts assemble too. The environment sets the version in the header
        // to 1.3, the one ValidateSpirv validates for.
        const std::string command =
            "spirv-as --target-env spv1.3 -o " + binary + " " + source + " 2>/dev/null";
        // A failure is recorded without ending the test. If no binary was made, Read then returns
        // an empty vector.
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        return Read(binary);
    }
    // Loads a file as words in the host's byte order, without looking at the magic number. A file
    // that cannot be opened gives no words.
    static std::vector<uint32_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Rounds down to whole words: a file of 22 bytes gives 5 words, and its last 2 bytes are
        // dropped.
        std::vector<uint32_t> words(bytes.size() / 4);
        // The end is counted from the words, not the bytes, so leftover bytes are not copied past
        // the vector's storage.
        std::copy(bytes.begin(), bytes.begin() + words.size() * 4,
                  reinterpret_cast<char*>(words.data()));
        return words;
    }
    // spirv-val's verdict on the words, for the environment ValidateSpirv uses.
    bool SpirvValAccepts(const std::string& name, const std::vector<uint32_t>& words) {
        // The extra `.checked` keeps this copy apart from the `.spv` file that Assemble or Write
        // makes under the same name.
        const std::string binary = directory_ + "/" + name + ".checked.spv";
        std::ofstream(binary, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * 4));
        // The quotes are needed because some cases have a space in their name, such as "valid
        // compute"; unquoted, the shell would split the path into two arguments.
        const std::string command =
            "spirv-val --target-env vulkan1.1 '" + binary + "' >/dev/null 2>&1";
        // Any status but 0 counts as a refusal, so a run that fails for another reason also reads
        // as "invalid".
        return std::system(command.c_str()) == 0;
    }

    // What a command prints on its standard output and, with `errors`, its standard error.
    static std::string Output(const std::string& command, bool errors = false) {
        std::string output;
        // popen hands the command to a shell, which is why redirections can be appended as text.
        // With `errors`, both streams arrive in one pipe, in the order they were written.
        FILE* pipe = popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
        if (pipe == nullptr) {
            // ADD_FAILURE rather than a fatal assertion, since those can only be used in functions
            // returning void.
            ADD_FAILURE() << "cannot run " << command;
            return output;
        }
        char buffer[4096];
        size_t read = 0;
        // Appends by length, not up to a terminator, and ends when fread delivers nothing more. An
        // output of 10,000 bytes takes rounds of 4096, 4096 and 1808.
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, read);
        }
        // Waits for the command to end. Its status is not looked at: spirv-val exits with an error
        // on the very modules whose messages are wanted.
        pclose(pipe);
        return output;
    }
    // Returns the path so that the call can stand inside a command string. The stream is closed
    // before the return, so the command sees the whole file.
    std::string Write(const std::string& name, const std::vector<uint32_t>& words) {
        const std::string binary = directory_ + "/" + name + ".spv";
        std::ofstream(binary, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * 4));
        return binary;
    }
    // spirv-val's messages on the words, as ValidateSpirv logs them.
    std::string SpirvValMessages(const std::string& name, const std::vector<uint32_t>& words) {
        // The messages are on standard error, hence `true`.
        std::string output =
            Output("spirv-val --target-env vulkan1.1 '" + Write(name, words) + "'", true);
        for (size_t at = 0; (at = output.find("error: line ", at)) != std::string::npos;) {
            output.replace(at, 12, "SPIRV line ");
        }
        return output;
    }
    // spirv-dis's text, as ValidateSpirv logs it.
    std::string SpirvDisText(const std::string& name,
                             const std::vector<uint32_t>& words,
                             bool raw_ids) {
        // The heading is not spirv-dis's; it is put in front because ValidateSpirv logs it in the
        // same entry. Colors are off so that no escape codes spoil the comparison, and `raw_ids`
        // selects the form expected when ids are shown by number.
        return "/* Dumped generated SPIRV disassembly */\n" +
               Output(std::string("spirv-dis --no-color ") + (raw_ids ? "--raw-id '" : "'") +
                      Write(name, words) + "'");
    }

    // Set by SetUp and empty until then; the helpers that write files need it set.
    std::string directory_;
};

// The text of the log's lines of a type.
std::string Logged(const NullDevice& null, WGPULoggingType type) {
    // Entries are joined in logging order with nothing between them, so a comparison covers the
    // full text but not how it was split into entries. Callers clear the recorder first to see one
    // validation alone.
    std::string text;
    for (const auto& [logged_type, logged_text] : null.recorder.logged) {
        if (logged_type == type) {
            text += logged_text;
        }
    }
    return text;
}

// The 1-based index of the first instruction of an opcode.
size_t IndexOf(const std::vector<uint32_t>& words, uint32_t opcode) {
    // Instructions start after the five header words. The high half of an instruction's first word
    // is its length in words, the low half its opcode: 0x0004003D is a four-word instruction with
    // opcode 61, OpLoad. The lengths must be above 0, or the walk would not advance. The result 0
    // means the opcode does not occur, as real indices start at 1.
    size_t index = 1;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16, ++index) {
        if ((words[at] & 0xFFFF) == opcode) {
            return index;
        }
    }
    return 0;
}

// The names end up in traces and in file names, so they contain no spaces.
const char* ShapeName(EqualTypes shape) {
    return shape == EqualTypes::kArrays ? "arrays" : "pointers";
}

// Runs valid, invalid and damaged modules through both validators and compares only the verdicts.
// The expectation comes from spirv-val at run time rather than from a table, except for the final
// count.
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
    // The module ends in OpLabel (2 words), OpReturn (1) and OpFunctionEnd (1). Cutting 3 words
    // leaves the first word of OpLabel, which promises a second word that is no longer there.
    std::vector<uint32_t> truncated = cases[0].words;
    truncated.resize(truncated.size() - 3);
    cases.push_back({"truncated", truncated});
    // Copied from the intact module again, so this case differs from it in the magic number alone.
    std::vector<uint32_t> bad_magic = cases[0].words;
    bad_magic[0] = 0x12345678;
    cases.push_back({"bad magic", bad_magic});
    // The five header words with no instruction after them.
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
        // EXPECT_EQ does not stop the test on a mismatch, so the result has to be checked again
        // before its error is taken.
        if (!expected && result.IsError()) {
            EXPECT_EQ(result.TakeError()->GetMessage(),
                      "Produced invalid SPIRV. Please file a bug at https://issues.vorn.dev/kest.");
        }
        // Counts spirv-val's acceptances, not ValidateSpirv's: the two unchanged shaders out of
        // eight cases.
        accepted += expected ? 1 : 0;
    }
    // Both kinds occur, so the comparison says something.
    EXPECT_EQ(accepted, 2);
}

// Follows the log through four calls: a valid module is silent, a valid one with `dump` gives one
// entry, an invalid one gives message and disassembly without `dump`, and words that cannot be
// disassembled give a note instead. The recorder is read after a Flush and cleared between the
// steps, so the counted entries belong to one call.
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
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(null.recorder.logged[0].second.rfind("/* Dumped generated SPIRV disassembly */\n", 0),
              0u);
    EXPECT_NE(null.recorder.logged[0].second.find("OpEntryPoint GLCompute"), std::string::npos)
        << null.recorder.logged[0].second;
    null.recorder.logged.clear();

    std::vector<uint32_t> invalid = Assemble("invalid", kUndefinedId);
    EXPECT_TRUE(ValidateSpirv(device, invalid.data(), invalid.size(), false).IsError());
    null.Flush();
    // One entry for the validator's single message and one for the disassembly, which an invalid
    // module gets although `dump` is false.
    ASSERT_EQ(null.recorder.logged.size(), 2u);
    // The validator's message names the word it found the fault at, then the module follows.
    EXPECT_EQ(null.recorder.logged[0].first, WGPULoggingType_Error);
    EXPECT_EQ(null.recorder.logged[0].second.rfind("SPIRV line ", 0), 0u);
    EXPECT_EQ(null.recorder.logged[1].second.rfind("/* Dumped generated SPIRV disassembly */\n", 0),
              0u);
    null.recorder.logged.clear();

    // Three words are fewer than the header's five and the magic number is wrong, so the
    // disassembler has nothing to start from. The number of messages before the closing note is
    // left open, hence `back()`.
    const uint32_t garbage[] = {0x12345678, 1, 2};
    EXPECT_TRUE(ValidateSpirv(device, garbage, 3, false).IsError());
    null.Flush();
    ASSERT_FALSE(null.recorder.logged.empty());
    EXPECT_EQ(null.recorder.logged.back().second, "/* Failed to disassemble generated SPIRV */");
}

// Checks the path through the public API: the kernel module must surface as a device error with
// the validator's text. Creation still returns a handle, which is released like any other.
TEST_F(SpirvTools, ShaderModulesFromSPIRVAreValidatedFirst) {
    NullDevice null;
    std::vector<uint32_t> invalid = Assemble("module_invalid", kKernel);
    wgpuShaderModuleRelease(testing_utils::CreateSpirvShaderModule(null.device, invalid));
    EXPECT_EQ(null.TakeError(),
              "Produced invalid SPIRV. Please file a bug at https://issues.vorn.dev/kest.");
}

// Modules whose ids SPIRV-Tools names cheaply log what SPIRV-Tools' own tools print for them:
// the validator's messages, with ids named after their types, and the disassembly.
TEST_F(SpirvTools, OrdinaryModulesLogWhatSpirvToolsPrints) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Case> cases = {
        {"undefined_id", Assemble("undefined_id", kUndefinedId)},
        {"kernel", Assemble("kernel", kKernel)},
        {"missing_terminator", Assemble("missing_terminator", kMissingTerminator)},
        {"arrays", EqualTypesModule(EqualTypes::kArrays, 64, true)},
        {"pointers", EqualTypesModule(EqualTypes::kPointers, 64, true)},
    };
    // A result past the bound, in a small module.
    std::vector<uint32_t> low_bound = EqualTypesModule(EqualTypes::kArrays, 8, false);
    // Word 3 of the header is the id bound, and ids have to be less than it. With 8 types the
    // module uses ids of 12 and above.
    low_bound[3] = 12;
    cases.push_back({"low_bound", low_bound});

    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        null.recorder.logged.clear();
        EXPECT_TRUE(ValidateSpirv(device, test.words.data(), test.words.size(), false).IsError());
        null.Flush();
        EXPECT_EQ(Logged(null, WGPULoggingType_Error), SpirvValMessages(test.name, test.words));
        EXPECT_EQ(Logged(null, WGPULoggingType_Info), SpirvDisText(test.name, test.words, false));
    }
    // A valid module's dump, with the project's own SPIR-V and glslang's.
    const char* source = std::getenv("VORN_SOURCE_DIR");
    // Without the variable the corpus part is left out and the test passes on the cases above
    // alone.
    if (source == nullptr) {
        return;
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(source) + "/fuzz/corpus/spirv")) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const std::vector<uint32_t> words = Read(entry.path().string());
        // Only modules spirv-val accepts are compared here, since the checks below expect success
        // and a single dump entry.
        if (!SpirvValAccepts(name, words)) {
            continue;
        }
        null.recorder.logged.clear();
        EXPECT_TRUE(ValidateSpirv(device, words.data(), words.size(), true).IsSuccess());
        null.Flush();
        // Fatal, because the next line indexes the first entry.
        ASSERT_EQ(null.recorder.logged.size(), 1u);
        EXPECT_EQ(null.recorder.logged[0].second, SpirvDisText(name, words, false));
    }
}

// Equal types that SPIRV-Tools would number one by one are validated with ids shown by number:
// each message names the instruction of the module it is about, and the dump shows the ids by
// number.
TEST_F(SpirvTools, EqualTypesAreLoggedWithIdsByNumber) {
    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    for (EqualTypes shape : {EqualTypes::kArrays, EqualTypes::kPointers}) {
        SCOPED_TRACE(ShapeName(shape));
        // Enough types to exceed the default naming budget, whereas the 64 of
        // OrdinaryModulesLogWhatSpirvToolsPrints stay within it.
        const uint32_t count = 4096;
        const std::vector<uint32_t> invalid = EqualTypesModule(shape, count, true);
        null.recorder.logged.clear();
        EXPECT_TRUE(ValidateSpirv(device, invalid.data(), invalid.size(), false).IsError());
        null.Flush();
        // The ids depend on the number of types: with 4096, the variable is 8 + 4096 + 1 = 4105
        // and the loaded value 4106.
        const std::string variable = std::to_string(8 + count + 1);
        const std::string loaded = std::to_string(8 + count + 2);
        // The expected "line" is the index of the first OpLoad (opcode 61) in the module. The
        // validator writes an id as number and name in brackets, so with ids named by number both
        // are the same, as in '4[%4]'.
        EXPECT_EQ(Logged(null, WGPULoggingType_Error),
                  "SPIRV line " + std::to_string(IndexOf(invalid, 61)) +
                      ": OpLoad Result Type <id> '4[%4]' does not match Pointer <id> '" + variable +
                      "[%" + variable + "]'s type.\n  %" + loaded + " = OpLoad %4 %" + variable +
                      "\n\n");
        const std::string notice =
            "SPIRV ids are shown by number: naming the ids of this module of " +
            std::to_string(invalid.size()) + " words after their types would take too long.\n";
        // The order matters: the notice is logged ahead of the disassembly, which uses raw ids to
        // agree with it.
        EXPECT_EQ(Logged(null, WGPULoggingType_Info),
                  notice + SpirvDisText("invalid", invalid, true));

        const std::vector<uint32_t> valid = EqualTypesModule(shape, count, false);
        null.recorder.logged.clear();
        EXPECT_TRUE(ValidateSpirv(device, valid.data(), valid.size(), true).IsSuccess());
        null.Flush();
        // The same notice as above, cut before its word count and completed with the valid
        // module's own count.
        EXPECT_EQ(Logged(null, WGPULoggingType_Info), notice.substr(0, notice.find("module of ")) +
                                                          "module of " +
                                                          std::to_string(valid.size()) +
                                                          " words after their types would take "
                                                          "too long.\n" +
                                                          SpirvDisText("valid", valid, true));
    }
}

// With every id named by its number first, the verdict stays SPIRV-Tools': on the corpus, on
// the invalid modules above, and on a module whose words are in the other byte order.
TEST_F(SpirvTools, IdsByNumberKeepTheVerdict) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> cases = {
        {"valid_compute", Assemble("valid_compute", kValidCompute)},
        {"valid_fragment", Assemble("valid_fragment", kValidFragment)},
        {"undefined_id", Assemble("undefined_id", kUndefinedId)},
        {"kernel", Assemble("kernel", kKernel)},
        {"missing_terminator", Assemble("missing_terminator", kMissingTerminator)},
    };
    // Adds four modules: both shapes, valid and with the invalid instruction.
    for (bool invalid : {false, true}) {
        for (EqualTypes shape : {EqualTypes::kArrays, EqualTypes::kPointers}) {
            cases.push_back({std::string(ShapeName(shape)) + (invalid ? "_invalid" : ""),
                             EqualTypesModule(shape, 16, invalid)});
        }
    }
    if (const char* source = std::getenv("VORN_SOURCE_DIR")) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(source) + "/fuzz/corpus/spirv")) {
            // Corpus files are added whatever their verdict, as both outcomes are compared below.
            cases.push_back({entry.path().stem().string(), Read(entry.path().string())});
        }
    }
    // `cases[0]` is the valid compute shader, so the swapped copy is valid too, provided its byte
    // order is recognized.
    std::vector<uint32_t> swapped = cases[0].second;
    for (uint32_t& word : swapped) {
        // Reverses the four bytes of a word: the magic number 0x07230203 becomes 0x03022307, from
        // which a reader can tell the other byte order.
        word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    }
    cases.push_back({"swapped", swapped});

    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    int accepted = 0;
    for (const auto& [name, words] : cases) {
        SCOPED_TRACE(name);
        const bool expected = SpirvValAccepts(name, words);
        // With a budget of 0 even the smallest module falls back to ids by number, which the count
        // of notices below relies on.
        MaybeError result =
            ValidateSpirvWithNameBudget(device, words.data(), words.size(), false, 0);
        EXPECT_EQ(result.IsSuccess(), expected);
        accepted += expected ? 1 : 0;
    }
    // Without the corpus there are five valid modules: the compute and fragment shaders, the two
    // equal-type shapes, and the swapped copy.
    EXPECT_GT(accepted, 4);
    null.Flush();
    // Each module said that its ids were shown by number.
    size_t notices = 0;
    // The recorder was not cleared between the cases, so it holds the entries of all of them. Only
    // those that start with the notice are counted.
    for (const auto& [type, text] : null.recorder.logged) {
        notices += text.rfind("SPIRV ids are shown by number", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(notices, cases.size());
}

// A module large enough for the validator's tables to be slow, with a result past its bound, is
// refused without them; also when it is past the budget of its names before that id. (The names
// past the bound took 3.5 s in the validator.)
TEST_F(SpirvTools, LargeModulesWithIdsPastTheBoundAreRefusedAtOnce) {
    namespace test = kest::spirv::reader::test;
    // The bound is set to 100 while the 8192 types use ids far above it. The refusal names the
    // first offending id, 100 itself, because an id has to be less than the bound, not equal to
    // it.
    std::vector<uint32_t> arrays = EqualTypesModule(EqualTypes::kArrays, 8192, false);
    arrays[3] = 100;
    // spirv-val's verdict on the same shape, small.
    std::vector<uint32_t> small = EqualTypesModule(EqualTypes::kArrays, 8, false);
    small[3] = 12;
    ASSERT_FALSE(SpirvValAccepts("small", small));
    std::vector<uint32_t> names;
    // Assembled with the library because the ids matter here: the option keeps numeric ids as
    // written. Without it the assembler would hand out its own, and the chosen colliding ids would
    // be lost.
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Assemble(test::NamesPastTheBoundAssembly(test::CollidingIds(42043), 4096),
                              &names, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
    // Replaces the bound the assembler computed, which lies above the largest id. The new one is
    // 4101, as the expected message shows, so 42043 is past it.
    names[3] = test::kFirstEquallyNamedId + 4096;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::string logged;
    };
    const Case cases[] = {
        {"arrays", arrays, "SPIRV id 100 is not less than the module's id bound 100.\n"},
        {"names", names, "SPIRV id 42043 is not less than the module's id bound 4101.\n"},
    };
    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        null.recorder.logged.clear();
        EXPECT_TRUE(ValidateSpirv(device, test.words.data(), test.words.size(), false).IsError());
        null.Flush();
        // Equality, not a search: the bound message must be the only error logged, with none from
        // the validator beside it.
        EXPECT_EQ(Logged(null, WGPULoggingType_Error), test.logged);
    }
}

// Equal types, valid and with an invalid instruction at their end, up to 2^20 of them (16 MB):
// each is decided on ValidateSpirv, and up to 65,536 through shader module creation, with the
// verdict spirv-val gives the same shape with 64 types. The largest are not disassembled into the
// log.
TEST_F(SpirvTools, EqualTypesAreDecided) {
    NullDevice null;
    DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
    for (EqualTypes shape : {EqualTypes::kArrays, EqualTypes::kPointers}) {
        for (bool invalid : {false, true}) {
            const std::string shape_name =
                std::string(ShapeName(shape)) + (invalid ? "_invalid" : "_valid");
            // spirv-val is asked about a 64-type module only, and its verdict stands for the
            // larger ones of the same shape.
            const bool expected = SpirvValAccepts(shape_name, EqualTypesModule(shape, 64, invalid));
            EXPECT_EQ(expected, !invalid) << shape_name;
            for (size_t count : {size_t{4096}, size_t{65536}, size_t{1} << 20}) {
                SCOPED_TRACE(shape_name + " " + std::to_string(count));
                const std::vector<uint32_t> words = EqualTypesModule(shape, count, invalid);
                null.recorder.logged.clear();
                EXPECT_EQ(ValidateSpirv(device, words.data(), words.size(), false).IsSuccess(),
                          expected);
                null.Flush();
                // At about four words a type, 2^20 types make over 4 million words, past the limit
                // of 1,048,576 for disassembly; 65,536 types make about 262,000 and stay below it.
                // The valid module is not checked here because nothing is dumped for it.
                if (count == size_t{1} << 20 && invalid) {
                    EXPECT_EQ(null.recorder.logged.back().second,
                              "/* SPIRV disassembly left out: the module has " +
                                  std::to_string(words.size()) + " words, more than 1048576 */");
                }
                // Through the device, the largest are the benchmark's.
                if (count > 65536) {
                    continue;
                }
                // The same words again through the public API, where the verdict shows as the
                // device's error: empty for a valid module, the fixed text for an invalid one.
                wgpuShaderModuleRelease(testing_utils::CreateSpirvShaderModule(null.device, words));
                EXPECT_EQ(null.TakeError(), expected ? "" : kInvalidSpirv);
            }
        }
    }
}

}  // namespace
}  // namespace vorn::native
