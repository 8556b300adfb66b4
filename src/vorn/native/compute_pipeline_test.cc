// Tests of compute pipelines through the C functions on the null backend: the programmable
// stage with its override constants, the workgroup limits that the null backend checks when it
// compiles the stage, the compatibility of the stage's bindings with explicit layouts, and
// creation sync and async.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/workgroup_zeroing_pipelines_for_testing.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

// Creates compute pipelines from small shaders and compares the errors with exact texts, because
// the wording and the order of the checks are part of what is tested. This shader has many entry
// points and each test picks one by name, so a single module serves valid and failing cases. The
// fixture builds the descriptor, creates the pipeline and returns the first line of the error,
// with an empty string for success. Tests of context lines take the full text, and the async tests
// read their errors from the callback's answer. The explicit layout tests generate a shader and a
// layout that differ in one respect.
constexpr char kShader[] = R"(
override a : f32;
override b : u32 = 1u;
@id(7) override c : i32 = 2;
override h : bool = true;
override size_x : u32 = 64u;
override half : f32 = 0.5;
var<workgroup> data : array<f32, 16>;

@compute @workgroup_size(size_x) fn main() {
  _ = h;
  data[0] = a + f32(b) + f32(c) + half;
}
@compute @workgroup_size(1) fn plain() {}
@compute @workgroup_size(257) fn too_wide() {}
@compute @workgroup_size(1, 1, 65) fn too_deep() {}
@compute @workgroup_size(16, 16, 2) fn too_many() {}
var<workgroup> big : array<vec4f, 1025>;
@compute @workgroup_size(1) fn big_storage() { big[0] = vec4f(); }
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
)";

// Receives the answer of an async creation through the `userdata` pointer. The object must
// therefore outlive the callback, which the tests ensure by flushing before it goes out of scope.
struct ComputeAnswer {
    // Counted, not just flagged, so that a test can tell a callback that has not run yet from one
    // that ran twice.
    int calls = 0;
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
    WGPUComputePipeline pipeline = nullptr;
    std::string message;
    static void On(WGPUCreatePipelineAsyncStatus status,
                   WGPUComputePipeline pipeline,
                   const char* message,
                   void* userdata) {
        auto* answer = static_cast<ComputeAnswer*>(userdata);
        ++answer->calls;
        answer->status = status;
        answer->pipeline = pipeline;
        // A null message is stored as an empty string, since assigning a null pointer to a
        // std::string is undefined.
        answer->message = message != nullptr ? message : "";
    }
};

class ComputePipelineTest : public ::testing::Test {
  protected:
    // The module is made in the body and not in an initializer, because `Module` appends to
    // `modules_`, which is declared later and would not be constructed yet.
    ComputePipelineTest() { module = Module(kShader); }
    ~ComputePipelineTest() override {
        // The modules are released in the destructor's body, while the device in `null` still
        // exists; members are destroyed only after the body.
        for (WGPUShaderModule created : modules_) {
            wgpuShaderModuleRelease(created);
        }
    }

    WGPUShaderModule Module(const std::string& code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code.c_str();
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        WGPUShaderModule created = wgpuDeviceCreateShaderModule(null.device, &descriptor);
        // Taking the error here keeps a shader that doesn't compile from being mistaken for a
        // pipeline error. The source is printed, as many shaders are put together at run time.
        EXPECT_EQ(null.TakeError(), "") << code;
        modules_.push_back(created);
        return created;
    }

    // The descriptor points into `constants` and at the entry name and copies neither. A caller
    // with constants has to keep its vector alive until the pipeline is created; a temporary `{}`
    // will do only because its count is 0.
    static WGPUComputePipelineDescriptor Descriptor(WGPUShaderModule shader,
                                                    const char* entry,
                                                    const std::vector<WGPUConstantEntry>& constants,
                                                    WGPUPipelineLayout layout = nullptr) {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.compute.module = shader;
        descriptor.compute.entryPoint = entry;
        descriptor.compute.constantCount = constants.size();
        descriptor.compute.constants = constants.data();
        return descriptor;
    }

    // The first line of the error the pipeline makes; "" when it is valid.
    std::string Error(const char* entry,
                      const std::vector<WGPUConstantEntry>& constants = {},
                      WGPUShaderModule shader = nullptr,
                      WGPUPipelineLayout layout = nullptr) {
        // A null `shader` stands for the fixture's own module, so most calls need to name just the
        // entry point.
        WGPUComputePipelineDescriptor descriptor =
            Descriptor(shader != nullptr ? shader : module, entry, constants, layout);
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
        // An invalid pipeline still gives a handle, which has to be released like a valid one.
        EXPECT_NE(pipeline, nullptr);
        wgpuComputePipelineRelease(pipeline);
        return null.TakeError();
    }

    NullDevice null;
    WGPUShaderModule module = nullptr;

  private:
    std::vector<WGPUShaderModule> modules_;
};

// The value is a double whatever type the override has; whether it fits that type is decided when
// the pipeline is created.
WGPUConstantEntry Constant(const char* key, double value) {
    WGPUConstantEntry entry = {};
    entry.key = key;
    entry.value = value;
    return entry;
}

// An override with an id is addressed by the id alone: `c` has the id 7, so "7" sets it and "c" is
// not found. A key also has to belong to an override that the chosen entry point uses, which is
// why `plain` refuses "a" although the module declares it.
TEST_F(ComputePipelineTest, ProgrammableStage) {
    // Neither value can be written as a literal. They are refused as not finite before the type of
    // the override matters.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const char* entry;
        std::vector<WGPUConstantEntry> constants;
        // The exact first line of the error; empty when the pipeline is valid.
        std::string message;
    };
    // The range is checked, not the fraction: 1.5 is accepted for a u32, while -1 is not.
    // 2147483648 is 2^31, one more than the largest i32. 3.5e38 lies above the largest f32, about
    // 3.4e38, and is printed with all the digits of the nearest double. `a` is the only override
    // without a default, so the valid cases set it and leaving it out gives the uninitialized
    // error.
    const std::vector<Case> cases = {
        {"valid", "main", {Constant("a", 1)}, ""},
        {"every override",
         "main",
         {Constant("a", -2.5), Constant("b", 4), Constant("7", -3), Constant("h", 0),
          Constant("size_x", 32), Constant("half", 0.25)},
         ""},
        {"fractional integer", "main", {Constant("a", 1), Constant("b", 1.5)}, ""},
        {"no entry point",
         "nope",
         {},
         "Entry point \"nope\" doesn't exist in the shader module [ShaderModule]."},
        {"null entry point",
         nullptr,
         {},
         "Entry point \"\" doesn't exist in the shader module [ShaderModule]."},
        {"wrong stage",
         "vs",
         {},
         "The stage (Vertex) of the entry point \"vs\" isn't the expected one (Compute)."},
        {"unknown key",
         "main",
         {Constant("a", 1), Constant("zzz", 1)},
         "Pipeline overridable constant \"zzz\" not found in [ShaderModule]."},
        {"key of another entry point",
         "plain",
         {Constant("a", 1)},
         "Pipeline overridable constant \"a\" not found in [ShaderModule]."},
        {"name of an override with an id",
         "main",
         {Constant("a", 1), Constant("c", 1)},
         "Pipeline overridable constant \"c\" not found in [ShaderModule]."},
        {"NaN",
         "main",
         {Constant("a", nan)},
         "Pipeline overridable constant \"a\" with value (nan) is not finite in [ShaderModule]"},
        {"infinity",
         "main",
         {Constant("a", -inf)},
         "Pipeline overridable constant \"a\" with value (-inf) is not finite in [ShaderModule]"},
        {"negative unsigned",
         "main",
         {Constant("a", 1), Constant("b", -1)},
         "Pipeline overridable constant \"b\" with value (-1.000000) is not representable in "
         "type (u32)"},
        {"large signed",
         "main",
         {Constant("a", 1), Constant("7", 2147483648.0)},
         "Pipeline overridable constant \"7\" with value (2147483648.000000) is not representable "
         "in type (i32)"},
        {"large float",
         "main",
         {Constant("a", 3.5e38)},
         "Pipeline overridable constant \"a\" with value "
         "(350000000000000001565567347835409530880.000000) is not representable in type (f32)"},
        {"twice",
         "main",
         {Constant("a", 1), Constant("a", 2)},
         "Pipeline overridable constants \"a\" is set more than once"},
        {"uninitialized",
         "main",
         {Constant("b", 2)},
         "There are uninitialized pipeline overridable constants, their identifiers:[a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.entry, c.constants), c.message);
    }
}

TEST_F(ComputePipelineTest, ConstantsNullWithACount) {
    WGPUComputePipelineDescriptor descriptor = Descriptor(module, "plain", {});
    // Three constants are announced with no array behind them, so the count has to be checked
    // against the pointer before an entry is read.
    descriptor.compute.constantCount = 3;
    wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(), "constants is null while constantCount (3) is not 0.");
}

TEST_F(ComputePipelineTest, UninitializedOverridesAreListedInOrder) {
    // The declaration order is z, 3, x but the message lists 3, x, z: the identifiers are sorted
    // as text, where digits come before letters. An override with an id is listed by the id.
    WGPUShaderModule several = Module(R"(
override z : f32;
@id(3) override y : u32;
override x : i32;
@compute @workgroup_size(1) fn main() { _ = z + f32(y) + f32(x); }
)");
    EXPECT_EQ(Error("main", {}, several),
              "There are uninitialized pipeline overridable constants, their identifiers:[3, x, "
              "z]");
    // A constant that is set leaves the list, and the rest keep their order.
    EXPECT_EQ(Error("main", {Constant("x", 1)}, several),
              "There are uninitialized pipeline overridable constants, their identifiers:[3, z]");
    EXPECT_EQ(Error("main", {Constant("x", 1), Constant("3", 1), Constant("z", 1)}, several), "");
}

TEST_F(ComputePipelineTest, WorkgroupLimits) {
    // One past the limit in X; the limits are separate, as the next entry point fails with 65 in
    // Z, where 64 is the most.
    EXPECT_EQ(Error("too_wide"),
              "Entry-point uses workgroup_size(257, 1, 1) that exceeds the maximum allowed (256, "
              "256, 64).");
    EXPECT_EQ(Error("too_deep"),
              "Entry-point uses workgroup_size(1, 1, 65) that exceeds the maximum allowed (256, "
              "256, 64).");
    // Every dimension is within its own limit here, and only the product 16 * 16 * 2 = 512 is too
    // large.
    EXPECT_EQ(Error("too_many"),
              "The total number of workgroup invocations (512) exceeds the maximum allowed (256).");
    // 1025 elements of 16 bytes make 16400, one element over the limit. Only variables that the
    // entry point uses count: `main` passes below although `big` is in the same module.
    EXPECT_EQ(Error("big_storage"),
              "The total use of workgroup storage (16400 bytes) is larger than the maximum allowed "
              "(16384 bytes).");
    // The override constants are substituted before the size is checked.
    EXPECT_EQ(Error("main", {Constant("a", 1), Constant("size_x", 256)}), "");
    // `a` is set as well because it has no default, and without it the uninitialized error would
    // hide the one tested here. The size 256 above meets both the limit in X and the total
    // exactly.
    EXPECT_EQ(Error("main", {Constant("a", 1), Constant("size_x", 300)}),
              "Entry-point uses workgroup_size(300, 1, 1) that exceeds the maximum allowed (256, "
              "256, 64).");
}

// Workgroup variables of many atomics, which the backends' writers zero one atomic at a time and
// count over the module of the pipeline's entry point. The null device writes no shader: the
// workgroup storage limit refuses 512 variables, and each of 512 entry points makes a pipeline.
TEST_F(ComputePipelineTest, WorkgroupZeroingShapes) {
    for (const testing_utils::ZeroingPipelineCase& test :
         testing_utils::ZeroingPipelineCases(16384, {})) {
        testing_utils::ExpectZeroingPipeline(null.device, null.recorder, test);
    }
}

// Zero values of arrays, which only the HLSL writer counts element by element: the null device
// writes no shader and makes each pipeline.
TEST_F(ComputePipelineTest, ZeroValuesMakePipelines) {
    testing_utils::ExpectZeroValuePipelines(null.device, null.recorder, /* hlsl */ false);
}

TEST_F(ComputePipelineTest, WorkgroupLimitsFollowTheDeviceLimits) {
    // A device in compatibility mode has smaller limits.
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Null;
    options.compatibilityMode = true;
    WGPUAdapter adapter = testing_utils::RequestAdapter(null.instance, &options);
    // Stops the test, as a null adapter can't be used to create the device.
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    // The device keeps a pointer to the recorder, so the recorder has to last until the device is
    // released at the end of the test.
    testing_utils::CallbackRecorder recorder;
    wgpuDeviceSetUncapturedErrorCallback(device, &testing_utils::CallbackRecorder::OnUncaptured,
                                         &recorder);
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = R"(
@compute @workgroup_size(128) fn fits() {}
@compute @workgroup_size(129) fn wide() {}
@compute @workgroup_size(8, 8, 4) fn many() {}
)";
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule shader = wgpuDeviceCreateShaderModule(device, &module_descriptor);
    // Does for this device what `Error` does for the fixture's. The tick lets pending errors reach
    // the recorder before it is read.
    auto error = [&](const char* entry) {
        WGPUComputePipelineDescriptor descriptor = Descriptor(shader, entry, {});
        wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(device, &descriptor));
        wgpuDeviceTick(device);
        std::string message;
        if (!recorder.uncaptured.empty()) {
            message = recorder.uncaptured[0].message;
            // Keeps the first line only. Without a line break, `find` gives `npos` and `substr`
            // returns the whole message.
            message = message.substr(0, message.find('\n'));
        }
        // Cleared so that the next entry point doesn't see this one's error at index 0.
        recorder.uncaptured.clear();
        return message;
    };
    // 128 * 1 * 1 meets both the limit of the dimension and the limit of the total.
    EXPECT_EQ(error("fits"), "");
    // 129 exceeds the total of 128 too, but the message is about the size: the dimensions are
    // checked before the product.
    EXPECT_EQ(error("wide"),
              "Entry-point uses workgroup_size(129, 1, 1) that exceeds the maximum allowed (128, "
              "128, 64).");
    // 8 * 8 * 4 = 256 invocations would pass on the fixture's device, where 256 are allowed; here
    // the limit is 128.
    EXPECT_EQ(error("many"),
              "The total number of workgroup invocations (256) exceeds the maximum allowed (128).");
    // Released by hand, because the fixture's destructor knows only the modules made through
    // `Module`.
    wgpuShaderModuleRelease(shader);
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
}

TEST_F(ComputePipelineTest, ErrorsNameTheStage) {
    WGPUComputePipelineDescriptor descriptor = Descriptor(module, "nope", {});
    descriptor.label = "sim";
    wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(null.device, &descriptor));
    // Takes the whole texts, where the fixture's `Error` would keep the first line and lose the
    // context that this test is about.
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The context runs from the innermost step outwards: the reason, the stage, then the call. The
    // label "sim" appears with the descriptor, while the module has no label and is printed by
    // type alone.
    EXPECT_EQ(errors[0],
              "Entry point \"nope\" doesn't exist in the shader module [ShaderModule].\n"
              " - While validating compute stage ([ShaderModule], entryPoint: nope).\n"
              " - While calling [Device].CreateComputePipeline([ComputePipelineDescriptor "
              "\"sim\"]).\n");
}

// --- Explicit layouts ----------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string declaration;  // of @group(0) @binding(0), used by the entry point
    std::string use;          // a statement that uses it
    // Its binding number is not used as given: the test sets it to 0 to match the declaration.
    WGPUBindGroupLayoutEntry entry;
    std::string message;
};

// A `min_size` of 0 states no minimum in the layout, so creating the pipeline has no size to
// compare with the shader's.
WGPUBindGroupLayoutEntry BufferEntry(WGPUBufferBindingType type, uint64_t min_size = 0) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = WGPUShaderStage_Compute;
    entry.buffer.type = type;
    entry.buffer.minBindingSize = min_size;
    return entry;
}

WGPUBindGroupLayoutEntry SamplerEntry(WGPUSamplerBindingType type) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = WGPUShaderStage_Compute;
    entry.sampler.type = type;
    return entry;
}

WGPUBindGroupLayoutEntry TextureEntry(WGPUTextureSampleType type,
                                      WGPUTextureViewDimension dimension,
                                      bool multisampled = false) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = WGPUShaderStage_Compute;
    entry.texture.sampleType = type;
    entry.texture.viewDimension = dimension;
    entry.texture.multisampled = multisampled;
    return entry;
}

WGPUBindGroupLayoutEntry StorageTextureEntry(WGPUStorageTextureAccess access,
                                             WGPUTextureFormat format,
                                             WGPUTextureViewDimension dimension) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = WGPUShaderStage_Compute;
    entry.storageTexture.access = access;
    entry.storageTexture.format = format;
    entry.storageTexture.viewDimension = dimension;
    return entry;
}

// The entry returned points at `chain`, so the caller owns the chain and has to keep it alive for
// as long as the entry is used.
WGPUBindGroupLayoutEntry ExternalEntry(WGPUShaderStageFlags visibility,
                                       WGPUExternalTextureBindingLayout* chain) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = visibility;
    chain->chain.sType = WGPUSType_ExternalTextureBindingLayout;
    entry.nextInChain = &chain->chain;
    return entry;
}

TEST_F(ComputePipelineTest, ExplicitLayoutCompatibility) {
    // The entries in the table hold pointers to these chains. Static storage keeps them valid
    // however long the table lives.
    static WGPUExternalTextureBindingLayout external_chain = {};
    static WGPUExternalTextureBindingLayout fragment_external_chain = {};
    const auto d2 = WGPUTextureViewDimension_2D;
    // Each case differs from a compatible pair in one respect, so that one check answers. Storage
    // access has to match exactly: a read-only shader is refused by a read-write layout. A mat4x4f
    // takes 4 * 16 = 64 bytes, so a minimum of 16 is too small and 64 just enough. An f32 texture
    // accepts an unfilterable layout here because `textureDimensions` uses no sampler.
    const std::vector<LayoutCase> cases = {
        {"uniform buffer", "var<uniform> u : vec4f;", "_ = u;",
         BufferEntry(WGPUBufferBindingType_Uniform), ""},
        {"buffer type", "var<uniform> u : vec4f;", "_ = u;",
         BufferEntry(WGPUBufferBindingType_Storage),
         "The buffer type in the shader (BufferBindingType::Uniform) is not compatible with the "
         "type in the layout (BufferBindingType::Storage)."},
        {"read-only storage", "var<storage, read> s : array<u32>;", "_ = s[0];",
         BufferEntry(WGPUBufferBindingType_Storage),
         "The buffer type in the shader (BufferBindingType::ReadOnlyStorage) is not compatible "
         "with the type in the layout (BufferBindingType::Storage)."},
        {"minimum size", "var<uniform> m : mat4x4f;", "_ = m;",
         BufferEntry(WGPUBufferBindingType_Uniform, 16),
         "The shader uses more bytes of the buffer (64) than the layout's minBindingSize (16)."},
        {"minimum size large enough", "var<uniform> m : mat4x4f;", "_ = m;",
         BufferEntry(WGPUBufferBindingType_Uniform, 64), ""},
        {"binding type", "var s : sampler;", "_ = s;", BufferEntry(WGPUBufferBindingType_Uniform),
         "Binding type in the shader (sampler) doesn't match the type in the layout (buffer)."},
        {"sampler type", "var s : sampler;", "_ = s;",
         SamplerEntry(WGPUSamplerBindingType_Comparison),
         "The sampler type in the shader (comparison: 0) doesn't match the type in the layout "
         "(comparison: 1)."},
        {"comparison sampler", "var s : sampler_comparison;", "_ = s;",
         SamplerEntry(WGPUSamplerBindingType_NonFiltering),
         "The sampler type in the shader (comparison: 1) doesn't match the type in the layout "
         "(comparison: 0)."},
        {"multisampled", "var t : texture_multisampled_2d<f32>;", "_ = textureDimensions(t);",
         TextureEntry(WGPUTextureSampleType_UnfilterableFloat, d2),
         "Binding multisampled flag (1) doesn't match the layout's multisampled flag (0)"},
        {"sample type", "var t : texture_2d<u32>;", "_ = textureDimensions(t);",
         TextureEntry(WGPUTextureSampleType_Float, d2),
         "The sample type in the shader is not compatible with the sample type of the layout."},
        {"float shader, unfilterable layout", "var t : texture_2d<f32>;",
         "_ = textureDimensions(t);", TextureEntry(WGPUTextureSampleType_UnfilterableFloat, d2),
         ""},
        // A depth texture reflects the depth sample type only.
        {"depth texture, unfilterable layout", "var t : texture_depth_2d;",
         "_ = textureDimensions(t);", TextureEntry(WGPUTextureSampleType_UnfilterableFloat, d2),
         "The sample type in the shader is not compatible with the sample type of the layout."},
        {"depth texture, depth layout", "var t : texture_depth_2d;", "_ = textureDimensions(t);",
         TextureEntry(WGPUTextureSampleType_Depth, d2), ""},
        {"texture dimension", "var t : texture_2d<f32>;", "_ = textureDimensions(t);",
         TextureEntry(WGPUTextureSampleType_Float, WGPUTextureViewDimension_2DArray),
         "The layout's binding dimension (TextureViewDimension::e2DArray) doesn't match the "
         "shader's binding dimension (TextureViewDimension::e2D)."},
        {"storage format", "var t : texture_storage_2d<r32float, write>;",
         "textureStore(t, vec2i(), vec4f());",
         StorageTextureEntry(WGPUStorageTextureAccess_WriteOnly, WGPUTextureFormat_RGBA8Unorm, d2),
         "The layout's binding format (TextureFormat::RGBA8Unorm) doesn't match the shader's "
         "binding format (TextureFormat::R32Float)."},
        {"storage dimension", "var t : texture_storage_2d<r32float, write>;",
         "textureStore(t, vec2i(), vec4f());",
         StorageTextureEntry(WGPUStorageTextureAccess_WriteOnly, WGPUTextureFormat_R32Float,
                             WGPUTextureViewDimension_3D),
         "The layout's binding dimension (TextureViewDimension::e3D) doesn't match the shader's "
         "binding dimension (TextureViewDimension::e2D)."},
        {"external texture in a texture layout", "var t : texture_external;",
         "_ = textureDimensions(t);", TextureEntry(WGPUTextureSampleType_Float, d2),
         "Binding type in the shader (texture_external) doesn't match the type in the layout."},
        {"texture in an external layout", "var t : texture_2d<f32>;", "_ = textureDimensions(t);",
         ExternalEntry(WGPUShaderStage_Compute, &external_chain),
         "Binding type (buffer vs. texture vs. sampler vs. external) doesn't match the type in "
         "the layout."},
        {"external texture", "var t : texture_external;", "_ = textureDimensions(t);",
         ExternalEntry(WGPUShaderStage_Compute, &external_chain), ""},
        // The external texture's visibility is checked like any binding's.
        {"external texture visibility", "var t : texture_external;", "_ = textureDimensions(t);",
         ExternalEntry(WGPUShaderStage_Fragment, &fragment_external_chain),
         "Entry point's stage (ShaderStage::Compute) is not in the binding visibility in the "
         "layout (ShaderStage::Fragment)."},
        {"visibility", "var<uniform> u : vec4f;", "_ = u;",
         [] {
             // A lambda called on the spot, so that an entry with changed visibility can be built
             // inside the initializer of a const table.
             WGPUBindGroupLayoutEntry entry = BufferEntry(WGPUBufferBindingType_Uniform);
             entry.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
             return entry;
         }(),
         "Entry point's stage (ShaderStage::Compute) is not in the binding visibility in the "
         "layout (ShaderStage::(Vertex|Fragment))."},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The declaration is placed at group 0, binding 0, where the only entry of the layout is,
        // and is used by the entry point because unused bindings are not compared with the layout.
        WGPUShaderModule shader =
            Module("@group(0) @binding(0) " + c.declaration +
                   "\n@compute @workgroup_size(1) fn main() { " + c.use + " }\n");
        // A copy, since the case is const and the binding number has to be set.
        WGPUBindGroupLayoutEntry entry = c.entry;
        entry.binding = 0;
        WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
        bgl_descriptor.entryCount = 1;
        bgl_descriptor.entries = &entry;
        WGPUBindGroupLayout bgl = wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
        // The layout has to be valid by itself, so that the error compared below can come only
        // from the match with the shader.
        ASSERT_EQ(null.TakeError(), "");
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &bgl;
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &layout_descriptor);
        EXPECT_EQ(Error("main", {}, shader, layout), c.message);
        // The pipeline has already been created and released inside `Error`, so the layouts are no
        // longer needed.
        wgpuPipelineLayoutRelease(layout);
        wgpuBindGroupLayoutRelease(bgl);
    }
}

TEST(ComputePipelineStorageAccess, ReadWriteLayoutsTakeWriteOnlyShaders) {
    const std::vector<WGPUFeatureName> features = {
        WGPUFeatureName_BrisalinExperimentalReadWriteStorageTexture};
    WGPUDeviceDescriptor device_descriptor = testing_utils::DeviceWithFeatures(features);
    // The read-write access needs an experimental feature, so this test creates its own device
    // with it and doesn't use the fixture.
    NullDevice null(&device_descriptor, testing_utils::UnsafeInstanceDescriptor());
    // `access` goes into the shader's text and `layout_access` into the layout, so the two sides
    // can be varied separately. The descriptors are filled in by hand because the fixture's
    // helpers aren't available in a plain TEST.
    auto error = [&](const char* access, WGPUStorageTextureAccess layout_access) {
        std::string code = std::string(
                               "enable brisalin_experimental_read_write_storage_texture;\n"
                               "@group(0) @binding(0) var t : texture_storage_2d<r32float, ") +
                           access +
                           ">;\n@compute @workgroup_size(1) fn main() { textureStore(t, vec2i(), "
                           "vec4f()); }\n";
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code.c_str();
        WGPUShaderModuleDescriptor module_descriptor = {};
        module_descriptor.nextInChain = &wgsl.chain;
        WGPUShaderModule shader = wgpuDeviceCreateShaderModule(null.device, &module_descriptor);
        EXPECT_EQ(null.TakeError(), "");
        WGPUBindGroupLayoutEntry entry = StorageTextureEntry(
            layout_access, WGPUTextureFormat_R32Float, WGPUTextureViewDimension_2D);
        WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
        bgl_descriptor.entryCount = 1;
        bgl_descriptor.entries = &entry;
        WGPUBindGroupLayout bgl = wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &bgl;
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &layout_descriptor);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.compute.module = shader;
        descriptor.compute.entryPoint = "main";
        wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(null.device, &descriptor));
        std::string message = null.TakeError();
        wgpuPipelineLayoutRelease(layout);
        wgpuBindGroupLayoutRelease(bgl);
        wgpuShaderModuleRelease(shader);
        return message;
    };
    // The match is not symmetric: a read-write layout also takes a shader that only writes, but a
    // write-only layout refuses one that reads as well.
    EXPECT_EQ(error("write", WGPUStorageTextureAccess_ReadWrite), "");
    EXPECT_EQ(error("read_write", WGPUStorageTextureAccess_ReadWrite), "");
    EXPECT_EQ(error("read_write", WGPUStorageTextureAccess_WriteOnly),
              "The layout's binding access (StorageTextureAccess::WriteOnly) isn't compatible with "
              "the shader's binding access (StorageTextureAccess::ReadWrite).");
}

TEST_F(ComputePipelineTest, ExplicitLayoutContexts) {
    WGPUShaderModule shader = Module(R"(
@group(0) @binding(0) var<uniform> u : vec4f;
@group(1) @binding(3) var<uniform> v : vec4f;
@compute @workgroup_size(1) fn main() { _ = u; _ = v; }
)");
    WGPUBindGroupLayoutEntry entry = BufferEntry(WGPUBufferBindingType_Uniform);
    // The layout has binding 0 alone. The shader's group 0 matches it, and its group 1 asks for
    // binding 3, so only the second group fails.
    entry.binding = 0;
    WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
    bgl_descriptor.label = "globals";
    bgl_descriptor.entryCount = 1;
    bgl_descriptor.entries = &entry;
    WGPUBindGroupLayout bgl = wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
    // The same layout serves both groups, so the message has to give the group index as well as
    // the layout's label to identify the place.
    WGPUBindGroupLayout groups[] = {bgl, bgl};
    WGPUPipelineLayoutDescriptor layout_descriptor = {};
    layout_descriptor.bindGroupLayoutCount = 2;
    layout_descriptor.bindGroupLayouts = groups;
    WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &layout_descriptor);
    WGPUComputePipelineDescriptor descriptor = Descriptor(shader, "main", {}, layout);
    wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(null.device, &descriptor));
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The whole chain is compared: the reason, the binding, the group, the stage and the call,
    // from the inside out. The two middle lines have no full stop, unlike those around them.
    EXPECT_EQ(errors[0],
              "Binding doesn't exist in [BindGroupLayout \"globals\"].\n"
              " - While validating that the entry-point's declaration for @group(1) @binding(3) "
              "matches [BindGroupLayout \"globals\"]\n"
              " - While validating the entry-point's compatibility for group 1 with "
              "[BindGroupLayout \"globals\"]\n"
              " - While validating compute stage ([ShaderModule], entryPoint: main).\n"
              " - While calling [Device].CreateComputePipeline([ComputePipelineDescriptor]).\n");

    // A group the layout lacks.
    layout_descriptor.bindGroupLayoutCount = 1;
    // With the count lowered to 1 the same array gives a layout with group 0 only, so the shader's
    // group 1 has no layout at all. That is a different error from a missing binding.
    WGPUPipelineLayout short_layout =
        wgpuDeviceCreatePipelineLayout(null.device, &layout_descriptor);
    EXPECT_EQ(Error("main", {}, shader, short_layout),
              "The entry-point uses bindings in group 1 but [PipelineLayout] doesn't have a "
              "BindGroupLayout for this index");
    wgpuPipelineLayoutRelease(short_layout);
    wgpuPipelineLayoutRelease(layout);
    wgpuBindGroupLayoutRelease(bgl);
}

TEST_F(ComputePipelineTest, FilteringSamplersNeedFilterableTextures) {
    // The level is given explicitly because a compute stage has no derivatives to choose one from.
    // Unlike `textureDimensions`, this call uses the texture and the sampler together, and it is
    // the pair that is checked.
    WGPUShaderModule shader = Module(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var<storage, read_write> out : vec4f;
@compute @workgroup_size(1) fn main() { out = textureSampleLevel(t, s, vec2f(), 0.0); }
)");
    auto make = [&](WGPUTextureSampleType sample_type, WGPUSamplerBindingType sampler_type) {
        WGPUBindGroupLayoutEntry entries[3] = {
            TextureEntry(sample_type, WGPUTextureViewDimension_2D), SamplerEntry(sampler_type),
            BufferEntry(WGPUBufferBindingType_Storage)};
        // The position in the array becomes the binding number, so the order texture, sampler,
        // buffer has to follow the shader's bindings 0, 1 and 2.
        for (uint32_t i = 0; i < 3; ++i) {
            entries[i].binding = i;
        }
        WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
        bgl_descriptor.entryCount = 3;
        bgl_descriptor.entries = entries;
        WGPUBindGroupLayout bgl = wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &bgl;
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &layout_descriptor);
        std::string error = Error("main", {}, shader, layout);
        wgpuPipelineLayoutRelease(layout);
        wgpuBindGroupLayoutRelease(bgl);
        return error;
    };
    // The plain `sampler` declaration matches both sampler types, so each layout is compatible
    // binding by binding. Only the combination of an unfilterable texture with a filtering sampler
    // is refused.
    EXPECT_EQ(make(WGPUTextureSampleType_Float, WGPUSamplerBindingType_Filtering), "");
    EXPECT_EQ(make(WGPUTextureSampleType_UnfilterableFloat, WGPUSamplerBindingType_NonFiltering),
              "");
    EXPECT_EQ(make(WGPUTextureSampleType_UnfilterableFloat, WGPUSamplerBindingType_Filtering),
              "Texture binding (group:0, binding:0) is TextureSampleType::UnfilterableFloat but "
              "used statically with a sampler (group:0, binding:1) that's "
              "SamplerBindingType::Filtering");
}

// --- Creation ------------------------------------------------------------------------------------

TEST_F(ComputePipelineTest, AsyncCreation) {
    // A named vector, because the descriptor points into it and has to stay valid until the
    // creation call below.
    const std::vector<WGPUConstantEntry> constants = {Constant("a", 1)};
    WGPUComputePipelineDescriptor descriptor = Descriptor(module, "main", constants);
    ComputeAnswer answer;
    wgpuDeviceCreateComputePipelineAsync(null.device, &descriptor, &ComputeAnswer::On, &answer);
    // The callback doesn't run inside the creation call, even though the work could be finished by
    // then; the flush delivers it.
    EXPECT_EQ(answer.calls, 0);
    null.Flush();
    ASSERT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    EXPECT_EQ(answer.message, "");
    ASSERT_NE(answer.pipeline, nullptr);
    const auto* base = reinterpret_cast<const ComputePipelineBase*>(answer.pipeline);
    EXPECT_FALSE(base->IsError());
    // The constant is stored under its key as the double that was passed in, before any conversion
    // to f32.
    EXPECT_EQ(base->GetStage(SingleShaderStage::Compute).constants.at("a"), 1.0);
    // The callback hands over a reference, so the receiver has to release the pipeline.
    wgpuComputePipelineRelease(answer.pipeline);
}

TEST_F(ComputePipelineTest, AsyncValidationErrors) {
    // An error of the descriptor.
    const std::vector<WGPUConstantEntry> none;
    // `main` without constants leaves `a` unset, an error that is found while the descriptor is
    // validated.
    WGPUComputePipelineDescriptor descriptor = Descriptor(module, "main", none);
    ComputeAnswer answer;
    wgpuDeviceCreateComputePipelineAsync(null.device, &descriptor, &ComputeAnswer::On, &answer);
    null.Flush();
    ASSERT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_ValidationError);
    // A failed async creation gives a null pipeline, not an error object as the sync call does, so
    // there is nothing to release.
    EXPECT_EQ(answer.pipeline, nullptr);
    EXPECT_EQ(answer.message.substr(0, answer.message.find('\n')),
              "There are uninitialized pipeline overridable constants, their identifiers:[a]");

    // An error of the backend's compilation.
    descriptor = Descriptor(module, "too_many", none);
    // A fresh answer, so that the count starts from 0 and the first result can't pass for the
    // second.
    ComputeAnswer compiled;
    wgpuDeviceCreateComputePipelineAsync(null.device, &descriptor, &ComputeAnswer::On, &compiled);
    null.Flush();
    ASSERT_EQ(compiled.calls, 1);
    EXPECT_EQ(compiled.status, WGPUCreatePipelineAsyncStatus_ValidationError);
    EXPECT_EQ(compiled.pipeline, nullptr);
    EXPECT_EQ(compiled.message.substr(0, compiled.message.find('\n')),
              "The total number of workgroup invocations (512) exceeds the maximum allowed (256).");
    // Neither reached the error callback.
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(ComputePipelineTest, SyncErrorsMakeErrorPipelines) {
    WGPUComputePipelineDescriptor descriptor = Descriptor(module, "too_many", {});
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    // The sync call returns a usable handle even when the compilation fails. The failure shows in
    // `IsError` and in the error callback.
    ASSERT_NE(pipeline, nullptr);
    EXPECT_TRUE(reinterpret_cast<const ComputePipelineBase*>(pipeline)->IsError());
    // Any text will do, as the wording is tested elsewhere. Taking the error also clears it, so
    // the next check sees only what the layout call reports.
    EXPECT_NE(null.TakeError(), "");
    // Its bind group layouts are error objects too, with an error of their own.
    WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
    EXPECT_EQ(null.TakeError(), "[Invalid ComputePipeline] is invalid.");
    // An error layout is still an object with a reference, which the caller has to release.
    wgpuBindGroupLayoutRelease(layout);
    wgpuComputePipelineRelease(pipeline);
}

TEST_F(ComputePipelineTest, ConstantsMakeDifferentPipelines) {
    const std::vector<WGPUConstantEntry> one = {Constant("a", 1)};
    const std::vector<WGPUConstantEntry> two = {Constant("a", 2)};
    WGPUComputePipelineDescriptor first_descriptor = Descriptor(module, "main", one);
    WGPUComputePipelineDescriptor second_descriptor = Descriptor(module, "main", two);
    WGPUComputePipeline first = wgpuDeviceCreateComputePipeline(null.device, &first_descriptor);
    // Created while `first` is still held. The pipeline leaves the cache when it is destroyed, so
    // the match can be relied on only as long as one reference remains.
    WGPUComputePipeline again = wgpuDeviceCreateComputePipeline(null.device, &first_descriptor);
    WGPUComputePipeline second = wgpuDeviceCreateComputePipeline(null.device, &second_descriptor);
    EXPECT_EQ(null.TakeError(), "");
    // The handles are compared as pointers: equal content gives the same object, and another value
    // for `a` alone is enough to give a different one.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, second);
    wgpuComputePipelineRelease(second);
    // `again` and `first` are the same object, but each creation returned a reference, so it has
    // to be released twice.
    wgpuComputePipelineRelease(again);
    wgpuComputePipelineRelease(first);
}

}  // namespace
}  // namespace vorn::native
