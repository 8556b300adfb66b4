// AppendFlagNames: the names of set bits joined by "|", with unnamed bits in hexadecimal.

#include "vorn/native/flag_names.h"

#include <cstddef>

namespace vorn::native {

// Clears each named bit from its own copy of the value, so what remains after the loop is just the
// unnamed bits. With names {"A", "B"}, prefix "0x" and value 11, it appends "A|B|0x8".
void AppendFlagNames(absl::FormatSink* sink,
                     uint32_t value,
                     std::span<const char* const> names,
                     const char* unnamed_prefix) {
    bool first = true;
    // Stopping at 32 keeps the shift below defined when more names are passed.
    for (size_t bit = 0; bit < names.size() && bit < 32; ++bit) {
        const uint32_t flag = uint32_t{1} << bit;
        if ((value & flag) == 0) {
            continue;
        }
        if (!first) {
            sink->Append("|");
        }
        sink->Append(names[bit]);
        first = false;
        value &= ~flag;
    }
    if (value != 0 && unnamed_prefix != nullptr) {
        if (!first) {
            sink->Append("|");
        }
        sink->Append(absl::StrFormat("%s%x", unnamed_prefix, value));
    }
}

}  // namespace vorn::native
