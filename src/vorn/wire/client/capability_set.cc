// The limits and features of an adapter or a device, as the server reported them.
#include "vorn/wire/client/capability_set.h"

#include "vorn/wire/supported_features.h"

namespace vorn::wire::client {

// Stores the reported limits and features and answers queries from these copies alone. SetLimits
// and SetFeatures fill the set, GetLimits, HasFeature and EnumerateFeatures read it, and whatever
// was not reported reads as zero or absent. Null limits leave the stored ones as they were.
void CapabilitySet::SetLimits(const WGPUSupportedLimits* limits) {
    if (limits == nullptr) {
        return;
    }
    limits_ = *limits;
    // The chain belongs to the caller, so no pointer to it is kept.
    limits_.nextInChain = nullptr;
    for (const WGPUChainedStructOut* chain = limits->nextInChain; chain != nullptr;
         chain = chain->next) {
        if (chain->sType == WGPUSType_VornExperimentalSubgroupLimits) {
            subgroupLimits_ = *reinterpret_cast<const WGPUVornExperimentalSubgroupLimits*>(chain);
            subgroupLimits_.chain.next = nullptr;
        }
    }
}

void CapabilitySet::SetFeatures(const WGPUFeatureName* features, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Later calls add to the set; duplicates collapse.
        if (IsFeatureSupported(features[i])) {
            features_.insert(features[i]);
        }
    }
}

bool CapabilitySet::GetLimits(WGPUSupportedLimits* limits) const {
    // Saved because the assignment overwrites it with the stored null.
    WGPUChainedStructOut* chain = limits->nextInChain;
    *limits = limits_;
    limits->nextInChain = chain;
    for (; chain != nullptr; chain = chain->next) {
        if (chain->sType != WGPUSType_VornExperimentalSubgroupLimits) {
            // Ends the walk, so records further down the chain stay unfilled.
            return false;
        }
        auto* subgroups = reinterpret_cast<WGPUVornExperimentalSubgroupLimits*>(chain);
        subgroups->minSubgroupSize = subgroupLimits_.minSubgroupSize;
        subgroups->maxSubgroupSize = subgroupLimits_.maxSubgroupSize;
    }
    return true;
}

bool CapabilitySet::HasFeature(WGPUFeatureName feature) const {
    return features_.count(feature) != 0;
}

size_t CapabilitySet::EnumerateFeatures(WGPUFeatureName* features) const {
    // Pass null to learn the count, then an array with room for that many; the order is
    // unspecified.
    if (features != nullptr) {
        for (uint32_t feature : features_) {
            *features++ = static_cast<WGPUFeatureName>(feature);
        }
    }
    return features_.size();
}

}  // namespace vorn::wire::client
