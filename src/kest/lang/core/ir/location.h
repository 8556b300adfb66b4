// ir::Location and ir::Interpolation: the user-defined IO location of a parameter or return value.

#ifndef SRC_KEST_LANG_CORE_IR_LOCATION_H_
#define SRC_KEST_LANG_CORE_IR_LOCATION_H_

#include <cstdint>
#include <optional>

#include "kest/lang/core/interpolation.h"

namespace kest::core::ir {

/// How an inter-stage value is interpolated.
struct Interpolation {
    core::InterpolationType type = core::InterpolationType::kUndefined;
    core::InterpolationSampling sampling = core::InterpolationSampling::kUndefined;

    bool operator==(const Interpolation&) const = default;
};

/// A user-defined IO location, with its interpolation when one is given.
struct Location {
    uint32_t value = 0;
    std::optional<Interpolation> interpolation;

    bool operator==(const Location&) const = default;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LOCATION_H_
