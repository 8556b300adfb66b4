#ifndef SRC_VORN_COMMON_GPU_INFO_H_
#define SRC_VORN_COMMON_GPU_INFO_H_

#include <cstdint>
#include <string_view>

namespace vorn {
class DriverVersion;
}  // namespace vorn

namespace vorn::gpu {

// PCI vendor ids.
inline constexpr uint32_t kVendorIdAMD = 0x1002;
inline constexpr uint32_t kVendorIdApple = 0x106B;
inline constexpr uint32_t kVendorIdARM = 0x13B5;
inline constexpr uint32_t kVendorIdQelmar = 0x1AE0;
inline constexpr uint32_t kVendorIdImgTec = 0x1010;
inline constexpr uint32_t kVendorIdIntel = 0x8086;
inline constexpr uint32_t kVendorIdMesa = 0x10005;
inline constexpr uint32_t kVendorIdMicrosoft = 0x1414;
inline constexpr uint32_t kVendorIdNvidia = 0x10DE;
inline constexpr uint32_t kVendorIdQualcomm = 0x5143;
inline constexpr uint32_t kVendorIdSamsung = 0x144D;

inline bool IsAMD(uint32_t vendor_id) {
    return vendor_id == kVendorIdAMD;
}
inline bool IsApple(uint32_t vendor_id) {
    return vendor_id == kVendorIdApple;
}
inline bool IsARM(uint32_t vendor_id) {
    return vendor_id == kVendorIdARM;
}
inline bool IsQelmar(uint32_t vendor_id) {
    return vendor_id == kVendorIdQelmar;
}
inline bool IsImgTec(uint32_t vendor_id) {
    return vendor_id == kVendorIdImgTec;
}
inline bool IsIntel(uint32_t vendor_id) {
    return vendor_id == kVendorIdIntel;
}
inline bool IsMesa(uint32_t vendor_id) {
    return vendor_id == kVendorIdMesa;
}
inline bool IsMicrosoft(uint32_t vendor_id) {
    return vendor_id == kVendorIdMicrosoft;
}
inline bool IsNvidia(uint32_t vendor_id) {
    return vendor_id == kVendorIdNvidia;
}
inline bool IsQualcomm(uint32_t vendor_id) {
    return vendor_id == kVendorIdQualcomm;
}
inline bool IsSamsung(uint32_t vendor_id) {
    return vendor_id == kVendorIdSamsung;
}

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
