// Tests of the slots that the stand-in reads from its bytecode: those the code uses, by register.

#include "vorn/platform/d3d_standin/shader_signature.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/d3d_standin/fxc_for_testing.h"

namespace vorn::platform::d3d_standin {
namespace {

// The slots as lists, so that a failure names them.
struct Slots {
    std::vector<uint32_t> constant_buffers;
    std::vector<uint32_t> shader_resources;
    std::vector<uint32_t> samplers;
    // Compares the three lists member by member, which EXPECT_EQ needs.
    bool operator==(const Slots&) const = default;
};

// Walks the slots upwards, so each list comes out in ascending order and the expected lists must
// be written that way too.
Slots ListOf(const ResourceSlots& slots) {
    Slots listed;
    for (uint32_t slot = 0; slot < 32; ++slot) {
        if ((slots.constant_buffers >> slot) & 1) {
            listed.constant_buffers.push_back(slot);
        }
        if ((slots.samplers >> slot) & 1) {
            listed.samplers.push_back(slot);
        }
    }
    for (uint32_t slot = 0; slot < ResourceSlots::kShaderResourceSlots; ++slot) {
        // The same split into words as SetShaderResource: slot 70 is bit 6 of word 1.
        if ((slots.shader_resources[slot / 64] >> (slot % 64)) & 1) {
            listed.shader_resources.push_back(slot);
        }
    }
    return listed;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Slots.
// Without it a failure would not show the slots as readable lists.
void PrintTo(const Slots& slots, std::ostream* out) {
    auto print = [&](const char* name, const std::vector<uint32_t>& list) {
        *out << name << " {";
        for (uint32_t slot : list) {
            *out << " " << slot;
        }
        *out << " } ";
    };
    print("b", slots.constant_buffers);
    print("t", slots.shader_resources);
    print("s", slots.samplers);
}

TEST(ResourceSlotsTest, OnlyTheResourcesTheCodeUsesAtTheirRegisters) {
    CheckedRuntime runtime;
    struct Case {
        const char* name;
        const char* source;
        // Written in the field order of Slots: constant buffers, then shader resources, then
        // samplers.
        Slots expected;
    };
    // Most cases use registers other than 0, so an answer that merely counted resources would not
    // pass for their real slots.
    const Case cases[] = {
        {"a texture, its sampler and a constant buffer",
         R"(Texture2D<float4> colour : register(t3);
            SamplerState linear_sampler : register(s5);
            cbuffer Tint : register(b2) { float4 tint; };
            float4 main(float4 p : SV_Position) : SV_Target {
                return colour.Sample(linear_sampler, p.xy) * tint;
            })",
         {{2}, {3}, {5}}},
        {"declared but unused resources",
         R"(Texture2D<float4> unused : register(t0);
            SamplerState unused_sampler : register(s0);
            cbuffer Unused : register(b0) { float4 value; };
            float4 main() : SV_Target { return float4(1, 1, 1, 1); })",
         {}},
        {"buffers read through views, and written ones that are not",
         R"(StructuredBuffer<uint> structured : register(t1);
            ByteAddressBuffer bytes : register(t2);
            Buffer<float4> texels : register(t9);
            RWStructuredBuffer<uint> written : register(u0);
            RWTexture2D<float4> image : register(u1);
            float4 main() : SV_Target {
                written[0] = structured[0] + bytes.Load(0);
                image[uint2(0, 0)] = texels[0];
                return float4(0, 0, 0, 0);
            })",
         {{}, {1, 2, 9}, {}}},
        {"an array of textures takes a slot per element",
         R"(Texture2D<float4> layers[3] : register(t4);
            SamplerState point_sampler : register(s1);
            float4 main(float4 p : SV_Position) : SV_Target {
                return layers[uint(p.x) % 3].Sample(point_sampler, p.xy);
            })",
         {{}, {4, 5, 6}, {1}}},
    };
    for (const Case& test : cases) {
        // Adds the case's name to failures inside the loop, which otherwise share the same source
        // line.
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> code = CompileWithFxc(test.source, "ps_5_0");
        // Fatal, unlike the expectation after it: with no bytecode the slots would come back
        // empty, and the case that expects none would pass without testing anything.
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(ListOf(ResourceSlotsOf(code.data(), code.size())), test.expected);
    }
    // Bytecode that is not the stand-in's reads nothing.
    const uint8_t other[64] = {};
    // The 64 bytes are long enough and leave 48 after the header, a whole number of words, so it
    // is the magic number that turns them away and not the size test.
    EXPECT_EQ(ListOf(ResourceSlotsOf(other, sizeof(other))), Slots{});
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
