// RepeatedConstants: the large constants that a printer would print in full more than once, and
// the small ones past the module's share, which it declares once and refers to by name instead.

#include "kest/lang/core/constant/repeated_constants.h"

#include <algorithm>

#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {
namespace {

constexpr uint64_t kHeld = kMaxRepeatedConstantScalars + 1;

/// The elements of `value` that its print writes apart: a splat's one element stands for all.
uint64_t DistinctElements(const Value* value) {
    return value->Is<Splat>() ? 1 : value->NumElements();
}

}  // namespace

uint64_t RepeatedConstants::PrintedScalars(const Value* value) {
    if (value == nullptr || value->AllZero() || value->Type()->Is<type::Scalar>()) {
        return 1;
    }
    if (value->Type()->Is<type::Vector>()) {
        return value->Is<Splat>() ? 1 : value->NumElements();
    }
    // Values that hold one another many times (an element shared at every level) would be
    // walked once per path without the answers kept.
    if (auto known = scalars_.Get(value)) {
        return *known;
    }
    uint64_t scalars = 0;
    if (auto* splat = value->As<Splat>()) {
        scalars = MultiplyParts(std::min(splat->count, kHeld), PrintedScalars(splat->el),
                                kMaxRepeatedConstantScalars);
    } else {
        for (uint64_t i = 0; i < value->NumElements() && scalars < kHeld; ++i) {
            scalars =
                AddParts(scalars, PrintedScalars(value->Index(i)), kMaxRepeatedConstantScalars);
        }
    }
    scalars_.Add(value, scalars);
    return scalars;
}

uint64_t RepeatedConstants::PrintedComposites(const Value* value) {
    if (value == nullptr || value->Type()->Is<type::Scalar>()) {
        return 0;
    }
    if (value->AllZero() || value->Type()->Is<type::Vector>()) {
        return 1;
    }
    if (auto known = composites_.Get(value)) {
        return *known;
    }
    constexpr uint64_t kLimit = kMaxRepeatedConstantComposites;
    uint64_t composites = 1;
    if (auto* splat = value->As<Splat>()) {
        composites = AddParts(composites,
                              MultiplyParts(std::min<uint64_t>(splat->count, kLimit + 1),
                                            PrintedComposites(splat->el), kLimit),
                              kLimit);
    } else {
        for (uint64_t i = 0; i < value->NumElements() && composites <= kLimit; ++i) {
            composites = AddParts(composites, PrintedComposites(value->Index(i)), kLimit);
        }
    }
    composites_.Add(value, composites);
    return composites;
}

bool RepeatedConstants::Large(const Value* value) {
    return PrintedScalars(value) > kMaxRepeatedConstantScalars ||
           PrintedComposites(value) > kMaxRepeatedConstantComposites;
}

void RepeatedConstants::CountUse(const Value* value) {
    if (!Large(value)) {
        return;
    }
    uint8_t& uses = *uses_.GetOrAddDefault(value);
    uses = static_cast<uint8_t>(std::min(uses + 1, 2));
}

void RepeatedConstants::Plan() {
    // Each large value that the uses reach is printed in full exactly once, in place or as its
    // declaration, and so is each of its elements in that print, a splat's element as many times
    // as it repeats. The counts are sums, so the values are taken in any order, without recursion
    // since values nest as deep as types.
    Vector<const Value*, 16> pending;
    Hashset<const Value*, 16> seen;
    for (auto [root, uses] : uses_) {
        seen.Add(root);
        pending.Push(root);
    }
    while (!pending.IsEmpty()) {
        const Value* value = pending.Pop();
        const auto* splat = value->As<Splat>();
        const uint64_t prints = splat != nullptr ? splat->count : 1;
        for (uint64_t e = 0; e < DistinctElements(value); ++e) {
            const Value* element = value->Index(e);
            if (element == nullptr || !Large(element)) {
                continue;
            }
            uint8_t& uses = *uses_.GetOrAddDefault(element);
            uses = static_cast<uint8_t>(std::min<uint64_t>(uses + prints, 2));
            if (seen.Add(element)) {
                pending.Push(element);
            }
        }
    }
    for (auto [value, uses] : uses_) {
        if (uses > 1) {
            printed_.Replace(value, Printed::kByName);
        }
    }
}

bool RepeatedConstants::Names(const Value* value) {
    if (!Large(value)) {
        // A zero prints as one constructor, and a vector or a matrix as at most 16 scalars: in
        // full wherever they are used.
        if (value->AllZero() || !value->Type()->IsAnyOf<type::Array, type::Struct>()) {
            return false;
        }
        if (small_scalars_ <= kMaxRepeatedSmallConstantScalars) {
            small_scalars_ += PrintedScalars(value);
            return false;
        }
        // Past the module's share of small prints: named as a large value that the counting did
        // not see.
    }
    auto printed = printed_.Find(value);
    if (Printed* state = printed.Get()) {
        *state = Printed::kByName;
        return true;
    }
    printed_.Add(value, Printed::kOnce);
    return false;
}

bool RepeatedConstants::IsNamed(const Value* value) const {
    auto printed = printed_.Find(value);
    const Printed* state = printed.Get();
    return state != nullptr && *state == Printed::kByName;
}

}  // namespace kest::core::constant
