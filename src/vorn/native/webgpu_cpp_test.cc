// Tests of the C++ wrapper over a recording table: references, results, structures, futures.

#include "webgpu/webgpu_cpp.h"

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "webgpu/vorn_proc_table.h"

namespace {

// A procedure table that counts references per handle and logs the calls in order.
std::map<const void*, int> gReferences;
// Neither map ever counts down: a handle's balance is what the test acquired plus its references
// minus its releases. An adopted handle ends at 0 references and 1 release, a copied one at equal
// counts on top of that. Reading with [] adds a zero entry, so a check for an empty map must come
// before any lookup.
std::map<const void*, int> gReleases;
std::vector<std::string> gCalls;

// The result is only compared and used as a map key, never dereferenced. The maps key on the
// address alone, so handles of different types used in one test need different values.
template <typename Handle>
Handle FakeHandle(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

void ReferenceBuffer(WGPUBuffer buffer) {
    ++gReferences[buffer];
}
void ReleaseBuffer(WGPUBuffer buffer) {
    ++gReleases[buffer];
    gCalls.push_back("ReleaseBuffer");
}
// Device, adapter, queue and shared-memory releases are counted but kept out of gCalls, so tests
// that compare the whole log need not allow for wrappers going away.
void ReferenceDevice(WGPUDevice device) {
    ++gReferences[device];
}
void ReleaseDevice(WGPUDevice device) {
    ++gReleases[device];
}
void ReleasePipelineLayout(WGPUPipelineLayout layout) {
    ++gReleases[layout];
    gCalls.push_back("ReleasePipelineLayout");
}
void ReleaseAdapter(WGPUAdapter adapter) {
    ++gReleases[adapter];
}
void ReleaseQueue(WGPUQueue queue) {
    ++gReleases[queue];
}
void ReleaseSharedTextureMemory(WGPUSharedTextureMemory memory) {
    ++gReleases[memory];
}
void ReleaseShaderModule(WGPUShaderModule module) {
    ++gReleases[module];
    gCalls.push_back("ReleaseShaderModule");
}

const WGPUBuffer kCreatedBuffer = FakeHandle<WGPUBuffer>(0xB0);
// Points at the caller's own descriptor, so it may be read only while that descriptor lives. SetUp
// does not reset it.
const WGPUBufferDescriptor* gReceivedBufferDescriptor = nullptr;
// Hands out the handle without counting a reference: the one the caller receives is implied, and a
// wrapper that added its own would show up in gReferences.
WGPUBuffer CreateBuffer(WGPUDevice, const WGPUBufferDescriptor* descriptor) {
    gReceivedBufferDescriptor = descriptor;
    return kCreatedBuffer;
}

// SetUp leaves this alone, so a test sets it before each call that reads it.
WGPUBool gHasFeatureResult = 0;
WGPUBool HasFeature(WGPUDevice, WGPUFeatureName) {
    return gHasFeatureResult;
}

// Properties filled by the fake adapter: a fresh text for every call, freed by the fake.
std::list<std::string> gVendorNames;  // stable addresses
// The text is numbered by the list's size before the push, so the first call in a test yields
// "vendor 0" and the second "vendor 1". A list never moves its elements, which keeps earlier
// c_str() pointers valid after later calls.
void GetProperties(WGPUAdapter, WGPUAdapterProperties* properties) {
    gVendorNames.push_back("vendor " + std::to_string(gVendorNames.size()));
    properties->vendorName = gVendorNames.back().c_str();
    properties->vendorID = 0x1002;
    gCalls.push_back("GetProperties");
}
// Logs which text was handed back, so the order of frees and fills can be checked. The name must
// not be null, since it is appended to a std::string.
void FreeProperties(WGPUAdapterProperties properties) {
    gCalls.push_back(std::string("Free ") + properties.vendorName);
}

// The values are static, so the pointer stored in the state stays valid after the call returns.
WGPUBool EndAccess(WGPUSharedTextureMemory,
                   WGPUTexture,
                   WGPUSharedTextureMemoryEndAccessState* state) {
    static uint64_t values[1] = {3};
    state->signaledValues = values;
    gCalls.push_back("EndAccess");
    return 1;
}
void FreeEndState(WGPUSharedTextureMemoryEndAccessState) {
    gCalls.push_back("FreeEndState");
}

// A copy of the structure, so it can still be checked after the call. The fake never runs the
// callback.
WGPUQueueWorkDoneCallbackInfo gReceivedCallbackInfo = {};
WGPUFuture OnSubmittedWorkDoneF(WGPUQueue, WGPUQueueWorkDoneCallbackInfo info) {
    gReceivedCallbackInfo = info;
    return WGPUFuture{42};
}

void ProcA() {}
WGPUProc GetProcAddress(WGPUDevice device, const char*) {
    // The caller's copy of the device is still held during the call.
    gCalls.push_back("GetProcAddress with " + std::to_string(gReferences[device]) + " reference");
    return ProcA;
}

// Installs the fakes before each test and removes them after it. Wrappers local to a test body are
// destroyed before TearDown runs, so their releases still reach the fakes; a wrapper kept as a
// fixture member would outlive the table.
class WrapperTest : public testing::Test {
  protected:
    void SetUp() override {
        gReferences.clear();
        gReleases.clear();
        gCalls.clear();
        // Restarts the numbering, which lets each test expect "vendor 0" from its first call.
        gVendorNames.clear();
        // Entries not assigned below stay null, so a wrapper call that a new test exercises needs
        // its fake added here.
        CProcedureTable table = {};
        table.bufferReference = ReferenceBuffer;
        table.bufferRelease = ReleaseBuffer;
        table.deviceReference = ReferenceDevice;
        table.deviceRelease = ReleaseDevice;
        table.pipelineLayoutRelease = ReleasePipelineLayout;
        table.shaderModuleRelease = ReleaseShaderModule;
        table.adapterRelease = ReleaseAdapter;
        table.queueRelease = ReleaseQueue;
        table.sharedTextureMemoryRelease = ReleaseSharedTextureMemory;
        table.deviceCreateBuffer = CreateBuffer;
        table.deviceHasFeature = HasFeature;
        table.adapterGetProperties = GetProperties;
        table.adapterPropertiesFreeMembers = FreeProperties;
        table.sharedTextureMemoryEndAccess = EndAccess;
        table.sharedTextureMemoryEndAccessStateFreeMembers = FreeEndState;
        table.queueOnSubmittedWorkDoneF = OnSubmittedWorkDoneF;
        table.getProcAddress = GetProcAddress;
        SetCProcedureTable(&table);
    }
    void TearDown() override { SetCProcedureTable(nullptr); }

    const WGPUBuffer kBuffer = FakeHandle<WGPUBuffer>(0x10);
    const WGPUDevice kDevice = FakeHandle<WGPUDevice>(0x20);
};

TEST_F(WrapperTest, NullWrappersCallNothing) {
    {
        wgpu::Buffer buffer;
        wgpu::Buffer copy = buffer;
        wgpu::Buffer::ReferenceHandle(nullptr);
        wgpu::Buffer::ReleaseHandle(nullptr);
        EXPECT_FALSE(buffer);
    }
    // Checked after the scope closes, so the destructors of both null wrappers are covered too.
    EXPECT_TRUE(gReferences.empty());
    EXPECT_TRUE(gReleases.empty());
}

TEST_F(WrapperTest, CopiesTakeReferencesAndMovesTakeNone) {
    {
        wgpu::Buffer first = wgpu::Buffer::Acquire(kBuffer);
        // Acquire adopts the caller's reference instead of adding one.
        EXPECT_EQ(gReferences[kBuffer], 0);
        {
            wgpu::Buffer copy = first;
            EXPECT_EQ(gReferences[kBuffer], 1);
            wgpu::Buffer moved = std::move(copy);
            EXPECT_EQ(moved.Get(), kBuffer);
            // The moved-from wrapper must be null, or both it and the new holder would release the
            // same reference at the end of the scope.
            EXPECT_EQ(copy.Get(), nullptr);
            EXPECT_EQ(gReferences[kBuffer], 1);
            EXPECT_EQ(gReleases[kBuffer], 0);
        }
        EXPECT_EQ(gReleases[kBuffer], 1);

        wgpu::Buffer& alias = first;
        // A self-assignment must leave the wrapper holding its handle; both counts staying at 1
        // shows that nothing was released for good or taken twice.
        first = alias;
        EXPECT_EQ(gReferences[kBuffer], 1);
        EXPECT_EQ(gReleases[kBuffer], 1);
    }
    // Two releases match the acquired reference and the one the copy took.
    EXPECT_EQ(gReleases[kBuffer], 2);
}

TEST_F(WrapperTest, ConstructionFromAHandleTakesItsOwnReference) {
    { wgpu::Buffer buffer(kBuffer); }
    // Unlike Acquire, this constructor adds a reference and the destructor gives it back, so the
    // caller's own reference is untouched.
    EXPECT_EQ(gReferences[kBuffer], 1);
    EXPECT_EQ(gReleases[kBuffer], 1);
}

TEST_F(WrapperTest, AssignmentReleasesTheHandleHeldBefore) {
    const WGPUBuffer other = FakeHandle<WGPUBuffer>(0x11);
    wgpu::Buffer a = wgpu::Buffer::Acquire(kBuffer);
    wgpu::Buffer b = wgpu::Buffer::Acquire(other);
    a = b;
    EXPECT_EQ(gReleases[kBuffer], 1);
    EXPECT_EQ(gReferences[other], 1);
    // Both wrappers hold the same handle here. The move drops the reference that a took by copying
    // and takes over b's, so there is one release and no new reference.
    a = std::move(b);
    EXPECT_EQ(gReleases[other], 1);
    EXPECT_EQ(b.Get(), nullptr);
}

TEST_F(WrapperTest, ObjectResultsAreAdoptedAndStructuresPassUnchanged) {
    {
        wgpu::Device device = wgpu::Device::Acquire(kDevice);
        wgpu::BufferDescriptor descriptor;
        descriptor.label = "vertices";
        descriptor.size = 256;
        descriptor.usage = wgpu::BufferUsage::Vertex | wgpu::BufferUsage::CopyDst;
        wgpu::Buffer buffer = device.CreateBuffer(&descriptor);
        EXPECT_EQ(buffer.Get(), kCreatedBuffer);
        // Comparing addresses shows that the descriptor is passed in place, not converted into a
        // copy, which requires the wrapper structure to have the C structure's layout. The
        // assertion stops the test before the pointer is read if that fails.
        ASSERT_EQ(static_cast<const void*>(gReceivedBufferDescriptor),
                  static_cast<const void*>(&descriptor));
        EXPECT_STREQ(gReceivedBufferDescriptor->label, "vertices");
        EXPECT_EQ(gReceivedBufferDescriptor->size, 256u);
        EXPECT_EQ(gReceivedBufferDescriptor->usage,
                  WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
    }
    // No reference and one release: the wrapper adopted the handle that the creating call
    // returned.
    EXPECT_EQ(gReferences[kCreatedBuffer], 0);
    EXPECT_EQ(gReleases[kCreatedBuffer], 1);
}

TEST_F(WrapperTest, BooleanResultsKeepTheirValue) {
    wgpu::Device device = wgpu::Device::Acquire(kDevice);
    gHasFeatureResult = 0;
    EXPECT_FALSE(device.HasFeature(wgpu::FeatureName::ShaderF16));
    gHasFeatureResult = 1;
    wgpu::Bool result = device.HasFeature(wgpu::FeatureName::ShaderF16);
    EXPECT_TRUE(result);
    EXPECT_EQ(result.value, 1u);
}

TEST_F(WrapperTest, DescriptorReleasesItsObjectsInReverseFieldOrder) {
    const WGPUPipelineLayout layout = FakeHandle<WGPUPipelineLayout>(0x30);
    const WGPUShaderModule module = FakeHandle<WGPUShaderModule>(0x40);
    {
        wgpu::ComputePipelineDescriptor descriptor;
        descriptor.layout = wgpu::PipelineLayout::Acquire(layout);
        descriptor.compute.module = wgpu::ShaderModule::Acquire(module);
    }
    // C++ destroys members in reverse order of declaration, so the module inside the later compute
    // field goes before the layout.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"ReleaseShaderModule", "ReleasePipelineLayout"}));
    gCalls.clear();
    { wgpu::ComputePipelineDescriptor empty; }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(WrapperTest, PropertiesFreeTheirTextBeforeTheyAreFilledAgain) {
    wgpu::Adapter adapter = wgpu::Adapter::Acquire(FakeHandle<WGPUAdapter>(0x50));
    {
        wgpu::AdapterProperties properties;
        adapter.GetProperties(&properties);
        EXPECT_STREQ(properties.vendorName, "vendor 0");
        // Filling the same structure again must give back "vendor 0" first, because the C call
        // overwrites the only pointer to it.
        adapter.GetProperties(&properties);
        EXPECT_STREQ(properties.vendorName, "vendor 1");
    }
    // The last free comes from the destructor at the end of the scope.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"GetProperties", "Free vendor 0", "GetProperties",
                                                "Free vendor 1"}));
    adapter = nullptr;
    gCalls.clear();
    { wgpu::AdapterProperties neverFilled; }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(WrapperTest, MovedPropertiesLeaveTheSourceEmptyAndKeepTheirChain) {
    wgpu::Adapter adapter = wgpu::Adapter::Acquire(FakeHandle<WGPUAdapter>(0x50));
    wgpu::ChainedStructOut chain;
    wgpu::AdapterProperties source;
    source.nextInChain = &chain;
    adapter.GetProperties(&source);
    adapter = nullptr;
    {
        wgpu::AdapterProperties target(std::move(source));
        // The chain does not travel with the move: the target starts without one and the source
        // keeps its own, while the filled members pass over and are cleared in the source.
        EXPECT_EQ(target.nextInChain, nullptr);
        EXPECT_STREQ(target.vendorName, "vendor 0");
        EXPECT_EQ(target.vendorID, 0x1002u);
        EXPECT_EQ(source.nextInChain, &chain);
        EXPECT_EQ(source.vendorName, nullptr);
        EXPECT_EQ(source.vendorID, 0u);

        wgpu::AdapterProperties& alias = target;
        // A self-move must not free or clear the members, or the name would be lost here.
        target = std::move(alias);
        EXPECT_STREQ(target.vendorName, "vendor 0");
    }
    // Two structures have held the text, yet it is freed once, by the target. The source is still
    // alive at this point, with a null name.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"GetProperties", "Free vendor 0"}));
}

TEST_F(WrapperTest, EndAccessResetsTheStateFirst) {
    wgpu::SharedTextureMemory memory =
        wgpu::SharedTextureMemory::Acquire(FakeHandle<WGPUSharedTextureMemory>(0x60));
    // Stays null because the table has no fakes for referencing or releasing a texture.
    wgpu::Texture texture;
    {
        wgpu::SharedTextureMemoryEndAccessState state;
        EXPECT_TRUE(memory.EndAccess(texture, &state));
        EXPECT_TRUE(memory.EndAccess(texture, &state));
    }
    // The first call finds an empty state and frees nothing, the second frees what the first
    // filled in, and the destructor frees the rest.
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"EndAccess", "FreeEndState", "EndAccess", "FreeEndState"}));
    memory = wgpu::SharedTextureMemory();
}

TEST_F(WrapperTest, CallbackInformationCrossesByValueAndTheFutureComesBack) {
    wgpu::Queue queue = wgpu::Queue::Acquire(FakeHandle<WGPUQueue>(0x70));
    wgpu::QueueWorkDoneCallbackInfo info;
    info.mode = wgpu::CallbackMode::AllowProcessEvents;
    // Any recognisable address would do, since nothing reads through it.
    info.userdata = &info;
    wgpu::Future future = queue.OnSubmittedWorkDoneF(info);
    EXPECT_EQ(future.id, 42u);
    EXPECT_EQ(gReceivedCallbackInfo.mode, WGPUCallbackMode_AllowProcessEvents);
    EXPECT_EQ(gReceivedCallbackInfo.userdata, &info);
    queue = nullptr;
}

TEST_F(WrapperTest, GetProcAddressReleasesItsCopyOfTheDevice) {
    wgpu::Device device = wgpu::Device::Acquire(kDevice);
    EXPECT_EQ(wgpu::GetProcAddress(device, "wgpuDeviceTick"), &ProcA);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"GetProcAddress with 1 reference"}));
    // The original device is still alive, so this single release belongs to the copy made for the
    // call.
    EXPECT_EQ(gReleases[kDevice], 1);
}

TEST(WrapperTypes, EnumerationsAndFlagsHaveTheCValues) {
    EXPECT_EQ(static_cast<uint32_t>(wgpu::TextureFormat::RGBA8Unorm), 18u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::TextureFormat::R10X6BG10X6Biplanar420Unorm), 103u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::TextureDimension::e2D), 1u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::TextureViewDimension::e2DArray), 3u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::PresentMode::Immediate), 2u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::FeatureName::BrisalinExperimentalDp4a), 1005u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::SType::VornExperimentalSubgroupLimits), 1017u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::SType::SharedFenceMTLSharedEventExportInfo), 1213u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::BufferUsage::QueryResolve), 0x200u);
    EXPECT_EQ(static_cast<uint32_t>(wgpu::TextureUsage::StorageAttachment), 0x40u);

    wgpu::TextureUsage usage = wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::RenderAttachment;
    // 0x01 for CopySrc and 0x10 for RenderAttachment combine to 0x11; masking out CopySrc below
    // leaves 0x10.
    EXPECT_EQ(static_cast<uint32_t>(usage), 0x11u);
    usage &= ~wgpu::TextureUsage::CopySrc;
    EXPECT_EQ(usage, wgpu::TextureUsage::RenderAttachment);
}

// Equal sizes are needed for an array of wrappers to be passed as an array of C handles. A second
// data member or a virtual function in the wrapper would break this.
TEST(WrapperTypes, ObjectsAreOnePointerWide) {
    EXPECT_EQ(sizeof(wgpu::Device), sizeof(WGPUDevice));
    EXPECT_EQ(sizeof(wgpu::BindGroupLayout[4]), sizeof(WGPUBindGroupLayout[4]));
}

}  // namespace
