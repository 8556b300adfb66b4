// Tests of the sample framework's set-up and frame functions. They need an X display (the CTest
// entry vorn_utils_window runs them under Xvfb) and skip without one. Each set-up runs in a
// process of its own, since the framework's state lives for the process.
#include "vorn/utils/sample_framework.h"
#include "kest/utils/test/deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "vorn/native/c_procedure_table.h"
#include "vorn/native/vorn_native.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/test_process_utils.h"
#include "vorn/utils/x11_test_utils.h"
#include "vorn/wire/wire_client.h"

namespace vorn::utils {
namespace {

// Checks the sample set-up by what it leaves outside: the window as the X server reports it, the
// text on the standard error and the installed C procedure table. A test hands a command line to
// Parse, which fills the process-wide option state, and CreateSampleDevice then reads that state,
// so this order matters. ExpectTheSampleDevice holds the checks shared by the direct and the wire
// test, and SettleCallbacks brings pending callbacks home before captured text is read. Each
// set-up sits in EXPECT_IN_OWN_PROCESS, so its window and table do not reach the next.
class SampleFrameworkTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!x11_test_utils::HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry vorn_utils_window provides one.";
        }
        // The child starts the test binary afresh and runs this test again up to its own body,
        // rather than going on as a fork that has only the calling thread.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// The program's name goes in front because parsing starts at index 1. The vector may go when this
// returns, since the option state keeps enum values and string copies. A refused command line ends
// only this helper; the calling body goes on.
void Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "sample");
    ASSERT_TRUE(ParseSampleOptions(static_cast<int>(arguments.size()), arguments.data()));
}

// The macro takes one argument, so a comma in the body must stand inside parentheses, as in
// Parse({"-b", "null"}); braces alone would not keep the preprocessor from splitting the body
// there.
#define EXPECT_IN_OWN_PROCESS(body)               \
    EXPECT_EXIT(                                  \
        {                                         \
            body;                                 \
            test_process_utils::EndTestProcess(); \
        },                                        \
        testing::ExitedWithCode(0), "")

// Over the wire, a native callback is a return command: the commands go to the server, the
// native device runs its callbacks, and the answers come back to the client.
void SettleCallbacks() {
    FlushAndPollEvents();
    ProcessSampleInstanceEvents();
    // Without this second flush, answers produced by the line above would still wait in the wire
    // when the caller reads the standard error.
    FlushAndPollEvents();
}

// Destroys the device near its end, so a body calls this last. The ASSERT lines return only from
// this function, not from the body that called it.
void ExpectTheSampleDevice(const wgpu::Device& device) {
    ASSERT_TRUE(device);
    EXPECT_EQ(GetPreferredSwapChainTextureFormat(), wgpu::TextureFormat::BGRA8Unorm);

    // The window as the X server knows it.
    Display* display = x11_test_utils::OpenDisplay();
    ASSERT_NE(display, nullptr);
    // Only this process's window: other tests may have windows of the same name on the server.
    Window window = x11_test_utils::FindWindowByTitle(
        display, DefaultRootWindow(display), "Vorn window", static_cast<unsigned long>(getpid()));
    EXPECT_NE(window, 0u);
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    XCloseDisplay(display);

    // The swap chain's frames.
    wgpu::SwapChain swapChain = GetSampleSwapChain();
    ASSERT_TRUE(swapChain);
    wgpu::Texture frame = swapChain.GetCurrentTexture();
    EXPECT_EQ(frame.GetWidth(), 640u);
    EXPECT_EQ(frame.GetHeight(), 480u);
    EXPECT_EQ(frame.GetFormat(), wgpu::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(frame.GetUsage(), wgpu::TextureUsage::RenderAttachment);
    EXPECT_FALSE(SampleShouldQuit());

    // Errors and the loss reach the standard error.
    testing::internal::CaptureStderr();
    wgpu::BufferDescriptor bad;
    bad.size = 4;
    // No usage has that bit.
    bad.usage = static_cast<wgpu::BufferUsage>(1u << 20);
    wgpu::Buffer buffer = device.CreateBuffer(&bad);
    // Settled before the device is destroyed, so that the validation error is printed ahead of the
    // loss; the checks below depend on that order.
    SettleCallbacks();
    device.Destroy();
    SettleCallbacks();
    std::string standardError = testing::internal::GetCapturedStderr();
    // rfind with position 0 looks at the start alone, so a result of 0 means the text begins with
    // the validation error and nothing was printed before it.
    EXPECT_EQ(standardError.rfind("Error: Validation error: ", 0), 0u) << standardError;
    EXPECT_NE(standardError.find("\nError: Device lost: "), std::string::npos) << standardError;
}

TEST_F(SampleFrameworkTest, DirectlyOnTheNullBackend) {
    EXPECT_IN_OWN_PROCESS({
        Parse({"-b", "null", "-c", "none"});
        wgpu::Device device = CreateSampleDevice();
        ASSERT_TRUE(device);
        EXPECT_EQ(native::GetInstalledCProcedureTable().deviceCreateBuffer,
                  native::GetNativeProcTable().deviceCreateBuffer);
        ExpectTheSampleDevice(device);
    });
}

// No -c is given, so the mode is the default, Terrible, and the installed table must be the wire
// client's.
TEST_F(SampleFrameworkTest, OverTheWireOnTheNullBackend) {
    EXPECT_IN_OWN_PROCESS({
        Parse({"-b", "null"});
        wgpu::Device device = CreateSampleDevice();
        ASSERT_TRUE(device);
        EXPECT_EQ(native::GetInstalledCProcedureTable().deviceCreateBuffer,
                  wire::client::GetClientProcTable().deviceCreateBuffer);
        ExpectTheSampleDevice(device);
    });
}

TEST_F(SampleFrameworkTest, NoAdapterOfTheRequestedType) {
    // The null backend's adapter is a CPU.
    EXPECT_IN_OWN_PROCESS({
        Parse({"-b", "null", "-a", "discrete"});
        testing::internal::CaptureStderr();
        wgpu::Device device = CreateSampleDevice();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to find an adapter! Please try another adapter type.\n");
        EXPECT_FALSE(device);
        EXPECT_NE(GetSampleWindow(), nullptr);
    });
    // The counterpart: the same backend, asked for the type its adapter does have, gives a device,
    // so the refusal above comes from the type.
    EXPECT_IN_OWN_PROCESS({
        Parse({"-b", "null", "-a", "cpu", "-c", "none"});
        EXPECT_TRUE(CreateSampleDevice());
    });
}

// The enable list is dump_shaders, no_such_toggle, skip_validation and the disable list is
// dump_shaders, so skip_validation must be on and dump_shaders off. Mode none matters, because
// GetEnabledToggleNames is a native function and is given the handle of a native device.
TEST_F(SampleFrameworkTest, TogglesOfTheCommandLineReachTheDevice) {
    EXPECT_IN_OWN_PROCESS({
        // A name in both lists ends disabled; an unknown name is ignored.
        Parse({"-b", "null", "-c", "none", "-e", "dump_shaders", "-e", "no_such_toggle", "-e",
               "skip_validation", "-d", "dump_shaders"});
        wgpu::Device device = CreateSampleDevice();
        ASSERT_TRUE(device);
        std::vector<std::string> names;
        for (const char* name : native::GetEnabledToggleNames(device.Get())) {
            // Kept as std::string so that std::find compares the text and not the pointers.
            names.push_back(name);
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "skip_validation"), names.end());
        EXPECT_EQ(std::find(names.begin(), names.end(), "dump_shaders"), names.end());
    });
}

// The variable starts out absent, present but empty, or holding a value, and the set-up must leave
// each of these states as it was.
TEST_F(SampleFrameworkTest, ThePlatformVariableIsOursOnlyDuringTheSetUp) {
    EXPECT_IN_OWN_PROCESS({
        unsetenv("OLVAN_DEFAULT_PLATFORM");
        Parse({"-b", "null", "-c", "none"});
        EXPECT_TRUE(CreateSampleDevice());
        EXPECT_EQ(std::getenv("OLVAN_DEFAULT_PLATFORM"), nullptr);
    });
    EXPECT_IN_OWN_PROCESS({
        setenv("OLVAN_DEFAULT_PLATFORM", "", 1);
        Parse({"-b", "null", "-c", "none"});
        EXPECT_TRUE(CreateSampleDevice());
        ASSERT_NE(std::getenv("OLVAN_DEFAULT_PLATFORM"), nullptr);
        EXPECT_STREQ(std::getenv("OLVAN_DEFAULT_PLATFORM"), "");
    });
    EXPECT_IN_OWN_PROCESS({
        setenv("OLVAN_DEFAULT_PLATFORM", "chosen", 1);
        Parse({"-b", "null", "-c", "none"});
        EXPECT_TRUE(CreateSampleDevice());
        EXPECT_STREQ(std::getenv("OLVAN_DEFAULT_PLATFORM"), "chosen");
    });
}

// At namespace scope because the recording lambda must capture nothing to convert to a plain C
// function pointer.
WGPUTextureDescriptor sDepthStencilTexture = {};

// A copy of the native table with one entry replaced is installed around the call, so the
// descriptor passed to texture creation can be inspected. The native table is put back before the
// checks.
TEST_F(SampleFrameworkTest, TheDepthStencilViewCoversTheWindow) {
    EXPECT_IN_OWN_PROCESS({
        Parse({"-b", "null", "-c", "none"});
        wgpu::Device device = CreateSampleDevice();
        ASSERT_TRUE(device);
        CProcedureTable recording = native::GetNativeProcTable();
        recording.deviceCreateTexture = [](WGPUDevice device, const WGPUTextureDescriptor* d) {
            // A shallow copy: pointers inside the descriptor may be stale once the call returns,
            // so the checks read plain values only.
            sDepthStencilTexture = *d;
            return native::GetNativeProcTable().deviceCreateTexture(device, d);
        };
        SetCProcedureTable(&recording);
        wgpu::TextureView view = CreateSampleDepthStencilView(device);
        SetCProcedureTable(&native::GetNativeProcTable());
        EXPECT_TRUE(view);
        EXPECT_FALSE(native::IsErrorObject(view.Get()));
        EXPECT_EQ(sDepthStencilTexture.dimension, WGPUTextureDimension_2D);
        EXPECT_EQ(sDepthStencilTexture.size.width, 640u);
        EXPECT_EQ(sDepthStencilTexture.size.height, 480u);
        EXPECT_EQ(sDepthStencilTexture.size.depthOrArrayLayers, 1u);
        EXPECT_EQ(sDepthStencilTexture.format, WGPUTextureFormat_Depth24PlusStencil8);
        EXPECT_EQ(sDepthStencilTexture.usage, WGPUTextureUsage_RenderAttachment);
        EXPECT_EQ(sDepthStencilTexture.mipLevelCount, 1u);
        EXPECT_EQ(sDepthStencilTexture.sampleCount, 1u);
        EXPECT_EQ(sDepthStencilTexture.viewFormatCount, 0u);
    });
}

TEST_F(SampleFrameworkTest, ClosingTheWindowEndsTheLoop) {
    for (const char* mode : {"none", "terrible"}) {
        SCOPED_TRACE(mode);
        EXPECT_IN_OWN_PROCESS({
            Parse({"-b", "null", "-c", mode});
            ASSERT_TRUE(CreateSampleDevice());
            Display* display = x11_test_utils::OpenDisplay();
            ASSERT_NE(display, nullptr);
            Window window = x11_test_utils::FindWindowByTitle(display, DefaultRootWindow(display),
                                                              "Vorn window",
                                                              static_cast<unsigned long>(getpid()));
            ASSERT_NE(window, 0u);
            EXPECT_FALSE(SampleShouldQuit());
            x11_test_utils::RequestClose(display, window);
            // The request arrives with one of the next event polls.
            const kest::test::Deadline deadline(std::chrono::seconds(20));
            while (!SampleShouldQuit() && !deadline.Passed()) {
                // This takes in what has arrived; the wait below then sleeps up to 10 ms for more,
                // so the loop does not spin while the request is on its way.
                FlushAndPollEvents();
                glfwWaitEventsTimeout(0.01);
            }
            EXPECT_TRUE(SampleShouldQuit()) << deadline.Describe();
            XCloseDisplay(display);
        });
    }
}

}  // namespace
}  // namespace vorn::utils
