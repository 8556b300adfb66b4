// Tests of the in-process transport.
#include "vorn/utils/terrible_command_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vorn::utils {
namespace {

class RecordingHandler final : public wire::CommandHandler {
  public:
    const char* HandleCommands(const char* commands, size_t size) override {
        received.emplace_back(commands, size);
        if (whileHandling) {
            whileHandling();
        }
        return fail ? nullptr : commands;
    }
    std::vector<std::string> received;
    std::function<void()> whileHandling;
    bool fail = false;
};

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
    EXPECT_FALSE(buffer.Flush());
    EXPECT_EQ(buffer.GetGrantedSize(), 0u);
}

TEST(TerribleCommandBufferTest, AFullBufferFlushesBeforeItGrants) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize + 1), nullptr);
    ASSERT_NE(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize - 8), nullptr);
    ASSERT_NE(buffer.GetCmdSpace(16), nullptr);
    EXPECT_EQ(handler.received.size(), 1u);
    EXPECT_EQ(buffer.GetGrantedSize(), 16u);

    // When that flush fails, nothing is granted.
    handler.fail = true;
    EXPECT_EQ(buffer.GetCmdSpace(TerribleCommandBuffer::kMaxAllocationSize), nullptr);
}

TEST(TerribleCommandBufferTest, AFailedCommandLeavesNothing) {
    RecordingHandler handler;
    TerribleCommandBuffer buffer(&handler);
    Put(&buffer, "kept----");
    ASSERT_NE(buffer.GetCmdSpace(24), nullptr);
    buffer.OnSerializeError();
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
    EXPECT_TRUE(buffer.Flush());
    EXPECT_TRUE(buffer.Flush());
    EXPECT_EQ(handler.received, (std::vector<std::string>{"first---", "later---"}));
}

}  // namespace
}  // namespace vorn::utils
