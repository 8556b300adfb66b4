// The C functions as a C program sees them: each forwards its call, arguments and result to
// its own slot of the installed table, and nothing else.

#include <stdio.h>
#include <string.h>

#include "vorn/native/c_procedure_recorder_autogen.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

// Installs tables of procedures that record or keep what they receive, calls the C functions, and
// compares what arrived with what was sent. Each test zeroes a local table, fills it with
// recording procedures, swaps or clears slots where it needs to, and installs it before the first
// call. Recording procedures report through gRecordedSlot and gRecordedFirstArgument, which have
// to be reset before a call whose record is checked; the keeping ones copy their arguments into
// the gReceived variables. A failed check prints a line and adds to gFailures without stopping, so
// later tests still run and main turns the total into the exit code.
static int gFailures = 0;
// Grows only in CheckReachedSlot, so it ends up as the number of calls that CallEveryCFunction
// reported; the other tests leave it alone.
static int gChecks = 0;

static void Fail(const char* what, const char* name) {
    ++gFailures;
    fprintf(stderr, "FAILED: %s: %s\n", name, what);
}

// Passed to CallEveryCFunction as its callback. The argument is compared only when the slot was
// right, so one call adds at most one failure.
static void CheckReachedSlot(int expectedSlot,
                             const void* expectedFirstArgument,
                             const char* name) {
    ++gChecks;
    if (gRecordedSlot != expectedSlot) {
        fprintf(stderr, "FAILED: %s reached slot %d instead of %d\n", name, gRecordedSlot,
                expectedSlot);
        ++gFailures;
    } else if (gRecordedFirstArgument != expectedFirstArgument) {
        Fail("the first argument did not arrive unchanged", name);
    }
    // A later call that reaches no recording procedure must not pass on this record.
    gRecordedSlot = -1;
    gRecordedFirstArgument = NULL;
}

// Procedures that keep the structure they received by value.
static WGPUAdapterProperties gReceivedProperties;
static WGPUSharedTextureMemoryEndAccessState gReceivedEndState;
static WGPUQueueWorkDoneCallbackInfo gReceivedCallbackInfo;
static WGPUQueue gReceivedQueue;

static void KeepProperties(WGPUAdapterProperties value) {
    gReceivedProperties = value;
    // Writing to the copy must not reach the caller's record.
    value.vendorID = 0;
}

static void KeepEndState(WGPUSharedTextureMemoryEndAccessState value) {
    gReceivedEndState = value;
    // The caller sends a count of 2 and must still see 2 after this write, which shows that the
    // parameter is a separate copy.
    value.fenceCount = 0;
}

static WGPUFuture KeepCallbackInfo(WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo) {
    // All eight bytes of the id differ, so a result cut to 32 bits (0x89ABCDEF) or with its halves
    // swapped would not compare equal.
    WGPUFuture future = {0x0123456789ABCDEFull};
    gReceivedQueue = queue;
    gReceivedCallbackInfo = callbackInfo;
    return future;
}

// Only the address of this function matters: KeepCallbackInfo stores the callback and does not
// call it.
static void WorkDone(WGPUQueueWorkDoneStatus status, void* userdata) {
    (void)status;
    (void)userdata;
}

static void TestEveryFunctionReachesItsSlot(void) {
    CProcedureTable table;
    // With the table zeroed first, a slot that the fill left out would be a null pointer instead
    // of stray stack contents.
    memset(&table, 0, sizeof(table));
    FillRecordingTable(&table);
    SetCProcedureTable(&table);
    CallEveryCFunction(CheckReachedSlot);
    // The table's size divided by the size of one procedure pointer is its slot count, which holds
    // as long as the table has only such pointers as members. A function left out of
    // CallEveryCFunction makes gChecks come out smaller.
    if (gChecks != (int)(sizeof(CProcedureTable) / sizeof(WGPUProc))) {
        Fail("not every C function was called", "CallEveryCFunction");
    }
}

static void TestStructuresPassByValue(void) {
    static const char kVendor[] = "vendor";
    static const char kArchitecture[] = "architecture";
    static const char kName[] = "name";
    static const char kDriver[] = "driver";
    CProcedureTable table;
    WGPUAdapterProperties properties;
    WGPUSharedTextureMemoryEndAccessState endState;
    WGPUQueueWorkDoneCallbackInfo callbackInfo;
    WGPUChainedStructOut chainOut;
    WGPUChainedStruct chainIn;
    WGPUSharedFence fences[2];
    uint64_t signaledValues[2] = {7, 9};
    WGPUFuture future;
    // Any distinct non-null address will do as a handle, because KeepCallbackInfo stores it and
    // never follows it.
    WGPUQueue queue = (WGPUQueue)&table;

    memset(&table, 0, sizeof(table));
    FillRecordingTable(&table);
    // These three overwrite recording procedures, so they must come after the fill, and before the
    // install, which copies the table.
    table.adapterPropertiesFreeMembers = KeepProperties;
    table.sharedTextureMemoryEndAccessStateFreeMembers = KeepEndState;
    table.queueOnSubmittedWorkDoneF = KeepCallbackInfo;
    SetCProcedureTable(&table);

    memset(&chainOut, 0, sizeof(chainOut));
    memset(&chainIn, 0, sizeof(chainIn));
    // Each field that is compared below gets its value here, since the record is not zeroed
    // beforehand.
    properties.nextInChain = &chainOut;
    properties.vendorID = 0x10DE;
    properties.vendorName = kVendor;
    properties.architecture = kArchitecture;
    properties.deviceID = 0x2204;
    properties.name = kName;
    properties.driverDescription = kDriver;
    properties.adapterType = WGPUAdapterType_IntegratedGPU;
    properties.backendType = WGPUBackendType_Vulkan;
    properties.compatibilityMode = 1;
    wgpuAdapterPropertiesFreeMembers(properties);
    // The texts are compared by address, not by content: passing the record by value has to hand
    // over the same pointers.
    if (gReceivedProperties.nextInChain != &chainOut || gReceivedProperties.vendorID != 0x10DE ||
        gReceivedProperties.vendorName != kVendor ||
        gReceivedProperties.architecture != kArchitecture ||
        gReceivedProperties.deviceID != 0x2204 || gReceivedProperties.name != kName ||
        gReceivedProperties.driverDescription != kDriver ||
        gReceivedProperties.adapterType != WGPUAdapterType_IntegratedGPU ||
        gReceivedProperties.backendType != WGPUBackendType_Vulkan ||
        gReceivedProperties.compatibilityMode != 1) {
        Fail("the properties did not arrive field for field", "wgpuAdapterPropertiesFreeMembers");
    }
    if (properties.vendorID != 0x10DE) {
        Fail("the callee wrote to the caller's record", "wgpuAdapterPropertiesFreeMembers");
    }

    // Each element holds its own address, which gives two different non-null handles without
    // creating a fence.
    fences[0] = (WGPUSharedFence)&fences[0];
    fences[1] = (WGPUSharedFence)&fences[1];
    endState.nextInChain = &chainOut;
    endState.initialized = 1;
    endState.fenceCount = 2;
    endState.fences = fences;
    endState.signaledValues = signaledValues;
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(endState);
    // The copy is shallow, so the received record must point at the caller's own two arrays; their
    // elements are not compared.
    if (gReceivedEndState.nextInChain != &chainOut || gReceivedEndState.initialized != 1 ||
        gReceivedEndState.fenceCount != 2 || gReceivedEndState.fences != fences ||
        gReceivedEndState.signaledValues != signaledValues) {
        Fail("the end state did not arrive field for field",
             "wgpuSharedTextureMemoryEndAccessStateFreeMembers");
    }
    if (endState.fenceCount != 2) {
        Fail("the callee wrote to the caller's record",
             "wgpuSharedTextureMemoryEndAccessStateFreeMembers");
    }

    callbackInfo.nextInChain = &chainIn;
    callbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
    callbackInfo.callback = WorkDone;
    callbackInfo.userdata = &callbackInfo;
    // Beyond the structure itself, this call covers a handle passed in front of it and a structure
    // that comes back as the result.
    future = wgpuQueueOnSubmittedWorkDoneF(queue, callbackInfo);
    if (gReceivedQueue != queue || gReceivedCallbackInfo.nextInChain != &chainIn ||
        gReceivedCallbackInfo.mode != WGPUCallbackMode_AllowSpontaneous ||
        gReceivedCallbackInfo.callback != WorkDone ||
        gReceivedCallbackInfo.userdata != &callbackInfo) {
        Fail("the callback information did not arrive field for field",
             "wgpuQueueOnSubmittedWorkDoneF");
    }
    if (future.id != 0x0123456789ABCDEFull) {
        Fail("the future did not come back unchanged", "wgpuQueueOnSubmittedWorkDoneF");
    }
}

static WGPUBufferUsageFlags ReplacedGetUsage(WGPUBuffer buffer) {
    (void)buffer;
    return WGPUBufferUsage_QueryResolve;
}

static void TestInstalledTableIsACopy(void) {
    CProcedureTable table;
    WGPUBuffer buffer = (WGPUBuffer)&table;

    memset(&table, 0, sizeof(table));
    FillRecordingTable(&table);
    SetCProcedureTable(&table);
    // Changes only the local table, after it was installed; the installed one must still hold the
    // recording procedure.
    table.bufferGetUsage = ReplacedGetUsage;
    gRecordedSlot = -1;
    // The call stands to the left of the || so that it has run before gRecordedSlot is read. The
    // recording procedure returns 0 and records slot 25; ReplacedGetUsage would return a nonzero
    // flag and leave the slot at -1.
    if (wgpuBufferGetUsage(buffer) != 0 || gRecordedSlot != 25) {
        Fail("changing the caller's record changed the installed table", "SetCProcedureTable");
    }

    // Installing again replaces every slot.
    SetCProcedureTable(&table);
    // ReplacedGetUsage records nothing, so its return value alone shows that it was reached.
    if (wgpuBufferGetUsage(buffer) != WGPUBufferUsage_QueryResolve) {
        Fail("installing again did not replace the slot", "SetCProcedureTable");
    }
}

static void TestTableWithEmptySlots(void) {
    CProcedureTable table;
    WGPUTexture texture = (WGPUTexture)&table;

    memset(&table, 0, sizeof(table));
    FillRecordingTable(&table);
    // Installing a table with null slots is allowed. The three functions emptied here must not be
    // called afterwards, because a call through an empty slot aborts the program.
    table.textureGetWidth = NULL;
    table.deviceCreateBuffer = NULL;
    table.sharedFenceRelease = NULL;
    SetCProcedureTable(&table);
    gRecordedSlot = -1;
    wgpuTextureDestroy(texture);
    if (gRecordedSlot != 211 || gRecordedFirstArgument != texture) {
        Fail("a filled slot of a partly empty table did not work", "wgpuTextureDestroy");
    }
}

int main(void) {
    TestEveryFunctionReachesItsSlot();
    TestStructuresPassByValue();
    TestInstalledTableIsACopy();
    TestTableWithEmptySlots();
    // Empties the installed table, so no C function may be called from here on.
    SetCProcedureTable(NULL);
    if (gFailures != 0) {
        fprintf(stderr, "%d failures\n", gFailures);
        return 1;
    }
    printf("all %d C functions reach their slots\n", gChecks);
    return 0;
}
