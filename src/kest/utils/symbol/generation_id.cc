// GenerationID::New: process-wide, thread-safe allocation of program generations.

#include "kest/utils/symbol/generation_id.h"

#include <atomic>

#include "kest/utils/ice/ice.h"

namespace kest {

GenerationID GenerationID::New() {
    static std::atomic<uint32_t> next{1};
    return GenerationID{next.fetch_add(1, std::memory_order_relaxed)};
}

void AssertGenerationIDsEqual(GenerationID a,
                              GenerationID b,
                              bool if_valid,
                              const char* message,
                              const char* file,
                              size_t line) {
    if (a == b) {
        return;
    }
    if (if_valid && (!a || !b)) {
        return;
    }
    InternalCompilerError(file, line) << message;
}

}  // namespace kest
