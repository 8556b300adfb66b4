// Tests of client and server together, over the in-process transport, with a mocked procedure
// table in the place of the implementation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vorn/utils/in_process_wire.h"
#include "vorn/utils/terrible_command_buffer.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/storage_dispatch_for_testing.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_mock_procs_autogen.h"
#include "vorn/wire/wire_server.h"

namespace vorn::wire {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using testing::MockProcTable;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::StrEq;

// Drives a wire client and a wire server joined by two command buffers in one process, with a
// mocked procedure table behind the server. A test calls the client's procedures, which are
// recorded as commands; Flush delivers them to the server, whose native calls land on the mock,
// and brings the replies back to the client's callbacks. Expectations therefore have to stand
// before the flush that meets them. Native handles are made-up addresses, 0x20010 for 1 and
// 0x20020 for 2, which the tests only compare and pass on.
template <typename Handle>
Handle Native(uintptr_t value) {
    return reinterpret_cast<Handle>(0x20000 + value * 16);
}

// Gives each test a connected pair with one injected device and its queue. device_ and queue_ are
// the client's handles, for calls through wire_; kDevice and kQueue are their native counterparts,
// for expectations on procs_. Mixing the two sides up compiles, since the types are the same.
class WireTest : public ::testing::Test {
  protected:
    WireTest() {
        WireServerDescriptor serverDescriptor;
        serverDescriptor.procs = &procs_.GetProcs();
        serverDescriptor.serializer = &serverToClient_;
        server_ = std::make_unique<WireServer>(&serverDescriptor);
        // Each end needs its outgoing buffer at construction and each buffer needs the end that
        // reads it, so the handlers are set only once the ends exist.
        clientToServer_.SetHandler(server_.get());
        client_ = std::make_unique<WireClient>(WireClientDescriptor{&clientToServer_});
        serverToClient_.SetHandler(client_.get());

        // The reservation yields a client handle together with the id and generation it stands
        // for. Injecting kDevice under that same pair makes commands on device_ reach kDevice.
        ReservedDevice reserved = client_->ReserveDevice();
        device_ = reserved.device;
        // Stands before the injection so that a callback registered during it is already captured.
        // The saved pair lets a test play an error of the implementation.
        EXPECT_CALL(procs_, DeviceSetUncapturedErrorCallback(kDevice, _, _))
            .WillRepeatedly(DoAll(SaveArg<1>(&errorCallback_), SaveArg<2>(&errorUserdata_)));
        EXPECT_TRUE(server_->InjectDevice(kDevice, reserved.id, reserved.generation));
        // Nothing is flushed here: the queue command waits for the test's own Flush, and a test
        // that never flushed would leave this expectation unmet.
        EXPECT_CALL(procs_, DeviceGetQueue(kDevice)).WillOnce(Return(kQueue));
        queue_ = wire_.deviceGetQueue(device_);
    }

    // The mock is verified first, so that calls made by the teardown count neither for nor against
    // the test's expectations. The client goes next, while the server is still there to take its
    // last commands.
    ~WireTest() override {
        ::testing::Mock::VerifyAndClearExpectations(&procs_);
        // The client's destroy commands reach the server; nothing comes back to it any more.
        client_.reset();
        // The client is already destroyed, so the buffer must not keep a pointer to it.
        serverToClient_.SetHandler(nullptr);
        // Has to come before the server is destroyed, since clientToServer_ still hands its bytes
        // to it.
        clientToServer_.Flush();
        server_.reset();
    }

    // The frame's end: both directions delivered, as the samples deliver them.
    bool Flush() {
        return utils::FlushInProcessWire(&clientToServer_, &serverToClient_, server_.get(),
                                         client_.get());
    }

    const WGPUDevice kDevice = Native<WGPUDevice>(1);
    const WGPUQueue kQueue = Native<WGPUQueue>(2);

    // Nice, so native calls without an expectation pass quietly and a test names just the calls it
    // is about. The table and both buffers are declared before the two ends and so outlive them.
    NiceMock<MockProcTable> procs_;
    utils::TerribleCommandBuffer clientToServer_;
    utils::TerribleCommandBuffer serverToClient_;
    std::unique_ptr<WireServer> server_;
    std::unique_ptr<WireClient> client_;
    const CProcedureTable& wire_ = client::GetClientProcTable();
    WGPUDevice device_ = nullptr;
    WGPUQueue queue_ = nullptr;
    WGPUErrorCallback errorCallback_ = nullptr;
    void* errorUserdata_ = nullptr;
};

// The error travels from the mock through the callback saved by the fixture, back over the wire
// and into the application's own callback.
TEST_F(WireTest, ErrorsOfTheImplementationReachTheApplication) {
    std::vector<std::string> messages;
    // The callback is a plain function pointer and can capture nothing, so the vector reaches it
    // as userdata.
    wire_.deviceSetUncapturedErrorCallback(
        device_,
        [](WGPUErrorType type, const char* message, void* userdata) {
            static_cast<std::vector<std::string>*>(userdata)->push_back(message);
        },
        &messages);
    EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, _))
        .WillOnce(Invoke([&](WGPUDevice, const WGPUCommandEncoderDescriptor*) {
            // Raised inside the native call, before it returns its encoder, so the error reply is
            // produced while a command is still being carried out.
            errorCallback_(WGPUErrorType_Validation, "Invalid descriptor.", errorUserdata_);
            return Native<WGPUCommandEncoder>(3);
        }));
    wire_.deviceCreateCommandEncoder(device_, nullptr);
    // The creation is only recorded so far; the native call and its error wait for the flush.
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(Flush());
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid descriptor."});
}

// A device, buffers, a compute pipeline and a submitted dispatch, all through the wire, and the
// result read back through a mapping.
TEST_F(WireTest, ADispatchAndItsResultThroughTheWire) {
    const WGPUShaderModule module = Native<WGPUShaderModule>(10);
    const WGPUComputePipeline pipeline = Native<WGPUComputePipeline>(11);
    const WGPUBindGroupLayout layout = Native<WGPUBindGroupLayout>(12);
    const WGPUBindGroup group = Native<WGPUBindGroup>(13);
    const WGPUBuffer storage = Native<WGPUBuffer>(14);
    const WGPUBuffer readback = Native<WGPUBuffer>(15);
    const WGPUCommandEncoder encoder = Native<WGPUCommandEncoder>(16);
    const WGPUComputePassEncoder pass = Native<WGPUComputePassEncoder>(17);
    const WGPUCommandBuffer commands = Native<WGPUCommandBuffer>(18);
    // One vector plays the memory of both native buffers: the queue write fills it, the dispatch
    // multiplies it and the mapped range exposes it, so 1, 2, 3, 4 ends as 10, 20, 30, 40.
    std::vector<uint32_t> result = {1, 2, 3, 4};

    {
        // Commands must be carried out in the order the client issued them. The sequence also
        // tells the two identical buffer expectations apart: the first creation returns storage,
        // the second readback.
        InSequence order;
        EXPECT_CALL(procs_, DeviceCreateShaderModule(kDevice, _))
            .WillOnce(Invoke([&](WGPUDevice, const WGPUShaderModuleDescriptor* descriptor) {
                // The cast relies on the chain header being the first member of the WGSL
                // descriptor; the sType check confirms which struct arrived.
                auto* wgsl = reinterpret_cast<const WGPUShaderModuleWGSLDescriptor*>(
                    descriptor->nextInChain);
                EXPECT_EQ(wgsl->chain.sType, WGPUSType_ShaderModuleWGSLDescriptor);
                EXPECT_STREQ(wgsl->code, "@compute @workgroup_size(1) fn main() {}");
                return module;
            }));
        EXPECT_CALL(procs_, DeviceCreateComputePipeline(kDevice, _))
            .WillOnce(Invoke([&](WGPUDevice, const WGPUComputePipelineDescriptor* descriptor) {
                // The client sent clientModule; the server must have replaced it with the native
                // handle before the call.
                EXPECT_EQ(descriptor->compute.module, module);
                EXPECT_STREQ(descriptor->compute.entryPoint, "main");
                // The null layout crosses the wire as null, and the bind group layout is therefore
                // asked of the pipeline below.
                EXPECT_EQ(descriptor->layout, nullptr);
                return pipeline;
            }));
        EXPECT_CALL(procs_, DeviceCreateBuffer(kDevice, _)).WillOnce(Return(storage));
        EXPECT_CALL(procs_, DeviceCreateBuffer(kDevice, _)).WillOnce(Return(readback));
        EXPECT_CALL(procs_, ComputePipelineGetBindGroupLayout(pipeline, 0))
            .WillOnce(Return(layout));
        EXPECT_CALL(procs_, DeviceCreateBindGroup(kDevice, _))
            .WillOnce(Invoke([&](WGPUDevice, const WGPUBindGroupDescriptor* descriptor) {
                EXPECT_EQ(descriptor->layout, layout);
                EXPECT_EQ(descriptor->entryCount, 1u);
                EXPECT_EQ(descriptor->entries[0].buffer, storage);
                return group;
            }));
        // 16 bytes are the four uint32_t of the input. They are copied within the call, so the
        // test does not depend on how long the server keeps them.
        EXPECT_CALL(procs_, QueueWriteBuffer(kQueue, storage, 0, _, 16))
            .WillOnce(Invoke([&](WGPUQueue, WGPUBuffer, uint64_t, const void* data, size_t) {
                std::memcpy(result.data(), data, 16);
            }));
        EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, nullptr)).WillOnce(Return(encoder));
        EXPECT_CALL(procs_, CommandEncoderBeginComputePass(encoder, nullptr))
            .WillOnce(Return(pass));
        EXPECT_CALL(procs_, ComputePassEncoderSetPipeline(pass, pipeline));
        EXPECT_CALL(procs_, ComputePassEncoderSetBindGroup(pass, 0, group, 0, _));
        EXPECT_CALL(procs_, ComputePassEncoderDispatchWorkgroups(pass, 4, 1, 1))
            .WillOnce(Invoke([&](WGPUComputePassEncoder, uint32_t, uint32_t, uint32_t) {
                // Does the work of the shader, whose WGSL body is empty and is never run here.
                for (uint32_t& value : result) {
                    value *= 10;
                }
            }));
        EXPECT_CALL(procs_, ComputePassEncoderEnd(pass));
        EXPECT_CALL(procs_, CommandEncoderCopyBufferToBuffer(encoder, storage, 0, readback, 0, 16));
        EXPECT_CALL(procs_, CommandEncoderFinish(encoder, nullptr)).WillOnce(Return(commands));
        EXPECT_CALL(procs_, QueueSubmit(kQueue, 1, _))
            .WillOnce(Invoke([&](WGPUQueue, size_t, const WGPUCommandBuffer* submitted) {
                EXPECT_EQ(submitted[0], commands);
            }));
        // Answers from within the native call, so the reply is already under way during the same
        // flush.
        EXPECT_CALL(procs_, BufferMapAsync(readback, WGPUMapMode_Read, 0, 16, _, _))
            .WillOnce(Invoke(
                [](WGPUBuffer, WGPUMapModeFlags, size_t, size_t, WGPUBufferMapCallback callback,
                   void* userdata) { callback(WGPUBufferMapAsyncStatus_Success, userdata); }));
        // Supplies the bytes that the client must later find in its own mapping of the buffer.
        EXPECT_CALL(procs_, BufferGetConstMappedRange(readback, 0, 16))
            .WillOnce(Return(result.data()));
    }

    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = "@compute @workgroup_size(1) fn main() {}";
    WGPUShaderModuleDescriptor moduleDescriptor = {};
    moduleDescriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule clientModule = wire_.deviceCreateShaderModule(device_, &moduleDescriptor);
    WGPUComputePipelineDescriptor pipelineDescriptor = {};
    pipelineDescriptor.compute.module = clientModule;
    pipelineDescriptor.compute.entryPoint = "main";
    WGPUComputePipeline clientPipeline =
        wire_.deviceCreateComputePipeline(device_, &pipelineDescriptor);

    // The storage buffer has to be created before the readback buffer, or the sequence would hand
    // out their native handles the wrong way round.
    WGPUBuffer clientStorage = testing_utils::CreateBuffer(
        wire_, device_, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst,
        16);
    WGPUBuffer clientReadback = testing_utils::CreateBuffer(
        wire_, device_, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 16);

    const testing_utils::StorageBinding binding =
        testing_utils::BindStorage(wire_, device_, clientPipeline, clientStorage, 16);

    const uint32_t input[4] = {1, 2, 3, 4};
    wire_.queueWriteBuffer(queue_, clientStorage, 0, input, sizeof(input));
    const testing_utils::RecordedDispatch dispatch = testing_utils::RecordDispatchAndCopy(
        wire_, device_, clientPipeline, binding.group, 4, clientStorage, clientReadback, 16);
    wire_.queueSubmit(queue_, 1, &dispatch.commands);

    bool mapped = false;
    wire_.bufferMapAsync(
        clientReadback, WGPUMapMode_Read, 0, 16,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            EXPECT_EQ(status, WGPUBufferMapAsyncStatus_Success);
            *static_cast<bool*>(userdata) = true;
        },
        &mapped);
    // One flush carries every command above to the server and the answer to the mapping back.
    ASSERT_TRUE(Flush());
    ASSERT_TRUE(mapped);
    // The mapping was answered in the flush, so the range is available at once, without another
    // one.
    auto* read =
        static_cast<const uint32_t*>(wire_.bufferGetConstMappedRange(clientReadback, 0, 16));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(read, read + 4), (std::vector<uint32_t>{10, 20, 30, 40}));
}

// The buffer is mapped at creation, so the client may write before the server has even seen the
// creation. The written bytes must be in the native mapping once the unmap has been carried out.
TEST_F(WireTest, WritesOfMappedMemoryReachTheImplementation) {
    // Filled with dots, so that any byte the wire failed to write shows up in the comparison with
    // the 64 letters.
    std::vector<char> memory(64, '.');
    const WGPUBuffer native = Native<WGPUBuffer>(20);
    EXPECT_CALL(procs_, DeviceCreateBuffer(kDevice, _)).WillOnce(Return(native));
    EXPECT_CALL(procs_, BufferGetMappedRange(native, 0, 64)).WillOnce(Return(memory.data()));
    EXPECT_CALL(procs_, BufferUnmap(native));
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_Vertex;
    descriptor.size = 64;
    descriptor.mappedAtCreation = true;
    WGPUBuffer buffer = wire_.deviceCreateBuffer(device_, &descriptor);
    // Writes into memory on the client's side; the vector behind the native mapping is not touched
    // before the flush.
    std::memset(wire_.bufferGetMappedRange(buffer, 0, 64), 'v', 64);
    wire_.bufferUnmap(buffer);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(std::string(memory.data(), 64), std::string(64, 'v'));
}

// The write carries 2,500,000 bytes of payload, which have to reach the mock as one call with one
// contiguous block.
TEST_F(WireTest, ACommandLargerThanTheTransportArrivesWhole) {
    const WGPUBuffer native = Native<WGPUBuffer>(21);
    EXPECT_CALL(procs_, DeviceCreateBuffer(kDevice, _)).WillOnce(Return(native));
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopyDst;
    descriptor.size = 2500000;
    WGPUBuffer buffer = wire_.deviceCreateBuffer(device_, &descriptor);
    std::vector<uint8_t> data(2500000);
    for (size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats only after 256 bytes, as 7 is odd: index 36 gives 252 and index 37
        // gives 259, stored as 3. Pieces lost or put in the wrong place are thus likely to show.
        data[i] = static_cast<uint8_t>(i * 7);
    }
    bool received = false;
    // Set before the write is issued, because a command of this size may be delivered in part
    // while it is still being recorded.
    EXPECT_CALL(procs_, QueueWriteBuffer(kQueue, native, 0, _, data.size()))
        .WillOnce(Invoke([&](WGPUQueue, WGPUBuffer, uint64_t, const void* bytes, size_t size) {
            received = std::memcmp(bytes, data.data(), size) == 0;
        }));
    wire_.queueWriteBuffer(queue_, buffer, 0, data.data(), data.size());
    ASSERT_TRUE(Flush());
    EXPECT_TRUE(received);
}

// A reply larger than the transport's largest grant goes in pieces and is put together again.
TEST_F(WireTest, AReplyLargerThanTheTransportArrivesWhole) {
    const WGPUShaderModule native = Native<WGPUShaderModule>(22);
    EXPECT_CALL(procs_, DeviceCreateShaderModule(kDevice, _)).WillOnce(Return(native));
    std::string text(1500000, 'm');
    EXPECT_CALL(procs_, ShaderModuleGetCompilationInfo(native, _, _))
        .WillOnce(
            Invoke([&](WGPUShaderModule, WGPUCompilationInfoCallback callback, void* userdata) {
                WGPUCompilationMessage message = {};
                message.message = text.c_str();
                message.type = WGPUCompilationMessageType_Error;
                message.lineNum = 3;
                WGPUCompilationInfo info = {};
                info.messageCount = 1;
                info.messages = &message;
                // The message and info live on this stack frame, so the server has to serialize
                // them before the callback returns.
                callback(WGPUCompilationInfoRequestStatus_Success, &info, userdata);
            }));
    WGPUShaderModuleDescriptor descriptor = {};
    WGPUShaderModule module = wire_.deviceCreateShaderModule(device_, &descriptor);
    struct Received {
        std::string text;
        uint64_t line = 0;
    } received;
    wire_.shaderModuleGetCompilationInfo(
        module,
        [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info,
           void* userdata) {
            // A failed ASSERT leaves only this callback; the checks after the flush then find the
            // fields of Received still unset.
            ASSERT_EQ(status, WGPUCompilationInfoRequestStatus_Success);
            ASSERT_EQ(info->messageCount, 1u);
            auto* into = static_cast<Received*>(userdata);
            into->text = info->messages[0].message;
            into->line = info->messages[0].lineNum;
        },
        &received);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(received.line, 3u);
    EXPECT_EQ(received.text, text);
}

// The in-process transport withdraws a command that could not be written, so the server never
// sees its half-written bytes and goes on with the next commands.
TEST_F(WireTest, ACommandThatCannotBeWrittenNeverReachesTheServer) {
    // Zeroed, so its layout is null, and the creation cannot be written as a command.
    WGPUBindGroupDescriptor descriptor = {};
    wire_.deviceCreateBindGroup(device_, &descriptor);
    EXPECT_CALL(procs_, DevicePushErrorScope(kDevice, WGPUErrorFilter_Validation));
    // Follows the withdrawn command in the same buffer: it arrives only if the stream still starts
    // at a proper command boundary.
    wire_.devicePushErrorScope(device_, WGPUErrorFilter_Validation);
    EXPECT_TRUE(Flush());
}

// References are counted on the client: the count goes 1, 2, 1 before the first flush and reaches
// 0 only with the second release, the one that has to cross the wire.
TEST_F(WireTest, ReleasesReachTheImplementationOnce) {
    const WGPUCommandEncoder encoder = Native<WGPUCommandEncoder>(30);
    EXPECT_CALL(procs_, DeviceCreateCommandEncoder(kDevice, _)).WillOnce(Return(encoder));
    WGPUCommandEncoder clientEncoder = wire_.deviceCreateCommandEncoder(device_, nullptr);
    wire_.commandEncoderReference(clientEncoder);
    wire_.commandEncoderRelease(clientEncoder);
    ASSERT_TRUE(Flush());
    // Set after the first flush on purpose: a release sent too early would have gone by already
    // and left this expectation unmet.
    EXPECT_CALL(procs_, CommandEncoderRelease(encoder)).Times(1);
    wire_.commandEncoderRelease(clientEncoder);
    ASSERT_TRUE(Flush());
}

}  // namespace
}  // namespace vorn::wire
