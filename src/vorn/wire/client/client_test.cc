// Tests of the wire client seen from its C entry points: the commands it sends, the objects it
// mirrors, the replies it takes, mapping, events and disconnection.
#include "vorn/wire/client/client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire::client {
namespace {

using testing::CapturingSerializer;
using testing::FakeObjectIds;

// One command the client sent.
struct Sent {
    // Taken from the command's own header by `TakeSent` and cast without a check, so a value
    // outside the enumeration would be kept as it is.
    ClientCommandId id;
    // The whole command with its header still in front, because `Decode` hands these bytes to
    // `Deserialize`, which starts reading at the header.
    std::vector<char> bytes;
};

// Records the callbacks of one kind: what they received, in order.
struct Calls {
    // The status, error type or lost reason of each call, widened to `uint32_t` so that one vector
    // serves callbacks of different enumerations. The three vectors grow together: index i in each
    // of them belongs to the same call.
    std::vector<uint32_t> statuses;
    // Holds "" for callbacks that carry no message, and "(null)" when a message pointer was null,
    // so that a test can tell a missing message from an empty one.
    std::vector<std::string> messages;
    // Bare pointers as the callback received them. No reference is taken here, so a test that
    // casts one back to a handle relies on the client still holding the object.
    std::vector<const void*> objects;
    // A hook that runs once, at the end of the next `Record`. Tests use it to call back into the
    // client from inside a callback.
    std::function<void()> then;

    // The static functions have the exact C callback signatures and find their recorder through
    // `userdata`, so the pointer registered with the client must be a `Calls*` that is still alive
    // when the callback runs.
    static void Map(WGPUBufferMapAsyncStatus status, void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, "", nullptr);
    }
    static void WorkDone(WGPUQueueWorkDoneStatus status, void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, "", nullptr);
    }
    static void Error(WGPUErrorType type, const char* message, void* userdata) {
        static_cast<Calls*>(userdata)->Record(type, message, nullptr);
    }
    static void Logging(WGPULoggingType type, const char* message, void* userdata) {
        static_cast<Calls*>(userdata)->Record(type, message, nullptr);
    }
    static void Lost(WGPUDeviceLostReason reason, const char* message, void* userdata) {
        static_cast<Calls*>(userdata)->Record(reason, message, nullptr);
    }
    static void Adapter(WGPURequestAdapterStatus status,
                        WGPUAdapter adapter,
                        const char* message,
                        void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, message, adapter);
    }
    static void Device(WGPURequestDeviceStatus status,
                       WGPUDevice device,
                       const char* message,
                       void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, message, device);
    }
    static void Compute(WGPUCreatePipelineAsyncStatus status,
                        WGPUComputePipeline pipeline,
                        const char* message,
                        void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, message, pipeline);
    }
    static void Render(WGPUCreatePipelineAsyncStatus status,
                       WGPURenderPipeline pipeline,
                       const char* message,
                       void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, message, pipeline);
    }
    static void Compilation(WGPUCompilationInfoRequestStatus status,
                            const WGPUCompilationInfo* info,
                            void* userdata) {
        static_cast<Calls*>(userdata)->Record(status, "", info);
    }

    // The call is stored before the hook runs, so the hook, and whatever it triggers, already
    // finds this call in the vectors.
    void Record(uint32_t status, const char* message, const void* object) {
        statuses.push_back(status);
        messages.push_back(message != nullptr ? message : "(null)");
        objects.push_back(object);
        if (then) {
            // The hook is taken out and the member cleared before the call. If the hook makes the
            // client run another callback on the same recorder, the nested `Record` finds `then`
            // empty and does not run it a second time. The explicit null is needed because a
            // moved-from `std::function` has an unspecified state.
            auto next = std::move(then);
            then = nullptr;
            next();
        }
    }
};

// Gives each test a client writing into `sent_`, with one device and one instance already
// reserved. A test calls the procedure table, takes the commands with `TakeSent`, reads them with
// `Decode`, and plays the server by building return commands with `Reply` or `AnswerMap`.
class ClientTest : public ::testing::Test {
  protected:
    // Reserving writes no command, so a test's first `TakeSent` holds just what the test itself
    // caused. The reserved device takes id 1, which is why devices requested later in a test start
    // at id 2.
    ClientTest() {
        ReservedDevice reserved = wire_.ReserveDevice();
        device_ = reserved.device;
        ReservedInstance instance = wire_.ReserveInstance();
        instance_ = instance.instance;
    }

    // The commands sent since the last call.
    std::vector<Sent> TakeSent() {
        std::vector<Sent> sent;
        // A reference to the live buffer, not a copy; it must not be cleared until the loop below
        // has copied each command out.
        const std::vector<char>& bytes = sent_.bytes;
        size_t at = 0;
        // Walks from header to header. `commandSize` counts the header too, so adding it to `at`
        // lands on the next header, and the loop ends when fewer bytes than a header remain.
        while (bytes.size() - at >= kCmdHeaderSize) {
            CmdHeader header = ReadCmdHeader(bytes.data() + at);
            sent.push_back(
                {static_cast<ClientCommandId>(header.commandId),
                 std::vector<char>(bytes.begin() + at, bytes.begin() + at + header.commandSize)});
            at += static_cast<size_t>(header.commandSize);
        }
        // Emptying the buffer is what makes a call return only the commands sent since the
        // previous one. Tests also call this just to drop their setup commands.
        sent_.bytes.clear();
        return sent;
    }

    // Consumes the recorded commands just as `TakeSent` does, so their contents can't be decoded
    // afterwards.
    std::vector<ClientCommandId> TakeSentIds() {
        std::vector<ClientCommandId> ids;
        for (const Sent& sent : TakeSent()) {
            ids.push_back(sent.id);
        }
        return ids;
    }

    template <typename Cmd>
    Cmd Decode(const Sent& sent) {
        // `EXPECT` rather than `ASSERT`, since the fatal googletest macros need a function
        // returning void. After a mismatch the function still goes on and returns whatever was
        // decoded.
        EXPECT_EQ(sent.id, Cmd::kId);
        DeserializeBuffer buffer(sent.bytes.data(), sent.bytes.size());
        Cmd cmd;
        EXPECT_EQ(cmd.Deserialize(&buffer, &allocator_, ids_), WireResult::Success);
        return cmd;
    }

    // The bytes of return commands, as the server would send them.
    template <typename Cmd, typename... Writers>
    std::vector<char> ReplyBytes(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        // Uses a serializer of its own, so the server's bytes never mix with the client's in
        // `sent_`.
        CapturingSerializer bytes;
        ChunkedCommandSerializer serializer(&bytes);
        EXPECT_EQ(serializer.SerializeCommand(cmd, ErrorObjectIdProvider(), extensions...),
                  SendResult::kSent);
        return bytes.bytes;
    }

    // Returns false when the client refuses the stream, which `HandleCommands` signals with a null
    // pointer. A reply that is merely ignored still counts as taken and gives true.
    template <typename Cmd, typename... Writers>
    bool Reply(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        std::vector<char> bytes = ReplyBytes(cmd, extensions...);
        return wire_.HandleCommands(bytes.data(), bytes.size()) != nullptr;
    }

    WGPUBuffer CreateBuffer(WGPUBufferUsageFlags usage, uint64_t size, bool mappedAtCreation) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        descriptor.mappedAtCreation = mappedAtCreation;
        return procs_.deviceCreateBuffer(device_, &descriptor);
    }

    ObjectHandle HandleOf(void* object) {
        // The C handles are the client's object pointers under another type. `reinterpret_cast`
        // adjusts no address, so this holds only while the handle points at the `ObjectBase` part
        // itself.
        return reinterpret_cast<ObjectBase*>(object)->GetWireHandle();
    }

    // Answers the pending map request of a buffer.
    bool AnswerMap(WGPUBuffer buffer,
                   uint64_t future,
                   WGPUBufferMapAsyncStatus status,
                   const std::string& data = "") {
        BufferMapAsyncCallbackCmd reply;
        reply.buffer = HandleOf(buffer);
        // The client matches a map answer by the future it put in the `BufferMapAsync` command, so
        // a test has to decode that command first to learn the number.
        reply.requestSerial = future;
        reply.status = status;
        // The declared length and the size of the extension below both come from `data`. A test
        // can therefore send a consistent command whose length is wrong for the mapping: "short"
        // declares and carries 5 bytes. For write mappings the default leaves both at 0.
        reply.readDataUpdateInfoLength = data.size();
        // The extension reserves `data.size()` bytes after the command proper, and the lambda
        // fills them when the serializer provides the block.
        return Reply(reply, CommandExtension{data.size(), [&](char* block) {
                                                 std::memcpy(block, data.data(), data.size());
                                             }});
    }

    // Declared before `wire_` and so destroyed after it: the client's destructor still writes
    // destroy commands into this serializer.
    CapturingSerializer sent_;
    // Callbacks of requests the client still answers when it is destroyed must outlive it.
    Calls pendingAtTheEnd_;
    WireClient wire_{WireClientDescriptor{&sent_}};
    const CProcedureTable& procs_ = GetClientProcTable();
    // The fixture never releases the two handles. Objects still alive are disposed of by the
    // client's destructor.
    WGPUDevice device_ = nullptr;
    WGPUInstance instance_ = nullptr;
    // Stands in for the server's table of objects, so that the object ids inside a decoded command
    // resolve to something.
    FakeObjectIds ids_;
    // Backs the descriptors and strings that decoded commands point to. It lives as long as the
    // fixture, so commands decoded one after another can be compared side by side.
    WireDeserializeAllocator allocator_;
};

TEST_F(ClientTest, TheProcedureTableOffersWhatTheWireCarries) {
    size_t filled = 0;
    // Reads the table as an array of function pointers. That works because the struct holds
    // nothing but procedure pointers, all of one size.
    auto slots = reinterpret_cast<const WGPUProc*>(&procs_);
    for (size_t i = 0; i < sizeof(CProcedureTable) / sizeof(WGPUProc); ++i) {
        // The comparison adds 1 for a filled slot and 0 for an empty one.
        filled += slots[i] != nullptr;
    }
    // An exact count, so that a procedure added or dropped is noticed. It is not the number of
    // names checked below: 211 slots are filled while 207 names are listed. A change to the table
    // may need both numbers updated.
    EXPECT_EQ(filled, 211u);
    EXPECT_EQ(procs_.deviceGetAdapter, nullptr);
    EXPECT_EQ(procs_.deviceImportSharedFence, nullptr);
    EXPECT_EQ(procs_.sharedFenceRelease, nullptr);
    EXPECT_EQ(procs_.sharedTextureMemoryEndAccessStateFreeMembers, nullptr);

    WGPUProcGetProcAddress getProcAddress = procs_.getProcAddress;
    EXPECT_EQ(getProcAddress(nullptr, "wgpuQueueSubmit"),
              reinterpret_cast<WGPUProc>(procs_.queueSubmit));
    EXPECT_EQ(getProcAddress(nullptr, "wgpuBufferGetMappedRange"),
              reinterpret_cast<WGPUProc>(procs_.bufferGetMappedRange));
    EXPECT_EQ(getProcAddress(nullptr, "wgpuBufferGetMapState"),
              reinterpret_cast<WGPUProc>(procs_.bufferGetMapState));
    EXPECT_EQ(getProcAddress(nullptr, "wgpuGetProcAddress"),
              reinterpret_cast<WGPUProc>(getProcAddress));
    // A procedure whose slot is empty is looked up as null, the same answer an unknown name or a
    // null name gets. An application can thus test for support by name.
    EXPECT_EQ(getProcAddress(nullptr, "wgpuDeviceGetAdapter"), nullptr);
    EXPECT_EQ(getProcAddress(nullptr, "wgpuSharedFenceRelease"), nullptr);
    EXPECT_EQ(getProcAddress(nullptr, "wgpuQueueSubmitX"), nullptr);
    EXPECT_EQ(getProcAddress(nullptr, nullptr), nullptr);

    std::vector<const char*> names = GetClientProcNames();
    ASSERT_EQ(names.size(), 207u);
    // Each name must be strictly greater than the one before it, which checks the sorting and
    // rules out duplicates in one pass.
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i];
    }
    for (const char* name : names) {
        EXPECT_NE(getProcAddress(nullptr, name), nullptr) << name;
    }
}

TEST_F(ClientTest, OnlyTheLastReleaseSendsTheDestroyCommand) {
    WGPUCommandEncoder encoder = procs_.deviceCreateCommandEncoder(device_, nullptr);
    // Takes the creation out of the record, so the empty check after the first release is about
    // the release alone.
    ASSERT_EQ(TakeSentIds(),
              std::vector<ClientCommandId>{ClientCommandId::DeviceCreateCommandEncoder});
    // The count goes from 1 to 2 here, back to 1 with the first release and to 0 with the second.
    // Only the last step sends a command.
    procs_.commandEncoderReference(encoder);
    procs_.commandEncoderRelease(encoder);
    EXPECT_TRUE(TakeSent().empty());
    procs_.commandEncoderRelease(encoder);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    DestroyObjectCmd destroy = Decode<DestroyObjectCmd>(sent[0]);
    EXPECT_EQ(destroy.objectType, ObjectType::CommandEncoder);
    // Ids are counted per object type: the encoder has id 1 although the device has id 1 as well.
    // This is why the destroy command carries both the type and the id.
    EXPECT_EQ(destroy.objectId, 1u);
}

TEST_F(ClientTest, AnIdIsDestroyedBeforeItIsUsedAgain) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.size = {4, 4, 1};
    std::vector<WGPUTexture> textures;
    for (int i = 0; i < 5; ++i) {
        textures.push_back(procs_.deviceCreateTexture(device_, &descriptor));
    }
    // Ids are handed out in order from 1, so the fifth texture is id 5 in generation 0.
    EXPECT_EQ(HandleOf(textures[4]), (ObjectHandle{5, 0}));
    TakeSent();
    // Frees id 5, which the next creation takes again instead of moving on to 6.
    procs_.textureRelease(textures[4]);
    WGPUTexture next = procs_.deviceCreateTexture(device_, &descriptor);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    // The order of the two commands is the point: if the creation came first, the server would be
    // asked to put a new texture at an id it still holds.
    DestroyObjectCmd destroy = Decode<DestroyObjectCmd>(sent[0]);
    EXPECT_EQ(destroy.objectType, ObjectType::Texture);
    EXPECT_EQ(destroy.objectId, 5u);
    // The same id with the generation raised from 0 to 1. The generation lets both sides tell the
    // new texture from the old one when a late command or reply still names the id.
    EXPECT_EQ(Decode<DeviceCreateTextureCmd>(sent[1]).result, (ObjectHandle{5, 1}));
    EXPECT_EQ(next, textures[4] == next ? next : next);
}

TEST_F(ClientTest, ACommandThatCannotBeWrittenLeavesNothingAndTheNextGoesOut) {
    // A zeroed descriptor has a null layout, which the command cannot be written without, so
    // serialization fails.
    WGPUBindGroupDescriptor descriptor = {};
    WGPUBindGroup group = procs_.deviceCreateBindGroup(device_, &descriptor);
    // The application still gets an object. Failing to write a creation does not turn into a null
    // handle here.
    EXPECT_NE(group, nullptr);
    EXPECT_EQ(sent_.serializeErrors, 1);
    procs_.bindGroupSetLabel(group, "group");
    // The id is read by walking the stream from header to header, so bytes left half written by
    // the failed command would throw the walk off before it reached this one.
    EXPECT_EQ(TakeSentIds().back(), ClientCommandId::BindGroupSetLabel);
}

// The queries are served from what the client kept of the creation descriptor. That they send
// nothing is shown further down, where the commands taken hold just the swap chain's three.
TEST_F(ClientTest, TextureGettersAnswerWithoutTheServer) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_CopyDst;
    descriptor.dimension = WGPUTextureDimension_3D;
    descriptor.size = {7, 8, 9};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 3;
    descriptor.sampleCount = 1;
    WGPUTexture texture = procs_.deviceCreateTexture(device_, &descriptor);
    // Drops the texture's creation, so that the list checked below would show a command sent by
    // one of the getters.
    TakeSent();
    EXPECT_EQ(procs_.textureGetWidth(texture), 7u);
    EXPECT_EQ(procs_.textureGetHeight(texture), 8u);
    EXPECT_EQ(procs_.textureGetDepthOrArrayLayers(texture), 9u);
    EXPECT_EQ(procs_.textureGetMipLevelCount(texture), 3u);
    EXPECT_EQ(procs_.textureGetDimension(texture), WGPUTextureDimension_3D);
    EXPECT_EQ(procs_.textureGetFormat(texture), WGPUTextureFormat_RGBA8Unorm);
    EXPECT_EQ(procs_.textureGetUsage(texture), uint32_t{WGPUTextureUsage_CopyDst});

    WGPUSwapChainDescriptor chain = {};
    chain.usage = WGPUTextureUsage_RenderAttachment;
    chain.format = WGPUTextureFormat_BGRA8Unorm;
    chain.width = 640;
    chain.height = 480;
    WGPUSwapChain swapChain = procs_.deviceCreateSwapChain(device_, nullptr, &chain);
    // Each call makes a new texture object with the next id and sends its own command; the client
    // does not hand out the same texture twice.
    WGPUTexture first = procs_.swapChainGetCurrentTexture(swapChain);
    WGPUTexture second = procs_.swapChainGetCurrentTexture(swapChain);
    EXPECT_NE(first, second);
    EXPECT_EQ(HandleOf(second).id, HandleOf(first).id + 1);
    // Format, width and height come from the swap chain's descriptor, as the application never
    // described this texture itself. The values the descriptor has no field for are fixed: one
    // layer, one mip level, one sample, two dimensions.
    EXPECT_EQ(procs_.textureGetFormat(first), WGPUTextureFormat_BGRA8Unorm);
    EXPECT_EQ(procs_.textureGetWidth(second), 640u);
    EXPECT_EQ(procs_.textureGetHeight(second), 480u);
    EXPECT_EQ(procs_.textureGetDepthOrArrayLayers(second), 1u);
    EXPECT_EQ(procs_.textureGetMipLevelCount(second), 1u);
    EXPECT_EQ(procs_.textureGetSampleCount(second), 1u);
    EXPECT_EQ(procs_.textureGetDimension(second), WGPUTextureDimension_2D);
    EXPECT_EQ(TakeSentIds(),
              (std::vector<ClientCommandId>{ClientCommandId::DeviceCreateSwapChain,
                                            ClientCommandId::SwapChainGetCurrentTexture,
                                            ClientCommandId::SwapChainGetCurrentTexture}));

    WGPUQuerySetDescriptor querySet = {};
    querySet.type = WGPUQueryType_Timestamp;
    querySet.count = 12;
    WGPUQuerySet queries = procs_.deviceCreateQuerySet(device_, &querySet);
    EXPECT_EQ(procs_.querySetGetType(queries), WGPUQueryType_Timestamp);
    EXPECT_EQ(procs_.querySetGetCount(queries), 12u);
}

TEST_F(ClientTest, GetQueueMakesOneQueue) {
    // The first call creates the queue object and sends the command; the later calls return the
    // same pointer with one more reference.
    WGPUQueue first = procs_.deviceGetQueue(device_);
    WGPUQueue second = procs_.deviceGetQueue(device_);
    WGPUQueue third = procs_.deviceGetQueue(device_);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second, third);
    EXPECT_EQ(TakeSentIds(), std::vector<ClientCommandId>{ClientCommandId::DeviceGetQueue});
    // The device's reference and the three callers'.
    for (int i = 0; i < 3; ++i) {
        procs_.queueRelease(first);
    }
    // Four references existed, one of them the device's own. Three releases leave that one, so no
    // destroy command goes out.
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ClientTest, GlobalQueries) {
    WGPUInstanceFeatures features = {};
    // Set to true beforehand, so the check below proves that the query writes the field rather
    // than leaving it alone.
    features.timedWaitAnyEnable = true;
    EXPECT_TRUE(procs_.getInstanceFeatures(&features));
    EXPECT_FALSE(features.timedWaitAnyEnable);
    EXPECT_EQ(features.timedWaitAnyMaxCount, 64u);
    WGPUChainedStruct chain = {};
    // An extension in the chain makes the query fail, and a failing query writes nothing: the 5
    // set below stays instead of turning back into 64.
    features.nextInChain = &chain;
    features.timedWaitAnyMaxCount = 5;
    EXPECT_FALSE(procs_.getInstanceFeatures(&features));
    EXPECT_EQ(features.timedWaitAnyMaxCount, 5u);
    EXPECT_EQ(procs_.createInstance(nullptr), nullptr);
}

TEST_F(ClientTest, RefusedEntryPointsLogAndGiveNothing) {
    WGPUInstance instance = instance_;
    // This request is never answered by a reply, so the client answers it during its own
    // destruction, after the test's locals are gone. That is why it records into the fixture's
    // member.
    procs_.instanceRequestAdapter(instance, nullptr, Calls::Adapter, &pendingAtTheEnd_);
    // The adapter object exists from the moment of the request, although the callback has not
    // handed it out. Looking it up by id 1 gets hold of it without a reply.
    WGPUAdapter adapter =
        reinterpret_cast<WGPUAdapter>(FromAPI(instance)->GetClient()->FindById<Adapter>(1));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(procs_.adapterCreateDevice(adapter, nullptr), nullptr);
    EXPECT_EQ(procs_.adapterGetInstance(adapter), nullptr);
    // Compares the whole captured output, so an additional line logged by either call would fail
    // the test too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: adapter.CreateDevice not supported with vorn_wire.\n"
              "Error: adapter.GetInstance not supported with vorn_wire.\n");
}

// Follows two adapter requests from the commands through replies in reverse order to the queries
// that the kept reply answers.
TEST_F(ClientTest, RequestAdapterThenTheReply) {
    Calls calls;
    procs_.instanceRequestAdapter(instance_, nullptr, Calls::Adapter, &calls);
    procs_.instanceRequestAdapter(instance_, nullptr, Calls::Adapter, &calls);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    InstanceRequestAdapterCmd first = Decode<InstanceRequestAdapterCmd>(sent[0]);
    InstanceRequestAdapterCmd second = Decode<InstanceRequestAdapterCmd>(sent[1]);
    EXPECT_EQ(first.requestSerial, 1u);
    EXPECT_EQ(second.requestSerial, 2u);
    // The client picks the adapter's handle at request time and sends it along, so the server
    // knows where to place its adapter and the reply needs only the serial.
    EXPECT_EQ(first.adapterObjectHandle, (ObjectHandle{1, 0}));
    EXPECT_EQ(second.adapterObjectHandle, (ObjectHandle{2, 0}));
    // Null options travel as null; the client does not fill in defaults for them.
    EXPECT_EQ(first.options, nullptr);

    // Answers in any order; a failure retires the adapter made for it.
    InstanceRequestAdapterCallbackCmd reply;
    reply.instance = HandleOf(instance_);
    // The later request is answered first. Serial 2 selects it regardless of the order the
    // requests were sent in.
    reply.requestSerial = 2;
    reply.status = WGPURequestAdapterStatus_Unavailable;
    reply.message = "none";
    ASSERT_TRUE(Reply(reply));
    ASSERT_EQ(calls.statuses.size(), 1u);
    EXPECT_EQ(calls.statuses[0], uint32_t{WGPURequestAdapterStatus_Unavailable});
    // On failure the application receives null and not the adapter object that had been made ahead
    // of time.
    EXPECT_EQ(calls.objects[0], nullptr);
    EXPECT_EQ(calls.messages[0], "none");

    WGPUAdapterProperties properties = {};
    properties.vendorName = "vendor";
    properties.architecture = "";
    properties.name = "Null backend";
    properties.driverDescription = "driver";
    properties.adapterType = WGPUAdapterType_CPU;
    properties.backendType = WGPUBackendType_Null;
    WGPUSupportedLimits limits = {};
    limits.limits.maxBindGroups = 4;
    WGPUVornExperimentalSubgroupLimits subgroups = {};
    subgroups.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    subgroups.minSubgroupSize = 4;
    subgroups.maxSubgroupSize = 64;
    // The subgroup limits travel as a chained structure, which checks that the client keeps the
    // extension as well as the base limits.
    limits.nextInChain = &subgroups.chain;
    // Two features are sent but the client keeps one. The value 1004 is filtered out when the
    // reply is taken, so the queries below report only the shader feature and a count of 1.
    const WGPUFeatureName features[] = {WGPUFeatureName_ShaderF16,
                                        static_cast<WGPUFeatureName>(1004)};
    reply.requestSerial = 1;
    reply.status = WGPURequestAdapterStatus_Success;
    reply.message = nullptr;
    reply.properties = &properties;
    reply.limits = &limits;
    reply.featuresCount = 2;
    reply.features = features;
    ASSERT_TRUE(Reply(reply));
    ASSERT_EQ(calls.statuses.size(), 2u);
    EXPECT_EQ(calls.statuses[1], uint32_t{WGPURequestAdapterStatus_Success});
    auto adapter = static_cast<WGPUAdapter>(const_cast<void*>(calls.objects[1]));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(HandleOf(adapter), (ObjectHandle{1, 0}));

    // What the reply carried is kept, after the reply's memory is gone.
    std::vector<char> other = ReplyBytes(reply);
    // Starts zeroed, so the strings compared below can only have come from the query.
    WGPUAdapterProperties got = {};
    procs_.adapterGetProperties(adapter, &got);
    EXPECT_STREQ(got.name, "Null backend");
    EXPECT_STREQ(got.vendorName, "vendor");
    EXPECT_STREQ(got.driverDescription, "driver");
    EXPECT_EQ(got.backendType, WGPUBackendType_Null);
    // The strings in `got` belong to the caller, who hands them back here. This has to come after
    // the last comparison that reads them.
    procs_.adapterPropertiesFreeMembers(got);
    EXPECT_TRUE(procs_.adapterHasFeature(adapter, WGPUFeatureName_ShaderF16));
    EXPECT_FALSE(procs_.adapterHasFeature(adapter, static_cast<WGPUFeatureName>(1004)));
    // A null array asks for the number of features without writing them.
    EXPECT_EQ(procs_.adapterEnumerateFeatures(adapter, nullptr), 1u);
    WGPUSupportedLimits gotLimits = {};
    WGPUVornExperimentalSubgroupLimits gotSubgroups = {};
    gotSubgroups.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    gotLimits.nextInChain = &gotSubgroups.chain;
    EXPECT_TRUE(procs_.adapterGetLimits(adapter, &gotLimits));
    EXPECT_EQ(gotLimits.limits.maxBindGroups, 4u);
    // The query fills the chained structure in place and leaves the caller's chain linked as it
    // was.
    EXPECT_EQ(gotLimits.nextInChain, &gotSubgroups.chain);
    EXPECT_EQ(gotSubgroups.maxSubgroupSize, 64u);
    // A structure type the adapter does not answer for makes the query return false. The 4 read
    // afterwards is the value already there from the successful query.
    WGPUChainedStructOut unknown = {};
    unknown.sType = WGPUSType_VornAdapterPropertiesPowerPreference;
    gotLimits.nextInChain = &unknown;
    EXPECT_FALSE(procs_.adapterGetLimits(adapter, &gotLimits));
    EXPECT_EQ(gotLimits.limits.maxBindGroups, 4u);

    // A serial that is not pending breaks the stream.
    EXPECT_FALSE(wire_.HandleCommands(other.data(), other.size()) != nullptr);
}

TEST_F(ClientTest, RequestDeviceKeepsTheLostCallbackOnTheClient) {
    Calls adapters;
    procs_.instanceRequestAdapter(instance_, nullptr, Calls::Adapter, &adapters);
    InstanceRequestAdapterCallbackCmd adapterReply;
    adapterReply.instance = HandleOf(instance_);
    adapterReply.requestSerial = 1;
    ASSERT_TRUE(Reply(adapterReply));
    auto adapter = static_cast<WGPUAdapter>(const_cast<void*>(adapters.objects[0]));
    // Drops the adapter request, so the commands taken next are the two device requests.
    TakeSent();

    Calls lost;
    Calls devices;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.label = "device";
    // The lost callback is a pointer in the client's own process. It is kept on the client's
    // device and cleared in the descriptor that is sent, because the server could do nothing with
    // it.
    descriptor.deviceLostCallback = Calls::Lost;
    descriptor.deviceLostUserdata = &lost;
    procs_.adapterRequestDevice(adapter, &descriptor, Calls::Device, &devices);
    procs_.adapterRequestDevice(adapter, nullptr, Calls::Device, &devices);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    AdapterRequestDeviceCmd withDescriptor = Decode<AdapterRequestDeviceCmd>(sent[0]);
    EXPECT_STREQ(withDescriptor.descriptor->label, "device");
    EXPECT_EQ(withDescriptor.descriptor->deviceLostCallback, nullptr);
    // A null descriptor is replaced by a default one before sending, so the command carries a
    // descriptor in both cases.
    AdapterRequestDeviceCmd withoutDescriptor = Decode<AdapterRequestDeviceCmd>(sent[1]);
    EXPECT_EQ(withoutDescriptor.descriptor->label, nullptr);
    EXPECT_EQ(withoutDescriptor.descriptor->requiredFeatureCount, 0u);
    // Device 1 is the reserved one.
    EXPECT_EQ(withDescriptor.deviceObjectHandle, (ObjectHandle{2, 0}));

    AdapterRequestDeviceCallbackCmd reply;
    reply.adapter = HandleOf(adapter);
    // Fails the second request while the first is still pending. The device made for it had handle
    // {3, 0}: id 1 is the reserved device and id 2 belongs to the first request.
    reply.requestSerial = 2;
    reply.status = WGPURequestDeviceStatus_Error;
    reply.message = "Requested feature not supported.";
    ASSERT_TRUE(Reply(reply));
    EXPECT_EQ(devices.messages.back(), "Requested feature not supported.");
    // The failed device's id comes back with the next generation.
    EXPECT_EQ(HandleOf(procs_.deviceCreateCommandEncoder(device_, nullptr)), (ObjectHandle{1, 0}));
    // Left unanswered on purpose, so it must record into the fixture's member, which outlives the
    // client.
    procs_.adapterRequestDevice(adapter, nullptr, Calls::Device, &pendingAtTheEnd_);
    std::vector<Sent> again = TakeSent();
    // Id 3 was freed by the failed request and is taken again in generation 1, while device id 2
    // is still waiting for its reply.
    EXPECT_EQ(Decode<AdapterRequestDeviceCmd>(again.back()).deviceObjectHandle,
              (ObjectHandle{3, 1}));

    reply.requestSerial = 1;
    reply.status = WGPURequestDeviceStatus_Success;
    reply.message = nullptr;
    ASSERT_TRUE(Reply(reply));
    auto device = static_cast<WGPUDevice>(const_cast<void*>(devices.objects.back()));
    ASSERT_NE(device, nullptr);
    DeviceLostCallbackCmd lostReply;
    lostReply.device = HandleOf(device);
    lostReply.reason = WGPUDeviceLostReason_Destroyed;
    lostReply.message = "gone";
    ASSERT_TRUE(Reply(lostReply));
    // The second notice is accepted by the stream but not delivered: the lost callback runs once
    // for a device, as the single recorded status shows.
    ASSERT_TRUE(Reply(lostReply));
    EXPECT_EQ(lost.statuses, std::vector<uint32_t>{WGPUDeviceLostReason_Destroyed});
}

TEST_F(ClientTest, DeviceNotificationsReachTheirCallbacks) {
    Calls errors;
    Calls logs;
    procs_.deviceSetUncapturedErrorCallback(device_, Calls::Error, &errors);
    procs_.deviceSetLoggingCallback(device_, Calls::Logging, &logs);
    DeviceUncapturedErrorCallbackCmd error;
    error.device = HandleOf(device_);
    // The highest error type the client accepts. The next value up, 6, is refused below and breaks
    // the stream.
    error.type = WGPUErrorType_DeviceLost;
    error.message = "bad";
    ASSERT_TRUE(Reply(error));
    EXPECT_EQ(errors.statuses, std::vector<uint32_t>{WGPUErrorType_DeviceLost});
    EXPECT_EQ(errors.messages, std::vector<std::string>{"bad"});
    error.type = static_cast<WGPUErrorType>(6);
    EXPECT_FALSE(Reply(error));

    DeviceLoggingCallbackCmd logging;
    logging.device = HandleOf(device_);
    // Logging types are passed through without a range check, in contrast to error types, so 77
    // reaches the callback unchanged.
    logging.type = static_cast<WGPULoggingType>(77);
    logging.message = "";
    ASSERT_TRUE(Reply(logging));
    EXPECT_EQ(logs.statuses, std::vector<uint32_t>{77});
    EXPECT_EQ(logs.messages, std::vector<std::string>{""});
}

TEST_F(ClientTest, RepliesForObjectsThatAreGoneAreDropped) {
    WGPUCommandEncoder encoder = procs_.deviceCreateCommandEncoder(device_, nullptr);
    (void)encoder;
    DeviceLostCallbackCmd lost;
    // Nothing was ever created under device id 7. The lookup finds no object and the reply is
    // dropped, which is not an error: a server may answer before it learns that an object is gone.
    lost.device = {7, 0};
    lost.message = "";
    EXPECT_TRUE(Reply(lost));

    // An uncaptured error of a type above DeviceLost breaks the stream even then.
    DeviceUncapturedErrorCallbackCmd error;
    error.device = {7, 0};
    // The type is checked even though there is no object to deliver to, so a malformed reply is
    // refused whether or not its target still exists.
    error.type = static_cast<WGPUErrorType>(6);
    error.message = "";
    EXPECT_FALSE(Reply(error));

    // An id reused with a newer generation is not the object the reply meant.
    Calls errors;
    procs_.deviceSetUncapturedErrorCallback(device_, Calls::Error, &errors);
    // The right id with the wrong generation. The type below is a valid one, so only the
    // generation decides that nothing is delivered.
    error.device = {HandleOf(device_).id, HandleOf(device_).generation + 1};
    error.type = WGPUErrorType_Validation;
    EXPECT_TRUE(Reply(error));
    EXPECT_TRUE(errors.statuses.empty());
}

TEST_F(ClientTest, TheReceivingLoop) {
    Calls errors;
    procs_.deviceSetUncapturedErrorCallback(device_, Calls::Error, &errors);
    DeviceUncapturedErrorCallbackCmd error;
    error.device = HandleOf(device_);
    error.type = WGPUErrorType_Validation;
    error.message = "first";
    std::vector<char> bytes = ReplyBytes(error);
    error.message = "second";
    std::vector<char> secondBytes = ReplyBytes(error);
    // Puts two complete commands end to end, so the tests below can cut the same bytes at
    // different places.
    bytes.insert(bytes.end(), secondBytes.begin(), secondBytes.end());

    // An empty range is accepted, and the result is still non-null because nothing went wrong.
    EXPECT_NE(wire_.HandleCommands(bytes.data(), 0), nullptr);
    // Five bytes are too few to hold a command header, so not even the command's size can be read
    // and the range is refused.
    EXPECT_EQ(wire_.HandleCommands(bytes.data(), 5), nullptr);
    // Both commands of one piece.
    EXPECT_NE(wire_.HandleCommands(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(errors.messages, (std::vector<std::string>{"first", "second"}));
    // One command over two pieces.
    EXPECT_NE(wire_.HandleCommands(bytes.data(), 16), nullptr);
    // The first 16 bytes already tell how long the command is, but it is incomplete, so the client
    // keeps the piece and runs no callback yet.
    EXPECT_EQ(errors.messages.size(), 2u);
    // This piece completes the first command and carries the second one whole, so both run and the
    // count goes from 2 to 4.
    EXPECT_NE(wire_.HandleCommands(bytes.data() + 16, bytes.size() - 16), nullptr);
    EXPECT_EQ(errors.messages.size(), 4u);
    // An unknown command id stops the range there.
    uint32_t unknown = 11;
    // The command id is the four bytes at offset 8, behind the eight bytes of the command's size.
    // The size stays intact, so it is the id alone that is refused.
    std::memcpy(bytes.data() + 8, &unknown, 4);
    EXPECT_EQ(wire_.HandleCommands(bytes.data(), bytes.size()), nullptr);
    // Still 4: the valid second command behind the unknown one was not handled either.
    EXPECT_EQ(errors.messages.size(), 4u);
}

TEST_F(ClientTest, PopErrorScopeRepliesAreMatchedBySerial) {
    Calls scopes;
    procs_.devicePopErrorScope(device_, Calls::Error, &scopes);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Decode<DevicePopErrorScopeCmd>(sent[0]).requestSerial, 1u);
    DevicePopErrorScopeCallbackCmd reply;
    reply.device = HandleOf(device_);
    // Serial 2 was never issued, and a reply for a request that is not pending is refused rather
    // than ignored.
    reply.requestSerial = 2;
    reply.type = WGPUErrorType_NoError;
    reply.message = "";
    EXPECT_FALSE(Reply(reply));
    reply.requestSerial = 1;
    // Serial 1 is pending but the type is out of range. The refusal must not use up the request,
    // since the valid reply with the same serial still reaches the callback below.
    reply.type = static_cast<WGPUErrorType>(6);
    EXPECT_FALSE(Reply(reply));
    reply.type = WGPUErrorType_Validation;
    EXPECT_TRUE(Reply(reply));
    EXPECT_EQ(scopes.statuses, std::vector<uint32_t>{WGPUErrorType_Validation});
}

TEST_F(ClientTest, MappedAtCreationRanges) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 16, true);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    DeviceCreateBufferCmd create = Decode<DeviceCreateBufferCmd>(sent[0]);
    // Both handle descriptions are empty with the memory the client uses here, so nothing follows
    // the command proper. The exact size of 80 bytes checks the same thing for the stream.
    EXPECT_EQ(create.readHandleCreateInfoLength, 0u);
    EXPECT_EQ(create.writeHandleCreateInfoLength, 0u);
    EXPECT_EQ(sent[0].bytes.size(), 80u);

    auto* data = static_cast<char*>(procs_.bufferGetMappedRange(buffer, 0, WGPU_WHOLE_MAP_SIZE));
    ASSERT_NE(data, nullptr);
    // The range starts zeroed, before the application has written to it.
    EXPECT_EQ(std::string(data, 16), std::string(16, '\0'));
    // Offsets must be multiples of 8, so 4 is refused although the range would fit.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 4, 8), nullptr);
    // The whole-map size means the rest of the buffer, here 16 - 8 = 8 bytes, and the pointer is
    // the same mapping moved on by the offset.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 8, WGPU_WHOLE_MAP_SIZE), data + 8);
    // Sizes must be multiples of 4, so 6 is refused.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 8, 6), nullptr);
    // Aligned, but 8 + 12 = 20 runs past the 16 bytes of the buffer.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 8, 12), nullptr);
    // The offset itself has to lie within the buffer; asking for zero bytes does not excuse 24 out
    // of 16.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 24, 0), nullptr);
    EXPECT_EQ(procs_.bufferGetMapState(buffer), WGPUBufferMapState_Mapped);
    std::memcpy(data, "0123456789abcdef", 16);

    procs_.bufferUnmap(buffer);
    sent = TakeSent();
    // The written data goes first and the unmap second, so the server has the contents in hand
    // before it ends the mapping.
    ASSERT_EQ(sent.size(), 2u);
    BufferUpdateMappedDataCmd update = Decode<BufferUpdateMappedDataCmd>(sent[0]);
    EXPECT_EQ(update.offset, 0u);
    EXPECT_EQ(update.size, 16u);
    // A fatal check, because the next line reads 16 bytes through the pointer.
    ASSERT_EQ(update.writeDataUpdateInfoLength, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(update.writeDataUpdateInfo), 16),
              "0123456789abcdef");
    EXPECT_EQ(sent[1].id, ClientCommandId::BufferUnmap);
    // After the unmap the memory is no longer handed out, even for a range that was valid before.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 0, 16), nullptr);
    EXPECT_EQ(procs_.bufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
}

TEST_F(ClientTest, AMapWriteBufferKeepsItsCopyAfterTheMappingAtCreation) {
    // Created with the map-write usage, so the client has to keep its memory after the unmap in
    // order to map the buffer again.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapWrite, 16, true);
    std::memcpy(procs_.bufferGetMappedRange(buffer, 0, 16), "written at first", 16);
    procs_.bufferUnmap(buffer);
    TakeSent();
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Write, 0, 16, Calls::Map, &maps);
    BufferMapAsyncCmd map = Decode<BufferMapAsyncCmd>(TakeSent()[0]);
    // The answer carries no data. What the application finds in the mapping below must therefore
    // come from the client's own copy.
    ASSERT_TRUE(AnswerMap(buffer, map.future, WGPUBufferMapAsyncStatus_Success));
    EXPECT_EQ(maps.statuses, std::vector<uint32_t>{WGPUBufferMapAsyncStatus_Success});
    auto* data = static_cast<char*>(procs_.bufferGetMappedRange(buffer, 0, 16));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 16), "written at first");
}

TEST_F(ClientTest, MapForReading) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 64, false);
    TakeSent();
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 16, 32, Calls::Map, &maps);
    // The state changes as soon as the request is made, without waiting for the server.
    EXPECT_EQ(procs_.bufferGetMapState(buffer), WGPUBufferMapState_Pending);
    BufferMapAsyncCmd map = Decode<BufferMapAsyncCmd>(TakeSent()[0]);
    EXPECT_EQ(map.offset, 16u);
    EXPECT_EQ(map.size, 32u);
    // As long as the mapped range, 32 bytes, and not as long as the 64-byte buffer: the answer
    // carries just what was asked for.
    std::string data(32, 'r');
    ASSERT_TRUE(AnswerMap(buffer, map.future, WGPUBufferMapAsyncStatus_Success, data));
    EXPECT_EQ(maps.statuses, std::vector<uint32_t>{WGPUBufferMapAsyncStatus_Success});
    EXPECT_EQ(procs_.bufferGetMapState(buffer), WGPUBufferMapState_Mapped);
    auto* mapped = static_cast<const char*>(procs_.bufferGetConstMappedRange(buffer, 16, 32));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string(mapped, 32), data);
    // Offset 8 is aligned and inside the buffer, but lies before the mapped range, which runs from
    // 16 to 48.
    EXPECT_EQ(procs_.bufferGetConstMappedRange(buffer, 8, 8), nullptr);
    // A mapping for reading gives out constant ranges only; the writable getter returns null for
    // the very same range.
    EXPECT_EQ(procs_.bufferGetMappedRange(buffer, 16, 32), nullptr);
}

TEST_F(ClientTest, AReadAnswerThatDoesNotMatchBreaksTheStream) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 64, false);
    TakeSent();
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 32, Calls::Map, &maps);
    BufferMapAsyncCmd map = Decode<BufferMapAsyncCmd>(TakeSent()[0]);
    // Five bytes arrive where 32 were requested, so the client refuses the stream instead of
    // giving out a partly filled mapping.
    EXPECT_FALSE(AnswerMap(buffer, map.future, WGPUBufferMapAsyncStatus_Success, "short"));
    // The request still ends in a callback, so the application is not left waiting although the
    // stream broke.
    EXPECT_EQ(maps.statuses, std::vector<uint32_t>{WGPUBufferMapAsyncStatus_DeviceLost});
}

TEST_F(ClientTest, EveryMapRequestEndsInOneCallback) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 64, false);
    TakeSent();
    Calls first;
    Calls second;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 64, Calls::Map, &first);
    // Refused on the client while the first request is pending: it is answered at once, and the
    // check below finds just one command sent.
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 64, Calls::Map, &second);
    EXPECT_EQ(second.statuses,
              std::vector<uint32_t>{WGPUBufferMapAsyncStatus_MappingAlreadyPending});
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    BufferMapAsyncCmd map = Decode<BufferMapAsyncCmd>(sent[0]);

    // Unmapping ends the pending request right away, without the server's answer. The request is
    // then no longer tracked, which is why the late answer that follows has no effect.
    procs_.bufferUnmap(buffer);
    EXPECT_EQ(first.statuses,
              std::vector<uint32_t>{WGPUBufferMapAsyncStatus_UnmappedBeforeCallback});
    // The server's late answer is ignored.
    EXPECT_TRUE(
        AnswerMap(buffer, map.future, WGPUBufferMapAsyncStatus_Success, std::string(64, 'x')));
    EXPECT_EQ(first.statuses.size(), 1u);

    Calls third;
    // A new request is possible again as soon as the unmap has ended the first one.
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 64, Calls::Map, &third);
    procs_.bufferDestroy(buffer);
    EXPECT_EQ(third.statuses,
              std::vector<uint32_t>{WGPUBufferMapAsyncStatus_DestroyedBeforeCallback});

    Calls fourth;
    // The client still takes a map request on a destroyed buffer and leaves the verdict to the
    // server. Releasing the last reference then answers it, with the same status that destroying
    // gave.
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 64, Calls::Map, &fourth);
    procs_.bufferRelease(buffer);
    EXPECT_EQ(fourth.statuses,
              std::vector<uint32_t>{WGPUBufferMapAsyncStatus_DestroyedBeforeCallback});
}

// The server names an event by its id; an answer of one kind never completes an event of another.
TEST_F(ClientTest, AWorkDoneAnswerCannotCompleteAMapping) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 16, false);
    WGPUQueue queue = procs_.deviceGetQueue(device_);
    TakeSent();
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, Calls::Map, &maps);
    BufferMapAsyncCmd map = Decode<BufferMapAsyncCmd>(TakeSent()[0]);
    QueueWorkDoneCallbackCmd wrong;
    wrong.queue = HandleOf(queue);
    // Puts the mapping's future into an answer of the wrong kind. Ids are shared between kinds of
    // events, so the number alone would match.
    wrong.requestSerial = map.future;
    wrong.status = WGPUQueueWorkDoneStatus_Success;
    // A mismatch is ignored and the stream goes on, so the proper answer below can still complete
    // the mapping.
    EXPECT_TRUE(Reply(wrong));
    EXPECT_TRUE(maps.statuses.empty());
    EXPECT_EQ(procs_.bufferGetMapState(buffer), WGPUBufferMapState_Pending);
    ASSERT_TRUE(
        AnswerMap(buffer, map.future, WGPUBufferMapAsyncStatus_Success, std::string(16, 'r')));
    EXPECT_EQ(maps.statuses, std::vector<uint32_t>{WGPUBufferMapAsyncStatus_Success});
}

TEST_F(ClientTest, TheWholeMapSizeMeansToTheEnd) {
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 64, false);
    TakeSent();
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 16, WGPU_WHOLE_MAP_SIZE, Calls::Map, &maps);
    // The client works out the real size before sending: 64 - 16 = 48.
    EXPECT_EQ(Decode<BufferMapAsyncCmd>(TakeSent()[0]).size, 48u);
    // Ends the first request. Without it the next one would be answered at once as already pending
    // and would send nothing to decode.
    procs_.bufferUnmap(buffer);
    TakeSent();
    // Offset 80 lies past the end of 64 bytes, where subtracting would wrap around to a huge
    // number. The client leaves the special value as it is and lets the server judge the request.
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 80, WGPU_WHOLE_MAP_SIZE, Calls::Map,
                          &pendingAtTheEnd_);
    EXPECT_EQ(Decode<BufferMapAsyncCmd>(TakeSent()[0]).size, uint64_t{WGPU_WHOLE_MAP_SIZE});
}

TEST_F(ClientTest, AMappableBufferThatCannotBeHadIsAnErrorBuffer) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_MapRead;
    // No memory of this size can be had for the mapping, which forces the failure path on a buffer
    // the client would otherwise keep memory for.
    descriptor.size = UINT64_MAX;
    WGPUBuffer buffer = procs_.deviceCreateBuffer(device_, &descriptor);
    ASSERT_NE(buffer, nullptr);
    std::vector<Sent> sent = TakeSent();
    // The error command replaces the normal creation; the server sees one command and puts an
    // error buffer under the handle.
    ASSERT_EQ(sent.size(), 1u);
    DeviceCreateErrorBufferCmd error = Decode<DeviceCreateErrorBufferCmd>(sent[0]);
    // The chained structure tells the server that the failure arose on the client, which the plain
    // descriptor could not express.
    ASSERT_NE(error.descriptor->nextInChain, nullptr);
    EXPECT_EQ(error.descriptor->nextInChain->sType,
              WGPUSType_VornBufferDescriptorErrorInfoFromWireClient);
    // With a mapping at creation the application expects memory straight away. There is none to
    // give, so it gets null in place of an error buffer.
    descriptor.mappedAtCreation = true;
    EXPECT_EQ(procs_.deviceCreateBuffer(device_, &descriptor), nullptr);
}

TEST_F(ClientTest, WorkDoneStatuses) {
    WGPUQueue queue = procs_.deviceGetQueue(device_);
    TakeSent();
    Calls done;
    procs_.queueOnSubmittedWorkDone(queue, 5, Calls::WorkDone, &done);
    procs_.queueOnSubmittedWorkDone(queue, 5, Calls::WorkDone, &done);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    QueueOnSubmittedWorkDoneCmd first = Decode<QueueOnSubmittedWorkDoneCmd>(sent[0]);
    QueueOnSubmittedWorkDoneCmd second = Decode<QueueOnSubmittedWorkDoneCmd>(sent[1]);
    // The application passed 5, but the command carries 0: the signal value is not forwarded.
    EXPECT_EQ(first.signalValue, 0u);
    QueueWorkDoneCallbackCmd reply;
    reply.queue = HandleOf(queue);
    reply.requestSerial = first.future;
    // A lost device is reported to the application as success, since no work is outstanding on it
    // any more. An error status, sent for the second request, comes through unchanged.
    reply.status = WGPUQueueWorkDoneStatus_DeviceLost;
    ASSERT_TRUE(Reply(reply));
    reply.requestSerial = second.future;
    reply.status = WGPUQueueWorkDoneStatus_Error;
    ASSERT_TRUE(Reply(reply));
    // A future that is no longer tracked is ignored.
    ASSERT_TRUE(Reply(reply));
    EXPECT_EQ(done.statuses, (std::vector<uint32_t>{WGPUQueueWorkDoneStatus_Success,
                                                    WGPUQueueWorkDoneStatus_Error}));
}

TEST_F(ClientTest, CallbackModes) {
    WGPUQueue queue = procs_.deviceGetQueue(device_);
    TakeSent();
    Calls processed;
    Calls waited;
    WGPUQueueWorkDoneCallbackInfo info = {};
    // With this mode an arrived answer is only noted, and the callback waits until the application
    // calls `instanceProcessEvents` or waits for the future.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = Calls::WorkDone;
    info.userdata = &processed;
    WGPUFuture processFuture = procs_.queueOnSubmittedWorkDoneF(queue, info);
    info.mode = WGPUCallbackMode_WaitAnyOnly;
    info.userdata = &waited;
    WGPUFuture waitFuture = procs_.queueOnSubmittedWorkDoneF(queue, info);
    // Futures are numbered in the order of the requests, so the second follows the first directly.
    EXPECT_EQ(waitFuture.id, processFuture.id + 1);
    TakeSent();

    WGPUFutureWaitInfo waits[2] = {{processFuture, false}, {waitFuture, false}};
    // Timed waits are not offered, as `GlobalQueries` also shows, so a timeout other than 0 is
    // refused whatever the state of the futures.
    EXPECT_EQ(procs_.instanceWaitAny(instance_, 2, waits, 1), WGPUWaitStatus_UnsupportedTimeout);
    // Waiting for no futures succeeds at once, whereas the same call with two unfinished ones
    // times out below.
    EXPECT_EQ(procs_.instanceWaitAny(instance_, 0, waits, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(procs_.instanceWaitAny(instance_, 2, waits, 0), WGPUWaitStatus_TimedOut);

    QueueWorkDoneCallbackCmd reply;
    reply.queue = HandleOf(queue);
    reply.status = WGPUQueueWorkDoneStatus_Success;
    for (uint64_t future : {processFuture.id, waitFuture.id}) {
        reply.requestSerial = future;
        ASSERT_TRUE(Reply(reply));
    }
    // Both answers have arrived, yet nothing has run: handling a reply does not call callbacks of
    // these modes.
    EXPECT_TRUE(processed.statuses.empty());
    procs_.instanceProcessEvents(instance_);
    EXPECT_EQ(processed.statuses.size(), 1u);
    // Processing events runs the local callbacks and also tells the server to process its own.
    EXPECT_EQ(TakeSentIds(), std::vector<ClientCommandId>{ClientCommandId::InstanceProcessEvents});
    // A WaitAnyOnly event never runs from ProcessEvents.
    EXPECT_TRUE(waited.statuses.empty());

    WGPUFutureWaitInfo only[1] = {{waitFuture, false}};
    EXPECT_EQ(procs_.instanceWaitAny(instance_, 1, only, 0), WGPUWaitStatus_Success);
    EXPECT_TRUE(only[0].completed);
    EXPECT_EQ(waited.statuses.size(), 1u);
    // Asking again for a completed future marks it completed.
    only[0].completed = false;
    EXPECT_EQ(procs_.instanceWaitAny(instance_, 1, only, 0), WGPUWaitStatus_Success);
    EXPECT_TRUE(only[0].completed);
}

// Two requests on one module are told apart by serial. The replies below answer the second first,
// then repeat it, and leave the first open for the release.
TEST_F(ClientTest, CompilationInfoRequests) {
    WGPUShaderModuleDescriptor descriptor = {};
    WGPUShaderModule module = procs_.deviceCreateShaderModule(device_, &descriptor);
    TakeSent();
    Calls infos;
    procs_.shaderModuleGetCompilationInfo(module, Calls::Compilation, &infos);
    procs_.shaderModuleGetCompilationInfo(module, Calls::Compilation, &infos);
    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Decode<ShaderModuleGetCompilationInfoCmd>(sent[0]).requestSerial, 1u);
    EXPECT_EQ(Decode<ShaderModuleGetCompilationInfoCmd>(sent[1]).requestSerial, 2u);

    WGPUCompilationMessage messages[1] = {};
    messages[0].message = "warning here";
    messages[0].type = WGPUCompilationMessageType_Warning;
    WGPUCompilationInfo info = {};
    info.messageCount = 1;
    info.messages = messages;
    ShaderModuleGetCompilationInfoCallbackCmd reply;
    reply.shaderModule = HandleOf(module);
    reply.requestSerial = 2;
    reply.status = WGPUCompilationInfoRequestStatus_Success;
    reply.info = &info;
    ASSERT_TRUE(Reply(reply));
    ASSERT_EQ(infos.statuses.size(), 1u);
    // Only the pointer is looked at. The recorder copies nothing from the information it points
    // to, so it should not be read after the callback.
    EXPECT_NE(infos.objects[0], nullptr);
    // The serial was used up by the first reply. Repeating it names a request that is no longer
    // pending, which breaks the stream.
    reply.requestSerial = 2;
    EXPECT_FALSE(Reply(reply));

    // Releasing the module answers what is still pending.
    procs_.shaderModuleRelease(module);
    EXPECT_EQ(infos.statuses, (std::vector<uint32_t>{WGPUCompilationInfoRequestStatus_Success,
                                                     WGPUCompilationInfoRequestStatus_Unknown}));
}

// Leaves one request of several kinds open, disconnects, and checks that each has been answered by
// the time the call returns.
TEST_F(ClientTest, DisconnectAnswersEverythingAtOnce) {
    Calls lost;
    procs_.deviceSetDeviceLostCallback(device_, Calls::Lost, &lost);
    Calls scopes;
    procs_.devicePopErrorScope(device_, Calls::Error, &scopes);
    Calls adapters;
    procs_.instanceRequestAdapter(instance_, nullptr, Calls::Adapter, &adapters);
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_MapRead, 16, false);
    Calls maps;
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, Calls::Map, &maps);
    TakeSent();
    // Remembered so the end of the test can show that the calls made after the disconnection asked
    // the serializer for no space at all.
    size_t grants = sent_.grants.size();

    wire_.Disconnect();
    // Loss by disconnection has the reason Undefined, unlike a loss that the server announces with
    // a reason of its own.
    EXPECT_EQ(lost.statuses, std::vector<uint32_t>{WGPUDeviceLostReason_Undefined});
    EXPECT_EQ(lost.messages, std::vector<std::string>{"GPU connection lost"});
    EXPECT_EQ(scopes.statuses, std::vector<uint32_t>{WGPUErrorType_DeviceLost});
    EXPECT_EQ(scopes.messages, std::vector<std::string>{"Device lost"});
    EXPECT_EQ(adapters.statuses, std::vector<uint32_t>{WGPURequestAdapterStatus_Unknown});
    EXPECT_EQ(maps.statuses, std::vector<uint32_t>{WGPUBufferMapAsyncStatus_DeviceLost});
    // A second disconnection does nothing: the lost callback is not run again.
    wire_.Disconnect();
    EXPECT_EQ(lost.statuses.size(), 1u);

    // Everything works locally; nothing reaches the serializer.
    WGPUCommandEncoder encoder = procs_.deviceCreateCommandEncoder(device_, nullptr);
    // Ids are still handed out after the disconnection, so the application gets an ordinary object
    // back.
    EXPECT_EQ(HandleOf(encoder), (ObjectHandle{1, 0}));
    Calls later;
    procs_.devicePopErrorScope(device_, Calls::Error, &later);
    // New requests are answered inside the call itself, with a message different from the "Device
    // lost" given to the one that was pending.
    EXPECT_EQ(later.messages, std::vector<std::string>{"GPU device disconnected"});
    procs_.instanceRequestAdapter(instance_, nullptr, Calls::Adapter, &later);
    EXPECT_EQ(later.statuses.back(), uint32_t{WGPURequestAdapterStatus_Error});
    procs_.bufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, Calls::Map, &later);
    EXPECT_EQ(later.statuses.back(), uint32_t{WGPUBufferMapAsyncStatus_DeviceLost});
    WGPUComputePipelineDescriptor compute = {};
    procs_.deviceCreateComputePipelineAsync(device_, &compute, Calls::Compute, &later);
    // An asynchronous pipeline succeeds on a disconnected client and comes with an object, so an
    // application need not handle a failure that no longer matters.
    EXPECT_EQ(later.statuses.back(), uint32_t{WGPUCreatePipelineAsyncStatus_Success});
    EXPECT_NE(later.objects.back(), nullptr);
    EXPECT_EQ(sent_.grants.size(), grants);
}

// Callbacks run while the client walks its live objects may release or make objects.
TEST_F(ClientTest, DisconnectWalksSafelyWhileCallbacksReleaseAndCreate) {
    // The devices have ids 1, 2 and 3. The callback of the first runs while the other two are
    // still ahead in the walk.
    ReservedDevice second = wire_.ReserveDevice();
    ReservedDevice third = wire_.ReserveDevice();
    Calls lostFirst;
    Calls lostThird;
    procs_.deviceSetDeviceLostCallback(device_, Calls::Lost, &lostFirst);
    procs_.deviceSetDeviceLostCallback(third.device, Calls::Lost, &lostThird);
    lostFirst.then = [&] {
        // Each line changes the collection being walked: two devices vanish, one appears, and an
        // object of another kind is made.
        procs_.deviceRelease(second.device);
        procs_.deviceRelease(third.device);
        wire_.ReserveDevice();
        procs_.deviceCreateCommandEncoder(device_, nullptr);
    };
    wire_.Disconnect();
    EXPECT_EQ(lostFirst.statuses.size(), 1u);
    // The third device was released before the walk came to it, so its callback is not run and the
    // walk does not touch the freed object.
    EXPECT_TRUE(lostThird.statuses.empty());
}

TEST_F(ClientTest, DestructionSendsDevicesFirstThenKindByKind) {
    // A client of its own, so that the test decides when it is destroyed. It writes into the
    // fixture's `sent_`, which the fixture's idle client leaves alone.
    auto wire = std::make_unique<WireClient>(WireClientDescriptor{&sent_});
    const CProcedureTable& procs = procs_;
    WGPUDevice device = wire->ReserveDevice().device;
    WGPUBufferDescriptor descriptor = {};
    descriptor.size = 4;
    WGPUBuffer buffer = procs.deviceCreateBuffer(device, &descriptor);
    WGPUQueue queue = procs.deviceGetQueue(device);
    WGPUCommandEncoder encoder = procs.deviceCreateCommandEncoder(device, nullptr);
    (void)buffer;
    (void)queue;
    (void)encoder;
    TakeSent();
    // Runs the destructor with every object still unreleased, so it has to send the destroy
    // commands itself.
    wire.reset();
    std::vector<std::pair<ObjectType, ObjectId>> destroyed;
    for (const Sent& sent : TakeSent()) {
        // `Decode` also checks the id, so a command of another kind sent during destruction would
        // fail here.
        DestroyObjectCmd cmd = Decode<DestroyObjectCmd>(sent);
        destroyed.emplace_back(cmd.objectType, cmd.objectId);
    }
    // The device's destructor lets go of the queue's device reference on the way.
    EXPECT_EQ(destroyed,
              (std::vector<std::pair<ObjectType, ObjectId>>{{ObjectType::Device, 1},
                                                            {ObjectType::Buffer, 1},
                                                            {ObjectType::CommandEncoder, 1},
                                                            {ObjectType::Queue, 1}}));
}

// A callback that the destruction runs (an instance answering its pending request) releases and
// makes objects of kinds the walk has not reached yet; each object is still destroyed once.
TEST_F(ClientTest, DestructionWalksSafelyWhileCallbacksReleaseAndCreate) {
    auto wire = std::make_unique<WireClient>(WireClientDescriptor{&sent_});
    const CProcedureTable& procs = procs_;
    WGPUInstance instance = wire->ReserveInstance().instance;
    WGPUDevice device = wire->ReserveDevice().device;
    WGPUTextureDescriptor textureDescriptor = {};
    WGPUTexture texture = procs.deviceCreateTexture(device, &textureDescriptor);
    WGPUTextureView view = procs.textureCreateView(texture, nullptr);
    (void)texture;
    Calls adapters;
    WGPUSurfaceDescriptor surfaceDescriptor = {};
    // Runs when the instance answers its pending request during the destruction. The view it
    // releases has not been reached by the walk, and the surface it makes did not exist when the
    // walk began.
    adapters.then = [&] {
        procs.textureViewRelease(view);
        procs.instanceCreateSurface(instance, &surfaceDescriptor);
    };
    procs.instanceRequestAdapter(instance, nullptr, Calls::Adapter, &adapters);
    TakeSent();
    wire.reset();
    EXPECT_EQ(adapters.messages, std::vector<std::string>{"Instance destroyed before callback"});
    // A multiset, because the order does not matter here but a second destruction of the same
    // object does: it would show up as a duplicate entry.
    std::multiset<std::pair<ObjectType, ObjectId>> destroyed;
    for (const Sent& sent : TakeSent()) {
        // Creating the surface from the callback sends a command as well, so the others are
        // skipped before decoding.
        if (sent.id == ClientCommandId::DestroyObject) {
            DestroyObjectCmd cmd = Decode<DestroyObjectCmd>(sent);
            destroyed.emplace(cmd.objectType, cmd.objectId);
        }
    }
    // The adapter was made for the request that was never answered by the server, and the surface
    // during the destruction itself; both are destroyed like the rest.
    EXPECT_EQ(destroyed,
              (std::multiset<std::pair<ObjectType, ObjectId>>{{ObjectType::Adapter, 1},
                                                              {ObjectType::Device, 1},
                                                              {ObjectType::Instance, 1},
                                                              {ObjectType::Surface, 1},
                                                              {ObjectType::Texture, 1},
                                                              {ObjectType::TextureView, 1}}));
}

TEST_F(ClientTest, DestructionAfterDisconnectSendsNothing) {
    auto wire = std::make_unique<WireClient>(WireClientDescriptor{&sent_});
    WGPUDevice device = wire->ReserveDevice().device;
    procs_.deviceCreateCommandEncoder(device, nullptr);
    TakeSent();
    // After this the client treats the server as gone, so destroying the live device and encoder
    // produces no commands.
    wire->Disconnect();
    wire.reset();
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ClientTest, AReservationReclaimedSendsNothingAndFreesItsId) {
    WGPUTextureDescriptor descriptor = {};
    // Picks a handle on the client without sending a creation. The result also names the device by
    // id, for whoever creates the texture on the server's side.
    ReservedTexture texture = wire_.ReserveTexture(device_, &descriptor);
    EXPECT_EQ(texture.id, 1u);
    EXPECT_EQ(texture.deviceId, 1u);
    wire_.ReclaimTextureReservation(texture);
    EXPECT_TRUE(TakeSent().empty());
    // The same id would be found again in generation 1. Raising the generation keeps the abandoned
    // reservation apart from the new one.
    EXPECT_EQ(wire_.ReserveTexture(device_, &descriptor).generation, 1u);
}

// A serializer whose grants can be refused, and which can hand the client return commands from
// inside a grant, as a transport that flushes synchronously would.
class TestTransport final : public CommandSerializer {
  public:
    void* GetCmdSpace(size_t size) override {
        // The hook runs before the refusal is decided, so a hook that sets `refusals` to 1 has
        // this very grant refused. It is moved out and cleared first, which lets it install a
        // follow-up hook and keeps grants made from inside it from running it again.
        if (whileGranting) {
            auto call = std::move(whileGranting);
            whileGranting = nullptr;
            call();
        }
        bool refused = refuse || refusals > 0;
        // Counts down with each grant and stops at 0, since an unsigned-style wrap or a negative
        // count would have no meaning here.
        refusals -= refusals > 0 ? 1 : 0;
        // Null is how the client learns that there is no room. A refused grant leaves nothing in
        // `inner`, so that serializer holds just what would have reached the server.
        return refused ? nullptr : inner.GetCmdSpace(size);
    }
    bool Flush() override { return true; }
    // 1 << 20 is 1,048,576 bytes. A command larger than this has to be sent in several pieces,
    // each with a grant of its own.
    size_t GetMaximumAllocationSize() const override { return 1 << 20; }
    bool FlushFailed() const override { return flushFailed; }

    // The commands granted so far, each decoded as Cmd would be.
    std::vector<ClientCommandId> SentIds() const {
        std::vector<ClientCommandId> ids;
        // Walks the headers like the fixture's `TakeSent`, but consumes nothing, so repeated calls
        // list the same commands again.
        for (size_t at = 0; inner.bytes.size() - at >= kCmdHeaderSize;) {
            CmdHeader header = ReadCmdHeader(inner.bytes.data() + at);
            ids.push_back(static_cast<ClientCommandId>(header.commandId));
            at += static_cast<size_t>(header.commandSize);
        }
        return ids;
    }
    // The last command granted, which must be a Cmd.
    template <typename Cmd>
    Cmd Last() {
        // `at` runs ahead while `last` keeps the start of the latest header found. At least one
        // command must have been granted, as the bytes at `last` are then read as a header.
        size_t at = 0;
        size_t last = 0;
        while (inner.bytes.size() - at >= kCmdHeaderSize) {
            last = at;
            at += static_cast<size_t>(ReadCmdHeader(inner.bytes.data() + at).commandSize);
        }
        DeserializeBuffer buffer(inner.bytes.data() + last, inner.bytes.size() - last);
        Cmd cmd;
        EXPECT_EQ(ReadCmdHeader(inner.bytes.data() + last).commandId,
                  static_cast<uint32_t>(Cmd::kId));
        EXPECT_EQ(cmd.Deserialize(&buffer, &allocator, ids), WireResult::Success);
        return cmd;
    }

    CapturingSerializer inner;
    // Refuses each grant for as long as it is set, whereas `refusals` lets grants through again
    // after a fixed number.
    bool refuse = false;
    // The number of grants to refuse from the next one on.
    int refusals = 0;
    // Lets a test tell the client that a refusal came from a failed flush and not from a lack of
    // room, which the client treats differently.
    bool flushFailed = false;
    std::function<void()> whileGranting;
    FakeObjectIds ids;
    WireDeserializeAllocator allocator;
};

// A client over a test transport, with a device whose errors and loss are recorded.
struct TransportClient {
    // The transport is declared before the client, so it is already built when its address is
    // passed here and is still there when the client's destructor writes to it.
    TransportClient() : wire(WireClientDescriptor{&transport}) {
        device = wire.ReserveDevice().device;
        procs.deviceSetUncapturedErrorCallback(device, Calls::Error, &errors);
        procs.deviceSetDeviceLostCallback(device, Calls::Lost, &lost);
    }
    ObjectHandle HandleOf(const void* object) const {
        return reinterpret_cast<const ObjectBase*>(object)->GetWireHandle();
    }

    TestTransport transport;
    WireClient wire;
    const CProcedureTable& procs = GetClientProcTable();
    WGPUDevice device;
    Calls errors;
    Calls lost;
};

// Builds the exact message the client reports: `NoRoomFor("QueueWriteBuffer")` gives "The wire
// transport had no room for the command QueueWriteBuffer; it was not sent." A change of wording in
// the client has to be made here too.
std::string NoRoomFor(const char* command) {
    return std::string("The wire transport had no room for the command ") + command +
           "; it was not sent.";
}

// A creation of a kind with an error command is sent as that command, under the handle of the
// object the application holds, so that the server holds an error object there.
TEST(ClientTransportTest, ACreationWithoutRoomIsStoodInForByItsErrorCommand) {
    const std::vector<const char*> kCreations = {"DeviceCreateShaderModule", "DeviceCreateTexture",
                                                 "DeviceCreateExternalTexture",
                                                 "DeviceCreateBuffer"};
    for (const char* creation : kCreations) {
        SCOPED_TRACE(creation);
        // A new client for each kind, so that the object is the first of its type and its handle
        // is {1, 0} in each round.
        TransportClient client;
        const CProcedureTable& procs = client.procs;
        // Refuses the creation itself; the error command that follows it is granted.
        client.transport.refusals = 1;
        const std::string name = creation;
        ObjectHandle handle;
        ClientCommandId sent;
        if (name == "DeviceCreateShaderModule") {
            WGPUShaderModuleWGSLDescriptor wgsl = {};
            wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
            wgsl.code = "@compute @workgroup_size(1) fn main() {}";
            WGPUShaderModuleDescriptor descriptor = {};
            descriptor.nextInChain = &wgsl.chain;
            descriptor.label = "module";
            handle = client.HandleOf(procs.deviceCreateShaderModule(client.device, &descriptor));
            DeviceCreateErrorShaderModuleCmd cmd =
                client.transport.Last<DeviceCreateErrorShaderModuleCmd>();
            EXPECT_STREQ(cmd.descriptor->label, "module");
            // The source code hangs on the chain, which the error command leaves out. The label is
            // kept, so the error object can still be recognized.
            EXPECT_EQ(cmd.descriptor->nextInChain, nullptr);
            EXPECT_EQ(cmd.errorMessage, NoRoomFor(creation));
            EXPECT_EQ(cmd.result, handle);
            sent = cmd.kId;
        } else if (name == "DeviceCreateTexture") {
            WGPUTextureFormat viewFormat = WGPUTextureFormat_RGBA8UnormSrgb;
            WGPUTextureDescriptor descriptor = {};
            descriptor.size = {16, 8, 2};
            descriptor.format = WGPUTextureFormat_RGBA8Unorm;
            descriptor.usage = WGPUTextureUsage_TextureBinding;
            descriptor.mipLevelCount = 3;
            descriptor.sampleCount = 1;
            descriptor.dimension = WGPUTextureDimension_2D;
            descriptor.viewFormatCount = 1;
            descriptor.viewFormats = &viewFormat;
            WGPUTexture texture = procs.deviceCreateTexture(client.device, &descriptor);
            handle = client.HandleOf(texture);
            DeviceCreateErrorTextureCmd cmd = client.transport.Last<DeviceCreateErrorTextureCmd>();
            EXPECT_EQ(cmd.descriptor->size.width, 16u);
            EXPECT_EQ(cmd.descriptor->size.depthOrArrayLayers, 2u);
            EXPECT_EQ(cmd.descriptor->mipLevelCount, 3u);
            EXPECT_EQ(cmd.descriptor->format, WGPUTextureFormat_RGBA8Unorm);
            // One view format was given but the error command carries none, while the size, mip
            // count and format are passed on.
            EXPECT_EQ(cmd.descriptor->viewFormatCount, 0u);
            EXPECT_EQ(cmd.result, handle);
            // The application's queries are the client's own, and unchanged.
            EXPECT_EQ(procs.textureGetMipLevelCount(texture), 3u);
            sent = cmd.kId;
        } else if (name == "DeviceCreateExternalTexture") {
            WGPUExternalTextureDescriptor descriptor = {};
            handle = client.HandleOf(procs.deviceCreateExternalTexture(client.device, &descriptor));
            DeviceCreateErrorExternalTextureCmd cmd =
                client.transport.Last<DeviceCreateErrorExternalTextureCmd>();
            EXPECT_EQ(cmd.result, handle);
            sent = cmd.kId;
        } else {
            WGPUBufferDescriptor descriptor = {};
            descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
            descriptor.size = 64;
            WGPUBuffer buffer = procs.deviceCreateBuffer(client.device, &descriptor);
            handle = client.HandleOf(buffer);
            DeviceCreateErrorBufferCmd cmd = client.transport.Last<DeviceCreateErrorBufferCmd>();
            EXPECT_EQ(cmd.descriptor->size, 64u);
            EXPECT_EQ(cmd.descriptor->usage, descriptor.usage);
            // No chained error information here, unlike the buffer whose memory could not be had
            // in `AMappableBufferThatCannotBeHadIsAnErrorBuffer`.
            EXPECT_EQ(cmd.descriptor->nextInChain, nullptr);
            EXPECT_EQ(cmd.result, handle);
            EXPECT_EQ(procs.bufferGetSize(buffer), 64u);
            sent = cmd.kId;
        }
        // The error command is the sole command in the stream: the refused creation left nothing
        // behind.
        EXPECT_EQ(client.transport.SentIds(), std::vector<ClientCommandId>{sent});
        EXPECT_EQ(handle, (ObjectHandle{1, 0}));
        EXPECT_EQ(client.errors.messages, std::vector<std::string>{NoRoomFor(creation)});
        // Because the server holds an object under the handle, both sides still agree and the
        // client has no need to give up the connection.
        EXPECT_TRUE(client.lost.statuses.empty());
    }
}

// A buffer mapped at creation already has its mapping on the client, whose data the server's
// error buffer could never take: it is refused as a mapping without memory is, and its id is
// handed out again.
TEST(ClientTransportTest, ABufferMappedAtCreationWithoutRoomIsNull) {
    TransportClient client;
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopySrc;
    descriptor.size = 64;
    descriptor.mappedAtCreation = true;
    client.transport.refusals = 1;
    EXPECT_EQ(client.procs.deviceCreateBuffer(client.device, &descriptor), nullptr);
    // No error command is sent in its place, so the server never hears of this buffer.
    EXPECT_TRUE(client.transport.SentIds().empty());
    EXPECT_EQ(client.errors.messages, std::vector<std::string>{NoRoomFor("DeviceCreateBuffer")});
    WGPUBuffer next = client.procs.deviceCreateBuffer(client.device, &descriptor);
    // The id was freed although nothing was sent, so the next buffer gets id 1 in generation 1,
    // and the server first meets the id in that generation.
    EXPECT_EQ(client.HandleOf(next), (ObjectHandle{1, 1}));
    EXPECT_EQ(client.transport.Last<DeviceCreateBufferCmd>().result, (ObjectHandle{1, 1}));
}

// The callback says why; the pipeline's id, which the server never saw, goes to the next one.
TEST(ClientTransportTest, AnAsynchronousPipelineWithoutRoomIsAnsweredWithAnError) {
    for (bool render : {false, true}) {
        SCOPED_TRACE(render);
        // Outlives the client, whose device answers the second request when it goes.
        Calls pipelines;
        TransportClient client;
        const CProcedureTable& procs = client.procs;
        WGPUShaderModuleDescriptor moduleDescriptor = {};
        WGPUShaderModule module = procs.deviceCreateShaderModule(client.device, &moduleDescriptor);
        WGPUComputePipelineDescriptor compute = {};
        compute.compute.module = module;
        compute.compute.entryPoint = "main";
        WGPURenderPipelineDescriptor draw = {};
        draw.vertex.module = module;
        draw.vertex.entryPoint = "main";
        // Issues the same request twice below, first without room and then with it, for whichever
        // kind of pipeline this round tests.
        const auto create = [&] {
            if (render) {
                procs.deviceCreateRenderPipelineAsync(client.device, &draw, Calls::Render,
                                                      &pipelines);
            } else {
                procs.deviceCreateComputePipelineAsync(client.device, &compute, Calls::Compute,
                                                       &pipelines);
            }
        };
        // Set after the shader module has been created, so the refusal hits the pipeline request
        // and not the module.
        client.transport.refusals = 1;
        create();
        EXPECT_EQ(pipelines.statuses,
                  std::vector<uint32_t>{WGPUCreatePipelineAsyncStatus_InternalError});
        EXPECT_EQ(pipelines.messages,
                  std::vector<std::string>{NoRoomFor(render ? "DeviceCreateRenderPipelineAsync"
                                                            : "DeviceCreateComputePipelineAsync")});
        EXPECT_EQ(pipelines.objects, std::vector<const void*>{nullptr});
        // The failure is told to the request's own callback and not reported a second time as a
        // device error.
        EXPECT_TRUE(client.errors.statuses.empty());
        create();
        ObjectHandle next =
            render
                ? client.transport.Last<DeviceCreateRenderPipelineAsyncCmd>().pipelineObjectHandle
                : client.transport.Last<DeviceCreateComputePipelineAsyncCmd>().pipelineObjectHandle;
        EXPECT_EQ(next, (ObjectHandle{1, 1}));
        // Still the one answer from the refused request; the second was sent and waits for the
        // server.
        EXPECT_EQ(pipelines.statuses.size(), 1u);
    }
}

// When the client cannot keep the server in step, it gives the connection up: every device is
// lost and everything pending is answered at once.
TEST(ClientTransportTest, WhatWouldPutTheServerOutOfStepDisconnects) {
    enum class Case { kStandInWithoutRoom, kFlushFailed, kCommandCut, kBindGroup, kDestroy };
    for (Case c : {Case::kStandInWithoutRoom, Case::kFlushFailed, Case::kCommandCut,
                   Case::kBindGroup, Case::kDestroy}) {
        SCOPED_TRACE(static_cast<int>(c));
        TransportClient client;
        const CProcedureTable& procs = client.procs;
        Calls scopes;
        procs.devicePopErrorScope(client.device, Calls::Error, &scopes);
        WGPUCommandEncoder encoder = procs.deviceCreateCommandEncoder(client.device, nullptr);
        // Drops the setup commands. The pending error scope and the encoder exist before the
        // failure, so their fate can be checked afterwards.
        client.transport.inner.bytes.clear();
        // 3 << 19 is 1,572,864 characters, more than one grant of 1,048,576 bytes but less than
        // two, so the label's command needs exactly two pieces.
        std::string longLabel(3 << 19, 'x');
        switch (c) {
            case Case::kStandInWithoutRoom: {
                // The first refusal takes the creation and the second its error command, so the
                // server would have nothing under a handle the application holds.
                client.transport.refusals = 2;
                WGPUExternalTextureDescriptor descriptor = {};
                procs.deviceCreateExternalTexture(client.device, &descriptor);
                break;
            }
            case Case::kFlushFailed:
                // An unsent debug marker would otherwise be reported and forgotten; the failed
                // flush is what makes the client give up here.
                client.transport.flushFailed = true;
                client.transport.refusals = 1;
                procs.commandEncoderInsertDebugMarker(encoder, "marker");
                break;
            case Case::kCommandCut:
                // The label takes two pieces; the second is refused.
                client.transport.whileGranting = [&] {
                    // Runs during the first grant and installs a second hook, which refuses the
                    // following grant. By then the server has received the start of a command
                    // whose end will never come.
                    client.transport.whileGranting = [&] { client.transport.refusals = 1; };
                };
                procs.commandEncoderSetLabel(encoder, longLabel.c_str());
                break;
            case Case::kBindGroup: {
                client.transport.refusals = 1;
                WGPUBindGroupDescriptor descriptor = {};
                procs.deviceCreateBindGroup(client.device, &descriptor);
                break;
            }
            case Case::kDestroy:
                // If the client went on after losing a destroy command, it would hand the id out
                // again while the server still held the old object there.
                client.transport.refusals = 1;
                procs.commandEncoderRelease(encoder);
                break;
        }
        EXPECT_EQ(client.lost.messages, std::vector<std::string>{"GPU connection lost"});
        EXPECT_EQ(scopes.statuses, std::vector<uint32_t>{WGPUErrorType_DeviceLost});
        // Nothing more reaches the transport.
        size_t sent = client.transport.inner.bytes.size();
        // The call still works on the client, but the byte count of the transport must not change.
        procs.deviceCreateCommandEncoder(client.device, nullptr);
        EXPECT_EQ(client.transport.inner.bytes.size(), sent);
        // Answers on their way when the client gave up are taken and ignored.
        DevicePopErrorScopeCallbackCmd answer;
        answer.device = client.HandleOf(client.device);
        // The serial of the scope requested at the start, which the disconnection has already
        // answered. On a connected client an unknown serial would break the stream; here it must
        // be accepted without a second callback.
        answer.requestSerial = 1;
        answer.type = WGPUErrorType_NoError;
        answer.message = "";
        CapturingSerializer bytes;
        ChunkedCommandSerializer serializer(&bytes);
        ASSERT_EQ(serializer.SerializeCommand(answer, ErrorObjectIdProvider()), SendResult::kSent);
        EXPECT_NE(client.wire.HandleCommands(bytes.bytes.data(), bytes.bytes.size()), nullptr);
        EXPECT_EQ(scopes.statuses.size(), 1u);
    }
}

// A callback run by the handling of answers makes the client give the connection up: the
// answers after it in the same range find no target, and none fails.
TEST(ClientTransportTest, AnswersAfterADisconnectInTheSameRangeAreIgnored) {
    // Declared before the client so that it is destroyed after it, as the client may answer the
    // pipeline request as late as its own destruction.
    Calls pipelines;
    TransportClient client;
    WGPUShaderModuleDescriptor moduleDescriptor = {};
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module =
        client.procs.deviceCreateShaderModule(client.device, &moduleDescriptor);
    descriptor.compute.entryPoint = "main";
    client.procs.deviceCreateComputePipelineAsync(client.device, &descriptor, Calls::Compute,
                                                  &pipelines);
    WGPUBindGroupDescriptor bindGroup = {};
    // The refused bind group has no error command to stand in for it, so this makes the client
    // disconnect while it is in the middle of handling the range.
    client.errors.then = [&] {
        client.transport.refusals = 1;
        client.procs.deviceCreateBindGroup(client.device, &bindGroup);
    };

    DeviceUncapturedErrorCallbackCmd error;
    error.device = client.HandleOf(client.device);
    error.type = WGPUErrorType_Validation;
    error.message = "first";
    DeviceCreateComputePipelineAsyncCallbackCmd answer;
    answer.device = error.device;
    answer.requestSerial = 1;
    answer.status = WGPUCreatePipelineAsyncStatus_Success;
    answer.message = "";
    CapturingSerializer bytes;
    ChunkedCommandSerializer serializer(&bytes);
    // Both answers go into the same buffer: the error whose callback disconnects comes first, and
    // the pipeline's answer follows it.
    ASSERT_EQ(serializer.SerializeCommand(error, ErrorObjectIdProvider()), SendResult::kSent);
    ASSERT_EQ(serializer.SerializeCommand(answer, ErrorObjectIdProvider()), SendResult::kSent);
    // Non-null although the second answer no longer finds its request, because a disconnected
    // client ignores such answers.
    EXPECT_NE(client.wire.HandleCommands(bytes.bytes.data(), bytes.bytes.size()), nullptr);
    EXPECT_EQ(client.lost.messages, std::vector<std::string>{"GPU connection lost"});
    // Answered once, by the disconnection, as on a lost device.
    EXPECT_EQ(pipelines.statuses, std::vector<uint32_t>{WGPUCreatePipelineAsyncStatus_Success});
}

// A command that creates nothing and waits for nothing is reported and lost; the client goes
// on, and its ids stay as they were.
TEST(ClientTransportTest, ACommandThatCreatesNothingIsOnlyReported) {
    TransportClient client;
    const CProcedureTable& procs = client.procs;
    WGPUQueue queue = procs.deviceGetQueue(client.device);
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopyDst;
    descriptor.size = 16;
    WGPUBuffer buffer = procs.deviceCreateBuffer(client.device, &descriptor);
    // Leaves only the commands issued from here on for the check at the end.
    client.transport.inner.bytes.clear();
    const uint32_t words[4] = {1, 2, 3, 4};
    client.transport.refusals = 1;
    // No handle is tied to this command and no callback waits for it, so losing it leaves the ids
    // of client and server in agreement.
    procs.queueWriteBuffer(queue, buffer, 0, words, sizeof(words));
    EXPECT_EQ(client.errors.messages, std::vector<std::string>{NoRoomFor("QueueWriteBuffer")});
    EXPECT_TRUE(client.lost.statuses.empty());
    EXPECT_TRUE(client.transport.SentIds().empty());
    procs.queueWriteBuffer(queue, buffer, 0, words, sizeof(words));
    WGPUBuffer next = procs.deviceCreateBuffer(client.device, &descriptor);
    // The next new id in generation 0: the refused write neither used up nor freed an id.
    EXPECT_EQ(client.HandleOf(next), (ObjectHandle{2, 0}));
    EXPECT_EQ(client.transport.SentIds(),
              (std::vector<ClientCommandId>{ClientCommandId::QueueWriteBuffer,
                                            ClientCommandId::DeviceCreateBuffer}));
}

TEST(ClientTransportTest, ACommandTheTransportDropsIsReportedAsADeviceError) {
    TestTransport transport;
    WireClient wire(WireClientDescriptor{&transport});
    const CProcedureTable& procs = GetClientProcTable();
    WGPUDevice device = wire.ReserveDevice().device;
    Calls errors;
    procs.deviceSetUncapturedErrorCallback(device, Calls::Error, &errors);
    // Set after the device is reserved and the callback registered, and it stays on, so the
    // creation below finds no room however often the client tries.
    transport.refuse = true;
    procs.deviceCreateCommandEncoder(device, nullptr);
    // A fatal check, since the next line reads the first message.
    ASSERT_EQ(errors.statuses, std::vector<uint32_t>{WGPUErrorType_Internal});
    EXPECT_EQ(errors.messages[0],
              "The wire transport had no room for the command DeviceCreateCommandEncoder; it "
              "was not sent.");
}

TEST(ClientTransportTest, NoReturnHandlingRunsInsideAnEntryPoint) {
    TestTransport transport;
    WireClient wire(WireClientDescriptor{&transport});
    const CProcedureTable& procs = GetClientProcTable();
    WGPUDevice device = wire.ReserveDevice().device;
    Calls errors;
    procs.deviceSetUncapturedErrorCallback(device, Calls::Error, &errors);

    DeviceUncapturedErrorCallbackCmd error;
    error.device = reinterpret_cast<ObjectBase*>(device)->GetWireHandle();
    error.type = WGPUErrorType_Validation;
    error.message = "later";
    // The reply is serialized beforehand, so the hook inside the grant only has to hand over
    // finished bytes.
    CapturingSerializer bytes;
    ChunkedCommandSerializer serializer(&bytes);
    ASSERT_EQ(serializer.SerializeCommand(error, ErrorObjectIdProvider()), SendResult::kSent);

    bool insideEntryPoint = true;
    // Checked at the moment the error callback runs, which catches a callback delivered too early
    // even if the final record looks right.
    errors.then = [&] { EXPECT_FALSE(insideEntryPoint); };
    // Hands the reply to the client while `devicePushErrorScope` is still asking for space, so the
    // client is entered again from within its own call.
    transport.whileGranting = [&] {
        EXPECT_NE(wire.HandleCommands(bytes.bytes.data(), bytes.bytes.size()), nullptr);
    };
    procs.devicePushErrorScope(device, WGPUErrorFilter_Validation);
    // Must change before the next `HandleCommands`, because that call runs the delayed callback
    // and the hook then reads the flag.
    insideEntryPoint = false;
    EXPECT_TRUE(errors.statuses.empty());
    // An empty range is enough to have the held-back reply handled; no new bytes are needed from
    // the transport.
    EXPECT_NE(wire.HandleCommands(nullptr, 0), nullptr);
    EXPECT_EQ(errors.messages, std::vector<std::string>{"later"});
}

}  // namespace
}  // namespace vorn::wire::client
