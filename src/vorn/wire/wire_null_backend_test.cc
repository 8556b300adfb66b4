// Tests of the wire over the real implementation on the null backend, and for a compute dispatch
// on Vulkan too: an instance filed on the server, an adapter and a device requested by the
// client, and the device's work and errors crossing in both directions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kest/lang/wgsl/resolver/deepest_nests_for_testing.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/failing_compiler_calls_for_testing.h"
#include "vorn/native/vorn_native.h"
#include "vorn/utils/terrible_command_buffer.h"
#include "vorn/wire/supported_features.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_server.h"

KEST_REPLACE_OPERATOR_NEW_FOR_TESTING()

namespace vorn::wire {
namespace {

struct Errors {
    std::vector<WGPUErrorType> types;
    std::vector<std::string> messages;

    static void Record(WGPUErrorType type, const char* message, void* userdata) {
        auto* errors = static_cast<Errors*>(userdata);
        errors->types.push_back(type);
        errors->messages.push_back(message != nullptr ? message : "");
    }
};

class WireNativeBackendTest : public ::testing::Test {
  protected:
    explicit WireNativeBackendTest(WGPUBackendType backend) : backend_(backend) {
        // Vulkan runs with the validation layer, whose messages reach the devices as errors.
        nativeInstanceHolder_.EnableFullBackendValidation(backend == WGPUBackendType_Vulkan);
        WireServerDescriptor serverDescriptor;
        serverDescriptor.procs = &native_;
        serverDescriptor.serializer = &serverToClient_;
        server_ = std::make_unique<WireServer>(&serverDescriptor);
        clientToServer_.SetHandler(server_.get());
        client_ = std::make_unique<WireClient>(WireClientDescriptor{&clientToServer_});
        serverToClient_.SetHandler(client_.get());

        ReservedInstance reserved = client_->ReserveInstance();
        instance_ = reserved.instance;
        // The server holds its own reference.
        EXPECT_TRUE(server_->InjectInstance(nativeInstanceHolder_.GetHandle(), reserved.id,
                                            reserved.generation));
    }

    ~WireNativeBackendTest() override {
        client_.reset();
        serverToClient_.SetHandler(nullptr);
        clientToServer_.Flush();
        server_.reset();
    }

    bool Flush() { return clientToServer_.Flush() && serverToClient_.Flush(); }

    // The implementation runs its callbacks when it processes events: the commands so far, the
    // instance's event processing on the server, and the answers back.
    bool Settle() {
        if (!Flush()) {
            return false;
        }
        wire_.instanceProcessEvents(instance_);
        return Flush();
    }

    // The backend's adapter, or null when the machine has none.
    WGPUAdapter RequestAdapter() {
        WGPURequestAdapterOptions options = {};
        options.backendType = backend_;
        WGPUAdapter adapter = nullptr;
        wire_.instanceRequestAdapter(
            instance_, &options,
            [](WGPURequestAdapterStatus status, WGPUAdapter made, const char*, void* userdata) {
                *static_cast<WGPUAdapter*>(userdata) =
                    status == WGPURequestAdapterStatus_Success ? made : nullptr;
            },
            &adapter);
        EXPECT_TRUE(Flush());
        return adapter;
    }

    WGPUShaderModule CreateWgslModule(WGPUDevice device, const char* code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        return wire_.deviceCreateShaderModule(device, &descriptor);
    }

    // What an asynchronous pipeline creation answers, once its answer has crossed the wire.
    struct AsyncPipeline {
        WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Force32;
        WGPUComputePipeline pipeline = nullptr;

        bool Answered() const { return status != WGPUCreatePipelineAsyncStatus_Force32; }
    };

    void CreateComputePipelineAsync(WGPUDevice device,
                                    const WGPUComputePipelineDescriptor& descriptor,
                                    AsyncPipeline* answer) {
        wire_.deviceCreateComputePipelineAsync(
            device, &descriptor,
            [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline made, const char*,
               void* userdata) {
                *static_cast<AsyncPipeline*>(userdata) = {status, made};
            },
            answer);
    }

    // Ticks the device and settles until the answer has come, for up to a minute scaled for the
    // build: a worker thread makes the pipeline in its own time.
    void AwaitAnswer(WGPUDevice device, const AsyncPipeline& answer) {
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!answer.Answered() && !deadline.Passed()) {
            wire_.deviceTick(device);
            ASSERT_TRUE(Settle());
            if (!answer.Answered()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    // The deepest shaders that the compiler accepts, each made into a module and two compute
    // pipelines (at once and asynchronously) through the wire, on a thread with a 128 KiB stack
    // that also runs the server's handling of the commands.
    void DeepestShadersOnASmallStack();

    // A dispatch of the doubling shader over 256 words, a copy of them into the first half of
    // a readback buffer, a queue write of other words into its second half, and the readback
    // through mapping. A backend that runs shaders shows the doubled words in the first half.
    void DispatchAndReadBack(bool runsShaders);

    WGPUDevice RequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor) {
        WGPUDevice device = nullptr;
        wire_.adapterRequestDevice(
            adapter, descriptor,
            [](WGPURequestDeviceStatus status, WGPUDevice made, const char* message,
               void* userdata) {
                EXPECT_EQ(status, WGPURequestDeviceStatus_Success) << message;
                *static_cast<WGPUDevice*>(userdata) = made;
            },
            &device);
        EXPECT_TRUE(Flush());
        return device;
    }

    const WGPUBackendType backend_;
    native::Instance nativeInstanceHolder_;
    const CProcedureTable& native_ = native::GetNativeProcTable();
    const CProcedureTable& wire_ = client::GetClientProcTable();
    utils::TerribleCommandBuffer clientToServer_;
    utils::TerribleCommandBuffer serverToClient_;
    std::unique_ptr<WireServer> server_;
    std::unique_ptr<WireClient> client_;
    WGPUInstance instance_ = nullptr;
};

class WireNullBackendTest : public WireNativeBackendTest {
  protected:
    WireNullBackendTest() : WireNativeBackendTest(WGPUBackendType_Null) {}
};

TEST_F(WireNullBackendTest, TheAdapterAsTheServerReportsIt) {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUAdapterProperties properties = {};
    wire_.adapterGetProperties(adapter, &properties);
    EXPECT_STREQ(properties.name, "Null backend");
    EXPECT_EQ(properties.adapterType, WGPUAdapterType_CPU);
    EXPECT_EQ(properties.backendType, WGPUBackendType_Null);
    wire_.adapterPropertiesFreeMembers(properties);

    size_t count = wire_.adapterEnumerateFeatures(adapter, nullptr);
    std::vector<WGPUFeatureName> features(count);
    wire_.adapterEnumerateFeatures(adapter, features.data());
    EXPECT_GT(count, 0u);
    for (WGPUFeatureName feature : features) {
        EXPECT_TRUE(IsFeatureSupported(feature)) << feature;
    }
    WGPUSupportedLimits limits = {};
    EXPECT_TRUE(wire_.adapterGetLimits(adapter, &limits));
    // The standard's default limits of the core level.
    EXPECT_EQ(limits.limits.maxBindGroups, 4u);
    EXPECT_EQ(limits.limits.maxStorageBufferBindingSize, 134217728u);
    wire_.adapterRelease(adapter);
}

TEST_F(WireNullBackendTest, ADeviceWorksAndReportsItsErrors) {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.label = "wired device";
    WGPUDevice device = RequestDevice(adapter, &descriptor);
    ASSERT_NE(device, nullptr);
    WGPUSupportedLimits limits = {};
    EXPECT_TRUE(wire_.deviceGetLimits(device, &limits));
    EXPECT_EQ(limits.limits.maxBindGroups, 4u);

    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);
    wire_.deviceInjectError(device, WGPUErrorType_Validation, "injected over the wire");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(uncaptured.types, std::vector<WGPUErrorType>{WGPUErrorType_Validation});
    ASSERT_EQ(uncaptured.messages.size(), 1u);
    // The implementation adds where the error arose.
    EXPECT_EQ(uncaptured.messages[0].rfind("injected over the wire", 0), 0u);

    // An error scope catches what the implementation finds wrong with a call.
    Errors popped;
    wire_.devicePushErrorScope(device, WGPUErrorFilter_Validation);
    WGPUBufferDescriptor invalid = {};
    // A usage bit that no usage flag has.
    invalid.usage = 0x40000000;
    invalid.size = 16;
    WGPUBuffer errorBuffer = wire_.deviceCreateBuffer(device, &invalid);
    wire_.devicePopErrorScope(device, Errors::Record, &popped);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(popped.types, std::vector<WGPUErrorType>{WGPUErrorType_Validation});
    EXPECT_FALSE(popped.messages[0].empty());
    EXPECT_EQ(uncaptured.types.size(), 1u);

    // A buffer written through its mapping at creation, and a queue write into it.
    WGPUBufferDescriptor bufferDescriptor = {};
    bufferDescriptor.usage = WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
    bufferDescriptor.size = 64;
    bufferDescriptor.mappedAtCreation = true;
    WGPUBuffer buffer = wire_.deviceCreateBuffer(device, &bufferDescriptor);
    ASSERT_NE(buffer, nullptr);
    std::memset(wire_.bufferGetMappedRange(buffer, 0, 64), 0x5A, 64);
    wire_.bufferUnmap(buffer);
    WGPUQueue queue = wire_.deviceGetQueue(device);
    const uint32_t words[4] = {1, 2, 3, 4};
    wire_.queueWriteBuffer(queue, buffer, 16, words, sizeof(words));
    WGPUCommandEncoder encoder = wire_.deviceCreateCommandEncoder(device, nullptr);
    WGPUCommandBuffer commands = wire_.commandEncoderFinish(encoder, nullptr);
    wire_.queueSubmit(queue, 1, &commands);
    bool done = false;
    wire_.queueOnSubmittedWorkDone(
        queue, 0,
        [](WGPUQueueWorkDoneStatus status, void* userdata) {
            EXPECT_EQ(status, WGPUQueueWorkDoneStatus_Success);
            *static_cast<bool*>(userdata) = true;
        },
        &done);
    wire_.deviceTick(device);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(done);
    EXPECT_EQ(uncaptured.types.size(), 1u) << uncaptured.messages.back();

    // The implementation's loss of the device reaches the client's callback once.
    std::vector<std::string> lost;
    wire_.deviceSetDeviceLostCallback(
        device,
        [](WGPUDeviceLostReason reason, const char* message, void* userdata) {
            EXPECT_EQ(reason, WGPUDeviceLostReason_Destroyed);
            static_cast<std::vector<std::string>*>(userdata)->push_back(message);
        },
        &lost);
    wire_.deviceDestroy(device);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(lost, std::vector<std::string>{"Device was destroyed."});

    wire_.commandBufferRelease(commands);
    wire_.commandEncoderRelease(encoder);
    wire_.queueRelease(queue);
    wire_.bufferRelease(buffer);
    wire_.bufferRelease(errorBuffer);
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

// The shader doubles every word of its storage buffer.
constexpr char kDoublingShader[] = R"(
@group(0) @binding(0) var<storage, read_write> words : array<u32>;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3u) {
    if (id.x < arrayLength(&words)) {
        words[id.x] = words[id.x] * 2u;
    }
}
)";

void WireNativeBackendTest::DispatchAndReadBack(bool runsShaders) {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = RequestDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);

    WGPUShaderModule module = CreateWgslModule(device, kDoublingShader);

    // One pipeline made at once, one made asynchronously: the answer crosses the wire.
    WGPUComputePipelineDescriptor pipelineDescriptor = {};
    pipelineDescriptor.compute.module = module;
    pipelineDescriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wire_.deviceCreateComputePipeline(device, &pipelineDescriptor);
    AsyncPipeline asyncAnswer;
    CreateComputePipelineAsync(device, pipelineDescriptor, &asyncAnswer);

    constexpr uint32_t kWordCount = 256;
    constexpr uint64_t kBytes = kWordCount * sizeof(uint32_t);
    WGPUBufferDescriptor storageDescriptor = {};
    storageDescriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc;
    storageDescriptor.size = kBytes;
    storageDescriptor.mappedAtCreation = true;
    WGPUBuffer storage = wire_.deviceCreateBuffer(device, &storageDescriptor);
    auto* initial = static_cast<uint32_t*>(wire_.bufferGetMappedRange(storage, 0, kBytes));
    ASSERT_NE(initial, nullptr);
    for (uint32_t i = 0; i < kWordCount; ++i) {
        initial[i] = i;
    }
    wire_.bufferUnmap(storage);
    WGPUBufferDescriptor readbackDescriptor = {};
    readbackDescriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    readbackDescriptor.size = 2 * kBytes;
    WGPUBuffer readback = wire_.deviceCreateBuffer(device, &readbackDescriptor);

    WGPUBindGroupEntry entry = {};
    entry.binding = 0;
    entry.buffer = storage;
    entry.size = kBytes;
    WGPUBindGroupDescriptor groupDescriptor = {};
    groupDescriptor.layout = wire_.computePipelineGetBindGroupLayout(pipeline, 0);
    groupDescriptor.entryCount = 1;
    groupDescriptor.entries = &entry;
    WGPUBindGroup group = wire_.deviceCreateBindGroup(device, &groupDescriptor);

    WGPUCommandEncoder encoder = wire_.deviceCreateCommandEncoder(device, nullptr);
    WGPUComputePassEncoder pass = wire_.commandEncoderBeginComputePass(encoder, nullptr);
    wire_.computePassEncoderSetPipeline(pass, pipeline);
    wire_.computePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
    wire_.computePassEncoderDispatchWorkgroups(pass, kWordCount / 64, 1, 1);
    wire_.computePassEncoderEnd(pass);
    wire_.commandEncoderCopyBufferToBuffer(encoder, storage, 0, readback, 0, kBytes);
    WGPUCommandBuffer commands = wire_.commandEncoderFinish(encoder, nullptr);
    WGPUQueue queue = wire_.deviceGetQueue(device);
    wire_.queueSubmit(queue, 1, &commands);
    // The second half is written after the submission, whatever the backend ran.
    std::vector<uint32_t> written(kWordCount);
    for (uint32_t i = 0; i < kWordCount; ++i) {
        written[i] = 0xC0DE0000u + i;
    }
    wire_.queueWriteBuffer(queue, readback, kBytes, written.data(), kBytes);

    struct MapAnswer {
        int calls = 0;
        WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Force32;
    } mapAnswer;
    // Without shaders run, only the written half is known.
    const uint64_t mapOffset = runsShaders ? 0 : kBytes;
    wire_.bufferMapAsync(
        readback, WGPUMapMode_Read, mapOffset, 2 * kBytes - mapOffset,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            auto* answer = static_cast<MapAnswer*>(userdata);
            ++answer->calls;
            answer->status = status;
        },
        &mapAnswer);
    // A GPU finishes the work in its own time.
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    while (mapAnswer.calls == 0 && !deadline.Passed()) {
        wire_.deviceTick(device);
        ASSERT_TRUE(Settle());
        if (mapAnswer.calls == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(mapAnswer.calls, 1) << deadline.Describe();
    EXPECT_EQ(mapAnswer.status, WGPUBufferMapAsyncStatus_Success);
    EXPECT_EQ(wire_.bufferGetMapState(readback), WGPUBufferMapState_Mapped);
    if (!runsShaders) {
        // Only the mapped range is readable.
        EXPECT_EQ(wire_.bufferGetConstMappedRange(readback, 0, kBytes), nullptr);
    } else {
        const auto* doubled =
            static_cast<const uint32_t*>(wire_.bufferGetConstMappedRange(readback, 0, kBytes));
        ASSERT_NE(doubled, nullptr);
        for (uint32_t i = 0; i < kWordCount; ++i) {
            ASSERT_EQ(doubled[i], 2 * i) << "word " << i;
        }
    }
    const auto* mapped =
        static_cast<const uint32_t*>(wire_.bufferGetConstMappedRange(readback, kBytes, kBytes));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + kWordCount), written);
    wire_.bufferUnmap(readback);
    EXPECT_EQ(wire_.bufferGetMapState(readback), WGPUBufferMapState_Unmapped);

    // The asynchronous pipeline answers on its own time, which can come after the mapping.
    AwaitAnswer(device, asyncAnswer);
    EXPECT_EQ(asyncAnswer.status, WGPUCreatePipelineAsyncStatus_Success);
    EXPECT_NE(asyncAnswer.pipeline, nullptr);
    EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();

    // A dispatch without a pipeline is refused by the implementation, at the encoder's finish,
    // and the error comes back to the client's scope.
    Errors popped;
    wire_.devicePushErrorScope(device, WGPUErrorFilter_Validation);
    WGPUCommandEncoder badEncoder = wire_.deviceCreateCommandEncoder(device, nullptr);
    WGPUComputePassEncoder badPass = wire_.commandEncoderBeginComputePass(badEncoder, nullptr);
    wire_.computePassEncoderDispatchWorkgroups(badPass, 1, 1, 1);
    wire_.computePassEncoderEnd(badPass);
    WGPUCommandBuffer badCommands = wire_.commandEncoderFinish(badEncoder, nullptr);
    wire_.devicePopErrorScope(device, Errors::Record, &popped);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(popped.types, std::vector<WGPUErrorType>{WGPUErrorType_Validation});
    EXPECT_TRUE(uncaptured.types.empty());

    wire_.commandBufferRelease(badCommands);
    wire_.computePassEncoderRelease(badPass);
    wire_.commandEncoderRelease(badEncoder);
    wire_.queueRelease(queue);
    wire_.commandBufferRelease(commands);
    wire_.computePassEncoderRelease(pass);
    wire_.commandEncoderRelease(encoder);
    wire_.bindGroupRelease(group);
    wire_.bindGroupLayoutRelease(groupDescriptor.layout);
    wire_.bufferRelease(readback);
    wire_.bufferRelease(storage);
    if (asyncAnswer.pipeline != nullptr) {
        wire_.computePipelineRelease(asyncAnswer.pipeline);
    }
    wire_.computePipelineRelease(pipeline);
    wire_.shaderModuleRelease(module);
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

void WireNativeBackendTest::DeepestShadersOnASmallStack() {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = RequestDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);
    for (const kest::wgsl::test::DeepestNest& nest : kest::wgsl::test::kDeepestNests) {
        SCOPED_TRACE(nest.name);
        const std::string code = nest.wgsl(nest.deepest);
        AsyncPipeline answer;
        bool madeAtOnce = false;
        kest::test::RunOnSmallStack(
            [&] {
                WGPUShaderModule module = CreateWgslModule(device, code.c_str());
                WGPUComputePipelineDescriptor pipelineDescriptor = {};
                pipelineDescriptor.compute.module = module;
                pipelineDescriptor.compute.entryPoint = "main";
                WGPUComputePipeline pipeline =
                    wire_.deviceCreateComputePipeline(device, &pipelineDescriptor);
                madeAtOnce = pipeline != nullptr;
                CreateComputePipelineAsync(device, pipelineDescriptor, &answer);
                AwaitAnswer(device, answer);
                if (answer.pipeline != nullptr) {
                    wire_.computePipelineRelease(answer.pipeline);
                }
                wire_.computePipelineRelease(pipeline);
                wire_.shaderModuleRelease(module);
                ASSERT_TRUE(Settle());
            },
            size_t{128} << 10);
        EXPECT_TRUE(madeAtOnce);
        EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
        EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
    }
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

TEST_F(WireNullBackendTest, TheDeepestShadersOnASmallStack) {
    DeepestShadersOnASmallStack();
}

TEST_F(WireNullBackendTest, AComputeDispatchAndAMappedReadBack) {
    DispatchAndReadBack(/*runsShaders=*/false);
}

// A compile that runs out of memory on the server fails only the creation it serves, and the
// error crosses the wire: a validation error for a module, an internal one for a pipeline, the
// internal-error status for an asynchronous one. The same device then makes the next ones.
TEST_F(WireNullBackendTest, TheCompilerRunningOutOfMemoryFailsOnlyItsCreation) {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = RequestDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);

    // What fails, and kDoublingShader what the device makes next.
    constexpr char kShaderToFail[] = R"(
@group(0) @binding(0) var<storage, read_write> values : array<vec4f>;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3u) {
    var sum = vec4f();
    for (var k = 0u; k < 4u; k++) {
        sum += values[(id.x + k) % arrayLength(&values)];
    }
    values[id.x] = sum * 0.25;
}
)";
    enum class Creation { Module, Pipeline, PipelineAsync };
    native::testing_utils::OneCompilerThread compiler_thread;
    // Makes the creation's object and releases it; true when it is not an error (the client knows
    // an error module by its error alone). The callback of an asynchronous creation that fails
    // records its message among the uncaptured errors, with the internal type.
    const auto create = [&](Creation creation, WGPUShaderModule module) {
        if (creation == Creation::Module) {
            WGPUShaderModule made = CreateWgslModule(device, kShaderToFail);
            wire_.shaderModuleRelease(made);
            EXPECT_TRUE(Settle());
            return uncaptured.types.empty();
        }
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        if (creation == Creation::Pipeline) {
            WGPUComputePipeline pipeline = wire_.deviceCreateComputePipeline(device, &descriptor);
            wire_.computePipelineRelease(pipeline);
            EXPECT_TRUE(Settle());
            return uncaptured.types.empty();
        }
        struct Answer {
            bool done = false;
            WGPUComputePipeline pipeline = nullptr;
            Errors* errors;
        } answer{false, nullptr, &uncaptured};
        wire_.deviceCreateComputePipelineAsync(
            device, &descriptor,
            [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline made, const char* message,
               void* userdata) {
                auto* into = static_cast<Answer*>(userdata);
                into->done = true;
                into->pipeline = made;
                if (status != WGPUCreatePipelineAsyncStatus_Success) {
                    EXPECT_EQ(status, WGPUCreatePipelineAsyncStatus_InternalError);
                    Errors::Record(WGPUErrorType_Internal, message, into->errors);
                }
            },
            &answer);
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!answer.done && !deadline.Passed()) {
            wire_.deviceTick(device);
            EXPECT_TRUE(Settle());
        }
        EXPECT_TRUE(answer.done) << deadline.Describe();
        if (answer.pipeline != nullptr) {
            wire_.computePipelineRelease(answer.pipeline);
        }
        EXPECT_TRUE(Settle());
        return answer.pipeline != nullptr;
    };

    const struct {
        Creation creation;
        WGPUErrorType type;
    } kCases[] = {
        {Creation::Module, WGPUErrorType_Validation},
        {Creation::Pipeline, WGPUErrorType_Internal},
        {Creation::PipelineAsync, WGPUErrorType_Internal},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.creation));
        // Each run compiles anew: a pipeline's module keeps nothing of an earlier one's.
        const auto run = [&](uint64_t index, uint64_t* counted, bool* failed) {
            WGPUShaderModule module = nullptr;
            if (c.creation != Creation::Module) {
                module = CreateWgslModule(device, kShaderToFail);
                EXPECT_TRUE(Settle());
            }
            native::testing_utils::FailingCompilerCalls failing(index);
            const bool made = create(c.creation, module);
            *counted = failing.Counted();
            *failed = failing.Failed() && !failing.FailedWithoutThrowing();
            if (module != nullptr) {
                wire_.shaderModuleRelease(module);
                EXPECT_TRUE(Settle());
            }
            return made;
        };
        uint64_t total = 0;
        bool failed = false;
        // The first of a thread's compiles makes what the next ones reuse.
        ASSERT_TRUE(run(kest::test::FailingAllocation::kNone, &total, &failed));
        ASSERT_TRUE(run(kest::test::FailingAllocation::kNone, &total, &failed));
        ASSERT_GT(total, 0u);
        // A few allocations spread over every call of the creation.
        constexpr uint64_t kPoints = 6;
        for (uint64_t point = 0; point < kPoints; ++point) {
            const uint64_t index = total * point / kPoints;
            SCOPED_TRACE(index);
            uint64_t counted = 0;
            EXPECT_FALSE(run(index, &counted, &failed));
            EXPECT_TRUE(failed);
            ASSERT_EQ(uncaptured.types, std::vector<WGPUErrorType>{c.type});
            const std::string& message = uncaptured.messages[0];
            EXPECT_EQ(message.substr(0, message.find('\n')),
                      "The shader compiler ran out of memory.")
                << message;
            uncaptured = {};
            EXPECT_TRUE(create(Creation::Module, nullptr));
            WGPUShaderModule next = CreateWgslModule(device, kDoublingShader);
            EXPECT_TRUE(create(Creation::Pipeline, next));
            wire_.shaderModuleRelease(next);
            EXPECT_TRUE(Settle());
            EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
        }
    }
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

// The surface of a swap chain is an optional argument: a client that gives none reaches the
// server as object id 0, and the implementation refuses it as a validation error.
TEST_F(WireNullBackendTest, ASwapChainWithoutASurfaceIsAnErrorOnTheServer) {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = RequestDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = 64;
    descriptor.height = 64;
    descriptor.presentMode = WGPUPresentMode_Fifo;
    WGPUSwapChain swapChain = wire_.deviceCreateSwapChain(device, nullptr, &descriptor);
    ASSERT_NE(swapChain, nullptr);
    WGPUTexture texture = wire_.swapChainGetCurrentTexture(swapChain);
    wire_.swapChainPresent(swapChain);
    ASSERT_TRUE(Settle());
    ASSERT_GE(uncaptured.messages.size(), 1u);
    EXPECT_EQ(uncaptured.types[0], WGPUErrorType_Validation);
    EXPECT_EQ(uncaptured.messages[0].rfind("A swap chain needs a surface and none was given.", 0),
              0u)
        << uncaptured.messages[0];
    wire_.textureRelease(texture);
    wire_.swapChainRelease(swapChain);
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

class WireVulkanBackendTest : public WireNativeBackendTest {
  protected:
    WireVulkanBackendTest() : WireNativeBackendTest(WGPUBackendType_Vulkan) {}
};

TEST_F(WireVulkanBackendTest, AComputeDispatchAndAMappedReadBack) {
    WGPUAdapter adapter = RequestAdapter();
    if (adapter == nullptr) {
        GTEST_SKIP() << "No Vulkan adapter.";
    }
    wire_.adapterRelease(adapter);
    DispatchAndReadBack(/*runsShaders=*/true);
}

TEST_F(WireVulkanBackendTest, TheDeepestShadersOnASmallStack) {
    WGPUAdapter adapter = RequestAdapter();
    if (adapter == nullptr) {
        GTEST_SKIP() << "No Vulkan adapter.";
    }
    wire_.adapterRelease(adapter);
    DeepestShadersOnASmallStack();
}

}  // namespace
}  // namespace vorn::wire
