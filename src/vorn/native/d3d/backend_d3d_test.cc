// Tests of the shared Direct3D connection on the stand-in: DXC's state, the factory and the
// discovery of physical devices with their identities.

#include "vorn/native/d3d/backend_d3d.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/adapter.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/d3d/test_backend_d3d.h"
#include "vorn/native/device.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// The smallest physical device a backend could make: the shared identity and nothing more.
class TestPhysicalDevice : public PhysicalDevice {
  public:
    using PhysicalDevice::PhysicalDevice;

    bool SupportsExternalImages() const override { return false; }
    // Discovery for compatibility mode would leave this device out, as it accepts Core alone; the
    // default options used in these tests ask for Core.
    bool SupportsFeatureLevel(FeatureLevel level) const override {
        return level == FeatureLevel::Core;
    }
    void SetupBackendAdapterToggles(TogglesState*) const override {}
    void SetupBackendDeviceToggles(TogglesState*) const override {}

  private:
    ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase*,
                                                    const WGPUDeviceDescriptor*,
                                                    const TogglesState&) override {
        // Device creation is not needed for discovery, so reaching it by accident shows up as an
        // error instead of a half-made device.
        return VORN_INTERNAL_ERROR("No device in this test.");
    }
    void InitializeSupportedFeaturesImpl() override {}
    MaybeError InitializeSupportedLimitsImpl(CombinedLimits* limits) override {
        // The limits are filled with defaults so that setting up the physical device can succeed
        // without querying any hardware.
        GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
        return {};
    }
    MaybeError ValidateFeatureSupportedWithTogglesImpl(Feature,
                                                       const TogglesState&) const override {
        return {};
    }
};

using TestD3DBackend = TestBackend<TestPhysicalDevice>;

class BackendD3DTest : public ::testing::Test {
  protected:
    // Converts the public handle of the instance to the internal class, which the backend's
    // constructor and the validation level setter need.
    InstanceBase* GetInstance() { return reinterpret_cast<InstanceBase*>(instance_.GetHandle()); }

    // Loads the functions and initializes a new backend with an empty map of physical devices. An
    // ASSERT macro cannot be used in a function that returns a value, so a failure is recorded and
    // null returned; callers must check for null before going on.
    std::unique_ptr<TestD3DBackend> Connect() {
        auto functions = std::make_unique<PlatformFunctions>();
        EXPECT_TRUE(functions->LoadFunctions().IsSuccess());
        auto backend = std::make_unique<TestD3DBackend>(GetInstance());
        MaybeError result = backend->Initialize(std::move(functions));
        if (result.IsError()) {
            ADD_FAILURE() << result.TakeError()->GetFormattedMessage();
            return nullptr;
        }
        return backend;
    }

    // Declared before instance_ so that it is constructed first and destroyed last, and the
    // instance lives entirely within the runtime's lifetime.
    standin::CheckedRuntime runtime_;
    Instance instance_;
};

// Runs the version check on both sides of the 1.6 minimum: each library too old in turn, both
// exactly at the minimum, and a higher major version with the minor at 0.
TEST_F(BackendD3DTest, DxcIsUsableFromVersionOneSixOfBothLibraries) {
    struct Case {
        standin::DxcVersion compiler;
        standin::DxcVersion validator;
        // The expected unavailable reason; an empty text marks a case in which DXC is usable.
        const char* reason;
    };
    const Case cases[] = {
        {{1, 7},
         {1, 5},
         "DXC version too low: dxil.dll required version 1.6, actual version 1.5, "
         "dxcompiler.dll required version 1.6, actual version 1.7"},
        {{1, 5},
         {1, 8},
         "DXC version too low: dxil.dll required version 1.6, actual version 1.8, "
         "dxcompiler.dll required version 1.6, actual version 1.5"},
        {{1, 6}, {1, 6}, ""},
        {{2, 0}, {1, 7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The versions have to be set before Connect, because Initialize queries them and keeps
        // the result.
        runtime_->UpdateSettings([&](standin::Settings* settings) {
            settings->dxc_compiler_version = c.compiler;
            settings->dxc_validator_version = c.validator;
        });
        std::unique_ptr<TestD3DBackend> backend = Connect();
        ASSERT_NE(backend, nullptr);
        bool usable = std::string(c.reason).empty();
        EXPECT_EQ(backend->IsDxcUsable(), usable);
        EXPECT_EQ(backend->GetDxcUnavailableReason(), c.reason);
        // Every version in the table is at least 1.4, so a false result comes from the rejected
        // state and not from the comparison itself.
        EXPECT_EQ(backend->IsDxcUsableAtLeast(1, 4, 1, 4), usable);
        if (usable) {
            EXPECT_EQ(backend->GetDxcVersions().compiler,
                      PackDxcVersion(c.compiler.major, c.compiler.minor));
            EXPECT_EQ(backend->GetDxcVersions().validator,
                      PackDxcVersion(c.validator.major, c.validator.minor));
            // One minor step above the actual compiler version must fail even though the validator
            // minimum of 1.0 is met. For 1.6 the request is 1.7, for 2.0 it is 2.1.
            EXPECT_FALSE(backend->IsDxcUsableAtLeast(c.compiler.major, c.compiler.minor + 1, 1, 0));
        }
        // The compiler and validator are made by the connection; the library only on demand.
        EXPECT_NE(backend->GetDxcCompiler(), nullptr);
        // Holds for the rejected versions as well: the objects are created before their versions
        // can be read, and a version that is too low does not release them.
        EXPECT_NE(backend->GetDxcValidator(), nullptr);
        EXPECT_EQ(backend->GetDxcLibrary(), nullptr);
        EXPECT_TRUE(backend->EnsureDxcLibrary().IsSuccess());
        EXPECT_NE(backend->GetDxcLibrary(), nullptr);
    }
}

TEST_F(BackendD3DTest, MissingDxcOnlyMakesItUnusable) {
    // Taking away one of the two libraries is enough, since Initialize looks at HasDxcLibraries
    // before it creates anything from DXC.
    runtime_->SetLibraryAbsent("dxil.dll", true);
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->IsDxcUsable());
    EXPECT_EQ(backend->GetDxcUnavailableReason(), "DXC binary is not available");
    // Null because the query was skipped altogether, in contrast to a version that is too low,
    // where the compiler exists.
    EXPECT_EQ(backend->GetDxcCompiler(), nullptr);
    // The factory does not depend on DXC and is created after its state has been settled.
    EXPECT_NE(backend->GetFactory(), nullptr);
}

TEST_F(BackendD3DTest, TheFactoryHasTheDebugFlagUnlessValidationIsDisabled) {
    runtime_->GetCallLog().SetEnabled(true);
    // Partial and Full expect the same flag: CreateFactory asks whether validation is enabled at
    // all, not at which level.
    const std::pair<BackendValidationLevel, const char*> cases[] = {
        {BackendValidationLevel::Disabled, "CreateDXGIFactory2(0x0)"},
        {BackendValidationLevel::Partial, "CreateDXGIFactory2(0x1)"},
        {BackendValidationLevel::Full, "CreateDXGIFactory2(0x1)"},
    };
    for (const auto& [level, call] : cases) {
        SCOPED_TRACE(call);
        // Must come before Connect, as the level is read during Initialize. The log is then
        // cleared so that the call of the previous case cannot satisfy this one.
        GetInstance()->SetBackendValidationLevel(level);
        runtime_->GetCallLog().Clear();
        std::unique_ptr<TestD3DBackend> backend = Connect();
        ASSERT_NE(backend, nullptr);
        EXPECT_THAT(runtime_->GetCallLog().Take(), Contains(call));
    }
}

TEST_F(BackendD3DTest, AFailedFactoryFailsTheConnection) {
    runtime_->UpdateSettings([](standin::Settings* settings) {
        // The cast keeps the bits of the code; with the top bit set it is a negative HRESULT,
        // which FAILED recognizes.
        settings->create_factory_result = static_cast<int32_t>(0x80004005);
    });
    auto functions = std::make_unique<PlatformFunctions>();
    ASSERT_TRUE(functions->LoadFunctions().IsSuccess());
    TestD3DBackend backend(GetInstance());
    // Initialized directly instead of through Connect, which would turn the expected error into a
    // test failure.
    MaybeError result = backend.Initialize(std::move(functions));
    ASSERT_TRUE(result.IsError());
    std::unique_ptr<ErrorData> error = result.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::Internal);
    EXPECT_EQ(error->GetMessage(), "Failed to create a DXGI factory");
    // One entry for the place where the error was made and one added by the VORN_TRY that passed
    // it on, innermost first.
    ASSERT_EQ(error->GetBacktrace().size(), 2u);
    EXPECT_STREQ(error->GetBacktrace()[0].function, "CreateFactory");
    EXPECT_STREQ(error->GetBacktrace()[1].function, "Initialize");
}

// Builds an adapter description for the runtime. The LUID must differ between adapters of one
// test, because the backend treats equal LUIDs as the same physical device.
standin::AdapterProfile Profile(const char* name, uint32_t luid, bool software) {
    standin::AdapterProfile profile;
    profile.description = name;
    profile.vendor_id = software ? 0x1414 : 0x10DE;
    profile.device_id = software ? 0x8C : 0x2204;
    profile.luid_low = luid;
    profile.software = software;
    if (software) {
        // Without a driver version the physical device is expected to report an empty version and
        // an empty description.
        profile.driver_version.reset();
    }
    return profile;
}

TEST_F(BackendD3DTest, DiscoveryListsTheAdaptersWithTheirProfiles) {
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->adapters = {Profile("Discrete GPU", 1, false), Profile("Basic Render", 2, true)};
        // Four 16-bit parts, highest first: 0x001F is 31, 0x0000 is 0, 0x0065 is 101 and 0x083A is
        // 2106, which gives the 31.0.101.2106 expected below.
        settings->adapters[0].driver_version = 0x001F00000065083Aull;
    });
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    std::vector<Ref<PhysicalDeviceBase>> found = backend->DiscoverPhysicalDevices({});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->GetName(), "Discrete GPU");
    EXPECT_EQ(found[0]->GetVendorId(), 0x10DEu);
    EXPECT_EQ(found[0]->GetDeviceId(), 0x2204u);
    EXPECT_EQ(found[0]->GetAdapterType(), WGPUAdapterType_DiscreteGPU);
    EXPECT_EQ(found[0]->GetDriverVersion().ToString(), "31.0.101.2106");
    EXPECT_EQ(found[0]->GetDriverDescription(), "D3D12 driver version 31.0.101.2106");
    EXPECT_EQ(found[1]->GetName(), "Basic Render");
    EXPECT_EQ(found[1]->GetAdapterType(), WGPUAdapterType_CPU);
    // An unknown version has no parts at all, which differs from a version made of zeros.
    EXPECT_EQ(found[1]->GetDriverVersion().Size(), 0u);
    EXPECT_EQ(found[1]->GetDriverDescription(), "");
    EXPECT_EQ(backend->GetPhysicalDeviceCountForTesting(), 2u);

    // A second discovery finds the same objects; after clearing, new ones.
    std::vector<Ref<PhysicalDeviceBase>> again = backend->DiscoverPhysicalDevices({});
    ASSERT_EQ(again.size(), 2u);
    // Compares addresses: equal names would not show that the cached object was reused.
    EXPECT_EQ(again[0].Get(), found[0].Get());
    EXPECT_EQ(again[1].Get(), found[1].Get());
    backend->ClearPhysicalDevices();
    EXPECT_EQ(backend->GetPhysicalDeviceCountForTesting(), 0u);
    std::vector<Ref<PhysicalDeviceBase>> fresh = backend->DiscoverPhysicalDevices({});
    ASSERT_EQ(fresh.size(), 2u);
    // `found` still holds the old objects, so their addresses cannot have been reused, and a
    // different pointer really means a new object.
    EXPECT_NE(fresh[0].Get(), found[0].Get());
}

TEST_F(BackendD3DTest, AFailedDriverVersionQueryLeavesTheVersionUnknown) {
    // Different failure codes must have the same effect: the adapter is still listed, just without
    // a driver version.
    for (uint32_t failure : {0x887A0004u, 0x80004005u, 0x80070057u}) {
        SCOPED_TRACE(failure);
        runtime_->UpdateSettings([&](standin::Settings* settings) {
            settings->adapters = {Profile("GPU", 1, false)};
            settings->adapters[0].driver_version.reset();
            settings->adapters[0].query_driver_version_result = static_cast<int32_t>(failure);
        });
        std::unique_ptr<TestD3DBackend> backend = Connect();
        ASSERT_NE(backend, nullptr);
        std::vector<Ref<PhysicalDeviceBase>> found = backend->DiscoverPhysicalDevices({});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->GetDriverVersion().Size(), 0u);
        EXPECT_EQ(found[0]->GetDriverDescription(), "");
    }
}

TEST_F(BackendD3DTest, ForcedFallbackFindsNothingAndEnumeratesNothing) {
    runtime_->GetCallLog().SetEnabled(true);
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    // Clears the calls made while connecting, so that the log covers the discovery alone.
    runtime_->GetCallLog().Clear();
    WGPURequestAdapterOptions options = {};
    options.forceFallbackAdapter = true;
    EXPECT_TRUE(backend->DiscoverPhysicalDevices(options).empty());
    EXPECT_THAT(runtime_->GetCallLog().Take(), Not(Contains("IDXGIFactory1::EnumAdapters1(0)")));
}

TEST_F(BackendD3DTest, ALuidInTheChainNamesOneAdapter) {
    runtime_->GetCallLog().SetEnabled(true);
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->adapters = {Profile("First", 1, false), Profile("Second", 2, false)};
    });
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    RequestAdapterOptionsLUID luid_option;
    EXPECT_EQ(luid_option.chain.sType, static_cast<WGPUSType>(1010));
    EXPECT_EQ(luid_option.chain.next, nullptr);
    // The low part comes first in a LUID, so this is LowPart 2 and HighPart 0, the value given to
    // the second profile.
    luid_option.adapterLUID = {2, 0};
    WGPURequestAdapterOptions options = {};
    options.nextInChain = &luid_option.chain;
    std::vector<Ref<PhysicalDeviceBase>> found = backend->DiscoverPhysicalDevices(options);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetName(), "Second");
    // The cached physical device is found again without asking DXGI.
    runtime_->GetCallLog().Clear();
    ASSERT_EQ(backend->DiscoverPhysicalDevices(options).size(), 1u);
    // The log has to be empty, not merely free of enumeration: the LUID path finds its key in the
    // map before it touches the factory.
    EXPECT_TRUE(runtime_->GetCallLog().Take().empty());

    // No profile has this LUID. The chained struct is changed in place, and `options` still points
    // to it.
    luid_option.adapterLUID = {3, 0};
    // The error does not reach the caller, who sees an empty list, so the log is the place where
    // it can be checked.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(backend->DiscoverPhysicalDevices(options).empty());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("EnumAdapterByLuid failed with <Unknown HRESULT> (0x887A0002)"),
              std::string::npos)
        << log;
}

TEST_F(BackendD3DTest, AnAdapterThatFailsIsSkipped) {
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->adapters = {Profile("Broken", 1, false), Profile("Working", 2, false)};
        // Fails the first step of GetOrCreatePhysicalDeviceFromIDXGIAdapter, before a LUID is
        // known. The broken adapter comes first, so finding the second shows that the loop went
        // on.
        settings->adapters[0].get_desc_result = static_cast<int32_t>(0x887A0001);
    });
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    testing::internal::CaptureStderr();
    std::vector<Ref<PhysicalDeviceBase>> found = backend->DiscoverPhysicalDevices({});
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetName(), "Working");
    EXPECT_NE(log.find("IDXGIAdapter::GetDesc failed with DXGI_ERROR_INVALID_CALL (0x887A0001)"),
              std::string::npos)
        << log;
}

TEST_F(BackendD3DTest, GetDXGIAdapterAddsOneReference) {
    std::unique_ptr<TestD3DBackend> backend = Connect();
    ASSERT_NE(backend, nullptr);
    std::vector<Ref<PhysicalDeviceBase>> found = backend->DiscoverPhysicalDevices({});
    ASSERT_EQ(found.size(), 1u);
    // A borrowed pointer that stays valid because `found` keeps the physical device alive for the
    // whole test.
    IDXGIAdapter3* held = static_cast<PhysicalDevice*>(found[0].Get())->GetDXGIAdapter();
    // Reads the reference count without changing it: AddRef raises it by one, and Release brings
    // it back and returns what remains.
    auto count = [&] {
        held->AddRef();
        return held->Release();
    };
    // Measured before the AdapterBase exists, so the later comparison also shows that creating one
    // takes no DXGI reference of its own.
    ULONG before = count();
    Ref<AdapterBase> adapter =
        AcquireRef(new AdapterBase(found[0], FeatureLevel::Core, TogglesState(ToggleStage::Adapter),
                                   WGPUPowerPreference_Undefined));
    {
        ComPtr<IDXGIAdapter> dxgi = GetDXGIAdapter(reinterpret_cast<WGPUAdapter>(adapter.Get()));
        ASSERT_NE(dxgi, nullptr);
        // The scope keeps the returned ComPtr alive for this check; when it ends, the pointer
        // gives its reference back and the count returns to `before`.
        EXPECT_EQ(count(), before + 1);
    }
    EXPECT_EQ(count(), before);
    // A null adapter handle is accepted and gives a null result.
    EXPECT_EQ(GetDXGIAdapter(nullptr), nullptr);
}

}  // namespace
}  // namespace vorn::native::d3d
