// Tests of the wire server against a mocked procedure table: its object tables, the handling of
// every shape of command, the replies it sends, buffers and mapping, and its refusal of streams
// that do not follow the wire's rules.
#include "vorn/wire/server/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_mock_procs_autogen.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire::server {
namespace {

using ::testing::_;
using testing::CapturingSerializer;
using ::testing::DoAll;
using testing::FakeHandle;
using testing::FakeObjectIds;
using ::testing::InSequence;
using ::testing::Invoke;
using testing::MockProcTable;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

// Makes distinct, recognisable handles out of small numbers: Native(3) is 0x10000 + 3 * 16 =
// 0x10030. They point to no object and serve only to be compared by the mock and the assertions.
// Even Native(0) differs from null.
template <typename Handle>
Handle Native(uintptr_t value) {
    return reinterpret_cast<Handle>(0x10000 + value * 16);
}

// Client objects as the commands name them.
template <typename Handle>
Handle Client(ObjectType type, ObjectId id) {
    return FakeHandle<Handle>(type, id);
}

// Drives a server entirely through bytes. Commands go in through Add and Flush, native calls land
// in procs_, and answers collect in replies_, where Replies decodes them. Because the mock is
// strict, an unexpected procedure call fails the test, so a refused command needs no separate
// check that it went no further.
class ServerTest : public ::testing::Test {
  protected:
    ServerTest() { server_ = std::make_unique<Server>(procs_.GetProcs(), &replies_, nullptr); }

    ~ServerTest() override {
        // Whatever is left is released at destruction; those calls are not what a test checks.
        ::testing::Mock::VerifyAndClearExpectations(&procs_);
        // The order matters: the test's own expectations are settled first, then the teardown
        // calls are admitted, and only then does the server go. A test that has already reset
        // server_ passes through here too, since resetting a null pointer does nothing.
        testing::AllowTeardown(procs_);
        server_.reset();
    }

    // Serialises commands as a client would, naming objects by their fake client handles.
    template <typename Cmd>
    void Add(const Cmd& cmd) {
        // The serializer lives for one command, but its bytes are appended to commands_. Several
        // Adds before a Flush therefore reach the server as one range.
        ChunkedCommandSerializer serializer(&commands_);
        ASSERT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSent);
    }
    template <typename Cmd, typename... Writers>
    void Add(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        ChunkedCommandSerializer serializer(&commands_);
        ASSERT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds(), extensions...),
                  SendResult::kSent);
    }

    // Hands the commands added so far to the server.
    bool Flush() {
        // Emptied before the server runs, so the next Add starts a new range even if this one is
        // refused. The clear is needed because a moved-from vector has no guaranteed content.
        std::vector<char> bytes = std::move(commands_.bytes);
        commands_.bytes.clear();
        // HandleCommands returns null when it gives up on a range, so true here means that the
        // whole range was accepted.
        return server_->HandleCommands(bytes.data(), bytes.size()) != nullptr;
    }

    template <typename Cmd>
    bool Handle(const Cmd& cmd) {
        Add(cmd);
        return Flush();
    }

    // Decodes the replies of the given kind sent so far.
    template <typename Cmd>
    std::vector<Cmd> Replies(ReturnWireCmd id) {
        std::vector<Cmd> found;
        const std::vector<char>& bytes = replies_.bytes;
        // Walks the stream header by header. Replies of other kinds are skipped by their
        // commandSize without being decoded, so the stream may mix kinds freely. Fewer bytes than
        // a header end the walk.
        size_t at = 0;
        while (bytes.size() - at >= kCmdHeaderSize) {
            CmdHeader header = ReadCmdHeader(bytes.data() + at);
            if (header.commandId == static_cast<uint32_t>(id)) {
                DeserializeBuffer buffer(bytes.data() + at, bytes.size() - at);
                Cmd cmd;
                // The allocator is a member and not a local because the returned commands may
                // point to strings and arrays it holds. They stay usable for as long as the
                // fixture does.
                EXPECT_EQ(cmd.Deserialize(&buffer, &allocator_), WireResult::Success);
                found.push_back(cmd);
            }
            at += static_cast<size_t>(header.commandSize);
        }
        return found;
    }

    // Files a device under id 1 and a queue under id 1 through the wire.
    void InjectDeviceAndQueue() {
        // The server takes a reference of its own to an injected device. The matching
        // DeviceRelease comes when the device is destroyed or the server goes away.
        EXPECT_CALL(procs_, DeviceReference(kDevice));
        EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, _, _))
            .WillOnce(Invoke([&](WGPUDevice, WGPUErrorCallback callback, void* userdata) {
                // Kept so that a test can later play the native side and raise an error at a
                // moment it chooses.
                errorCallback_ = callback;
                errorUserdata_ = userdata;
            }));
        EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, _, _));
        EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, _, _));
        ASSERT_EQ(server_->InjectDevice(kDevice, {1, 0}), WireResult::Success);
        // The queue is not injected but obtained by a command, so the server files what
        // DeviceGetQueue returns under the id the client put in the result.
        EXPECT_CALL(procs_, DeviceGetQueue(kDevice)).WillOnce(Return(kQueue));
        DeviceGetQueueCmd getQueue;
        getQueue.self = Client<WGPUDevice>(ObjectType::Device, 1);
        getQueue.result = {1, 0};
        ASSERT_TRUE(Handle(getQueue));
    }

    // Creates buffer 1 of the given usage and size through the wire.
    void CreateBuffer(WGPUBufferUsageFlags usage,
                      uint64_t size,
                      bool mappedAtCreation,
                      void* mapping) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        descriptor.mappedAtCreation = mappedAtCreation;
        // The native creation succeeds here in every case. To play an error buffer, a test passes
        // mappedAtCreation with a null mapping, which makes the server record MappingFailed.
        // Without mappedAtCreation the mapping argument is not used.
        EXPECT_CALL(procs_, DeviceCreateBuffer(kDevice, _)).WillOnce(Return(kBuffer));
        if (mappedAtCreation) {
            EXPECT_CALL(procs_, BufferGetMappedRange(kBuffer, 0, size)).WillOnce(Return(mapping));
        }
        DeviceCreateBufferCmd cmd;
        // This command carries the device as a bare id, whereas commands with a self member name
        // it by a fake client handle that the serializer turns into an id.
        cmd.deviceId = 1;
        cmd.descriptor = &descriptor;
        cmd.result = {1, 0};
        ASSERT_TRUE(Handle(cmd));
    }

    // Asks, through the wire, to map [offset, offset + size) of buffer 1.
    bool MapBuffer(WGPUMapModeFlags mode, uint64_t offset, uint64_t size, uint64_t future) {
        BufferMapAsyncCmd map;
        map.bufferId = 1;
        map.future = future;
        map.mode = mode;
        map.offset = offset;
        map.size = size;
        return Handle(map);
    }

    // The native side maps buffer 1 at once and successfully.
    void ExpectMapSucceeds(WGPUMapModeFlags mode, size_t offset, size_t size) {
        // The callback fires before BufferMapAsync returns, so the reply is already in replies_
        // when MapBuffer comes back. The test has to expect the fetch of the mapped pointer
        // itself, since that call differs between reading and writing.
        EXPECT_CALL(procs_, BufferMapAsync(kBuffer, mode, offset, size, _, _))
            .WillOnce(Invoke(
                [](WGPUBuffer, WGPUMapModeFlags, size_t, size_t, WGPUBufferMapCallback callback,
                   void* userdata) { callback(WGPUBufferMapAsyncStatus_Success, userdata); }));
    }

    bool UpdateMappedData(uint64_t offset, const std::string& data, uint64_t size) {
        BufferUpdateMappedDataCmd cmd;
        cmd.bufferId = 1;
        // The number of bytes sent and the size claimed for the range are set separately, so a
        // test can make them disagree.
        cmd.writeDataUpdateInfoLength = data.size();
        cmd.offset = offset;
        cmd.size = size;
        Add(cmd, CommandExtension{data.size(), [&](char* block) {
                                      std::memcpy(block, data.data(), data.size());
                                  }});
        return Flush();
    }

    const WGPUDevice kDevice = Native<WGPUDevice>(1);
    const WGPUQueue kQueue = Native<WGPUQueue>(2);
    const WGPUBuffer kBuffer = Native<WGPUBuffer>(3);

    // Declared before server_, as are the reply bytes. Members are destroyed in reverse order, so
    // both outlive a server that calls into them.
    StrictMock<MockProcTable> procs_;
    CapturingSerializer commands_;
    CapturingSerializer replies_;
    std::unique_ptr<Server> server_;
    WireDeserializeAllocator allocator_;
    WGPUErrorCallback errorCallback_ = nullptr;
    void* errorUserdata_ = nullptr;
};

TEST_F(ServerTest, ANewServerResolvesNothing) {
    WGPUBuffer buffer = nullptr;
    // Id 0 names no object. Where an object is required that is fatal, while the optional lookup
    // below accepts it and yields null.
    EXPECT_EQ(server_->GetFromId(0, &buffer), WireResult::FatalError);
    EXPECT_EQ(server_->GetFromId(1, &buffer), WireResult::FatalError);
    // Starts out non-null so that the later check proves the lookup wrote null and did not merely
    // leave the variable alone.
    WGPUTextureView view = Native<WGPUTextureView>(1);
    EXPECT_EQ(server_->GetOptionalFromId(0, &view), WireResult::Success);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(server_->GetDevice(1, 0), nullptr);
}

TEST_F(ServerTest, InjectionFollowsTheAllocationRules) {
    // Only id 1 may extend a new table.
    EXPECT_EQ(server_->InjectDevice(kDevice, {2, 0}), WireResult::FatalError);
    // Neither this refusal nor the one above may touch the device. No DeviceReference is expected
    // yet, so taking a reference too early would fail the test.
    EXPECT_EQ(server_->InjectDevice(nullptr, {1, 0}), WireResult::FatalError);

    {
        InSequence order;
        EXPECT_CALL(procs_, DeviceReference(kDevice));
        EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, _, _));
        EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, _, _));
        EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, _, _));
    }
    EXPECT_EQ(server_->InjectDevice(kDevice, {1, 0}), WireResult::Success);
    EXPECT_TRUE(server_->IsDeviceKnown(kDevice));
    EXPECT_EQ(server_->GetDevice(1, 0), kDevice);
    // The generation must match exactly: the record holds generation 0, so asking for generation 1
    // finds nothing.
    EXPECT_EQ(server_->GetDevice(1, 1), nullptr);
    // The record is not free.
    EXPECT_EQ(server_->InjectDevice(kDevice, {1, 1}), WireResult::FatalError);

    // A swap chain names its device by id and generation.
    WGPUSwapChain swapChain = Native<WGPUSwapChain>(5);
    // Device 1 exists with generation 0 only, so a swap chain that names generation 1 is refused,
    // and no reference to the swap chain is taken.
    EXPECT_EQ(server_->InjectSwapChain(swapChain, {1, 0}, {1, 1}), WireResult::FatalError);
    EXPECT_CALL(procs_, SwapChainReference(swapChain));
    EXPECT_EQ(server_->InjectSwapChain(swapChain, {1, 0}, {1, 0}), WireResult::Success);

    {
        // The callbacks must be cleared before the release, because the context they point to goes
        // away with the record.
        InSequence order;
        EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceRelease(kDevice));
    }
    DestroyObjectCmd destroy;
    destroy.objectType = ObjectType::Device;
    destroy.objectId = 1;
    EXPECT_TRUE(Handle(destroy));
    EXPECT_FALSE(server_->IsDeviceKnown(kDevice));

    // Reuse needs a greater generation.
    EXPECT_EQ(server_->InjectDevice(kDevice, {1, 0}), WireResult::FatalError);
    EXPECT_CALL(procs_, DeviceReference(kDevice));
    EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, _, _));
    EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, _, _));
    EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, _, _));
    EXPECT_EQ(server_->InjectDevice(kDevice, {1, 1}), WireResult::Success);
}

TEST_F(ServerTest, CreatingCommandsFollowTheAllocationRules) {
    InjectDeviceAndQueue();
    auto create = [&](ObjectHandle result) {
        DeviceCreateCommandEncoderCmd cmd;
        cmd.self = Client<WGPUDevice>(ObjectType::Device, 1);
        cmd.result = result;
        return Handle(cmd);
    };
    // Id 0 is reserved for no object, and id 2 would leave a gap in a table that has no record 1
    // yet. Both fail before DeviceCreateCommandEncoder, which is not expected until below.
    EXPECT_FALSE(create({0, 0}));
    EXPECT_FALSE(create({2, 0}));
    WGPUCommandEncoder encoder = Native<WGPUCommandEncoder>(7);
    EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, nullptr)).WillOnce(Return(encoder));
    EXPECT_TRUE(create({1, 0}));
    // An allocated record, whatever the generation.
    EXPECT_FALSE(create({1, 5}));

    EXPECT_CALL(procs_, CommandEncoderRelease(encoder));
    DestroyObjectCmd destroy;
    destroy.objectType = ObjectType::CommandEncoder;
    destroy.objectId = 1;
    EXPECT_TRUE(Handle(destroy));
    // The record is free after the first destruction, so releasing the same id twice is a fatal
    // error and the encoder is released just once.
    EXPECT_FALSE(Handle(destroy));
    // Generation 0 of this id has been used up. The same id with generation 1 is accepted below.
    EXPECT_FALSE(create({1, 0}));
    EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, nullptr)).WillOnce(Return(encoder));
    EXPECT_TRUE(create({1, 1}));
}

// A creation whose procedure gives nothing leaves an id that no later command, and not even
// its release, can take to a procedure.
TEST_F(ServerTest, AnIdWithoutAnObjectNeverReachesAProcedure) {
    InjectDeviceAndQueue();
    EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, nullptr)).WillOnce(Return(nullptr));
    DeviceCreateCommandEncoderCmd create;
    create.self = Client<WGPUDevice>(ObjectType::Device, 1);
    create.result = {1, 0};
    // The command itself succeeds: a native side that returns null does not break the stream. It
    // leaves record 1 allocated without a handle.
    ASSERT_TRUE(Handle(create));

    CommandEncoderPopDebugGroupCmd use;
    use.self = Client<WGPUCommandEncoder>(ObjectType::CommandEncoder, 1);
    EXPECT_FALSE(Handle(use));

    DestroyObjectCmd destroy;
    destroy.objectType = ObjectType::CommandEncoder;
    destroy.objectId = 1;
    // The id was allocated, so destroying it follows the rules. There is no native object behind
    // it, so CommandEncoderRelease must not be called.
    EXPECT_TRUE(Handle(destroy));
    // The strict mock fails the test on any call not expected above.
}

TEST_F(ServerTest, DestroyingChecksKindAndState) {
    DestroyObjectCmd destroy;
    // The first attempt carries a bare number in place of a named kind. The second names a real
    // kind, but its table has no record 1. Both must be refused without a native call.
    destroy.objectType = static_cast<ObjectType>(24);
    destroy.objectId = 1;
    EXPECT_FALSE(Handle(destroy));
    destroy.objectType = ObjectType::Texture;
    EXPECT_FALSE(Handle(destroy));
}

TEST_F(ServerTest, TheReceivingLoop) {
    InjectDeviceAndQueue();
    // An empty range is no error, even with a null pointer. The same call returns null once the
    // connection is lost, as the last test of this file checks.
    EXPECT_TRUE(server_->HandleCommands(nullptr, 0) != nullptr);
    char junk[11] = {};
    // The sizes run from 1 to 10. All are too short for a header, whose command id alone reaches
    // up to byte 12, so the server must refuse them without reading past the end.
    for (size_t size = 1; size < sizeof(junk); ++size) {
        EXPECT_EQ(server_->HandleCommands(junk, size), nullptr);
    }

    // Two commands run; when the second fails, the first stays done.
    EXPECT_CALL(procs_, DevicePushErrorScope(kDevice, WGPUErrorFilter_Validation)).Times(2);
    DevicePushErrorScopeCmd push;
    push.self = Client<WGPUDevice>(ObjectType::Device, 1);
    push.filter = WGPUErrorFilter_Validation;
    Add(push);
    Add(push);
    EXPECT_TRUE(Flush());
    Add(push);
    DeviceTickCmd tick;
    // No device 7 was ever filed, so the tick fails at its lookup. The push ahead of it in the
    // same range has run by then and is not undone.
    tick.self = Client<WGPUDevice>(ObjectType::Device, 7);
    Add(tick);
    EXPECT_CALL(procs_, DevicePushErrorScope(kDevice, WGPUErrorFilter_Validation));
    EXPECT_FALSE(Flush());

    // The last command id is handled, the one after it is not.
    WGPUTexture texture = Native<WGPUTexture>(9);
    WGPUTextureView view = Native<WGPUTextureView>(10);
    EXPECT_CALL(procs_, TextureReference(texture));
    ASSERT_EQ(server_->InjectTexture(texture, {1, 0}, {1, 0}), WireResult::Success);
    EXPECT_CALL(procs_, TextureCreateView(texture, nullptr)).WillOnce(Return(view));
    TextureCreateViewCmd createView;
    createView.self = Client<WGPUTexture>(ObjectType::Texture, 1);
    createView.result = {1, 0};
    ASSERT_TRUE(Handle(createView));
    EXPECT_CALL(procs_, TextureViewSetLabel(view, ::testing::StrEq("view")));
    TextureViewSetLabelCmd label;
    label.self = Client<WGPUTextureView>(ObjectType::TextureView, 1);
    label.label = "view";
    Add(label);
    // Copied before the flush, which empties commands_. The copy is then sent again with nothing
    // but its command id changed.
    std::vector<char> bytes = commands_.bytes;
    EXPECT_TRUE(Flush());
    uint32_t unknown = 133;
    // The id is the four bytes at offset 8 of the header. The rest of the command stays valid, so
    // the unknown id alone must cause the refusal.
    std::memcpy(bytes.data() + 8, &unknown, 4);
    EXPECT_EQ(server_->HandleCommands(bytes.data(), bytes.size()), nullptr);
}

TEST_F(ServerTest, KnownTargetsAreLookedUpBeforeAnything) {
    InjectDeviceAndQueue();
    uint8_t data[4] = {1, 2, 3, 4};
    QueueWriteBufferCmd write;
    write.queueId = 1;
    write.bufferId = 1;
    write.data = data;
    write.size = 4;
    // Queue 1 exists but buffer 1 does not, so the write stops before the native queue. The same
    // command goes through below, once the buffer has been created.
    EXPECT_FALSE(Handle(write));

    CreateBuffer(WGPUBufferUsage_CopyDst, 4, false, nullptr);
    EXPECT_CALL(procs_, QueueWriteBuffer(kQueue, kBuffer, 0, _, 4))
        .WillOnce(Invoke([&](WGPUQueue, WGPUBuffer, uint64_t, const void* bytes, size_t size) {
            // Compared inside the call, because the bytes are lent to the procedure and need not
            // outlive it.
            EXPECT_EQ(std::memcmp(bytes, data, size), 0);
        }));
    EXPECT_TRUE(Handle(write));
}

TEST_F(ServerTest, DeviceNotificationsBecomeReplies) {
    InjectDeviceAndQueue();
    ASSERT_NE(errorCallback_, nullptr);
    // Plays the native side by calling the captured callback with the userdata the server
    // registered. No command is being handled at this moment, so the reply arises from the
    // notification alone.
    errorCallback_(WGPUErrorType_Validation, "bad call", errorUserdata_);
    auto replies =
        Replies<DeviceUncapturedErrorCallbackCmd>(ReturnWireCmd::DeviceUncapturedErrorCallback);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].device, (ObjectHandle{1, 0}));
    EXPECT_EQ(replies[0].type, WGPUErrorType_Validation);
    EXPECT_STREQ(replies[0].message, "bad call");
}

TEST_F(ServerTest, RequestAdapterCarriesOnlyTheFeaturesTheWireSupports) {
    WGPUInstance instance = Native<WGPUInstance>(4);
    WGPUAdapter adapter = Native<WGPUAdapter>(5);
    EXPECT_CALL(procs_, InstanceReference(instance));
    ASSERT_EQ(server_->InjectInstance(instance, {1, 0}), WireResult::Success);

    // Mixes features the wire carries with two given as bare numbers, which must be dropped. They
    // stand between the others, so a filter that merely cut off the tail would be noticed.
    const WGPUFeatureName features[] = {
        WGPUFeatureName_DepthClipControl, static_cast<WGPUFeatureName>(1004),
        WGPUFeatureName_TimestampQuery, static_cast<WGPUFeatureName>(1007),
        WGPUFeatureName_TextureCompressionBC};
    EXPECT_CALL(procs_, InstanceRequestAdapter(instance, nullptr, _, _))
        .WillOnce(Invoke([&](WGPUInstance, const WGPURequestAdapterOptions*,
                             WGPURequestAdapterCallback callback, void* userdata) {
            callback(WGPURequestAdapterStatus_Success, adapter, nullptr, userdata);
        }));
    EXPECT_CALL(procs_, AdapterEnumerateFeatures(adapter, _))
        .WillRepeatedly(Invoke([&](WGPUAdapter, WGPUFeatureName* out) {
            // The enumeration is called in two ways: with null to learn the count, and with an
            // array to fill. That is why the expectation allows repeated calls.
            if (out != nullptr) {
                std::copy(std::begin(features), std::end(features), out);
            }
            return std::size(features);
        }));
    EXPECT_CALL(procs_, AdapterGetProperties(adapter, _))
        .WillOnce(Invoke([](WGPUAdapter, WGPUAdapterProperties* properties) {
            properties->name = "Null backend";
            properties->vendorName = "";
            properties->architecture = "";
            properties->driverDescription = "";
            properties->adapterType = WGPUAdapterType_CPU;
        }));
    EXPECT_CALL(procs_, AdapterGetLimits(adapter, _))
        .WillOnce(Invoke([](WGPUAdapter, WGPUSupportedLimits* limits) {
            limits->limits.maxBindGroups = 4;
            // The server has to chain its extension struct before the call, or the native side
            // would have nowhere to write the experimental limits.
            EXPECT_NE(limits->nextInChain, nullptr);
            return 1u;
        }));
    // The strings in the properties belong to the native side. The server must hand them back
    // exactly once, after the reply has taken what it needs.
    EXPECT_CALL(procs_, AdapterPropertiesFreeMembers(_));

    InstanceRequestAdapterCmd request;
    request.instanceId = 1;
    request.requestSerial = 77;
    request.adapterObjectHandle = {1, 0};
    ASSERT_TRUE(Handle(request));

    auto replies =
        Replies<InstanceRequestAdapterCallbackCmd>(ReturnWireCmd::InstanceRequestAdapterCallback);
    ASSERT_EQ(replies.size(), 1u);
    const InstanceRequestAdapterCallbackCmd& reply = replies[0];
    EXPECT_EQ(reply.instance, (ObjectHandle{1, 0}));
    EXPECT_EQ(reply.requestSerial, 77u);
    EXPECT_EQ(reply.status, WGPURequestAdapterStatus_Success);
    // Five features went in and three come out. The reply does not follow the adapter's order:
    // TextureCompressionBC now precedes TimestampQuery, although the adapter listed it last.
    ASSERT_EQ(reply.featuresCount, 3u);
    EXPECT_EQ(reply.features[0], WGPUFeatureName_DepthClipControl);
    EXPECT_EQ(reply.features[1], WGPUFeatureName_TextureCompressionBC);
    EXPECT_EQ(reply.features[2], WGPUFeatureName_TimestampQuery);
    ASSERT_NE(reply.properties, nullptr);
    EXPECT_STREQ(reply.properties->name, "Null backend");
    ASSERT_NE(reply.limits, nullptr);
    EXPECT_EQ(reply.limits->limits.maxBindGroups, 4u);
    ASSERT_NE(reply.limits->nextInChain, nullptr);
    EXPECT_EQ(reply.limits->nextInChain->sType, WGPUSType_VornExperimentalSubgroupLimits);

    WGPUAdapter resolved = nullptr;
    // The id reserved when the request was issued now resolves to the very adapter the native side
    // supplied, so later commands can name it.
    EXPECT_EQ(server_->GetFromId(1, &resolved), WireResult::Success);
    EXPECT_EQ(resolved, adapter);
}

TEST_F(ServerTest, AFailedRequestFreesTheReservedId) {
    WGPUInstance instance = Native<WGPUInstance>(4);
    EXPECT_CALL(procs_, InstanceReference(instance));
    ASSERT_EQ(server_->InjectInstance(instance, {1, 0}), WireResult::Success);
    EXPECT_CALL(procs_, InstanceRequestAdapter(instance, _, _, _))
        .WillOnce(Invoke([&](WGPUInstance, const WGPURequestAdapterOptions*,
                             WGPURequestAdapterCallback callback, void* userdata) {
            // Answers with an error and no adapter, so the completion has nothing to file and must
            // give the reserved id back.
            callback(WGPURequestAdapterStatus_Error, nullptr, "No supported adapters.", userdata);
        }));
    InstanceRequestAdapterCmd request;
    request.instanceId = 1;
    request.requestSerial = 3;
    request.adapterObjectHandle = {1, 0};
    ASSERT_TRUE(Handle(request));
    auto replies =
        Replies<InstanceRequestAdapterCallbackCmd>(ReturnWireCmd::InstanceRequestAdapterCallback);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, WGPURequestAdapterStatus_Error);
    EXPECT_STREQ(replies[0].message, "No supported adapters.");
    EXPECT_EQ(replies[0].featuresCount, 0u);
    WGPUAdapter resolved = nullptr;
    EXPECT_EQ(server_->GetFromId(1, &resolved), WireResult::FatalError);
    // Free again: the client may reuse the id with a greater generation.
    request.adapterObjectHandle = {1, 1};
    EXPECT_CALL(procs_, InstanceRequestAdapter(instance, _, _, _))
        .WillOnce(Invoke([&](WGPUInstance, const WGPURequestAdapterOptions*,
                             WGPURequestAdapterCallback callback, void* userdata) {
            // This answer has no message at all, unlike the first one. The server must be able to
            // serialise a null message as well.
            callback(WGPURequestAdapterStatus_Unavailable, nullptr, nullptr, userdata);
        }));
    EXPECT_TRUE(Handle(request));
}

TEST_F(ServerTest, ADeviceWithAFeatureTheWireCannotCarryIsRefused) {
    WGPUAdapter adapter = Native<WGPUAdapter>(5);
    WGPUInstance instance = Native<WGPUInstance>(4);
    EXPECT_CALL(procs_, InstanceReference(instance));
    ASSERT_EQ(server_->InjectInstance(instance, {1, 0}), WireResult::Success);
    EXPECT_CALL(procs_, InstanceRequestAdapter(instance, _, _, _))
        .WillOnce(Invoke([&](WGPUInstance, const WGPURequestAdapterOptions*,
                             WGPURequestAdapterCallback callback, void* userdata) {
            callback(WGPURequestAdapterStatus_Success, adapter, nullptr, userdata);
        }));
    EXPECT_CALL(procs_, AdapterEnumerateFeatures(adapter, _)).WillRepeatedly(Return(0));
    EXPECT_CALL(procs_, AdapterGetProperties(adapter, _));
    EXPECT_CALL(procs_, AdapterGetLimits(adapter, _)).WillOnce(Return(1u));
    EXPECT_CALL(procs_, AdapterPropertiesFreeMembers(_));
    InstanceRequestAdapterCmd requestAdapter;
    requestAdapter.instanceId = 1;
    requestAdapter.adapterObjectHandle = {1, 0};
    ASSERT_TRUE(Handle(requestAdapter));

    EXPECT_CALL(procs_, AdapterRequestDevice(adapter, _, _, _))
        .WillOnce(Invoke([&](WGPUAdapter, const WGPUDeviceDescriptor*,
                             WGPURequestDeviceCallback callback, void* userdata) {
            callback(WGPURequestDeviceStatus_Success, kDevice, nullptr, userdata);
        }));
    EXPECT_CALL(procs_, DeviceEnumerateFeatures(kDevice, _))
        .WillRepeatedly(Invoke([](WGPUDevice, WGPUFeatureName* out) {
            if (out != nullptr) {
                // The device reports the feature number 1004, one of the two that the adapter test
                // above sees filtered out. For a device it is not dropped but makes the whole
                // request fail.
                out[0] = static_cast<WGPUFeatureName>(1004);
            }
            return size_t{1};
        }));
    // The native side did create the device, and the server will not file it, so the server has to
    // give back the reference it received.
    EXPECT_CALL(procs_, DeviceRelease(kDevice));
    WGPUDeviceDescriptor descriptor = {};
    AdapterRequestDeviceCmd request;
    request.adapterId = 1;
    request.requestSerial = 5;
    request.deviceObjectHandle = {1, 0};
    request.descriptor = &descriptor;
    // The command succeeds although the device is refused. An unsupported feature is reported to
    // the client in the reply and does not end the connection.
    ASSERT_TRUE(Handle(request));
    auto replies =
        Replies<AdapterRequestDeviceCallbackCmd>(ReturnWireCmd::AdapterRequestDeviceCallback);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].adapter, (ObjectHandle{1, 0}));
    EXPECT_EQ(replies[0].requestSerial, 5u);
    // The native side reported success. The server replaces that status with an error, so the
    // client does not take the id for a usable device.
    EXPECT_EQ(replies[0].status, WGPURequestDeviceStatus_Error);
    EXPECT_STREQ(replies[0].message, "Requested feature not supported.");
    EXPECT_EQ(replies[0].featuresCount, 0u);
    EXPECT_EQ(replies[0].limits, nullptr);
    EXPECT_FALSE(server_->IsDeviceKnown(kDevice));
}

TEST_F(ServerTest, PopErrorScopeRepliesInTheOrderTheNativeSideAnswers) {
    InjectDeviceAndQueue();
    std::vector<std::pair<WGPUErrorCallback, void*>> pending;
    EXPECT_CALL(procs_, DevicePopErrorScope(kDevice, _, _))
        .Times(2)
        .WillRepeatedly(Invoke([&](WGPUDevice, WGPUErrorCallback callback, void* userdata) {
            pending.emplace_back(callback, userdata);
        }));
    DevicePopErrorScopeCmd pop;
    pop.deviceId = 1;
    pop.requestSerial = 7;
    Add(pop);
    pop.requestSerial = 8;
    Add(pop);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(pending.size(), 2u);
    // Answered in reverse: pending[1] belongs to serial 8 and pending[0] to serial 7. The replies
    // must keep this order, and each must carry the serial of its own request.
    pending[1].first(WGPUErrorType_NoError, "", pending[1].second);
    pending[0].first(WGPUErrorType_OutOfMemory, "out", pending[0].second);
    auto replies =
        Replies<DevicePopErrorScopeCallbackCmd>(ReturnWireCmd::DevicePopErrorScopeCallback);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].requestSerial, 8u);
    EXPECT_EQ(replies[1].requestSerial, 7u);
    EXPECT_EQ(replies[1].type, WGPUErrorType_OutOfMemory);
}

TEST_F(ServerTest, ACallbackAfterTheServerIsGoneSendsNothing) {
    InjectDeviceAndQueue();
    WGPUCreateComputePipelineAsyncCallback callback = nullptr;
    void* userdata = nullptr;
    EXPECT_CALL(procs_, DeviceCreateComputePipelineAsync(kDevice, _, _, _))
        .WillOnce(Invoke([&](WGPUDevice, const WGPUComputePipelineDescriptor*,
                             WGPUCreateComputePipelineAsyncCallback c, void* u) {
            callback = c;
            userdata = u;
        }));
    WGPUComputePipelineDescriptor descriptor = {};
    // The descriptor names the module by its client handle, so module 1 must be created before the
    // pipeline command is handled. Otherwise the command would fail on the module and never reach
    // the native side.
    descriptor.compute.module = Client<WGPUShaderModule>(ObjectType::ShaderModule, 1);
    descriptor.compute.entryPoint = "main";
    WGPUShaderModule module = Native<WGPUShaderModule>(8);
    EXPECT_CALL(procs_, DeviceCreateShaderModule(kDevice, _)).WillOnce(Return(module));
    WGPUShaderModuleDescriptor moduleDescriptor = {};
    DeviceCreateShaderModuleCmd createModule;
    createModule.self = Client<WGPUDevice>(ObjectType::Device, 1);
    createModule.descriptor = &moduleDescriptor;
    createModule.result = {1, 0};
    ASSERT_TRUE(Handle(createModule));
    DeviceCreateComputePipelineAsyncCmd create;
    create.deviceId = 1;
    create.requestSerial = 1;
    create.pipelineObjectHandle = {1, 0};
    create.descriptor = &descriptor;
    ASSERT_TRUE(Handle(create));

    // A pending creation holds its id: it cannot be destroyed or named yet.
    DestroyObjectCmd destroy;
    destroy.objectType = ObjectType::ComputePipeline;
    destroy.objectId = 1;
    EXPECT_FALSE(Handle(destroy));

    // The full teardown of a server holding a device, a queue and a shader module. The pending
    // pipeline has no native object yet, so no release is expected for it.
    EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, nullptr, nullptr));
    EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, nullptr, nullptr));
    EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, nullptr, nullptr));
    EXPECT_CALL(procs_, DeviceRelease(kDevice));
    EXPECT_CALL(procs_, QueueRelease(kQueue));
    EXPECT_CALL(procs_, ShaderModuleRelease(module));
    server_.reset();
    // Measured after the destruction, so that only bytes sent by the late callback could change
    // the count.
    size_t sent = replies_.bytes.size();
    callback(WGPUCreatePipelineAsyncStatus_Success, Native<WGPUComputePipeline>(9), "", userdata);
    EXPECT_EQ(replies_.bytes.size(), sent);
}

TEST_F(ServerTest, MapForReadingSendsTheMappedBytes) {
    InjectDeviceAndQueue();
    CreateBuffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 512, false, nullptr);
    std::vector<char> memory(512);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<char>(i);
    }
    ExpectMapSucceeds(WGPUMapMode_Read, 256, 16);
    // Mapping for reading fetches the pointer through the const call. BufferGetMappedRange is not
    // expected, so using it here would fail the test.
    EXPECT_CALL(procs_, BufferGetConstMappedRange(kBuffer, 256, 16))
        .WillOnce(Return(memory.data() + 256));
    ASSERT_TRUE(MapBuffer(WGPUMapMode_Read, 256, 16, 42));
    auto replies = Replies<BufferMapAsyncCallbackCmd>(ReturnWireCmd::BufferMapAsyncCallback);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].requestSerial, 42u);
    EXPECT_EQ(replies[0].status, WGPUBufferMapAsyncStatus_Success);
    // The update data holds the mapped range and nothing more: 16 bytes for the range [256, 272),
    // not the 512 bytes of the buffer.
    ASSERT_EQ(replies[0].readDataUpdateInfoLength, 16u);
    EXPECT_EQ(std::memcmp(replies[0].readDataUpdateInfo, memory.data() + 256, 16), 0);

    // A read buffer has no write handle: an update is refused.
    EXPECT_FALSE(UpdateMappedData(256, std::string(16, 'x'), 16));
}

TEST_F(ServerTest, TheWholeMapSizeIsAnsweredWithoutTheNativeSide) {
    InjectDeviceAndQueue();
    CreateBuffer(WGPUBufferUsage_MapRead, 64, false, nullptr);
    // The offset 80 lies beyond the 64 bytes of the buffer, which is the case in which the client
    // sends this size. BufferMapAsync is not expected, so passing the request on would fail the
    // test.
    ASSERT_TRUE(MapBuffer(WGPUMapMode_Read, 80, WGPU_WHOLE_MAP_SIZE, 1));
    auto replies = Replies<BufferMapAsyncCallbackCmd>(ReturnWireCmd::BufferMapAsyncCallback);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, WGPUBufferMapAsyncStatus_SizeOutOfRange);
}

class ServerMapWriteTest : public ServerTest {
  protected:
    // Buffer 1, of 200 bytes, mapped for writing at [128, 192).
    void MapForWriting() {
        InjectDeviceAndQueue();
        CreateBuffer(WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, 200, false, nullptr);
        ExpectMapSucceeds(WGPUMapMode_Write, 128, 64);
        // The native side returns a pointer to the start of the mapped range, not of the buffer,
        // while updates name offsets into the buffer. An update at 128 must therefore land at the
        // pointer itself, and one at 136 eight bytes after it.
        EXPECT_CALL(procs_, BufferGetMappedRange(kBuffer, 128, 64))
            .WillOnce(Return(memory_.data() + 128));
        ASSERT_TRUE(MapBuffer(WGPUMapMode_Write, 128, 64, 1));
    }
    // Filled with dots and as long as the whole buffer, so a write that lands outside the mapped
    // range stays within this memory and shows up as a changed character.
    std::vector<char> memory_ = std::vector<char>(200, '.');
};

TEST_F(ServerMapWriteTest, UpdatesLandAtTheirBufferOffsets) {
    MapForWriting();
    EXPECT_TRUE(UpdateMappedData(128, std::string(64, 'w'), 64));
    EXPECT_EQ(std::string(memory_.data() + 128, 64), std::string(64, 'w'));
    // The last byte before the range is untouched, which shows that the update was not placed too
    // early.
    EXPECT_EQ(memory_[127], '.');
}

// The client's bytes are not trusted with the range: only what was mapped may be written, even
// where the rest of the buffer lies in reach of the mapping's pointer.
TEST_F(ServerMapWriteTest, UpdatesOutsideTheMappedRangeAreRefused) {
    MapForWriting();
    // One update to be refused. The number of bytes sent is kept apart from the claimed size,
    // because one case needs them to differ.
    struct Case {
        const char* what;
        uint64_t offset;
        uint64_t size;
        size_t bytes;
    };
    const Case cases[] = {
        {"before the range", 64, 64, 64},
        {"past the range", 192, 8, 8},
        {"past the buffer", 192, 64, 64},
        {"straddling the end", 160, 64, 64},
        {"a size the bytes do not match", 128, 16, 8},
        {"an offset that wraps", UINT64_MAX - 7, 16, 16},
    };
    // The mapped range is [128, 192). The straddling case ends at 160 + 64 = 224, past the end. In
    // the last case the offset is 2^64 - 8, and adding 16 wraps round to 8, so a check that
    // compared only the sum with the end would let it pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(UpdateMappedData(c.offset, std::string(c.bytes, 'x'), c.size));
    }
    // Checked once after all the cases, over the whole buffer: none of the refused updates may
    // have written even a part of its bytes.
    EXPECT_EQ(std::string(memory_.data(), 200), std::string(200, '.'));
}

TEST_F(ServerTest, MappedAtCreationWithoutMapWrite) {
    InjectDeviceAndQueue();
    std::vector<char> memory(32, '.');
    CreateBuffer(WGPUBufferUsage_CopySrc, 32, true, memory.data());
    // The usage has no map-write flag, yet the update is accepted, because a mapping at creation
    // opens a write handle of its own.
    EXPECT_TRUE(UpdateMappedData(0, std::string(32, 'c'), 32));
    EXPECT_EQ(std::string(memory.data(), 32), std::string(32, 'c'));

    EXPECT_CALL(procs_, BufferUnmap(kBuffer));
    BufferUnmapCmd unmap;
    unmap.self = Client<WGPUBuffer>(ObjectType::Buffer, 1);
    ASSERT_TRUE(Handle(unmap));
    // The write handle served the creation mapping only.
    EXPECT_FALSE(UpdateMappedData(0, std::string(32, 'd'), 32));
}

TEST_F(ServerTest, UpdatesOfAnErrorBufferAreIgnored) {
    InjectDeviceAndQueue();
    // The null mapping puts the buffer in the MappingFailed state. The update below is then
    // accepted without being applied, since there is no memory to write to.
    CreateBuffer(WGPUBufferUsage_CopySrc, 32, true, nullptr);
    EXPECT_TRUE(UpdateMappedData(0, std::string(32, 'c'), 32));
}

TEST_F(ServerTest, AnUpdateBeforeAnyMappingIsRefused) {
    InjectDeviceAndQueue();
    CreateBuffer(WGPUBufferUsage_MapWrite, 32, false, nullptr);
    // The write handle exists from the creation on, but nothing has been mapped. The NotMapped
    // state makes the update fatal before the handle is consulted.
    EXPECT_FALSE(UpdateMappedData(0, std::string(32, 'c'), 32));
}

TEST_F(ServerTest, AMapCompletionForAReusedIdSendsNothing) {
    InjectDeviceAndQueue();
    CreateBuffer(WGPUBufferUsage_MapRead, 32, false, nullptr);
    WGPUBufferMapCallback callback = nullptr;
    void* userdata = nullptr;
    EXPECT_CALL(procs_, BufferMapAsync(kBuffer, WGPUMapMode_Read, 0, 32, _, _))
        .WillOnce(Invoke(
            [&](WGPUBuffer, WGPUMapModeFlags, size_t, size_t, WGPUBufferMapCallback c, void* u) {
                // The callback is only stored here, which keeps the mapping pending while the
                // buffer is destroyed below.
                callback = c;
                userdata = u;
            }));
    ASSERT_TRUE(MapBuffer(WGPUMapMode_Read, 0, 32, 0));
    EXPECT_CALL(procs_, BufferRelease(kBuffer));
    DestroyObjectCmd destroy;
    destroy.objectType = ObjectType::Buffer;
    destroy.objectId = 1;
    ASSERT_TRUE(Handle(destroy));
    // The context still names buffer 1 with generation 0, whose record has been freed. The server
    // must notice this from the id and generation alone and send nothing.
    callback(WGPUBufferMapAsyncStatus_DestroyedBeforeCallback, userdata);
    EXPECT_TRUE(Replies<BufferMapAsyncCallbackCmd>(ReturnWireCmd::BufferMapAsyncCallback).empty());
}

TEST_F(ServerTest, HandleLengthsWhoseSumOverflowsAreRefused) {
    InjectDeviceAndQueue();
    WGPUBufferDescriptor descriptor = {};
    descriptor.size = 4;
    DeviceCreateBufferCmd cmd;
    cmd.deviceId = 1;
    cmd.descriptor = &descriptor;
    cmd.result = {1, 0};
    Add(cmd);
    // Both lengths sit at 24 and 32.
    uint64_t huge = UINT64_MAX / 2 + 1;
    // Each length is 2^63, so their sum is 2^64 and wraps to 0, which would look like a command
    // with no handle data at all. DeviceCreateBuffer is not expected, so the refusal has to come
    // before the native creation.
    std::memcpy(commands_.bytes.data() + 24, &huge, 8);
    std::memcpy(commands_.bytes.data() + 32, &huge, 8);
    EXPECT_FALSE(Flush());
}

TEST_F(ServerTest, CommandsThatArriveWhileHandlingWaitTheirTurn) {
    InjectDeviceAndQueue();
    std::vector<char> nested;
    {
        DevicePushErrorScopeCmd push;
        push.self = Client<WGPUDevice>(ObjectType::Device, 1);
        push.filter = WGPUErrorFilter_OutOfMemory;
        // A capturing serializer of its own keeps the nested command out of commands_, so it can
        // reach the server from inside another command.
        CapturingSerializer bytes;
        ChunkedCommandSerializer serializer(&bytes);
        ASSERT_EQ(serializer.SerializeCommand(push, FakeObjectIds()), SendResult::kSent);
        nested = bytes.bytes;
    }
    InSequence order;
    EXPECT_CALL(procs_, DeviceTick(kDevice)).WillOnce(Invoke([&](WGPUDevice) {
        // Called while the tick is being handled. The server accepts the bytes at once but must
        // not run them yet. The sequence demands that the error injection, which stands after the
        // tick in the outer range, comes before the nested push.
        EXPECT_NE(server_->HandleCommands(nested.data(), nested.size()), nullptr);
    }));
    EXPECT_CALL(procs_, DeviceInjectError(kDevice, WGPUErrorType_Validation, _));
    EXPECT_CALL(procs_, DevicePushErrorScope(kDevice, WGPUErrorFilter_OutOfMemory));
    DeviceTickCmd tick;
    tick.self = Client<WGPUDevice>(ObjectType::Device, 1);
    Add(tick);
    DeviceInjectErrorCmd inject;
    inject.self = Client<WGPUDevice>(ObjectType::Device, 1);
    inject.type = WGPUErrorType_Validation;
    inject.message = "m";
    Add(inject);
    EXPECT_TRUE(Flush());
}

// --- A reply that does not reach the client ------------------------------------------------------

// The server's serializer: refuses the grant of the given index, and reports a refused flush
// once told to. Its grants are at most `maxAllocationSize` bytes.
class RefusingReplies final : public CommandSerializer {
  public:
    RefusingReplies(size_t maxAllocationSize, size_t refused)
        : inner_(maxAllocationSize), refused_(refused) {}

    void* GetCmdSpace(size_t size) override {
        // Counts each request, granted or not, and compares the index before the increment. With
        // refused at 0 the first request fails, with 1 the second does, and SIZE_MAX is never
        // reached.
        return grants++ == refused_ ? nullptr : inner_.GetCmdSpace(size);
    }
    // Reports success in every case. A refused flush shows only through FlushFailed, so the server
    // has to ask for it.
    bool Flush() override { return true; }
    size_t GetMaximumAllocationSize() const override { return inner_.GetMaximumAllocationSize(); }
    bool FlushFailed() const override { return flushFailed; }

    size_t grants = 0;
    bool flushFailed = false;

  private:
    CapturingSerializer inner_;
    size_t refused_;
};

// A reply refused whole, one cut after its first piece, and replies whose flush was refused:
// the server gives the connection up. The rest of the range is not carried out, no later
// command reaches a procedure, no later reply is asked a grant for (neither the answers of
// requests still pending nor the device's notifications), and no object is filed any more.
TEST_F(ServerTest, AReplyThatDoesNotReachTheClientLosesTheConnection) {
    // With the large maximum, a reply fits in one grant, and refusing grant 0 loses it whole after
    // one request. With a maximum of 16 bytes the reply goes in pieces: grant 0 succeeds, grant 1
    // is refused, two requests in all. In the last case the loss is noticed before any reply is
    // attempted, so no grant is asked for.
    const struct {
        const char* name;
        size_t maxAllocationSize;
        size_t refused;
        bool flushFailed;
        // The grants asked for until the connection was lost.
        size_t grants;
    } kCases[] = {
        {"refused", SIZE_MAX / 2, 0, false, 1},
        {"cut", 16, 1, false, 2},
        {"flush refused", SIZE_MAX / 2, SIZE_MAX, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RefusingReplies replies(c.maxAllocationSize, c.refused);
        // Replaces the server of the fixture or, in later rounds, the null pointer left by the
        // reset at the end. The fixture's server holds no objects yet, so dropping it makes no
        // native call.
        server_ = std::make_unique<Server>(procs_.GetProcs(), &replies, nullptr);
        InjectDeviceAndQueue();
        // A scope popped now is answered after the loss.
        std::vector<std::pair<WGPUErrorCallback, void*>> pending;
        EXPECT_CALL(procs_, DevicePopErrorScope(kDevice, _, _))
            .WillOnce(Invoke([&](WGPUDevice, WGPUErrorCallback callback, void* userdata) {
                pending.emplace_back(callback, userdata);
            }));
        DevicePopErrorScopeCmd pop;
        pop.deviceId = 1;
        pop.requestSerial = 1;
        ASSERT_TRUE(Handle(pop));
        // The first scope stays unanswered, and no grant has been asked for so far. This leaves
        // the first grant to the second scope's reply.
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_FALSE(server_->IsConnectionLost());

        // The native side answers the second scope at once, and its reply does not go; the
        // buffer after it in the same range is not made. A refused flush is known before the
        // range, none of which is carried out.
        replies.flushFailed = c.flushFailed;
        // When the flush was refused, the whole range is dropped, so the second pop must not reach
        // the native side and no call is expected for it.
        if (!c.flushFailed) {
            EXPECT_CALL(procs_, DevicePopErrorScope(kDevice, _, _))
                .WillOnce(Invoke([](WGPUDevice, WGPUErrorCallback callback, void* userdata) {
                    // The text exceeds the 16 bytes that the middle case allows for a grant, so
                    // the reply cannot fit in a single piece there.
                    callback(WGPUErrorType_Validation, "a message longer than one piece", userdata);
                }));
        }
        pop.requestSerial = 2;
        Add(pop);
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_CopyDst;
        descriptor.size = 16;
        DeviceCreateBufferCmd create;
        create.deviceId = 1;
        create.descriptor = &descriptor;
        create.result = {1, 0};
        Add(create);
        EXPECT_FALSE(Flush());
        EXPECT_TRUE(server_->IsConnectionLost());
        EXPECT_EQ(replies.grants, c.grants);

        // Nothing reaches a procedure any more, and nothing asks for a grant.
        EXPECT_FALSE(Handle(create));
        DeviceTickCmd tick;
        tick.self = Client<WGPUDevice>(ObjectType::Device, 1);
        EXPECT_FALSE(Handle(tick));
        EXPECT_EQ(server_->HandleCommands(nullptr, 0), nullptr);
        // The pending scope and then the device's error callback fire after the loss. Their
        // contexts are still valid, since the server lives on, but neither may ask the serializer
        // for space.
        pending[0].first(WGPUErrorType_NoError, "", pending[0].second);
        ASSERT_NE(errorCallback_, nullptr);
        errorCallback_(WGPUErrorType_Validation, "later", errorUserdata_);
        EXPECT_EQ(replies.grants, c.grants);
        // Device id 2 and instance id 1 are each the next free id of their table and would be
        // accepted on a live connection. No reference is expected, so the refusal must come before
        // the objects are touched.
        EXPECT_EQ(server_->InjectDevice(Native<WGPUDevice>(5), {2, 0}), WireResult::FatalError);
        EXPECT_EQ(server_->InjectInstance(Native<WGPUInstance>(6), {1, 0}), WireResult::FatalError);

        // What the server holds is released at its destruction all the same.
        ::testing::Mock::VerifyAndClearExpectations(&procs_);
        // A lost connection does not change who owns what. The device and the queue are the only
        // objects filed, and both must still be released, with the callbacks cleared as usual.
        EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceSetLoggingCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceSetDeviceLostCallback(kDevice, nullptr, nullptr));
        EXPECT_CALL(procs_, DeviceRelease(kDevice));
        EXPECT_CALL(procs_, QueueRelease(kQueue));
        // The server has to go within the round, because it holds a pointer to the local replies
        // object, which is destroyed when the round ends.
        server_.reset();
        ::testing::Mock::VerifyAndClearExpectations(&procs_);
    }
}

}  // namespace
}  // namespace vorn::wire::server
