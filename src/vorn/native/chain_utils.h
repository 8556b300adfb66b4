// Checks of the chained structures that callers hang on descriptors.

#ifndef SRC_VORN_NATIVE_CHAIN_UTILS_H_
#define SRC_VORN_NATIVE_CHAIN_UTILS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "vorn/common/result.h"
#include "vorn/native/error_data.h"
#include "webgpu/webgpu.h"

// Checks of the chained structures that callers hang on descriptors. The per-structure
// unpacking and the branch sets are generated (chain_utils_autogen.h); what is here does not
// depend on any one structure. Every failure is a Validation error whose one backtrace record
// names the function that found it.

namespace vorn::native {

// The first structure of the kind in the chain, or null.
template <typename T>
const T* FindChainedStruct(const WGPUChainedStruct* chain, WGPUSType type) {
    for (; chain != nullptr; chain = chain->next) {
        if (chain->sType == type) {
            return reinterpret_cast<const T*>(chain);
        }
    }
    return nullptr;
}

// Groups of sTypes where the kinds of one group exclude each other.
using STypeGroups = std::vector<std::vector<WGPUSType>>;

// The chain may hold only kinds of the groups, each once, and at most one kind of each group;
// no group has to be present. A kind given twice is reported first ("Extension chain has
// duplicate sType %s."), then a second kind of one group ("sType %s is part of a group of
// exclusive sTypes that is already present."), then a kind of no group ("Unsupported sType
// %s.", naming the first such kind in chain order).
vorn::Result<void, ErrorData> ValidateSTypes(const WGPUChainedStruct* chain, STypeGroups groups);
vorn::Result<void, ErrorData> ValidateSTypes(const WGPUChainedStructOut* chain, STypeGroups groups);

// The chain's one structure is of the expected kind: "Unsupported sType (%s). Expected (%s)".
vorn::Result<void, ErrorData> ValidateSingleSTypeInner(const WGPUChainedStruct* chain,
                                                       WGPUSType expected);
vorn::Result<void, ErrorData> ValidateSingleSTypeInner(const WGPUChainedStructOut* chain,
                                                       WGPUSType expected);

namespace detail {

std::unique_ptr<ErrorData> MakeSingleChainError(const char* file, int32_t line);

template <typename Chain>
vorn::Result<void, ErrorData> MatchOneSType(const Chain* chain, WGPUSType expected) {
    return ValidateSingleSTypeInner(chain, expected);
}

template <typename Chain, typename... Rest>
vorn::Result<void, ErrorData> MatchOneSType(const Chain* chain, WGPUSType expected, Rest... rest) {
    if (chain->sType == expected) {
        return {};
    }
    return MatchOneSType(chain, rest...);
}

}  // namespace detail

// The chain is empty or holds one structure of one of the expected kinds. More than one
// structure fails with "Chain can only contain a single chained struct." whatever the kinds; a
// structure of another kind fails naming the last expected kind only.
template <typename Chain, typename... Rest>
vorn::Result<void, ErrorData> ValidateSingleSType(const Chain* chain,
                                                  WGPUSType expected,
                                                  Rest... rest) {
    static_assert((std::is_same_v<Rest, WGPUSType> && ...), "the expected kinds are sTypes");
    if (chain == nullptr) {
        return {};
    }
    if (chain->next != nullptr) {
        return detail::MakeSingleChainError(__FILE__, __LINE__);
    }
    return detail::MatchOneSType(chain, expected, rest...);
}

// One allowed shape of a chain: a root kind and the kinds that may accompany it.
template <WGPUSType Root, WGPUSType... Extensions>
struct Branch {
    static constexpr WGPUSType kRoot = Root;
    static constexpr std::array<WGPUSType, sizeof...(Extensions)> kExtensions = {Extensions...};
};

// The ordered branches allowed on the unpacked chain record Unpacked.
template <typename Unpacked, typename... Branches>
struct BranchSet {
    using Record = Unpacked;
};

namespace detail {

struct BranchView {
    WGPUSType root;
    std::span<const WGPUSType> extensions;
};

// The index of the member of that kind in the record's member order.
constexpr size_t MemberIndex(std::span<const WGPUSType> kinds, WGPUSType kind) {
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == kind) {
            return i;
        }
    }
    return kinds.size();
}

// The members of the record are kinds[i] for bit i of present.
std::unique_ptr<ErrorData> MakeBranchMismatchError(std::span<const BranchView> branches,
                                                   std::span<const WGPUSType> kinds,
                                                   uint32_t present,
                                                   const char* file,
                                                   int32_t line);

bool BranchMatches(const BranchView& branch, std::span<const WGPUSType> kinds, uint32_t present);

template <typename Unpacked, typename... Branches>
constexpr std::array<BranchView, sizeof...(Branches)> MakeBranchViews(
    BranchSet<Unpacked, Branches...>) {
    return {BranchView{Branches::kRoot, Branches::kExtensions}...};
}

}  // namespace detail

// The root of the first branch that the unpacked chain matches: its root is present and every
// other present member is one of the branch's extensions. Otherwise fails with the list of
// branches and the kinds found.
template <typename Set>
vorn::Result<WGPUSType, ErrorData> ValidateBranches(const typename Set::Record& unpacked) {
    static constexpr auto kBranches = detail::MakeBranchViews(Set{});
    constexpr std::span<const WGPUSType> kinds = Set::Record::kSTypes;
    const uint32_t present = unpacked.PresentMask();
    for (const detail::BranchView& branch : kBranches) {
        if (detail::BranchMatches(branch, kinds, present)) {
            return branch.root;
        }
    }
    return detail::MakeBranchMismatchError(kBranches, kinds, present, __FILE__, __LINE__);
}

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_CHAIN_UTILS_H_
