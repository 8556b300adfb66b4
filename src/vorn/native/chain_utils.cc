// The checks of chained structures: sType groups, single kinds and branch sets.

#include "vorn/native/chain_utils.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/native/enum_formatters_autogen.h"

namespace vorn::native {

namespace {

// Checks which kinds of structure a chain holds and builds the validation errors for chains that
// do not fit. ValidateSTypes walks a whole chain and tests it against groups of which each may
// contribute one kind, while the single form looks at one link. The branch functions do not see
// the chain: they work on a list of kinds and a bit mask, in which bit i says that kinds[i] is
// present. Kinds are converted to the C++ enumeration so that the formatter can print them in
// messages.
wgpu::SType ToSType(WGPUSType kind) {
    return static_cast<wgpu::SType>(kind);
}

// The file recorded is this one, so callers pass their own __LINE__; the errors built in detail
// take both file and line from outside.
std::unique_ptr<ErrorData> ChainError(std::string message, int32_t line, const char* function) {
    return ErrorData::Create(InternalErrorType::Validation, std::move(message), __FILE__, function,
                             line);
}

// Shared by the input and the output form: only the kinds and the links are read.
template <typename Chain>
vorn::Result<void, ErrorData> ValidateSTypesImpl(const Chain* chain, const STypeGroups& groups) {
    // In chain order, so that the kind an Unsupported message names does not depend on hashing.
    std::vector<WGPUSType> found;
    // A null chain leaves the list empty and passes. The duplicate test also ends the walk on a
    // chain that loops back, since the first link met again repeats its kind.
    for (; chain != nullptr; chain = chain->next) {
        if (std::find(found.begin(), found.end(), chain->sType) != found.end()) {
            return ChainError(
                absl::StrFormat("Extension chain has duplicate sType %s.", ToSType(chain->sType)),
                __LINE__, "ValidateSTypes");
        }
        found.push_back(chain->sType);
    }

    // Groups are exclusive inside, not between each other: with the groups {X, Y} and {Z}, a chain
    // of Z and X passes and a chain of X and Y fails. A group with no kind present is fine.
    for (const std::vector<WGPUSType>& group : groups) {
        bool group_present = false;
        for (WGPUSType kind : group) {
            auto it = std::find(found.begin(), found.end(), kind);
            if (it == found.end()) {
                continue;
            }
            if (group_present) {
                return ChainError(
                    absl::StrFormat(
                        "sType %s is part of a group of exclusive sTypes that is already present.",
                        ToSType(kind)),
                    __LINE__, "ValidateSTypes");
            }
            group_present = true;
            // Removing one entry is enough because duplicates were rejected above. What remains
            // after the loop is in no group.
            found.erase(it);
        }
    }

    if (!found.empty()) {
        return ChainError(absl::StrFormat("Unsupported sType %s.", ToSType(found.front())),
                          __LINE__, "ValidateSTypes");
    }
    return {};
}

template <typename Chain>
vorn::Result<void, ErrorData> ValidateSingleSTypeInnerImpl(const Chain* chain, WGPUSType expected) {
    // Reads the link without a null test, so callers must pass a chain that has at least one
    // structure.
    if (chain->sType == expected) {
        return {};
    }
    return ChainError(absl::StrFormat("Unsupported sType (%s). Expected (%s)",
                                      ToSType(chain->sType), ToSType(expected)),
                      __LINE__, "ValidateSingleSTypeInner");
}

}  // namespace

vorn::Result<void, ErrorData> ValidateSTypes(const WGPUChainedStruct* chain, STypeGroups groups) {
    return ValidateSTypesImpl(chain, groups);
}

vorn::Result<void, ErrorData> ValidateSTypes(const WGPUChainedStructOut* chain,
                                             STypeGroups groups) {
    return ValidateSTypesImpl(chain, groups);
}

vorn::Result<void, ErrorData> ValidateSingleSTypeInner(const WGPUChainedStruct* chain,
                                                       WGPUSType expected) {
    return ValidateSingleSTypeInnerImpl(chain, expected);
}

vorn::Result<void, ErrorData> ValidateSingleSTypeInner(const WGPUChainedStructOut* chain,
                                                       WGPUSType expected) {
    return ValidateSingleSTypeInnerImpl(chain, expected);
}

namespace detail {

std::unique_ptr<ErrorData> MakeSingleChainError(const char* file, int32_t line) {
    return ErrorData::Create(InternalErrorType::Validation,
                             "Chain can only contain a single chained struct.", file,
                             "ValidateSingleSType", line);
}

bool BranchMatches(const BranchView& branch, std::span<const WGPUSType> kinds, uint32_t present) {
    // An index at or past the end means that the root is not among the kinds, and this is tested
    // before the index is used as a shift. The mask has 32 bits, so kinds may hold at most 32
    // entries.
    size_t root = MemberIndex(kinds, branch.root);
    if (root >= kinds.size() || (present & (1u << root)) == 0) {
        return false;
    }
    // Extensions are optional, but anything else present rules the branch out. With the root at
    // index 0 and its only extension at index 1 of three kinds, the masks 0b001 and 0b011 match,
    // 0b101 fails on the third kind and 0b010 fails for lack of the root.
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i == root || (present & (1u << i)) == 0) {
            continue;
        }
        if (std::find(branch.extensions.begin(), branch.extensions.end(), kinds[i]) ==
            branch.extensions.end()) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<ErrorData> MakeBranchMismatchError(std::span<const BranchView> branches,
                                                   std::span<const WGPUSType> kinds,
                                                   uint32_t present,
                                                   const char* file,
                                                   int32_t line) {
    std::string allowed;
    for (const BranchView& branch : branches) {
        std::string description;
        if (branch.extensions.empty()) {
            description = absl::StrFormat("[ %s ]", ToSType(branch.root));
        } else {
            // Every branch of this system has at most one extension; more are joined by ", ".
            std::string extensions;
            // The separator depends on whether the text is still empty, so it goes between
            // extensions and not before the first.
            for (WGPUSType extension : branch.extensions) {
                absl::StrAppendFormat(&extensions, "%s%s", extensions.empty() ? "" : ", ",
                                      ToSType(extension));
            }
            description = absl::StrFormat("[ %s -> (%s) ]", ToSType(branch.root), extensions);
        }
        absl::StrAppendFormat(&allowed, "  - %s\n", description);
    }

    std::string found = "( ";
    // Lists the kinds in the order of the kinds list, as the mask does not keep chain order. Each
    // entry brings its own comma, so two kinds print as "( X, Y,  )" and an empty mask as "(  )".
    for (size_t i = 0; i < kinds.size(); ++i) {
        if ((present & (1u << i)) != 0) {
            absl::StrAppendFormat(&found, "%s, ", ToSType(kinds[i]));
        }
    }
    found += " )";

    return ErrorData::Create(
        InternalErrorType::Validation,
        absl::StrFormat("Expected chain root to match one of the following branch types with "
                        "optional extensions:\n%sInstead found: %s",
                        allowed, found),
        file, "ValidateBranches", line);
}

}  // namespace detail

}  // namespace vorn::native
