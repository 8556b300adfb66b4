// A stand-in implementation for a wire server fed untrusted commands: the generated checking
// procedures, with callbacks that answer at once and buffers that keep memory for mapping. Used
// by the server's fuzzer and by the replay of its corpus; tests only.
#ifndef SRC_VORN_WIRE_CHECKING_IMPLEMENTATION_H_
#define SRC_VORN_WIRE_CHECKING_IMPLEMENTATION_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "vorn/wire/wire_checking_procs_autogen.h"

namespace vorn::wire::testing {

// Owns a procedure table that starts as the generated one and has its request, query and buffer
// mapping entries replaced by the static functions below. Each replacement checks its handle,
// walks the descriptor if it takes one, and then returns a fixed answer or runs the callback
// before it returns, so no request stays pending. Mapping state lives in the fake buffer:
// CreateBuffer gives it memory, creation or MapAsync opens a mapping, MappedRange hands out
// pointers into it, and EndMapping closes it.
class CheckingImplementation {
  public:
    // Buffers up to this size get memory; larger ones map to nothing, like error buffers.
    static constexpr uint64_t kMaxBufferMemory = 1 << 20;

    // Entries not named here keep their generated procedure. The replacements are static because a
    // C function pointer carries no object.
    CheckingImplementation() : procs_(MakeCheckingProcs()) {
        procs_.instanceRequestAdapter = RequestAdapter;
        procs_.adapterRequestDevice = RequestDevice;
        procs_.adapterEnumerateFeatures = AdapterEnumerateFeatures;
        procs_.deviceEnumerateFeatures = DeviceEnumerateFeatures;
        procs_.adapterGetProperties = GetProperties;
        procs_.adapterGetLimits = AdapterGetLimits;
        procs_.deviceGetLimits = DeviceGetLimits;
        procs_.deviceCreateComputePipelineAsync = CreateComputePipelineAsync;
        procs_.deviceCreateRenderPipelineAsync = CreateRenderPipelineAsync;
        procs_.devicePopErrorScope = PopErrorScope;
        procs_.queueOnSubmittedWorkDone = OnSubmittedWorkDone;
        procs_.shaderModuleGetCompilationInfo = GetCompilationInfo;
        procs_.deviceCreateBuffer = CreateBuffer;
        procs_.bufferMapAsync = MapAsync;
        procs_.bufferGetMappedRange = GetMappedRange;
        procs_.bufferGetConstMappedRange = GetConstMappedRange;
        procs_.bufferUnmap = Unmap;
        procs_.bufferDestroy = Destroy;
    }
    // Handles from Make, and those given out through the table, must not be used after this.
    ~CheckingImplementation() { ReleaseAllFakeObjects(); }

    // The reference points into this object, so it is valid only while the object lives.
    const CProcedureTable& GetProcs() const { return procs_; }

    // The caller must pair the handle type with the kind. The cast checks nothing, so
    // Make<WGPUDevice> with FakeKind::Queue would compile.
    template <typename Handle>
    static Handle Make(FakeKind kind) {
        return reinterpret_cast<Handle>(MakeFakeObject(kind));
    }

  private:
    // Gives back the object behind the handle. The buffer functions go on to use it, while the
    // others call this for the check alone. The last argument names the C function being checked.
    static FakeObject* Check(const void* handle, FakeKind kind, const char* what) {
        return CheckObject(handle, static_cast<uint32_t>(kind), false, what);
    }

    static void RequestAdapter(WGPUInstance instance,
                               const WGPURequestAdapterOptions* options,
                               WGPURequestAdapterCallback callback,
                               void* userdata) {
        Check(instance, FakeKind::Instance, "wgpuInstanceRequestAdapter");
        // The options are optional, so there is nothing to walk when they are null.
        if (options != nullptr) {
            WalkRequestAdapterOptions(*options);
        }
        // The callback runs inside the request, so whatever userdata points to must be ready
        // before the call. Each request makes a new adapter.
        callback(WGPURequestAdapterStatus_Success, Make<WGPUAdapter>(FakeKind::Adapter), nullptr,
                 userdata);
    }

    static void RequestDevice(WGPUAdapter adapter,
                              const WGPUDeviceDescriptor* descriptor,
                              WGPURequestDeviceCallback callback,
                              void* userdata) {
        Check(adapter, FakeKind::Adapter, "wgpuAdapterRequestDevice");
        if (descriptor != nullptr) {
            WalkDeviceDescriptor(*descriptor);
        }
        callback(WGPURequestDeviceStatus_Success, Make<WGPUDevice>(FakeKind::Device), nullptr,
                 userdata);
    }

    // Serves the usual two calls: with a null `out` it only returns the count, and with an array
    // it fills it too. No capacity is passed, so the array must have room for the full list, three
    // entries for the adapter.
    static size_t WriteFeatures(const std::vector<WGPUFeatureName>& features,
                                WGPUFeatureName* out) {
        if (out != nullptr) {
            std::memcpy(out, features.data(), features.size() * sizeof(WGPUFeatureName));
        }
        return features.size();
    }

    // One feature the wire cannot carry among them, for the server to leave out.
    static size_t AdapterEnumerateFeatures(WGPUAdapter adapter, WGPUFeatureName* features) {
        Check(adapter, FakeKind::Adapter, "wgpuAdapterEnumerateFeatures");
        return WriteFeatures(
            {WGPUFeatureName_ShaderF16, WGPUFeatureName_VornNative, WGPUFeatureName_TimestampQuery},
            features);
    }

    static size_t DeviceEnumerateFeatures(WGPUDevice device, WGPUFeatureName* features) {
        Check(device, FakeKind::Device, "wgpuDeviceEnumerateFeatures");
        return WriteFeatures({WGPUFeatureName_ShaderF16}, features);
    }

    // The strings are literals, so they outlive the call and nobody frees them. Fields not set
    // here keep the caller's values.
    static void GetProperties(WGPUAdapter adapter, WGPUAdapterProperties* properties) {
        Check(adapter, FakeKind::Adapter, "wgpuAdapterGetProperties");
        properties->vendorName = "vendor";
        properties->architecture = "";
        properties->name = "Checking adapter";
        properties->driverDescription = "checks every call";
        properties->adapterType = WGPUAdapterType_CPU;
        properties->backendType = WGPUBackendType_Null;
    }

    // Only maxBindGroups and the subgroup sizes are written; every other limit stays as the caller
    // left it.
    static WGPUBool FillLimits(WGPUSupportedLimits* limits) {
        limits->limits.maxBindGroups = 4;
        // Goes through the whole chain, so the subgroup struct is found at any position and
        // structs of other types are passed over untouched.
        for (WGPUChainedStructOut* chain = limits->nextInChain; chain != nullptr;
             chain = chain->next) {
            if (chain->sType == WGPUSType_VornExperimentalSubgroupLimits) {
                // The cast works because the chain header is the first member of the extension
                // struct.
                auto* subgroups = reinterpret_cast<WGPUVornExperimentalSubgroupLimits*>(chain);
                subgroups->minSubgroupSize = 4;
                subgroups->maxSubgroupSize = 128;
            }
        }
        return true;
    }

    static WGPUBool AdapterGetLimits(WGPUAdapter adapter, WGPUSupportedLimits* limits) {
        Check(adapter, FakeKind::Adapter, "wgpuAdapterGetLimits");
        return FillLimits(limits);
    }

    static WGPUBool DeviceGetLimits(WGPUDevice device, WGPUSupportedLimits* limits) {
        Check(device, FakeKind::Device, "wgpuDeviceGetLimits");
        return FillLimits(limits);
    }

    // The descriptor is required here, unlike that of RequestDevice, and is walked before the
    // callback gets its pipeline.
    static void CreateComputePipelineAsync(WGPUDevice device,
                                           const WGPUComputePipelineDescriptor* descriptor,
                                           WGPUCreateComputePipelineAsyncCallback callback,
                                           void* userdata) {
        Check(device, FakeKind::Device, "wgpuDeviceCreateComputePipelineAsync");
        WalkComputePipelineDescriptor(*descriptor);
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 Make<WGPUComputePipeline>(FakeKind::ComputePipeline), "", userdata);
    }

    static void CreateRenderPipelineAsync(WGPUDevice device,
                                          const WGPURenderPipelineDescriptor* descriptor,
                                          WGPUCreateRenderPipelineAsyncCallback callback,
                                          void* userdata) {
        Check(device, FakeKind::Device, "wgpuDeviceCreateRenderPipelineAsync");
        WalkRenderPipelineDescriptor(*descriptor);
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 Make<WGPURenderPipeline>(FakeKind::RenderPipeline), "", userdata);
    }

    // Keeps no count of scopes: every pop reports NoError, however many came before it.
    static void PopErrorScope(WGPUDevice device, WGPUErrorCallback callback, void* userdata) {
        Check(device, FakeKind::Device, "wgpuDevicePopErrorScope");
        callback(WGPUErrorType_NoError, "", userdata);
    }

    // The signal value plays no part in the answer, as the work counts as done at once.
    static void OnSubmittedWorkDone(WGPUQueue queue,
                                    uint64_t signalValue,
                                    WGPUQueueWorkDoneCallback callback,
                                    void* userdata) {
        Check(queue, FakeKind::Queue, "wgpuQueueOnSubmittedWorkDone");
        callback(WGPUQueueWorkDoneStatus_Success, userdata);
    }

    static void GetCompilationInfo(WGPUShaderModule shaderModule,
                                   WGPUCompilationInfoCallback callback,
                                   void* userdata) {
        Check(shaderModule, FakeKind::ShaderModule, "wgpuShaderModuleGetCompilationInfo");
        // The message and the info live on this stack frame, so the callback must copy whatever it
        // wants to keep. The zeroed fields leave the chain pointers null.
        WGPUCompilationMessage message = {};
        message.message = "a warning";
        message.type = WGPUCompilationMessageType_Warning;
        WGPUCompilationInfo info = {};
        info.messageCount = 1;
        info.messages = &message;
        callback(WGPUCompilationInfoRequestStatus_Success, &info, userdata);
    }

    static WGPUBuffer CreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor) {
        Check(device, FakeKind::Device, "wgpuDeviceCreateBuffer");
        WalkBufferDescriptor(*descriptor);
        FakeObject* buffer = MakeFakeObject(FakeKind::Buffer);
        // The size is compared as 64 bits before it is narrowed, so the cast loses nothing. A
        // buffer of 1048576 bytes gets memory and one of 1048577 does not, and the latter is not
        // mapped even if mappedAtCreation is set.
        if (descriptor->size <= kMaxBufferMemory) {
            // The resize fills the new bytes with zero, which is what WebGPU promises for a new
            // buffer.
            buffer->memory.resize(static_cast<size_t>(descriptor->size));
            if (descriptor->mappedAtCreation != 0) {
                buffer->mapped = true;
                buffer->mapOffset = 0;
                buffer->mapSize = descriptor->size;
            }
        }
        return reinterpret_cast<WGPUBuffer>(buffer);
    }

    static void MapAsync(WGPUBuffer handle,
                         WGPUMapModeFlags mode,
                         size_t offset,
                         size_t size,
                         WGPUBufferMapCallback callback,
                         void* userdata) {
        FakeObject* buffer = Check(handle, FakeKind::Buffer, "wgpuBufferMapAsync");
        uint64_t length = buffer->memory.size();
        // A length of 0 covers both empty buffers and those too large for memory. Testing the
        // offset first keeps length - offset from wrapping, and no sum is formed that could
        // overflow. With 16 bytes and offset 8, a size of 8 passes and 9 fails.
        if (buffer->mapped || length == 0 || offset > length || size > length - offset) {
            callback(WGPUBufferMapAsyncStatus_ValidationError, userdata);
            return;
        }
        // The mapping is recorded before the callback runs, so the callback can already ask for
        // the mapped range.
        buffer->mapped = true;
        buffer->mapOffset = offset;
        buffer->mapSize = size;
        callback(WGPUBufferMapAsyncStatus_Success, userdata);
    }

    // Returns null unless the range lies wholly inside the current mapping. Offsets count from the
    // start of the buffer, not of the mapping.
    static void* MappedRange(WGPUBuffer handle, size_t offset, size_t size, const char* what) {
        FakeObject* buffer = Check(handle, FakeKind::Buffer, what);
        if (!buffer->mapped || offset < buffer->mapOffset) {
            return nullptr;
        }
        uint64_t end = buffer->mapOffset + buffer->mapSize;
        if (size == WGPU_WHOLE_MAP_SIZE) {
            // An offset past the end makes this subtraction wrap, but the test below then refuses
            // the offset itself. For a mapping of 16 bytes at offset 8 the end is 24: offset 12
            // gives a size of 12, and offset 32 gives null.
            size = static_cast<size_t>(end - offset);
        }
        if (offset > end || size > end - offset) {
            return nullptr;
        }
        // mapOffset is not added, since the offset already counts from the start of the memory.
        return buffer->memory.data() + offset;
    }

    static void* GetMappedRange(WGPUBuffer buffer, size_t offset, size_t size) {
        return MappedRange(buffer, offset, size, "wgpuBufferGetMappedRange");
    }

    static const void* GetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size) {
        return MappedRange(buffer, offset, size, "wgpuBufferGetConstMappedRange");
    }

    // The contents move to new memory: a write through a pointer of the ended mapping is a use
    // after free that the sanitizer reports.
    static void EndMapping(FakeObject* buffer) {
        buffer->mapped = false;
        // The bytes must be copied: moving the vector would keep the same allocation, and old
        // pointers would go on working. After the swap `moved` holds the old allocation and frees
        // it on return.
        std::vector<char> moved(buffer->memory.begin(), buffer->memory.end());
        buffer->memory.swap(moved);
    }

    // A buffer that is not mapped is accepted too; its contents just move.
    static void Unmap(WGPUBuffer handle) {
        EndMapping(Check(handle, FakeKind::Buffer, "wgpuBufferUnmap"));
    }

    // Ends the mapping as Unmap does. The fake object itself is not released here, so the handle
    // can still be checked by later calls.
    static void Destroy(WGPUBuffer handle) {
        EndMapping(Check(handle, FakeKind::Buffer, "wgpuBufferDestroy"));
    }

    CProcedureTable procs_;
};

}  // namespace vorn::wire::testing

#endif  // SRC_VORN_WIRE_CHECKING_IMPLEMENTATION_H_
