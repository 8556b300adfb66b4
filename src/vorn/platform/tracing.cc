// Trace category flags, trace events on the platform's clock and ScopedTraceEvent.

#include "vorn/platform/tracing.h"

namespace vorn::platform::tracing {
namespace {

// Routes trace events to the platform's AddEvent, gated by a byte that tells whether a category is
// traced. GetTraceCategoryEnabledFlag supplies a pointer to that byte, and a ScopedTraceEvent
// keeps the pointer and reads through it once at construction and once at destruction.
// AddTraceEvent adds the timestamp but does not look at the byte, so its callers check it first.
// The constant below stands in when the platform offers no byte, so readers can dereference
// without a null check.
const unsigned char kTraceCategoryDisabled = 0;

}  // namespace

const unsigned char* GetTraceCategoryEnabledFlag(Platform* platform, TraceCategory category) {
    if (platform == nullptr) {
        return &kTraceCategoryDisabled;
    }
    const unsigned char* flag = platform->CategoryEnabledFlag(category);
    // The constant has static storage, so its address stays valid even where
    // VORN_TRACE_CATEGORY_FLAG keeps the pointer in a static.
    return flag != nullptr ? flag : &kTraceCategoryDisabled;
}

uint64_t AddTraceEvent(Platform* platform,
                       char phase,
                       const unsigned char* category_enabled_flag,
                       const char* name,
                       uint64_t id,
                       int32_t argument_count,
                       const char** argument_names,
                       const unsigned char* argument_types,
                       const uint64_t* argument_values,
                       unsigned char flags) {
    if (platform == nullptr) {
        return 0;
    }
    double timestamp = platform->MonotonicTime();
    // A reading of exactly 0.0 means there is no usable time; TraceRecordingPlatform's 1.0 passes.
    if (timestamp == 0.0) {
        return 0;
    }
    return platform->AddEvent(phase, category_enabled_flag, name, id, timestamp, argument_count,
                              argument_names, argument_types, argument_values, flags);
}

ScopedTraceEvent::ScopedTraceEvent(Platform* platform,
                                   const unsigned char* category_enabled_flag,
                                   const char* name)
    : platform_(platform), category_enabled_flag_(category_enabled_flag), name_(name) {
    // The pointer is dereferenced unchecked, so it must not be null; a null platform is tolerated,
    // because AddTraceEvent returns 0 for it.
    if (*category_enabled_flag_ != 0) {
        AddTraceEvent(platform_, kPhaseBegin, category_enabled_flag_, name_, 0, 0, nullptr, nullptr,
                      nullptr, 0);
    }
}

ScopedTraceEvent::ScopedTraceEvent(Platform* platform,
                                   const unsigned char* category_enabled_flag,
                                   const char* name,
                                   const char* argument_name,
                                   const char* argument_text)
    : platform_(platform), category_enabled_flag_(category_enabled_flag), name_(name) {
    if (*category_enabled_flag_ != 0) {
        // The three arrays live only until this block ends, so AddEvent has to use or copy them
        // before it returns.
        const char* names[] = {argument_name};
        const unsigned char types[] = {kArgumentTypeText};
        // The text travels as its address in a 64-bit slot, and kArgumentTypeText tells the
        // receiver to cast it back.
        const uint64_t values[] = {reinterpret_cast<uintptr_t>(argument_text)};
        AddTraceEvent(platform_, kPhaseBegin, category_enabled_flag_, name_, 0, 1, names, types,
                      values, 0);
    }
}

ScopedTraceEvent::ScopedTraceEvent(Platform* platform,
                                   const unsigned char* category_enabled_flag,
                                   const char* name,
                                   const char* argument_name,
                                   uint64_t argument_value)
    : platform_(platform), category_enabled_flag_(category_enabled_flag), name_(name) {
    if (*category_enabled_flag_ != 0) {
        const char* names[] = {argument_name};
        const unsigned char types[] = {kArgumentTypeUnsigned};
        // The number itself fills the slot: 3 under the name "serial" is recorded by
        // TraceRecordingPlatform as " serial=3".
        const uint64_t values[] = {argument_value};
        AddTraceEvent(platform_, kPhaseBegin, category_enabled_flag_, name_, 0, 1, names, types,
                      values, 0);
    }
}

ScopedTraceEvent::~ScopedTraceEvent() {
    // The byte is read afresh, so the end event follows the tracing state at this moment, not the
    // one the constructor saw.
    if (*category_enabled_flag_ != 0) {
        AddTraceEvent(platform_, kPhaseEnd, category_enabled_flag_, name_, 0, 0, nullptr, nullptr,
                      nullptr, 0);
    }
}

}  // namespace vorn::platform::tracing
