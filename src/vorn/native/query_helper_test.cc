// Tests of the timestamp conversion: the fixed-point form of the period, the conversion's
// arithmetic run on the host against exact integers, and the pass a resolve records.

#include "vorn/native/query_helper.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/blit_test_utils.h"
#include "vorn/native/encoder_test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::RecordedCommands;
using testing_utils::WgslFunctions;

// Checks the conversion at three levels. The parameter tests construct `TimestampParams` directly
// and compare shift and multiplier with known values and with bounds. The arithmetic test feeds
// those parameters to the shader's own `convertTicks`, evaluated on the host, and compares the
// result with a 128-bit product. The fixture tests record a resolve through the public API and
// inspect the finished command buffer, once with the conversion and once with the toggle that
// disables it.
struct PeriodCase {
    float period;
    uint32_t rightShift;
    uint32_t multiplier;
};

// The expected numbers follow from the formula: for 2 ns the logarithm is 1, so the shift is 15
// and the multiplier 2 × 32768 = 65536; for 0.01 ns the shift is 16 and 655.36 is truncated to
// 655. The row for 100000 ns lies above the range in which the multiplier stays within 65536.
TEST(TimestampParams, ShiftAndMultiplierOfThePeriod) {
    const PeriodCase cases[] = {
        {1.0f, 16, 65536},
        {83.333f, 9, 42666},
        {100000.0f, 0, 100000},
        {65536.0f, 0, 65536},
        {2.0f, 15, 65536},
        {0.75f, 16, 49152},
        // Half a nanosecond or less: the shift stays at 16 and the multiplier counts 2^-16 ns.
        {0.5f, 16, 32768},
        {0.25f, 16, 16384},
        {0.01f, 16, 655},
        {1e-30f, 16, 0},
        // Not a positive number: every timestamp becomes 0.
        {0.0f, 16, 0},
        {-1.0f, 16, 0},
        {NAN, 16, 0},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.period);
        // The four integer arguments all differ, so two fields stored in each other's place would
        // fail the checks below.
        TimestampParams params(1, 2, 3, 0xFFFF0000u, c.period);
        EXPECT_EQ(params.first, 1u);
        EXPECT_EQ(params.count, 2u);
        EXPECT_EQ(params.offset, 3u);
        EXPECT_EQ(params.quantizationMask, 0xFFFF0000u);
        EXPECT_EQ(params.rightShift, c.rightShift);
        EXPECT_EQ(params.multiplier, c.multiplier);
    }
}

// For every period up to 65536 ns the shift lies in 0…16, the factor is the period times
// 2^shift truncated (exact in double), and a 16-bit chunk times the factor fits in 32 bits.
TEST(TimestampParams, EveryPeriodKeepsTheProductsInThirtyTwoBits) {
    // The mantissas include the nearest floats above 1 and below 2, where a rounded logarithm
    // could land on the wrong side of an integer. The exponents run from far below the
    // half-nanosecond boundary up to 2^16.
    for (int exponent = -40; exponent <= 16; ++exponent) {
        for (float mantissa : {1.0f, 1.0000001f, 1.25f, 1.5f, 1.9999999f}) {
            float period = std::ldexp(mantissa, exponent);
            // At exponent 16 only the mantissa 1.0 stays within the limit of 65536 ns; the others
            // are skipped.
            if (period > 65536.0f) {
                continue;
            }
            SCOPED_TRACE(period);
            TimestampParams params(0, 0, 0, ~0u, period);
            ASSERT_LE(params.rightShift, 16u);
            double exact = std::floor(static_cast<double>(period) * (1u << params.rightShift));
            EXPECT_EQ(params.multiplier, static_cast<uint32_t>(exact));
            // The added 0xFFFF is the largest carry a chunk can receive from the one below it.
            // With the largest multiplier, 65536, the sum is 0xFFFF0000 + 0xFFFF = 0xFFFFFFFF,
            // which just fits.
            EXPECT_LE(uint64_t{0xFFFF} * params.multiplier + 0xFFFF, uint64_t{0xFFFFFFFF});
            // The lower bound is tight: the float just above 0.5 times 65536 is a little over
            // 32768 and truncates to 32768. At 0.5 and below, the shift has reached its maximum,
            // so precision falls with the period instead.
            if (period > 0.5f) {
                EXPECT_GE(params.multiplier, 32768u);
            } else {
                EXPECT_EQ(params.rightShift, 16u);
            }
        }
    }
}

// The shader's arithmetic, run on the host, against the exact product of ticks and factor.
TEST(TimestampConversion, ConvertsTicksExactlyForEveryPeriod) {
    // Runs functions out of the same source string that the pipeline compiles, so a change to the
    // WGSL arithmetic is tested without a copy of it here.
    WgslFunctions shader(kTimestampConversionShader);
    // The values sit around the 16-bit and 32-bit chunk borders, where carries pass from one
    // partial product to the next, and end with all bits set.
    const uint64_t ticks[] = {0,
                              1,
                              0xFFFF,
                              0x10000,
                              123456789,
                              0x00000000FFFFFFFFull,
                              0x0000000100000000ull,
                              0x0123456789ABCDEFull,
                              0x7FFFFFFFFFFFFFFFull,
                              0xFFFFFFFFFFFFFFFFull};
    const float periods[] = {1.0f, 83.333f, 52.08333f, 10.0f,   0.5f,
                             0.3f, 0.01f,   40000.0f,  65536.0f};
    for (float period : periods) {
        for (uint32_t mask : {0xFFFFFFFFu, 0xFFFF0000u}) {
            TimestampParams params(0, 1, 0, mask, period);
            for (uint64_t tick : ticks) {
                SCOPED_TRACE(testing::Message() << period << " ns, " << tick << " ticks");
                // A 64-bit tick count times a factor of up to 65536 needs as many as 80 bits, so
                // the reference product is formed in 128.
                unsigned __int128 product =
                    static_cast<unsigned __int128>(tick) * params.multiplier;
                // The cast drops what lies above 64 bits, as the shader does. One period of 1 ns
                // and 0x10000 ticks gives 0x100000000 >> 16 = 0x10000, the tick count itself.
                uint64_t expected = static_cast<uint64_t>(product >> params.rightShift);
                // The arguments follow the parameter order of `convertTicks`: low word, high word,
                // multiplier, shift, mask.
                std::vector<uint32_t> converted =
                    shader.CallUVec("convertTicks", {shader.U(static_cast<uint32_t>(tick)),
                                                     shader.U(static_cast<uint32_t>(tick >> 32)),
                                                     shader.U(params.multiplier),
                                                     shader.U(params.rightShift), shader.U(mask)});
                ASSERT_EQ(converted.size(), 2u);
                // The mask applies to the low word alone; the high word is compared unmasked.
                EXPECT_EQ(converted[0], static_cast<uint32_t>(expected) & mask);
                EXPECT_EQ(converted[1], static_cast<uint32_t>(expected >> 32));
            }
        }
    }
}

// Supplies a device with the timestamp feature and no toggles named, so the tests built on it see
// the conversion in its default state.
class TimestampResolveTest : public testing_utils::EncoderTest {
  protected:
    TimestampResolveTest() : EncoderTest({WGPUFeatureName_TimestampQuery}) {}
};

// One pass after the resolve, with one invocation per resolved query.
TEST_F(TimestampResolveTest, ResolveIsFollowedByTheConversionPass) {
    WGPUQuerySet queries = QuerySet(WGPUQueryType_Timestamp, 20);
    WGPUBuffer destination = Buffer(1024, WGPUBufferUsage_QueryResolve);
    WGPUCommandEncoder encoder = Encoder();
    // Resolves queries 2 to 18 of 20 to byte 256, a multiple of the 256-byte alignment WebGPU asks
    // of a resolve destination.
    wgpuCommandEncoderResolveQuerySet(encoder, queries, 2, 17, destination, 256);
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // The dispatch shows the rounding up to groups of eight: (17 + 7) / 8 = 3, which gives 24
    // invocations, of which the last 7 return at once.
    EXPECT_EQ(RecordedCommands(commands),
              (std::vector<std::string>{"ResolveQuerySet", "BeginComputePass", "SetComputePipeline",
                                        "SetBindGroup", "Dispatch 3 1 1", "EndComputePass"}));
}

// The conversion binds the resolved range itself, so a resolve anywhere in a buffer (64-bit
// offsets included) converts the right timestamps; the shader then indexes from 0.
TEST_F(TimestampResolveTest, TheConversionBindsTheResolvedRange) {
    WGPUQuerySet queries = QuerySet(WGPUQueryType_Timestamp, 20);
    WGPUBuffer destination = Buffer(2048, WGPUBufferUsage_QueryResolve);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderResolveQuerySet(encoder, queries, 2, 17, destination, 512);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    const BindGroupBase* group = nullptr;
    // The record's type is tested before its object is cast, since the cast itself checks nothing.
    // The conversion pass is the one that sets a bind group here.
    for (const testing_utils::RecordedCommand& record : testing_utils::ReadCommands(commands)) {
        if (record.type == Command::SetBindGroup) {
            group = static_cast<const BindGroupBase*>(record.object);
        }
    }
    ASSERT_NE(group, nullptr);
    // Without this flag the test would pass when the destination is not bound at all, because the
    // expectations inside the loop would never run.
    bool found = false;
    for (BindingIndex index = 0; index < group->GetLayout()->GetBufferCount(); ++index) {
        BufferBinding binding = group->GetBindingAsBufferBinding(index);
        // Finds the binding by the buffer's identity, so the test does not depend on the order in
        // which the layout keeps its bindings.
        if (binding.buffer == reinterpret_cast<BufferBase*>(destination)) {
            found = true;
            EXPECT_EQ(binding.offset, 512u);
            EXPECT_EQ(binding.size, 17u * 8u);
        }
    }
    EXPECT_TRUE(found);
}

// Uses the same feature as the fixture above, but turns the conversion off by its toggle.
class TimestampResolveWithoutConversionTest : public testing_utils::EncoderTest {
  protected:
    TimestampResolveWithoutConversionTest()
        : EncoderTest({WGPUFeatureName_TimestampQuery}, {"disable_timestamp_query_conversion"}) {}
};

// The exact list of commands proves that no compute pass follows, so the destination is left with
// what the resolve itself writes.
TEST_F(TimestampResolveWithoutConversionTest, RecordsOnlyTheResolve) {
    WGPUQuerySet queries = QuerySet(WGPUQueryType_Timestamp, 4);
    WGPUBuffer destination = Buffer(256, WGPUBufferUsage_QueryResolve);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderResolveQuerySet(encoder, queries, 0, 4, destination, 0);
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(RecordedCommands(commands), (std::vector<std::string>{"ResolveQuerySet"}));
}

}  // namespace
}  // namespace vorn::native
