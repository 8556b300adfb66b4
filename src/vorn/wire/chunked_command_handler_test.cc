// Tests of the receiving loop and of putting together commands that arrive in pieces.
#include "vorn/wire/chunked_command_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_deserialize_allocator.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire {
namespace {

using testing::CapturingSerializer;
using testing::FakeHandle;
using testing::FakeObjectIds;

// Receives label commands and keeps their labels.
class LabelReceiver final : public ChunkedCommandHandler {
  public:
    std::vector<std::string> labels;
    // The label after which the receiving loop is stopped.
    std::string stopAt = "\n";

  protected:
    const char* HandleCommandsImpl(const char* commands, size_t size) override {
        return ReceiveCommands(commands, size, [&](uint32_t id, DeserializeBuffer* buffer) {
            if (id != static_cast<uint32_t>(ClientCommandId::BufferSetLabel)) {
                return false;
            }
            BufferSetLabelCmd cmd;
            if (cmd.Deserialize(buffer, &allocator_, ids_) != WireResult::Success) {
                return false;
            }
            labels.push_back(cmd.label);
            allocator_.Reset();
            if (labels.back() == stopAt) {
                StopReceiving();
            }
            return true;
        });
    }

  private:
    WireDeserializeAllocator allocator_;
    FakeObjectIds ids_;
};

std::vector<char> LabelBytes(const std::vector<std::string>& labels) {
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    for (const std::string& label : labels) {
        BufferSetLabelCmd cmd;
        cmd.self = FakeHandle<WGPUBuffer>(ObjectType::Buffer, 1);
        cmd.label = label.c_str();
        EXPECT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSent);
    }
    return transport.bytes;
}

TEST(ChunkedCommandHandlerTest, RangesOfWholeCommands) {
    std::vector<char> bytes = LabelBytes({"first", "second"});
    LabelReceiver receiver;
    EXPECT_NE(receiver.HandleCommands(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(receiver.labels, (std::vector<std::string>{"first", "second"}));

    // An empty range succeeds, also without bytes at all.
    EXPECT_NE(receiver.HandleCommands(bytes.data(), 0), nullptr);
    EXPECT_NE(receiver.HandleCommands(nullptr, 0), nullptr);
}

// A loop stopped after a command reads nothing more of its range, a command being put together
// included, and reports success for what it carried out; the next range is read again.
TEST(ChunkedCommandHandlerTest, AStoppedLoopReadsNothingMore) {
    std::vector<char> bytes = LabelBytes({"first", "second", "third"});
    std::vector<char> whole = LabelBytes({"first", "second"});
    LabelReceiver receiver;
    receiver.stopAt = "first";
    // The third command's head announces more bytes than the range holds.
    EXPECT_NE(receiver.HandleCommands(bytes.data(), bytes.size() - 8), nullptr);
    EXPECT_EQ(receiver.labels, std::vector<std::string>{"first"});
    EXPECT_FALSE(receiver.IsPuttingTogether());
    EXPECT_NE(receiver.HandleCommands(whole.data(), whole.size()), nullptr);
    EXPECT_EQ(receiver.labels, (std::vector<std::string>{"first", "first"}));
    // Unstopped, a loop reads its whole range.
    receiver.stopAt = "\n";
    EXPECT_NE(receiver.HandleCommands(whole.data(), whole.size()), nullptr);
    EXPECT_EQ(receiver.labels.size(), 4u);
}

TEST(ChunkedCommandHandlerTest, AHeadCutShortFails) {
    std::vector<char> bytes = LabelBytes({"first"});
    for (size_t extra = 1; extra < kCmdHeaderSize; ++extra) {
        SCOPED_TRACE(extra);
        std::vector<char> range = bytes;
        range.resize(bytes.size() + extra, '\0');
        LabelReceiver receiver;
        EXPECT_EQ(receiver.HandleCommands(range.data(), range.size()), nullptr);
        // The whole command before them was carried out.
        EXPECT_EQ(receiver.labels.size(), 1u);
    }
}

// Delivered one grant at a time, as a sender whose largest grant is `maxAllocationSize` makes
// them: whole commands, and the pieces of longer ones.
TEST(ChunkedCommandHandlerTest, APieceAtATime) {
    const std::vector<std::string> labels = {std::string(100, 'a'), "b", std::string(300, 'c')};
    for (size_t maxAllocationSize : {32, 40, 64, 200}) {
        SCOPED_TRACE(maxAllocationSize);
        CapturingSerializer transport(maxAllocationSize);
        ChunkedCommandSerializer serializer(&transport);
        for (const std::string& label : labels) {
            BufferSetLabelCmd cmd;
            cmd.self = FakeHandle<WGPUBuffer>(ObjectType::Buffer, 1);
            cmd.label = label.c_str();
            ASSERT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSent);
        }
        LabelReceiver receiver;
        size_t at = 0;
        for (size_t grant : transport.grants) {
            ASSERT_NE(receiver.HandleCommands(transport.bytes.data() + at, grant), nullptr);
            at += grant;
        }
        EXPECT_FALSE(receiver.IsPuttingTogether());
        EXPECT_EQ(receiver.labels, labels);
    }
}

TEST(ChunkedCommandHandlerTest, TheRestOfARangeFollowsAPutTogetherCommand) {
    std::vector<char> bytes = LabelBytes({std::string(64, 'a'), "b"});
    LabelReceiver receiver;
    ASSERT_NE(receiver.HandleCommands(bytes.data(), 40), nullptr);
    EXPECT_TRUE(receiver.labels.empty());
    ASSERT_NE(receiver.HandleCommands(bytes.data() + 40, bytes.size() - 40), nullptr);
    EXPECT_EQ(receiver.labels, (std::vector<std::string>{std::string(64, 'a'), "b"}));
}

TEST(ChunkedCommandHandlerTest, AHeadIsNotTrustedWithAnAllocation) {
    std::vector<char> bytes = LabelBytes({"label"});
    for (uint64_t announced : {uint64_t{1} << 40, uint64_t{1} << 63, ~uint64_t{0}}) {
        SCOPED_TRACE(announced);
        std::memcpy(bytes.data(), &announced, 8);
        LabelReceiver receiver;
        EXPECT_EQ(receiver.HandleCommands(bytes.data(), bytes.size()), nullptr);
        EXPECT_FALSE(receiver.IsPuttingTogether());
    }

    LabelReceiver small;
    small.SetMaxCommandSize(64);
    std::vector<char> large = LabelBytes({std::string(100, 'a')});
    EXPECT_EQ(small.HandleCommands(large.data(), 40), nullptr);
}

TEST(ChunkedCommandHandlerTest, AnUnknownCommandStopsTheRange) {
    std::vector<char> bytes = LabelBytes({"first", "second"});
    uint32_t unknown = 200;
    std::memcpy(bytes.data() + 32 + 8, &unknown, 4);
    LabelReceiver receiver;
    EXPECT_EQ(receiver.HandleCommands(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(receiver.labels, std::vector<std::string>{"first"});
}

TEST(ChunkedCommandHandlerTest, TheNextCommandStartsWhereTheRecordEnded) {
    // A head that announces less than its record is decoded by its record alone.
    std::vector<char> bytes = LabelBytes({"first", "second"});
    uint64_t tooSmall = 16;
    std::memcpy(bytes.data(), &tooSmall, 8);
    LabelReceiver receiver;
    EXPECT_NE(receiver.HandleCommands(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(receiver.labels, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace vorn::wire
