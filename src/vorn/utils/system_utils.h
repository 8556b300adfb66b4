// The system services the sample programs use: a pause of the calling thread.
#ifndef SRC_VORN_UTILS_SYSTEM_UTILS_H_
#define SRC_VORN_UTILS_SYSTEM_UTILS_H_

#include <cstdint>

namespace vorn::utils {

// Sleeps whole milliseconds: microseconds / 1000, so anything below 1000 does not sleep.
void SleepMicroseconds(uint64_t microseconds);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_SYSTEM_UTILS_H_
