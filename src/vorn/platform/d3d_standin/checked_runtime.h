// CheckedRuntime: the stand-in installed for one test, which fails when a finding is left over.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_CHECKED_RUNTIME_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_CHECKED_RUNTIME_H_

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

/// What every test on the stand-in holds instead of a bare `ScopedRuntime`: it ends the test with
/// a failure naming each error finding that the test did not take, as the Vulkan tests fail on
/// each validation-layer message. A test that means to provoke a finding takes it and expects
/// exactly it: `EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{"..."});`. As a
/// member of a fixture it checks after `TearDown`, so findings of the device's release count too.
/// It forces the stand-in's checks on, so that every device the test makes checks, whatever
/// validation level the backend runs at and whether or not it turned the debug layer on; the
/// devices' info queues still come only with the layer.
class CheckedRuntime : public ScopedRuntime {
  public:
    CheckedRuntime() {
        Runtime::Get().GetFindings().Clear();
        Runtime::Get().UpdateDebugLayerState(
            [](DebugLayerState* state) { state->checks_forced = true; });
    }
    ~CheckedRuntime() {
        EXPECT_EQ(TakeFindings(), std::vector<std::string>{})
            << "the stand-in found these errors during the test";
    }

    std::vector<std::string> TakeFindings() { return Runtime::Get().GetFindings().Take(); }
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_CHECKED_RUNTIME_H_
