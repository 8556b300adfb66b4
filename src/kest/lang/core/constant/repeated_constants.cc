// RepeatedConstants: the large constants that a printer would print in full more than once, which
// it declares once and refers to by name instead.

#include "kest/lang/core/constant/repeated_constants.h"

#include <algorithm>

#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/scalar.h"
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

bool RepeatedConstants::Large(const Value* value) {
    return PrintedScalars(value) > kMaxRepeatedConstantScalars;
}

void RepeatedConstants::CountUse(const Value* value) {
    if (!Large(value)) {
        return;
    }
    uint8_t& uses = *uses_.GetOrAddDefault(value);
    uses = static_cast<uint8_t>(std::min(uses + 1, 2));
}

void RepeatedConstants::Plan() {
    // The large values that the uses reach, parents before children: the reverse of a
    // depth-first post-order, walked without recursion since values nest as deep as types.
    struct Frame {
        const Value* value;
        uint64_t next_element;
    };
    Vector<const Value*, 16> post_order;
    Vector<Frame, 16> stack;
    Hashset<const Value*, 16> seen;
    for (auto [root, uses] : uses_) {
        if (!seen.Add(root)) {
            continue;
        }
        stack.Push(Frame{root, 0});
        while (!stack.IsEmpty()) {
            const Value* value = stack.Back().value;
            const uint64_t next = stack.Back().next_element++;
            if (next == DistinctElements(value)) {
                post_order.Push(value);
                stack.Pop();
                continue;
            }
            const Value* element = value->Index(next);
            if (element != nullptr && Large(element) && seen.Add(element)) {
                stack.Push(Frame{element, 0});
            }
        }
    }
    // Each value reached is printed in full exactly once, in place or as its declaration, and so
    // is each of its elements in that print, a splat's element as many times as it repeats.
    for (size_t i = post_order.Length(); i > 0; --i) {
        const Value* value = post_order[i - 1];
        const auto* splat = value->As<Splat>();
        for (uint64_t e = 0; e < DistinctElements(value); ++e) {
            const Value* element = value->Index(e);
            if (element == nullptr || !Large(element)) {
                continue;
            }
            uint8_t& uses = *uses_.GetOrAddDefault(element);
            const uint64_t prints = splat != nullptr ? splat->count : 1;
            uses = static_cast<uint8_t>(std::min<uint64_t>(uses + prints, 2));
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
        return false;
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
