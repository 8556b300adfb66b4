// The default Platform hooks: no tracing, no clock, no histograms, no cache, the default pool.

#include "vorn/platform/platform.h"

#include "vorn/platform/worker_thread.h"

namespace vorn::platform {
namespace {

// Gives each hook an answer that means "nothing here", so that callers need no special case for a
// platform that overrides nothing. The category flag is a readable zero byte, the clock stands at
// 0, events and samples are dropped, and there is no cache. The worker pool is the exception: it
// is a real one, since background tasks still have to run somewhere.
const unsigned char kTraceCategoryDisabled = 0;

}  // namespace

CachingInterface::~CachingInterface() = default;

Platform::Platform() = default;

Platform::~Platform() = default;

const unsigned char* Platform::CategoryEnabledFlag(TraceCategory category) {
    // The byte is shared by all categories and lives as long as the program, so a call site may
    // keep the pointer.
    return &kTraceCategoryDisabled;
}

double Platform::MonotonicTime() {
    // HistogramTimer takes a start of 0 as no clock and records nothing.
    return 0.0;
}

uint64_t Platform::AddEvent(char phase,
                            const unsigned char* category_enabled_flag,
                            const char* name,
                            uint64_t id,
                            double timestamp,
                            int32_t argument_count,
                            const char** argument_names,
                            const unsigned char* argument_types,
                            const uint64_t* argument_values,
                            unsigned char flags) {
    return 0;
}

void Platform::HistogramHook1(const char* name,
                              int32_t sample,
                              int32_t min,
                              int32_t max,
                              int32_t bucket_count) {}

void Platform::RecordCustomCounts(const char* name,
                                  int32_t sample,
                                  int32_t min,
                                  int32_t max,
                                  int32_t bucket_count) {}

void Platform::HistogramHook3(const char* name, int32_t sample, int32_t boundary) {}

void Platform::HistogramHook4(const char* name, int32_t sample) {}

void Platform::HistogramHook5(const char* name, bool sample) {}

CachingInterface* Platform::GetCachingInterface() {
    return nullptr;
}

std::unique_ptr<WorkerTaskPool> Platform::CreateWorkerTaskPool() {
    // Needs the full pool type from worker_thread.h; platform.h only declares WorkerTaskPool.
    return std::make_unique<AsyncWorkerThreadPool>();
}

bool Platform::IsFeatureEnabled(PlatformFeature feature) {
    return false;
}

}  // namespace vorn::platform
