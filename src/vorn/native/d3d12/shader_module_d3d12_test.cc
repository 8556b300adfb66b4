// Tests of SPIR-V shader modules on the Direct3D 12 backend over the stand-in, through the C
// functions: what the reader refuses, and the pipelines of what it reads, whose HLSL the
// stand-in's FXC checks.

#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/deep_values_for_testing.h"

namespace vorn::native::d3d12 {
namespace {

class D3D12ShaderModuleTest : public D3D12DeviceTestBase {};

// Values that each spell out 60 nested arrays: 1 MB of them took seconds and gigabytes to
// compile into a pipeline. Past what the module may spell out, the reader refuses them at the
// module's creation; within it, the module and its pipeline are made.
TEST_F(D3D12ShaderModuleTest, ValuesSpellingOutTooManyTypesAreRefusedByTheReader) {
    testing_utils::ExpectDeepValuesVerdicts(device_, &recorder_);
}

// Modules whose cost was the product of two of their counts: past the reader's budget of what
// names take at their uses, refused at the module's creation; the others are made with their
// pipelines, whose HLSL the stand-in compiles.
TEST_F(D3D12ShaderModuleTest, ProductsOfTwoCountsAreReadOrRefusedByTheReader) {
    testing_utils::ExpectProductShapeVerdicts(device_, &recorder_);
}

}  // namespace
}  // namespace vorn::native::d3d12
