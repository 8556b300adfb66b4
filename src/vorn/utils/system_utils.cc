// The pause of the calling thread, through the POSIX clock interface.
#include "vorn/utils/system_utils.h"

#include <cerrno>
#include <ctime>

namespace vorn::utils {

void SleepMicroseconds(uint64_t microseconds) {
    uint64_t milliseconds = microseconds / 1000;
    if (milliseconds == 0) {
        return;
    }
    timespec remaining = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal cuts the sleep short; the rest is slept.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace vorn::utils
