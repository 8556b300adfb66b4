// Tests of the stage_repeater program, started as a user starts it: its command line, every
// writer and repeated stage on WGSL, SPIR-V binary and SPIR-V assembly files, and how loading
// and writer failures end it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/lang/wgsl/resolver/deepest_nests_for_testing.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/source_tree.h"
#include "spirv-tools/libspirv.hpp"
#include "tools/stage_repeater/repeater_options.h"

extern char** environ;

namespace kest::cmd {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;  // -1 when the program did not end within its time
    std::string out;
    std::string err;
};

// Runs the program with `arguments` to its end, within 30 seconds (it is killed after that), in
// the folder `directory` when one is given.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& directory = "") {
    char outPath[] = "/tmp/stage_repeater_out_XXXXXX";
    char errPath[] = "/tmp/stage_repeater_err_XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    if (!directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    }
    std::vector<std::string> words = {TOOL_PROGRAM_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome run;
    if (posix_spawn(&pid, TOOL_PROGRAM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        const kest::test::Deadline deadline(std::chrono::seconds(30));
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (deadline.Passed()) {
                ADD_FAILURE() << "the program did not end: " << deadline.Describe();
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (status != -1) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    unlink(outPath);
    unlink(errPath);
    return run;
}

// RunProgram with the stack of the program's main thread limited to `stack_size` bytes, as
// `ulimit -s` limits it: the limit is this process's while it starts the program, which takes
// it over.
Outcome RunProgramWithStack(size_t stack_size, const std::vector<std::string>& arguments) {
    rlimit saved = {};
    getrlimit(RLIMIT_STACK, &saved);
    rlimit limited = saved;
    limited.rlim_cur = stack_size;
    EXPECT_EQ(setrlimit(RLIMIT_STACK, &limited), 0);
    Outcome run = RunProgram(arguments);
    setrlimit(RLIMIT_STACK, &saved);
    return run;
}

// A folder of its own for the test's shader files, removed with them at the end.
class ShaderFolder {
  public:
    ShaderFolder() {
        char path[] = "/tmp/stage_repeater_XXXXXX";
        if (mkdtemp(path) != nullptr) {
            path_ = path;
        }
    }
    ~ShaderFolder() {
        for (const std::string& file : files_) {
            unlink(file.c_str());
        }
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string Add(const std::string& name, const std::string& contents) {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << contents;
        files_.push_back(file);
        return file;
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

// A compute shader writing a uniform value into a storage buffer, as WGSL and as SPIR-V
// assembly padded to a whole number of words.
constexpr char kWgsl[] = R"(struct S { v : u32 }
@group(0) @binding(0) var<uniform> input : S;
@group(0) @binding(1) var<storage, read_write> output : S;
@compute @workgroup_size(1) fn main() { output.v = input.v + 1u; }
)";

constexpr char kAssembly[] = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpDecorate %in DescriptorSet 0
OpDecorate %in Binding 0
OpDecorate %out DescriptorSet 0
OpDecorate %out Binding 1
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%uint_1 = OpConstant %uint 1
%S = OpTypeStruct %uint
%ptr_uniform_S = OpTypePointer Uniform %S
%ptr_storage_S = OpTypePointer StorageBuffer %S
%ptr_uniform_uint = OpTypePointer Uniform %uint
%ptr_storage_uint = OpTypePointer StorageBuffer %uint
%in = OpVariable %ptr_uniform_S Uniform
%out = OpVariable %ptr_storage_S StorageBuffer
%main = OpFunction %void None %fn
%entry = OpLabel
%p = OpAccessChain %ptr_uniform_uint %in %int_0
%v = OpLoad %uint %p
%w = OpIAdd %uint %v %uint_1
%q = OpAccessChain %ptr_storage_uint %out %int_0
OpStore %q %w
OpReturn
OpFunctionEnd
)";

std::string PadToWords(std::string text) {
    while (text.size() % 4 != 0) {
        text += "\n";
    }
    return text;
}

// The assembly's binary, made by SPIRV-Tools.
std::string Binary() {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::vector<uint32_t> words;
    EXPECT_TRUE(tools.Assemble(kAssembly, &words));
    EXPECT_TRUE(tools.Validate(words));
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

TEST(StageRepeaterProgramTest, TheUsageGoesToTheOutput) {
    for (const char* help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        Outcome run = RunProgram({"--loop", "writer", help});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(kRepeaterUsage) + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(StageRepeaterProgramTest, CommandLineErrorsEndWithStatusOne) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-h", "--bogus"}, "Unrecognized option: --bogus"},
        {{"--format", "msl"}, "Unknown output format: msl"},
        {{"--format", "SPIRV"}, "Unknown output format: SPIRV"},
        {{"--format"}, "Missing value for --format argument."},
        {{"--loop", "ir_gen"}, "Invalid loop value"},
        {{"--loop"}, "Missing value for --loop argument."},
        {{"--loop-count", "0"}, "Loop count must be greater then 0"},
        {{"--loop-count", "-4"}, "Loop count must be greater then 0"},
        {{"--loop-count", "many"}, "Loop count must be greater then 0"},
        {{"--loop-count", "--help"}, "Loop count must be greater then 0"},
        {{"--loop-count"}, "Missing value for --loop-count argument."},
        {{"--loop-count", "4294967296"}, "Loop count must be at most 4294967295"},
        {{"--loop-count", "99999999999999999999999"}, "Loop count must be at most 4294967295"},
        {{"a.wgsl", "", "b.wgsl"}, "More than one input file specified: 'a.wgsl' and 'b.wgsl'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.message) + "\nFailed to parse arguments.\n");
    }
}

TEST(StageRepeaterProgramTest, EveryFormatAndStageRunsOnEveryInput) {
    ShaderFolder folder;
    const std::string inputs[] = {
        folder.Add("shader.wgsl", kWgsl),
        folder.Add("shader.spv", Binary()),
        folder.Add("shader.spvasm", PadToWords(kAssembly)),
    };
    const struct {
        const char* format;
        int status;
    } formats[] = {{"spirv", 0}, {"wgsl", 0}, {"hlsl", 0}, {"none", 1}};
    for (const std::string& input : inputs) {
        for (const auto& format : formats) {
            for (const char* loop : {"load", "ir-gen", "writer"}) {
                SCOPED_TRACE(input + " --format " + format.format + " --loop " + loop);
                Outcome run = RunProgram(
                    {"--loop-count", "3", "--format", format.format, "--loop", loop, input});
                EXPECT_EQ(run.status, format.status);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, "");
            }
        }
        SCOPED_TRACE(input + " with the defaults");
        Outcome run = RunProgram({input});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(StageRepeaterProgramTest, LoadingFailuresEndWithStatusOne) {
    ShaderFolder folder;
    const std::string odd_assembly = folder.Add("odd.spvasm", PadToWords(kAssembly) + "\n");
    folder.Add(".wgsl", "@compute @workgroup_size(1) fn main() {}\n");
    const std::string invalid = folder.Add("invalid.wgsl", "fn f() -> i32 { return 1.5; }\n");
    const std::string glsl = folder.Add("shader.glsl", "void main() {}\n");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, "Failed to open \n"},
        {{"--loop", "writer", "/nonexistent/shader.wgsl"},
         "Failed to open /nonexistent/shader.wgsl\n"},
        // The load stage reads anything but a named WGSL file as words.
        {{odd_assembly}, "does not contain an integral number of objects"},
        {{"--loop", "ir-gen", invalid}, "1:24 error: "},
        {{"--loop", "writer", glsl}, "Unknown input format: unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A file named just ".wgsl" is no WGSL file for the load stage.
    Outcome bare = RunProgram({".wgsl"}, folder.path());
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find("File .wgsl does not contain an integral number of objects"),
              std::string::npos)
        << bare.err;
    Outcome bare_writer = RunProgram({"--loop", "writer", ".wgsl"}, folder.path());
    EXPECT_EQ(bare_writer.status, 0);
    EXPECT_EQ(bare_writer.err, "");
    // Past the load stage the other files load as what their names say.
    Outcome assembled = RunProgram({"--loop", "writer", "--loop-count", "2", odd_assembly});
    EXPECT_EQ(assembled.status, 0);
    EXPECT_EQ(assembled.err, "");
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Neither the IR conversion nor the HLSL writer take an override that was not substituted.
constexpr char kOverride[] =
    "override scale : f32 = 2.0;\n"
    "@group(0) @binding(0) var<storage, read_write> out : f32;\n"
    "@compute @workgroup_size(1) fn main() { out = scale; }\n";

TEST(StageRepeaterProgramTest, IRFailuresAreReportedAndDoNotDecideTheStatus) {
    ShaderFolder folder;
    const std::string input = folder.Add("override.wgsl", kOverride);
    Outcome run = RunProgram({"--loop", "ir-gen", "--loop-count", "3", "--format", "wgsl", input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.err, "Failed to build IR from program: " + input + ":1:10 error: "), 3u)
        << run.err;

    Outcome none =
        RunProgram({"--loop", "ir-gen", "--format", "none", folder.Add("ok.wgsl", kWgsl)});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "");
}

TEST(StageRepeaterProgramTest, AWriterFailureIsPrintedEveryTimeWithTheProgram) {
    ShaderFolder folder;
    const std::string input = folder.Add("override.wgsl", kOverride);
    Outcome run = RunProgram({"--format", "hlsl", "--loop", "writer", "--loop-count", "3", input});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.err, "Failed to generate: error: "), 3u) << run.err;
    // The program comes before each failure, as WGSL; the IR failure of the single IR run once.
    EXPECT_EQ(Count(run.err, "out = scale;\n}\n\nFailed to generate: "), 3u) << run.err;
    EXPECT_EQ(Count(run.err, "Failed to build IR from program: "), 1u) << run.err;
    EXPECT_EQ(run.out, "");

    // The WGSL writer takes it: the last repetition decides the status.
    Outcome wgsl = RunProgram({"--format", "wgsl", "--loop", "writer", input});
    EXPECT_EQ(wgsl.status, 0);
    EXPECT_EQ(Count(wgsl.err, "Failed to generate: "), 0u) << wgsl.err;
}

// A program with overrides, run as loaded: the IR generation and each writer say what is wrong
// once, naming the override where they can, and no internal compiler error ends the program.
TEST(StageRepeaterProgramTest, OverridesGetOneClearErrorAndNoInternalError) {
    ShaderFolder folder;
    const std::string input = folder.Add("access.wgsl", R"(override w : f32;
@group(0) @binding(0) var<storage, read_write> g : f32;
@compute @workgroup_size(1) fn main() {
  let c = vec2f(w, w);
  g = c.x;
}
)");
    const std::string particles =
        std::string(kest::test::SourceTree()) + "/bench/shaders/particles_sim.wgsl";
    struct Case {
        std::string input;
        const char* format;
        int status;
        const char* writer_error;
    };
    const Case cases[] = {
        {input, "none", 1, nullptr},
        {input, "spirv", 1, "error: override 'w' has no value"},
        {particles, "none", 1, nullptr},
        {particles, "spirv", 1, "error: override 'kWorkgroupSize' has no value"},
        {particles, "hlsl", 1, "error: override-expressions should have been removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " --format " + c.format);
        Outcome run = RunProgram({"--format", c.format, "--loop-count", "1", c.input});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Count(run.err, "internal compiler error"), 0u) << run.err;
        EXPECT_EQ(Count(run.err, "Please help us fix this issue"), 0u) << run.err;
        // The IR generation stops at the override: one error, then the program as a note.
        EXPECT_EQ(Count(run.err, "Failed to build IR from program: "), 1u) << run.err;
        EXPECT_EQ(Count(run.err, " error: "), c.writer_error == nullptr ? 1u : 2u) << run.err;
        EXPECT_EQ(Count(run.err, "error: found an `Override` variable."), 1u) << run.err;
        if (c.writer_error != nullptr) {
            EXPECT_EQ(Count(run.err, "Failed to generate: "), 1u) << run.err;
            EXPECT_EQ(Count(run.err, c.writer_error), 1u) << run.err;
        }
    }
}

// Modules that zero a 4096-atomic structure 512 times over, in 512 variables or for 512 entry
// points, are given whole to the writers, which refuse them at once: each run prints the
// writer's refusal of the module's budget.
TEST(StageRepeaterProgramTest, ZeroingPastTheModulesBudgetIsAWriterFailure) {
    ShaderFolder folder;
    for (const kest::wgsl::test::WorkgroupAtomics& shape :
         {kest::wgsl::test::kManyVariables, kest::wgsl::test::kManyEntryPoints}) {
        const std::string input = folder.Add(std::string(shape.name) + ".wgsl",
                                             kest::wgsl::test::WorkgroupAtomicsShader(shape));
        for (const char* format : {"spirv", "hlsl"}) {
            SCOPED_TRACE(std::string(shape.name) + " --format " + format);
            Outcome run =
                RunProgram({"--format", format, "--loop", "writer", "--loop-count", "2", input});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(Count(run.err, "Failed to generate: " + input), 2u) << run.err.substr(0, 300);
            EXPECT_EQ(Count(run.err,
                            " error: zero-initializing the workgroup variables of the module's "
                            "entry points takes more than "),
                      2u);
            EXPECT_EQ(Count(run.err,
                            " stores, counted over the whole module, whose budget is 4 per "
                            "syntax-tree node and never below 32768; it passes the budget at "
                            "variable 'w"),
                      2u);
            EXPECT_EQ(Count(run.err, "' of type 'A', which takes 4096\n"), 2u);
        }
    }
}

// The deepest shaders that the compiler accepts are written on a 128 KiB and a 256 KiB stack of
// the shell's, as on any other: the program runs the compiler on a thread whose stack it chooses.
TEST(StageRepeaterProgramTest, TheDeepestShadersWhateverTheShellsStack) {
    ShaderFolder folder;
    for (const kest::wgsl::test::DeepestNest& nest : kest::wgsl::test::kDeepestNests) {
        std::string file_name = nest.name;
        std::replace(file_name.begin(), file_name.end(), ' ', '_');
        const std::string input = folder.Add(file_name + ".wgsl", nest.wgsl(nest.deepest));
        for (const size_t stack_size : {size_t{128} << 10, size_t{256} << 10}) {
            for (const char* format : {"spirv", "hlsl", "wgsl"}) {
                SCOPED_TRACE(std::string(nest.name) + ", " + format + ", " +
                             std::to_string(stack_size >> 10) + " KiB");
                Outcome run = RunProgramWithStack(stack_size,
                                                  {"--format", format, "--loop-count", "1", input});
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
            }
        }
    }
}

}  // namespace
}  // namespace kest::cmd
