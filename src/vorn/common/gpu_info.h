// GPU vendors and architectures by PCI ids, with their names and predicates.

#ifndef SRC_VORN_COMMON_GPU_INFO_H_
#define SRC_VORN_COMMON_GPU_INFO_H_

#include <cstdint>
#include <string_view>

namespace vorn {
class DriverVersion;
}  // namespace vorn

namespace vorn::gpu {

// The GPU vendors: X(vendor, PCI vendor id, the lower-case name that adapters report).
#define VORN_GPU_VENDORS(X)           \
    X(AMD, 0x1002, "amd")             \
    X(Apple, 0x106B, "apple")         \
    X(ARM, 0x13B5, "arm")             \
    X(Qelmar, 0x1AE0, "qelmar")       \
    X(ImgTec, 0x1010, "img-tec")      \
    X(Intel, 0x8086, "intel")         \
    X(Mesa, 0x10005, "mesa")          \
    X(Microsoft, 0x1414, "microsoft") \
    X(Nvidia, 0x10DE, "nvidia")       \
    X(Qualcomm, 0x5143, "qualcomm")   \
    X(Samsung, 0x144D, "samsung")

// kVendorIdAMD and IsAMD(vendor_id), and so on for every vendor.
#define VORN_GPU_VENDOR_ID_AND_PREDICATE(vendor, id, name) \
    inline constexpr uint32_t kVendorId##vendor = id;      \
    inline bool Is##vendor(uint32_t vendor_id) {           \
        return vendor_id == kVendorId##vendor;             \
    }
VORN_GPU_VENDORS(VORN_GPU_VENDOR_ID_AND_PREDICATE)
#undef VORN_GPU_VENDOR_ID_AND_PREDICATE

// The GPU architectures: X(vendor, family, name), in the order of their values from 1.
#define VORN_GPU_ARCHITECTURES(X)         \
    X(AMD, GCN2, "gcn-2")                 \
    X(AMD, GCN5, "gcn-5")                 \
    X(AMD, RDNA2, "rdna-2")               \
    X(AMD, GCN1, "gcn-1")                 \
    X(AMD, GCN3, "gcn-3")                 \
    X(AMD, GCN4, "gcn-4")                 \
    X(AMD, RDNA1, "rdna-1")               \
    X(ARM, Midgard, "midgard")            \
    X(ARM, Bifrost, "bifrost")            \
    X(ARM, Valhall, "valhall")            \
    X(Qelmar, Ombraveldan, "ombraveldan") \
    X(Intel, Gen7, "gen-7")               \
    X(Intel, Gen8, "gen-8")               \
    X(Intel, Gen9, "gen-9")               \
    X(Intel, Gen11, "gen-11")             \
    X(Intel, Gen12LP, "gen-12lp")         \
    X(Intel, Gen12HP, "gen-12hp")         \
    X(Microsoft, WARP, "warp")            \
    X(Nvidia, Fermi, "fermi")             \
    X(Nvidia, Kepler, "kepler")           \
    X(Nvidia, Maxwell, "maxwell")         \
    X(Nvidia, Pascal, "pascal")           \
    X(Nvidia, Turing, "turing")           \
    X(Nvidia, Ampere, "ampere")           \
    X(Qualcomm, Adreno4xx, "adreno-4xx")  \
    X(Qualcomm, Adreno5xx, "adreno-5xx")  \
    X(Qualcomm, Adreno6xx, "adreno-6xx")  \
    X(Qualcomm, Adreno7xx, "adreno-7xx")  \
    X(Samsung, RDNA2, "rdna-2")

enum class Architecture : int32_t {
    kUnknown = 0,
#define VORN_GPU_ARCHITECTURE_VALUE(vendor, family, name) k##vendor##family,
    VORN_GPU_ARCHITECTURES(VORN_GPU_ARCHITECTURE_VALUE)
#undef VORN_GPU_ARCHITECTURE_VALUE
};

/// The architecture of a device, from its vendor id and its device id; unknown when the vendor
/// or the device is not listed.
Architecture GetArchitecture(uint32_t vendor_id, uint32_t device_id);

// One predicate per architecture, for example IsAMDRDNA2(vendor_id, device_id).
#define VORN_GPU_ARCHITECTURE_PREDICATE(vendor, family, name)                            \
    inline bool Is##vendor##family(uint32_t vendor_id, uint32_t device_id) {             \
        return GetArchitecture(vendor_id, device_id) == Architecture::k##vendor##family; \
    }
VORN_GPU_ARCHITECTURES(VORN_GPU_ARCHITECTURE_PREDICATE)
#undef VORN_GPU_ARCHITECTURE_PREDICATE

/// The lower-case vendor name that adapters report ("intel"); empty when unknown.
std::string_view GetVendorName(uint32_t vendor_id);

/// The lower-case architecture name that adapters report ("gen-12lp"); empty when unknown.
std::string_view GetArchitectureName(uint32_t vendor_id, uint32_t device_id);

/// Whether `device_id` is one of the Intel gen-9 devices that get their own workarounds.
bool IsListedIntelGen9Device(uint32_t device_id);

/// Compares Intel Windows driver versions by their build number (second-to-last component ×
/// 10000 + last component): -1, 0 or 1 as `a` is lower than, equal to or higher than `b`.
/// Missing components count as 0.
int CompareWindowsBuildNumber(uint32_t vendor_id, const DriverVersion& a, const DriverVersion& b);

/// Compares the first three components in order: the difference of the first that differ, else
/// 0. Missing components count as 0.
int32_t CompareThreePartDriverVersion(const DriverVersion& a, const DriverVersion& b);

}  // namespace vorn::gpu

#endif  // SRC_VORN_COMMON_GPU_INFO_H_
