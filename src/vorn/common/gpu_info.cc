// The GPU vendor and architecture tables, the device lookups and Intel driver comparisons.

#include "vorn/common/gpu_info.h"

#include <algorithm>
#include <array>

#include "vorn/common/driver_version.h"

namespace vorn::gpu {
namespace {

// One row per (vendor, masked device id) that names an architecture; a device belongs to the
// first row whose masked id matches. For AMD the rows on the 0xFF00 mask come first.
struct ArchitectureRow {
    uint32_t vendor_id;
    uint32_t mask;
    uint32_t value;
    Architecture architecture;
};

using A = Architecture;

constexpr ArchitectureRow kArchitectureRows[] = {
    // AMD, by the high byte of the device id.
    {kVendorIdAMD, 0xFF00, 0x1300, A::kAMDGCN2},
    {kVendorIdAMD, 0xFF00, 0x1500, A::kAMDGCN5},
    {kVendorIdAMD, 0xFF00, 0x1600, A::kAMDGCN5},
    {kVendorIdAMD, 0xFF00, 0x7400, A::kAMDRDNA2},
    // AMD, by the top 12 bits.
    {kVendorIdAMD, 0xFFF0, 0x6640, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x6650, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x67A0, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x67B0, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x9830, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x9850, A::kAMDGCN2},
    {kVendorIdAMD, 0xFFF0, 0x66A0, A::kAMDGCN5},
    {kVendorIdAMD, 0xFFF0, 0x6860, A::kAMDGCN5},
    {kVendorIdAMD, 0xFFF0, 0x6870, A::kAMDGCN5},
    {kVendorIdAMD, 0xFFF0, 0x6940, A::kAMDGCN5},
    {kVendorIdAMD, 0xFFF0, 0x69A0, A::kAMDGCN5},
    {kVendorIdAMD, 0xFFF0, 0x73A0, A::kAMDRDNA2},
    {kVendorIdAMD, 0xFFF0, 0x73B0, A::kAMDRDNA2},
    {kVendorIdAMD, 0xFFF0, 0x73D0, A::kAMDRDNA2},
    {kVendorIdAMD, 0xFFF0, 0x73E0, A::kAMDRDNA2},
    {kVendorIdAMD, 0xFFF0, 0x73F0, A::kAMDRDNA2},
    {kVendorIdAMD, 0xFFF0, 0x6600, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6610, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6660, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6790, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6800, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6810, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6820, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6830, A::kAMDGCN1},
    {kVendorIdAMD, 0xFFF0, 0x6900, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x6920, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x6930, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x7300, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x9870, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x98E0, A::kAMDGCN3},
    {kVendorIdAMD, 0xFFF0, 0x67C0, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x67D0, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x67E0, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x67F0, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x6980, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x6990, A::kAMDGCN4},
    {kVendorIdAMD, 0xFFF0, 0x7310, A::kAMDRDNA1},
    {kVendorIdAMD, 0xFFF0, 0x7340, A::kAMDRDNA1},
    {kVendorIdAMD, 0xFFF0, 0x7360, A::kAMDRDNA1},

    // ARM, by the top four bits of the 32-bit id.
    {kVendorIdARM, 0xF0000000, 0x00000000, A::kARMMidgard},
    {kVendorIdARM, 0xF0000000, 0x60000000, A::kARMBifrost},
    {kVendorIdARM, 0xF0000000, 0x70000000, A::kARMBifrost},
    {kVendorIdARM, 0xF0000000, 0x90000000, A::kARMValhall},
    {kVendorIdARM, 0xF0000000, 0xA0000000, A::kARMValhall},

    {kVendorIdQelmar, 0xFFFFFFFF, 0xC0DE, A::kQelmarOmbraveldan},

    // Intel, by bits 8 to 15.
    {kVendorIdIntel, 0xFF00, 0x0100, A::kIntelGen7},
    {kVendorIdIntel, 0xFF00, 0x0400, A::kIntelGen7},
    {kVendorIdIntel, 0xFF00, 0x0A00, A::kIntelGen7},
    {kVendorIdIntel, 0xFF00, 0x0D00, A::kIntelGen7},
    {kVendorIdIntel, 0xFF00, 0x0F00, A::kIntelGen7},
    {kVendorIdIntel, 0xFF00, 0x1600, A::kIntelGen8},
    {kVendorIdIntel, 0xFF00, 0x2200, A::kIntelGen8},
    {kVendorIdIntel, 0xFF00, 0x1900, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x3100, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x3E00, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x5900, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x5A00, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x9B00, A::kIntelGen9},
    {kVendorIdIntel, 0xFF00, 0x8A00, A::kIntelGen11},
    {kVendorIdIntel, 0xFF00, 0x4600, A::kIntelGen12LP},
    {kVendorIdIntel, 0xFF00, 0x4900, A::kIntelGen12LP},
    {kVendorIdIntel, 0xFF00, 0x4C00, A::kIntelGen12LP},
    {kVendorIdIntel, 0xFF00, 0x9A00, A::kIntelGen12LP},
    {kVendorIdIntel, 0xFF00, 0xA700, A::kIntelGen12LP},
    {kVendorIdIntel, 0xFF00, 0x4F00, A::kIntelGen12HP},
    {kVendorIdIntel, 0xFF00, 0x5600, A::kIntelGen12HP},

    {kVendorIdMicrosoft, 0xFFFFFFFF, 0x8C, A::kMicrosoftWARP},

    // Nvidia, by bits 8 to 15.
    {kVendorIdNvidia, 0xFF00, 0x0D00, A::kNvidiaFermi},
    {kVendorIdNvidia, 0xFF00, 0x0F00, A::kNvidiaKepler},
    {kVendorIdNvidia, 0xFF00, 0x1000, A::kNvidiaKepler},
    {kVendorIdNvidia, 0xFF00, 0x1100, A::kNvidiaKepler},
    {kVendorIdNvidia, 0xFF00, 0x1200, A::kNvidiaKepler},
    {kVendorIdNvidia, 0xFF00, 0x1300, A::kNvidiaMaxwell},
    {kVendorIdNvidia, 0xFF00, 0x1400, A::kNvidiaMaxwell},
    {kVendorIdNvidia, 0xFF00, 0x1600, A::kNvidiaMaxwell},
    {kVendorIdNvidia, 0xFF00, 0x1700, A::kNvidiaMaxwell},
    {kVendorIdNvidia, 0xFF00, 0x1500, A::kNvidiaPascal},
    {kVendorIdNvidia, 0xFF00, 0x1B00, A::kNvidiaPascal},
    {kVendorIdNvidia, 0xFF00, 0x1C00, A::kNvidiaPascal},
    {kVendorIdNvidia, 0xFF00, 0x1D00, A::kNvidiaPascal},
    {kVendorIdNvidia, 0xFF00, 0x1E00, A::kNvidiaTuring},
    {kVendorIdNvidia, 0xFF00, 0x1F00, A::kNvidiaTuring},
    {kVendorIdNvidia, 0xFF00, 0x2100, A::kNvidiaTuring},
    {kVendorIdNvidia, 0xFF00, 0x2200, A::kNvidiaAmpere},
    {kVendorIdNvidia, 0xFF00, 0x2400, A::kNvidiaAmpere},
    {kVendorIdNvidia, 0xFF00, 0x2500, A::kNvidiaAmpere},

    // Qualcomm, by the top byte of the 32-bit id.
    {kVendorIdQualcomm, 0xFF000000, 0x04000000, A::kQualcommAdreno4xx},
    {kVendorIdQualcomm, 0xFF000000, 0x05000000, A::kQualcommAdreno5xx},
    {kVendorIdQualcomm, 0xFF000000, 0x06000000, A::kQualcommAdreno6xx},
    {kVendorIdQualcomm, 0xFF000000, 0x07000000, A::kQualcommAdreno7xx},

    {kVendorIdSamsung, 0xFFFFFFFF, 0x73A0, A::kSamsungRDNA2},
};

constexpr std::string_view kArchitectureNames[] = {
    "",
#define VORN_GPU_ARCHITECTURE_NAME(vendor, family, name) name,
    VORN_GPU_ARCHITECTURES(VORN_GPU_ARCHITECTURE_NAME)
#undef VORN_GPU_ARCHITECTURE_NAME
};
static_assert(std::size(kArchitectureNames) ==
              static_cast<size_t>(Architecture::kSamsungRDNA2) + 1);

struct VendorName {
    uint32_t vendor_id;
    std::string_view name;
};

constexpr VendorName kVendorNames[] = {
#define VORN_GPU_VENDOR_NAME(vendor, id, name) {kVendorId##vendor, name},
    VORN_GPU_VENDORS(VORN_GPU_VENDOR_NAME)
#undef VORN_GPU_VENDOR_NAME
};

constexpr uint32_t kListedIntelGen9Devices[] = {
    0x1902, 0x1906, 0x190A, 0x190B, 0x190E, 0x1912, 0x1913, 0x1915, 0x1916,
    0x1917, 0x191A, 0x191B, 0x191D, 0x191E, 0x1921, 0x1923, 0x1926, 0x1927,
    0x192A, 0x192B, 0x192D, 0x1932, 0x193A, 0x193B, 0x193D,
};

uint16_t ComponentOrZero(const DriverVersion& version, size_t index) {
    return index < version.Size() ? version[index] : 0;
}

// The component `from_end` places before the end (1 is the last), or 0 when there is none.
uint16_t ComponentFromEndOrZero(const DriverVersion& version, size_t from_end) {
    return from_end <= version.Size() ? version[version.Size() - from_end] : 0;
}

}  // namespace

Architecture GetArchitecture(uint32_t vendor_id, uint32_t device_id) {
    for (const ArchitectureRow& row : kArchitectureRows) {
        if (row.vendor_id == vendor_id && (device_id & row.mask) == row.value) {
            return row.architecture;
        }
    }
    return Architecture::kUnknown;
}

std::string_view GetVendorName(uint32_t vendor_id) {
    for (const VendorName& vendor : kVendorNames) {
        if (vendor.vendor_id == vendor_id) {
            return vendor.name;
        }
    }
    return {};
}

std::string_view GetArchitectureName(uint32_t vendor_id, uint32_t device_id) {
    return kArchitectureNames[static_cast<size_t>(GetArchitecture(vendor_id, device_id))];
}

bool IsListedIntelGen9Device(uint32_t device_id) {
    return std::find(std::begin(kListedIntelGen9Devices), std::end(kListedIntelGen9Devices),
                     device_id) != std::end(kListedIntelGen9Devices);
}

int CompareWindowsBuildNumber(uint32_t vendor_id, const DriverVersion& a, const DriverVersion& b) {
    const auto build_number = [](const DriverVersion& version) {
        return uint32_t(ComponentFromEndOrZero(version, 2)) * 10000 +
               ComponentFromEndOrZero(version, 1);
    };
    uint32_t build_a = build_number(a);
    uint32_t build_b = build_number(b);
    return build_a < build_b ? -1 : (build_a == build_b ? 0 : 1);
}

int32_t CompareThreePartDriverVersion(const DriverVersion& a, const DriverVersion& b) {
    for (size_t i = 0; i < 3; ++i) {
        int32_t difference = int32_t(ComponentOrZero(a, i)) - int32_t(ComponentOrZero(b, i));
        if (difference != 0) {
            return difference;
        }
    }
    return 0;
}

}  // namespace vorn::gpu
