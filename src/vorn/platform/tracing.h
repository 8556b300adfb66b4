// Trace events through the platform: category flags, events and the VORN_TRACE macros.

#ifndef SRC_VORN_PLATFORM_TRACING_H_
#define SRC_VORN_PLATFORM_TRACING_H_

#include <cstdint>

#include "vorn/platform/platform.h"

namespace vorn::platform::tracing {

// Trace event phases.
inline constexpr char kPhaseBegin = 'B';
inline constexpr char kPhaseEnd = 'E';
inline constexpr char kPhaseInstant = 'I';

// The argument types: an unsigned number (its value is the number) and a text (its value is the
// text's address).
inline constexpr unsigned char kArgumentTypeUnsigned = 2;
inline constexpr unsigned char kArgumentTypeText = 6;

/// The byte that is non-zero while `category` is traced: the platform's, or a byte that is always
/// 0 when there is no platform or the platform has none. Never null.
const unsigned char* GetTraceCategoryEnabledFlag(Platform* platform, TraceCategory category);

/// Adds an event stamped with the platform's clock. An event is dropped (and 0 returned) when the
/// platform is null or its clock reads 0.
uint64_t AddTraceEvent(Platform* platform,
                       char phase,
                       const unsigned char* category_enabled_flag,
                       const char* name,
                       uint64_t id,
                       int32_t argument_count,
                       const char** argument_names,
                       const unsigned char* argument_types,
                       const uint64_t* argument_values,
                       unsigned char flags);

/// A begin event now and the matching end event when the scope ends, both only while the
/// category is traced. `name` and the argument text must outlive the scope.
class ScopedTraceEvent {
  public:
    ScopedTraceEvent(Platform* platform,
                     const unsigned char* category_enabled_flag,
                     const char* name);
    ScopedTraceEvent(Platform* platform,
                     const unsigned char* category_enabled_flag,
                     const char* name,
                     const char* argument_name,
                     const char* argument_text);
    ScopedTraceEvent(Platform* platform,
                     const unsigned char* category_enabled_flag,
                     const char* name,
                     const char* argument_name,
                     uint64_t argument_value);
    ~ScopedTraceEvent();

    ScopedTraceEvent(const ScopedTraceEvent&) = delete;
    ScopedTraceEvent& operator=(const ScopedTraceEvent&) = delete;

  private:
    Platform* platform_;
    const unsigned char* category_enabled_flag_;
    const char* name_;
};

}  // namespace vorn::platform::tracing

#define VORN_TRACE_CONCAT_INNER(a, b) a##b
#define VORN_TRACE_CONCAT(a, b) VORN_TRACE_CONCAT_INNER(a, b)

// The category flag is asked for once per call site: the platform seen on that first pass decides
// for the rest of the process.
#define VORN_TRACE_CATEGORY_FLAG(PLATFORM, CATEGORY)                        \
    ([](::vorn::platform::Platform* trace_platform) {                       \
        static const unsigned char* const flag =                            \
            ::vorn::platform::tracing::GetTraceCategoryEnabledFlag(         \
                trace_platform, ::vorn::platform::TraceCategory::CATEGORY); \
        return flag;                                                        \
    }(PLATFORM))

/// Traces the rest of the enclosing scope as one event: VORN_TRACE_EVENT0(platform, kGeneral,
/// "Queue::Submit").
#define VORN_TRACE_EVENT0(PLATFORM, CATEGORY, NAME)                                             \
    ::vorn::platform::tracing::ScopedTraceEvent VORN_TRACE_CONCAT(vorn_trace_event_, __LINE__)( \
        PLATFORM, VORN_TRACE_CATEGORY_FLAG(PLATFORM, CATEGORY), NAME)

/// As VORN_TRACE_EVENT0, with one argument on the begin event: a text or an unsigned number.
#define VORN_TRACE_EVENT1(PLATFORM, CATEGORY, NAME, ARGUMENT_NAME, ARGUMENT_VALUE)              \
    ::vorn::platform::tracing::ScopedTraceEvent VORN_TRACE_CONCAT(vorn_trace_event_, __LINE__)( \
        PLATFORM, VORN_TRACE_CATEGORY_FLAG(PLATFORM, CATEGORY), NAME, ARGUMENT_NAME,            \
        ARGUMENT_VALUE)

/// One instant event, while the category is traced.
#define VORN_TRACE_EVENT_INSTANT0(PLATFORM, CATEGORY, NAME)                                      \
    do {                                                                                         \
        const unsigned char* vorn_trace_flag = VORN_TRACE_CATEGORY_FLAG(PLATFORM, CATEGORY);     \
        if (*vorn_trace_flag != 0) {                                                             \
            ::vorn::platform::tracing::AddTraceEvent(                                            \
                PLATFORM, ::vorn::platform::tracing::kPhaseInstant, vorn_trace_flag, NAME, 0, 0, \
                nullptr, nullptr, nullptr, 0);                                                   \
        }                                                                                        \
    } while (0)

#endif  // SRC_VORN_PLATFORM_TRACING_H_
