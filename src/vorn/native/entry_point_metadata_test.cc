// Tests of the reflection of entry points into their metadata: interfaces, limits recorded for
// pipelines, bindings and overrides.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Compiles small WGSL programs on a null device and compares the metadata reflected from their
// entry points with values worked out by hand. A test passes source to Metadata, which goes
// through Create, expects no error and returns the record of one named entry point; tests of
// failures or of several entry points call Create themselves. Create leaves its outcome in
// `error`, so that field describes the latest call and must be read before the next one. Module
// handles gather in `modules_` until TearDown, which keeps modules alive while a test still reads
// their records.
class Reflection : public ::testing::Test {
  protected:
    // The module of `code`; the error of its creation goes to `error`.
    ShaderModuleBase* Create(const char* code) {
        // The WGSL source travels in a chained struct: `sType` tells the implementation which
        // struct hangs on `nextInChain`, so both must be set before the call. The two descriptors
        // are locals and need to last just for that call.
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device().device, &descriptor);
        // The handle is stored before errors are looked at, so a module whose creation reported an
        // error is released in TearDown too.
        modules_.push_back(module);
        std::vector<std::string> errors = device().TakeErrors();
        // Keeps the first error alone and resets the field to empty on success, so an earlier
        // failure cannot leak into a later check in the same test.
        error = errors.empty() ? "" : errors[0];
        return reinterpret_cast<ShaderModuleBase*>(module);
    }
    const EntryPointMetadata& Metadata(const char* code, const char* name = "main") {
        ShaderModuleBase* module = Create(code);
        // A non-fatal expectation: after a failed compilation the function still has to return a
        // reference, which is what `kEmpty` is for. It is static so that the reference outlives
        // this call, and the default record makes later comparisons fail instead of asking the
        // module for a name it lacks.
        EXPECT_EQ(error, "");
        static const EntryPointMetadata kEmpty;
        return module->HasEntryPoint(name) ? module->GetEntryPoint(name) : kEmpty;
    }
    // Create reaches the device through this virtual method, so a derived fixture can substitute
    // another device without repeating the compilation steps.
    virtual NullDevice& device() { return null_; }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so `null_` still exists when its
        // modules are released. The vector holds raw handles and would not release them itself.
        for (WGPUShaderModule module : modules_) {
            wgpuShaderModuleRelease(module);
        }
    }

    std::string error;

  private:
    NullDevice null_;
    std::vector<WGPUShaderModule> modules_;
};

using Violations = std::vector<std::string>;

TEST_F(Reflection, VertexInterface) {
    // The body assigns the position alone, yet color, id and weight are expected below: the
    // interface follows what the entry point declares, not what it writes.
    const EntryPointMetadata& metadata = Metadata(R"(
struct Out {
  @builtin(position) position : vec4f,
  @location(0) color : vec4f,
  @location(3) @interpolate(flat) id : u32,
  @location(5) @interpolate(linear, centroid) weight : f32,
}
@vertex fn main(@location(0) p : vec3f, @location(2) i : vec2i, @location(7) u : u32,
                @builtin(vertex_index) v : u32) -> Out {
  var out : Out;
  out.position = vec4f(p, f32(i.x + i32(u + v)));
  return out;
})");
    EXPECT_EQ(metadata.stage, SingleShaderStage::Vertex);
    // One bit per location: 0, 2 and 7 give 1 + 4 + 128 = 133. The vertex_index builtin has no
    // location, so it sets a flag and no bit.
    EXPECT_EQ(metadata.usedVertexInputs.to_ulong(), (1u << 0) | (1u << 2) | (1u << 7));
    // Float is also the default of an unused slot, so this line proves little without the bit set
    // of used inputs above; Sint and Uint below differ from the default.
    EXPECT_EQ(metadata.vertexInputBaseTypes[0], VertexFormatBaseType::Float);
    EXPECT_EQ(metadata.vertexInputBaseTypes[2], VertexFormatBaseType::Sint);
    EXPECT_EQ(metadata.vertexInputBaseTypes[7], VertexFormatBaseType::Uint);
    EXPECT_TRUE(metadata.usesVertexIndex);
    EXPECT_FALSE(metadata.usesInstanceIndex);
    EXPECT_EQ(metadata.usedInterStageVariables.to_ulong(), (1u << 0) | (1u << 3) | (1u << 5));
    // Four components of color, one of id and one of weight make 6; the position builtin adds
    // none.
    EXPECT_EQ(metadata.totalInterStageShaderComponents, 6u);
    const auto& color = metadata.interStageVariables[0];
    EXPECT_EQ(color.baseType, InterStageComponentType::F32);
    EXPECT_EQ(color.componentCount, 4u);
    // Color carries no @interpolate attribute, so this is the WGSL default for floating-point
    // values.
    EXPECT_EQ(color.interpolationType, InterpolationType::Perspective);
    EXPECT_EQ(metadata.interStageVariables[3].interpolationType, InterpolationType::Flat);
    EXPECT_EQ(metadata.interStageVariables[3].baseType, InterStageComponentType::U32);
    EXPECT_EQ(metadata.interStageVariables[5].interpolationType, InterpolationType::Linear);
    EXPECT_EQ(metadata.interStageVariables[5].interpolationSampling,
              InterpolationSampling::Centroid);
    EXPECT_TRUE(metadata.infringedLimitErrors.empty());
}

TEST_F(Reflection, FragmentInterfaceCountsItsBuiltins) {
    const EntryPointMetadata& metadata = Metadata(R"(
struct Out {
  @location(0) color : vec4f,
  @location(2) id : vec2u,
  @builtin(frag_depth) depth : f32,
  @builtin(sample_mask) mask : u32,
}
@fragment fn main(@location(1) uv : vec2f, @builtin(position) p : vec4f,
                  @builtin(front_facing) front : bool, @builtin(sample_index) s : u32,
                  @builtin(sample_mask) m : u32) -> Out {
  var out : Out;
  out.color = vec4f(uv, p.x, f32(s + m));
  if (front) { out.depth = 1.0; }
  return out;
})");
    EXPECT_EQ(metadata.stage, SingleShaderStage::Fragment);
    // Two input components, and one for each of front_facing, sample_index and sample_mask; the
    // position is free.
    EXPECT_EQ(metadata.totalInterStageShaderComponents, 5u);
    // Locations 0 and 2 give 1 + 4 = 5. Location 1 stays clear because outputs may leave gaps, and
    // the depth and mask builtins are reported by the flags below.
    EXPECT_EQ(metadata.fragmentOutputsWritten.to_ulong(), (1u << 0) | (1u << 2));
    EXPECT_EQ(metadata.fragmentOutputVariables[0].baseType, TextureComponentType::Float);
    EXPECT_EQ(metadata.fragmentOutputVariables[0].componentCount, 4);
    EXPECT_EQ(metadata.fragmentOutputVariables[2].baseType, TextureComponentType::Uint);
    EXPECT_EQ(metadata.fragmentOutputVariables[2].componentCount, 2);
    EXPECT_TRUE(metadata.usesFragDepth);
    // The body never assigns the mask, and sets the depth in one branch only; declaring the
    // builtin output is enough for either flag.
    EXPECT_TRUE(metadata.usesSampleMaskOutput);
}

TEST_F(Reflection, LimitsAreRecordedNotEnforced) {
    struct Case {
        const char* name;
        const char* code;
        Violations violations;
    };
    // Each case uses the first value out of range. With 16 locations, for example, 0 to 15 are
    // valid and 16 is the smallest violation; likewise 8 for color outputs, 4 for groups and 1000
    // for bindings. In the messages `<retval>` stands for the returned value, followed by the
    // member name when that value is a struct.
    const Case cases[] = {
        {"vertex input at 16",
         "@vertex fn main(@location(16) a : vec4f) -> @builtin(position) vec4f { return a; }",
         {"Vertex input variable \"a\" has a location (16) that exceeds the maximum (16)"}},
        {"vertex output at 16",
         "struct O { @builtin(position) p : vec4f, @location(16) x : f32 }\n"
         "@vertex fn main() -> O { return O(); }",
         {"Vertex output variable \"<retval>.x\" has a location (16) that is greater than or "
          "equal to (16)."}},
        {"fragment input at 16",
         "@fragment fn main(@location(16) x : f32) -> @location(0) vec4f { return vec4f(x); }",
         {"Fragment input variable \"x\" has a location (16) that is greater than or equal to "
          "(16)."}},
        {"fragment output at 8",
         "@fragment fn main() -> @location(8) vec4f { return vec4f(); }",
         {"Fragment output variable \"<retval>\" has a location (8) that exceeds the maximum "
          "(8)."}},
        {"group 4",
         "@group(4) @binding(0) var<uniform> u : vec4f;\n"
         "@compute @workgroup_size(1) fn main() { _ = u; }",
         {"The entry-point uses a binding with a group decoration (4) that exceeds the maximum "
          "(4)."}},
        {"binding 1000",
         "@group(0) @binding(1000) var<uniform> u : vec4f;\n"
         "@compute @workgroup_size(1) fn main() { _ = u; }",
         {"Binding number (1000) exceeds the maxBindingsPerBindGroup limit (1000)."}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Metadata expects an empty error, so this line also proves that the module is created in
        // spite of the violation. The message waits in the record.
        const EntryPointMetadata& metadata = Metadata(test.code);
        EXPECT_EQ(metadata.infringedLimitErrors, test.violations);
        // Matters for the last two cases: a binding beyond a limit is reported but not stored.
        // Group 4 would have no slot in the array, and binding 1000 is left out even though its
        // group 0 is valid.
        for (const auto& group : metadata.bindings) {
            EXPECT_TRUE(group.empty());
        }
    }
}

TEST_F(Reflection, TooManyInterStageComponents) {
    // 16 four-component outputs: 64 components against the default maximum of 60. Each still
    // counts, and each is stored.
    std::string code = "struct O { @builtin(position) p : vec4f,\n";
    // Locations 0 to 15 are each within the limit, so the component total is the one thing that
    // goes over. The position builtin is not part of the 64.
    for (int i = 0; i < 16; ++i) {
        code += "  @location(" + std::to_string(i) + ") v" + std::to_string(i) + " : vec4f,\n";
    }
    code += "}\n@vertex fn main() -> O { return O(); }";
    const EntryPointMetadata& metadata = Metadata(code.c_str());
    EXPECT_EQ(metadata.totalInterStageShaderComponents, 64u);
    EXPECT_EQ(metadata.usedInterStageVariables.count(), 16u);
    EXPECT_EQ(metadata.infringedLimitErrors,
              Violations{"Total vertex output components count (64) exceeds the maximum (60)."});
}

TEST_F(Reflection, ResourceBindings) {
    const EntryPointMetadata& metadata = Metadata(R"(
struct S { a : vec4f, b : f32 }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<storage, read> ro : array<u32, 4>;
@group(0) @binding(2) var<storage, read_write> rw : vec2u;
@group(1) @binding(0) var t_float : texture_2d<f32>;
@group(1) @binding(1) var t_uint : texture_2d<u32>;
@group(1) @binding(2) var t_depth : texture_depth_2d;
@group(1) @binding(3) var t_ms : texture_multisampled_2d<i32>;
@group(1) @binding(4) var s : sampler;
@group(1) @binding(5) var c : sampler_comparison;
@group(2) @binding(0) var st : texture_storage_2d_array<r32float, write>;
@group(2) @binding(1) var ext : texture_external;
@compute @workgroup_size(1) fn main() {
  _ = u; _ = ro[0]; rw = vec2u(1u);
  _ = textureSampleLevel(t_float, s, vec2f(), 0.0);
  _ = textureLoad(t_uint, vec2i(), 0);
  _ = textureSampleCompareLevel(t_depth, c, vec2f(), 0.5);
  _ = textureLoad(t_ms, vec2i(), 0);
  textureStore(st, vec2i(), 0, vec4f());
  _ = textureDimensions(ext);
})");
    // Fatal, unlike the expectations around it: the `at` calls below throw if a binding is
    // missing.
    ASSERT_EQ(metadata.bindings[0].size(), 3u);
    const auto& uniform = metadata.bindings[0].at(0);
    EXPECT_EQ(uniform.kind, BindingInfoType::Buffer);
    EXPECT_EQ(uniform.buffer.type, WGPUBufferBindingType_Uniform);
    EXPECT_EQ(uniform.buffer.minBindingSize, 32u);  // vec4f, f32 and padding to 16
    EXPECT_EQ(metadata.bindings[0].at(1).buffer.type, WGPUBufferBindingType_ReadOnlyStorage);
    // Four u32 elements of 4 bytes each; the vec2u below takes 8 bytes in the same way.
    EXPECT_EQ(metadata.bindings[0].at(1).buffer.minBindingSize, 16u);
    EXPECT_EQ(metadata.bindings[0].at(2).buffer.type, WGPUBufferBindingType_Storage);
    EXPECT_EQ(metadata.bindings[0].at(2).buffer.minBindingSize, 8u);

    const auto& textures = metadata.bindings[1];
    // An f32 texture fits a layout of either float kind, so two bits are set, while integer and
    // depth textures get one each.
    EXPECT_EQ(textures.at(0).texture.compatibleSampleTypes,
              SampleTypeBit::Float | SampleTypeBit::UnfilterableFloat);
    EXPECT_EQ(textures.at(0).texture.viewDimension, WGPUTextureViewDimension_2D);
    EXPECT_EQ(textures.at(1).texture.compatibleSampleTypes, SampleTypeBit::Uint);
    EXPECT_EQ(textures.at(2).texture.compatibleSampleTypes, SampleTypeBit::Depth);
    EXPECT_FALSE(textures.at(2).texture.multisampled);
    EXPECT_EQ(textures.at(3).texture.compatibleSampleTypes, SampleTypeBit::Sint);
    EXPECT_TRUE(textures.at(3).texture.multisampled);
    EXPECT_EQ(textures.at(4).kind, BindingInfoType::Sampler);
    EXPECT_FALSE(textures.at(4).sampler.isComparison);
    EXPECT_TRUE(textures.at(5).sampler.isComparison);

    const auto& storage = metadata.bindings[2].at(0);
    EXPECT_EQ(storage.kind, BindingInfoType::StorageTexture);
    EXPECT_EQ(storage.storageTexture.access, WGPUStorageTextureAccess_WriteOnly);
    EXPECT_EQ(storage.storageTexture.format, WGPUTextureFormat_R32Float);
    EXPECT_EQ(storage.storageTexture.viewDimension, WGPUTextureViewDimension_2DArray);
    EXPECT_EQ(metadata.bindings[2].at(1).kind, BindingInfoType::ExternalTexture);

    // The two sampling calls pair `s` with `t_float` and `c` with `t_depth`. textureLoad,
    // textureStore and textureDimensions take no sampler and add no pair.
    ASSERT_EQ(metadata.samplerTexturePairs.size(), 2u);
    bool float_pair = false;
    // Searches for the pair instead of indexing, so the test does not depend on the order in which
    // pairs are recorded.
    for (const SamplerTextureUse& use : metadata.samplerTexturePairs) {
        float_pair |= use.samplerGroup == 1 && use.samplerBinding == 4 && use.textureGroup == 1 &&
                      use.textureBinding == 0;
    }
    EXPECT_TRUE(float_pair);
}

// The compiler refuses two variables of one binding in one entry point before reflection, whose
// own check of duplicates stays behind it. Different entry points may share a binding.
TEST_F(Reflection, DuplicateBindingsOfOneEntryPointFailTheModule) {
    Create(R"(
@group(0) @binding(3) var<uniform> a : vec4f;
@group(0) @binding(3) var<uniform> b : vec4f;
@compute @workgroup_size(1) fn main() { _ = a; _ = b; })");
    // `rfind` with position 0 can match only at the start of the string, which makes this a prefix
    // test.
    EXPECT_EQ(error.rfind("Kest WGSL reader failure: ", 0), 0u) << error;
    EXPECT_NE(error.find("@group(0), @binding(3)"), std::string::npos) << error;
    ShaderModuleBase* module = Create(R"(
@group(0) @binding(3) var<uniform> a : vec4f;
@group(0) @binding(3) var<uniform> b : vec4u;
@compute @workgroup_size(1) fn first() { _ = a; }
@compute @workgroup_size(1) fn second() { _ = b; })");
    EXPECT_EQ(error, "");
    // Each record lists what its own entry point uses: `first` sees `a` and `second` sees `b`, so
    // the shared number, even with different types, does not collide.
    EXPECT_EQ(module->GetEntryPoint("first").bindings[0].size(), 1u);
    EXPECT_EQ(module->GetEntryPoint("second").bindings[0].size(), 1u);
}

TEST_F(Reflection, BGRA8StorageNeedsItsFeature) {
    const char* code = R"(
@group(0) @binding(0) var t : texture_storage_2d<bgra8unorm, write>;
@compute @workgroup_size(1) fn main() { textureStore(t, vec2i(), vec4f()); })";
    Create(code);
    // Compares the first line alone, since context such as the entry point's name may follow it.
    // Without a newline `find` returns npos and `substr` keeps the whole text.
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "BGRA8Unorm storage textures are not supported if optional feature "
              "bgra8unorm-storage is not supported.");
    // A record that can fail is made with the module, whichever entry point reaches the texture
    // and through however many calls; the others wait for their first use.
    Create(R"(
@group(0) @binding(0) var t : texture_storage_2d<bgra8unorm, write>;
fn store() { textureStore(t, vec2i(), vec4f()); }
fn helper() { store(); }
@compute @workgroup_size(1) fn first() {}
@compute @workgroup_size(1) fn second() { helper(); })");
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "BGRA8Unorm storage textures are not supported if optional feature "
              "bgra8unorm-storage is not supported.");
    EXPECT_NE(error.find("processing entry point \"second\"."), std::string::npos) << error;
    // A named vector, because the device descriptor refers to its features by pointer and the list
    // has to exist until the device is made.
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_BGRA8UnormStorage};
    WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
    NullDevice featured(&descriptor);
    // Create works on the fixture's own device, so the module for `featured` is built by hand
    // here.
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = code;
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(featured.device, &module_descriptor);
    EXPECT_EQ(featured.TakeError(), "");
    EXPECT_EQ(reinterpret_cast<ShaderModuleBase*>(module)
                  ->GetEntryPoint("main")
                  .bindings[0]
                  .at(0)
                  .storageTexture.format,
              WGPUTextureFormat_BGRA8Unorm);
    // This module is not in `modules_`, so TearDown will not release it; it has to go before
    // `featured` is destroyed at the end of the test.
    wgpuShaderModuleRelease(module);
}

TEST_F(Reflection, OverridesByIdOrName) {
    const EntryPointMetadata& metadata = Metadata(R"(
@id(7) override a : f32;
override y : u32 = 1u;
override unused : i32;
@compute @workgroup_size(1) fn main() { _ = a; _ = y; })");
    // `unused` is declared in the module but not referenced by main, so it has no place in this
    // entry point's record.
    ASSERT_EQ(metadata.overrides.size(), 2u);
    ASSERT_EQ(metadata.overrides.count("7"), 1u);
    EXPECT_EQ(metadata.overrides.count("a"), 0u);
    EXPECT_EQ(metadata.overrides.at("7").id, 7u);
    EXPECT_EQ(metadata.overrides.at("7").type, EntryPointMetadata::Override::Type::Float32);
    EXPECT_EQ(metadata.overrides.at("y").type, EntryPointMetadata::Override::Type::Uint32);
    EXPECT_TRUE(metadata.overrides.at("y").isInitialized);
    // The two sets use the same keys as the map: `a` has no default value and appears under its id
    // "7", while `y` has one and appears under its name.
    EXPECT_EQ(metadata.uninitializedOverrides, std::set<std::string>{"7"});
    EXPECT_EQ(metadata.initializedOverrides, std::set<std::string>{"y"});
}

TEST_F(Reflection, EveryEntryPointHasItsRecord) {
    ShaderModuleBase* module = Create(R"(
@vertex fn v() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn f() -> @location(0) vec4f { return vec4f(); }
@compute @workgroup_size(4, 2) fn c(@builtin(num_workgroups) n : vec3u) { _ = n; })");
    EXPECT_EQ(error, "");
    // Names are looked up one by one below, since the table gives them in no particular order.
    EXPECT_EQ(module->GetEntryPoints().size(), 3u);
    EXPECT_EQ(module->GetEntryPoint("v").stage, SingleShaderStage::Vertex);
    EXPECT_EQ(module->GetEntryPoint("f").stage, SingleShaderStage::Fragment);
    EXPECT_EQ(module->GetEntryPoint("c").stage, SingleShaderStage::Compute);
    EXPECT_TRUE(module->GetEntryPoint("c").usesNumWorkgroups);
    EXPECT_FALSE(module->HasEntryPoint("main"));
}

}  // namespace
}  // namespace vorn::native
