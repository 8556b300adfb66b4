// Tests of the procedure slot order, the table's layout and which slots take the device lock.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/proc_names.h"
#include "webgpu/vorn_proc_table.h"

namespace vorn::native {
namespace {

// The slot list of the API, kind by kind, with the first slot of each kind.
struct KindSlots {
    const char* kind;
    // Counts every slot before the kind, Reference and Release included: Adapter starts at 5 and
    // has 7 operations plus those two, so BindGroup starts at 5 + 7 + 2 = 14.
    size_t first;
    // In slot order and without Reference and Release, which ExpectedSlots adds. An empty list is
    // valid: Surface has just those two, in slots 203 and 204.
    std::vector<const char*> operations;
};

// The position in this list is the slot, 0 to 4.
const std::vector<const char*> kFreeFunctions = {
    "wgpuAdapterPropertiesFreeMembers", "wgpuCreateInstance", "wgpuGetInstanceFeatures",
    "wgpuGetProcAddress", "wgpuSharedTextureMemoryEndAccessStateFreeMembers"};

// Ordered by kind first and by operation within the kind, which is not the order of the whole
// names: BindGroup comes before BindGroupLayout here, while the name table has
// "wgpuBindGroupLayoutReference" before "wgpuBindGroupReference". A new operation moves the first
// slot of every later kind, so those numbers change with it.
const std::vector<KindSlots> kKinds = {
    {"Adapter",
     5,
     {"CreateDevice", "EnumerateFeatures", "GetInstance", "GetLimits", "GetProperties",
      "HasFeature", "RequestDevice"}},
    {"BindGroup", 14, {"SetLabel"}},
    {"BindGroupLayout", 17, {"SetLabel"}},
    {"Buffer",
     20,
     {"Destroy", "GetConstMappedRange", "GetMapState", "GetMappedRange", "GetSize", "GetUsage",
      "MapAsync", "SetLabel", "Unmap"}},
    {"CommandBuffer", 31, {"SetLabel"}},
    {"CommandEncoder",
     34,
     {"BeginComputePass", "BeginRenderPass", "ClearBuffer", "CopyBufferToBuffer",
      "CopyBufferToTexture", "CopyTextureToBuffer", "CopyTextureToTexture", "Finish",
      "InjectValidationError", "InsertDebugMarker", "PopDebugGroup", "PushDebugGroup",
      "ResolveQuerySet", "SetLabel", "WriteBuffer", "WriteTimestamp"}},
    {"ComputePassEncoder",
     52,
     {"DispatchWorkgroups", "DispatchWorkgroupsIndirect", "End", "InsertDebugMarker",
      "PopDebugGroup", "PushDebugGroup", "SetBindGroup", "SetLabel", "SetPipeline",
      "WriteTimestamp"}},
    {"ComputePipeline", 64, {"GetBindGroupLayout", "SetLabel"}},
    {"Device",
     68,
     {"CreateBindGroup",
      "CreateBindGroupLayout",
      "CreateBuffer",
      "CreateCommandEncoder",
      "CreateComputePipeline",
      "CreateComputePipelineAsync",
      "CreateErrorBuffer",
      "CreateErrorExternalTexture",
      "CreateErrorShaderModule",
      "CreateErrorTexture",
      "CreateExternalTexture",
      "CreatePipelineLayout",
      "CreateQuerySet",
      "CreateRenderBundleEncoder",
      "CreateRenderPipeline",
      "CreateRenderPipelineAsync",
      "CreateSampler",
      "CreateShaderModule",
      "CreateSwapChain",
      "CreateTexture",
      "Destroy",
      "EnumerateFeatures",
      "ForceLoss",
      "GetAdapter",
      "GetLimits",
      "GetQueue",
      "GetSupportedSurfaceUsage",
      "HasFeature",
      "ImportSharedFence",
      "ImportSharedTextureMemory",
      "InjectError",
      "PopErrorScope",
      "PushErrorScope",
      "SetDeviceLostCallback",
      "SetLabel",
      "SetLoggingCallback",
      "SetUncapturedErrorCallback",
      "Tick",
      "ValidateTextureDescriptor"}},
    {"ExternalTexture", 109, {"Destroy", "Expire", "Refresh", "SetLabel"}},
    {"Instance", 115, {"CreateSurface", "ProcessEvents", "RequestAdapter", "WaitAny"}},
    {"PipelineLayout", 121, {"SetLabel"}},
    {"QuerySet", 124, {"Destroy", "GetCount", "GetType", "SetLabel"}},
    {"Queue",
     130,
     {"CopyExternalTextureForBrowser", "CopyTextureForBrowser", "OnSubmittedWorkDone",
      "OnSubmittedWorkDoneF", "SetLabel", "Submit", "WriteBuffer", "WriteTexture"}},
    {"RenderBundle", 140, {"SetLabel"}},
    {"RenderBundleEncoder",
     143,
     {"Draw", "DrawIndexed", "DrawIndexedIndirect", "DrawIndirect", "Finish", "InsertDebugMarker",
      "PopDebugGroup", "PushDebugGroup", "SetBindGroup", "SetIndexBuffer", "SetLabel",
      "SetPipeline", "SetVertexBuffer"}},
    {"RenderPassEncoder", 158, {"BeginOcclusionQuery", "Draw",
                                "DrawIndexed",         "DrawIndexedIndirect",
                                "DrawIndirect",        "End",
                                "EndOcclusionQuery",   "ExecuteBundles",
                                "InsertDebugMarker",   "PixelLocalStorageBarrier",
                                "PopDebugGroup",       "PushDebugGroup",
                                "SetBindGroup",        "SetBlendConstant",
                                "SetIndexBuffer",      "SetLabel",
                                "SetPipeline",         "SetScissorRect",
                                "SetStencilReference", "SetVertexBuffer",
                                "SetViewport",         "WriteTimestamp"}},
    {"RenderPipeline", 182, {"GetBindGroupLayout", "SetLabel"}},
    {"Sampler", 186, {"SetLabel"}},
    {"ShaderModule", 189, {"GetCompilationInfo", "SetLabel"}},
    {"SharedFence", 193, {"ExportInfo"}},
    {"SharedTextureMemory",
     196,
     {"BeginAccess", "CreateTexture", "EndAccess", "GetProperties", "SetLabel"}},
    {"Surface", 203, {}},
    {"SwapChain", 205, {"GetCurrentTexture", "GetCurrentTextureView", "Present"}},
    {"Texture",
     210,
     {"CreateView", "Destroy", "GetDepthOrArrayLayers", "GetDimension", "GetFormat", "GetHeight",
      "GetMipLevelCount", "GetSampleCount", "GetUsage", "GetWidth", "SetLabel"}},
    {"TextureView", 223, {"SetLabel"}},
};

struct ExpectedSlot {
    std::string name;
    std::string kind;  // empty for a free function
    // Without the "wgpu" prefix and the kind; for a free function it repeats the whole name.
    std::string operation;
};

// Flattens the two lists above into one entry per slot, so that an index into the result is a slot
// number. The tests compare the real table against it, so it takes nothing from kCProcedureSlots.
std::vector<ExpectedSlot> ExpectedSlots() {
    std::vector<ExpectedSlot> slots;
    for (const char* name : kFreeFunctions) {
        slots.push_back({name, "", name});
    }
    for (const KindSlots& kind : kKinds) {
        // Compares the running count with the slot written down for the kind: Buffer starts at 20
        // and has 9 operations plus two, so CommandBuffer must start at 31. An operation missing
        // from one kind therefore shows up under the name of the next kind. The check is not
        // fatal, so the list is still built to its end.
        EXPECT_EQ(slots.size(), kind.first) << kind.kind;
        // A copy, because kKinds is constant and is read again by the next call.
        std::vector<const char*> operations = kind.operations;
        operations.push_back("Reference");
        operations.push_back("Release");
        for (const char* operation : operations) {
            slots.push_back({std::string("wgpu") + kind.kind + operation, kind.kind, operation});
        }
    }
    return slots;
}

TEST(ProcSlots, FiveFreeFunctionsThenEveryKindWithReferenceAndReleaseLast) {
    std::vector<ExpectedSlot> expected = ExpectedSlots();
    // Fatal, because the loop below indexes the expected list by slot and would read past the end
    // of a shorter one. The total is 226: 5 free functions, 169 listed operations and 2 more for
    // each of the 26 kinds.
    ASSERT_EQ(expected.size(), kCProcedureSlotCount);
    ASSERT_EQ(kKinds.size(), 26u);
    for (size_t slot = 0; slot < kCProcedureSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        // One side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(expected[slot].name, kCProcedureSlots[slot].name);
    }
}

TEST(ProcSlots, TableHasOneSlotPerFunctionInSlotOrder) {
    // Holds only if the table is made of function pointers alone, with no other member and no
    // padding. It fixes the number of members but not their order; the offsets below sample that.
    EXPECT_EQ(sizeof(CProcedureTable), kCProcedureSlotCount * sizeof(void (*)()));

    struct Case {
        size_t offset;
        size_t slot;
    };
    // The samples sit where a shift or a swap would show: the ends of the free functions, the
    // first and last slot of Adapter, neighbours with similar names, and the very last slot.
    // Device starts at 68 and Tick is its operation number 37 counted from 0, which gives 105.
    const Case cases[] = {
        {offsetof(CProcedureTable, adapterPropertiesFreeMembers), 0},
        {offsetof(CProcedureTable, sharedTextureMemoryEndAccessStateFreeMembers), 4},
        {offsetof(CProcedureTable, adapterCreateDevice), 5},
        {offsetof(CProcedureTable, adapterRelease), 13},
        {offsetof(CProcedureTable, bufferGetMapState), 22},
        {offsetof(CProcedureTable, bufferGetMappedRange), 23},
        {offsetof(CProcedureTable, deviceTick), 105},
        {offsetof(CProcedureTable, queueOnSubmittedWorkDone), 132},
        {offsetof(CProcedureTable, queueOnSubmittedWorkDoneF), 133},
        {offsetof(CProcedureTable, surfaceReference), 203},
        {offsetof(CProcedureTable, textureViewRelease), 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // With pointers of 8 bytes, slot 105 must lie at byte 840.
        EXPECT_EQ(c.offset, c.slot * sizeof(void (*)()));
    }
}

// Whether an operation takes the device lock, by the rule of the native procedures.
bool TakesDeviceLockByRule(const ExpectedSlot& slot) {
    // This comes before the tests of the kind, so Reference and Release take no lock even for
    // kinds whose other operations do, such as Buffer.
    if (slot.kind.empty() || slot.operation == "Reference" || slot.operation == "Release") {
        return false;
    }
    // For these kinds no operation takes the lock, not even SetLabel, although SetLabel does take
    // it for Buffer or Device.
    static const std::set<std::string> kNeverLocking = {
        "Adapter",           "Instance",           "Surface",
        "CommandEncoder",    "ComputePassEncoder", "RenderBundleEncoder",
        "RenderPassEncoder",
    };
    if (kNeverLocking.count(slot.kind)) {
        return false;
    }
    if (slot.kind == "Device") {
        // The only listed operations of a locking kind whose slot must be marked as taking no
        // lock. The names must match the entries in kKinds exactly; a misspelt one would make the
        // rule expect a lock.
        static const std::set<std::string> kLockingInside = {
            "SetDeviceLostCallback", "SetLoggingCallback", "SetUncapturedErrorCallback", "Tick"};
        return kLockingInside.count(slot.operation) == 0;
    }
    // Every other kind locks for all its listed operations, plain getters such as the Texture ones
    // included. A kind newly added to kKinds ends up here unless it is named above.
    return true;
}

TEST(ProcSlots, DeviceLockFollowsTheRule) {
    std::vector<ExpectedSlot> expected = ExpectedSlots();
    ASSERT_EQ(expected.size(), kCProcedureSlotCount);
    size_t locking = 0;
    for (size_t slot = 0; slot < kCProcedureSlotCount; ++slot) {
        SCOPED_TRACE(expected[slot].name);
        EXPECT_EQ(kCProcedureSlots[slot].takesDeviceLock, TakesDeviceLockByRule(expected[slot]));
        // Counted from the table and not from the rule, so the totals below check the table on
        // their own.
        locking += kCProcedureSlots[slot].takesDeviceLock ? 1 : 0;
    }
    // Of the 169 listed operations, 72 belong to the kinds that never lock and 4 are the Device
    // exceptions, which leaves 93. The other 133 are those 76, the 5 free functions and the 52
    // Reference and Release slots.
    EXPECT_EQ(locking, 93u);
    EXPECT_EQ(kCProcedureSlotCount - locking, 133u);
}

// The expected values are written out by hand, so a mistake shared by the table and
// TakesDeviceLockByRule can still be noticed. The slots are reached through FindNativeProcSlot,
// which ties the lock flags to the lookup by name.
TEST(ProcSlots, LockExamples) {
    struct Case {
        const char* name;
        bool locks;
    };
    const Case cases[] = {
        {"wgpuBufferSetLabel", true},
        {"wgpuDeviceCreateBuffer", true},
        {"wgpuDeviceSetLabel", true},
        {"wgpuDeviceTick", false},
        {"wgpuDeviceSetUncapturedErrorCallback", false},
        {"wgpuDeviceRelease", false},
        {"wgpuQueueSubmit", true},
        {"wgpuSwapChainPresent", true},
        {"wgpuCommandEncoderSetLabel", false},
        {"wgpuRenderPassEncoderDraw", false},
        {"wgpuInstanceProcessEvents", false},
        {"wgpuCreateInstance", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int slot = FindNativeProcSlot(c.name);
        // An unknown name gives -1, which must not be used as an index on the next line.
        ASSERT_GE(slot, 0);
        EXPECT_EQ(kCProcedureSlots[slot].takesDeviceLock, c.locks);
    }
}

}  // namespace
}  // namespace vorn::native
