// GenerationID::New, the thread-safe source of program generations, and the report of a failed
// generation check.

#include "kest/utils/symbol/generation_id.h"

#include <atomic>

#include "kest/utils/ice/ice.h"

namespace kest {

GenerationID GenerationID::New() {
    static std::atomic<uint32_t> next{1};
    return GenerationID{next.fetch_add(1, std::memory_order_relaxed)};
}

namespace generation_detail {

void ReportGenerationMismatch(const char* message, const char* file, size_t line) {
    InternalCompilerError(file, line) << message;
}

}  // namespace generation_detail

}  // namespace kest
