// Tests of the sample programs' command line.
#include "vorn/utils/sample_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::utils {
namespace {

// Pins down the command line: which values are accepted, what the option state holds afterwards
// and the exact text written. Each ParseCase row is one run of the Parse test, which puts a
// program name in front, captures both output streams and compares the result. The field defaults
// equal the parser's own, so a row names fields only up to the last one that differs; rows fill
// fields by position, so the order of the fields is fixed. Separate tests cover what a row cannot
// express: the help text and several parses in one process.
struct ParseCase {
    std::vector<const char*> arguments;  // After the program's name.
    bool accepted = true;
    wgpu::BackendType backend = wgpu::BackendType::D3D12;
    wgpu::AdapterType adapterType = wgpu::AdapterType::Unknown;
    CommandBufferMode mode = CommandBufferMode::Terrible;
    std::vector<std::string> enabled = {};
    std::vector<std::string> disabled = {};
    std::string standardError = "";
};

// Compared as a whole, final newline included, so a change of wording in the parser needs the same
// change here.
constexpr const char* kBackendMessage =
    "--backend expects a backend name (opengl, opengles, metal, d3d12, null, vulkan)\n";
constexpr const char* kModeMessage =
    "--command-buffer expects a command buffer name (none, terrible)\n";
constexpr const char* kAdapterMessage =
    "--adapter-type expects an adapter type (discrete, integrated, cpu)\n";

// Carries no set-up, because ParseSampleOptions resets the state itself and the order of the rows
// does not matter.
class SampleOptionsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(SampleOptionsTest, Parse) {
    const ParseCase& test = GetParam();
    // Index 0 is the program's name, which the parser steps over; without it the first argument of
    // a row would be lost.
    std::vector<const char*> argv = {"sample"};
    argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());

    // Both captures start before the call and end before the first expectation, so the messages of
    // a failing check are not swallowed into the compared text.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool accepted = ParseSampleOptions(static_cast<int>(argv.size()), argv.data());
    std::string standardError = testing::internal::GetCapturedStderr();
    std::string standardOutput = testing::internal::GetCapturedStdout();

    EXPECT_EQ(accepted, test.accepted);
    EXPECT_EQ(standardError, test.standardError);
    // No row asks for help, the one thing the parser prints on the standard output.
    EXPECT_EQ(standardOutput, "");
    // After a refusal the state holds whatever was read before the bad value, so it is not
    // compared; in refused rows the fields between accepted and standardError only fill their
    // places.
    if (test.accepted) {
        EXPECT_EQ(SampleBackendType, test.backend);
        EXPECT_EQ(SampleAdapterType, test.adapterType);
        EXPECT_EQ(SampleCommandBufferMode, test.mode);
        EXPECT_EQ(SampleEnabledToggles, test.enabled);
        EXPECT_EQ(SampleDisabledToggles, test.disabled);
    }
}

using Backend = wgpu::BackendType;
using Adapter = wgpu::AdapterType;
using Mode = CommandBufferMode;

// In {"-e", "-b", "-b", "null"} the first -b becomes a toggle name and the second picks Null,
// while {"-c", "-b", "null"} is refused because -c takes -b as its mode. In the row of ignored
// words, "-bnull" is neither the whole short form -b nor a match for the prefix --backend=, so the
// default backend stays. {"--backend=opengles", "-b", "vulkan"} is accepted, since only the final
// choice of backend is checked against OpenGL.
INSTANTIATE_TEST_SUITE_P(
    Arguments,
    SampleOptionsTest,
    testing::Values(ParseCase{{}},
                    ParseCase{{"-b", "null"}, true, Backend::Null},
                    ParseCase{{"--backend=vulkan"}, true, Backend::Vulkan},
                    ParseCase{{"-b", "d3d11"}, true, Backend::D3D11},
                    ParseCase{{"-b", "d3d12"}, true, Backend::D3D12},
                    ParseCase{{"-b", "metal"}, true, Backend::Metal},
                    // The last of several wins; toggles pile up in order.
                    ParseCase{{"-b", "null", "-b", "vulkan"}, true, Backend::Vulkan},
                    ParseCase{{"-e", "a", "--enable-toggle=b", "-d", "c", "--disable-toggle=d"},
                              true,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {"a", "b"},
                              {"c", "d"}},
                    // A short option at the end has an empty value; a toggle takes it as a name.
                    ParseCase{{"-e"}, true, Backend::D3D12, Adapter::Unknown, Mode::Terrible, {""}},
                    ParseCase{{"--disable-toggle="},
                              true,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {""}},
                    // A short option takes the next argument whatever it looks like.
                    ParseCase{{"-e", "-b", "-b", "null"},
                              true,
                              Backend::Null,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {"-b"}},
                    ParseCase{{"-c", "none"}, true, Backend::D3D12, Adapter::Unknown, Mode::None},
                    ParseCase{{"--cmd-buf=none", "-c", "terrible"}, true},
                    ParseCase{{"-a", "cpu"}, true, Backend::D3D12, Adapter::CPU},
                    ParseCase{{"--adapter-type=discrete", "-a", "integrated"},
                              true,
                              Backend::D3D12,
                              Adapter::IntegratedGPU},
                    ParseCase{{"--adapter-type=integrated", "--adapter-type=discrete"},
                              true,
                              Backend::D3D12,
                              Adapter::DiscreteGPU},
                    // What is no option is ignored: a long option without '=', a value joined to a
                    // short option, a word, a different case.
                    ParseCase{{"--backend", "null", "-bnull", "vulkan", "-B", "--Backend=null"}},
                    // Bad values.
                    ParseCase{{"-b"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kBackendMessage},
                    ParseCase{{"--backend="},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kBackendMessage},
                    ParseCase{{"-b", "Vulkan"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kBackendMessage},
                    ParseCase{{"-c", "-b", "null"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kModeMessage},
                    ParseCase{{"--cmd-buf="},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kModeMessage},
                    ParseCase{{"-a", "gpu"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kAdapterMessage},
                    ParseCase{{"-a"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kAdapterMessage},
                    // The first bad value stops the parse.
                    ParseCase{{"-b", "bad", "-c", "bad"},
                              false,
                              Backend::D3D12,
                              Adapter::Unknown,
                              Mode::Terrible,
                              {},
                              {},
                              kBackendMessage},
                    // OpenGL is a known name, refused once everything is read.
                    ParseCase{
                        {"-b", "opengl"},
                        false,
                        Backend::D3D12,
                        Adapter::Unknown,
                        Mode::Terrible,
                        {},
                        {},
                        "The OpenGL(ES) backend is temporarily not supported for samples. See "
                        "README.md for the backends that exist."},
                    ParseCase{{"--backend=opengles", "-b", "vulkan"}, true, Backend::Vulkan}));

// Help returns false just as a bad value does; what differs is the stream, with the usage on the
// standard output and nothing on the standard error.
TEST(SampleOptionsHelpTest, HelpPrintsTheUsageAndStopsReading) {
    for (const char* help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        // The bad backend after the help would print an error if it were read, so an empty
        // standard error shows that parsing stopped.
        const char* argv[] = {"flock_sample", help, "-b", "bad"};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ParseSampleOptions(4, argv));
        std::string standardError = testing::internal::GetCapturedStderr();
        std::string standardOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(standardError, "");
        // The first line repeats argv[0], here flock_sample, in place of a fixed name.
        EXPECT_EQ(standardOutput,
                  "Usage: flock_sample [-b BACKEND] [-c COMMAND_BUFFER] [-e TOGGLE] [-d TOGGLE] "
                  "[-a ADAPTER]\n"
                  "  BACKEND is one of: d3d12, metal, null, opengl, opengles, vulkan\n"
                  "  COMMAND_BUFFER is one of: none, terrible\n"
                  "  TOGGLE is device toggle name to enable or disable\n"
                  "  ADAPTER is one of: discrete, integrated, cpu\n");
    }
}

// Runs three parses in one process: one that changes backend, adapter type, mode and enabled
// toggles, one without arguments, and one that names the default backend.
TEST(SampleOptionsStateTest, EachParseStartsFromTheDefaults) {
    const char* first[] = {"sample", "-b", "null", "-e", "a", "-c", "none", "-a", "cpu"};
    // Leaves Null, CPU, None and the toggle "a" behind, so that the later checks would notice one
    // of these that was not reset.
    ASSERT_TRUE(ParseSampleOptions(9, first));
    EXPECT_TRUE(SampleBackendTypeGiven);
    const char* second[] = {"sample"};
    // With a count of 1 the loop over the arguments runs zero times, so the state seen next is the
    // reset alone.
    ASSERT_TRUE(ParseSampleOptions(1, second));
    EXPECT_EQ(SampleBackendType, wgpu::BackendType::D3D12);
    // Without a name, the set-up may take another backend than Direct3D 12; with one it may not.
    EXPECT_FALSE(SampleBackendTypeGiven);
    // Naming d3d12 sets the same backend value as the default; only SampleBackendTypeGiven shows
    // the difference.
    const char* named[] = {"sample", "--backend=d3d12"};
    ASSERT_TRUE(ParseSampleOptions(2, named));
    EXPECT_TRUE(SampleBackendTypeGiven);
    // The adapter type, the mode and the enabled toggles were changed by the first parse and named
    // by neither later one, so they must be back at their defaults.
    EXPECT_EQ(SampleAdapterType, wgpu::AdapterType::Unknown);
    EXPECT_EQ(SampleCommandBufferMode, CommandBufferMode::Terrible);
    EXPECT_TRUE(SampleEnabledToggles.empty());
}

}  // namespace
}  // namespace vorn::utils
