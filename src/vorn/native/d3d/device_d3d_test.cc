// Tests of the shared Direct3D device: its surface usages, external images with their keyed
// mutex and fences, shared fences and shared texture memory, on a device whose backend hooks
// are the test's own.

#include "vorn/native/d3d/device_d3d.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/native/adapter.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/buffer.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/d3d/shared_texture_memory_d3d.h"
#include "vorn/native/d3d/swap_chain_d3d.h"
#include "vorn/native/d3d/test_backend_d3d.h"
#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"
#include "vorn/native/queue.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/surface.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::HasSubstr;

// A resource with a keyed mutex that counts its acquisitions and releases.
class KeyedMutexResource final : public IDXGIKeyedMutex {
  public:
    // Both interfaces are answered with the same pointer, and success adds a reference as COM
    // requires. An imported image therefore holds this object twice, once as its resource and once
    // as its keyed mutex, which makes the count 3 with the test's own reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIKeyedMutex)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Reaching zero frees nothing, since the object lives on the test's stack. The count exists so
    // that a test can see whether each reference was given back.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_FAIL; }
    // The expected wait is the largest DWORD, which Windows treats as waiting without limit. The
    // attempt is counted before the result is chosen, so a failing acquisition counts too.
    HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 key, DWORD timeout) override {
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(timeout, 0xFFFFFFFFu);
        ++acquired;
        return acquire_result;
    }
    // The key has to be the one AcquireSync expects, or the next acquisition with key 0 would not
    // find the mutex released for it.
    HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64 key) override {
        EXPECT_EQ(key, 0u);
        ++released;
        return S_OK;
    }

    // Starts at 1 for the test itself, so 1 at the end means that the image has let go completely.
    ULONG references = 1;
    int acquired = 0;
    int released = 0;
    // A test sets this before BeginAccess to make the acquisition fail.
    HRESULT acquire_result = S_OK;
};

// Carries a value and a handle with no native fence behind it.
class TestFence final : public Fence {
  public:
    TestFence(uint64_t value, HANDLE handle) : Fence(value, handle) {}
};

class TestTexture final : public Texture {
  public:
    TestTexture(DeviceBase* device, const WGPUTextureDescriptor* descriptor)
        : Texture(device, descriptor) {}
    // The fixed serial lets KeyedMutexIsHeldFromTheFirstBeginToTheLastEnd recognise the value: 42
    // returned here has to arrive as the signal fence's value.
    ResultOrError<ExecutionSerial> EndAccess() override { return ExecutionSerial{42}; }
};

class TestBindGroupLayout final : public BindGroupLayoutInternalBase {
  public:
    TestBindGroupLayout(DeviceBase* device, const WGPUBindGroupLayoutDescriptor* descriptor)
        : BindGroupLayoutInternalBase(device, descriptor, Tracking::Tracked) {}
};

// A queue that never has work: nothing is pending, submitting succeeds without effect and waiting
// for idle returns at once, so a device can start and be destroyed without a GPU.
class TestQueue final : public QueueBase {
  public:
    TestQueue(DeviceBase* device, const WGPUQueueDescriptor* descriptor)
        : QueueBase(device, descriptor) {}
    void ForceEventualFlushOfCommands() override {}
    MaybeError WaitForIdleForDestruction() override { return {}; }
    bool HasPendingCommands() const override { return false; }

  private:
    // Everything submitted counts as completed already, so no work is left waiting for a serial to
    // pass.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override {
        return GetLastSubmittedSerial();
    }
    MaybeError SubmitImpl(uint32_t, CommandBufferBase* const*) override { return {}; }
};

// The image every test imports.
WGPUTextureDescriptor ImageDescriptor() {
    // Two-dimensional with one mip level, one layer and one sample, which is what
    // ValidateTextureDescriptorCanBeWrapped accepts. OnlyWrappableDescriptorsAreImported starts
    // from this and breaks one rule per case.
    WGPUTextureDescriptor descriptor = {};
    // CopySrc is left out on purpose of the failure test, where an access asking for it is
    // refused.
    descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return descriptor;
}

// A fence handle that the test device refuses to open.
HANDLE const kUnopenableFence = reinterpret_cast<HANDLE>(uintptr_t{0x7});

// Runs the shared Device code over hooks that make no native call. Hooks that the tests have no
// use for return an error, so an unexpected call shows up as a failure. Tests steer the import
// through image_format and read the result of an access from last_wait_fences.
class TestDevice final : public Device {
  public:
    using Device::Device;
    // Destroy has to run while the object is still a TestDevice. From the base destructor, virtual
    // calls such as DestroyImpl would no longer reach the overrides of this class.
    ~TestDevice() override { Destroy(); }

    ResultOrError<Ref<Fence>> CreateFence(const ExternalImageFenceDesc& descriptor) override {
        if (descriptor.fenceHandle == kUnopenableFence) {
            return VORN_INTERNAL_ERROR("The fence cannot be opened.");
        }
        // The handles here are not the test's to close.
        return Ref<Fence>(AcquireRef(new TestFence(descriptor.fenceValue, nullptr)));
    }
    Ref<Texture> CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                          ComPtr<IUnknown>,
                                          std::vector<Ref<Fence>> wait_fences,
                                          bool,
                                          bool) override {
        // Only the number is kept: an access with two wait fences has to arrive here with two
        // opened fences.
        last_wait_fences = wait_fences.size();
        return AcquireRef(new TestTexture(this, descriptor));
    }
    ResultOrError<std::unique_ptr<ExternalImageDXGIImpl>> CreateExternalImageDXGIImplImpl(
        const ExternalImageDescriptor* descriptor) override {
        // The type is tested before the cast, because a TextureImageDescriptor has no sharedHandle
        // to read. The refusal also gives the tests a way to make ExternalImageDXGI::Create fail.
        if (descriptor->GetType() != ExternalImageType::DXGISharedHandle) {
            return VORN_VALIDATION_ERROR("Not a DXGI shared handle.");
        }
        // Import stored a plain object pointer in the handle field, so the cast recovers the
        // object and nothing is opened.
        auto* resource = static_cast<IUnknown*>(
            static_cast<const SharedHandleImageDescriptor*>(descriptor)->sharedHandle);
        WGPUTextureDescriptor texture = ImageDescriptor();
        // The format is read at import, so a test has to change image_format before it calls
        // Import.
        texture.format = image_format;
        VORN_TRY(ValidateTextureDescriptorCanBeWrapped(&texture));
        // The ComPtr adds a reference of its own, so the one the test's resource started with is
        // untouched.
        return std::make_unique<ExternalImageDXGIImpl>(this, ComPtr<IUnknown>(resource), &texture);
    }

    // The count from the latest external texture only; each new access overwrites it.
    size_t last_wait_fences = 0;
    WGPUTextureFormat image_format = WGPUTextureFormat_RGBA8Unorm;

  private:
    ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder*,
        const WGPUCommandBufferDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    uint32_t GetCopyBytesPerRowAlignment() const override { return 256; }
    uint64_t GetCopyOffsetAlignment() const override { return 512; }
    float GetTimestampPeriod() const override { return 1.0f; }
    ResultOrError<Ref<SharedFenceBase>> CreateSharedFence(
        const char*,
        const WGPUSharedFenceDXGISharedHandleDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<BindGroupBase>> CreateBindGroupImpl(const WGPUBindGroupDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    // The device makes an empty layout of its own when it starts.
    ResultOrError<Ref<BindGroupLayoutInternalBase>> CreateBindGroupLayoutImpl(
        const WGPUBindGroupLayoutDescriptor* descriptor) override {
        return Ref<BindGroupLayoutInternalBase>(
            AcquireRef(new TestBindGroupLayout(this, descriptor)));
    }
    ResultOrError<Ref<BufferBase>> CreateBufferImpl(const WGPUBufferDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<PipelineLayoutBase>> CreatePipelineLayoutImpl(
        const WGPUPipelineLayoutDescriptor* descriptor) override {
        return AcquireRef(
            new PipelineLayoutBase(this, descriptor, PipelineLayoutBase::Tracking::Tracked));
    }
    ResultOrError<Ref<QuerySetBase>> CreateQuerySetImpl(const WGPUQuerySetDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<SamplerBase>> CreateSamplerImpl(const WGPUSamplerDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<ShaderModuleBase>> CreateShaderModuleImpl(const WGPUShaderModuleDescriptor*,
                                                                ShaderParseOutput*,
                                                                CompilationMessages*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<SwapChainBase>> CreateSwapChainImpl(Surface*,
                                                          SwapChainBase*,
                                                          const WGPUSwapChainDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override {
        return Ref<TextureBase>(AcquireRef(new TestTexture(this, descriptor)));
    }
    ResultOrError<Ref<TextureViewBase>> CreateTextureViewImpl(
        TextureBase*,
        const WGPUTextureViewDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<ComputePipelineBase>> CreateUninitializedComputePipelineImpl(
        const WGPUComputePipelineDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    ResultOrError<Ref<RenderPipelineBase>> CreateUninitializedRenderPipelineImpl(
        const WGPURenderPipelineDescriptor*) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    MaybeError TickImpl() override { return {}; }
    // The shared teardown detaches the listed images, and this device has no native objects to
    // release after it.
    void DestroyImpl() override { Device::DestroyImpl(); }
    MaybeError CopyFromStagingToBufferImpl(BufferBase*,
                                           uint64_t,
                                           BufferBase*,
                                           uint64_t,
                                           uint64_t) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    MaybeError CopyFromStagingToTextureImpl(const BufferBase*,
                                            const WGPUTextureDataLayout&,
                                            const TextureCopy&,
                                            const WGPUExtent3D&) override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
};

// Declares its abilities instead of asking an adapter for them: external images and each feature
// level are supported, and no toggle or feature check objects. That leaves the device code as the
// part that decides whether a test passes.
class TestPhysicalDevice final : public PhysicalDevice {
  public:
    using PhysicalDevice::PhysicalDevice;
    bool SupportsExternalImages() const override { return true; }
    bool SupportsFeatureLevel(FeatureLevel) const override { return true; }
    void SetupBackendAdapterToggles(TogglesState*) const override {}
    void SetupBackendDeviceToggles(TogglesState*) const override {}

  private:
    ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase* adapter,
                                                    const WGPUDeviceDescriptor* descriptor,
                                                    const TogglesState& toggles) override {
        // The queue needs the device's pointer, so the device is constructed first and given its
        // queue through Initialize. If that fails, VORN_TRY returns and the Ref drops the
        // half-started device.
        Ref<TestDevice> device = AcquireRef(new TestDevice(adapter, descriptor, toggles));
        VORN_TRY(
            device->Initialize(AcquireRef(new TestQueue(device.Get(), &descriptor->defaultQueue))));
        return Ref<DeviceBase>(std::move(device));
    }
    void InitializeSupportedFeaturesImpl() override {
        // This makes the feature available, but a device has it only when its descriptor requires
        // it. WithoutTheSharedFenceFeatureAccessFailsBeforeTheKeyedMutex relies on that
        // difference.
        EnableFeature(Feature::SharedFenceDXGISharedHandle);
    }
    MaybeError InitializeSupportedLimitsImpl(CombinedLimits* limits) override {
        GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
        return {};
    }
    MaybeError ValidateFeatureSupportedWithTogglesImpl(Feature,
                                                       const TogglesState&) const override {
        return {};
    }
};

using TestD3DBackend = TestBackend<TestPhysicalDevice>;

// Gives each test an instance, a backend with one adapter, and a device with the DXGI shared fence
// feature enabled. The objects depend on one another in that order, and TearDown lets go of them
// in reverse.
class DeviceD3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The function table has to be loaded before the backend takes it over by move.
        auto functions = std::make_unique<PlatformFunctions>();
        ASSERT_TRUE(functions->LoadFunctions().IsSuccess());
        backend_ = std::make_unique<TestD3DBackend>(
            reinterpret_cast<InstanceBase*>(instance_.GetHandle()));
        ASSERT_TRUE(backend_->Initialize(std::move(functions)).IsSuccess());
        std::vector<Ref<PhysicalDeviceBase>> found = backend_->DiscoverPhysicalDevices({});
        // The adapter below is built from found[0], so the test stops here unless there is exactly
        // one physical device.
        ASSERT_EQ(found.size(), 1u);
        // The shared-fence feature is one of the unsafe APIs.
        TogglesState toggles(ToggleStage::Adapter);
        toggles.ForceSet(Toggle::AllowUnsafeAPIs, true);
        adapter_ = AcquireRef(
            new AdapterBase(found[0], FeatureLevel::Core, toggles, WGPUPowerPreference_Undefined));
        WGPUFeatureName feature = WGPUFeatureName_SharedFenceDXGISharedHandle;
        WGPUDeviceDescriptor descriptor = {};
        descriptor.requiredFeatureCount = 1;
        descriptor.requiredFeatures = &feature;
        // The application's path, so that the last release destroys the device.
        external_device_ = adapter_->APICreateDevice(&descriptor);
        ASSERT_NE(external_device_, nullptr);
        // This adds a second reference beside the application's. Tests can use device_ freely, and
        // the device lives until both are released.
        device_ = external_device_;
    }
    void TearDown() override {
        // The fixture's reference goes first, so that the APIRelease below gives up the last one
        // and destroys the device while its adapter and backend still exist.
        device_ = nullptr;
        // Still null if an assertion ended SetUp early, because googletest runs TearDown in that
        // case too.
        if (external_device_ != nullptr) {
            external_device_->APIRelease();
        }
        adapter_ = nullptr;
        // The device reaches its factory and functions through the physical device's backend
        // pointer, so the backend goes after the device and the adapter.
        backend_.reset();
    }

    // The cast holds because TestPhysicalDevice creates no other kind of device.
    TestDevice* GetDevice() { return static_cast<TestDevice*>(device_.Get()); }
    WGPUDevice GetHandle() { return reinterpret_cast<WGPUDevice>(device_.Get()); }

    // Passes the object's pointer in the place of a shared handle, and TestDevice turns it back.
    // The image releases its references into that object when it is destroyed, so a test has to
    // declare the resource before the image.
    std::unique_ptr<ExternalImageDXGI> Import(IUnknown* resource) {
        SharedHandleImageDescriptor descriptor;
        descriptor.sharedHandle = resource;
        return ExternalImageDXGI::Create(GetHandle(), &descriptor);
    }

    // Members are destroyed in reverse order of declaration, so the runtime stays up until the
    // instance and everything made from it are gone.
    standin::CheckedRuntime runtime_;
    Instance instance_;
    std::unique_ptr<TestD3DBackend> backend_;
    Ref<AdapterBase> adapter_;
    // Holds the application's reference as a raw pointer, which has to be given back with
    // APIRelease and not through a Ref.
    DeviceBase* external_device_ = nullptr;
    Ref<DeviceBase> device_;
};

// Equal pointers show that the getters return the backend's own objects, not copies. The fence
// handle is null because TestDevice does not call SetFenceHandle.
TEST_F(DeviceD3DTest, TheDeviceReachesTheBackendsObjectsAndSurfaceUsages) {
    EXPECT_EQ(GetDevice()->GetFunctions(), backend_->GetFunctions());
    EXPECT_EQ(GetDevice()->GetFactory(), backend_->GetFactory());
    EXPECT_EQ(GetDevice()->GetDxcCompiler(), backend_->GetDxcCompiler());
    EXPECT_EQ(GetDevice()->GetFenceHandle(), nullptr);
}

// Two overlapping accesses share one acquisition. The first begin acquires the mutex and the
// second leaves the count at 1; the first end releases nothing, and the second end brings the
// releases to 1.
TEST_F(DeviceD3DTest, KeyedMutexIsHeldFromTheFirstBeginToTheLastEnd) {
    KeyedMutexResource resource;
    std::unique_ptr<ExternalImageDXGI> image = Import(&resource);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsValid());

    ExternalImageBeginAccessDesc access;
    access.usage = WGPUTextureUsage_TextureBinding;
    access.isInitialized = true;
    // Null handles will do, since the test device refuses just kUnopenableFence and makes a fence
    // from the value alone. Two entries here have to give last_wait_fences the value 2.
    access.waitFences = {{nullptr, 3}, {nullptr, 4}};
    WGPUTexture first = image->BeginAccess(&access);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDevice()->last_wait_fences, 2u);
    WGPUTexture second = image->BeginAccess(&access);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(resource.acquired, 1);

    ExternalImageFenceDesc signal;
    image->EndAccess(first, &signal);
    // The value comes from TestTexture::EndAccess, which shows that the texture's serial is passed
    // on to the application.
    EXPECT_EQ(signal.fenceValue, 42u);
    EXPECT_EQ(signal.fenceHandle, GetDevice()->GetFenceHandle());
    EXPECT_EQ(resource.released, 0);
    image->EndAccess(second, &signal);
    EXPECT_EQ(resource.released, 1);
    // BeginAccess returned each texture with a reference for the caller. AcquireRef adopts that
    // reference without adding one, and the temporary releases it at the end of the statement.
    AcquireRef(reinterpret_cast<TextureBase*>(first));
    AcquireRef(reinterpret_cast<TextureBase*>(second));

    image.reset();
    // Both the resource and the keyed mutex reference were returned, leaving the test's own.
    EXPECT_EQ(resource.references, 1u);
}

// Each case is valid up to the step it is meant to fail: the usage, then opening the wait fence,
// then the keyed mutex. The logged text tells which step refused, as BeginAccess returns null for
// all three.
TEST_F(DeviceD3DTest, BeginAccessFailuresAreLogged) {
    struct Case {
        WGPUTextureUsageFlags usage;
        HANDLE fence;
        HRESULT acquire;
        const char* log;
    };
    const Case cases[] = {
        {WGPUTextureUsage_CopySrc, nullptr, S_OK, "Texture usage is not valid for external image"},
        {WGPUTextureUsage_TextureBinding, kUnopenableFence, S_OK,
         "Unable to create D3D11 fence for external image"},
        {WGPUTextureUsage_TextureBinding, nullptr, E_FAIL,
         "Failed to acquire keyed mutex for external image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        KeyedMutexResource resource;
        // The import does not acquire the mutex, so even the case with E_FAIL gets its image and
        // fails later, in BeginAccess.
        resource.acquire_result = c.acquire;
        std::unique_ptr<ExternalImageDXGI> image = Import(&resource);
        ASSERT_NE(image, nullptr);
        ExternalImageBeginAccessDesc access;
        access.usage = c.usage;
        access.isInitialized = true;
        // Each case waits for one fence. A null handle opens on the test device, so the fence step
        // fails just for kUnopenableFence.
        access.waitFences = {{c.fence, 1}};
        // Capturing starts after the import, so the text holds what BeginAccess logged and nothing
        // from creation.
        testing::internal::CaptureStderr();
        EXPECT_EQ(image->BeginAccess(&access), nullptr);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.log));
    }
}

TEST_F(DeviceD3DTest, MultiPlanarImagesMustBeInitialized) {
    // Has to come before Import, which copies the format into the descriptor the image keeps.
    GetDevice()->image_format = WGPUTextureFormat_R8BG8Biplanar420Unorm;
    KeyedMutexResource resource;
    std::unique_ptr<ExternalImageDXGI> image = Import(&resource);
    ASSERT_NE(image, nullptr);
    ExternalImageBeginAccessDesc access;
    access.usage = WGPUTextureUsage_TextureBinding;
    access.isInitialized = false;
    std::vector<std::string> errors;
    // This refusal is reported as a device error and not through the log, so the test collects
    // messages with the uncaptured error callback.
    device_->APISetUncapturedErrorCallback(
        [](WGPUErrorType, const char* message, void* userdata) {
            static_cast<std::vector<std::string>*>(userdata)->push_back(message);
        },
        &errors);
    EXPECT_EQ(image->BeginAccess(&access), nullptr);
    // Error callbacks are delivered through the task manager, so the queue is flushed before the
    // messages are counted.
    device_->GetCallbackTaskManager()->Flush();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0],
                HasSubstr("External textures with multiplanar formats must be initialized."));
    // The refusal comes before the keyed mutex and counts no access.
    EXPECT_EQ(resource.acquired, 0);
}

// Follows images whose device is destroyed first. They have to report themselves invalid, refuse
// accesses, leave the caller's data alone and still return their last references when they go.
TEST_F(DeviceD3DTest, ImagesOutliveTheirDeviceDetached) {
    KeyedMutexResource first_resource;
    KeyedMutexResource second_resource;
    std::unique_ptr<ExternalImageDXGI> first = Import(&first_resource);
    std::unique_ptr<ExternalImageDXGI> second = Import(&second_resource);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Destruction detaches both listed images although the test still owns them. Two are used so
    // that the loop over the device's list has to go past its first entry.
    device_->Destroy();
    EXPECT_FALSE(first->IsValid());
    EXPECT_FALSE(second->IsValid());
    // Detaching dropped the resource; the keyed mutex goes with the image.
    EXPECT_EQ(first_resource.references, 2u);
    ExternalImageBeginAccessDesc access;
    access.usage = WGPUTextureUsage_TextureBinding;
    testing::internal::CaptureStderr();
    EXPECT_EQ(first->BeginAccess(&access), nullptr);
    // The values are markers: EndAccess on a detached image must not write to the descriptor, so 9
    // has to be there afterwards.
    ExternalImageFenceDesc signal = {reinterpret_cast<HANDLE>(uintptr_t{1}), 9};
    second->EndAccess(nullptr, &signal);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Cannot use external image after device destruction"));
    EXPECT_EQ(signal.fenceValue, 9u);

    // A moved-from handle holds nothing.
    {
        // The move takes the implementation out of first, which leaves it null. The image is then
        // destroyed with moved at the end of this block.
        ExternalImageDXGI moved(std::move(*first));
        EXPECT_FALSE(first->IsValid());
        EXPECT_EQ(first->BeginAccess(&access), nullptr);
    }
    // The count was 2 after the detachment, and the keyed mutex reference that went with moved
    // brings it down to 1.
    EXPECT_EQ(first_resource.references, 1u);
}

// Each case differs from a valid image in one property, so the expected message can come from one
// rule alone. The last part shows how a refusal inside the device's hook reaches the application,
// as null and a logged line.
TEST_F(DeviceD3DTest, OnlyWrappableDescriptorsAreImported) {
    struct Case {
        WGPUTextureDimension dimension;
        uint32_t mips;
        uint32_t layers;
        uint32_t samples;
        const char* message;
    };
    const Case cases[] = {
        {WGPUTextureDimension_3D, 1, 1, 1,
         "Texture dimension (TextureDimension::e3D) is not "
         "TextureDimension::e2D."},
        {WGPUTextureDimension_2D, 2, 1, 1, "Mip level count (2) is not 1."},
        {WGPUTextureDimension_2D, 1, 6, 1, "Array layer count (6) is not 1."},
        {WGPUTextureDimension_2D, 1, 1, 4, "Sample count (4) is not 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh descriptor per case keeps the change made for one case out of the next.
        WGPUTextureDescriptor descriptor = ImageDescriptor();
        descriptor.dimension = c.dimension;
        descriptor.mipLevelCount = c.mips;
        descriptor.size.depthOrArrayLayers = c.layers;
        descriptor.sampleCount = c.samples;
        MaybeError result = ValidateTextureDescriptorCanBeWrapped(&descriptor);
        ASSERT_TRUE(result.IsError());
        EXPECT_EQ(result.TakeError()->GetMessage(), c.message);
    }
    testing::internal::CaptureStderr();
    // The test device's hook accepts shared handles alone and answers this type with a validation
    // error. The error's own text goes to the device, while the log gets the general message from
    // Create.
    TextureImageDescriptor wrong_kind;
    EXPECT_EQ(ExternalImageDXGI::Create(GetHandle(), &wrong_kind), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Failed to create DXGI external image"));
}

// A fence whose handle is one end of a pipe, so that the test can see it closed.
class TestSharedFence final : public SharedFence {
  public:
    TestSharedFence(DeviceBase* device, HANDLE handle) : SharedFence(device, "fence", handle) {}
};

// Reports a Vulkan semaphore type when asked for its export info, which gives the shared texture
// memory a fence that Direct3D cannot wait for.
class OtherFence final : public SharedFenceBase {
  public:
    explicit OtherFence(DeviceBase* device) : SharedFenceBase(device, "other") {}

  private:
    MaybeError ExportInfoImpl(WGPUSharedFenceExportInfo* info) const override {
        info->type = WGPUSharedFenceType_VkSemaphoreOpaqueFD;
        return {};
    }
};

// Makes the two access hooks public, so that tests can call them directly and see the checks and
// the keyed mutex handling of SharedTextureMemory by themselves.
class TestSharedTextureMemory final : public SharedTextureMemory {
  public:
    TestSharedTextureMemory(DeviceBase* device, IUnknown* resource)
        : SharedTextureMemory(device, "memory", Properties{}, resource) {
        Initialize();
    }
    using SharedTextureMemory::BeginAccessImpl;
    using SharedTextureMemory::EndAccessImpl;

  private:
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override {
        return Ref<TextureBase>(AcquireRef(new TestTexture(GetDevice(), descriptor)));
    }
    ResultOrError<Ref<SharedFence>> CreateSharedFence(
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) override {
        // The fence exported at the end of an access has to be the device's own, so the descriptor
        // must carry the device's fence handle.
        EXPECT_EQ(descriptor->handle, static_cast<Device*>(GetDevice())->GetFenceHandle());
        // A shared fence closes the handle it is given, and the device closes its own fence handle
        // as well. Passing null keeps the same handle from being closed twice.
        return Ref<SharedFence>(AcquireRef(new TestSharedFence(GetDevice(), nullptr)));
    }
};

// Adding one keeps descriptor 0 from turning into a null handle: 0 becomes 1 and 5 becomes 6.
// Closing a shared handle has to take the one off again, which the test below confirms by looking
// at the descriptor.
HANDLE HandleOfDescriptor(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

// Exports one fence through an empty chain, a right one, one that is too long and one of the wrong
// type. The inner block then ends the fence's life, so that the closing of its handle can be
// observed.
TEST_F(DeviceD3DTest, SharedFencesExportTheirHandleAndCloseIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // One end is enough for watching a descriptor, so the write end is closed at once.
    close(fds[1]);
    HANDLE handle = HandleOfDescriptor(fds[0]);
    {
        Ref<SharedFenceBase> fence = AcquireRef(new TestSharedFence(device_.Get(), handle));
        WGPUSharedFenceExportInfo info = {};
        // Without a chained struct the export fills in the type and still succeeds, so a caller
        // can ask for the type first and then chain the matching struct.
        ASSERT_TRUE(fence->ExportInfo(&info).IsSuccess());
        EXPECT_EQ(info.type, WGPUSharedFenceType_DXGISharedHandle);

        WGPUSharedFenceDXGISharedHandleExportInfo dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedFenceDXGISharedHandleExportInfo;
        info.nextInChain = &dxgi.chain;
        ASSERT_TRUE(fence->ExportInfo(&info).IsSuccess());
        EXPECT_EQ(dxgi.handle, handle);

        // The copy is taken while dxgi has no successor, so linking it below makes a chain of
        // exactly two structs that ends properly.
        WGPUSharedFenceDXGISharedHandleExportInfo second = dxgi;
        dxgi.chain.next = &second.chain;
        MaybeError two = fence->ExportInfo(&info);
        ASSERT_TRUE(two.IsError());
        EXPECT_EQ(two.TakeError()->GetMessage(), "Chain can only contain a single chained struct.");

        // The second struct is unlinked again, so that the wrong type is the one thing left to
        // object to.
        dxgi.chain.next = nullptr;
        dxgi.chain.sType = WGPUSType_SharedFenceVkSemaphoreOpaqueFDExportInfo;
        MaybeError other = fence->ExportInfo(&info);
        ASSERT_TRUE(other.IsError());
        EXPECT_THAT(other.TakeError()->GetMessage(), HasSubstr("Unsupported sType ("));
        // F_GETFD gives the descriptor's flags, which are 0 for an open end made by pipe, and
        // gives -1 once the descriptor is closed. The failed exports must not have closed it.
        EXPECT_EQ(fcntl(fds[0], F_GETFD), 0);
    }
    // The fence owned the handle and closed it once.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}

TEST_F(DeviceD3DTest, SharedTextureMemoryChecksFencesAndHoldsTheKeyedMutex) {
    KeyedMutexResource resource;
    Ref<TestSharedTextureMemory> memory =
        AcquireRef(new TestSharedTextureMemory(device_.Get(), &resource));
    WGPUTextureDescriptor descriptor = ImageDescriptor();
    Ref<TextureBase> texture = AcquireRef(new TestTexture(device_.Get(), &descriptor));

    // Fences of another type are refused before the keyed mutex is touched.
    Ref<SharedFenceBase> other = AcquireRef(new OtherFence(device_.Get()));
    // The begin descriptor points at these arrays and does not copy them, so they have to outlive
    // each call that uses it.
    WGPUSharedFence fences[] = {reinterpret_cast<WGPUSharedFence>(other.Get())};
    uint64_t values[] = {1};
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    begin.fenceCount = 1;
    begin.fences = fences;
    begin.signaledValues = values;
    // A refused access must leave no trace: the count of acquisitions is still 0 afterwards, and
    // the same memory can be used for the next attempt.
    MaybeError refused = memory->BeginAccessImpl(texture.Get(), &begin);
    ASSERT_TRUE(refused.IsError());
    EXPECT_EQ(refused.TakeError()->GetMessage(),
              "Unsupported fence type SharedFenceType::VkSemaphoreOpaqueFD.");
    EXPECT_EQ(resource.acquired, 0);

    Ref<SharedFenceBase> dxgi = AcquireRef(new TestSharedFence(device_.Get(), nullptr));
    // begin.fences refers to this array, so replacing the element is enough to run the same
    // descriptor with an accepted fence.
    fences[0] = reinterpret_cast<WGPUSharedFence>(dxgi.Get());
    ASSERT_TRUE(memory->BeginAccessImpl(texture.Get(), &begin).IsSuccess());
    EXPECT_EQ(resource.acquired, 1);

    // The end of the access takes its signal value from the last use of the contents, so 17 set
    // here has to come back as signaledValue.
    memory->GetContents()->SetLastUsageSerial(17);
    auto ended = memory->EndAccessImpl(texture.Get());
    ASSERT_TRUE(ended.IsSuccess());
    FenceAndValue fence = ended.TakeValue();
    EXPECT_EQ(fence.signaledValue, 17u);
    // The exported fence is the one made by CreateSharedFence of the test memory, which also
    // checked the handle it was given.
    EXPECT_NE(fence.object, nullptr);
    EXPECT_EQ(resource.released, 1);
}

TEST_F(DeviceD3DTest, WithoutTheSharedFenceFeatureAccessFailsBeforeTheKeyedMutex) {
    // A null descriptor requires no features, so this device lacks the shared fence feature
    // although its adapter offers it.
    DeviceBase* plain = adapter_->APICreateDevice(nullptr);
    ASSERT_NE(plain, nullptr);
    {
        // The inner block makes the memory, texture and fence let go of the device before its last
        // reference is released below.
        KeyedMutexResource resource;
        Ref<TestSharedTextureMemory> memory =
            AcquireRef(new TestSharedTextureMemory(plain, &resource));
        WGPUTextureDescriptor descriptor = ImageDescriptor();
        Ref<TextureBase> texture = AcquireRef(new TestTexture(plain, &descriptor));

        Ref<SharedFenceBase> dxgi = AcquireRef(new TestSharedFence(plain, nullptr));
        WGPUSharedFence fences[] = {reinterpret_cast<WGPUSharedFence>(dxgi.Get())};
        uint64_t values[] = {1};
        WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
        begin.fenceCount = 1;
        begin.fences = fences;
        begin.signaledValues = values;
        MaybeError began = memory->BeginAccessImpl(texture.Get(), &begin);
        ASSERT_TRUE(began.IsError());
        EXPECT_EQ(began.TakeError()->GetMessage(),
                  "Required feature (FeatureName::SharedFenceDXGISharedHandle) for "
                  "SharedFenceType::DXGISharedHandle is missing.");

        // The end is tried although the begin failed, to show that it checks the feature for
        // itself. It has to stop before ReleaseSync, since the mutex was never acquired.
        auto ended = memory->EndAccessImpl(texture.Get());
        ASSERT_TRUE(ended.IsError());
        EXPECT_EQ(ended.TakeError()->GetMessage(),
                  "Required feature (FeatureName::SharedFenceDXGISharedHandle) is missing.");
        EXPECT_EQ(resource.acquired, 0);
        EXPECT_EQ(resource.released, 0);
    }
    // No Ref was taken here, so this returns the application's reference and ends the device.
    plain->APIRelease();
}

// A null resource offers no keyed mutex, and the access has no fences. Begin and end both have to
// skip the mutex and succeed, where a call through the absent interface would crash.
TEST_F(DeviceD3DTest, SharedTextureMemoryWithoutKeyedMutexMakesNoNativeCall) {
    Ref<TestSharedTextureMemory> memory =
        AcquireRef(new TestSharedTextureMemory(device_.Get(), nullptr));
    WGPUTextureDescriptor descriptor = ImageDescriptor();
    Ref<TextureBase> texture = AcquireRef(new TestTexture(device_.Get(), &descriptor));
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    EXPECT_TRUE(memory->BeginAccessImpl(texture.Get(), &begin).IsSuccess());
    EXPECT_TRUE(memory->EndAccessImpl(texture.Get()).IsSuccess());
}

// Needs no device, because the three functions are plain mappings. Mailbox gets a third buffer,
// while Fifo and Immediate work with two.
TEST(SwapChainD3DConfigurationTest, BufferCountsFlagsAndUsages) {
    EXPECT_EQ(PresentModeToBufferCount(WGPUPresentMode_Mailbox), 3u);
    EXPECT_EQ(PresentModeToBufferCount(WGPUPresentMode_Fifo), 2u);
    EXPECT_EQ(PresentModeToBufferCount(WGPUPresentMode_Immediate), 2u);
    // Immediate differs from the other modes by the bit 0x800: 0x802 against 0x2. Because of that
    // difference, ALaterSwapChainTakesOverReusesOrResizes expects a new DXGI swap chain when the
    // mode changes to Immediate.
    EXPECT_EQ(PresentModeToSwapChainFlags(WGPUPresentMode_Immediate), 0x802u);
    EXPECT_EQ(PresentModeToSwapChainFlags(WGPUPresentMode_Fifo), 0x2u);
    EXPECT_EQ(PresentModeToSwapChainFlags(WGPUPresentMode_Mailbox), 0x2u);
    EXPECT_EQ(ToDXGIUsage(WGPUTextureUsage_RenderAttachment), 0x20u);
    // Usages combine bit by bit: the attachment gives 0x20 and the texture binding adds 0x10,
    // which makes 0x30. CopySrc in the next check adds no bit to the 0x400 of the storage binding.
    EXPECT_EQ(ToDXGIUsage(WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding),
              0x30u);
    EXPECT_EQ(ToDXGIUsage(WGPUTextureUsage_StorageBinding | WGPUTextureUsage_CopySrc), 0x400u);
}

// Lets the shared swap chain code run in full and counts the calls to its hooks. The counters tell
// which path Initialize took: collected for new or resized buffers, reused for buffers taken over
// unchanged, and waited for a previous chain that had to let go first.
class TestSwapChain final : public SwapChain {
  public:
    TestSwapChain(DeviceBase* device,
                  Surface* surface,
                  const WGPUSwapChainDescriptor* descriptor,
                  IUnknown* queue)
        : SwapChain(device, surface, descriptor), queue_(queue) {}

    using SwapChain::GetBufferCount;
    using SwapChain::GetDXGISwapChain;
    using SwapChain::Initialize;
    using SwapChain::PresentDXGISwapChain;

    int collected = 0;
    int reused = 0;
    int waited = 0;

  private:
    // For Direct3D 12, DXGI creates a swap chain from the command queue and not from the device.
    IUnknown* GetD3DDeviceForCreatingSwapChain() override { return queue_; }
    void ReuseBuffers(SwapChainBase*) override { ++reused; }
    MaybeError CollectSwapChainBuffers() override {
        ++collected;
        return {};
    }
    // DXGI can resize only when no buffer of the swap chain is still referenced. Detaching runs
    // DetachFromSurfaceImpl, which gives up this object's hold on the DXGI swap chain, and there
    // is no GPU work to wait for.
    MaybeError DetachAndWaitForDeallocation() override {
        ++waited;
        DetachFromSurface();
        return {};
    }
    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override {
        return VORN_INTERNAL_ERROR("Not in this test.");
    }
    MaybeError PresentImpl() override { return PresentDXGISwapChain(); }
    void DetachFromSurfaceImpl() override { ReleaseDXGISwapChain(); }

    // Not owned. The fixture's queue_ keeps it alive, and TearDown drops the chains before that
    // member is destroyed.
    IUnknown* queue_;
};

// Adds what a swap chain needs beyond the device: a Direct3D 12 queue to create it from and a
// surface for a window. The chains made by a test are kept until TearDown, so raw pointers to them
// stay usable throughout the test.
class SwapChainD3DTest : public DeviceD3DTest {
  protected:
    void SetUp() override {
        DeviceD3DTest::SetUp();
        DynamicLib d3d12;
        ASSERT_TRUE(d3d12.Open("d3d12.dll"));
        // The cast is unchecked, so the pointer type has to match the entry point exactly,
        // including its calling convention.
        auto create =
            reinterpret_cast<HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**)>(
                d3d12.GetProc("D3D12CreateDevice"));
        // A null adapter asks Direct3D 12 for the default one.
        ASSERT_EQ(create(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&d3d12_device_)), S_OK);
        D3D12_COMMAND_QUEUE_DESC queue = {};
        ASSERT_EQ(d3d12_device_->CreateCommandQueue(&queue, IID_PPV_ARGS(&queue_)), S_OK);

        WGPUVornSurfaceDescriptorFromX11Window x11 = {};
        x11.chain.sType = WGPUSType_VornSurfaceDescriptorFromX11Window;
        // The display is never used: the stand-in presents nothing.
        x11.display = &x11;
        // An arbitrary but recognisable window number, which the first swap chain test expects to
        // read back from DXGI as the HWND.
        x11.window = 0x4a00007;
        WGPUSurfaceDescriptor descriptor = {};
        descriptor.nextInChain = &x11.chain;
        surface_ = AcquireRef(
            new Surface(reinterpret_cast<InstanceBase*>(instance_.GetHandle()), &descriptor));
    }
    void TearDown() override {
        // The chains use the surface, the device and the queue, so they are the first to go. The
        // base class then releases the device.
        chains_.clear();
        surface_ = nullptr;
        DeviceD3DTest::TearDown();
    }

    // Plays the surface's part when it is configured: the new chain is initialized from the
    // previous one, the previous one is detached, and the new one is marked attached. On failure
    // it returns null with the text in last_error_, and the previous chain has not been detached
    // here.
    TestSwapChain* Make(uint32_t width, WGPUPresentMode mode, TestSwapChain* previous) {
        WGPUSwapChainDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_RenderAttachment;
        descriptor.format = WGPUTextureFormat_BGRA8Unorm;
        descriptor.width = width;
        descriptor.height = 32;
        descriptor.presentMode = mode;
        Ref<TestSwapChain> chain =
            AcquireRef(new TestSwapChain(device_.Get(), surface_.Get(), &descriptor, queue_.Get()));
        // Runs while the previous chain may still hold its DXGI swap chain, which is what makes
        // taking it over possible. Detaching the previous chain first would leave nothing to take.
        MaybeError result = chain->Initialize(previous);
        if (result.IsError()) {
            last_error_ = result.TakeError()->GetMessage();
            return nullptr;
        }
        if (previous != nullptr) {
            previous->DetachFromSurface();
        }
        chain->SetIsAttached();
        // Keeps the chain alive after the local Ref ends, which makes the raw pointer returned
        // below valid.
        chains_.push_back(chain);
        return chain.Get();
    }

    ComPtr<ID3D12Device> d3d12_device_;
    ComPtr<ID3D12CommandQueue> queue_;
    Ref<Surface> surface_;
    std::vector<Ref<TestSwapChain>> chains_;
    std::string last_error_;
};

// Creates one chain, compares its DXGI description with the configuration given to Make, and
// presents three times with different results from the runtime.
TEST_F(SwapChainD3DTest, ASwapChainIsMadeForTheWindowAndPresents) {
    runtime_->GetCallLog().SetEnabled(true);
    // Calls made before this point are dropped, so the list compared at the end starts with the
    // creation of the swap chain.
    runtime_->GetCallLog().Clear();
    TestSwapChain* chain = Make(64, WGPUPresentMode_Fifo, nullptr);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->collected, 1);
    ASSERT_NE(chain->GetDXGISwapChain(), nullptr);
    DXGI_SWAP_CHAIN_DESC1 desc;
    ASSERT_EQ(chain->GetDXGISwapChain()->GetDesc1(&desc), S_OK);
    // Fifo maps to two buffers, and the call log below accordingly shows two textures created.
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(desc.BufferUsage, 0x20u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    EXPECT_EQ(desc.AlphaMode, DXGI_ALPHA_MODE_IGNORE);
    HWND window = 0;
    ASSERT_EQ(chain->GetDXGISwapChain()->GetHwnd(&window), S_OK);
    EXPECT_EQ(static_cast<uint64_t>(window), 0x4a00007u);

    ASSERT_TRUE(chain->PresentDXGISwapChain().IsSuccess());
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->present_result = static_cast<int32_t>(0x087A0001);  // occluded
    });
    // The code 0x087A0001 has its top bit clear, so as an HRESULT it is not negative and counts as
    // success. An occluded window must not be treated as an error.
    EXPECT_TRUE(chain->PresentDXGISwapChain().IsSuccess());
    runtime_->UpdateSettings([](standin::Settings* settings) {
        // Here the top bit is set, so the value is negative and Present fails. A removed device
        // has to surface as DeviceLost and not as an ordinary internal error.
        settings->present_result = static_cast<int32_t>(0x887A0005);
    });
    MaybeError lost = chain->PresentDXGISwapChain();
    ASSERT_TRUE(lost.IsError());
    std::unique_ptr<ErrorData> error = lost.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::DeviceLost);
    EXPECT_EQ(error->GetMessage(),
              "IDXGISwapChain::Present failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    // All three presents reach DXGI, including the occluded and the failing one. Their first
    // argument is the sync interval, which is 1 for Fifo.
    EXPECT_THAT(
        runtime_->GetCallLog().Take(),
        ::testing::ElementsAre("IDXGIFactory2::CreateSwapChain(64, 32, 2 buffers, 0x2)",
                               "ID3D12Device::CreateCommittedResource(texture, 64)",
                               "ID3D12Device::CreateCommittedResource(texture, 64)",
                               "IDXGISwapChain::Present(1, 0x0)", "IDXGISwapChain::Present(1, 0x0)",
                               "IDXGISwapChain::Present(1, 0x0)"));
}

// Takes one window through four configurations, each chain following the one before. The call log
// is emptied at each step, so it shows whether DXGI was left alone, asked to resize or asked for a
// new swap chain.
TEST_F(SwapChainD3DTest, ALaterSwapChainTakesOverReusesOrResizes) {
    runtime_->GetCallLog().SetEnabled(true);
    TestSwapChain* first = Make(64, WGPUPresentMode_Fifo, nullptr);
    ASSERT_NE(first, nullptr);
    // Kept for comparison: finding the same pointer in a later chain proves that the DXGI object
    // was taken over and not created again.
    IDXGISwapChain3* dxgi = first->GetDXGISwapChain();

    // The same configuration reuses the buffers without a DXGI call.
    runtime_->GetCallLog().Clear();
    TestSwapChain* same = Make(64, WGPUPresentMode_Fifo, first);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->reused, 1);
    EXPECT_EQ(same->GetDXGISwapChain(), dxgi);
    // The pointer has moved on: same holds it, and first gave it up when Make detached it.
    EXPECT_EQ(first->GetDXGISwapChain(), nullptr);
    EXPECT_TRUE(runtime_->GetCallLog().Take().empty());

    // Another size resizes the same DXGI swap chain after the previous one let go of it.
    TestSwapChain* wider = Make(128, WGPUPresentMode_Mailbox, same);
    ASSERT_NE(wider, nullptr);
    // The resize had to wait for the previous chain's buffers, unlike the reuse above, which needs
    // no buffer to be released.
    EXPECT_EQ(same->waited, 1);
    EXPECT_EQ(wider->collected, 1);
    EXPECT_EQ(wider->GetDXGISwapChain(), dxgi);
    // Mailbox raises the buffer count to 3, so three textures of the new width are created. The 87
    // is DXGI_FORMAT_B8G8R8A8_UNORM, the format Make asks for.
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ::testing::ElementsAre("IDXGISwapChain::ResizeBuffers(3, 128, 32, 87, 0x2)",
                                       "ID3D12Device::CreateCommittedResource(texture, 128)",
                                       "ID3D12Device::CreateCommittedResource(texture, 128)",
                                       "ID3D12Device::CreateCommittedResource(texture, 128)"));

    // Tearing cannot be switched by a resize: a new DXGI swap chain is made.
    TestSwapChain* immediate = Make(128, WGPUPresentMode_Immediate, wider);
    ASSERT_NE(immediate, nullptr);
    // The previous chain is waited for even though nothing is resized, because a window can have
    // just one flip-model swap chain at a time.
    EXPECT_EQ(wider->waited, 1);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ::testing::ElementsAre("IDXGIFactory2::CreateSwapChain(128, 32, 2 buffers, 0x802)",
                                       "ID3D12Device::CreateCommittedResource(texture, 128)",
                                       "ID3D12Device::CreateCommittedResource(texture, 128)"));
    ASSERT_TRUE(immediate->PresentDXGISwapChain().IsSuccess());
    // Immediate presents with a sync interval of 0, so it does not wait for the vertical blank as
    // Fifo does with 1.
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ::testing::ElementsAre("IDXGISwapChain::Present(0, 0x0)"));
}

// Both devices come from the same adapter and share the surface, so the device is the one thing
// that differs between the two chains. Initialize has to notice this before it takes anything from
// the previous chain.
TEST_F(SwapChainD3DTest, ASwapChainOfAnotherDeviceCannotBeTakenOver) {
    WGPUFeatureName feature = WGPUFeatureName_SharedFenceDXGISharedHandle;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &feature;
    DeviceBase* other_device = adapter_->APICreateDevice(&descriptor);
    ASSERT_NE(other_device, nullptr);
    // As in the fixture, this is a second reference beside the application's, which is released
    // separately at the end.
    Ref<DeviceBase> other = other_device;
    WGPUSwapChainDescriptor chain_descriptor = {};
    chain_descriptor.usage = WGPUTextureUsage_RenderAttachment;
    chain_descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    chain_descriptor.width = 64;
    chain_descriptor.height = 32;
    chain_descriptor.presentMode = WGPUPresentMode_Fifo;
    // Built by hand because Make creates chains for the fixture's device. It is not stored in
    // chains_, so the test controls when it goes.
    Ref<TestSwapChain> foreign =
        AcquireRef(new TestSwapChain(other.Get(), surface_.Get(), &chain_descriptor, queue_.Get()));
    ASSERT_TRUE(foreign->Initialize(nullptr).IsSuccess());
    // The configuration is the same as that of the foreign chain, so on a single device this
    // request would have reused the buffers.
    EXPECT_EQ(Make(64, WGPUPresentMode_Fifo, foreign.Get()), nullptr);
    EXPECT_EQ(last_error_, "D3D SwapChain cannot switch between D3D Devices");
    // The chain is released before the device it was made for, and the application's reference
    // comes last, the same order as in TearDown.
    foreign = nullptr;
    other = nullptr;
    other_device->APIRelease();
}

}  // namespace
}  // namespace vorn::native::d3d
