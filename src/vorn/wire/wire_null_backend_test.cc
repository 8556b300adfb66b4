// Tests of the wire over the real implementation on the null backend, and for a compute dispatch
// on Vulkan too: an instance filed on the server, an adapter and a device requested by the
// client, and the device's work and errors crossing in both directions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/dense_module.h"
#include "kest/lang/wgsl/resolver/deepest_nests_for_testing.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/address_space_limit.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/address_space_limits_for_testing.h"
#include "vorn/native/failing_compiler_calls_for_testing.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/forked_child_for_testing.h"
#include "vorn/utils/in_process_wire.h"
#include "vorn/utils/terrible_command_buffer.h"
#include "vorn/wire/storage_dispatch_for_testing.h"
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

// The callbacks of a creation sequence, each counted.
struct SequenceAnswers;
// The callbacks of a sequence that asks the server for every kind of answer.
struct ServerAnswers;

// Between a sender and its transport: refuses the grant of the given index, counted from when
// it was armed, as a transport short of room would. Its largest grant is the transport's, or
// `maxAllocationSize` when that is smaller and not 0, so that longer commands go in pieces.
class RefusingTransport final : public CommandSerializer {
  public:
    explicit RefusingTransport(CommandSerializer* inner, size_t maxAllocationSize = 0)
        : inner_(inner),
          maxAllocationSize_(maxAllocationSize != 0
                                 ? std::min(maxAllocationSize, inner->GetMaximumAllocationSize())
                                 : inner->GetMaximumAllocationSize()) {}

    void RefuseGrant(uint64_t index) {
        refused_ = index;
        grants = 0;
    }
    void* GetCmdSpace(size_t size) override {
        return grants++ == refused_ ? nullptr : inner_->GetCmdSpace(size);
    }
    bool Flush() override { return inner_->Flush(); }
    size_t GetMaximumAllocationSize() const override { return maxAllocationSize_; }
    void OnSerializeError() override { inner_->OnSerializeError(); }
    bool FlushFailed() const override { return inner_->FlushFailed(); }

    // The grants asked for since it was armed.
    uint64_t grants = 0;

  private:
    CommandSerializer* inner_;
    size_t maxAllocationSize_;
    uint64_t refused_ = UINT64_MAX;
};

class WireNativeBackendTest : public ::testing::Test {
  protected:
    // The server calls the implementation through `procs`.
    explicit WireNativeBackendTest(WGPUBackendType backend,
                                   const CProcedureTable& procs = native::GetNativeProcTable())
        : backend_(backend), native_(procs) {
        // Vulkan runs with the validation layer, whose messages reach the devices as errors.
        nativeInstanceHolder_.EnableFullBackendValidation(backend == WGPUBackendType_Vulkan);
        Connect();
    }

    ~WireNativeBackendTest() override { CloseConnection(); }

    // A new server and client over new transports, the client's instance filed on the server.
    // The server's largest grant is `serverMaxGrant` when it is not 0.
    void Connect(size_t serverMaxGrant = 0) {
        clientToServer_ = std::make_unique<utils::TerribleCommandBuffer>();
        clientTransport_ = std::make_unique<RefusingTransport>(clientToServer_.get());
        serverToClient_ = std::make_unique<utils::TerribleCommandBuffer>();
        serverTransport_ =
            std::make_unique<RefusingTransport>(serverToClient_.get(), serverMaxGrant);
        WireServerDescriptor serverDescriptor;
        serverDescriptor.procs = &native_;
        serverDescriptor.serializer = serverTransport_.get();
        server_ = std::make_unique<WireServer>(&serverDescriptor);
        clientToServer_->SetHandler(server_.get());
        client_ = std::make_unique<WireClient>(WireClientDescriptor{clientTransport_.get()});
        serverToClient_->SetHandler(client_.get());

        ReservedInstance reserved = client_->ReserveInstance();
        instance_ = reserved.instance;
        // The server holds its own reference.
        EXPECT_TRUE(server_->InjectInstance(nativeInstanceHolder_.GetHandle(), reserved.id,
                                            reserved.generation));
    }

    void CloseConnection() {
        client_.reset();
        serverToClient_->SetHandler(nullptr);
        clientToServer_->Flush();
        server_.reset();
    }

    // Both directions, and a connection the server gave up given up by the client too, as the
    // samples do.
    bool Flush() {
        return utils::FlushInProcessWire(clientToServer_.get(), serverToClient_.get(),
                                         server_.get(), client_.get());
    }

    // The implementation runs its callbacks when it processes events: the commands so far, the
    // instance's event processing on the server, and the answers back.
    bool Settle() {
        if (!Flush()) {
            return false;
        }
        wire_.instanceProcessEvents(instance_);
        return Flush();
    }

    // A flush or a settling that may fail only once the server gave the connection up.
    void FlushOrLost() { EXPECT_TRUE(Flush() || server_->IsConnectionLost()); }
    void SettleOrLost() { EXPECT_TRUE(Settle() || server_->IsConnectionLost()); }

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

    enum class Creation { Module, Pipeline, PipelineAsync };

    // Makes the creation's object and releases it: a module of `wgsl`, or a compute pipeline of
    // `module`'s `entry_point`, at once or asynchronously. True when it is not an error (the client
    // knows an error module by its error alone). The callback of an asynchronous creation that
    // fails records its message among the `uncaptured` errors, with the internal type.
    bool CreateAndRelease(WGPUDevice device,
                          Creation creation,
                          const char* wgsl,
                          WGPUShaderModule module,
                          const char* entry_point,
                          Errors* uncaptured) {
        if (creation == Creation::Module) {
            WGPUShaderModule made = CreateWgslModule(device, wgsl);
            wire_.shaderModuleRelease(made);
            EXPECT_TRUE(Settle());
            return uncaptured->types.empty();
        }
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = entry_point;
        if (creation == Creation::Pipeline) {
            WGPUComputePipeline pipeline = wire_.deviceCreateComputePipeline(device, &descriptor);
            wire_.computePipelineRelease(pipeline);
            EXPECT_TRUE(Settle());
            return uncaptured->types.empty();
        }
        struct Answer {
            bool done = false;
            WGPUComputePipeline pipeline = nullptr;
            Errors* errors;
        } answer{false, nullptr, uncaptured};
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
        // A worker thread makes the pipeline in its own time; the device's ticks bring its answer.
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!answer.done && !deadline.Passed()) {
            wire_.deviceTick(device);
            EXPECT_TRUE(Settle());
            if (!answer.done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(answer.done) << deadline.Describe();
        if (answer.pipeline != nullptr) {
            wire_.computePipelineRelease(answer.pipeline);
        }
        EXPECT_TRUE(Settle());
        return answer.pipeline != nullptr;
    }

    // What a creation gave whose allocations FailingCompilerCalls counted.
    struct CountedCreation {
        bool made = false;
        uint64_t counted = 0;
        // The allocation failed, and by throwing.
        bool failed = false;
    };

    // Runs CreateAndRelease of `wgsl` (a pipeline on a module made before, anew each time: a
    // pipeline's module keeps nothing of an earlier one's), while allocation `index` of those
    // that `counted` names fails.
    CountedCreation CreateFailing(WGPUDevice device,
                                  Creation creation,
                                  const char* wgsl,
                                  const char* entry_point,
                                  uint64_t index,
                                  native::testing_utils::CountedAllocations counted,
                                  Errors* uncaptured);

    // Through the wire, each allocation of the large ones that the server's creations make outside
    // the compiler's calls fails its creation alone.
    void EachLargeAllocationFailsOnlyItsCreation();

    // The child's part of the UnderAddressSpaceLimits tests: through the wire, the dense module
    // and its pipeline (at once and asynchronously) are each created under a limit of the address
    // space of the headroom that the child's arguments give above what it has mapped; each is made
    // or fails with the error of running out of memory, and the same device then makes the next
    // module and pipeline.
    [[noreturn]] void CreateUnderAnAddressSpaceLimit();

    // The deepest shaders that the compiler accepts, each made into a module and two compute
    // pipelines (at once and asynchronously) through the wire, on a thread with a 128 KiB stack
    // that also runs the server's handling of the commands.
    void DeepestShadersOnASmallStack();

    // A dispatch of the doubling shader over 256 words, a copy of them into the first half of
    // a readback buffer, a queue write of other words into its second half, and the readback
    // through mapping. A backend that runs shaders shows the doubled words in the first half.
    void DispatchAndReadBack(bool runsShaders);

    // Records the device's uncaptured errors and the messages of its loss.
    void Watch(WGPUDevice device, Errors* uncaptured, std::vector<std::string>* lost) {
        wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, uncaptured);
        wire_.deviceSetDeviceLostCallback(
            device,
            [](WGPUDeviceLostReason, const char* message, void* userdata) {
                static_cast<std::vector<std::string>*>(userdata)->push_back(message);
            },
            lost);
    }

    // Whether the device makes the next module and pipeline of the doubling shader without an
    // error, the flushes succeeding: `uncaptured`, which the device's callback records into, is
    // cleared for them.
    bool MakesTheNextModuleAndPipeline(WGPUDevice device, Errors* uncaptured);

    // A module, its pipelines, a bind group, a dispatch and its submit, each object released
    // at the end but the readback buffer it returns; defined with the test that uses it.
    WGPUBuffer RunCreationSequence(WGPUDevice device, SequenceAnswers* answers);

    // An adapter, a device, and from the device a module's compilation messages, an asynchronous
    // pipeline, an error scope, an uncaptured error, a map for writing and one for reading, the
    // queue's work done and at last the device's loss as it is destroyed (unless the client's
    // transport had no room for the destruction); each step that needs the object of one before
    // waits for its answer. Every object is released at the end. A flush may fail only once the
    // server gave the connection up.
    void RunAnsweredSequence(ServerAnswers* answers);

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
    const CProcedureTable& native_;
    const CProcedureTable& wire_ = client::GetClientProcTable();
    std::unique_ptr<utils::TerribleCommandBuffer> clientToServer_;
    std::unique_ptr<RefusingTransport> clientTransport_;
    std::unique_ptr<utils::TerribleCommandBuffer> serverToClient_;
    std::unique_ptr<RefusingTransport> serverTransport_;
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

bool WireNativeBackendTest::MakesTheNextModuleAndPipeline(WGPUDevice device, Errors* uncaptured) {
    *uncaptured = {};
    WGPUShaderModule module = CreateWgslModule(device, kDoublingShader);
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    wire_.computePipelineRelease(wire_.deviceCreateComputePipeline(device, &descriptor));
    wire_.shaderModuleRelease(module);
    return Settle() && uncaptured->types.empty();
}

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
    WGPUBuffer readback = testing_utils::CreateBuffer(
        wire_, device, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 2 * kBytes);

    const testing_utils::StorageBinding binding =
        testing_utils::BindStorage(wire_, device, pipeline, storage, kBytes);
    const testing_utils::RecordedDispatch dispatch = testing_utils::RecordDispatchAndCopy(
        wire_, device, pipeline, binding.group, kWordCount / 64, storage, readback, kBytes);
    WGPUQueue queue = wire_.deviceGetQueue(device);
    wire_.queueSubmit(queue, 1, &dispatch.commands);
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
    dispatch.Release(wire_);
    binding.Release(wire_);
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

WireNativeBackendTest::CountedCreation WireNativeBackendTest::CreateFailing(
    WGPUDevice device,
    Creation creation,
    const char* wgsl,
    const char* entry_point,
    uint64_t index,
    native::testing_utils::CountedAllocations counted,
    Errors* uncaptured) {
    WGPUShaderModule module = nullptr;
    if (creation != Creation::Module) {
        module = CreateWgslModule(device, wgsl);
        EXPECT_TRUE(Settle());
    }
    CountedCreation run;
    {
        native::testing_utils::FailingCompilerCalls failing(index, counted);
        run.made = CreateAndRelease(device, creation, wgsl, module, entry_point, uncaptured);
        run.counted = failing.Counted();
        run.failed = failing.Failed() && !failing.FailedWithoutThrowing();
    }
    if (module != nullptr) {
        wire_.shaderModuleRelease(module);
        EXPECT_TRUE(Settle());
    }
    return run;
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
    native::testing_utils::OneCompilerThread compiler_thread;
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
        const auto run = [&](uint64_t index) {
            return CreateFailing(device, c.creation, kShaderToFail, "main", index,
                                 native::testing_utils::CountedAllocations::InCompilerCalls,
                                 &uncaptured);
        };
        // The first of a thread's compiles makes what the next ones reuse.
        ASSERT_TRUE(run(kest::test::FailingAllocation::kNone).made);
        const uint64_t total = run(kest::test::FailingAllocation::kNone).counted;
        ASSERT_GT(total, 0u);
        // A few allocations spread over every call of the creation.
        constexpr uint64_t kPoints = 6;
        for (uint64_t point = 0; point < kPoints; ++point) {
            const uint64_t index = total * point / kPoints;
            SCOPED_TRACE(index);
            const CountedCreation failed = run(index);
            EXPECT_FALSE(failed.made);
            EXPECT_TRUE(failed.failed);
            ASSERT_EQ(uncaptured.types, std::vector<WGPUErrorType>{c.type});
            const std::string& message = uncaptured.messages[0];
            EXPECT_EQ(message.substr(0, message.find('\n')),
                      "The shader compiler ran out of memory.")
                << message;
            EXPECT_TRUE(MakesTheNextModuleAndPipeline(device, &uncaptured))
                << ::testing::PrintToString(uncaptured.messages);
        }
    }
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

// --- A transport with no room for a command ------------------------------------------------------

// What the client does when the transport refuses the grant of a command: the name of the command
// is what the report of the refusal gives.
enum class WhenRefused {
    // Reported on the device, and nothing more: the command creates nothing.
    kReported,
    // Reported, and an error object stands in for the object on the server.
    kStoodIn,
    // Answered by the creation's callback with an error status.
    kAnswered,
    // Reported, and the client gives the connection up: the server would go out of step.
    kDisconnects,
};

const std::map<std::string, WhenRefused>& WhatTheClientDoesWhenRefused() {
    static const std::map<std::string, WhenRefused> kTable = {
        {"DeviceCreateShaderModule", WhenRefused::kStoodIn},
        {"DeviceCreateBuffer", WhenRefused::kStoodIn},
        {"DeviceCreateComputePipelineAsync", WhenRefused::kAnswered},
        {"ComputePassEncoderSetPipeline", WhenRefused::kReported},
        {"ComputePassEncoderSetBindGroup", WhenRefused::kReported},
        {"ComputePassEncoderDispatchWorkgroups", WhenRefused::kReported},
        {"ComputePassEncoderEnd", WhenRefused::kReported},
        {"CommandEncoderCopyBufferToBuffer", WhenRefused::kReported},
        {"QueueSubmit", WhenRefused::kReported},
        {"DeviceCreateComputePipeline", WhenRefused::kDisconnects},
        {"ComputePipelineGetBindGroupLayout", WhenRefused::kDisconnects},
        {"DeviceCreateBindGroup", WhenRefused::kDisconnects},
        {"DeviceCreateCommandEncoder", WhenRefused::kDisconnects},
        {"CommandEncoderBeginComputePass", WhenRefused::kDisconnects},
        {"CommandEncoderFinish", WhenRefused::kDisconnects},
        {"DeviceGetQueue", WhenRefused::kDisconnects},
        {"QueueOnSubmittedWorkDone", WhenRefused::kDisconnects},
        {"BufferMapAsync", WhenRefused::kDisconnects},
        {"DestroyObject", WhenRefused::kDisconnects},
    };
    return kTable;
}

// The name of the command in a report of one the transport had no room for, or "".
std::string RefusedCommand(const std::string& message) {
    const std::string kStart = "The wire transport had no room for the command ";
    if (message.rfind(kStart, 0) != 0) {
        return "";
    }
    return message.substr(kStart.size(), message.find(';') - kStart.size());
}

struct SequenceAnswers {
    int pipelineCalls = 0;
    WGPUCreatePipelineAsyncStatus pipelineStatus = WGPUCreatePipelineAsyncStatus_Force32;
    std::string pipelineMessage;
    WGPUComputePipeline pipeline = nullptr;
    int workDoneCalls = 0;
    WGPUQueueWorkDoneStatus workDoneStatus = WGPUQueueWorkDoneStatus_Force32;
    int mapCalls = 0;
    WGPUBufferMapAsyncStatus mapStatus = WGPUBufferMapAsyncStatus_Force32;

    bool AllCame() const { return pipelineCalls > 0 && workDoneCalls > 0 && mapCalls > 0; }
};

// A module, its pipeline at once and asynchronously, a storage buffer bound to it, a dispatch
// copied into a readback buffer, the submit, its work done, and the readback's mapping. Every
// object but the readback, which is returned, is released at the end.
WGPUBuffer WireNativeBackendTest::RunCreationSequence(WGPUDevice device, SequenceAnswers* answers) {
    const CProcedureTable& wire = wire_;
    WGPUShaderModule module = CreateWgslModule(device, kDoublingShader);
    WGPUComputePipelineDescriptor pipelineDescriptor = {};
    pipelineDescriptor.compute.module = module;
    pipelineDescriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wire.deviceCreateComputePipeline(device, &pipelineDescriptor);
    wire.deviceCreateComputePipelineAsync(
        device, &pipelineDescriptor,
        [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline made, const char* message,
           void* userdata) {
            auto* into = static_cast<SequenceAnswers*>(userdata);
            ++into->pipelineCalls;
            into->pipelineStatus = status;
            into->pipelineMessage = message != nullptr ? message : "";
            into->pipeline = made;
        },
        answers);
    WGPUBuffer storage = testing_utils::CreateBuffer(
        wire, device, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc, 256);
    WGPUBuffer readback = testing_utils::CreateBuffer(
        wire, device, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 256);
    const testing_utils::StorageBinding binding =
        testing_utils::BindStorage(wire, device, pipeline, storage, 256);
    const testing_utils::RecordedDispatch dispatch = testing_utils::RecordDispatchAndCopy(
        wire, device, pipeline, binding.group, 1, storage, readback, 256);
    WGPUQueue queue = wire.deviceGetQueue(device);
    wire.queueSubmit(queue, 1, &dispatch.commands);
    wire.queueOnSubmittedWorkDone(
        queue, 0,
        [](WGPUQueueWorkDoneStatus status, void* userdata) {
            auto* into = static_cast<SequenceAnswers*>(userdata);
            ++into->workDoneCalls;
            into->workDoneStatus = status;
        },
        answers);
    wire.bufferMapAsync(
        readback, WGPUMapMode_Read, 0, 256,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            auto* into = static_cast<SequenceAnswers*>(userdata);
            ++into->mapCalls;
            into->mapStatus = status;
        },
        answers);

    dispatch.Release(wire);
    binding.Release(wire);
    wire.queueRelease(queue);
    wire.bufferRelease(storage);
    wire.computePipelineRelease(pipeline);
    wire.shaderModuleRelease(module);
    return readback;
}

// The grant of each command of the sequence is refused in turn, on a new connection each time.
// Every callback comes once: with an error status where the creation it waits for failed, or
// with the status of a lost connection after the client gave it up; no flush fails, and a
// device whose client stayed connected makes the next module and pipeline.
TEST_F(WireNullBackendTest, EveryCallbackComesOnceWhenTheTransportRefusesACommand) {
    std::set<std::string> refusedCommands;
    for (uint64_t refused = 0;; ++refused) {
        SCOPED_TRACE(refused);
        if (refused != 0) {
            CloseConnection();
            Connect();
        }
        WGPUAdapter adapter = RequestAdapter();
        ASSERT_NE(adapter, nullptr);
        WGPUDevice device = RequestDevice(adapter, nullptr);
        ASSERT_NE(device, nullptr);
        Errors uncaptured;
        std::vector<std::string> lost;
        Watch(device, &uncaptured, &lost);

        SequenceAnswers answers;
        clientTransport_->RefuseGrant(refused);
        WGPUBuffer readback = RunCreationSequence(device, &answers);
        const bool refusedOne = clientTransport_->grants > refused;
        clientTransport_->RefuseGrant(UINT64_MAX);
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!answers.AllCame() && !deadline.Passed()) {
            wire_.deviceTick(device);
            ASSERT_TRUE(Settle());
            if (!answers.AllCame()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(answers.AllCame()) << deadline.Describe();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(answers.pipelineCalls, 1);
        EXPECT_EQ(answers.workDoneCalls, 1);
        EXPECT_EQ(answers.mapCalls, 1);
        if (answers.pipeline != nullptr) {
            wire_.computePipelineRelease(answers.pipeline);
        }
        wire_.bufferRelease(readback);

        if (!refusedOne) {
            // The sequence asked for fewer grants: everything was made.
            EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
            EXPECT_EQ(answers.pipelineStatus, WGPUCreatePipelineAsyncStatus_Success);
            EXPECT_EQ(answers.workDoneStatus, WGPUQueueWorkDoneStatus_Success);
            EXPECT_EQ(answers.mapStatus, WGPUBufferMapAsyncStatus_Success);
            EXPECT_TRUE(lost.empty());
            wire_.deviceRelease(device);
            wire_.adapterRelease(adapter);
            ASSERT_TRUE(Flush());
            break;
        }
        std::string command = RefusedCommand(answers.pipelineMessage);
        if (command.empty() && !uncaptured.messages.empty()) {
            command = RefusedCommand(uncaptured.messages[0]);
            EXPECT_EQ(uncaptured.types[0], WGPUErrorType_Internal);
        }
        SCOPED_TRACE(command);
        refusedCommands.insert(command);
        auto found = WhatTheClientDoesWhenRefused().find(command);
        ASSERT_NE(found, WhatTheClientDoesWhenRefused().end());
        const WhenRefused what = found->second;
        if (what == WhenRefused::kDisconnects) {
            EXPECT_EQ(lost, std::vector<std::string>{"GPU connection lost"});
        } else {
            EXPECT_TRUE(lost.empty()) << lost.front();
        }
        if (command == "DeviceCreateShaderModule") {
            // A pipeline on the module that stands in fails validation, at once and
            // asynchronously.
            EXPECT_EQ(answers.pipelineStatus, WGPUCreatePipelineAsyncStatus_ValidationError);
            EXPECT_GE(std::count(uncaptured.types.begin(), uncaptured.types.end(),
                                 WGPUErrorType_Validation),
                      2);
        }
        if (what == WhenRefused::kAnswered) {
            EXPECT_EQ(answers.pipelineStatus, WGPUCreatePipelineAsyncStatus_InternalError);
            EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
        }
        if (command == "QueueSubmit" || command == "DeviceCreateBuffer") {
            // The readback was not written, or is an error.
            EXPECT_EQ(answers.workDoneStatus, WGPUQueueWorkDoneStatus_Success);
        }
        if (what == WhenRefused::kDisconnects) {
            // A connection given up answers what is pending at once; a pipeline asked for
            // asynchronously comes as on a lost device.
            if (answers.workDoneStatus != WGPUQueueWorkDoneStatus_Success) {
                EXPECT_EQ(answers.workDoneStatus, WGPUQueueWorkDoneStatus_DeviceLost);
            }
        } else {
            EXPECT_TRUE(MakesTheNextModuleAndPipeline(device, &uncaptured))
                << uncaptured.messages.front();
        }
        wire_.deviceRelease(device);
        wire_.adapterRelease(adapter);
        ASSERT_TRUE(Flush());
    }
    // Every command of the sequence was refused once.
    std::set<std::string> expected;
    for (const auto& [command, what] : WhatTheClientDoesWhenRefused()) {
        expected.insert(command);
    }
    EXPECT_EQ(refusedCommands, expected);
}

// --- A server whose replies find no room ---------------------------------------------------------

// The callbacks of a sequence that asks the server for every kind of answer, each counted, with
// the place it came in among the others.
struct ServerAnswers {
    struct Answer {
        int calls = 0;
        int at = -1;
        uint32_t status = UINT32_MAX;
        std::string message;
    };

    void Came(const char* name, uint32_t status, const char* message = nullptr) {
        Answer& answer = answers[name];
        ++answer.calls;
        if (answer.at < 0) {
            answer.at = next++;
        }
        answer.status = status;
        answer.message = message != nullptr ? message : "";
    }
    bool Came(const char* name) const { return answers.count(name) != 0; }
    // Whether the callback came after the device's loss was told.
    bool CameAfterTheLoss(const char* name) const {
        return Came("lost") && Came(name) && answers.at(name).at > answers.at("lost").at;
    }
    bool AllCame(const std::vector<const char*>& names) const {
        return std::all_of(names.begin(), names.end(),
                           [&](const char* name) { return Came(name); });
    }

    std::map<std::string, Answer> answers;
    int next = 0;
    WGPUAdapter adapter = nullptr;
    WGPUDevice device = nullptr;
    WGPUComputePipeline pipeline = nullptr;
    std::vector<std::string> uncaptured;

    // Whether the client reported a command of that name that its transport had no room for.
    bool ClientDropped(const char* command) const {
        const std::string report =
            "The wire transport had no room for the command " + std::string(command) + ";";
        return std::any_of(uncaptured.begin(), uncaptured.end(), [&](const std::string& message) {
            return message.rfind(report, 0) == 0;
        });
    }
    // The device's loss has come, or never will: its destruction did not reach the server.
    bool LossSettled() const { return Came("lost") || ClientDropped("DeviceDestroy"); }
};

// The device's callbacks after its adapter's and its own, which a loss of the connection answers
// too.
const std::vector<const char*> kDeviceCallbacks = {
    "compilation info", "pipeline", "error scope", "map write", "map read", "work done",
};

void WireNativeBackendTest::RunAnsweredSequence(ServerAnswers* answers) {
    constexpr uint32_t kWords = 64;
    std::vector<uint32_t> words(kWords);
    for (uint32_t i = 0; i < kWords; ++i) {
        words[i] = 0x01000193u * (i + 1);
    }
    WGPURequestAdapterOptions options = {};
    options.backendType = backend_;
    wire_.instanceRequestAdapter(
        instance_, &options,
        [](WGPURequestAdapterStatus status, WGPUAdapter made, const char* message, void* userdata) {
            auto* into = static_cast<ServerAnswers*>(userdata);
            into->Came("adapter", status, message);
            into->adapter = made;
        },
        answers);
    FlushOrLost();
    if (answers->adapter != nullptr) {
        WGPUDeviceDescriptor descriptor = {};
        descriptor.deviceLostCallback = [](WGPUDeviceLostReason reason, const char* message,
                                           void* userdata) {
            static_cast<ServerAnswers*>(userdata)->Came("lost", reason, message);
        };
        descriptor.deviceLostUserdata = answers;
        wire_.adapterRequestDevice(
            answers->adapter, &descriptor,
            [](WGPURequestDeviceStatus status, WGPUDevice made, const char* message,
               void* userdata) {
                auto* into = static_cast<ServerAnswers*>(userdata);
                into->Came("device", status, message);
                into->device = made;
            },
            answers);
        FlushOrLost();
    }
    WGPUDevice device = answers->device;
    if (device != nullptr) {
        wire_.deviceSetUncapturedErrorCallback(
            device,
            [](WGPUErrorType, const char* message, void* userdata) {
                static_cast<ServerAnswers*>(userdata)->uncaptured.push_back(message);
            },
            answers);
        WGPUShaderModule module = CreateWgslModule(device, kDoublingShader);
        wire_.shaderModuleGetCompilationInfo(
            module,
            [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo*,
               void* userdata) {
                static_cast<ServerAnswers*>(userdata)->Came("compilation info", status);
            },
            answers);
        WGPUComputePipelineDescriptor pipelineDescriptor = {};
        pipelineDescriptor.compute.module = module;
        pipelineDescriptor.compute.entryPoint = "main";
        wire_.deviceCreateComputePipelineAsync(
            device, &pipelineDescriptor,
            [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline made, const char* message,
               void* userdata) {
                auto* into = static_cast<ServerAnswers*>(userdata);
                into->Came("pipeline", status, message);
                into->pipeline = made;
            },
            answers);
        wire_.devicePushErrorScope(device, WGPUErrorFilter_Validation);
        // A usage bit that no usage flag has.
        WGPUBuffer invalid = testing_utils::CreateBuffer(wire_, device, 0x40000000, 16);
        wire_.bufferRelease(invalid);
        wire_.devicePopErrorScope(
            device,
            [](WGPUErrorType type, const char* message, void* userdata) {
                static_cast<ServerAnswers*>(userdata)->Came("error scope", type, message);
            },
            answers);
        wire_.deviceInjectError(device, WGPUErrorType_Validation, "injected");

        WGPUBuffer upload = testing_utils::CreateBuffer(
            wire_, device, WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, kWords * 4);
        wire_.bufferMapAsync(
            upload, WGPUMapMode_Write, 0, kWords * 4,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                static_cast<ServerAnswers*>(userdata)->Came("map write", status);
            },
            answers);
        WGPUBuffer readback = testing_utils::CreateBuffer(
            wire_, device, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, kWords * 4);
        WGPUQueue queue = wire_.deviceGetQueue(device);
        wire_.queueWriteBuffer(queue, readback, 0, words.data(), kWords * 4);
        wire_.queueOnSubmittedWorkDone(
            queue, 0,
            [](WGPUQueueWorkDoneStatus status, void* userdata) {
                static_cast<ServerAnswers*>(userdata)->Came("work done", status);
            },
            answers);
        wire_.bufferMapAsync(
            readback, WGPUMapMode_Read, 0, kWords * 4,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                static_cast<ServerAnswers*>(userdata)->Came("map read", status);
            },
            answers);

        // A worker thread makes the pipeline in its own time; the device's ticks bring
        // its answer. The flushes fail once the connection is lost.
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!answers->AllCame(kDeviceCallbacks) && !deadline.Passed()) {
            wire_.deviceTick(device);
            SettleOrLost();
            if (!answers->AllCame(kDeviceCallbacks)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(answers->AllCame(kDeviceCallbacks)) << deadline.Describe();
        if (answers->answers["map read"].status == WGPUBufferMapAsyncStatus_Success &&
            !answers->ClientDropped("QueueWriteBuffer")) {
            // A map that says it succeeded holds what the queue wrote.
            const void* mapped = wire_.bufferGetConstMappedRange(readback, 0, kWords * 4);
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(std::memcmp(mapped, words.data(), kWords * 4), 0);
        }

        // The device's loss crosses too.
        wire_.deviceDestroy(device);
        while (!answers->LossSettled() && !deadline.Passed()) {
            SettleOrLost();
            if (!answers->LossSettled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(answers->LossSettled()) << deadline.Describe();
        SettleOrLost();

        if (answers->pipeline != nullptr) {
            wire_.computePipelineRelease(answers->pipeline);
        }
        wire_.queueRelease(queue);
        wire_.bufferRelease(readback);
        wire_.bufferRelease(upload);
        wire_.shaderModuleRelease(module);
        wire_.deviceRelease(device);
    }
    if (answers->adapter != nullptr) {
        wire_.adapterRelease(answers->adapter);
    }
}

// The server's grant of each reply of a sequence is refused in turn, on a new connection each
// time: the instance's adapter, the adapter's device, a module's compilation messages, an
// asynchronous pipeline, an error scope, an uncaptured error, a map for writing and one for
// reading, the queue's work done and the device's loss. Then the same with the server's grants
// 64 and 16 bytes at most, so that replies go in pieces and a refusal after the first cuts one.
// Every callback comes once: with its answer while the connection holds, and after the device's
// loss as a lost connection answers it once the server has given it up (a map or the work done
// whose answer had come keeps it, a pipeline comes as made). No callback waits for the objects'
// release, and no flush fails while the connection holds.
TEST_F(WireNullBackendTest, EveryCallbackComesOnceWhenTheServersTransportRefusesAReply) {
    std::set<std::string> answeredByTheLoss;
    for (const size_t maxGrant : {size_t{0}, size_t{64}, size_t{16}}) {
        SCOPED_TRACE(maxGrant);
        uint64_t points = 0;
        for (uint64_t refused = 0;; ++refused) {
            SCOPED_TRACE(refused);
            CloseConnection();
            Connect(maxGrant);
            serverTransport_->RefuseGrant(refused);
            ServerAnswers answers;

            RunAnsweredSequence(&answers);
            const WGPUDevice device = answers.device;
            const bool refusedOne = serverTransport_->grants > refused;
            serverTransport_->RefuseGrant(UINT64_MAX);
            EXPECT_EQ(Flush(), !refusedOne);
            EXPECT_EQ(server_->IsConnectionLost(), refusedOne);

            // Every callback came once, the device's loss too once there was a device.
            std::vector<const char*> expected = {"adapter"};
            if (answers.adapter != nullptr) {
                expected.push_back("device");
            }
            if (device != nullptr) {
                expected.insert(expected.end(), kDeviceCallbacks.begin(), kDeviceCallbacks.end());
                expected.push_back("lost");
            }
            for (const char* name : expected) {
                SCOPED_TRACE(name);
                EXPECT_EQ(answers.answers[name].calls, 1);
            }
            EXPECT_LE(answers.answers["lost"].calls, 1);
            // The injected error, unless the connection was lost before.
            EXPECT_LE(answers.uncaptured.size(), 1u);
            for (const std::string& message : answers.uncaptured) {
                EXPECT_EQ(message.rfind("injected", 0), 0u) << message;
            }
            const bool lost = answers.Came("lost");
            const std::string lostMessage = lost ? answers.answers["lost"].message : "";

            if (!refusedOne) {
                // The sequence asked for fewer grants: everything was answered, and the device
                // was lost as it was destroyed.
                EXPECT_EQ(answers.answers["adapter"].status, WGPURequestAdapterStatus_Success);
                EXPECT_EQ(answers.answers["device"].status, WGPURequestDeviceStatus_Success);
                EXPECT_EQ(answers.answers["compilation info"].status,
                          WGPUCompilationInfoRequestStatus_Success);
                EXPECT_EQ(answers.answers["pipeline"].status,
                          WGPUCreatePipelineAsyncStatus_Success);
                EXPECT_EQ(answers.answers["error scope"].status, WGPUErrorType_Validation);
                EXPECT_EQ(answers.answers["map write"].status, WGPUBufferMapAsyncStatus_Success);
                EXPECT_EQ(answers.answers["map read"].status, WGPUBufferMapAsyncStatus_Success);
                EXPECT_EQ(answers.answers["work done"].status, WGPUQueueWorkDoneStatus_Success);
                EXPECT_EQ(answers.answers["lost"].status, WGPUDeviceLostReason_Destroyed);
                EXPECT_EQ(answers.uncaptured.size(), 1u);
                EXPECT_GT(points, 0u);
                break;
            }
            ++points;
            // The server gave the connection up, and the client with it.
            if (answers.adapter == nullptr) {
                EXPECT_EQ(answers.answers["adapter"].status, WGPURequestAdapterStatus_Unknown);
                EXPECT_EQ(answers.answers["adapter"].message, "GPU connection lost");
                answeredByTheLoss.insert("adapter");
                continue;
            }
            EXPECT_EQ(answers.answers["adapter"].status, WGPURequestAdapterStatus_Success);
            // The loss of the device the client made or asked for is the connection's, unless
            // the device was destroyed first.
            ASSERT_TRUE(lost);
            if (lostMessage != "GPU connection lost") {
                EXPECT_EQ(answers.answers["lost"].status, WGPUDeviceLostReason_Destroyed);
                for (const char* name : kDeviceCallbacks) {
                    EXPECT_FALSE(answers.CameAfterTheLoss(name)) << name;
                }
            }
            if (device == nullptr) {
                EXPECT_EQ(answers.answers["device"].status, WGPURequestDeviceStatus_Unknown);
                EXPECT_EQ(answers.answers["device"].message, "GPU connection lost");
                EXPECT_TRUE(answers.CameAfterTheLoss("device"));
                answeredByTheLoss.insert("device");
                continue;
            }
            EXPECT_EQ(answers.answers["device"].status, WGPURequestDeviceStatus_Success);
            // Before the loss every answer is the server's; after it, what a lost connection
            // answers: success only where that answer is a success.
            const struct {
                const char* name;
                uint32_t answered;
                std::vector<uint32_t> afterTheLoss;
            } kAnswers[] = {
                {"compilation info",
                 WGPUCompilationInfoRequestStatus_Success,
                 {WGPUCompilationInfoRequestStatus_DeviceLost}},
                {"pipeline",
                 WGPUCreatePipelineAsyncStatus_Success,
                 {WGPUCreatePipelineAsyncStatus_Success}},
                {"error scope", WGPUErrorType_Validation, {WGPUErrorType_DeviceLost}},
                {"map write",
                 WGPUBufferMapAsyncStatus_Success,
                 {WGPUBufferMapAsyncStatus_DeviceLost, WGPUBufferMapAsyncStatus_Success}},
                {"map read",
                 WGPUBufferMapAsyncStatus_Success,
                 {WGPUBufferMapAsyncStatus_DeviceLost, WGPUBufferMapAsyncStatus_Success}},
                {"work done",
                 WGPUQueueWorkDoneStatus_Success,
                 {WGPUQueueWorkDoneStatus_DeviceLost, WGPUQueueWorkDoneStatus_Success}},
            };
            for (const auto& a : kAnswers) {
                SCOPED_TRACE(a.name);
                const ServerAnswers::Answer& answer = answers.answers[a.name];
                if (answers.CameAfterTheLoss(a.name)) {
                    EXPECT_NE(
                        std::find(a.afterTheLoss.begin(), a.afterTheLoss.end(), answer.status),
                        a.afterTheLoss.end())
                        << answer.status;
                    if (answer.status != a.answered || a.afterTheLoss.size() == 1) {
                        answeredByTheLoss.insert(a.name);
                    }
                } else {
                    EXPECT_EQ(answer.status, a.answered);
                }
            }
            if (lostMessage == "GPU connection lost") {
                answeredByTheLoss.insert("lost");
            }
        }
        // One refusal per reply, and with small grants refusals at later pieces too.
        EXPECT_GE(points, maxGrant == 0 ? 10u : 20u);
        RecordProperty("refused_grants_of_at_most_" + std::to_string(maxGrant) + "_bytes",
                       std::to_string(points));
    }
    // Every callback was answered by the loss of the connection in some run.
    std::set<std::string> all = {"adapter", "device", "lost"};
    all.insert(kDeviceCallbacks.begin(), kDeviceCallbacks.end());
    EXPECT_EQ(answeredByTheLoss, all);
}

// Seeded connections, each with the client's grant of one command and the server's grant of one
// reply refused, or neither, at places drawn at random, and the server's grants of at most 16 or
// 64 bytes or whole: every callback of the sequence comes once, whichever side gives the
// connection up first, the device's loss once too, and nothing waits for the objects' release.
TEST_F(WireNullBackendTest, EveryCallbackComesOnceWhenBothTransportsRefuseAtRandom) {
    constexpr uint64_t kConnections = 2000;
    std::mt19937_64 random(20270101);
    uint64_t lostByTheServer = 0;
    uint64_t refusedByTheClientOnly = 0;
    uint64_t givenUpByTheClient = 0;
    for (uint64_t connection = 0; connection < kConnections; ++connection) {
        const uint64_t draws = random();
        const size_t maxGrants[] = {0, 64, 16};
        const size_t maxGrant = maxGrants[draws % 3];
        // One in five connections leaves a side alone.
        const uint64_t clientRefused = (draws >> 8) % 5 == 0 ? UINT64_MAX : (draws >> 16) % 48;
        const uint64_t serverRefused = (draws >> 24) % 5 == 0 ? UINT64_MAX : (draws >> 32) % 96;
        SCOPED_TRACE(::testing::Message() << "connection " << connection << ", grants of "
                                          << maxGrant << ", client refusing " << clientRefused
                                          << ", server refusing " << serverRefused);
        CloseConnection();
        Connect(maxGrant);
        clientTransport_->RefuseGrant(clientRefused);
        serverTransport_->RefuseGrant(serverRefused);
        ServerAnswers answers;
        RunAnsweredSequence(&answers);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        std::vector<const char*> expected = {"adapter"};
        if (answers.adapter != nullptr) {
            expected.push_back("device");
        }
        if (answers.device != nullptr) {
            expected.insert(expected.end(), kDeviceCallbacks.begin(), kDeviceCallbacks.end());
        }
        for (const char* name : expected) {
            EXPECT_EQ(answers.answers[name].calls, 1) << name;
        }
        EXPECT_LE(answers.answers["lost"].calls, 1);
        if (answers.device != nullptr && !answers.ClientDropped("DeviceDestroy")) {
            EXPECT_EQ(answers.answers["lost"].calls, 1);
        }
        // What comes after the loss of the device is what a lost connection answers.
        if (answers.answers["lost"].message == "GPU connection lost") {
            if (answers.CameAfterTheLoss("compilation info")) {
                EXPECT_EQ(answers.answers["compilation info"].status,
                          WGPUCompilationInfoRequestStatus_DeviceLost);
            }
            if (answers.CameAfterTheLoss("error scope")) {
                EXPECT_EQ(answers.answers["error scope"].status, WGPUErrorType_DeviceLost);
            }
        }
        lostByTheServer += server_->IsConnectionLost();
        if (!server_->IsConnectionLost() && clientTransport_->grants > clientRefused) {
            ++refusedByTheClientOnly;
            givenUpByTheClient += answers.answers["lost"].message == "GPU connection lost" ||
                                  answers.answers["adapter"].message == "GPU connection lost";
        }
        clientTransport_->RefuseGrant(UINT64_MAX);
        serverTransport_->RefuseGrant(UINT64_MAX);
        Flush();
    }
    // Both sides gave connections up.
    EXPECT_GT(lostByTheServer, kConnections / 8);
    EXPECT_GT(givenUpByTheClient, kConnections / 8);
    RecordProperty("lost_by_the_server", std::to_string(lostByTheServer));
    RecordProperty("refused_by_the_client_only", std::to_string(refusedByTheClientOnly));
    RecordProperty("given_up_by_the_client", std::to_string(givenUpByTheClient));
}

// --- Under a limit of the address space ----------------------------------------------------------

using WireNullBackendDeathTest = WireNullBackendTest;

// Outside the sanitizers, which map their own memory and end the process when a mapping fails:
// in a child process whose address space has no room left for the dense module's command, on the
// client or on the server (which puts its pieces together), the module is stood in for by an
// error module that says why. A pipeline on it fails validation, at once and asynchronously, no
// flush fails, and the device makes the next module and pipeline.
TEST_F(WireNullBackendDeathTest, AModuleWithoutRoomUnderAnAddressSpaceLimit) {
    if (KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER) {
        GTEST_SKIP() << "the sanitizer's own mappings fail under the limit";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string kClientMessage =
        "The wire transport had no room for the command DeviceCreateShaderModule; it was not sent.";
    const struct {
        // The room left: less than the client's copy of the command, or than the server's
        // beside it.
        size_t headroom;
        std::string why;
        bool reportedByClient;
    } kCases[] = {
        {size_t{512} << 10, kClientMessage, true},
        {size_t{2816} << 10,
         "The wire server had no memory for the command DeviceCreateShaderModule; it was not "
         "carried out.",
         false},
    };
    const std::string dense = kest::bench::GenerateDenseModule();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.headroom);
        const auto run = [&] {
            std::string failures;
            const auto expect = [&](bool holds, const std::string& what) {
                failures += holds ? "" : what + "\n";
            };
            WGPUAdapter adapter = RequestAdapter();
            WGPUDevice device = adapter != nullptr ? RequestDevice(adapter, nullptr) : nullptr;
            if (device == nullptr) {
                std::fputs("no device\n", stderr);
                _exit(1);
            }
            Errors uncaptured;
            std::vector<std::string> lost;
            Watch(device, &uncaptured, &lost);
            WGPUShaderModule module = nullptr;
            {
                kest::test::AddressSpaceLimit limit(c.headroom);
                module = CreateWgslModule(device, dense.c_str());
            }
            expect(Settle(), "a flush failed");
            // The error module's own validation error, after the client's report when it was the
            // client that had no room.
            std::vector<WGPUErrorType> types = {WGPUErrorType_Validation};
            if (c.reportedByClient) {
                types.insert(types.begin(), WGPUErrorType_Internal);
                expect(!uncaptured.messages.empty() && uncaptured.messages[0] == kClientMessage,
                       "the client's report");
            }
            expect(uncaptured.types == types,
                   "the module's errors: " + std::to_string(uncaptured.types.size()));
            std::string compilation;
            wire_.shaderModuleGetCompilationInfo(
                module,
                [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo* info,
                   void* userdata) {
                    if (info != nullptr && info->messageCount == 1) {
                        *static_cast<std::string*>(userdata) = info->messages[0].message;
                    }
                },
                &compilation);
            expect(Settle(), "a flush failed");
            expect(compilation == c.why, "the module's message: " + compilation);

            uncaptured = {};
            WGPUComputePipelineDescriptor descriptor = {};
            descriptor.compute.module = module;
            descriptor.compute.entryPoint = "main_0";
            wire_.computePipelineRelease(wire_.deviceCreateComputePipeline(device, &descriptor));
            AsyncPipeline answer;
            CreateComputePipelineAsync(device, descriptor, &answer);
            AwaitAnswer(device, answer);
            expect(uncaptured.types == std::vector<WGPUErrorType>{WGPUErrorType_Validation},
                   "the pipeline's errors: " + std::to_string(uncaptured.types.size()));
            expect(answer.status == WGPUCreatePipelineAsyncStatus_ValidationError,
                   "the asynchronous pipeline's status " + std::to_string(answer.status));
            wire_.shaderModuleRelease(module);

            expect(MakesTheNextModuleAndPipeline(device, &uncaptured), "the next pipeline");
            expect(lost.empty(), "the device was lost");
            wire_.deviceRelease(device);
            wire_.adapterRelease(adapter);
            expect(Flush(), "a flush failed");
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            _exit(failures.empty() ? 0 : 1);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    }
}

void WireNativeBackendTest::EachLargeAllocationFailsOnlyItsCreation() {
    WGPUAdapter adapter = RequestAdapter();
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = RequestDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);
    native::testing_utils::OneCompilerThread compiler_thread;

    // The functions of the dense module up to its second entry point, which calls all 64 of them:
    // its copies, and its pipeline's keys, blobs and compiled forms, are past the large size.
    const std::string shader = kest::bench::GenerateDenseModule(64 * 57);
    std::string entry_point = shader.substr(shader.rfind("fn main_") + 3);
    entry_point = entry_point.substr(0, entry_point.find('('));
    const struct {
        Creation creation;
        WGPUErrorType type;
        const char* error;
    } kCases[] = {
        {Creation::Module, WGPUErrorType_Validation, native::kShaderModuleOutOfMemory},
        {Creation::Pipeline, WGPUErrorType_Internal, native::kPipelineOutOfMemory},
        {Creation::PipelineAsync, WGPUErrorType_Internal, native::kPipelineOutOfMemory},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.creation));
        const auto run = [&](uint64_t index) {
            return CreateFailing(
                device, c.creation, shader.c_str(), entry_point.c_str(), index,
                native::testing_utils::CountedAllocations::LargeOutsideCompilerCalls, &uncaptured);
        };
        ASSERT_TRUE(run(kest::test::FailingAllocation::kNone).made);
        const uint64_t total = run(kest::test::FailingAllocation::kNone).counted;
        ASSERT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
        if (backend_ == WGPUBackendType_Null && c.creation != Creation::Module) {
            // A null pipeline makes its large allocations in the compiler's transforms alone.
            EXPECT_EQ(total, 0u);
            continue;
        }
        ASSERT_GT(total, 0u);
        for (uint64_t index = 0; index < total; ++index) {
            SCOPED_TRACE(index);
            const CountedCreation failed = run(index);
            if (failed.failed) {
                EXPECT_FALSE(failed.made);
                ASSERT_EQ(uncaptured.types, std::vector<WGPUErrorType>{c.type});
                const std::string& message = uncaptured.messages[0];
                EXPECT_EQ(message.substr(0, message.find('\n')), c.error) << message;
            } else {
                EXPECT_TRUE(failed.made);
                EXPECT_TRUE(uncaptured.types.empty()) << uncaptured.messages.front();
            }
            EXPECT_TRUE(MakesTheNextModuleAndPipeline(device, &uncaptured))
                << ::testing::PrintToString(uncaptured.messages);
        }
        std::printf("creation %d: %llu large allocations\n", static_cast<int>(c.creation),
                    static_cast<unsigned long long>(total));
    }
    wire_.deviceRelease(device);
    wire_.adapterRelease(adapter);
    ASSERT_TRUE(Flush());
}

// On the null backend: a module's copies of its source fail it alone, and a pipeline has no large
// allocation outside the compiler's calls.
TEST_F(WireNullBackendTest, EachLargeAllocationFailsOnlyItsCreation) {
    EachLargeAllocationFailsOnlyItsCreation();
}

// The headroom of the server's creations, while a child of the UnderAddressSpaceLimits tests
// creates.
std::optional<size_t> server_headroom;

// For its life, the limit of the server's creations, when one is set.
class ServerLimit {
  public:
    ServerLimit() {
        if (server_headroom.has_value()) {
            limit_.emplace(*server_headroom);
        }
    }

  private:
    std::optional<kest::test::AddressSpaceLimit> limit_;
};

void WireNativeBackendTest::CreateUnderAnAddressSpaceLimit() {
    using native::testing_utils::ChildChecks;
    using native::testing_utils::RecordedError;
    native::testing_utils::SayBacktracesOfCrashes();
    const std::optional<size_t> headroom = native::testing_utils::ChildHeadroom();
    ChildChecks checks;
    const std::string dense = kest::bench::GenerateDenseModule();
    // On Vulkan the entry point that calls the first 64 functions, which lavapipe compiles in
    // seconds; elsewhere the one that calls them all.
    std::string entry_point = dense.substr(dense.rfind("fn main_") + 3);
    entry_point = entry_point.substr(0, entry_point.find('('));
    if (backend_ == WGPUBackendType_Vulkan) {
        entry_point = "main_63";
    }
    WGPUAdapter adapter = RequestAdapter();
    WGPUDevice device = adapter != nullptr ? RequestDevice(adapter, nullptr) : nullptr;
    checks.Expect(device != nullptr, "no device");
    if (device == nullptr) {
        checks.Exit();
    }
    Errors uncaptured;
    wire_.deviceSetUncapturedErrorCallback(device, Errors::Record, &uncaptured);
    bool lost = false;
    wire_.deviceSetDeviceLostCallback(
        device,
        [](WGPUDeviceLostReason, const char*, void* userdata) {
            *static_cast<bool*>(userdata) = true;
        },
        &lost);
    const auto expect_the_next_ones = [&](const std::string& after) {
        checks.Expect(MakesTheNextModuleAndPipeline(device, &uncaptured),
                      "after " + after + ": the next module and pipeline are not made: " +
                          ::testing::PrintToString(uncaptured.messages));
        checks.Expect(!lost, "after " + after + ": the device is lost");
    };
    expect_the_next_ones("the start");
    const size_t mapped = kest::test::MappedBytes();

    const struct {
        const char* name;
        Creation creation;
        WGPUErrorType type;
        std::vector<std::string> errors;
    } kCreations[] = {
        {"the dense module",
         Creation::Module,
         WGPUErrorType_Validation,
         {"The shader compiler ran out of memory.", native::kShaderModuleOutOfMemory}},
        {"the pipeline",
         Creation::Pipeline,
         WGPUErrorType_Internal,
         {"The shader compiler ran out of memory.", native::kPipelineOutOfMemory}},
        {"the pipeline, asynchronous",
         Creation::PipelineAsync,
         WGPUErrorType_Internal,
         {"The shader compiler ran out of memory.", native::kPipelineOutOfMemory}},
    };
    for (const auto& c : kCreations) {
        WGPUShaderModule module = nullptr;
        if (c.creation != Creation::Module) {
            module = CreateWgslModule(device, dense.c_str());
            checks.Expect(Settle(), std::string(c.name) + ": a flush failed");
        }
        uncaptured = {};
        struct Made {
            bool made;
        };
        // The server's calls of the creation take the limit.
        server_headroom = headroom;
        const Made outcome = native::testing_utils::CreateUnderTheLimit(c.name, std::nullopt, [&] {
            return Made{CreateAndRelease(device, c.creation, dense.c_str(), module,
                                         entry_point.c_str(), &uncaptured)};
        });
        server_headroom.reset();
        std::vector<RecordedError> errors;
        for (size_t i = 0; i < uncaptured.types.size(); ++i) {
            errors.push_back({uncaptured.types[i], uncaptured.messages[i]});
        }
        checks.ExpectMadeOrOutOfMemory(outcome.made, errors, c.type, c.errors, c.name);
        if (module != nullptr) {
            wire_.shaderModuleRelease(module);
        }
        expect_the_next_ones(c.name);
    }
    if (!headroom.has_value()) {
        native::testing_utils::SayNeed(mapped);
    }
    checks.Exit();
}

// Marks the processes that the UnderAddressSpaceLimits tests start.
constexpr char kAddressSpaceChild[] = "VORN_TEST_WIRE_ADDRESS_SPACE_CHILD";

// The implementation's procedures, whose creations of modules and compute pipelines run under a
// limit of the address space of `server_headroom`, when it is set: the server's side of a
// creation. The client's side, the wire's transport of the command, is the client's own: a
// command that finds no room there is dropped.
const CProcedureTable& ServerProcsUnderTheLimit() {
    static const CProcedureTable procs = [] {
        CProcedureTable limited = native::GetNativeProcTable();
        limited.deviceCreateShaderModule = [](WGPUDevice device,
                                              const WGPUShaderModuleDescriptor* descriptor) {
            ServerLimit limit;
            return native::GetNativeProcTable().deviceCreateShaderModule(device, descriptor);
        };
        limited.deviceCreateComputePipeline = [](WGPUDevice device,
                                                 const WGPUComputePipelineDescriptor* descriptor) {
            ServerLimit limit;
            return native::GetNativeProcTable().deviceCreateComputePipeline(device, descriptor);
        };
        limited.deviceCreateComputePipelineAsync =
            [](WGPUDevice device, const WGPUComputePipelineDescriptor* descriptor,
               WGPUCreateComputePipelineAsyncCallback callback, void* userdata) {
                ServerLimit limit;
                native::GetNativeProcTable().deviceCreateComputePipelineAsync(device, descriptor,
                                                                              callback, userdata);
            };
        return limited;
    }();
    return procs;
}

class WireNullBackendUnderALimitTest : public WireNativeBackendTest {
  protected:
    WireNullBackendUnderALimitTest()
        : WireNativeBackendTest(WGPUBackendType_Null, ServerProcsUnderTheLimit()) {}
};

TEST_F(WireNullBackendUnderALimitTest, UnderAnAddressSpaceLimitChild) {
    if (std::getenv(kAddressSpaceChild) == nullptr) {
        GTEST_SKIP() << "run by WireOutOfMemoryDeathTest.UnderAddressSpaceLimits";
    }
    CreateUnderAnAddressSpaceLimit();
}

// Outside the sanitizers, which map their own memory and end the process when a mapping fails,
// memory runs out for real: through the wire on the null backend, under 21 limits of the address
// space of a child process, from the device's own size to what the dense module's creations need,
// each creation is made or fails with the error of running out of memory, and the same device then
// makes the next module and pipeline.
TEST(WireOutOfMemoryDeathTest, UnderAddressSpaceLimits) {
    if (KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER) {
        GTEST_SKIP() << "the sanitizer's own mappings fail under the limit";
    }
    native::testing_utils::ExpectEveryLevelDecided(
        "the wire on null", false, 3, [](const std::string& headroom) {
            // Run again from its start, the child has little memory free in its heap.
            return platform::InStackLimitedChild(
                {"--gtest_filter=WireNullBackendUnderALimitTest.UnderAnAddressSpaceLimitChild",
                 native::testing_utils::kHeadroomArgument + headroom},
                kAddressSpaceChild, size_t{8} << 20);
        });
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

// On Vulkan with the validation layer, the pipelines' keys, blobs and compiled SPIR-V too.
TEST_F(WireVulkanBackendTest, EachLargeAllocationFailsOnlyItsCreation) {
    WGPUAdapter adapter = RequestAdapter();
    if (adapter == nullptr) {
        GTEST_SKIP() << "No Vulkan adapter.";
    }
    wire_.adapterRelease(adapter);
    EachLargeAllocationFailsOnlyItsCreation();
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
