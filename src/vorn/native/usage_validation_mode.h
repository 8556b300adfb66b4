// What the resources of a bind group are checked against (Part 15.221).

#ifndef SRC_VORN_NATIVE_USAGE_VALIDATION_MODE_H_
#define SRC_VORN_NATIVE_USAGE_VALIDATION_MODE_H_

#include <cstdint>

namespace vorn::native {

/// The usage the application declared, or, for bind groups the implementation makes for
/// itself, the usage with the implementation's own bits.
enum class UsageValidationMode : uint32_t {
    Default = 0,
    Internal = 1,
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_USAGE_VALIDATION_MODE_H_
