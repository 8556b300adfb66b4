// Tests of the flock sample's data.
#include "samples/flock/flock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace samples::flock {
namespace {

// u / 2^32 in single precision, made into [-1, 1].
float Signed(uint32_t u) {
    float unit = static_cast<float>(static_cast<double>(u)) * 0x1p-32f;
    return (unit + unit) - 1.0f;
}

TEST(FlockTest, InitialParticlesFollowTheMersenneTwisterFromSeed5489) {
    std::array<Particle, kParticleCount> particles = MakeInitialParticles();

    // The generator's first output for the default seed, 3499211612, gives the first position.
    EXPECT_EQ(particles[0].pos[0], Signed(3499211612u));

    std::mt19937 generator(5489u);
    for (uint32_t i = 0; i < kParticleCount; ++i) {
        SCOPED_TRACE(i);
        float expected[4];
        for (float& component : expected) {
            component = Signed(generator());
        }
        EXPECT_EQ(particles[i].pos[0], expected[0]);
        EXPECT_EQ(particles[i].pos[1], expected[1]);
        EXPECT_EQ(particles[i].vel[0], expected[2] * 0.1f);
        EXPECT_EQ(particles[i].vel[1], expected[3] * 0.1f);
        for (float position : particles[i].pos) {
            EXPECT_GE(position, -1.0f);
            EXPECT_LE(position, 1.0f);
        }
        for (float velocity : particles[i].vel) {
            EXPECT_GE(velocity, -0.1f);
            EXPECT_LE(velocity, 0.1f);
        }
    }

    // Every run starts alike.
    std::array<Particle, kParticleCount> again = MakeInitialParticles();
    EXPECT_EQ(std::memcmp(particles.data(), again.data(), sizeof(particles)), 0);
}

TEST(FlockTest, TheParametersAsTheShaderReadsThem) {
    // The bytes of the uniform record: seven floats and the particle count.
    const float floats[7] = {0.04f, 0.1f, 0.025f, 0.025f, 0.02f, 0.05f, 0.005f};
    unsigned char expected[32];
    std::memcpy(expected, floats, sizeof(floats));
    const uint32_t count = 1024;
    std::memcpy(expected + 28, &count, sizeof(count));
    EXPECT_EQ(std::memcmp(&kSimParams, expected, sizeof(expected)), 0);
    // Sixteen workgroups of 64 cover the particles exactly.
    EXPECT_EQ(kParticleCount % kWorkgroupSize, 0u);
    EXPECT_EQ(kParticleCount / kWorkgroupSize, 16u);
}

}  // namespace
}  // namespace samples::flock
