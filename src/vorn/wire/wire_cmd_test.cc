// Tests of the wire's command records: every record's round trip, the fixed sizes and byte
// layouts the wire format defines, and the checks the decoder makes.
#include "vorn/wire/wire_cmd_autogen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_deserialize_allocator.h"
#include "vorn/wire/wire_round_trip_autogen.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire {
namespace {

using testing::CapturingSerializer;
using testing::FakeHandle;
using testing::FakeObjectIds;

// Every command and return command, filled once with every optional part present and arrays of
// two or three elements, and once with everything optional absent and every array empty.
class RoundTripTest : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

// The parameter pairs an index into the case table with the choice of full or empty contents.
// Mismatches are gathered in the context and reported one by one as non-fatal failures, so a
// single run shows all the fields that differ in a record.
TEST_P(RoundTripTest, EveryFieldComesBack) {
    const auto& [index, full] = GetParam();
    const testing::RoundTripCase& roundTrip = testing::kRoundTripCases[index];
    testing::RoundTripContext context(full);
    roundTrip.run(context);
    for (const std::string& mismatch : context.mismatches) {
        ADD_FAILURE() << roundTrip.name << ": " << mismatch;
    }
}

// The two generators multiply: 144 records, 133 commands and 11 return commands, times two
// fillings give 288 tests. A new record joins by entering the case table.
INSTANTIATE_TEST_SUITE_P(
    EveryRecord,
    RoundTripTest,
    ::testing::Combine(::testing::Range<size_t>(0, testing::kRoundTripCaseCount),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
        // The suffix keeps the two runs of a record apart, since gtest demands unique names made
        // of letters, digits and underscores. BufferMapAsync, for example, gives
        // BufferMapAsyncFull and BufferMapAsyncEmpty.
        return std::string(testing::kRoundTripCases[std::get<0>(info.param)].name) +
               (std::get<1>(info.param) ? "Full" : "Empty");
    });

// The fixed part of every record, as the wire format lays it out.
TEST(WireCmdTest, FixedSizesOfEveryRecord) {
    // Sizes are multiples of eight and leave out whatever follows the fixed part, such as
    // descriptors, text and arrays. RenderPassEncoderDraw has 16 bytes of size, command id and
    // object id, then four 4-byte numbers: 32. DrawIndexed has five such numbers, so 16 + 20 = 36
    // is rounded up to 40.
    const std::map<std::string, size_t> expected = {
        {"AdapterGetInstance", 24},
        {"AdapterRequestDevice", 32},
        {"BindGroupLayoutSetLabel", 24},
        {"BindGroupSetLabel", 24},
        {"BufferDestroy", 16},
        {"BufferMapAsync", 48},
        {"BufferSetLabel", 24},
        {"BufferUnmap", 16},
        {"BufferUpdateMappedData", 40},
        {"CommandBufferSetLabel", 24},
        {"CommandEncoderBeginComputePass", 32},
        {"CommandEncoderBeginRenderPass", 24},
        {"CommandEncoderClearBuffer", 40},
        {"CommandEncoderCopyBufferToBuffer", 56},
        {"CommandEncoderCopyBufferToTexture", 16},
        {"CommandEncoderCopyTextureToBuffer", 16},
        {"CommandEncoderCopyTextureToTexture", 16},
        {"CommandEncoderFinish", 32},
        {"CommandEncoderInjectValidationError", 24},
        {"CommandEncoderInsertDebugMarker", 24},
        {"CommandEncoderPopDebugGroup", 16},
        {"CommandEncoderPushDebugGroup", 24},
        {"CommandEncoderResolveQuerySet", 40},
        {"CommandEncoderSetLabel", 24},
        {"CommandEncoderWriteBuffer", 40},
        {"CommandEncoderWriteTimestamp", 24},
        {"ComputePassEncoderDispatchWorkgroups", 32},
        {"ComputePassEncoderDispatchWorkgroupsIndirect", 32},
        {"ComputePassEncoderEnd", 16},
        {"ComputePassEncoderInsertDebugMarker", 24},
        {"ComputePassEncoderPopDebugGroup", 16},
        {"ComputePassEncoderPushDebugGroup", 24},
        {"ComputePassEncoderSetBindGroup", 32},
        {"ComputePassEncoderSetLabel", 24},
        {"ComputePassEncoderSetPipeline", 24},
        {"ComputePassEncoderWriteTimestamp", 24},
        {"ComputePipelineGetBindGroupLayout", 32},
        {"ComputePipelineSetLabel", 24},
        {"DestroyObject", 24},
        {"DeviceCreateBindGroup", 24},
        {"DeviceCreateBindGroupLayout", 24},
        {"DeviceCreateBuffer", 40},
        {"DeviceCreateCommandEncoder", 32},
        {"DeviceCreateComputePipeline", 24},
        {"DeviceCreateComputePipelineAsync", 32},
        {"DeviceCreateErrorBuffer", 24},
        {"DeviceCreateErrorExternalTexture", 24},
        {"DeviceCreateErrorShaderModule", 32},
        {"DeviceCreateErrorTexture", 24},
        {"DeviceCreateExternalTexture", 24},
        {"DeviceCreatePipelineLayout", 24},
        {"DeviceCreateQuerySet", 24},
        {"DeviceCreateRenderBundleEncoder", 24},
        {"DeviceCreateRenderPipeline", 24},
        {"DeviceCreateRenderPipelineAsync", 32},
        {"DeviceCreateSampler", 32},
        {"DeviceCreateShaderModule", 24},
        {"DeviceCreateSwapChain", 32},
        {"DeviceCreateTexture", 24},
        {"DeviceDestroy", 16},
        {"DeviceForceLoss", 32},
        {"DeviceGetQueue", 24},
        {"DeviceInjectError", 32},
        {"DevicePopErrorScope", 24},
        {"DevicePushErrorScope", 24},
        {"DeviceSetLabel", 24},
        {"DeviceTick", 16},
        {"DeviceValidateTextureDescriptor", 16},
        {"ExternalTextureDestroy", 16},
        {"ExternalTextureExpire", 16},
        {"ExternalTextureRefresh", 16},
        {"ExternalTextureSetLabel", 24},
        {"InstanceCreateSurface", 24},
        {"InstanceProcessEvents", 16},
        {"InstanceRequestAdapter", 40},
        {"PipelineLayoutSetLabel", 24},
        {"QuerySetDestroy", 16},
        {"QuerySetSetLabel", 24},
        {"QueueCopyExternalTextureForBrowser", 16},
        {"QueueCopyTextureForBrowser", 16},
        {"QueueOnSubmittedWorkDone", 32},
        {"QueueSetLabel", 24},
        {"QueueSubmit", 24},
        {"QueueWriteBuffer", 40},
        {"QueueWriteTexture", 24},
        {"RenderBundleEncoderDraw", 32},
        {"RenderBundleEncoderDrawIndexed", 40},
        {"RenderBundleEncoderDrawIndexedIndirect", 32},
        {"RenderBundleEncoderDrawIndirect", 32},
        {"RenderBundleEncoderFinish", 32},
        {"RenderBundleEncoderInsertDebugMarker", 24},
        {"RenderBundleEncoderPopDebugGroup", 16},
        {"RenderBundleEncoderPushDebugGroup", 24},
        {"RenderBundleEncoderSetBindGroup", 32},
        {"RenderBundleEncoderSetIndexBuffer", 40},
        {"RenderBundleEncoderSetLabel", 24},
        {"RenderBundleEncoderSetPipeline", 24},
        {"RenderBundleEncoderSetVertexBuffer", 40},
        {"RenderBundleSetLabel", 24},
        {"RenderPassEncoderBeginOcclusionQuery", 24},
        {"RenderPassEncoderDraw", 32},
        {"RenderPassEncoderDrawIndexed", 40},
        {"RenderPassEncoderDrawIndexedIndirect", 32},
        {"RenderPassEncoderDrawIndirect", 32},
        {"RenderPassEncoderEnd", 16},
        {"RenderPassEncoderEndOcclusionQuery", 16},
        {"RenderPassEncoderExecuteBundles", 24},
        {"RenderPassEncoderInsertDebugMarker", 24},
        {"RenderPassEncoderPixelLocalStorageBarrier", 16},
        {"RenderPassEncoderPopDebugGroup", 16},
        {"RenderPassEncoderPushDebugGroup", 24},
        {"RenderPassEncoderSetBindGroup", 32},
        {"RenderPassEncoderSetBlendConstant", 16},
        {"RenderPassEncoderSetIndexBuffer", 40},
        {"RenderPassEncoderSetLabel", 24},
        {"RenderPassEncoderSetPipeline", 24},
        {"RenderPassEncoderSetScissorRect", 32},
        {"RenderPassEncoderSetStencilReference", 24},
        {"RenderPassEncoderSetVertexBuffer", 40},
        {"RenderPassEncoderSetViewport", 40},
        {"RenderPassEncoderWriteTimestamp", 24},
        {"RenderPipelineGetBindGroupLayout", 32},
        {"RenderPipelineSetLabel", 24},
        {"SamplerSetLabel", 24},
        {"ShaderModuleGetCompilationInfo", 24},
        {"ShaderModuleSetLabel", 24},
        {"SwapChainGetCurrentTexture", 24},
        {"SwapChainGetCurrentTextureView", 24},
        {"SwapChainPresent", 16},
        {"TextureCreateView", 32},
        {"TextureDestroy", 16},
        {"TextureSetLabel", 24},
        {"TextureViewSetLabel", 24},
        // Return commands.
        {"AdapterRequestDeviceCallback", 56},
        {"BufferMapAsyncCallback", 48},
        {"DeviceCreateComputePipelineAsyncCallback", 48},
        {"DeviceCreateRenderPipelineAsyncCallback", 48},
        {"DeviceLoggingCallback", 32},
        {"DeviceLostCallback", 32},
        {"DevicePopErrorScopeCallback", 48},
        {"DeviceUncapturedErrorCallback", 32},
        {"InstanceRequestAdapterCallback", 56},
        {"QueueWorkDoneCallback", 40},
        {"ShaderModuleGetCompilationInfoCallback", 40},
    };
    // The loop below finds a record that is absent from the map, but not a map entry without a
    // record. Equal counts close that gap.
    EXPECT_EQ(testing::kRoundTripCaseCount, expected.size());
    for (const testing::RoundTripCase& record : testing::kRoundTripCases) {
        SCOPED_TRACE(record.name);
        auto found = expected.find(record.name);
        // This has to stop the test, because the next line would otherwise dereference the end
        // iterator.
        ASSERT_NE(found, expected.end());
        EXPECT_EQ(record.fixedSize(), found->second);
    }
}

// Ids are positions in the name-sorted lists, counted from 0, and they travel in the stream.
// Adding a command in the middle therefore shifts the ids after it, and both ends must be built
// from the same list. The last id is one less than the count: TextureViewSetLabel is 132 of 133.
TEST(WireCmdTest, NumberingFollowsTheNames) {
    EXPECT_EQ(kClientCommandCount, 133u);
    EXPECT_EQ(kReturnWireCmdCount, 11u);
    EXPECT_EQ(kObjectTypeCount, 24u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::AdapterGetInstance), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::BufferUpdateMappedData), 8u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::DestroyObject), 38u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::QueueWriteBuffer), 83u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::QueueWriteTexture), 84u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::ShaderModuleGetCompilationInfo), 124u);
    EXPECT_EQ(static_cast<uint32_t>(ClientCommandId::TextureViewSetLabel), 132u);
    EXPECT_EQ(static_cast<uint32_t>(ReturnWireCmd::AdapterRequestDeviceCallback), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ReturnWireCmd::QueueWorkDoneCallback), 9u);
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::Device), 8u);
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::TextureView), 23u);
    EXPECT_STREQ(ClientCommandName(ClientCommandId::RenderPassEncoderDraw),
                 "RenderPassEncoderDraw");
    // 133 is one past the last id. The lookup answers with an empty string, not null, so the
    // result can be printed as it is.
    EXPECT_STREQ(ClientCommandName(static_cast<ClientCommandId>(133)), "");
}

// Serialises through the sending path into bytes that start out as 0xAB, so that bytes the
// sender leaves alone show.
template <typename Cmd>
std::vector<char> Send(const Cmd& cmd) {
    // Declared before the serializer, which holds a pointer to it and so must be destroyed first.
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    // Maps handles made by FakeHandle back to the ids they were made with, which is why tests can
    // look for those ids in the bytes.
    FakeObjectIds ids;
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning
    // void. After a failed send the function still returns what was captured, so callers assert
    // the size before reading at fixed offsets.
    EXPECT_EQ(serializer.SerializeCommand(cmd, ids), SendResult::kSent);
    return transport.bytes;
}

template <typename T>
T At(const std::vector<char>& bytes, size_t offset) {
    // Copied bytewise, since a char buffer gives no right to read a T through a cast pointer. The
    // caller must keep offset + sizeof(T) within the vector. Values are read in the host's byte
    // order.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The decoded record can point into the allocator's memory and, as with the data of
// QueueWriteBuffer, into the bytes themselves. Both must outlive any reading through those
// pointers.
template <typename Cmd>
bool Decode(const std::vector<char>& bytes, Cmd* cmd, WireDeserializeAllocator* allocator) {
    DeserializeBuffer buffer(bytes.data(), bytes.size());
    FakeObjectIds ids;
    return cmd->Deserialize(&buffer, allocator, ids) == WireResult::Success;
}

// The offsets add up as size 8, command id 4, buffer id 4, future 8, mode 4, padding 4, offset 8
// and size 8, which makes 48.
TEST(WireCmdTest, BufferMapAsyncLayout) {
    BufferMapAsyncCmd cmd;
    cmd.bufferId = 7;
    // Eight different bytes, so a swapped or half-written value cannot pass by chance.
    cmd.future = 0x1122334455667788;
    cmd.mode = WGPUMapMode_Write;
    cmd.offset = 256;
    cmd.size = 16;
    std::vector<char> bytes = Send(cmd);
    ASSERT_EQ(bytes.size(), 48u);
    // A record opens with its own total length, this field included.
    EXPECT_EQ(At<uint64_t>(bytes, 0), 48u);
    // 5 is the place of BufferMapAsync in the sorted command names.
    EXPECT_EQ(At<uint32_t>(bytes, 8), 5u);
    EXPECT_EQ(At<uint32_t>(bytes, 12), 7u);
    EXPECT_EQ(At<uint64_t>(bytes, 16), 0x1122334455667788u);
    EXPECT_EQ(At<uint32_t>(bytes, 24), uint32_t{WGPUMapMode_Write});
    // The padding after `mode` is not written.
    EXPECT_EQ(At<uint32_t>(bytes, 28), 0xABABABABu);
    EXPECT_EQ(At<uint64_t>(bytes, 32), 256u);
    EXPECT_EQ(At<uint64_t>(bytes, 40), 16u);
}

TEST(WireCmdTest, LabelsAreLengthAndBytesPaddedToEight) {
    // The whole size expected for a label: 24 fixed bytes, the last eight of them the length, plus
    // the text rounded up to a multiple of eight.
    struct Case {
        const char* label;
        size_t size;
    };
    // Nine characters take 16 bytes and give 40, none take nothing and give 24. Eight characters
    // give 32, which shows that no terminator is sent: with one, nine bytes would need 16 and the
    // size would be 40.
    for (const Case& c : {Case{"", 24}, Case{"123456789", 40}, Case{"12345678", 32}}) {
        SCOPED_TRACE(c.label);
        BufferSetLabelCmd cmd;
        cmd.self = FakeHandle<WGPUBuffer>(ObjectType::Buffer, 3);
        cmd.label = c.label;
        EXPECT_EQ(cmd.GetRequiredSize(), c.size);
        std::vector<char> bytes = Send(cmd);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(At<uint32_t>(bytes, 12), 3u);
        EXPECT_EQ(At<uint64_t>(bytes, 16), std::strlen(c.label));
        // The length is passed explicitly because the text on the wire has no terminator to stop
        // at.
        EXPECT_EQ(std::string(bytes.data() + 24, std::strlen(c.label)), c.label);

        WireDeserializeAllocator allocator;
        BufferSetLabelCmd decoded;
        ASSERT_TRUE(Decode(bytes, &decoded, &allocator));
        // Comparing as C strings also checks that the decoder put the terminator back.
        EXPECT_STREQ(decoded.label, c.label);
        // The decoded record keeps the numeric id beside the handle it was resolved to.
        EXPECT_EQ(decoded.selfId, 3u);
    }
}

// The fixed part is 32 bytes, with the encoder's id at 12, the group index at 16 and the group's
// id at 20. Id 0 stands for null, and whether it is accepted depends on the field: here it is, for
// a required object it is an error.
TEST(WireCmdTest, OptionalObjectsTravelAsZero) {
    ComputePassEncoderSetBindGroupCmd cmd;
    cmd.self = FakeHandle<WGPUComputePassEncoder>(ObjectType::ComputePassEncoder, 1);
    cmd.groupIndex = 2;
    cmd.group = nullptr;
    std::vector<char> bytes = Send(cmd);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(At<uint32_t>(bytes, 20), 0u);
    WireDeserializeAllocator allocator;
    ComputePassEncoderSetBindGroupCmd decoded;
    ASSERT_TRUE(Decode(bytes, &decoded, &allocator));
    EXPECT_EQ(decoded.group, nullptr);

    // Three dynamic offsets take 12 bytes, rounded up to 16.
    uint32_t offsets[] = {256, 512, 768};
    cmd.dynamicOffsetCount = 3;
    cmd.dynamicOffsets = offsets;
    EXPECT_EQ(cmd.GetRequiredSize(), 48u);
    RenderPassEncoderSetBindGroupCmd renderCmd;
    // The render pass record has the same shape, 32 + 16 = 48. Its self stays null, which is fine
    // here because measuring a record does not refuse missing objects as sending does.
    renderCmd.dynamicOffsetCount = 3;
    renderCmd.dynamicOffsets = offsets;
    EXPECT_EQ(renderCmd.GetRequiredSize(), 48u);
}

// Both ends enforce the rule on their own: the sender refuses a null handle, and the receiver
// refuses a zero id whatever the sender did.
TEST(WireCmdTest, RequiredObjectsMustBeThere) {
    // Null on the sending side.
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    FakeObjectIds ids;
    // A default-constructed record has a null self, the required object.
    RenderPassEncoderDrawCmd draw;
    EXPECT_EQ(serializer.SerializeCommand(draw, ids), SendResult::kSerializeFailed);
    // The transport is told about the failure too, once, besides the result handed to the caller.
    EXPECT_EQ(transport.serializeErrors, 1);

    // Id 0 on the receiving side.
    draw.self = FakeHandle<WGPURenderPassEncoder>(ObjectType::RenderPassEncoder, 9);
    std::vector<char> bytes = Send(draw);
    // Bytes 12 to 15 hold the id of self. The rest of the record stays as it was sent, so the
    // refusal below can come only from the zero id.
    std::memset(bytes.data() + 12, 0, 4);
    WireDeserializeAllocator allocator;
    RenderPassEncoderDrawCmd decoded;
    EXPECT_FALSE(Decode(bytes, &decoded, &allocator));
}

// Serialize and Deserialize also exist without the object-id argument. They suit records that
// carry their ids as plain numbers, as this one does with shaderModuleId, and fail for records
// that hold handles to translate.
TEST(WireCmdTest, FormsWithoutIdMapsServeOnlyRecordsWithoutObjects) {
    ShaderModuleGetCompilationInfoCmd info;
    info.shaderModuleId = 4;
    info.requestSerial = 9;
    // The buffer is exactly as large as the record asks for, so writing even one byte more than it
    // announced would not fit.
    std::vector<char> bytes(info.GetRequiredSize());
    SerializeBuffer out(bytes.data(), bytes.size());
    EXPECT_EQ(info.Serialize(bytes.size(), &out), WireResult::Success);
    WireDeserializeAllocator allocator;
    DeserializeBuffer in(bytes.data(), bytes.size());
    ShaderModuleGetCompilationInfoCmd decoded;
    EXPECT_EQ(decoded.Deserialize(&in, &allocator), WireResult::Success);
    EXPECT_EQ(decoded.requestSerial, 9u);

    DeviceTickCmd tick;
    // A valid handle is set on purpose: the failure below then comes from the lack of an id map
    // and not from a null object.
    tick.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    std::vector<char> tickBytes(tick.GetRequiredSize());
    SerializeBuffer tickOut(tickBytes.data(), tickBytes.size());
    EXPECT_EQ(tick.Serialize(tickBytes.size(), &tickOut), WireResult::FatalError);
}

TEST(WireCmdTest, AbsentDescriptorsAndEmptyArrays) {
    CommandEncoderBeginComputePassCmd pass;
    pass.self = FakeHandle<WGPUCommandEncoder>(ObjectType::CommandEncoder, 1);
    // Id 2 and generation 5, expected below at offsets 20 and 24. The fields end at 28, and
    // rounding makes the record 32 bytes.
    pass.result = {2, 5};
    std::vector<char> bytes = Send(pass);
    ASSERT_EQ(bytes.size(), 32u);
    // One byte at offset 16 tells whether a descriptor follows. It is 0 here, and nothing of the
    // descriptor is sent.
    EXPECT_EQ(At<uint8_t>(bytes, 16), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 20), 2u);
    EXPECT_EQ(At<uint32_t>(bytes, 24), 5u);

    QueueSubmitCmd submit;
    submit.self = FakeHandle<WGPUQueue>(ObjectType::Queue, 1);
    EXPECT_EQ(submit.GetRequiredSize(), 24u);
    WireDeserializeAllocator allocator;
    QueueSubmitCmd decoded;
    // The sent bytes are a temporary that is gone after this statement, so the checks below look
    // at the count and the pointer without reading through it.
    ASSERT_TRUE(Decode(Send(submit), &decoded, &allocator));
    EXPECT_EQ(decoded.commandCount, 0u);
    // An empty array comes back as a non-null pointer with a count of 0. Null therefore cannot be
    // used to recognise emptiness; the count has to be checked.
    EXPECT_NE(decoded.commands, nullptr);

    TextureCreateViewCmd view;
    EXPECT_EQ(view.GetRequiredSize(), 32u);
    WGPUTextureViewDescriptor descriptor = {};
    view.descriptor = &descriptor;
    // A present descriptor adds its own fixed part even when all its fields are zero: 32 + 48 =
    // 80.
    EXPECT_EQ(view.GetRequiredSize(), 80u);

    InstanceRequestAdapterCmd request;
    EXPECT_EQ(request.GetRequiredSize(), 40u);
    WGPURequestAdapterOptions options = {};
    request.options = &options;
    // The options add 24 bytes to the fixed 40.
    EXPECT_EQ(request.GetRequiredSize(), 64u);
}

// The decoded pointer leads into the received buffer instead of to a copy, which spares copying
// large uploads but ties the pointer to the life of that buffer.
TEST(WireCmdTest, QueueWriteBufferDataIsUsedWhereItArrived) {
    QueueWriteBufferCmd cmd;
    cmd.queueId = 1;
    cmd.bufferId = 2;
    uint8_t data = 0x5A;
    cmd.data = &data;
    cmd.size = 1;
    std::vector<char> bytes = Send(cmd);
    // 40 fixed bytes and one byte of data padded to eight.
    ASSERT_EQ(bytes.size(), 48u);
    WireDeserializeAllocator allocator;
    QueueWriteBufferCmd decoded;
    ASSERT_TRUE(Decode(bytes, &decoded, &allocator));
    EXPECT_EQ(reinterpret_cast<const char*>(decoded.data), bytes.data() + 40);
    EXPECT_EQ(*decoded.data, 0x5A);

    QueueWriteTextureCmd texture;
    EXPECT_EQ(texture.GetRequiredSize(), 24u);
    WGPUImageCopyTexture destination = {};
    WGPUTextureDataLayout layout = {};
    WGPUExtent3D extent = {1, 1, 1};
    texture.destination = &destination;
    texture.dataLayout = &layout;
    texture.writeSize = &extent;
    // Without data, the three structures bring the record to 96 bytes.
    EXPECT_EQ(texture.GetRequiredSize(), 24u + 32u + 24u + 16u);
    uint8_t five[5] = {};
    texture.data = five;
    texture.dataSize = 5;
    // Five bytes of data are padded to eight, which raises the total from 96 to 104.
    EXPECT_EQ(texture.GetRequiredSize(), 24u + 32u + 8u + 24u + 16u);
}

TEST(WireCmdTest, DescriptorPartsFollowTheirOrder) {
    // The label of a compute pipeline descriptor comes after the entry point.
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.label = "label";
    descriptor.compute.module = FakeHandle<WGPUShaderModule>(ObjectType::ShaderModule, 4);
    descriptor.compute.entryPoint = "main";
    DeviceCreateComputePipelineCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    cmd.result = {1, 0};
    std::vector<char> bytes = Send(cmd);
    // 24 for the record and 48 for the descriptor put the first text at 72. "main" is padded to
    // eight, so the label starts at 80 and the record ends at 88.
    ASSERT_EQ(bytes.size(), 24u + 48u + 8u + 8u);
    EXPECT_EQ(At<uint32_t>(bytes, 24 + 28), 4u);  // compute.module
    EXPECT_EQ(At<uint64_t>(bytes, 24 + 32), 4u);  // compute.entryPointStrlen
    EXPECT_EQ(std::string(bytes.data() + 72, 4), "main");
    EXPECT_EQ(std::string(bytes.data() + 80, 5), "label");

    // The default queue's label comes before the device's own.
    WGPUDeviceDescriptor device = {};
    device.label = "device";
    device.defaultQueue.label = "queue";
    AdapterRequestDeviceCmd request;
    request.descriptor = &device;
    bytes = Send(request);
    // The texts start at 32 + 64 = 96. "queue" and "device" take eight bytes each, so the second
    // begins at 104 and the total is 112.
    ASSERT_EQ(bytes.size(), 32u + 64u + 8u + 8u);
    EXPECT_EQ(std::string(bytes.data() + 96, 5), "queue");
    EXPECT_EQ(std::string(bytes.data() + 104, 6), "device");

    // A device-lost callback cannot cross.
    device.deviceLostCallback = [](WGPUDeviceLostReason, char const*, void*) {};
    // Send() expects success, so a refusal needs a serializer of its own. The function pointer
    // would mean nothing in the receiving process, and it is refused rather than silently dropped.
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    EXPECT_EQ(serializer.SerializeCommand(request, FakeObjectIds()), SendResult::kSerializeFailed);
}

TEST(WireCmdTest, SamplerAnisotropyIsTwoBytes) {
    WGPUSamplerDescriptor descriptor = {};
    // Two different bytes, so that a swapped order would show.
    descriptor.maxAnisotropy = 0x1234;
    DeviceCreateSamplerCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    std::vector<char> bytes = Send(cmd);
    ASSERT_EQ(bytes.size(), 32u + 64u);
    EXPECT_EQ(At<uint16_t>(bytes, 32 + 56), 0x1234u);
    // This is the first byte after the field. A 4-byte write would have cleared it, so the fill
    // value surviving proves the width.
    EXPECT_EQ(At<uint8_t>(bytes, 32 + 58), 0xABu);
}

TEST(WireCmdTest, ExternalTextureSendsTheRequiredFloatLists) {
    // Twelve floats are 48 bytes, as much as the longest list below needs, so one array can serve
    // all of them.
    float parameters[12] = {};
    WGPUExternalTextureDescriptor descriptor = {};
    descriptor.plane0 = FakeHandle<WGPUTextureView>(ObjectType::TextureView, 1);
    descriptor.srcTransferFunctionParameters = parameters;
    descriptor.dstTransferFunctionParameters = parameters;
    descriptor.gamutConversionMatrix = parameters;
    DeviceCreateExternalTextureCmd cmd;
    cmd.externalTextureDescriptor = &descriptor;
    // The two transfer functions take 32 bytes each and the gamut matrix 40, for a total of 192.
    // The null YUV matrix is optional and adds nothing.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 64u + 32u + 32u + 40u);
    descriptor.yuvToRgbConversionMatrix = parameters;
    // With the YUV matrix the total grows by 48 to 240.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 64u + 48u + 32u + 32u + 40u);
}

TEST(WireCmdTest, ColorTargetBlendFollowsTheTargetsChain) {
    WGPUBlendState blend = {};
    WGPUColorTargetState targets[2] = {};
    // Just the second target blends, so the blend state has to be counted once and not per target.
    targets[1].blend = &blend;
    WGPUFragmentState fragment = {};
    fragment.module = FakeHandle<WGPUShaderModule>(ObjectType::ShaderModule, 2);
    // Empty entry points are valid strings of length 0 and add no bytes, which keeps the sums
    // below down to the structures.
    fragment.entryPoint = "";
    fragment.targetCount = 2;
    fragment.targets = targets;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = fragment.module;
    descriptor.vertex.entryPoint = "";
    DeviceCreateRenderPipelineCmd cmd;
    cmd.descriptor = &descriptor;
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 104u);
    descriptor.fragment = &fragment;
    // The 128 bytes from before gain 32 for the fragment state, 2 * 16 for the targets and 24 for
    // the single blend state: 216.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 104u + 32u + 2 * 16u + 24u);
}

TEST(WireCmdTest, ReturnRecordSizes) {
    ShaderModuleGetCompilationInfoCallbackCmd info;
    EXPECT_EQ(info.GetRequiredSize(), 40u);
    WGPUCompilationMessage messages[2] = {};
    WGPUCompilationInfo compilationInfo = {};
    compilationInfo.messageCount = 2;
    compilationInfo.messages = messages;
    info.info = &compilationInfo;
    // The compilation info and its two messages add 176 bytes to the fixed 40.
    EXPECT_EQ(info.GetRequiredSize(), 216u);

    AdapterRequestDeviceCallbackCmd device;
    device.message = "Requested feature not supported.";
    // The message has exactly 32 characters, so it needs no padding.
    EXPECT_EQ(device.GetRequiredSize(), 56u + 32u);
    WGPUSupportedLimits limits = {};
    WGPUVornExperimentalSubgroupLimits subgroups = {};
    // The serializer picks the layout of a chained structure by its sType, so this must be set
    // before the structure is linked in.
    subgroups.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    limits.nextInChain = &subgroups.chain;
    device.limits = &limits;
    WGPUFeatureName features[3] = {};
    device.featuresCount = 3;
    device.features = features;
    // The limits add 152 and their chained structure 16. Three 4-byte features are 12 bytes,
    // padded to 16, and the total is 272.
    EXPECT_EQ(device.GetRequiredSize(), 56u + 32u + 152u + 16u + 16u);

    DeviceLoggingCallbackCmd logging;
    // An empty message adds nothing to the fixed 32 bytes.
    logging.message = "";
    EXPECT_EQ(logging.GetRequiredSize(), 32u);
}

// Starts from one valid record and damages a single value in each case, so that a refusal can be
// traced to that value.
TEST(WireCmdTest, DecodingChecksEveryLengthAgainstTheBytes) {
    WGPUBindGroupLayoutEntry entries[2] = {};
    WGPUBindGroupLayoutDescriptor descriptor = {};
    descriptor.entryCount = 2;
    descriptor.entries = entries;
    DeviceCreateBindGroupLayoutCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    cmd.result = {1, 0};
    std::vector<char> bytes = Send(cmd);
    // The descriptor begins at 24 and the entries at 24 + 32 = 56, 80 bytes each. The offsets in
    // the table below are built from these positions.
    ASSERT_EQ(bytes.size(), 24u + 32u + 160u);

    struct Case {
        const char* what;
        size_t offset;
        uint64_t value;
    };
    // Three entries would need 240 bytes where 160 are left. For 1 << 61 the product with 80 is a
    // multiple of 2 to the 64th and wraps to 0, so a check on the multiplied size alone would let
    // it pass; the count must be checked before multiplying.
    const Case cases[] = {
        {"more entries than bytes", 24 + 24, 3},
        {"a count whose bytes overflow", 24 + 24, uint64_t{1} << 61},
        {"a label longer than the bytes", 24 + 8, 1},
        {"an enumeration no C value holds", 24 + 32 + 20, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> changed = bytes;
        if (c.offset == 24 + 8) {
            // The label was absent in the valid record, so its length counts for something only
            // once this flag is set.
            changed[24 + 16] = 1;  // has_label
        }
        // An entry count is eight bytes wide on the wire and the enumeration four; an 8-byte write
        // there would also change the field after it.
        if (c.value > 0xFFFFFFFFu || c.offset == 24 + 24) {
            std::memcpy(changed.data() + c.offset, &c.value, 8);
        } else {
            uint32_t value = static_cast<uint32_t>(c.value);
            std::memcpy(changed.data() + c.offset, &value, 4);
        }
        WireDeserializeAllocator allocator;
        DeviceCreateBindGroupLayoutCmd decoded;
        EXPECT_FALSE(Decode(changed, &decoded, &allocator));
    }
    // Every truncation fails.
    for (size_t size = 0; size < bytes.size(); size += 8) {
        WireDeserializeAllocator allocator;
        DeviceCreateBindGroupLayoutCmd decoded;
        // From eight bytes on, the cut still announces 216 bytes at its front while at most 208
        // are there. An empty input, the first round, has to fail as well.
        std::vector<char> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_FALSE(Decode(cut, &decoded, &allocator)) << size;
    }
}

TEST(WireCmdTest, ChainsCarryTheKnownStructures) {
    const char* code = "fn f";
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = code;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &wgsl.chain;
    DeviceCreateShaderModuleCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    // 24 for the record, 16 for the chain's record and 8 for its 4-byte text.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 24u + 24u);

    std::vector<char> bytes = Send(cmd);
    // The descriptor's flag at 24 says that a chain follows. The chained record starts at 48 with
    // its sType, then a flag at 52 for a further link, then the text length at 56.
    EXPECT_EQ(At<uint8_t>(bytes, 24), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 48), uint32_t{WGPUSType_ShaderModuleWGSLDescriptor});
    EXPECT_EQ(At<uint8_t>(bytes, 52), 0u);
    EXPECT_EQ(At<uint64_t>(bytes, 56), 4u);
    WireDeserializeAllocator allocator;
    DeviceCreateShaderModuleCmd decoded;
    ASSERT_TRUE(Decode(bytes, &decoded, &allocator));
    ASSERT_NE(decoded.descriptor->nextInChain, nullptr);
    // Fatal, because the cast below is valid only for this sType.
    ASSERT_EQ(decoded.descriptor->nextInChain->sType, WGPUSType_ShaderModuleWGSLDescriptor);
    EXPECT_STREQ(
        reinterpret_cast<const WGPUShaderModuleWGSLDescriptor*>(decoded.descriptor->nextInChain)
            ->code,
        code);
}

TEST(WireCmdTest, UnknownChainedStructuresBecomeInvalidRecords) {
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    WGPUVornTextureInternalUsageDescriptor internal = {};
    internal.chain.sType = WGPUSType_VornTextureInternalUsageDescriptor;
    // The known structure comes first and the unknown one second, so the test also shows that the
    // known one survives what follows it.
    internal.chain.next = &toggles.chain;
    internal.internalUsage = WGPUTextureUsage_CopySrc;
    WGPUTextureDescriptor descriptor = {};
    descriptor.nextInChain = &internal.chain;
    DeviceCreateTextureCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    // The 16 bytes are the known structure and the 8 the unknown one, reduced to an sType and a
    // flag: 112 in all.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 64u + 16u + 8u);

    ::testing::internal::CaptureStderr();
    std::vector<char> bytes = Send(cmd);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: Unknown sType 1008 discarded.\n");
    EXPECT_EQ(At<uint32_t>(bytes, 88), uint32_t{WGPUSType_VornTextureInternalUsageDescriptor});
    EXPECT_EQ(At<uint8_t>(bytes, 92), 1u);
    // The unknown structure follows at 88 + 16 = 104. Its sType is replaced by 0 and its contents
    // are dropped, and the flag at 108 ends the chain.
    EXPECT_EQ(At<uint32_t>(bytes, 104), 0u);
    EXPECT_EQ(At<uint8_t>(bytes, 108), 0u);

    WireDeserializeAllocator allocator;
    DeviceCreateTextureCmd decoded;
    ASSERT_TRUE(Decode(bytes, &decoded, &allocator));
    const WGPUChainedStruct* first = decoded.descriptor->nextInChain;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sType, WGPUSType_VornTextureInternalUsageDescriptor);
    ASSERT_NE(first->next, nullptr);
    // The replaced record still appears as a link of the decoded chain, so the receiver can tell
    // that something was attached and could not be carried.
    EXPECT_EQ(first->next->sType, WGPUSType_Invalid);
    EXPECT_EQ(first->next->next, nullptr);

    // A received sType the wire does not carry is taken as an 8-byte record, and reading goes
    // on with the record that follows it.
    std::vector<char> received(bytes.begin(), bytes.begin() + 88);
    // Adds one chained record of the given size and returns the offset at which it starts.
    // Everything beyond the sType and the flag is zero until the caller fills it.
    auto append = [&](uint32_t sType, uint8_t hasNext, size_t size) {
        size_t at = received.size();
        received.resize(at + size, '\0');
        std::memcpy(received.data() + at, &sType, 4);
        received[at + 4] = static_cast<char>(hasNext);
        return at;
    };
    // The chain is rebuilt in the opposite order, unknown before known. 88 + 8 + 16 is again 112,
    // so the length at the front of the copied bytes still holds and needs no change.
    append(1008, 1, 8);
    size_t known = append(WGPUSType_VornTextureInternalUsageDescriptor, 0, 16);
    uint32_t usage = WGPUTextureUsage_CopyDst;
    // The known record starts at 96 and its usage field lies eight bytes in, after the sType and
    // the flag.
    std::memcpy(received.data() + known + 8, &usage, 4);
    ::testing::internal::CaptureStderr();
    DeviceCreateTextureCmd reread;
    ASSERT_TRUE(Decode(received, &reread, &allocator));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: Unknown sType 1008 discarded.\n");
    first = reread.descriptor->nextInChain;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sType, WGPUSType_Invalid);
    ASSERT_NE(first->next, nullptr);
    // Finding the right sType here shows that the reader advanced by exactly eight bytes over the
    // unknown record.
    ASSERT_EQ(first->next->sType, WGPUSType_VornTextureInternalUsageDescriptor);
    EXPECT_EQ(
        reinterpret_cast<const WGPUVornTextureInternalUsageDescriptor*>(first->next)->internalUsage,
        WGPUTextureUsage_CopyDst);
}

TEST(WireCmdTest, HostMappedPointersCannotCross) {
    WGPUBufferHostMappedPointer host = {};
    host.chain.sType = WGPUSType_BufferHostMappedPointer;
    WGPUBufferDescriptor descriptor = {};
    descriptor.nextInChain = &host.chain;
    DeviceCreateErrorBufferCmd cmd;
    cmd.self = FakeHandle<WGPUDevice>(ObjectType::Device, 1);
    cmd.descriptor = &descriptor;
    // The chained record is eight bytes, an sType and a flag, so it has no room for the pointer.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 40u + 8u);
    // With a null pointer the structure may travel; Send() itself checks that the send succeeds.
    Send(cmd);

    int memory = 0;
    // Any non-null address belongs to the sender's memory, so from here on the same command must
    // be refused.
    host.pointer = &memory;
    CapturingSerializer transport;
    ChunkedCommandSerializer serializer(&transport);
    EXPECT_EQ(serializer.SerializeCommand(cmd, FakeObjectIds()), SendResult::kSerializeFailed);
}

TEST(WireCmdTest, PixelLocalStorageAttachments) {
    WGPURenderPassStorageAttachment attachments[2] = {};
    attachments[0].storage = FakeHandle<WGPUTextureView>(ObjectType::TextureView, 1);
    attachments[1].storage = FakeHandle<WGPUTextureView>(ObjectType::TextureView, 2);
    WGPURenderPassPixelLocalStorage storage = {};
    storage.chain.sType = WGPUSType_RenderPassPixelLocalStorage;
    WGPURenderPassDescriptor descriptor = {};
    descriptor.nextInChain = &storage.chain;
    CommandEncoderBeginRenderPassCmd cmd;
    cmd.descriptor = &descriptor;
    // Without attachments the structure costs its fixed 24 bytes, for 96 in all.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 48u + 24u);
    storage.storageAttachmentCount = 2;
    storage.storageAttachments = attachments;
    // Two attachments of 64 bytes each raise the total from 96 to 224.
    EXPECT_EQ(cmd.GetRequiredSize(), 24u + 48u + 24u + 128u);
}

// Attachments can carry chains of their own, recursively; the decoder refuses a stream that
// nests them deeper than it allows, where a hostile sender could otherwise exhaust the stack.
TEST(WireCmdTest, NestedChainsHaveADepthLimit) {
    // Builds a render pass with the given number of nested storage structures and returns what
    // sending it gave. The depth must be at least 1, as the first level is linked in
    // unconditionally.
    auto nested = [](uint32_t depth) {
        // Both vectors get their full size up front, because the levels point at each other's
        // elements and a later reallocation would leave those pointers dangling.
        std::vector<WGPURenderPassPixelLocalStorage> levels(depth);
        std::vector<WGPURenderPassStorageAttachment> attachments(depth);
        for (uint32_t i = 0; i < depth; ++i) {
            levels[i] = {};
            levels[i].chain.sType = WGPUSType_RenderPassPixelLocalStorage;
            attachments[i] = {};
            attachments[i].storage = FakeHandle<WGPUTextureView>(ObjectType::TextureView, 1);
            // The last level gets no attachment, so the nesting ends there. For a depth of 3,
            // level 0 leads through attachment 0 to level 1 and through attachment 1 to level 2,
            // while attachment 2 stays unlinked.
            if (i + 1 < depth) {
                levels[i].storageAttachmentCount = 1;
                levels[i].storageAttachments = &attachments[i];
                attachments[i].nextInChain = &levels[i + 1].chain;
            }
        }
        WGPURenderPassDescriptor descriptor = {};
        descriptor.nextInChain = &levels[0].chain;
        CommandEncoderBeginRenderPassCmd cmd;
        cmd.self = FakeHandle<WGPUCommandEncoder>(ObjectType::CommandEncoder, 1);
        cmd.descriptor = &descriptor;
        CapturingSerializer transport;
        ChunkedCommandSerializer serializer(&transport);
        return serializer.SerializeCommand(cmd, FakeObjectIds());
    };
    // The limit itself is still allowed, and one level more is refused. The sender applies the
    // limit as well, so such a command fails before it reaches the other end.
    EXPECT_EQ(nested(kMaxChainDepth), SendResult::kSent);
    EXPECT_EQ(nested(kMaxChainDepth + 1), SendResult::kSerializeFailed);
}

}  // namespace
}  // namespace vorn::wire
