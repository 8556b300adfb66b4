// Platform: the embedder's hooks into the runtime, with trace categories and features.

#ifndef SRC_VORN_PLATFORM_PLATFORM_H_
#define SRC_VORN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorn::platform {

class WorkerTaskPool;

/// A persistent blob cache that the embedder offers to the runtime.
class CachingInterface {
  public:
    virtual ~CachingInterface();

    /// The size of the value stored under the key, 0 when there is none. When `value` is not
    /// null, up to `value_size` bytes of the stored value are copied into it.
    virtual size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size) = 0;

    virtual void StoreData(const void* key,
                           size_t key_size,
                           const void* value,
                           size_t value_size) = 0;
};

/// Trace categories of the runtime's trace events.
enum class TraceCategory : uint32_t {
    kGeneral = 0,
    kValidation = 1,
    kRecording = 2,
};

/// Switches an embedder can turn on for the runtime.
enum class PlatformFeature : int32_t {
    /// The Vulkan backend's default for compiling shaders through the compiler's IR.
    kVulkanUseKestIR = 1,
};

/// The embedder's hooks into the runtime. Every hook defaults to "not available", so the runtime
/// works unchanged without an embedder. Hooks may be called from any thread that runs device
/// work, worker threads included.
class Platform {
  public:
    Platform();
    virtual ~Platform();

    /// A byte that is non-zero while `category` is being traced.
    virtual const unsigned char* CategoryEnabledFlag(TraceCategory category);

    /// Seconds on a monotonic clock; 0 means that there is no clock and drops trace events.
    virtual double MonotonicTime();

    virtual uint64_t AddEvent(char phase,
                              const unsigned char* category_enabled_flag,
                              const char* name,
                              uint64_t id,
                              double timestamp,
                              int32_t argument_count,
                              const char** argument_names,
                              const unsigned char* argument_types,
                              const uint64_t* argument_values,
                              unsigned char flags);

    // Histogram hooks the runtime does not call; kept for embedders that record other shapes.
    virtual void HistogramHook1(const char* name,
                                int32_t sample,
                                int32_t min,
                                int32_t max,
                                int32_t bucket_count);

    /// Records `sample` in a histogram of `bucket_count` buckets between `min` and `max`.
    virtual void RecordCustomCounts(const char* name,
                                    int32_t sample,
                                    int32_t min,
                                    int32_t max,
                                    int32_t bucket_count);

    virtual void HistogramHook3(const char* name, int32_t sample, int32_t boundary);
    virtual void HistogramHook4(const char* name, int32_t sample);
    virtual void HistogramHook5(const char* name, bool sample);

    /// The embedder's blob cache, or null (the default) for none. Not owned by the caller.
    virtual CachingInterface* GetCachingInterface();

    /// A new pool for background tasks; the default starts one thread per task.
    virtual std::unique_ptr<WorkerTaskPool> CreateWorkerTaskPool();

    virtual bool IsFeatureEnabled(PlatformFeature feature);
};

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_PLATFORM_H_
