// Tests of the platform defaults, trace events and histogram timers.

#include "vorn/platform/platform.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/platform/histogram_timer.h"
#include "vorn/platform/tracing.h"

namespace vorn::platform {
namespace {

// Records every event and histogram sample; the clock and the category flags are set by tests.
class RecordingPlatform : public Platform {
  public:
    // Names and texts are copied into strings, so a test can check them after the caller's
    // pointers are gone.
    struct Event {
        char phase;
        std::string name;
        double timestamp;
        int32_t argument_count;
        std::string argument_name;
        std::string argument_text;
    };
    struct Sample {
        std::string name;
        int32_t sample;
        int32_t min;
        int32_t max;
        int32_t bucket_count;
    };

    const unsigned char* CategoryEnabledFlag(TraceCategory category) override {
        if (return_null_flag) {
            return nullptr;
        }
        // The category's value is the index, and the address stays the same for the platform's
        // life, so tests can compare pointers and change a flag after it was handed out.
        return &flags[static_cast<size_t>(category)];
    }

    double MonotonicTime() override {
        if (clock.empty()) {
            return 0.0;
        }
        double now = clock.front();
        // Keeps the last reading in place: a clock of {1.0, 2.0} answers 1.0, 2.0, 2.0 and so on,
        // while an empty one answers 0.0, as the default platform does.
        if (clock.size() > 1) {
            clock.erase(clock.begin());
        }
        return now;
    }

    uint64_t AddEvent(char phase,
                      const unsigned char* category_enabled_flag,
                      const char* name,
                      uint64_t id,
                      double timestamp,
                      int32_t argument_count,
                      const char** argument_names,
                      const unsigned char* argument_types,
                      const uint64_t* argument_values,
                      unsigned char event_flags) override {
        Event event{phase, name, timestamp, argument_count, "", ""};
        // Only a single argument is unpacked; its value carries a text pointer in 64 bits, which
        // is why the type is checked before the cast.
        if (argument_count == 1) {
            event.argument_name = argument_names[0];
            EXPECT_EQ(argument_types[0], tracing::kArgumentTypeText);
            event.argument_text = reinterpret_cast<const char*>(argument_values[0]);
        }
        events.push_back(event);
        // The count after the push is never 0, so a recorded event can be told from a dropped one.
        return events.size();
    }

    void RecordCustomCounts(const char* name,
                            int32_t sample,
                            int32_t min,
                            int32_t max,
                            int32_t bucket_count) override {
        samples.push_back({name, sample, min, max, bucket_count});
    }

    // One byte for each TraceCategory; a new category needs a longer array.
    unsigned char flags[3] = {0, 0, 0};
    bool return_null_flag = false;
    // Successive clock readings; the last one repeats.
    std::vector<double> clock;
    std::vector<Event> events;
    std::vector<Sample> samples;
};

TEST(PlatformTest, DefaultsAreNotAvailable) {
    Platform platform;
    EXPECT_EQ(*platform.CategoryEnabledFlag(TraceCategory::kGeneral), 0);
    EXPECT_EQ(platform.MonotonicTime(), 0.0);
    EXPECT_EQ(platform.GetCachingInterface(), nullptr);
    EXPECT_FALSE(platform.IsFeatureEnabled(PlatformFeature::kVulkanUseKestIR));
    // The null flag and null arrays are fine here because the default hook reads none of its
    // arguments.
    EXPECT_EQ(platform.AddEvent('B', nullptr, "x", 0, 1.0, 0, nullptr, nullptr, nullptr, 0), 0u);
}

TEST(TracingTest, DefaultPlatformDropsEveryEvent) {
    Platform platform;
    const unsigned char* flag =
        tracing::GetTraceCategoryEnabledFlag(&platform, TraceCategory::kGeneral);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 0);
    EXPECT_EQ(tracing::AddTraceEvent(&platform, 'B', flag, "Queue::Submit", 0, 0, nullptr, nullptr,
                                     nullptr, 0),
              0u);
}

TEST(TracingTest, CategoryFlagIsNeverNull) {
    // Without a platform the answer is still a readable zero byte, so callers may dereference it
    // unchecked.
    EXPECT_EQ(*tracing::GetTraceCategoryEnabledFlag(nullptr, TraceCategory::kGeneral), 0);
    RecordingPlatform platform;
    platform.return_null_flag = true;
    const unsigned char* flag =
        tracing::GetTraceCategoryEnabledFlag(&platform, TraceCategory::kValidation);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 0);
}

TEST(TracingTest, EventsCarryThePlatformTimestamp) {
    RecordingPlatform platform;
    platform.flags[1] = 1;
    // A single reading repeats, so the timestamp is 42.5 however often the clock is read.
    platform.clock = {42.5};
    const unsigned char* flag =
        tracing::GetTraceCategoryEnabledFlag(&platform, TraceCategory::kValidation);
    EXPECT_EQ(flag, &platform.flags[1]);
    EXPECT_EQ(
        tracing::AddTraceEvent(&platform, 'I', flag, "Mark", 7, 0, nullptr, nullptr, nullptr, 0),
        1u);
    ASSERT_EQ(platform.events.size(), 1u);
    EXPECT_EQ(platform.events[0].phase, 'I');
    EXPECT_EQ(platform.events[0].name, "Mark");
    EXPECT_EQ(platform.events[0].timestamp, 42.5);
}

TEST(TracingTest, ClockOfZeroDropsEventsEvenWhenTraced) {
    RecordingPlatform platform;
    // The category is traced but the clock is left empty and reads 0.0, so only the clock can be
    // the cause of the drop.
    platform.flags[0] = 1;
    const unsigned char* flag =
        tracing::GetTraceCategoryEnabledFlag(&platform, TraceCategory::kGeneral);
    EXPECT_EQ(
        tracing::AddTraceEvent(&platform, 'B', flag, "Tick", 0, 0, nullptr, nullptr, nullptr, 0),
        0u);
    EXPECT_TRUE(platform.events.empty());
}

TEST(TracingTest, ScopedEventBracketsTheScope) {
    RecordingPlatform platform;
    platform.flags[0] = 1;
    // One reading for the begin event and one for the end event.
    platform.clock = {1.0, 2.0};
    {
        tracing::ScopedTraceEvent event(&platform, &platform.flags[0], "CreateShaderModule",
                                        "label", "my shader");
        // The begin event is recorded by the constructor, before the scope closes; the destructor
        // adds the second.
        ASSERT_EQ(platform.events.size(), 1u);
    }
    ASSERT_EQ(platform.events.size(), 2u);
    EXPECT_EQ(platform.events[0].phase, 'B');
    EXPECT_EQ(platform.events[0].argument_count, 1);
    EXPECT_EQ(platform.events[0].argument_name, "label");
    EXPECT_EQ(platform.events[0].argument_text, "my shader");
    EXPECT_EQ(platform.events[1].phase, 'E');
    EXPECT_EQ(platform.events[1].name, "CreateShaderModule");
    // The argument goes with the begin event only.
    EXPECT_EQ(platform.events[1].argument_count, 0);
    EXPECT_EQ(platform.events[1].timestamp, 2.0);

    // Not traced: nothing at all.
    platform.flags[0] = 0;
    { tracing::ScopedTraceEvent event(&platform, &platform.flags[0], "Quiet"); }
    EXPECT_EQ(platform.events.size(), 2u);
}

// A function of its own, so that both calls in the test below pass through the same two call
// sites. The scoped event ends when the function returns, after the instant event, which gives the
// order B, I, E.
void TracedOperation(Platform* platform) {
    VORN_TRACE_EVENT0(platform, kRecording, "Record");
    VORN_TRACE_EVENT_INSTANT0(platform, kRecording, "Recorded");
}

TEST(TracingTest, CallSiteKeepsTheFlagOfItsFirstPlatform) {
    RecordingPlatform first;
    first.flags[2] = 1;
    first.clock = {5.0};
    TracedOperation(&first);
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_EQ(first.events[0].phase, 'B');
    EXPECT_EQ(first.events[1].phase, 'I');
    EXPECT_EQ(first.events[2].phase, 'E');

    // The call site asks for the flag only once: a later platform's own flags are not read, and
    // the first platform's flag still decides.
    RecordingPlatform second;
    // A clock that is not 0, so that the missing events below can only come from the flag.
    second.clock = {6.0};
    // The call sites still point at this byte, so `first` has to outlive the calls made with
    // `second`.
    first.flags[2] = 0;
    TracedOperation(&second);
    EXPECT_TRUE(second.events.empty());
    first.flags[2] = 1;
    TracedOperation(&second);
    // All of second's own flags are 0, yet its three events arrive: the flag comes from `first`,
    // the events go to the platform that is passed in.
    EXPECT_EQ(second.events.size(), 3u);
}

TEST(HistogramTimerTest, RecordsMicroseconds) {
    RecordingPlatform platform;
    // 0.005 - 0.0025 is exactly the double nearest 2.5 ms.
    platform.clock = {0.0025, 0.005};
    // The constructor takes the first reading as the start, and Record takes the second.
    HistogramTimer timer(&platform);
    timer.Record("Vulkan.CreateComputePipelines.CacheHit");
    ASSERT_EQ(platform.samples.size(), 1u);
    EXPECT_EQ(platform.samples[0].name, "Vulkan.CreateComputePipelines.CacheHit");
    EXPECT_EQ(platform.samples[0].sample, 2500);
    EXPECT_EQ(platform.samples[0].min, 1);
    EXPECT_EQ(platform.samples[0].max, 1000000);
    EXPECT_EQ(platform.samples[0].bucket_count, 50);

    // Only the whole microseconds count: 2^-8 s is 3906.25 us.
    platform.clock = {1.0, 1.0 + 0x1p-8};
    // Takes 1.0 as the new start. Without it the time would still run from 0.0025, and the sample
    // would be far above 3906.
    timer.Reset();
    timer.Record("D3D12.CompileShader");
    ASSERT_EQ(platform.samples.size(), 2u);
    EXPECT_EQ(platform.samples[1].sample, 3906);

    // A null name returns before anything is recorded, even with a valid start.
    timer.Record(nullptr);
    EXPECT_EQ(platform.samples.size(), 2u);
}

TEST(HistogramTimerTest, RecordsNothingWithoutAPlatformOrAClock) {
    HistogramTimer without_platform(nullptr);
    // With no platform there is no clock to read, so the start stays at 0.0.
    without_platform.Reset();
    without_platform.Record("D3D11.CompileShader");

    RecordingPlatform platform;
    // The clock works by the time of Record, but the start was 0.0, which counts as no clock;
    // otherwise this would be a sample of 3,000,000.
    platform.clock = {0.0, 3.0};
    HistogramTimer without_clock(&platform);
    without_clock.Record("D3D11.CompileShader");
    EXPECT_TRUE(platform.samples.empty());
}

TEST(HistogramTimerTest, AClockReadingNaNRecordsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first clock reads NaN only at the end, the second at both ends. A NaN start does not
    // equal 0.0, so it gets past Record's check for a missing clock and is caught in the
    // difference instead.
    for (std::vector<double> clock : {std::vector<double>{1.0, nan}, std::vector<double>{nan}}) {
        // Names the failing clock by its length: 2 for NaN at the end, 1 for NaN throughout.
        SCOPED_TRACE(clock.size());
        RecordingPlatform platform;
        platform.clock = clock;
        HistogramTimer timer(&platform);
        timer.Record("D3D12.CompileShader");
        EXPECT_TRUE(platform.samples.empty());
    }
}

}  // namespace
}  // namespace vorn::platform
