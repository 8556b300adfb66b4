// Tests of the GPU tables: architecture names, predicates, vendors and driver comparisons.

#include "vorn/common/gpu_info.h"

#include "gtest/gtest.h"
#include "vorn/common/driver_version.h"

namespace vorn::gpu {
namespace {

struct ArchitectureCase {
    uint32_t vendor_id;
    uint32_t device_id;
    const char* name;
};

class ArchitectureTest : public testing::TestWithParam<ArchitectureCase> {};

TEST_P(ArchitectureTest, NameOfDevice) {
    const ArchitectureCase& c = GetParam();
    EXPECT_EQ(GetArchitectureName(c.vendor_id, c.device_id), c.name);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         ArchitectureTest,
                         testing::Values(
                             // Nvidia: bits 8 to 15 count.
                             ArchitectureCase{0x10DE, 0x1B80, "pascal"},
                             ArchitectureCase{0x10DE, 0x1800, ""},
                             ArchitectureCase{0x10DE, 0x2000, ""},
                             ArchitectureCase{0x10DE, 0x2300, ""},
                             ArchitectureCase{0x10DE, 0x0D10, "fermi"},
                             ArchitectureCase{0x10DE, 0x1180, "kepler"},
                             ArchitectureCase{0x10DE, 0x1340, "maxwell"},
                             ArchitectureCase{0x10DE, 0x1F91, "turing"},
                             ArchitectureCase{0x10DE, 0x2484, "ampere"},
                             ArchitectureCase{0x10DE, 0xFFFF1B80, "pascal"},
                             // AMD: the high-byte rows first, then the 12-bit rows.
                             ArchitectureCase{0x1002, 0x7310, "rdna-1"},
                             ArchitectureCase{0x1002, 0x73A5, "rdna-2"},
                             ArchitectureCase{0x1002, 0x7480, "rdna-2"},
                             ArchitectureCase{0x1002, 0x1638, "gcn-5"},
                             ArchitectureCase{0x1002, 0x1309, "gcn-2"},
                             ArchitectureCase{0x1002, 0x6798, "gcn-1"},
                             ArchitectureCase{0x1002, 0x6939, "gcn-3"},
                             ArchitectureCase{0x1002, 0x67DF, "gcn-4"},
                             ArchitectureCase{0x1002, 0x6863, "gcn-5"},
                             ArchitectureCase{0x1002, 0x7000, ""},
                             // Intel.
                             ArchitectureCase{0x8086, 0x9A49, "gen-12lp"},
                             ArchitectureCase{0x8086, 0x591B, "gen-9"},
                             ArchitectureCase{0x8086, 0x1912, "gen-9"},
                             ArchitectureCase{0x8086, 0x0166, "gen-7"},
                             ArchitectureCase{0x8086, 0x1616, "gen-8"},
                             ArchitectureCase{0x8086, 0x8A52, "gen-11"},
                             ArchitectureCase{0x8086, 0x56A0, "gen-12hp"},
                             ArchitectureCase{0x8086, 0x1300, ""},
                             // Whole-id vendors.
                             ArchitectureCase{0x144D, 0x73A0, "rdna-2"},
                             ArchitectureCase{0x144D, 0x73A1, ""},
                             ArchitectureCase{0x1414, 0x8C, "warp"},
                             ArchitectureCase{0x1414, 0x8D, ""},
                             ArchitectureCase{0x1AE0, 0xC0DE, "ombraveldan"},
                             ArchitectureCase{0x1AE0, 0xC0DF, ""},
                             // ARM: the top four bits.
                             ArchitectureCase{0x13B5, 0x0BAD0000, "midgard"},
                             ArchitectureCase{0x13B5, 0x70930000, "bifrost"},
                             ArchitectureCase{0x13B5, 0xA8670000, "valhall"},
                             ArchitectureCase{0x13B5, 0x80000000, ""},
                             // Qualcomm: the top byte.
                             ArchitectureCase{0x5143, 0x06030001, "adreno-6xx"},
                             ArchitectureCase{0x5143, 0x06FFFFFF, "adreno-6xx"},
                             ArchitectureCase{0x5143, 0x04000000, "adreno-4xx"},
                             ArchitectureCase{0x5143, 0x07300000, "adreno-7xx"},
                             ArchitectureCase{0x5143, 0x08000000, ""},
                             // Vendors without architectures, and unknown vendors.
                             ArchitectureCase{0x106B, 0x1300, ""},
                             ArchitectureCase{0x10005, 0x0000, ""},
                             ArchitectureCase{0x1234, 0x1B80, ""}));

TEST(GpuInfoTest, PredicatesFollowTheArchitecture) {
    EXPECT_TRUE(IsNvidiaPascal(0x10DE, 0x1B80));
    EXPECT_FALSE(IsNvidiaTuring(0x10DE, 0x1B80));
    EXPECT_TRUE(IsAMDRDNA2(0x1002, 0x73A5));
    EXPECT_FALSE(IsAMDRDNA2(0x144D, 0x73A0));
    EXPECT_TRUE(IsSamsungRDNA2(0x144D, 0x73A0));
    EXPECT_TRUE(IsIntelGen12LP(0x8086, 0x9A49));
    EXPECT_FALSE(IsIntelGen12HP(0x8086, 0x9A49));
    EXPECT_TRUE(IsMicrosoftWARP(0x1414, 0x8C));
    EXPECT_TRUE(IsQelmarOmbraveldan(0x1AE0, 0xC0DE));
    EXPECT_EQ(GetArchitecture(0x1234, 0), Architecture::kUnknown);
    EXPECT_EQ(static_cast<int32_t>(Architecture::kAMDGCN2), 1);
    EXPECT_EQ(static_cast<int32_t>(Architecture::kQelmarOmbraveldan), 11);
    EXPECT_EQ(static_cast<int32_t>(Architecture::kSamsungRDNA2), 29);
}

TEST(GpuInfoTest, VendorNames) {
    struct Case {
        uint32_t vendor_id;
        const char* name;
        bool (*predicate)(uint32_t);
    };
    const Case cases[] = {
        {0x1002, "amd", IsAMD},         {0x106B, "apple", IsApple},
        {0x13B5, "arm", IsARM},         {0x1AE0, "qelmar", IsQelmar},
        {0x1010, "img-tec", IsImgTec},  {0x8086, "intel", IsIntel},
        {0x10005, "mesa", IsMesa},      {0x1414, "microsoft", IsMicrosoft},
        {0x10DE, "nvidia", IsNvidia},   {0x5143, "qualcomm", IsQualcomm},
        {0x144D, "samsung", IsSamsung},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetVendorName(c.vendor_id), c.name);
        EXPECT_TRUE(c.predicate(c.vendor_id));
        EXPECT_FALSE(c.predicate(c.vendor_id + 1));
    }
    EXPECT_EQ(GetVendorName(0x1234), "");
    EXPECT_EQ(GetVendorName(0), "");
}

TEST(GpuInfoTest, ListedIntelGen9Devices) {
    EXPECT_TRUE(IsListedIntelGen9Device(0x1912));
    EXPECT_TRUE(IsListedIntelGen9Device(0x1902));
    EXPECT_TRUE(IsListedIntelGen9Device(0x193D));
    EXPECT_FALSE(IsListedIntelGen9Device(0x591B));
    EXPECT_FALSE(IsListedIntelGen9Device(0x1903));
    int listed = 0;
    for (uint32_t device = 0; device <= 0xFFFF; ++device) {
        listed += IsListedIntelGen9Device(device) ? 1 : 0;
    }
    EXPECT_EQ(listed, 25);
}

TEST(GpuInfoTest, DriverVersionComparisons) {
    EXPECT_EQ(CompareWindowsBuildNumber(kVendorIdIntel, {31, 0, 101, 2114}, {31, 0, 100, 2114}), 1);
    EXPECT_EQ(CompareWindowsBuildNumber(kVendorIdIntel, {30, 0, 100, 9999}, {31, 0, 101, 0}), -1);
    EXPECT_EQ(CompareWindowsBuildNumber(kVendorIdIntel, {27, 20, 100, 8280}, {30, 0, 100, 8280}),
              0);

    EXPECT_EQ(CompareThreePartDriverVersion({21, 2, 5}, {21, 2, 5, 7}), 0);
    EXPECT_EQ(CompareThreePartDriverVersion({21, 3, 0}, {21, 1, 9}), 2);
    EXPECT_EQ(CompareThreePartDriverVersion({20, 9, 9}, {21, 0, 0}), -1);
    EXPECT_EQ(CompareThreePartDriverVersion({21, 2, 1}, {21, 2, 6}), -5);
    // Short versions do not read past their components.
    EXPECT_EQ(CompareThreePartDriverVersion({21}, {21, 0, 0}), 0);
    EXPECT_EQ(CompareWindowsBuildNumber(kVendorIdIntel, {5}, {0, 5}), 0);
}

}  // namespace
}  // namespace vorn::gpu
