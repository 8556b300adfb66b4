// Tests of the triangle swarm sample's records.
#include "samples/triangle_swarm/triangle_swarm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace samples::triangle_swarm {
namespace {

TEST(TriangleSwarmTest, RecordsLieAsTheShaderReadsThem) {
    EXPECT_EQ(offsetof(TriangleConstants, scale), 0u);
    EXPECT_EQ(offsetof(TriangleConstants, time), 4u);
    EXPECT_EQ(offsetof(TriangleConstants, offsetX), 8u);
    EXPECT_EQ(offsetof(TriangleConstants, offsetY), 12u);
    EXPECT_EQ(offsetof(TriangleConstants, scalar), 16u);
    EXPECT_EQ(offsetof(TriangleConstants, scalarOffset), 20u);
    EXPECT_EQ(offsetof(TriangleConstants, padding), 24u);
    EXPECT_EQ(alignof(TriangleConstants), 256u);
    // The last record ends exactly at the end of the buffer, and the highest dynamic offset is
    // still a multiple of the alignment.
    EXPECT_EQ(kUniformBufferSize, 2560000u);
    EXPECT_EQ((kTriangleCount - 1) * sizeof(TriangleConstants), 2559744u);
}

// The generator in its unseeded state is the one seed 1 gives.
TEST(TriangleSwarmTest, InitialRecordsComeFromTheUnseededGeneratorInFieldOrder) {
    std::srand(1);
    std::vector<TriangleConstants> constants = MakeInitialConstants();
    ASSERT_EQ(constants.size(), kTriangleCount);

    std::srand(1);
    auto next = [](float low, float high) {
        float unit = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
        return (high - low) * unit + low;
    };
    const TriangleConstants zero = {};
    for (uint32_t i = 0; i < kTriangleCount; ++i) {
        SCOPED_TRACE(i);
        const TriangleConstants& record = constants[i];
        EXPECT_EQ(record.scale, next(0.2f, 0.4f));
        EXPECT_EQ(record.offsetX, next(-0.9f, 0.9f));
        EXPECT_EQ(record.offsetY, next(-0.9f, 0.9f));
        EXPECT_EQ(record.scalar, next(0.5f, 2.0f));
        EXPECT_EQ(record.scalarOffset, next(0.0f, 10.0f));
        EXPECT_EQ(record.time, 0.0f);
        EXPECT_EQ(std::memcmp(record.padding, zero.padding, sizeof(zero.padding)), 0);

        // Every value lies in its range, whatever the generator's own range is.
        EXPECT_GE(record.scale, 0.2f);
        EXPECT_LE(record.scale, 0.4f);
        EXPECT_GE(record.offsetX, -0.9f);
        EXPECT_LE(record.offsetX, 0.9f);
        EXPECT_GE(record.offsetY, -0.9f);
        EXPECT_LE(record.offsetY, 0.9f);
        EXPECT_GE(record.scalar, 0.5f);
        EXPECT_LE(record.scalar, 2.0f);
        EXPECT_GE(record.scalarOffset, 0.0f);
        EXPECT_LE(record.scalarOffset, 10.0f);
    }

    // Every start of the program gives the same records.
    std::srand(1);
    std::vector<TriangleConstants> again = MakeInitialConstants();
    EXPECT_EQ(std::memcmp(constants.data(), again.data(), kUniformBufferSize), 0);
}

TEST(TriangleSwarmTest, EveryRecordCarriesTheFramesTime) {
    std::vector<TriangleConstants> constants = MakeInitialConstants();
    const struct {
        int32_t frame;
        float time;
    } cases[] = {{0, 0.0f}, {1, 1.0f / 60.0f}, {60, 1.0f}, {90, 1.5f}, {6000, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        SetFrameTime(constants, c.frame);
        for (const TriangleConstants& record : constants) {
            ASSERT_EQ(record.time, c.time);
        }
    }
}

}  // namespace
}  // namespace samples::triangle_swarm
