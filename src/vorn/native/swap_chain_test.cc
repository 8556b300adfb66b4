// Tests of surfaces and swap chains through the C functions.

#include "vorn/native/swap_chain.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/surface.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;
using testing_utils::WithoutLineNumbers;

// No X server is needed: the surface keeps the handles for the backend that presents.
int gDisplayStandIn = 0;

// The standard Xlib structure and the project's own X11 one, which has the same members.
WGPUSurface CreateX11Surface(WGPUInstance instance,
                             uint64_t window = 0x4200001,
                             WGPUSType kind = WGPUSType_SurfaceDescriptorFromXlibWindow) {
    // Both structures live only until this function returns, which is enough because the surface
    // copies the display and the window out of the chain.
    WGPUSurfaceDescriptorFromXlibWindow xlib = {};
    xlib.chain.sType = kind;
    // Validation only compares the display with null, so the address of any object will do.
    xlib.display = &gDisplayStandIn;
    xlib.window = window;
    WGPUSurfaceDescriptor descriptor = {};
    descriptor.nextInChain = &xlib.chain;
    return wgpuInstanceCreateSurface(instance, &descriptor);
}

// A descriptor that passes validation on a device without SurfaceCapabilities. Tests change single
// fields of it to break a chosen rule.
WGPUSwapChainDescriptor SwapChainDescriptor() {
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = 640;
    descriptor.height = 480;
    descriptor.presentMode = WGPUPresentMode_Fifo;
    return descriptor;
}

// Both structure kinds must end up as the same surface type with the same handles, since
// validation and the constructor read them through one layout.
TEST(Surface, AnXlibWindowMakesASurface) {
    NullDevice null;
    for (WGPUSType kind : {WGPUSType_SurfaceDescriptorFromXlibWindow,
                           WGPUSType_VornSurfaceDescriptorFromX11Window}) {
        SCOPED_TRACE(kind);
        WGPUSurface surface = CreateX11Surface(null.instance, 0x4200001, kind);
        // The C handle is a pointer to the C++ object, so the cast gives access to getters that
        // have no C function.
        auto* base = reinterpret_cast<Surface*>(surface);
        EXPECT_FALSE(base->IsError());
        EXPECT_EQ(base->GetType(), Surface::Type::XlibWindow);
        EXPECT_EQ(base->GetXDisplay(), &gDisplayStandIn);
        EXPECT_EQ(base->GetXWindow(), 0x4200001u);
        // A swap chain presents to it.
        WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
        WGPUSwapChain swap_chain = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
        EXPECT_FALSE(IsErrorObject(swap_chain));
        wgpuSwapChainRelease(swap_chain);
        wgpuSurfaceRelease(surface);
    }
    // The recorder is read after a flush here and in the other tests, so that errors still on
    // their way would be seen.
    null.Flush();
    EXPECT_TRUE(null.recorder.uncaptured.empty());
}

// One refused chain and the complete text expected on stderr, trace lines included, with N in
// place of the line numbers. An Invalid first kind means that the descriptor has no chain.
struct SurfaceCase {
    const char* name;
    WGPUSType first;
    WGPUSType second;  // Invalid: none
    const char* logged;
};

class SurfaceRefusal : public testing::TestWithParam<SurfaceCase> {};

TEST_P(SurfaceRefusal, LogsWhyAndGivesAnErrorSurface) {
    NullDevice null;
    // Large enough for any of the structures, zeroed: null handles.
    alignas(8) unsigned char first[64] = {};
    alignas(8) unsigned char second[64] = {};
    // The chain header is the first member of these structures, so a zeroed buffer with its sType
    // set can pass for whichever kind the case names.
    auto* first_chain = reinterpret_cast<WGPUChainedStruct*>(first);
    auto* second_chain = reinterpret_cast<WGPUChainedStruct*>(second);
    first_chain->sType = GetParam().first;
    second_chain->sType = GetParam().second;
    // Otherwise next stays null from the zeroed buffer and the chain ends after one structure.
    if (GetParam().second != WGPUSType_Invalid) {
        first_chain->next = second_chain;
    }
    WGPUSurfaceDescriptor descriptor = {};
    descriptor.nextInChain = GetParam().first != WGPUSType_Invalid ? first_chain : nullptr;
    // The refusal is written while the surface is being created, so capturing has to start before
    // the call and end right after it.
    testing::internal::CaptureStderr();
    WGPUSurface surface = wgpuInstanceCreateSurface(null.instance, &descriptor);
    EXPECT_EQ(WithoutLineNumbers(testing::internal::GetCapturedStderr()), GetParam().logged);
    // The call returns an error object rather than null, so the handle can be passed on and has to
    // be released like a valid one.
    EXPECT_TRUE(IsErrorObject(surface));
    // Nothing can present to it.
    WGPUSwapChainDescriptor swap_chain_descriptor = SwapChainDescriptor();
    WGPUSwapChain swap_chain =
        wgpuDeviceCreateSwapChain(null.device, surface, &swap_chain_descriptor);
    EXPECT_TRUE(IsErrorObject(swap_chain));
    wgpuSwapChainRelease(swap_chain);
    wgpuSurfaceRelease(surface);
    // The device's error callback hears why the surface was refused, not only the log.
    std::string logged = GetParam().logged;
    // Cuts the message out of the first line of the log. In "Error: Invalid HWND" the newline is
    // at index 19, so 19 - 7 = 12 characters are taken, which is "Invalid HWND".
    std::string reason = logged.substr(7, logged.find('\n') - 7);  // after "Error: "
    null.Flush();
    // An assertion, because the next check indexes the list and must not run when it is empty.
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    // The surface's reason is embedded in the swap chain's error, followed by the contexts of the
    // device call. The trace lines of the log are not part of it.
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              "[Surface] is invalid. Its descriptor was refused: " + reason +
                  "\n - While validating [SwapChainDescriptor]\n"
                  " - While calling [Device].CreateSwapChain([SwapChainDescriptor]).\n");
}

// The canvas kind fails the chain check, whose message names the last kind in the accepted list.
// The Windows kinds pass that check and are refused by the switch, so their trace has a single
// line. The two X11 cases have a zero window as well as a null display, and the display is
// reported because it is checked first.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SurfaceRefusal,
    testing::Values(
        SurfaceCase{"noChain", WGPUSType_Invalid, WGPUSType_Invalid,
                    "Error: Surface cannot be created with [SurfaceDescriptor]. nextInChain is "
                    "not specified.\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"twoStructures", WGPUSType_VornSurfaceDescriptorFromX11Window,
                    WGPUSType_SurfaceDescriptorFromWindowsHWND,
                    "Error: Chain can only contain a single chained struct.\n"
                    "    at ValidateSingleSType (src/vorn/native/chain_utils.h:N)\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"canvas", WGPUSType_SurfaceDescriptorFromCanvasHTMLSelector, WGPUSType_Invalid,
                    "Error: Unsupported sType (SType::SurfaceDescriptorFromCanvasHTMLSelector). "
                    "Expected (SType::SurfaceDescriptorFromWaylandSurface)\n"
                    "    at ValidateSingleSTypeInner (src/vorn/native/chain_utils.cc:N)\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"windowsWindow", WGPUSType_SurfaceDescriptorFromWindowsHWND, WGPUSType_Invalid,
                    "Error: Invalid HWND\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"coreWindow", WGPUSType_SurfaceDescriptorFromWindowsCoreWindow,
                    WGPUSType_Invalid,
                    "Error: Invalid CoreWindow\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"swapChainPanel", WGPUSType_SurfaceDescriptorFromWindowsSwapChainPanel,
                    WGPUSType_Invalid,
                    "Error: Invalid SwapChainPanel\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"xlibWithoutDisplay", WGPUSType_SurfaceDescriptorFromXlibWindow,
                    WGPUSType_Invalid,
                    "Error: Invalid X11 display\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"},
        SurfaceCase{"x11WithoutDisplay", WGPUSType_VornSurfaceDescriptorFromX11Window,
                    WGPUSType_Invalid,
                    "Error: Invalid X11 display\n"
                    "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n"}),
    [](const testing::TestParamInfo<SurfaceCase>& info) { return info.param.name; });

// Covers the check that must come before the others, since they read through the descriptor.
TEST(Surface, NoDescriptorGivesAnErrorSurface) {
    NullDevice null;
    testing::internal::CaptureStderr();
    WGPUSurface surface = wgpuInstanceCreateSurface(null.instance, nullptr);
    EXPECT_EQ(WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: Surface cannot be created without a descriptor.\n"
              "    at ValidateSurfaceDescriptor (src/vorn/native/surface.cc:N)\n");
    EXPECT_TRUE(IsErrorObject(surface));
    wgpuSurfaceRelease(surface);
}

// Follows a frame from its first texture to the next frame's, and expects no device error on the
// way.
TEST(SwapChain, FramesShareATextureUntilPresented) {
    NullDevice null;
    WGPUSurface surface = CreateX11Surface(null.instance);
    WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
    WGPUSwapChain swap_chain = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    ASSERT_FALSE(IsErrorObject(swap_chain));
    WGPUTexture first = wgpuSwapChainGetCurrentTexture(swap_chain);
    WGPUTexture again = wgpuSwapChainGetCurrentTexture(swap_chain);
    // The handles are equal, yet each call handed out a reference of its own, which is why both
    // are released below.
    EXPECT_EQ(first, again);
    EXPECT_EQ(wgpuTextureGetWidth(first), 640u);
    EXPECT_EQ(wgpuTextureGetFormat(first), WGPUTextureFormat_BGRA8Unorm);
    // The swap chain's own label is empty, so it prints as its bare type name in the label it
    // gives to the texture.
    EXPECT_STREQ(GetObjectLabel(first), "of [SwapChain]");
    WGPUTextureView view = wgpuSwapChainGetCurrentTextureView(swap_chain);
    EXPECT_FALSE(IsErrorObject(view));
    wgpuTextureViewRelease(view);
    wgpuSwapChainPresent(swap_chain);
    // Presenting destroys the texture but does not free the object while the test holds
    // references, so its state can still be read.
    EXPECT_TRUE(reinterpret_cast<TextureBase*>(first)->IsDestroyed());
    WGPUTexture next = wgpuSwapChainGetCurrentTexture(swap_chain);
    // The old texture is released only after this comparison. Were it freed earlier, the new one
    // could be allocated at the same address and the check could fail by chance.
    EXPECT_NE(next, first);
    wgpuTextureRelease(first);
    wgpuTextureRelease(again);
    wgpuTextureRelease(next);
    null.Flush();
    EXPECT_TRUE(null.recorder.uncaptured.empty());
    wgpuSwapChainRelease(swap_chain);
    wgpuSurfaceRelease(surface);
}

// Provokes two errors on the same swap chain, one for each entry point, and checks that they
// arrive in the order of the calls.
TEST(SwapChain, PresentingWithoutATextureAndUsingADetachedSwapChainAreErrors) {
    NullDevice null;
    WGPUSurface surface = CreateX11Surface(null.instance);
    WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
    WGPUSwapChain first = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    // No texture was taken for this frame, which gives the first recorded error.
    wgpuSwapChainPresent(first);
    // A second swap chain on the same surface takes the place of the first, which is detached from
    // then on.
    WGPUSwapChain second = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    WGPUTexture texture = wgpuSwapChainGetCurrentTexture(first);
    EXPECT_TRUE(IsErrorObject(texture));
    // The error texture is made from the swap chain's descriptor, so it still has the configured
    // width of 640.
    EXPECT_EQ(wgpuTextureGetWidth(texture), 640u) << "the error texture has the frame's shape";
    wgpuTextureRelease(texture);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 2u);
    // APIPresent consumes validation errors without a context, and this message ends in a trace
    // line whose number has to be masked. The next one was consumed with a context and ends in
    // that instead, so it is compared as it is.
    EXPECT_EQ(WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "GetCurrentTexture was not called on [SwapChain] this frame prior to calling "
              "Present.\n"
              "    at ValidatePresent (src/vorn/native/swap_chain.cc:N)\n");
    EXPECT_EQ(null.recorder.uncaptured[1].message,
              "Cannot call GetCurrentTexture on detached [SwapChain].\n"
              " - While calling [SwapChain].GetCurrentTexture()\n");
    wgpuSwapChainRelease(first);
    wgpuSwapChainRelease(second);
    wgpuSurfaceRelease(surface);
}

// One change to the valid descriptor and the first line of the error it must cause. The change is
// a plain function pointer, so the lambdas in the cases cannot capture anything.
struct DescriptorCase {
    const char* name;
    void (*change)(WGPUSwapChainDescriptor*);
    const char* message;
};

class SwapChainDescriptorValidation : public testing::TestWithParam<DescriptorCase> {};

// Expects exactly one error per descriptor, even when it breaks two rules, because validation
// returns at the first failure.
TEST_P(SwapChainDescriptorValidation, ReportsTheFirstRuleBroken) {
    NullDevice null;
    WGPUSurface surface = CreateX11Surface(null.instance);
    WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
    GetParam().change(&descriptor);
    WGPUSwapChain swap_chain = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    EXPECT_TRUE(IsErrorObject(swap_chain));
    wgpuSwapChainRelease(swap_chain);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    // The case's message already ends in a newline, so the context lines, which are the same for
    // all cases, can be appended directly.
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              std::string(GetParam().message) +
                  " - While validating [SwapChainDescriptor]\n"
                  " - While calling [Device].CreateSwapChain([SwapChainDescriptor]).\n");
    wgpuSurfaceRelease(surface);
}

// The usage case relies on a device without SurfaceCapabilities, where adding CopySrc to
// RenderAttachment is enough to be refused. The tooLarge case is one above the limit of 8192 that
// its message shows.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SwapChainDescriptorValidation,
    testing::Values(
        DescriptorCase{"format",
                       [](WGPUSwapChainDescriptor* d) { d->format = WGPUTextureFormat_RGBA8Unorm; },
                       "Format (TextureFormat::RGBA8Unorm) is not TextureFormat::BGRA8Unorm, which "
                       "is (currently) the only accepted format.\n"},
        DescriptorCase{
            "usage", [](WGPUSwapChainDescriptor* d) { d->usage |= WGPUTextureUsage_CopySrc; },
            "Usage (TextureUsage::(CopySrc|RenderAttachment)) is not "
            "TextureUsage::RenderAttachment, which is (currently) the only accepted "
            "usage. Other usage flags require enabling FeatureName::SurfaceCapabilities\n"},
        DescriptorCase{"emptyComesFirst",
                       [](WGPUSwapChainDescriptor* d) {
                           // Breaks both size rules at once, 0 being empty and 100000 above 8192.
                           // The message shows that the check for an empty size wins.
                           d->width = 0;
                           d->height = 100000;
                       },
                       "Swap Chain size (width: 0, height: 100000) is empty.\n"},
        DescriptorCase{"tooLarge", [](WGPUSwapChainDescriptor* d) { d->width = 8193; },
                       "Swap Chain size (width: 8193, height: 480) is greater than the maximum 2D "
                       "texture size (width: 8192, height: 8192).\n"}),
    [](const testing::TestParamInfo<DescriptorCase>& info) { return info.param.name; });

// A missing surface must be refused with the same message whether or not the skip_validation
// toggle is on, since there would be nothing to attach the swap chain to.
TEST(SwapChain, NoSurfaceIsAValidationErrorEvenWithoutValidation) {
    for (bool skip_validation : {false, true}) {
        SCOPED_TRACE(skip_validation ? "skip_validation" : "validation");
        const std::vector<const char*> enabled = {"skip_validation"};
        WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
        WGPUDeviceDescriptor device_descriptor = {};
        // The toggles are chained in the second round only; the first runs on a device with an
        // empty chain.
        if (skip_validation) {
            device_descriptor.nextInChain = &toggles.chain;
        }
        NullDevice null(&device_descriptor);
        WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
        WGPUSwapChain swap_chain = wgpuDeviceCreateSwapChain(null.device, nullptr, &descriptor);
        // Stops the test if the handle is null, because the calls below go through it.
        ASSERT_NE(swap_chain, nullptr);
        EXPECT_TRUE(IsErrorObject(swap_chain));
        // The error swap chain refuses to hand out frames and stays safe to use.
        WGPUTexture texture = wgpuSwapChainGetCurrentTexture(swap_chain);
        EXPECT_TRUE(IsErrorObject(texture));
        // Presenting on an error swap chain has to return normally; what it reports is not
        // compared.
        wgpuSwapChainPresent(swap_chain);
        wgpuTextureRelease(texture);
        wgpuSwapChainRelease(swap_chain);
        null.Flush();
        // At least one and not exactly one, because the calls on the error swap chain may add
        // errors of their own. Only the first, from the creation, is compared.
        ASSERT_GE(null.recorder.uncaptured.size(), 1u);
        // There is no line about validating the descriptor, unlike in the errors for a refused
        // surface or a broken descriptor rule.
        EXPECT_EQ(null.recorder.uncaptured[0].message,
                  "A swap chain needs a surface and none was given.\n"
                  " - While calling [Device].CreateSwapChain([SwapChainDescriptor]).\n");
    }
}

// The surface holds a reference to its swap chain, but the swap chain has only a plain pointer
// back. Releasing the surface can therefore destroy it while the swap chain lives on, and its
// destructor does the detaching.
TEST(SwapChain, ReleasingTheSurfaceDetachesItsSwapChain) {
    NullDevice null;
    WGPUSurface surface = CreateX11Surface(null.instance);
    WGPUSwapChainDescriptor descriptor = SwapChainDescriptor();
    WGPUSwapChain swap_chain = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    WGPUTexture texture = wgpuSwapChainGetCurrentTexture(swap_chain);
    wgpuSurfaceRelease(surface);
    // The test still has its own reference to the swap chain, so the object outlives the one that
    // the surface gave up.
    EXPECT_FALSE(reinterpret_cast<SwapChainBase*>(swap_chain)->IsAttached());
    // The frame was never presented, so it is the detachment that destroyed its texture. The base
    // class does not do this itself; it is left to DetachFromSurfaceImpl.
    EXPECT_TRUE(reinterpret_cast<TextureBase*>(texture)->IsDestroyed());
    wgpuTextureRelease(texture);
    wgpuSwapChainRelease(swap_chain);
}

}  // namespace
}  // namespace vorn::native
