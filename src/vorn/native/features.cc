// The optional features: their table, the conversions to and from the API's values, and sets.

#include "vorn/native/features.h"

#include <cstdlib>

#include "vorn/common/log.h"

namespace vorn::native {

namespace {

// The descriptions, in feature order.
constexpr const char* kDescriptions[kFeatureCount] = {
    "Disable depth clipping of primitives to the clip volume.",
    "Support the combined depth32float-stencil8 texture format.",
    "Support Timestamp Query",
    "Support Pipeline Statistics Query",
    "Support the BC family of compressed texture formats.",
    "Support the ETC2 family of compressed texture formats.",
    "Support the ASTC family of compressed texture formats.",
    "Support a non-zero first instance in indirect draw calls.",
    "Supports the \"enable f16;\" directive in WGSL",
    "Allow the RG11B10Ufloat texture format to be a render attachment.",
    "Allow the BGRA8Unorm texture format to be a storage texture.",
    "Allow 32-bit floating-point textures to be filtered.",
    "Add internal usages to resources to affect how the texture is allocated, but not frontend "
    "validation. Other internal commands may access this usage.",
    "Import and use multi-planar texture formats with per plane views.",
    "WebGPU is running on top of vorn_native.",
    "Support the WGSL builtins of packed 4x8-bit dot products.",
    "Support timestamp queries written inside render and compute passes.",
    "Public API methods (except encoding) will have implicit device synchronization. So they "
    "will be safe to be used on multiple threads.",
    "Support querying the capabilities of surfaces and swap chains with usages beyond render "
    "attachment.",
    "Support transient attachments, whose content never leaves the GPU's tile memory.",
    "Support rendering into a multisampled attachment that resolves into a single-sampled "
    "texture without a multisampled texture of the application's.",
    "Support the dual-source blend factors and the index output attribute of WGSL.",
    "Protect the Direct3D 11 immediate context with its multithread lock.",
    "Support sharing textures with the OLVAN texture interface.",
    "Support the experimental subgroup builtins of WGSL.",
    "Support the experimental uniform control flow of subgroup operations in WGSL.",
    "Experimental, supports ReadOnly and ReadWrite as storage texture access mode.",
    "Support coherent pixel local storage in render passes.",
    "Support non-coherent pixel local storage in render passes.",
    "Support the 16-bit normalized texture formats.",
    "Allow multi-planar textures to be created and written by the application.",
    "Support the P010 multi-planar format.",
    "Support creation of buffers from host-mapped pointers.",
    "Allow multi-planar textures to be render attachments.",
    "Import shared texture memory made of a Vulkan dedicated allocation.",
    "Import shared texture memory from an Android hardware buffer.",
    "Import shared texture memory from a Linux DMA buffer.",
    "Import shared texture memory from a Vulkan opaque file descriptor.",
    "Import shared texture memory from a Tavrel handle.",
    "Import shared texture memory from a DXGI shared handle.",
    "Import shared texture memory from a Direct3D 11 2D texture.",
    "Import shared texture memory from an IO surface.",
    "Import shared texture memory from an EGL image.",
    "Import shared fences from Vulkan semaphores with opaque file descriptors.",
    "Import shared fences from Vulkan semaphores with sync file descriptors.",
    "Import shared fences from Vulkan semaphores with Tavrel handles.",
    "Import shared fences from DXGI shared handles.",
    "Import shared fences from Metal shared events.",
};

// Names and states come straight from VORN_FEATURES, so they cannot drift from the enum. The
// description is looked up by the enumerator's number in kDescriptions, which is ordered by hand:
// a new table row needs its text at the same position there. With too few texts the code still
// compiles, and the last rows get null descriptions.
constexpr FeatureInfo kFeatureInfos[kFeatureCount] = {
#define VORN_FEATURE_INFO(enumerator, name, api, state) \
    {name, kDescriptions[static_cast<size_t>(Feature::enumerator)], "", FeatureState::state},
    VORN_FEATURES(VORN_FEATURE_INFO)
#undef VORN_FEATURE_INFO
};

// Indexed by internal number. FromAPI searches it and ToAPI indexes it, so the API values need not
// be contiguous or in table order.
constexpr WGPUFeatureName kApiValues[kFeatureCount] = {
#define VORN_FEATURE_API(enumerator, name, api, state) WGPUFeatureName_##api,
    VORN_FEATURES(VORN_FEATURE_API)
#undef VORN_FEATURE_API
};

size_t FeatureIndex(Feature feature) {
    size_t index = static_cast<size_t>(feature);
    // InvalidEnum equals kFeatureCount, so it is caught here too, before a caller indexes a table
    // or shifts by the result.
    if (index >= kFeatureCount) {
        // Entry points validate API values before they reach a set.
        ErrorLog() << "invalid bitset position";
        // Unlike an assert, this also stops builds that define NDEBUG. Returning instead would let
        // ToAPI and GetFeatureInfo read past their tables.
        std::abort();
    }
    return index;
}

}  // namespace

// A linear search, since API values are not used as indexes; if two rows shared an API value, the
// earlier one would win.
Feature FromAPI(WGPUFeatureName feature) {
    for (size_t index = 0; index < kFeatureCount; ++index) {
        if (kApiValues[index] == feature) {
            return static_cast<Feature>(index);
        }
    }
    return Feature::InvalidEnum;
}

WGPUFeatureName ToAPI(Feature feature) {
    return kApiValues[FeatureIndex(feature)];
}

const FeatureInfo* GetFeatureInfo(WGPUFeatureName feature) {
    Feature internal = FromAPI(feature);
    // The test has to come first, because InvalidEnum is one past the last row. After it the index
    // is known to be in range, so FeatureIndex is not needed. The pointer leads into a static
    // table: it stays valid for the process and is not the caller's to free.
    return internal == Feature::InvalidEnum ? nullptr
                                            : &kFeatureInfos[static_cast<size_t>(internal)];
}

const FeatureInfo& GetFeatureInfo(Feature feature) {
    return kFeatureInfos[FeatureIndex(feature)];
}

uint64_t FeaturesSet::Bit(Feature feature) {
    // The one must be 64 bits wide: features numbered 32 and up, such as SharedFenceMTLSharedEvent
    // at 47, lie beyond a 32-bit int.
    return uint64_t{1} << FeatureIndex(feature);
}

void FeaturesSet::EnableFeature(Feature feature) {
    bits_ |= Bit(feature);
}

void FeaturesSet::EnableFeature(WGPUFeatureName feature) {
    // An unknown value turns into InvalidEnum, on which FeatureIndex aborts. A caller that is
    // unsure of a value checks it with FromAPI or GetFeatureInfo first.
    EnableFeature(FromAPI(feature));
}

bool FeaturesSet::IsEnabled(Feature feature) const {
    return (bits_ & Bit(feature)) != 0;
}

bool FeaturesSet::IsEnabled(WGPUFeatureName feature) const {
    Feature internal = FromAPI(feature);
    // The order of the two operands is what makes an unknown value give false:
    // IsEnabled(InvalidEnum) would abort.
    return internal != Feature::InvalidEnum && IsEnabled(internal);
}

// Can be called twice: with null to learn the count, then with an array of at least that many
// elements. No size is passed, so nothing here limits the writes, and no terminator is added.
size_t FeaturesSet::EnumerateFeatures(WGPUFeatureName* features) const {
    size_t count = 0;
    for (size_t index = 0; index < kFeatureCount; ++index) {
        if ((bits_ >> index) & 1) {
            if (features != nullptr) {
                // Indexed by count, not index, so the output has no gaps: with only features 2 and
                // 8 enabled, their values go to elements 0 and 1 and the result is 2.
                features[count] = kApiValues[index];
            }
            ++count;
        }
    }
    return count;
}

std::vector<const char*> FeaturesSet::GetEnabledFeatureNames() const {
    std::vector<const char*> names;
    for (size_t index = 0; index < kFeatureCount; ++index) {
        if ((bits_ >> index) & 1) {
            // Copies the pointer and not the text. The names are string literals, so they outlive
            // both the vector and the set.
            names.push_back(kFeatureInfos[index].name);
        }
    }
    return names;
}

}  // namespace vorn::native
