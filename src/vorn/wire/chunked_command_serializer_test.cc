// Tests of the sending path: one grant per command, pieces for commands above the largest
// grant, and what happens when grants are refused.
#include "vorn/wire/chunked_command_serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire {
namespace {

using testing::CapturingSerializer;
using testing::FakeHandle;
using testing::FakeObjectIds;

// A label command of exactly `size` bytes.
struct LabelCommand {
    explicit LabelCommand(size_t size) : label(size - 24, 'x') {
        cmd.self = FakeHandle<WGPUBuffer>(ObjectType::Buffer, 1);
        cmd.label = label.c_str();
    }
    std::string label;
    BufferSetLabelCmd cmd;
};

// Refuses the grant with the given index (0 for the first).
class RefusingSerializer final : public CommandSerializer {
  public:
    RefusingSerializer(size_t maxAllocationSize, size_t refused)
        : inner_(maxAllocationSize), refused_(refused) {}
    void* GetCmdSpace(size_t size) override {
        if (requests.size() == refused_) {
            requests.push_back(size);
            return nullptr;
        }
        requests.push_back(size);
        return inner_.GetCmdSpace(size);
    }
    bool Flush() override { return true; }
    size_t GetMaximumAllocationSize() const override { return inner_.GetMaximumAllocationSize(); }
    std::vector<size_t> requests;

  private:
    CapturingSerializer inner_;
    size_t refused_;
};

TEST(ChunkedCommandSerializerTest, OneGrantUpToTheLargest) {
    CapturingSerializer transport(1024);
    ChunkedCommandSerializer serializer(&transport);
    LabelCommand command(1024);
    EXPECT_EQ(serializer.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kSent);
    EXPECT_EQ(transport.grants, std::vector<size_t>{1024});
}

TEST(ChunkedCommandSerializerTest, LargerCommandsGoInPieces) {
    CapturingSerializer transport(1024);
    ChunkedCommandSerializer serializer(&transport);
    LabelCommand command(1032);
    EXPECT_EQ(serializer.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kSent);
    EXPECT_EQ(transport.grants, (std::vector<size_t>{1024, 8}));

    // Put together, the pieces are the command as a single grant would carry it.
    CapturingSerializer whole;
    ChunkedCommandSerializer single(&whole);
    EXPECT_EQ(single.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kSent);
    EXPECT_EQ(transport.bytes, whole.bytes);
}

// A refusal after the first piece leaves part of the command in the stream, which the sender
// must know apart from a command of which nothing was sent.
TEST(ChunkedCommandSerializerTest, PiecesStopAtTheFirstRefusal) {
    RefusingSerializer transport(1000000, 1);
    ChunkedCommandSerializer serializer(&transport);
    LabelCommand command(2500000);
    EXPECT_EQ(serializer.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kCut);
    EXPECT_EQ(transport.requests, (std::vector<size_t>{1000000, 1000000}));

    RefusingSerializer refusingFirst(1000000, 0);
    ChunkedCommandSerializer none(&refusingFirst);
    EXPECT_EQ(none.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kDropped);
    EXPECT_EQ(refusingFirst.requests, std::vector<size_t>{1000000});

    RefusingSerializer accepting(1000000, 99);
    ChunkedCommandSerializer all(&accepting);
    EXPECT_EQ(all.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kSent);
    EXPECT_EQ(accepting.requests, (std::vector<size_t>{1000000, 1000000, 500000}));
}

TEST(ChunkedCommandSerializerTest, NoGrantAtAllDropsEverything) {
    CapturingSerializer transport(0);
    ChunkedCommandSerializer serializer(&transport);
    LabelCommand command(24);
    EXPECT_EQ(serializer.SerializeCommand(command.cmd, FakeObjectIds()), SendResult::kDropped);
    EXPECT_TRUE(transport.grants.empty());
}

TEST(ChunkedCommandSerializerTest, AFailedCommandIsReportedOnlyWhenItWasGranted) {
    BufferSetLabelCmd cmd;  // no buffer
    cmd.label = "";
    CapturingSerializer transport(1024);
    ChunkedCommandSerializer serializer(&transport);
    EXPECT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSerializeFailed);
    EXPECT_EQ(transport.serializeErrors, 1);

    // Written whole first, a command above the largest grant asks for nothing when it fails.
    std::string label(2000, 'x');
    cmd.label = label.c_str();
    EXPECT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSerializeFailed);
    EXPECT_EQ(transport.serializeErrors, 1);
    EXPECT_EQ(transport.grants.size(), 1u);
}

TEST(ChunkedCommandSerializerTest, ExtraBlocksAreCountedInTheCommandSize) {
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    BufferUpdateMappedDataCmd cmd;
    cmd.bufferId = 3;
    cmd.writeDataUpdateInfoLength = 5;
    cmd.offset = 8;
    cmd.size = 5;
    const char data[] = "hello";
    EXPECT_EQ(serializer.SerializeCommand(
                  cmd, FakeObjectIds(),
                  CommandExtension{5, [&](char* block) { std::memcpy(block, data, 5); }}),
              SendResult::kSent);
    ASSERT_EQ(transport.bytes.size(), 48u);
    uint64_t commandSize;
    std::memcpy(&commandSize, transport.bytes.data(), 8);
    EXPECT_EQ(commandSize, 48u);
    EXPECT_EQ(std::string(transport.bytes.data() + 40, 5), "hello");
}

}  // namespace
}  // namespace vorn::wire
