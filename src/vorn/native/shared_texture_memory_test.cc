// Tests of shared texture memory and shared fences: a test backend derives from the frontend
// bases (the null backend imports none), and the C functions drive them.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/shared_fence.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Fence with no system handle behind it. The tests care only about its identity, its label and its
// reference count, so the single hook a fence must supply just reports a type.
class TestFence final : public SharedFenceBase {
  public:
    TestFence(DeviceBase* device, const char* label) : SharedFenceBase(device, label) {}

  private:
    MaybeError ExportInfoImpl(WGPUSharedFenceExportInfo* info) const override {
        // Must differ from Undefined: SharedFences tells a working fence from an error fence by
        // this field alone.
        info->type = WGPUSharedFenceType_VkSemaphoreOpaqueFD;
        return {};
    }
};

class TestTexture final : public TextureBase {
  public:
    // The contents arrive as a counted reference and are moved on to the base, so the texture
    // holds its own share of them and does not depend on the memory object staying alive.
    TestTexture(DeviceBase* device,
                const WGPUTextureDescriptor* descriptor,
                Ref<SharedTextureMemoryContents> contents)
        : TextureBase(device, descriptor, std::move(contents)) {}
};

// A memory whose backend hooks record their calls; its end-access fence is its own, valued with
// the number of accesses ended so far.
class TestMemory final : public SharedTextureMemoryBase {
  public:
    static Ref<TestMemory> Create(DeviceBase* device, const Properties& properties) {
        // AcquireRef adopts the reference that new starts with, so the count is 1 here and the
        // returned Ref is the sole owner.
        Ref<TestMemory> memory = AcquireRef(new TestMemory(device, properties));
        // Initialize is a separate step because it belongs after the whole object is built: a
        // virtual call made inside the base constructor would not reach an override in this class.
        // Keep it before the memory is handed out.
        memory->Initialize();
        return memory;
    }

    // Counts each call of the begin hook, refused ones included. A count that stays put after a
    // failed BeginAccess shows that the frontend turned the request down before asking the
    // backend.
    int begin_calls = 0;
    // Also feeds the value of the returned fence, so an EndAccess rejected by the frontend leaves
    // both the count and the next value unchanged.
    int end_calls = 0;
    // Stays in force until a test clears it; while set, each begin that reaches the backend fails.
    bool fail_begin = false;
    // One fence serves all accesses of this memory; they differ only in the signaled value. Tests
    // compare its pointer with the last entry of the end state.
    Ref<TestFence> own_fence;

  private:
    // Private, so that Create is the way in and the Initialize call cannot be forgotten.
    TestMemory(DeviceBase* device, const Properties& properties)
        : SharedTextureMemoryBase(device, "memory", properties),
          own_fence(AcquireRef(new TestFence(device, "own"))) {}

    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override {
        // GetContents returns a plain pointer; turning it into the constructor's Ref parameter
        // gives the texture its own reference to the same contents object, which the tests check
        // by pointer.
        return Ref<TextureBase>(
            AcquireRef(new TestTexture(GetDevice(), descriptor, GetContents())));
    }
    MaybeError BeginAccessImpl(TextureBase*,
                               const WGPUSharedTextureMemoryBeginAccessDescriptor*) override {
        // Incremented before the refusal check, so a failed attempt is counted too.
        ++begin_calls;
        if (fail_begin) {
            return VORN_VALIDATION_ERROR("The backend refused the access.");
        }
        return {};
    }
    ResultOrError<FenceAndValue> EndAccessImpl(TextureBase*) override {
        ++end_calls;
        // The increment above comes first, so the first end yields 100 + 1 = 101 and the second
        // 102. The cast is required because narrowing a non-constant int to uint64_t inside braces
        // does not compile.
        return FenceAndValue{own_fence, static_cast<uint64_t>(100 + end_calls)};
    }
};

// Fixture that owns one null-backend device and wraps the C entry points. Objects held by Ref in a
// test body are destroyed before the fixture's members, so memories and fences let go of the
// device while it still exists. Textures come back as raw handles and each test releases them
// itself.
class SharedTextureMemoryTest : public ::testing::Test {
  protected:
    SharedTextureMemoryTest() : SharedTextureMemoryTest(nullptr) {}
    // Lets a derived fixture create the device from another descriptor, for example to turn on a
    // feature; the default constructor passes null.
    explicit SharedTextureMemoryTest(const WGPUDeviceDescriptor* descriptor)
        : null(descriptor, testing_utils::UnsafeInstanceDescriptor()) {}

    // C handles are the frontend object pointers under another type, so this cast, like those in
    // Handle and Base, adds no reference and the result must not be released.
    DeviceBase* device() { return reinterpret_cast<DeviceBase*>(null.device); }

    // The size is fixed at 8 by 4 with one layer, and the size checks and messages below depend on
    // those numbers. Tests vary only the format and the usage.
    Ref<TestMemory> Memory(WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm,
                           WGPUTextureUsageFlags usage = WGPUTextureUsage_TextureBinding |
                                                         WGPUTextureUsage_CopySrc) {
        SharedTextureMemoryBase::Properties properties;
        properties.usage = usage;
        properties.size = {8, 4, 1};
        properties.format = format;
        return TestMemory::Create(device(), properties);
    }
    static WGPUSharedTextureMemory Handle(const Ref<TestMemory>& memory) {
        return reinterpret_cast<WGPUSharedTextureMemory>(memory.Get());
    }
    static TextureBase* Base(WGPUTexture texture) {
        return reinterpret_cast<TextureBase*>(texture);
    }

    // The count is taken from fences alone, so values needs at least as many entries or the call
    // would read past its end. With both left empty the count is 0 and the array pointers do not
    // matter. The arrays belong to the caller and are only sure to last for this call.
    WGPUBool Begin(const Ref<TestMemory>& memory,
                   WGPUTexture texture,
                   bool initialized = true,
                   const std::vector<WGPUSharedFence>& fences = {},
                   const std::vector<uint64_t>& values = {}) {
        WGPUSharedTextureMemoryBeginAccessDescriptor descriptor = {};
        descriptor.initialized = initialized;
        descriptor.fenceCount = fences.size();
        descriptor.fences = fences.data();
        descriptor.signaledValues = values.data();
        return wgpuSharedTextureMemoryBeginAccess(Handle(memory), texture, &descriptor);
    }

    NullDevice null;
};

TEST_F(SharedTextureMemoryTest, CreateTextureWithTheDefaults) {
    Ref<TestMemory> memory = Memory();
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    // An assertion that stops the test, since the lines after it dereference the texture.
    ASSERT_EQ(null.TakeError(), "");
    const TextureBase* base = Base(texture);
    EXPECT_FALSE(base->IsError());
    EXPECT_EQ(base->GetDimension(), WGPUTextureDimension_2D);
    EXPECT_EQ(base->GetWidth(), 8u);
    EXPECT_EQ(base->GetHeight(), 4u);
    EXPECT_EQ(base->GetNumMipLevels(), 1u);
    EXPECT_EQ(base->GetSampleCount(), 1u);
    EXPECT_EQ(base->GetFormat().format, WGPUTextureFormat_RGBA8Unorm);
    EXPECT_EQ(base->GetUsage(), WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc);
    // Compares pointers: the texture must carry the memory's own contents, not an equal copy, or
    // fences added through one would be unseen through the other.
    EXPECT_EQ(base->GetSharedTextureMemoryContents(), memory->GetContents());
    // Creation alone grants nothing; a texture gains access only through BeginAccess.
    EXPECT_FALSE(base->HasAccess());
    wgpuTextureRelease(texture);
}

TEST_F(SharedTextureMemoryTest, CreateTextureValidation) {
    Ref<TestMemory> memory = Memory();
    // Starts from a descriptor the memory accepts, applies one change and returns the resulting
    // message, so each failure has a single cause. A rejected descriptor still gives a non-null
    // error texture, which has to be released like a good one.
    auto error = [&](auto change) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_TextureBinding;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {8, 4, 1};
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 1;
        change(descriptor);
        WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), &descriptor);
        EXPECT_NE(texture, nullptr);
        wgpuTextureRelease(texture);
        return null.TakeError();
    };
    // The control case: the unchanged descriptor must pass, or the failures below would prove
    // nothing.
    EXPECT_EQ(error([](WGPUTextureDescriptor&) {}), "");
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.dimension = WGPUTextureDimension_3D; }),
              "Texture dimension (TextureDimension::e3D) is not TextureDimension::e2D.");
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.mipLevelCount = 2; }),
              "Mip level count (2) is not 1.");
    // Two layers also make the size differ from the memory's 8 by 4 by 1, yet the layer message is
    // expected, so the layer check has to run before the size comparison.
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.size.depthOrArrayLayers = 2; }),
              "Array layer count (2) is not 1.");
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.sampleCount = 4; }),
              "Sample count (4) is not 1.");
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.size.width = 4; }),
              "SharedTextureMemory size ([Extent3D width:8, height:4, depthOrArrayLayers:1]) "
              "doesn't match descriptor size ([Extent3D width:4, height:4, "
              "depthOrArrayLayers:1]).");
    EXPECT_EQ(error([](WGPUTextureDescriptor& d) { d.format = WGPUTextureFormat_BGRA8Unorm; }),
              "SharedTextureMemory format (TextureFormat::RGBA8Unorm) doesn't match descriptor "
              "format (TextureFormat::BGRA8Unorm).");
    // A usage the memory lacks fails in the texture's own validation.
    const std::string usage =
        error([](WGPUTextureDescriptor& d) { d.usage = WGPUTextureUsage_RenderAttachment; });
    // Only the name of the usage is looked for, which leaves the exact wording to the texture
    // validation that produces it.
    EXPECT_NE(usage.find("RenderAttachment"), std::string::npos) << usage;

    // The contexts name the memory and the descriptor.
    WGPUTextureDescriptor descriptor = {};
    descriptor.label = "frame";
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {8, 4, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 3;
    descriptor.sampleCount = 1;
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), &descriptor);
    EXPECT_TRUE(Base(texture)->IsError());
    std::vector<std::string> errors = null.TakeErrors();
    // Stops the test before errors[0] is read from an empty list.
    ASSERT_EQ(errors.size(), 1u);
    // TakeErrors keeps the context lines that TakeError leaves out in the comparisons above, so
    // here the whole text is matched, down to the final newline.
    EXPECT_EQ(errors[0],
              "Mip level count (3) is not 1.\n"
              " - While calling [SharedTextureMemory \"memory\"].CreateTexture([TextureDescriptor "
              "\"frame\"]).\n");
    wgpuTextureRelease(texture);
}

TEST_F(SharedTextureMemoryTest, Properties) {
    Ref<TestMemory> memory = Memory();
    WGPUSharedTextureMemoryProperties properties = {};
    wgpuSharedTextureMemoryGetProperties(Handle(memory), &properties);
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_EQ(properties.usage, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc);
    EXPECT_EQ(properties.size.width, 8u);
    EXPECT_EQ(properties.size.height, 4u);
    EXPECT_EQ(properties.format, WGPUTextureFormat_RGBA8Unorm);
    // A chained output structure is rejected, and the fields are written even then.
    WGPUChainedStructOut chain = {nullptr, WGPUSType_VornAdapterPropertiesPowerPreference};
    WGPUSharedTextureMemoryProperties chained = {};
    chained.nextInChain = &chain;
    wgpuSharedTextureMemoryGetProperties(Handle(memory), &chained);
    // The structure started zeroed, so a width of 8 can only have been written by the rejected
    // call.
    EXPECT_EQ(chained.size.width, 8u);
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // Only the first line is compared exactly; the context is searched for separately, so text
    // between the two does not break the test.
    EXPECT_EQ(errors[0].substr(0, errors[0].find('\n')),
              "Unsupported sType SType::VornAdapterPropertiesPowerPreference.");
    EXPECT_NE(errors[0].find("While calling [SharedTextureMemory \"memory\"].GetProperties\n"),
              std::string::npos)
        << errors[0];
}

TEST_F(SharedTextureMemoryTest, AccessIsBracketed) {
    Ref<TestMemory> memory = Memory();
    WGPUTexture first = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    WGPUTexture second = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    EXPECT_TRUE(Begin(memory, first, false));
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_TRUE(Base(first)->HasAccess());
    // The initialized flag of the begin descriptor decides this state; it was false here, so the
    // texture counts as holding no valid contents.
    EXPECT_FALSE(Base(first)->IsSubresourceContentInitialized(Base(first)->GetAllSubresources()));
    EXPECT_EQ(memory->GetCurrentAccess(), Base(first));
    EXPECT_EQ(memory->begin_calls, 1);

    // A second access while the first holds: refused, nothing changes.
    EXPECT_FALSE(Begin(memory, second));
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Cannot begin access with [Texture] on [SharedTextureMemory \"memory\"] which is "
              "currently accessed by [Texture].\n"
              " - While calling [SharedTextureMemory \"memory\"].BeginAccess([Texture]).\n");
    EXPECT_EQ(memory->GetCurrentAccess(), Base(first));
    // Still 1: the overlapping request was refused before the backend hook ran.
    EXPECT_EQ(memory->begin_calls, 1);

    // Ending with the texture that doesn't hold access: refused.
    WGPUSharedTextureMemoryEndAccessState state = {};
    EXPECT_FALSE(wgpuSharedTextureMemoryEndAccess(Handle(memory), second, &state));
    EXPECT_EQ(null.TakeError(),
              "Cannot end access with [Texture] on [SharedTextureMemory \"memory\"] which is "
              "currently accessed by [Texture].");

    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), first, &state));
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_FALSE(Base(first)->HasAccess());
    EXPECT_EQ(memory->GetCurrentAccess(), nullptr);
    // The access began uninitialized and nothing wrote to the texture, so the flag comes back
    // false for the next user.
    EXPECT_FALSE(state.initialized);
    ASSERT_EQ(state.fenceCount, 1u);
    EXPECT_EQ(state.fences[0], reinterpret_cast<WGPUSharedFence>(memory->own_fence.Get()));
    EXPECT_EQ(state.signaledValues[0], 101u);
    // The state is passed by value, so the arrays are freed but the pointers in this local copy
    // stay behind. Nothing may read them until another successful EndAccess fills the state again.
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);

    // Ending again: nothing holds access now, and the message shows it as null.
    WGPUSharedTextureMemoryEndAccessState again = {};
    EXPECT_FALSE(wgpuSharedTextureMemoryEndAccess(Handle(memory), first, &again));
    EXPECT_EQ(null.TakeError(),
              "Cannot end access with [Texture] on [SharedTextureMemory \"memory\"] which is "
              "currently accessed by [null].");

    // The second texture may have it now, its contents initialized.
    EXPECT_TRUE(Begin(memory, second, true));
    EXPECT_TRUE(Base(second)->IsSubresourceContentInitialized(Base(second)->GetAllSubresources()));
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), second, &state));
    EXPECT_TRUE(state.initialized);
    // Two ends were refused in this test, yet the value is 102 and not 104, so only the two
    // successful ones reached the backend.
    EXPECT_EQ(state.signaledValues[0], 102u);
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    EXPECT_EQ(null.TakeError(), "");
    wgpuTextureRelease(second);
    wgpuTextureRelease(first);
}

TEST_F(SharedTextureMemoryTest, FencesOfTheBeginReachTheEnd) {
    Ref<TestMemory> memory = Memory();
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    Ref<TestFence> a = AcquireRef(new TestFence(device(), "a"));
    Ref<TestFence> b = AcquireRef(new TestFence(device(), "b"));
    const std::vector<WGPUSharedFence> fences = {reinterpret_cast<WGPUSharedFence>(a.Get()),
                                                 reinterpret_cast<WGPUSharedFence>(b.Get())};
    EXPECT_TRUE(Begin(memory, texture, true, fences, {5, 6}));
    WGPUSharedTextureMemoryEndAccessState state = {};
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), texture, &state));
    // Two fences from the begin that no submission took, plus one from the backend. The pending
    // ones come first, in the order they were given, and each keeps its value.
    ASSERT_EQ(state.fenceCount, 3u);
    EXPECT_EQ(state.fences[0], fences[0]);
    EXPECT_EQ(state.fences[1], fences[1]);
    EXPECT_EQ(state.fences[2], reinterpret_cast<WGPUSharedFence>(memory->own_fence.Get()));
    EXPECT_EQ(state.signaledValues[0], 5u);
    EXPECT_EQ(state.signaledValues[1], 6u);
    // The state holds a reference to each fence until it is freed.
    EXPECT_EQ(a->GetRefCount(), 2u);
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    EXPECT_EQ(a->GetRefCount(), 1u);

    // A submission that takes the pending fences leaves only the backend's fence.
    EXPECT_TRUE(Begin(memory, texture, true, fences, {7, 8}));
    std::vector<FenceAndValue> taken;
    // Stands in for a submission. The fences are moved out, not copied, so the pending list is
    // empty when the access ends and the outside owner is not told to wait on them again.
    memory->GetContents()->AcquirePendingFences(&taken);
    EXPECT_EQ(taken.size(), 2u);
    taken.clear();
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), texture, &state));
    ASSERT_EQ(state.fenceCount, 1u);
    EXPECT_EQ(state.fences[0], reinterpret_cast<WGPUSharedFence>(memory->own_fence.Get()));
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    EXPECT_EQ(null.TakeError(), "");
    wgpuTextureRelease(texture);
}

TEST_F(SharedTextureMemoryTest, AFailedBeginGrantsNoAccess) {
    // A BeginAccess whose checks fail returns false and leaves the memory free.
    Ref<TestMemory> memory = Memory();
    // Both memories carry the label "memory", so the expected message names the same label twice;
    // the check itself has to go by object identity.
    Ref<TestMemory> other = Memory();
    WGPUTexture foreign = wgpuSharedTextureMemoryCreateTexture(Handle(other), nullptr);
    EXPECT_FALSE(Begin(memory, foreign));
    EXPECT_EQ(null.TakeError(),
              "[Texture] created from [SharedTextureMemory \"memory\"] cannot be used with "
              "[SharedTextureMemory \"memory\"].");
    EXPECT_EQ(memory->GetCurrentAccess(), nullptr);
    EXPECT_FALSE(Base(foreign)->HasAccess());

    // A texture of no memory at all.
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {8, 4, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    // Comes straight from the device and so belongs to no memory, which is reported differently
    // from belonging to the wrong one.
    WGPUTexture plain = wgpuDeviceCreateTexture(null.device, &descriptor);
    EXPECT_FALSE(Begin(memory, plain));
    EXPECT_EQ(null.TakeError(), "[Texture] was not created from [SharedTextureMemory \"memory\"].");

    // The backend's refusal.
    WGPUTexture own = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    memory->fail_begin = true;
    // This request passes the frontend's checks and fails in the hook, the last point at which a
    // begin can be refused, and must still leave the texture without access.
    EXPECT_FALSE(Begin(memory, own));
    EXPECT_EQ(null.TakeError(), "The backend refused the access.");
    EXPECT_FALSE(Base(own)->HasAccess());
    memory->fail_begin = false;
    // The memory is still free for a correct access.
    EXPECT_TRUE(Begin(memory, own));
    EXPECT_EQ(null.TakeError(), "");
    WGPUSharedTextureMemoryEndAccessState state = {};
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), own, &state));
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);

    // Arrays promised by the count but missing are an error, never read.
    WGPUSharedTextureMemoryBeginAccessDescriptor broken = {};
    broken.initialized = true;
    // Both array pointers are still null from the zeroed descriptor while the count promises two
    // entries.
    broken.fenceCount = 2;
    EXPECT_FALSE(wgpuSharedTextureMemoryBeginAccess(Handle(memory), own, &broken));
    EXPECT_EQ(null.TakeError(), "fences or signaledValues is null while fenceCount (2) is not 0.");
    // A null fence is an invalid object.
    const std::vector<WGPUSharedFence> null_fence = {nullptr};
    // A value is supplied so that the array check passes and the null entry itself is what gets
    // rejected.
    EXPECT_FALSE(Begin(memory, own, true, null_fence, {1}));
    EXPECT_EQ(null.TakeError(), "[null] is invalid.");
    EXPECT_EQ(memory->GetCurrentAccess(), nullptr);

    wgpuTextureRelease(own);
    wgpuTextureRelease(plain);
    wgpuTextureRelease(foreign);
}

TEST_F(SharedTextureMemoryTest, TexturesOutliveTheirMemory) {
    Ref<TestMemory> memory = Memory();
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    Ref<SharedTextureMemoryContents> contents = memory->GetContents();
    // The Ref returned here is a temporary that dies with the statement. Storing it would keep the
    // memory alive and defeat the next step.
    EXPECT_EQ(contents->GetSharedTextureMemory().Get(), memory.Get());
    // Drops the last strong reference. The texture and contents both remain, so if either held the
    // memory strongly, the lookup below would still find it.
    memory = nullptr;
    EXPECT_EQ(contents->GetSharedTextureMemory(), nullptr);
    EXPECT_EQ(Base(texture)->GetSharedTextureMemoryContents(), contents.Get());
    contents->SetLastUsageSerial(ExecutionSerial(7));
    EXPECT_EQ(contents->GetLastUsageSerial(), ExecutionSerial(7));
    wgpuTextureRelease(texture);
}

TEST_F(SharedTextureMemoryTest, SharedFences) {
    Ref<TestFence> fence = AcquireRef(new TestFence(device(), "f"));
    WGPUSharedFenceExportInfo info = {};
    wgpuSharedFenceExportInfo(reinterpret_cast<WGPUSharedFence>(fence.Get()), &info);
    EXPECT_EQ(info.type, WGPUSharedFenceType_VkSemaphoreOpaqueFD);
    EXPECT_EQ(fence->GetType(), ObjectType::SharedFence);

    // Error fences, what a failed import gives, answer with an undefined type.
    WGPUSharedFenceDescriptor descriptor = {};
    descriptor.label = "imported";
    Ref<SharedFenceBase> error_fence = SharedFenceBase::MakeError(device(), &descriptor);
    WGPUSharedFence imported = reinterpret_cast<WGPUSharedFence>(error_fence.Get());
    // Set to a real type first, so that reading Undefined afterwards proves the failed export
    // wrote the field.
    info.type = WGPUSharedFenceType_VkSemaphoreOpaqueFD;
    wgpuSharedFenceExportInfo(imported, &info);
    EXPECT_EQ(info.type, WGPUSharedFenceType_Undefined);
    EXPECT_EQ(null.TakeError(), "[Invalid SharedFence \"imported\"] is invalid.");

    WGPUSharedTextureMemoryDescriptor memory_descriptor = {};
    Ref<SharedTextureMemoryBase> error_memory =
        SharedTextureMemoryBase::MakeError(device(), &memory_descriptor);
    WGPUSharedTextureMemory memory = reinterpret_cast<WGPUSharedTextureMemory>(error_memory.Get());
    EXPECT_TRUE(error_memory->IsError());
    // An error memory's textures are error textures.
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
    EXPECT_TRUE(Base(texture)->IsError());
    // Taking the error also clears it, so it does not linger into the import checks below.
    EXPECT_NE(null.TakeError(), "");
    wgpuTextureRelease(texture);

    // The null backend imports neither: an import gives an error object and loses the device.
    WGPUSharedTextureMemory from_import =
        wgpuDeviceImportSharedTextureMemory(null.device, &memory_descriptor);
    ASSERT_NE(from_import, nullptr);
    EXPECT_TRUE(reinterpret_cast<SharedTextureMemoryBase*>(from_import)->IsError());
    // Flushed before the recorder is read, so that the device loss has been delivered by then.
    null.Flush();
    EXPECT_EQ(null.recorder.lost.size(), 1u);
    // The import returned a reference that the test owns. The handle named memory above is only
    // borrowed from error_memory and must not be released this way.
    wgpuSharedTextureMemoryRelease(from_import);
}

class SharedTextureMemoryMultiPlanarTest : public SharedTextureMemoryTest {
  protected:
    // Static because it runs as an argument to the base constructor, before this object exists.
    // The locals are static too, so the returned pointer stays valid, and the feature list comes
    // first because the descriptor is built from it.
    static const WGPUDeviceDescriptor* Features() {
        static const std::vector<WGPUFeatureName> kFeatures = {
            WGPUFeatureName_VornMultiPlanarFormats};
        static const WGPUDeviceDescriptor kDescriptor = DeviceWithFeatures(kFeatures);
        return &kDescriptor;
    }
    SharedTextureMemoryMultiPlanarTest() : SharedTextureMemoryTest(Features()) {}
};

TEST_F(SharedTextureMemoryMultiPlanarTest, MultiPlanarTexturesMustBeginInitialized) {
    Ref<TestMemory> memory =
        Memory(WGPUTextureFormat_R8BG8Biplanar420Unorm, WGPUTextureUsage_TextureBinding);
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(Handle(memory), nullptr);
    ASSERT_EQ(null.TakeError(), "");
    EXPECT_FALSE(Base(texture)->IsError());
    // The texture itself is valid; only the false flag is refused, and the same texture is
    // accepted below once the flag is true.
    EXPECT_FALSE(Begin(memory, texture, false));
    EXPECT_EQ(null.TakeError(),
              "BeginAccess on [Texture] with multiplanar format "
              "(TextureFormat::R8BG8Biplanar420Unorm) must be initialized.");
    EXPECT_EQ(memory->GetCurrentAccess(), nullptr);
    EXPECT_TRUE(Begin(memory, texture, true));
    EXPECT_EQ(null.TakeError(), "");
    WGPUSharedTextureMemoryEndAccessState state = {};
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(Handle(memory), texture, &state));
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    wgpuTextureRelease(texture);
}

}  // namespace
}  // namespace vorn::native
