// Table tests of the register assignment of pipeline layouts: one counter per register class,
// running across groups, and UAVs handed out from the top down.

#include "vorn/native/d3d11/binding_registers_d3d11.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native::d3d11 {
namespace {

// Runs AssignBindingRegisters over a table of layouts and compares every field of the result.
// Small builders make a BindingInfo of each kind, setting just the members that tell the register
// classes apart, and the cases combine them into groups. Each case names its mask and UAV groups
// as bit strings, so a failure prints in the same form as the table.
BindingInfo Buffer(WGPUBufferBindingType type) {
    BindingInfo info;
    info.bindingType = BindingInfoType::Buffer;
    info.buffer.type = type;
    return info;
}
BindingInfo Sampler() {
    BindingInfo info;
    info.bindingType = BindingInfoType::Sampler;
    info.sampler.type = WGPUSamplerBindingType_Filtering;
    return info;
}
BindingInfo Texture() {
    BindingInfo info;
    info.bindingType = BindingInfoType::Texture;
    info.texture.sampleType = WGPUTextureSampleType_Float;
    return info;
}
BindingInfo StorageTexture(WGPUStorageTextureAccess access) {
    BindingInfo info;
    info.bindingType = BindingInfoType::StorageTexture;
    info.storageTexture.access = access;
    return info;
}
BindingInfo External() {
    BindingInfo info;
    info.bindingType = BindingInfoType::ExternalTexture;
    return info;
}

// Built by the helpers above, so these must stay below them in the file; they are initialized
// before the test body copies them into its cases.
const BindingInfo kUniform = Buffer(WGPUBufferBindingType_Uniform);
const BindingInfo kStorage = Buffer(WGPUBufferBindingType_Storage);
const BindingInfo kReadOnlyStorage = Buffer(WGPUBufferBindingType_ReadOnlyStorage);

struct Case {
    const char* name;
    uint32_t uav_slots;
    // Indexed by group. A case that lists fewer groups leaves the remaining ones empty.
    std::array<std::vector<BindingInfo>, kMaxBindGroups> groups;
    std::string mask;  // bit g is character 3 - g, as std::bitset prints it
    // A group outside the mask expects an empty vector, not zeros, since AssignBindingRegisters
    // sizes the list of a group only when its bit is set.
    std::array<std::vector<uint32_t>, kMaxBindGroups> expected;
    std::string uav_groups;
    uint32_t free_uavs;
};

// In the first case, mask 0101 selects groups 0 and 2. The two uniforms take constant registers 0
// and 1, the texture and the read-only storage buffer take shader resource registers 0 and 1, and
// the storage buffer and write-only texture take UAVs 7 and 6, which leaves 6 as the free count.
TEST(BindingRegisters, AssignsOneCounterPerClass) {
    const Case kCases[] = {
        {"two groups with every class",
         8,
         {{{kUniform, Sampler(), Texture(), kStorage},
           {},
           {kUniform, StorageTexture(WGPUStorageTextureAccess_WriteOnly), kReadOnlyStorage},
           {}}},
         "0101",
         {{{0, 0, 0, 7}, {}, {1, 6, 1}, {}}},
         "0101",
         6},
        {"no group", 8, {}, "0000", {}, "0000", 8},
        {"counters run across groups",
         64,
         {{{kUniform}, {}, {}, {kUniform}}},
         "1001",
         {{{0}, {}, {}, {1}}},
         "0000",
         64},
        {"classes do not share a counter",
         8,
         {{{kUniform, kReadOnlyStorage, kUniform}}},
         "0001",
         {{{0, 0, 1}}},
         "0000",
         8},
        {"read-only storage is no UAV",
         8,
         {{{}, {StorageTexture(WGPUStorageTextureAccess_ReadOnly), kReadOnlyStorage}}},
         "0010",
         {{{}, {0, 1}}},
         "0000",
         8},
        {"the k-th UAV takes U - k",
         64,
         {{{kStorage, Buffer(kInternalStorageBufferBinding),
            StorageTexture(WGPUStorageTextureAccess_ReadWrite)}}},
         "0001",
         {{{63, 62, 61}}},
         "0001",
         61},
        {"external textures and undefined kinds",
         8,
         {{{External(), Buffer(WGPUBufferBindingType_Undefined),
            StorageTexture(WGPUStorageTextureAccess_Undefined), Texture()}}},
         "0001",
         {{{0, 0, 0, 1}}},
         "0000",
         8},
        {"groups outside the mask are left empty",
         8,
         {{{kUniform}, {kUniform}}},
         "0010",
         {{{}, {0}}},
         "0000",
         8},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        BindingRegisters registers =
            AssignBindingRegisters(test.groups, BindGroupMask(test.mask), test.uav_slots);
        // Comparing whole arrays checks the list lengths too, so a binding without a register must
        // still have its 0 entry.
        EXPECT_EQ(registers.bindingIndexInfo, test.expected);
        EXPECT_EQ(registers.uavBindGroups.to_string(), test.uav_groups);
        EXPECT_EQ(registers.freeUAVSlotCount, test.free_uavs);
        EXPECT_EQ(registers.totalUAVSlotCount, test.uav_slots);
    }
}

}  // namespace
}  // namespace vorn::native::d3d11
