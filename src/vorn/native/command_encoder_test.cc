// Tests of command encoders through the C functions on the null backend: top-level commands,
// the encoding context's states, finishing and the errors with their contexts.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/encoder_test_utils.h"

namespace vorn::native {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_utils::EncoderTest;

// Adds nothing to EncoderTest; the alias gives these tests their own suite name. They follow one
// pattern: record on an encoder, finish it, then compare Error() with the exact text. Reading an
// error also takes it away, so two reads in a row can expect a message and then an empty string,
// which stands for no error.
class CommandEncoderTest : public EncoderTest {};

// Zero commands are a valid recording, so the finish and the first submit both pass. The second
// submit of the same handle must fail, and its message names both the command buffer and the
// encoder it came from.
TEST_F(CommandEncoderTest, AnEmptyEncoderFinishesAndSubmits) {
    WGPUCommandEncoder encoder = Encoder("enc");
    WGPUCommandBuffer commands = Finish(encoder, "cb");
    Submit(commands);
    EXPECT_EQ(Error(), "");
    // A command buffer serves one submit.
    Submit(commands);
    EXPECT_EQ(Error(),
              "[CommandBuffer \"cb\" from CommandEncoder \"enc\"] cannot be submitted more than "
              "once.");
}

// The second Finish gets its own message, without the encoder's name, unlike the "is already
// finished" text that late commands get.
TEST_F(CommandEncoderTest, FinishingTwiceFails) {
    WGPUCommandEncoder encoder = Encoder();
    Finish(encoder);
    Finish(encoder);
    EXPECT_EQ(Error(), "Command encoding already finished.");
}

TEST_F(CommandEncoderTest, RecordingAfterFinishingGoesToTheDeviceAtOnce) {
    WGPUCommandEncoder encoder = Encoder("enc");
    Finish(encoder);
    // Reading here proves that the finish itself raised nothing, so the message read next can come
    // from the late marker alone.
    EXPECT_EQ(Error(), "");
    wgpuCommandEncoderInsertDebugMarker(encoder, "late");
    EXPECT_EQ(Error(), "[CommandEncoder \"enc\"] is already finished.");
}

// An open pass locks the encoder, so a top-level command recorded meanwhile is an error. That
// error is stored and surfaces at Finish, which is why the check before the finish expects an
// empty string and the one after it the full text with both labels.
TEST_F(CommandEncoderTest, ThePassLocksItsEncoderUntilItEnds) {
    WGPUCommandEncoder encoder = Encoder("enc");
    WGPUComputePassDescriptor pass_descriptor = {};
    pass_descriptor.label = "pass";
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &pass_descriptor);
    wgpuCommandEncoderInsertDebugMarker(encoder, "while open");
    wgpuComputePassEncoderEnd(pass);
    // Kept until the finish.
    EXPECT_EQ(Error(), "");
    Finish(encoder);
    EXPECT_EQ(Error(),
              "Command cannot be recorded while [CommandEncoder \"enc\"] is locked and "
              "[ComputePassEncoder \"pass\"] is currently open.");
    // The test owns the reference that BeginComputePass returned and gives it back here. Ending a
    // pass does not release it.
    wgpuComputePassEncoderRelease(pass);
}

// With the pass still open, Finish has to report it. The label is missing because the null
// descriptor gives the pass none, so the message holds the bare type name.
TEST_F(CommandEncoderTest, APassMustEndBeforeTheFinish) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    Finish(encoder);
    EXPECT_EQ(Error(), "Command buffer recording ended before [ComputePassEncoder] was ended.");
    wgpuComputePassEncoderRelease(pass);
}

// Dropping the last reference to an open pass must not leave the encoder locked. The release
// closes the pass and stores the same error that a finish with an open pass gives, and Finish then
// reports it.
TEST_F(CommandEncoderTest, ReleasingAnOpenPassEndsItWithAnError) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderRelease(pass);
    // The encoder is current again, so this records.
    wgpuCommandEncoderInsertDebugMarker(encoder, "after");
    Finish(encoder);
    EXPECT_EQ(Error(), "Command buffer recording ended before [ComputePassEncoder] was ended.");
}

// While the encoder is unfinished, misuse of an ended pass is stored with the encoder. The marker
// therefore raises nothing at once, and the message appears at Finish.
TEST_F(CommandEncoderTest, RecordingOnAnEndedPassIsAnErrorOfTheEncoder) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderInsertDebugMarker(pass, "late");
    EXPECT_EQ(Error(), "");
    Finish(encoder);
    EXPECT_EQ(Error(), "Recording in an error [ComputePassEncoder].");
    wgpuComputePassEncoderRelease(pass);
}

// The counterpart of the previous test: once the encoder is finished there is no later Finish to
// carry the error, so the same late marker is reported immediately and with a different text.
TEST_F(CommandEncoderTest, RecordingOnAPassAfterTheFinishGoesToTheDevice) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderEnd(pass);
    Finish(encoder);
    EXPECT_EQ(Error(), "");
    wgpuComputePassEncoderInsertDebugMarker(pass, "late");
    EXPECT_EQ(Error(), "Parent encoder of [ComputePassEncoder] is already finished.");
    wgpuComputePassEncoderRelease(pass);
}

// A second End is reported to the device at once instead of being stored. The finish afterwards
// must succeed, which shows that the double end did not spoil the recording.
TEST_F(CommandEncoderTest, EndingAPassTwiceIsReportedAtOnce) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderEnd(pass);
    EXPECT_EQ(Error(), "[ComputePassEncoder] was already ended.");
    Finish(encoder);
    EXPECT_EQ(Error(), "");
    wgpuComputePassEncoderRelease(pass);
}

TEST_F(CommandEncoderTest, BeginningAPassWhileOneIsOpenGivesAnErrorPass) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder first = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    WGPUComputePassEncoder second = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    // A failed begin still returns a handle, so callers can go on using it without a null check.
    // The assertion stops the test here if that ever changes, before the handle is passed on.
    ASSERT_NE(second, nullptr);
    // The error pass is ended first, while the real one is still open. This must neither close the
    // first pass nor add a report of its own: the finish gives just the lock error from the second
    // begin.
    wgpuComputePassEncoderEnd(second);
    wgpuComputePassEncoderEnd(first);
    Finish(encoder);
    EXPECT_EQ(Error(),
              "Command cannot be recorded while [CommandEncoder] is locked and "
              "[ComputePassEncoder] is currently open.");
    wgpuComputePassEncoderRelease(first);
    wgpuComputePassEncoderRelease(second);
}

// Both errors are stored during recording, but Finish hands out the earlier one. Later errors are
// often consequences of the first, so a change that kept the last one would fail here.
TEST_F(CommandEncoderTest, OnlyTheFirstErrorIsReported) {
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderInjectValidationError(encoder, "first");
    wgpuCommandEncoderInjectValidationError(encoder, "second");
    Finish(encoder);
    EXPECT_EQ(Error(), "first");
}

// The injected text is lost after the finish; the caller gets the usual message for a late command
// in its place.
TEST_F(CommandEncoderTest, AnInjectedErrorAfterTheFinishIsNotReported) {
    WGPUCommandEncoder encoder = Encoder("enc");
    Finish(encoder);
    wgpuCommandEncoderInjectValidationError(encoder, "dropped");
    EXPECT_EQ(Error(), "[CommandEncoder \"enc\"] is already finished.");
}

// Three separate encoders, since a failed recording cannot be reused for the next case. They cover
// a pop with nothing pushed, groups left open at the finish, and one pop too many after a balanced
// pair.
TEST_F(CommandEncoderTest, DebugGroupsBalance) {
    {
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderPopDebugGroup(encoder);
        Finish(encoder);
        EXPECT_EQ(Error(), "PopDebugGroup called when no debug groups are currently pushed.");
    }
    {
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderPushDebugGroup(encoder, "a");
        wgpuCommandEncoderPushDebugGroup(encoder, "b");
        // Three pushes and one pop leave two groups open, hence the "2 time(s)" in the expected
        // message.
        wgpuCommandEncoderPushDebugGroup(encoder, "c");
        wgpuCommandEncoderPopDebugGroup(encoder);
        Finish(encoder);
        EXPECT_EQ(Error(),
                  "PushDebugGroup called 2 time(s) without a corresponding PopDebugGroup prior to "
                  "calling Finish.");
    }
    {
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderPushDebugGroup(encoder, "a");
        wgpuCommandEncoderPopDebugGroup(encoder);
        wgpuCommandEncoderPopDebugGroup(encoder);
        Finish(encoder);
        EXPECT_EQ(Error(), "PopDebugGroup called when no debug groups are currently pushed.");
    }
}

// FullError() returns the message with its contexts, where Error() gives the first line alone.
// That is why the same alignment message ends in a comma both here and in the tables below. The
// range from 2 to 6 fits in the 16 bytes, so the offset's alignment is the one thing wrong. The
// open groups are listed from the innermost outwards.
TEST_F(CommandEncoderTest, AnErrorCarriesTheCallAndTheOpenDebugGroups) {
    WGPUCommandEncoder encoder = Encoder("enc");
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst, "buf");
    wgpuCommandEncoderPushDebugGroup(encoder, "outer");
    wgpuCommandEncoderPushDebugGroup(encoder, "inner");
    wgpuCommandEncoderClearBuffer(encoder, buffer, 2, 4);
    Finish(encoder);
    EXPECT_EQ(FullError(),
              "Offset (2) is not a multiple of 4 bytes,\n"
              " - While encoding [CommandEncoder \"enc\"].ClearBuffer([Buffer \"buf\"], 2, 4).\n"
              "\n"
              "Debug group stack:\n"
              " > \"inner\"\n"
              " > \"outer\"\n");
}

// One row of the table for ClearBufferTest. The buffer is 64 bytes in all rows, and an empty
// expected string means that the clear is valid.
struct ClearCase {
    // Becomes the suffix of the generated test's name, so it must be unique within the table and
    // hold letters, digits or underscores alone.
    const char* name;
    uint64_t offset;
    uint64_t size;
    const char* expected;
};

// Takes the device and helpers from EncoderTest and the row from WithParamInterface, which is what
// lets TEST_P call GetParam().
class ClearBufferTest : public EncoderTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearBufferTest, RangesAndAlignment) {
    const ClearCase& c = GetParam();
    WGPUBuffer buffer = Buffer(64, WGPUBufferUsage_CopyDst);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderClearBuffer(encoder, buffer, c.offset, c.size);
    Finish(encoder);
    EXPECT_EQ(Error(), c.expected);
}

// The rows pin limits and the order of checks. Offset 64 equals the size and is allowed, with
// nothing left to clear; 68 is not. In the row with offset 2 and size 6 both are misaligned and
// the size is reported. NoWrap has size 2^64 - 5: added to 8 it would wrap to 3 and seem to fit.
// That size is no multiple of 4 either, so the range must be checked before the alignment.
INSTANTIATE_TEST_SUITE_P(
    CommandEncoder,
    ClearBufferTest,
    ::testing::Values(
        ClearCase{"WholeFromTheEnd", 64, WGPU_WHOLE_SIZE, ""},
        ClearCase{"WholeFromTheMiddle", 32, WGPU_WHOLE_SIZE, ""},
        ClearCase{"ZeroBytes", 64, 0, ""},
        ClearCase{"OffsetPastTheEnd", 68, WGPU_WHOLE_SIZE,
                  "Buffer offset (68) is larger than the size (64) of [Buffer]."},
        ClearCase{"RangePastTheEnd", 32, 36,
                  "Buffer range (offset: 32, size: 36) doesn't fit in the size (64) of [Buffer]."},
        ClearCase{"SizeNotAMultipleOf4BeforeTheOffset", 2, 6,
                  "Fill size (6) is not a multiple of 4 bytes."},
        ClearCase{"OffsetNotAMultipleOf4", 2, 4, "Offset (2) is not a multiple of 4 bytes,"},
        ClearCase{"NoWrap", 8, std::numeric_limits<uint64_t>::max() - 4,
                  "Buffer range (offset: 8, size: 18446744073709551611) doesn't fit in the size "
                  "(64) of [Buffer]."}),
    [](const auto& info) { return std::string(info.param.name); });

// The range covers the whole buffer and is aligned, so the missing usage is the one thing left to
// report. The contexts run from the inner check out to the call.
TEST_F(CommandEncoderTest, ClearNeedsCopyDst) {
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_Vertex);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderClearBuffer(encoder, buffer, 0, 16);
    Finish(encoder);
    EXPECT_EQ(FullError(),
              "[Buffer] usage (BufferUsage::Vertex) doesn't include BufferUsage::CopyDst.\n"
              " - While validating buffer [Buffer] usage.\n"
              " - While encoding [CommandEncoder].ClearBuffer([Buffer], 0, 16).\n");
}

// One row of the copy table. Offsets and size refer to a 32-byte source and a 64-byte destination.
struct CopyCase {
    const char* name;
    uint64_t source_offset;
    uint64_t destination_offset;
    uint64_t size;
    const char* expected;
};

class CopyBufferToBufferTest : public EncoderTest,
                               public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyBufferToBufferTest, RangesAndAlignment) {
    const CopyCase& c = GetParam();
    // The two buffers differ in size and label so that a message shows which side was checked. A
    // mix-up of source and destination would change the expected text.
    WGPUBuffer source = Buffer(32, WGPUBufferUsage_CopySrc, "src");
    WGPUBuffer destination = Buffer(64, WGPUBufferUsage_CopyDst, "dst");
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, c.source_offset, destination,
                                         c.destination_offset, c.size);
    Finish(encoder);
    EXPECT_EQ(Error(), c.expected);
}

// An empty copy may start exactly at the ends, 32 and 64, but a source offset of 36 fails even
// with size 0. DestinationTooShort needs 40 + 28 = 68 bytes of 64, while 28 fits the source.
// SizeFirst has all three values misaligned and expects the size to be named. NoWrap would wrap to
// 3 if offset and size were added, and again shows that ranges come before alignment.
INSTANTIATE_TEST_SUITE_P(
    CommandEncoder,
    CopyBufferToBufferTest,
    ::testing::Values(
        CopyCase{"Whole", 0, 32, 32, ""},
        CopyCase{"EmptyAtTheEnds", 32, 64, 0, ""},
        CopyCase{"SourcePastItsEnd", 36, 0, 0,
                 "Copy range (offset: 36, size: 0) does not fit in [Buffer \"src\"] size (32)."},
        CopyCase{"DestinationTooShort", 0, 40, 28,
                 "Copy range (offset: 40, size: 28) does not fit in [Buffer \"dst\"] size (64)."},
        CopyCase{"SizeFirst", 2, 6, 2, "Copy size (2) is not a multiple of 4."},
        CopyCase{"Offsets", 4, 6, 4,
                 "Source offset (4) or destination offset (6) is not a multiple of 4 bytes,"},
        CopyCase{"NoWrap", 8, 0, std::numeric_limits<uint64_t>::max() - 4,
                 "Copy range (offset: 8, size: 18446744073709551611) does not fit in [Buffer "
                 "\"src\"] size (32)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandEncoderTest, ABufferCannotBeCopiedOntoItself) {
    WGPUBuffer buffer = Buffer(32, WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, "b");
    WGPUCommandEncoder encoder = Encoder();
    // Offset 64 lies past the end of the 32-byte buffer, so the expected message also fixes the
    // order: the check for the same buffer comes before the range check.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, buffer, 64, buffer, 0, 4);
    Finish(encoder);
    EXPECT_EQ(Error(), "Source and destination are the same buffer ([Buffer \"b\"]).");
}

// The destination has the usage it needs and the source does not. The context line says "source",
// so a caller with two similar buffers can tell which one to correct.
TEST_F(CommandEncoderTest, CopyUsagesNameTheirSide) {
    WGPUBuffer source = Buffer(32, WGPUBufferUsage_CopyDst, "src");
    WGPUBuffer destination = Buffer(32, WGPUBufferUsage_CopyDst, "dst");
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 0, destination, 0, 4);
    Finish(encoder);
    EXPECT_EQ(
        FullError(),
        "[Buffer \"src\"] usage (BufferUsage::CopyDst) doesn't include BufferUsage::CopySrc.\n"
        " - While validating source [Buffer \"src\"] usage.\n"
        " - While encoding [CommandEncoder].CopyBufferToBuffer([Buffer \"src\"], 0, [Buffer "
        "\"dst\"], 0, 4).\n");
}

TEST_F(CommandEncoderTest, AnErrorBufferIsInvalid) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.size = 4;
    // Mapping for both reading and writing is not allowed together, so the creation fails, yet it
    // returns a handle that stands for an invalid buffer.
    descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite;
    WGPUBuffer bad = wgpuDeviceCreateBuffer(device, &descriptor);
    ReleaseLater([bad] { wgpuBufferRelease(bad); });
    // Takes away the error of the failed creation. Otherwise the last check could read it instead
    // of the one from the copy.
    Errors();
    WGPUBuffer good = Buffer(4, WGPUBufferUsage_CopyDst);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderCopyBufferToBuffer(encoder, bad, 0, good, 0, 4);
    Finish(encoder);
    EXPECT_EQ(Error(), "[Invalid Buffer] is invalid.");
}

// Offset 16 with size 0 is a valid write at the very end. In the last row the offset is 2^64 - 4,
// a multiple of 4, so it passes the alignment check that comes first in ValidateWriteBuffer and
// reaches the range check. Adding 8 to it would wrap to 4 and wrongly fit.
TEST_F(CommandEncoderTest, WriteBufferChecksItsRange) {
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst, "b");
    // Eight bytes are enough for the largest size in the table, so no row makes the call read past
    // the array.
    const uint8_t data[8] = {};
    struct Case {
        uint64_t offset;
        uint64_t size;
        const char* expected;
    };
    for (const Case& c : {
             Case{0, 8, ""},
             Case{16, 0, ""},
             Case{2, 8, "BufferOffset (2) is not a multiple of 4."},
             Case{0, 6, "Size (6) is not a multiple of 4."},
             Case{12, 8,
                  "Write range (bufferOffset: 12, size: 8) does not fit in [Buffer \"b\"] size "
                  "(16)."},
             Case{std::numeric_limits<uint64_t>::max() - 3, 8,
                  "Write range (bufferOffset: 18446744073709551612, size: 8) does not fit in "
                  "[Buffer \"b\"] size (16)."},
         }) {
        SCOPED_TRACE(c.offset);
        // A new encoder per row, because an encoder can be finished just once and keeps its first
        // error. The buffer is shared, as no row changes its size or usage.
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderWriteBuffer(encoder, buffer, c.offset, data, c.size);
        Finish(encoder);
        EXPECT_EQ(Error(), c.expected);
    }
}

class TimestampEncoderTest : public EncoderTest {
  protected:
    // Asks for the feature when the fixture is built, since features are fixed once a device
    // exists.
    TimestampEncoderTest() : EncoderTest({WGPUFeatureName_TimestampQuery}) {}
};

// Index 3 is the last valid one of four queries, and 4 is the first to fail. The occlusion row has
// a wrong type and an index out of range; it expects the type error, as ValidateTimestampQuery
// looks at the type first.
TEST_F(TimestampEncoderTest, WriteTimestampChecksTheSet) {
    WGPUQuerySet timestamps = QuerySet(WGPUQueryType_Timestamp, 4, "t");
    WGPUQuerySet occlusion = QuerySet(WGPUQueryType_Occlusion, 4, "o");
    struct Case {
        WGPUQuerySet set;
        uint32_t index;
        const char* expected;
    };
    for (const Case& c : {
             Case{timestamps, 3, ""},
             Case{timestamps, 4,
                  "Query index (4) exceeds the number of queries (4) in [QuerySet \"t\"]."},
             Case{occlusion, 9, "The type of [QuerySet \"o\"] is not QueryType::Timestamp."},
         }) {
        SCOPED_TRACE(c.index);
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderWriteTimestamp(encoder, c.set, c.index);
        Finish(encoder);
        EXPECT_EQ(Error(), c.expected);
    }
}

TEST_F(CommandEncoderTest, TimestampsNeedTheFeature) {
    WGPUQuerySetDescriptor descriptor = {};
    // A timestamp set cannot be created without the feature, so an occlusion set stands in. It
    // reaches the feature check because that check precedes the one for the query type.
    descriptor.type = WGPUQueryType_Occlusion;
    descriptor.count = 1;
    WGPUQuerySet set = wgpuDeviceCreateQuerySet(device, &descriptor);
    ReleaseLater([set] { wgpuQuerySetRelease(set); });
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderWriteTimestamp(encoder, set, 0);
    Finish(encoder);
    EXPECT_EQ(Error(), "Timestamp queries used without the timestamp-query feature enabled.");
}

// A resolved query takes 8 bytes. Three of them need 24, so at offset 256 the 280-byte buffer fits
// exactly and the 279-byte one is a byte short. A first query of 4 is refused even with a count of
// 0, and 2 + 3 = 5 runs past the four queries.
TEST_F(TimestampEncoderTest, ResolveChecksRangesAndAlignment) {
    WGPUQuerySet set = QuerySet(WGPUQueryType_Occlusion, 4, "q");
    WGPUBuffer fits = Buffer(280, WGPUBufferUsage_QueryResolve, "fits");
    WGPUBuffer short_buffer = Buffer(279, WGPUBufferUsage_QueryResolve, "short");
    struct Case {
        uint32_t first;
        uint32_t count;
        WGPUBuffer destination;
        uint64_t offset;
        const char* expected;
    };
    for (const Case& c : {
             Case{1, 3, fits, 256, ""},
             Case{4, 0, fits, 0,
                  "First query (4) exceeds the number of queries (4) in [QuerySet \"q\"]."},
             Case{2, 3, fits, 0,
                  "The query range (firstQuery: 2, queryCount: 3) exceeds the number of queries "
                  "(4) in [QuerySet \"q\"]."},
             Case{
                 0, 1, fits, 128,
                 "The destination buffer [Buffer \"fits\"] offset (128) is not a multiple of 256."},
             Case{1, 3, short_buffer, 256,
                  "The resolved [QuerySet \"q\"] data size (24) would not fit in [Buffer "
                  "\"short\"] with size 279 at the offset 256."},
         }) {
        SCOPED_TRACE(c.first);
        WGPUCommandEncoder encoder = Encoder();
        wgpuCommandEncoderResolveQuerySet(encoder, set, c.first, c.count, c.destination, c.offset);
        Finish(encoder);
        EXPECT_EQ(Error(), c.expected);
    }
}

TEST_F(CommandEncoderTest, AnEncoderForInternalUsagesNeedsTheFeature) {
    WGPUVornEncoderInternalUsageDescriptor internal = {};
    // The type tag is how the implementation recognises a chained struct, so it must match the
    // struct that holds it.
    internal.chain.sType = WGPUSType_VornEncoderInternalUsageDescriptor;
    internal.useInternalUsages = true;
    WGPUCommandEncoderDescriptor descriptor = {};
    descriptor.nextInChain = &internal.chain;
    descriptor.label = "enc";
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &descriptor);
    ReleaseLater([encoder] { wgpuCommandEncoderRelease(encoder); });
    // Creation reports the missing feature at once and still returns an encoder, which the rest of
    // the test can finish.
    EXPECT_EQ(Error(), "FeatureName::VornInternalUsages is not available.");
    // An error encoder finishes with its first error.
    Finish(encoder);
    EXPECT_EQ(Error(), "[Invalid CommandEncoder \"enc\"] is invalid.");
}

// Finish returns a command buffer even when the recording failed. Submitting it is a separate
// error, whose context lists the submitted buffers.
TEST_F(CommandEncoderTest, AnErrorCommandBufferIsInvalidInASubmit) {
    WGPUCommandEncoder encoder = Encoder("enc");
    wgpuCommandEncoderInjectValidationError(encoder, "broken");
    WGPUCommandBuffer commands = Finish(encoder, "cb");
    EXPECT_EQ(Error(), "broken");
    Submit(commands);
    EXPECT_EQ(FullError(),
              "[Invalid CommandBuffer \"cb\" from CommandEncoder \"enc\"] is invalid.\n"
              " - While calling [Queue].Submit([[Invalid CommandBuffer \"cb\" from CommandEncoder "
              "\"enc\"]])\n");
}

TEST_F(CommandEncoderTest, ASubmitChecksTheBuffersTheCommandsUse) {
    WGPUBuffer source = Buffer(16, WGPUBufferUsage_CopySrc, "src");
    WGPUBuffer destination = Buffer(16, WGPUBufferUsage_CopyDst);
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 0, destination, 0, 16);
    WGPUCommandBuffer commands = Finish(encoder);
    // The source is destroyed after the finish, when recording has already been validated. The
    // submit therefore has to look at the state of the buffers again.
    wgpuBufferDestroy(source);
    Submit(commands);
    EXPECT_EQ(Error(), "[Buffer \"src\"] used in submit while destroyed.");
}

// A storage texture reaches a compute pass only through the dispatches that use it; a destroyed
// one is refused at submit all the same.
TEST_F(CommandEncoderTest, ASubmitChecksTheStorageTexturesOfDispatches) {
    WGPUComputePipeline pipeline = ComputePipeline(R"(
@group(0) @binding(0) var image : texture_storage_2d<rgba8unorm, write>;
@compute @workgroup_size(1) fn main() { textureStore(image, vec2i(0), vec4f(1.0)); }
)");
    WGPUTexture texture = Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_StorageBinding, 4,
                                  4, 1, 1, 1, WGPUTextureDimension_2D, "st");
    WGPUBindGroupEntry entry = {};
    entry.binding = 0;
    entry.textureView = View(texture);
    WGPUBindGroupDescriptor group_descriptor = {};
    // The layout is taken from the pipeline, so the group matches the shader's binding 0 and the
    // dispatch is valid.
    group_descriptor.layout = ComputeLayout(pipeline, 0);
    group_descriptor.entryCount = 1;
    group_descriptor.entries = &entry;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device, &group_descriptor);
    ReleaseLater([group] { wgpuBindGroupRelease(group); });
    // Stops here if the setup failed, so that an error from the pipeline, texture or group is not
    // taken for one from the submit.
    ASSERT_EQ(Error(), "");
    // The live case has to run first: destroying the texture is permanent, and both rounds share
    // it through the same bind group.
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed);
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ComputePass(encoder);
        wgpuComputePassEncoderSetPipeline(pass, pipeline);
        wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        WGPUCommandBuffer commands = Finish(encoder);
        ASSERT_EQ(Error(), "");
        // Destroyed after the finish and before the submit, so that the recording is valid in both
        // rounds and the submit alone makes the difference.
        if (destroyed) {
            wgpuTextureDestroy(texture);
        }
        Submit(commands);
        EXPECT_EQ(Error(), destroyed ? "Destroyed texture [Texture \"st\"] used in a submit." : "");
    }
}

}  // namespace
}  // namespace vorn::native
