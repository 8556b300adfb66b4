// Tests of the in-process transport.
#include "vorn/utils/terrible_command_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vorn::utils {
namespace {

// Checks TerribleCommandBuffer against a handler that stores each delivery as its own string, so a
// test sees both the bytes and how many flushes arrived. Tests grant space through Put or
// GetCmdSpace, flush directly or by asking for more than fits, then compare the received list and
// GetGrantedSize. Setting fail turns a delivery into a failed one after it was recorded, and
// whileHandling runs code in the middle of a flush to test re-entry.
class RecordingHandler final : public wire::CommandHandler {
  public:
    const char* HandleCommands(const char* commands, size_t size) override {
        received.emplace_back(commands, size);
        // Runs after the bytes were copied into received, so what the hook grants cannot alter
        // this record.
        if (whileHandling) {
            whileHandling();
        }
        // Flush only tests this pointer against null, so returning the start of the commands is
        // enough to report success.
        return fail ? nullptr : commands;
    }
    std::vector<std::string> received;
    std::function<void()> whileHandling;
    bool fail = false;
};

// A failed ASSERT_NE returns from this helper before the copy, but the calling test carries on.
void Put(TerribleCommandBuffer* buffer, const std::string& bytes) {
    void* space = buffer->GetCmdSpace(bytes.size());
    ASSERT_NE(space, nullptr);
    std::memcpy(space, bytes.data(), bytes.size());
}

TEST(TerribleCommandBufferTest, FlushDeliversEverythingGranted) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    Put(&buffer, "12345678");
    Put(&buffer, "abcdefgh");
    EXPECT_TRUE(buffer.Flush());
    EXPECT_EQ(handler.received, std::vector<std::string>{"12345678abcdefgh"});
    EXPECT_EQ(buffer.GetGrantedSize(), 0u);

    handler.fail = true;
    Put(&buffer, "x");
    // The handler saw the byte and reported failure; the buffer still drops it, so the granted
    // size goes from 1 back to 0.
    EXPECT_FALSE(buffer.Flush());
    EXPECT_EQ(buffer.GetGrantedSize(), 0u);
}

TEST(TerribleCommandBufferTest, AFullBufferFlushesBeforeItGrants) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize + 1), nullptr);
    ASSERT_NE(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize - 8), nullptr);
    // Only 8 bytes are free after the grant of 999992, so 16 forces a flush and then starts from
    // an empty buffer.
    ASSERT_NE(buffer.GetCmdSpace(16), nullptr);
    EXPECT_EQ(handler.received.size(), 1u);
    EXPECT_EQ(buffer.GetGrantedSize(), 16u);

    // When that flush fails, nothing is granted.
    handler.fail = true;
    // The 16 bytes still held leave 999984 free, so a full-size request has to flush first.
    EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize), nullptr);
}

TEST(TerribleCommandBufferTest, AFailedCommandLeavesNothing) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    Put(&buffer, "kept----");
    ASSERT_NE(buffer.GetCmdSpace(24), nullptr);
    buffer.OnSerializeError();
    // The grants reached 8 + 24 = 32 bytes, and the withdrawal goes back to 8, where the last
    // grant began.
    EXPECT_EQ(buffer.GetGrantedSize(), 8u);
    // Only the last grant is withdrawn, once.
    buffer.OnSerializeError();
    EXPECT_EQ(buffer.GetGrantedSize(), 8u);
    EXPECT_TRUE(buffer.Flush());
    EXPECT_EQ(handler.received, std::vector<std::string>{"kept----"});
}

TEST(TerribleCommandBufferTest, GrantsMadeWhileHandlingWaitForTheNextFlush) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    handler.whileHandling = [&] {
        handler.whileHandling = nullptr;
        Put(&buffer, "later---");
        // A flush from inside the handler is refused rather than delivering bytes twice.
        EXPECT_FALSE(buffer.Flush());
        // A grant that does not fit while the handler runs is refused too.
        EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize), nullptr);
    };
    Put(&buffer, "first---");
    // Delivers just the 8 bytes granted before the handler ran; the 8 granted during it move to
    // the front, and the second flush delivers them.
    EXPECT_TRUE(buffer.Flush());
    EXPECT_TRUE(buffer.Flush());
    EXPECT_EQ(handler.received, (std::vector<std::string>{"first---", "later---"}));
}

TEST(TerribleCommandBufferTest, AWholeBufferFitsAndOneByteMoreIsRefused) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    EXPECT_EQ(buffer.GetCmdSpace(1000001), nullptr);
    EXPECT_EQ(buffer.GetGrantedSize(), 0u);
    // A request of exactly the free space is not greater than it, so it is granted without a
    // flush.
    EXPECT_NE(buffer.GetCmdSpace(1000000), nullptr);
    EXPECT_TRUE(handler.received.empty());
    EXPECT_EQ(buffer.GetMaximumAllocationSize(), 1000000u);
}

TEST(TerribleCommandBufferTest, ARequestThatDoesNotFitFlushesAndStartsAtTheFront) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    char* first = static_cast<char*>(buffer.GetCmdSpace(600000));
    ASSERT_NE(first, nullptr);
    std::memset(first, 'a', 600000);
    char* second = static_cast<char*>(buffer.GetCmdSpace(500000));
    // After 600000 bytes 400000 are free, so the request for 500000 flushes, resets the granted
    // size to 0 and gets the same address again.
    EXPECT_EQ(second, first);
    ASSERT_EQ(handler.received.size(), 1u);
    EXPECT_EQ(handler.received[0], std::string(600000, 'a'));
    EXPECT_EQ(buffer.GetGrantedSize(), 500000u);
}

TEST(TerribleCommandBufferTest, AnEmptyFlushStillReachesTheHandler) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    EXPECT_TRUE(buffer.Flush());
    // One empty string, not an empty list: the handler is called even with size 0.
    EXPECT_EQ(handler.received, std::vector<std::string>{""});
}

TEST(TerribleCommandBufferTest, AfterAFailedFlushTheNextRequestStartsAtTheFront) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    char* first = static_cast<char*>(buffer.GetCmdSpace(64));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(buffer.FlushFailed());
    handler.fail = true;
    EXPECT_FALSE(buffer.Flush());
    handler.fail = false;
    EXPECT_EQ(buffer.GetCmdSpace(8), first);
    EXPECT_EQ(buffer.GetGrantedSize(), 8u);
    // What the failed flush carried is lost for good, which the sender can ask after.
    EXPECT_TRUE(buffer.Flush());
    // A later success does not clear the flag, because Flush only ever adds failures to it.
    EXPECT_TRUE(buffer.FlushFailed());
}

TEST(TerribleCommandBufferTest, WithoutAHandlerFlushesFailAndKeepTheBytes) {
    TerribleCommandBuffer buffer;
    Put(&buffer, "waiting-");
    // With no handler, Flush returns before it touches the granted size or the failure flag.
    EXPECT_FALSE(buffer.Flush());
    EXPECT_EQ(buffer.GetGrantedSize(), 8u);
    // A request that needs a flush is refused rather than overwriting what waits.
    EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize), nullptr);

    RecordingHandler handler;
    buffer.AttachHandler(&handler);
    EXPECT_TRUE(buffer.Flush());
    EXPECT_EQ(handler.received, std::vector<std::string>{"waiting-"});
    // Nothing was lost.
    EXPECT_FALSE(buffer.FlushFailed());
}

}  // namespace
}  // namespace vorn::utils
