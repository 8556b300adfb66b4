// Tests of the helpers the device core's tests share.

#include "vorn/native/test_utils.h"

#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/toggles.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;

using Names = std::vector<const char*>;

// Whether `TogglesDescriptor` takes these arguments; a requirement fails, instead of the build,
// only in a template.
template <typename... Arguments>
concept MakesTogglesDescriptor = requires(Arguments&&... arguments) {
    TogglesDescriptor(std::forward<Arguments>(arguments)...);
};

// A descriptor points into its vectors, so a vector that dies with the statement is refused.
static_assert(MakesTogglesDescriptor<const Names&>);
static_assert(MakesTogglesDescriptor<Names&, const Names&>);
static_assert(!MakesTogglesDescriptor<Names>);
static_assert(!MakesTogglesDescriptor<Names, const Names&>);
static_assert(!MakesTogglesDescriptor<const Names&, Names>);
static_assert(!MakesTogglesDescriptor<Names, Names>);

TEST(TogglesDescriptor, ADeviceTakesItsEnabledAndDisabledToggles) {
    // The null device turns timestamp quantization on unless asked otherwise.
    const Names enabled = {"skip_validation"};
    const Names disabled = {"timestamp_quantization"};
    struct Case {
        const char* name;
        WGPUVornTogglesDescriptor toggles;
        bool quantized;
    };
    const Case kCases[] = {
        {"enabled only", TogglesDescriptor(enabled), true},
        {"enabled and disabled", TogglesDescriptor(enabled, disabled), false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &test.toggles.chain;
        NullDevice null(&descriptor);
        ASSERT_NE(null.device, nullptr);
        auto* device = reinterpret_cast<DeviceBase*>(null.device);
        EXPECT_TRUE(device->IsToggleEnabled(Toggle::SkipValidation));
        EXPECT_EQ(device->IsToggleEnabled(Toggle::TimestampQuantization), test.quantized);
    }
}

}  // namespace
}  // namespace vorn::native
