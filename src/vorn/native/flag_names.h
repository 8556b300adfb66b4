// AppendFlagNames: how messages print a set of flags.

#ifndef SRC_VORN_NATIVE_FLAG_NAMES_H_
#define SRC_VORN_NATIVE_FLAG_NAMES_H_

#include <cstdint>
#include <span>

#include "absl/strings/str_format.h"

namespace vorn::native {

// Appends the names of the bits set in `value`, bit i named `names[i]`, joined by "|" in rising
// bit order. The bits that no name covers follow as one lowercase hexadecimal number after
// `unnamed_prefix`, or are left out when `unnamed_prefix` is null. Appends nothing for 0: what a
// flag set without flags prints is each caller's own.
void AppendFlagNames(absl::FormatSink* sink,
                     uint32_t value,
                     std::span<const char* const> names,
                     const char* unnamed_prefix);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FLAG_NAMES_H_
