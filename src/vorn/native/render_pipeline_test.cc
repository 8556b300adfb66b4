// Tests of render pipelines through the C functions on the null backend: each rule of the
// vertex, primitive, depth-stencil, multisample and fragment states and of the matching of the
// stages with its exact message; the pipeline object's state, its cache and async creation.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/device.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// One vertex buffer with two vec4f attributes, and a fragment stage that writes location 0.
constexpr char kShader[] = R"(
struct VOut {
  @builtin(position) position : vec4f,
  @location(0) color : vec4f,
}
@vertex fn vs(@location(0) position : vec4f, @location(1) color : vec4f) -> VOut {
  var out : VOut;
  out.position = position;
  out.color = color;
  return out;
}
@fragment fn fs(in : VOut) -> @location(0) vec4f { return in.color; }

@vertex fn vs_plain() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs_plain() -> @location(0) vec4f { return vec4f(); }
@fragment fn fs_nothing() {}
@fragment fn fs_vec2() -> @location(0) vec2f { return vec2f(); }
@fragment fn fs_vec3() -> @location(0) vec3f { return vec3f(); }
@fragment fn fs_depth() -> @builtin(frag_depth) f32 { return 0.5; }
struct MaskOut {
  @location(0) color : vec4f,
  @builtin(sample_mask) mask : u32,
}
@fragment fn fs_mask() -> MaskOut { return MaskOut(vec4f(), 1u); }
@compute @workgroup_size(1) fn cs() {}
)";

// The parts of a render pipeline descriptor with their storage; Get() links them.
struct Descriptor {
    // The struct borrows the module and does not release it. Tests pass one whose lifetime the
    // fixture keeps, and the "null module" case sets this back to null on purpose.
    WGPUShaderModule module = nullptr;
    std::string vertex_entry = "vs";
    std::string fragment_entry = "fs";
    WGPUShaderModule fragment_module = nullptr;  // null: `module`
    // Paired by index with `buffers`: attributes[i] is the attribute list of buffers[i]. A test
    // that inserts or adds a buffer with attributes must change both vectors in the same place, or
    // Get() links a list to the wrong slot.
    std::vector<std::vector<WGPUVertexAttribute>> attributes;
    std::vector<WGPUVertexBufferLayout> buffers;
    std::vector<WGPUColorTargetState> targets;
    std::vector<WGPUBlendState> blends;  // one per target when `blended`
    bool blended = false;
    bool has_fragment = true;
    bool has_depth_stencil = false;
    WGPUDepthStencilState depth_stencil = {};
    WGPUPrimitiveState primitive = {};
    WGPUMultisampleState multisample = {};
    WGPUPipelineLayout layout = nullptr;
    // The chains are kept apart from `primitive` and `multisample` because Get() writes these
    // pointers over nextInChain in its copies. A chain set directly in one of those two structs
    // would be lost. The pointed-to structs must live until the creation call is made, so the
    // tests use static ones.
    const WGPUChainedStruct* primitive_chain = nullptr;
    const WGPUChainedStruct* multisample_chain = nullptr;
    // These flags drop the pointer but leave the count as it was. With one buffer, `null_buffers`
    // gives bufferCount 1 and buffers null, which is the pair that the null checks look for.
    bool null_buffers = false;
    bool null_attributes = false;
    bool null_targets = false;
    std::vector<WGPUConstantEntry> vertex_constants;

    // Both are members, not locals of Get(), so that the pointer Get() returns and the fragment
    // pointer inside it stay valid after it returns. They point into this object: a copy of the
    // struct needs its own Get() before it is used.
    WGPURenderPipelineDescriptor descriptor = {};
    WGPUFragmentState fragment = {};

    // Builds a descriptor that passes validation, so that a test changes just the state it is
    // about and can put the resulting error down to that change.
    explicit Descriptor(WGPUShaderModule shader) : module(shader) {
        // Two 16-byte attributes at offsets 0 and 16 fill the stride of 32 exactly: 16 + 16 = 32.
        // Moving the second one to offset 20 therefore ends it at 36 and breaks the stride rule.
        // Locations 0 and 1 are the inputs of `vs`.
        attributes = {{{WGPUVertexFormat_Float32x4, 0, 0}, {WGPUVertexFormat_Float32x4, 16, 1}}};
        buffers.resize(1);
        buffers[0].arrayStride = 32;
        buffers[0].stepMode = WGPUVertexStepMode_Vertex;
        WGPUColorTargetState target = {};
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        targets = {target};
        primitive.topology = WGPUPrimitiveTopology_TriangleList;
        primitive.frontFace = WGPUFrontFace_CCW;
        primitive.cullMode = WGPUCullMode_None;
        multisample.count = 1;
        multisample.mask = 0xFFFFFFFF;
        // The depth-stencil state is filled in although `has_depth_stencil` starts false, so a
        // test gets a valid state by setting the flag alone. The format has both aspects, so the
        // depth test and the depth write below are allowed.
        depth_stencil.format = WGPUTextureFormat_Depth24PlusStencil8;
        depth_stencil.depthCompare = WGPUCompareFunction_Less;
        depth_stencil.depthWriteEnabled = true;
        // Comparing Always and keeping on each outcome counts as no stencil test and no stencil
        // write. That lets tests switch to a depth-only format without touching the faces, and
        // lets a single changed field turn stencil on.
        const WGPUStencilFaceState keep = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                           WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
        depth_stencil.stencilFront = keep;
        depth_stencil.stencilBack = keep;
        depth_stencil.stencilReadMask = 0xFF;
        depth_stencil.stencilWriteMask = 0xFF;
    }

    // No vertex buffers and a vertex stage without inputs.
    void Plain() {
        // Overwrites both entry point names, so a test with its own module has to call this first
        // and set its names afterwards. The colour target stays, and `fs_plain` writes the vec4f
        // that it needs.
        vertex_entry = "vs_plain";
        fragment_entry = "fs_plain";
        attributes.clear();
        buffers.clear();
    }

    // Links the parts at the last moment because changes to the vectors and strings may move their
    // storage. The result holds until the next call, or until a vector or string that it points
    // into is changed, so tests call this right where they create the pipeline.
    const WGPURenderPipelineDescriptor* Get() {
        // Starts from zero so that nothing from an earlier call is left over; some tests call
        // Get() again on the same object after changing it.
        descriptor = {};
        descriptor.layout = layout;
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = vertex_entry.c_str();
        descriptor.vertex.constantCount = vertex_constants.size();
        descriptor.vertex.constants = vertex_constants.data();
        for (size_t i = 0; i < buffers.size(); ++i) {
            // Buffers past the end of `attributes` are left alone and keep the count and pointer
            // they have. The "too many buffers" case relies on this: it grows `buffers` to 9 with
            // one attribute list, and the added ones keep a count of 0.
            if (i < attributes.size()) {
                buffers[i].attributeCount = attributes[i].size();
                // The count above is set either way, so the flag produces a null pointer with a
                // count of 2 rather than an empty list.
                buffers[i].attributes = null_attributes ? nullptr : attributes[i].data();
            }
        }
        descriptor.vertex.bufferCount = buffers.size();
        descriptor.vertex.buffers = null_buffers ? nullptr : buffers.data();
        // Copied by value, so that the chain set on the next line goes into the copy and
        // `primitive` itself stays as the test set it. The multisample state is handled the same
        // way.
        descriptor.primitive = primitive;
        descriptor.primitive.nextInChain = primitive_chain;
        descriptor.multisample = multisample;
        descriptor.multisample.nextInChain = multisample_chain;
        // Points at the member rather than a copy, unlike the primitive and multisample states. A
        // test can therefore set nextInChain in `depth_stencil` directly and it reaches
        // validation.
        descriptor.depthStencil = has_depth_stencil ? &depth_stencil : nullptr;
        if (blended) {
            // The resize has to come before the addresses are taken, since growing the vector may
            // move its elements and leave earlier blend pointers dangling. If a test gives fewer
            // blends than targets, the added ones are zeroed.
            blends.resize(targets.size());
            for (size_t i = 0; i < targets.size(); ++i) {
                targets[i].blend = &blends[i];
            }
        }
        fragment = {};
        fragment.module = fragment_module != nullptr ? fragment_module : module;
        fragment.entryPoint = fragment_entry.c_str();
        fragment.targetCount = targets.size();
        fragment.targets = null_targets ? nullptr : targets.data();
        // The fragment state is filled in either way, and this pointer alone decides whether the
        // pipeline has a fragment stage. With `has_fragment` false the targets are not reachable
        // from the descriptor either.
        descriptor.fragment = has_fragment ? &fragment : nullptr;
        return &descriptor;
    }
};

// Varies the colour component only. The alpha component is fixed to Add, One, Zero, which passes
// the source through and keeps every blending rule tested here, so an expected error must come
// from the colour arguments.
WGPUBlendState Blend(WGPUBlendOperation operation, WGPUBlendFactor src, WGPUBlendFactor dst) {
    WGPUBlendState blend = {};
    blend.color = {operation, src, dst};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
    return blend;
}

// Gives each test its own null-backend device and a compiled `kShader`, and turns a changed
// descriptor into the text of the error it makes. The C functions report validation errors through
// the device rather than by their return value, so the helpers create, release and then take the
// error. Modules made through Module() belong to the fixture.
class RenderPipelineTest : public ::testing::Test {
  protected:
    explicit RenderPipelineTest(const WGPUDeviceDescriptor* descriptor = nullptr)
        : null(descriptor, testing_utils::UnsafeInstanceDescriptor()) {
        // Runs in the body because it needs `null.device`, and the members are constructed before
        // the body starts.
        module = Module(kShader);
    }
    ~RenderPipelineTest() override {
        // The destructor body runs before the members are destroyed, so the modules are released
        // while `null` still exists.
        for (WGPUShaderModule created : modules_) {
            wgpuShaderModuleRelease(created);
        }
    }

    // Compiles WGSL and keeps the reference in `modules_` for the destructor, so callers must not
    // release what they get. It also takes the device's error at once, which makes a broken test
    // shader fail here, with its source printed, instead of showing up as the error of a later
    // pipeline.
    WGPUShaderModule Module(const std::string& code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        // The source travels in a chained struct, and sType is what tells the implementation which
        // struct hangs on the chain. `wgsl` and `code` are locals that must stay alive through the
        // create call below.
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code.c_str();
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        WGPUShaderModule created = wgpuDeviceCreateShaderModule(null.device, &descriptor);
        EXPECT_EQ(null.TakeError(), "") << code;
        modules_.push_back(created);
        return created;
    }

    // The first line of the error that the descriptor, changed by `change`, makes; "" when it
    // makes a pipeline.
    std::string Error(const std::function<void(Descriptor&)>& change) {
        // Built afresh on each call, so a change made for one case cannot reach the next. It lives
        // on the stack until after the creation call, which keeps the pointers from Get() valid.
        Descriptor descriptor(module);
        change(descriptor);
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, descriptor.Get());
        // A descriptor that fails validation still gives a handle, an error object, rather than
        // null. That is why the release below is made for valid and invalid descriptors alike.
        EXPECT_NE(pipeline, nullptr);
        wgpuRenderPipelineRelease(pipeline);
        return null.TakeError();
    }

    // The whole text of the one error the descriptor makes.
    std::string FullError(const std::function<void(Descriptor&)>& change) {
        Descriptor descriptor(module);
        change(descriptor);
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, descriptor.Get()));
        std::vector<std::string> errors = null.TakeErrors();
        // A failing descriptor must be reported once, with its contexts in the same text, not as
        // several errors. The check does not stop the function, so the return below covers an
        // empty list instead of reading errors[0].
        EXPECT_EQ(errors.size(), 1u);
        return errors.empty() ? "" : errors[0];
    }

    NullDevice null;
    WGPUShaderModule module = nullptr;

  private:
    std::vector<WGPUShaderModule> modules_;
};

// The other tests rest on this one: if the base descriptor or a simple variant of it were
// rejected, the messages in their tables would say nothing about the changed field.
TEST_F(RenderPipelineTest, TheBaseDescriptorIsValid) {
    EXPECT_EQ(Error([](Descriptor&) {}), "");
    EXPECT_EQ(Error([](Descriptor& d) { d.Plain(); }), "");
    EXPECT_EQ(Error([](Descriptor& d) { d.has_depth_stencil = true; }), "");
    // A vertex-only pipeline is accepted even with no depth-stencil state. Compare the "no
    // attachment" case in FragmentState, where a fragment stage is present without targets and the
    // same lack is an error.
    EXPECT_EQ(Error([](Descriptor& d) { d.has_fragment = false; }), "");
}

TEST_F(RenderPipelineTest, VertexState) {
    struct Case {
        const char* name;
        std::function<void(Descriptor&)> change;
        std::string message;
    };
    // Each change breaks one rule as far as it can, because validation reports the first failure
    // it meets. A case that broke two rules would depend on the order of the checks.
    const std::vector<Case> cases = {
        {"too many buffers", [](Descriptor& d) { d.buffers.resize(9, d.buffers[0]); },
         "Vertex buffer count (9) exceeds the maximum number of vertex buffers (8)."},
        {"buffers null", [](Descriptor& d) { d.null_buffers = true; },
         "buffers is null while bufferCount (1) is not 0."},
        {"stride too large", [](Descriptor& d) { d.buffers[0].arrayStride = 2052; },
         "Vertex buffer arrayStride (2052) is larger than the maximum array stride (2048)."},
        {"stride unaligned", [](Descriptor& d) { d.buffers[0].arrayStride = 34; },
         "Vertex buffer arrayStride (34) is not a multiple of 4."},
        {"unused buffer with attributes",
         [](Descriptor& d) { d.buffers[0].stepMode = WGPUVertexStepMode_VertexBufferNotUsed; },
         "attributeCount (2) is not zero although vertex buffer stepMode is "
         "VertexStepMode::VertexBufferNotUsed."},
        {"bad step mode",
         [](Descriptor& d) { d.buffers[0].stepMode = static_cast<WGPUVertexStepMode>(0x77); },
         "Value 119 is invalid for WGPUVertexStepMode."},
        {"attributes null", [](Descriptor& d) { d.null_attributes = true; },
         "attributes is null while attributeCount (2) is not 0."},
        {"bad attribute format",
         [](Descriptor& d) { d.attributes[0][0].format = static_cast<WGPUVertexFormat>(0x99); },
         "Value 153 is invalid for WGPUVertexFormat."},
        {"location out of range", [](Descriptor& d) { d.attributes[0][1].shaderLocation = 16; },
         "Attribute shader location (16) exceeds the maximum number of vertex attributes (16)."},
        {"offset beyond the maximum stride",
         [](Descriptor& d) {
             // A stride of 0 means that the attribute is measured against the maximum stride
             // instead of the buffer's own. 2036 + 16 = 2052 is past 2048, while the offset is
             // still a multiple of 4, so only the range rule fails.
             d.buffers[0].arrayStride = 0;
             d.attributes[0][1].offset = 2036;
         },
         "Attribute offset (2036) with format VertexFormat::Float32x4 (size: 16) doesn't fit in "
         "the maximum vertex buffer stride (2048)."},
        {"offset beyond the stride", [](Descriptor& d) { d.attributes[0][1].offset = 20; },
         "Attribute offset (20) with format VertexFormat::Float32x4 (size: 16) doesn't fit in the "
         "vertex buffer stride (32)."},
        {"offset unaligned",
         [](Descriptor& d) {
             // Float32 takes 4 bytes, so it ends at 2 + 4 = 6, well inside the stride of 32, and
             // only the alignment is wrong. The attribute keeps the Float base type that the
             // shader expects at location 1.
             d.attributes[0][1].offset = 2;
             d.attributes[0][1].format = WGPUVertexFormat_Float32;
         },
         "Attribute offset (2) in not a multiple of 4."},
        {"offset unaligned to the format's size",
         [](Descriptor& d) {
             // The required alignment is the smaller of 4 and the format's size. Unorm8x2 has 2
             // bytes, so an offset of 2 would do and 1 does not; the message names 2 rather than 4
             // for that reason.
             d.attributes[0][1].offset = 1;
             d.attributes[0][1].format = WGPUVertexFormat_Unorm8x2;
         },
         "Attribute offset (1) in not a multiple of 2."},
        {"base type", [](Descriptor& d) { d.attributes[0][0].format = WGPUVertexFormat_Uint32x4; },
         "Attribute base type (Uint) does not match the shader's base type (Float) in location "
         "(0)."},
        {"location twice", [](Descriptor& d) { d.attributes[0][1].shaderLocation = 0; },
         "Attribute shader location (0) is used more than once."},
        {"location twice in two buffers",
         [](Descriptor& d) {
             // Location 1 is already used by the second attribute of buffer 0. The new attribute
             // is valid in its own buffer, so the error shows that locations must be unique over
             // the whole vertex state, not per buffer.
             d.buffers.push_back(d.buffers[0]);
             d.attributes.push_back({{WGPUVertexFormat_Float32x4, 0, 1}});
         },
         "Attribute shader location (1) is used more than once."},
        {"missing location", [](Descriptor& d) { d.attributes[0].pop_back(); },
         "Vertex attribute slot 1 used in ([ShaderModule], entryPoint: vs) is not present in the "
         "VertexState."},
        {"unknown entry point", [](Descriptor& d) { d.vertex_entry = "nope"; },
         "Entry point \"nope\" doesn't exist in the shader module [ShaderModule]."},
        {"wrong stage", [](Descriptor& d) { d.vertex_entry = "cs"; },
         "The stage (Compute) of the entry point \"cs\" isn't the expected one (Vertex)."},
        {"null module",
         [](Descriptor& d) {
             // Get() falls back to `module` for the fragment stage, so a null here would make both
             // stages invalid. Dropping the fragment stage leaves the vertex stage as the one
             // source of the error.
             d.module = nullptr;
             d.has_fragment = false;
         },
         "[null] is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.change), c.message);
    }
    // An attribute may lie anywhere in a buffer of stride 0, and unused buffers need no layout.
    EXPECT_EQ(Error([](Descriptor& d) {
                  // The largest offset that fits a 16-byte attribute: 2032 + 16 = 2048, exactly
                  // the maximum stride. The "offset beyond the maximum stride" case above is 4
                  // bytes further on.
                  d.buffers[0].arrayStride = 0;
                  d.attributes[0][1].offset = 2032;
              }),
              "");
    EXPECT_EQ(Error([](Descriptor& d) {
                  // Puts an unused buffer in slot 0 and so moves the real one to slot 1. The empty
                  // attribute list goes in at the front as well, to keep the two vectors paired.
                  // The shader is not affected, because it finds its inputs by location and not by
                  // slot.
                  WGPUVertexBufferLayout unused = {};
                  unused.stepMode = WGPUVertexStepMode_VertexBufferNotUsed;
                  d.buffers.insert(d.buffers.begin(), unused);
                  d.attributes.insert(d.attributes.begin(), std::vector<WGPUVertexAttribute>());
              }),
              "");
    // Attributes the shader doesn't read are allowed.
    EXPECT_EQ(Error([](Descriptor& d) {
                  // The shader has no input at location 7, so there is no base type to compare the
                  // Uint format with. The two bytes at offset 4 also lie inside the first
                  // attribute, which covers bytes 0 to 15; overlapping attributes are allowed.
                  d.attributes[0].push_back({WGPUVertexFormat_Uint8x2, 4, 7});
              }),
              "");
}

// Fixes the order of the context lines, from the innermost place outwards. The numbers in them are
// indices: the failing attribute is attributes[0] of buffers[1], although its shader location is
// 5.
TEST_F(RenderPipelineTest, VertexErrorsNameTheirPlace) {
    EXPECT_EQ(FullError([](Descriptor& d) {
                  d.buffers.push_back(d.buffers[0]);
                  d.buffers[1].arrayStride = 8;
                  // Takes 8 bytes from offset 4 and so ends at 12, past the stride of 8. Offset 0
                  // would have fitted exactly.
                  d.attributes.push_back({{WGPUVertexFormat_Float32x2, 4, 5}});
              }),
              "Attribute offset (4) with format VertexFormat::Float32x2 (size: 8) doesn't fit in "
              "the vertex buffer stride (8).\n"
              " - While validating attributes[0].\n"
              " - While validating buffers[1].\n"
              " - While validating vertex state.\n"
              " - While calling [Device].CreateRenderPipeline([RenderPipelineDescriptor]).\n");
}

TEST_F(RenderPipelineTest, ConstantsNullWithACount) {
    Descriptor descriptor(module);
    // Get() always derives the count from `vertex_constants`, so a count without a pointer can
    // only be made by editing the result. The cast is allowed because the pointer refers to the
    // non-const member `descriptor`. Calling Get() again would undo the edit.
    WGPURenderPipelineDescriptor* raw = const_cast<WGPURenderPipelineDescriptor*>(descriptor.Get());
    raw->vertex.constantCount = 2;
    raw->vertex.constants = nullptr;
    wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, raw));
    EXPECT_EQ(null.TakeError(), "constants is null while constantCount (2) is not 0.");
}

// Runs one vertex shader with two topologies, so that the topology is the only difference between
// the accepted and the rejected pipeline. The shader sits exactly at the limit, where the one
// component reserved for the point size matters: 60 is fine for triangles and too many when the
// maximum drops to 59.
TEST_F(RenderPipelineTest, PointListCountsThePointSize) {
    // 15 vec4f outputs: 60 components, the default limit, and one more for the point size.
    std::string code = "struct Out {\n  @builtin(position) p : vec4f,\n";
    for (int i = 0; i < 15; ++i) {
        code += "  @location(" + std::to_string(i) + ") v" + std::to_string(i) + " : vec4f,\n";
    }
    code += "}\n@vertex fn vs() -> Out { var o : Out; return o; }\n";
    WGPUShaderModule wide = Module(code);
    auto make = [&](WGPUPrimitiveTopology topology) {
        Descriptor d(wide);
        d.Plain();
        d.vertex_entry = "vs";
        d.fragment_entry = "fs";
        // The generated module has a vertex entry point alone, so the pipeline is made without a
        // fragment stage.
        d.has_fragment = false;
        d.has_depth_stencil = true;
        d.primitive.topology = topology;
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, d.Get()));
        return null.TakeError();
    };
    EXPECT_EQ(make(WGPUPrimitiveTopology_TriangleList), "");
    EXPECT_EQ(make(WGPUPrimitiveTopology_PointList),
              "Total vertex output components count (60) exceeds the maximum (59) when primitive "
              "topology is PrimitiveTopology::PointList as another component is implicitly used "
              "for the point size.");
}

TEST_F(RenderPipelineTest, ShaderLimitsOfTheStages) {
    // Locations at or above the fixed arrays' size are errors of the entry point (mend of
    // 15.108), whatever the device's limit.
    WGPUShaderModule far = Module(R"(
struct Out {
  @builtin(position) p : vec4f,
  @location(16) v : vec4f,
}
@vertex fn vs() -> Out { var o : Out; return o; }
@vertex fn vs_input(@location(16) a : vec4f) -> @builtin(position) vec4f { return a; }
@fragment fn fs(@location(17) v : vec4f) -> @location(8) vec4f { return v; }
)");
    auto make = [&](const char* vertex, bool fragment) {
        Descriptor d(far);
        d.Plain();
        d.vertex_entry = vertex;
        d.has_fragment = fragment;
        d.has_depth_stencil = !fragment;
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, d.Get()));
        return null.TakeErrors();
    };
    // TakeErrors() is used here in place of the first line alone, because a limits error spreads
    // over several lines and the details start on the second.
    std::vector<std::string> errors = make("vs", false);
    ASSERT_EQ(errors.size(), 1u);
    // Cuts off the context lines. Searching for a plain " - " would stop too early, since the
    // infringements are listed with the same mark. The message ends with an empty line before the
    // contexts, and the cut keeps the first of the two newlines, hence the "\n" that closes the
    // expected text.
    EXPECT_EQ(errors[0].substr(0, errors[0].find("\n - While")),
              "Entry point \"vs\" infringes limits:\n"
              " - Vertex output variable \"<retval>.v\" has a location (16) that is greater than "
              "or equal "
              "to (16).\n");
    errors = make("vs_input", false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, errors[0].find("\n - While")),
              "Entry point \"vs_input\" infringes limits:\n"
              " - Vertex input variable \"a\" has a location (16) that exceeds the maximum (16)\n");
    // Both stages are present this time, and still one error is recorded, which names the vertex
    // entry point. Validation of the pipeline ends at the first stage that fails.
    errors = make("vs_input", true);
    ASSERT_EQ(errors.size(), 1u);
    // The vertex stage is validated first.
    EXPECT_NE(errors[0].find("\"vs_input\" infringes"), std::string::npos);
}

TEST_F(RenderPipelineTest, FragmentShaderLimits) {
    WGPUShaderModule far = Module(R"(
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs(@location(17) v : vec4f) -> @location(8) vec4f { return v; }
)");
    // The vertex stage is valid, so validation gets as far as the fragment entry point. That entry
    // point breaks two limits, one on an input and one on an output, and both are listed in a
    // single error. The whole text is compared, including the empty line between the list and the
    // contexts.
    Descriptor d(far);
    d.Plain();
    d.vertex_entry = "vs";
    d.fragment_entry = "fs";
    wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, d.Get()));
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0],
        "Entry point \"fs\" infringes limits:\n"
        " - Fragment input variable \"v\" has a location (17) that is greater than or equal "
        "to (16).\n"
        " - Fragment output variable \"<retval>\" has a location (8) that exceeds the maximum "
        "(8).\n"
        "\n"
        " - While validating fragment stage ([ShaderModule], entryPoint: fs).\n"
        " - While validating fragment state.\n"
        " - While calling [Device].CreateRenderPipeline([RenderPipelineDescriptor]).\n");
}

TEST_F(RenderPipelineTest, PrimitiveState) {
    struct Case {
        const char* name;
        std::function<void(Descriptor&)> change;
        std::string message;
    };
    // Static for two reasons: the descriptor keeps only a pointer to the chain, and a lambda
    // without captures can name a static local.
    static const WGPUPrimitiveDepthClipControl kClip = {
        {nullptr, WGPUSType_PrimitiveDepthClipControl}, true};
    // A bare chain header with no shader fields behind it. It has to be rejected by its sType
    // alone, since there is no full struct of that type to read.
    static const WGPUChainedStruct kWrongChain = {nullptr, WGPUSType_ShaderModuleWGSLDescriptor};
    const std::vector<Case> cases = {
        {"strip index format on a list",
         [](Descriptor& d) { d.primitive.stripIndexFormat = WGPUIndexFormat_Uint32; },
         "StripIndexFormat (IndexFormat::Uint32) is not undefined when using a non-strip "
         "primitive topology (PrimitiveTopology::TriangleList)."},
        {"bad topology",
         [](Descriptor& d) { d.primitive.topology = static_cast<WGPUPrimitiveTopology>(0x42); },
         "Value 66 is invalid for WGPUPrimitiveTopology."},
        {"bad front face",
         [](Descriptor& d) { d.primitive.frontFace = static_cast<WGPUFrontFace>(7); },
         "Value 7 is invalid for WGPUFrontFace."},
        {"bad cull mode",
         [](Descriptor& d) { d.primitive.cullMode = static_cast<WGPUCullMode>(9); },
         "Value 9 is invalid for WGPUCullMode."},
        {"depth clip control without the feature",
         [](Descriptor& d) { d.primitive_chain = &kClip.chain; },
         "FeatureName::DepthClipControl is not supported"},
        {"another chained struct", [](Descriptor& d) { d.primitive_chain = &kWrongChain; },
         // No final full stop (piece-07, 2850).
         "Unsupported sType (SType::ShaderModuleWGSLDescriptor). Expected (SType::"
         "PrimitiveDepthClipControl)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values outside an enum are printed in decimal, while the casts in the table are partly
        // in hexadecimal: 0x42 appears as 66.
        EXPECT_EQ(Error(c.change), c.message);
    }
    // Strip topologies take either index format, or none.
    for (WGPUIndexFormat format :
         {WGPUIndexFormat_Undefined, WGPUIndexFormat_Uint16, WGPUIndexFormat_Uint32}) {
        // The base descriptor uses a list topology, for which a strip index format is an error, so
        // the topology has to change together with the format.
        EXPECT_EQ(Error([format](Descriptor& d) {
                      d.primitive.topology = WGPUPrimitiveTopology_TriangleStrip;
                      d.primitive.stripIndexFormat = format;
                  }),
                  "");
    }
}

TEST_F(RenderPipelineTest, DepthStencilState) {
    struct Case {
        const char* name;
        std::function<void(Descriptor&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"color format",
         [](Descriptor& d) { d.depth_stencil.format = WGPUTextureFormat_RGBA8Unorm; },
         "Depth stencil format (TextureFormat::RGBA8Unorm) is not depth-stencil renderable."},
        {"format not enabled",
         [](Descriptor& d) { d.depth_stencil.format = WGPUTextureFormat_Depth32FloatStencil8; },
         "Unsupported texture format TextureFormat::Depth32FloatStencil8, reason: requires "
         "feature FeatureName::Depth32FloatStencil8."},
        {"NaN slope scale",
         [](Descriptor& d) {
             // The message prints both floats, whichever of them is NaN. The clamp is left at its
             // zero from the initialiser and so shows as 0.000000; the next case swaps the two.
             d.depth_stencil.depthBiasSlopeScale = std::numeric_limits<float>::quiet_NaN();
         },
         "Either depthBiasSlopeScale (nan) or depthBiasClamp (0.000000) is NaN."},
        {"NaN clamp",
         [](Descriptor& d) {
             d.depth_stencil.depthBiasClamp = std::numeric_limits<float>::quiet_NaN();
         },
         "Either depthBiasSlopeScale (0.000000) or depthBiasClamp (nan) is NaN."},
        {"depth test without depth",
         [](Descriptor& d) {
             // A Stencil8 format cannot take a depth test or a depth write. Turning the write off
             // here leaves `Less` as the one offending field; the next case does the reverse, with
             // Always and the write left on. Both give the same sentence with different values.
             d.depth_stencil.format = WGPUTextureFormat_Stencil8;
             d.depth_stencil.depthWriteEnabled = false;
         },
         "Depth stencil format (TextureFormat::Stencil8) doesn't have depth aspect while "
         "depthCompare (CompareFunction::Less) is not CompareFunction::Always or "
         "depthWriteEnabled (0) is true."},
        {"depth write without depth",
         [](Descriptor& d) {
             d.depth_stencil.format = WGPUTextureFormat_Stencil8;
             d.depth_stencil.depthCompare = WGPUCompareFunction_Always;
         },
         "Depth stencil format (TextureFormat::Stencil8) doesn't have depth aspect while "
         "depthCompare (CompareFunction::Always) is not CompareFunction::Always or "
         "depthWriteEnabled (1) is true."},
        {"stencil test without stencil",
         [](Descriptor& d) {
             // The base faces are neutral, so Depth32Float alone would be accepted. Changing the
             // compare function of one face is enough to enable the stencil test, even though the
             // operations still keep.
             d.depth_stencil.format = WGPUTextureFormat_Depth32Float;
             d.depth_stencil.stencilBack.compare = WGPUCompareFunction_Equal;
         },
         "Depth stencil format (TextureFormat::Depth32Float) doesn't have stencil aspect while "
         "stencil test or stencil write is enabled."},
        {"stencil write without stencil",
         [](Descriptor& d) {
             // The compare function stays Always, so here it is the operation that counts: a pass
             // that replaces the value is a stencil write and needs a stencil aspect.
             d.depth_stencil.format = WGPUTextureFormat_Depth16Unorm;
             d.depth_stencil.stencilFront.passOp = WGPUStencilOperation_Replace;
         },
         "Depth stencil format (TextureFormat::Depth16Unorm) doesn't have stencil aspect while "
         "stencil test or stencil write is enabled."},
        {"bad depth compare",
         [](Descriptor& d) {
             d.depth_stencil.depthCompare = static_cast<WGPUCompareFunction>(0x30);
         },
         "Value 48 is invalid for WGPUCompareFunction."},
        {"bad stencil operation",
         [](Descriptor& d) {
             d.depth_stencil.stencilBack.depthFailOp = static_cast<WGPUStencilOperation>(0x31);
         },
         "Value 49 is invalid for WGPUStencilOperation."},
        {"chained struct",
         [](Descriptor& d) {
             // Static because `depth_stencil` stores the pointer and is read after this lambda has
             // returned. It can be set in the struct itself, as Get() passes the address of
             // `depth_stencil` on unchanged. This state accepts no chained struct, so the sType
             // makes no difference to the message.
             static const WGPUChainedStruct chain = {nullptr, WGPUSType_PrimitiveDepthClipControl};
             d.depth_stencil.nextInChain = &chain;
         },
         "nextInChain is not nullptr."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error([&c](Descriptor& d) {
                      // The flag is needed in each case, for without it Get() passes a null
                      // depthStencil and the change would never be validated.
                      d.has_depth_stencil = true;
                      c.change(d);
                  }),
                  c.message);
    }
    // A stencil-only format with the depth test off and a depth format with the stencil off.
    EXPECT_EQ(Error([](Descriptor& d) {
                  d.has_depth_stencil = true;
                  // The stencil-only counterpart: compare Always and no depth write ask nothing of
                  // the missing depth aspect, and the wrapping increment is allowed because the
                  // format has stencil.
                  d.depth_stencil.format = WGPUTextureFormat_Stencil8;
                  d.depth_stencil.depthCompare = WGPUCompareFunction_Always;
                  d.depth_stencil.depthWriteEnabled = false;
                  d.depth_stencil.stencilFront.passOp = WGPUStencilOperation_IncrementWrap;
              }),
              "");
    EXPECT_EQ(Error([](Descriptor& d) {
                  d.has_depth_stencil = true;
                  // Keeps the base's `Less` and depth write, which the format supports. The
                  // neutral stencil faces do not count as a use of stencil.
                  d.depth_stencil.format = WGPUTextureFormat_Depth32Float;
              }),
              "");
    // The contexts name the failing compare function.
    EXPECT_EQ(FullError([](Descriptor& d) {
                  d.has_depth_stencil = true;
                  // The same bad value as in the "bad depth compare" case, but in a stencil face.
                  // The first line is identical for both, so the context line is what tells a user
                  // which field is wrong.
                  d.depth_stencil.stencilFront.compare = static_cast<WGPUCompareFunction>(0x30);
              }),
              "Value 48 is invalid for WGPUCompareFunction.\n"
              " - While validating stencil front compare function\n"
              " - While validating depthStencil state.\n"
              " - While calling [Device].CreateRenderPipeline([RenderPipelineDescriptor]).\n");
}

// Only the counts 1 and 4 are accepted in these tests; 2 and 8 are rejected although they are
// powers of two. Alpha to coverage further needs a count above 1 and a fragment stage.
TEST_F(RenderPipelineTest, MultisampleState) {
    static const WGPUVornMultisampleStateRenderToSingleSampled kSingle = {
        {nullptr, WGPUSType_VornMultisampleStateRenderToSingleSampled}, true};
    struct Case {
        const char* name;
        std::function<void(Descriptor&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"count 0", [](Descriptor& d) { d.multisample.count = 0; },
         "Multisample count (0) is not supported."},
        {"count 2", [](Descriptor& d) { d.multisample.count = 2; },
         "Multisample count (2) is not supported."},
        {"count 8", [](Descriptor& d) { d.multisample.count = 8; },
         "Multisample count (8) is not supported."},
        {"alpha to coverage single sampled",
         [](Descriptor& d) { d.multisample.alphaToCoverageEnabled = true; },
         "Multisample count (1) must be > 1 when alphaToCoverage is enabled."},
        {"alpha to coverage without fragment",
         [](Descriptor& d) {
             // A count of 4 satisfies the rule of the case above, so the missing fragment stage is
             // what remains to be reported.
             d.multisample.count = 4;
             d.multisample.alphaToCoverageEnabled = true;
             d.has_fragment = false;
         },
         "alphaToCoverageEnabled is true when fragment state is not present."},
        {"render to single sampled without the feature",
         [](Descriptor& d) {
             d.multisample.count = 4;
             d.multisample_chain = &kSingle.chain;
         },
         "The msaaRenderToSingleSampledDesc is not empty while the msaa-render-to-single-sampled "
         "feature is not enabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.change), c.message);
    }
    // The accepted combination: four samples, a fragment stage that writes a vec4f, and an
    // RGBA8Unorm target that has the alpha channel the coverage is taken from.
    EXPECT_EQ(Error([](Descriptor& d) {
                  d.multisample.count = 4;
                  d.multisample.alphaToCoverageEnabled = true;
              }),
              "");
}

TEST_F(RenderPipelineTest, FragmentState) {
    struct Case {
        const char* name;
        std::function<void(Descriptor&)> change;
        std::string message;
    };
    // Sets one target per format and lets just the first one be written. `fs` has an output at
    // location 0 alone, and a target without an output is an error unless its write mask is zero,
    // which would hide the rule being tested.
    auto formats = [](Descriptor& d, std::vector<WGPUTextureFormat> list) {
        d.targets.resize(list.size(), d.targets[0]);
        for (size_t i = 0; i < list.size(); ++i) {
            d.targets[i].format = list[i];
            d.targets[i].writeMask = i == 0 ? WGPUColorWriteMask_All : WGPUColorWriteMask_None;
        }
    };
    const std::vector<Case> cases = {
        {"too many targets", [](Descriptor& d) { d.targets.resize(9, d.targets[0]); },
         "Number of targets (9) exceeds the maximum (8)."},
        {"targets null", [](Descriptor& d) { d.null_targets = true; },
         "targets is null while targetCount (1) is not 0."},
        {"not renderable",
         [](Descriptor& d) { d.targets[0].format = WGPUTextureFormat_RGBA8Snorm; },
         "Color format (TextureFormat::RGBA8Snorm) is not color renderable."},
        {"depth format",
         [](Descriptor& d) { d.targets[0].format = WGPUTextureFormat_Depth32Float; },
         "Color format (TextureFormat::Depth32Float) is not color renderable."},
        {"bad write mask", [](Descriptor& d) { d.targets[0].writeMask = 0x10; },
         "Value 16 is invalid for WGPUColorWriteMask."},
        {"not blendable",
         [](Descriptor& d) {
             // Blending counts as enabled as soon as a target has a blend state. One and Zero with
             // Add give the same result as no blending, and the format is still rejected.
             d.targets[0].format = WGPUTextureFormat_R32Float;
             d.blended = true;
             d.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero)};
         },
         "Blending is enabled but color format (TextureFormat::R32Float) is not blendable."},
        {"base type", [](Descriptor& d) { d.targets[0].format = WGPUTextureFormat_RGBA8Uint; },
         "Color format (TextureFormat::RGBA8Uint) base type (Uint) doesn't match the fragment "
         "module output type (Float)."},
        {"fewer components", [](Descriptor& d) { d.fragment_entry = "fs_vec2"; },
         "The fragment stage has fewer output components (2) than the color format "
         "(TextureFormat::RGBA8Unorm) component count (4)."},
        {"blend reads a missing alpha",
         [](Descriptor& d) {
             // The vec3f output has enough components for the two of RG8Unorm, so the component
             // count rule passes. The blend factor reads the source alpha, though, and the output
             // has no fourth component.
             d.fragment_entry = "fs_vec3";
             d.targets[0].format = WGPUTextureFormat_RG8Unorm;
             d.blended = true;
             d.blends = {
                 Blend(WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_Zero)};
         },
         "Color blending srcfactor (BlendFactor::SrcAlpha) or dstFactor (BlendFactor::Zero) is "
         "reading alpha but it is missing from fragment output."},
        {"written mask without an output",
         [](Descriptor& d) {
             // The second target is a copy of the first with a reduced mask. The shader writes
             // nothing at location 1, so any channel in the mask would be left without a value.
             d.targets.resize(2, d.targets[0]);
             d.targets[1].writeMask = WGPUColorWriteMask_Red;
         },
         "Color target has no corresponding fragment stage output but writeMask "
         "(ColorWriteMask::Red) is not zero."},
        {"blend on an undefined format",
         [](Descriptor& d) {
             d.targets.resize(2, d.targets[0]);
             // A target of undefined format is a gap in the attachments and may carry no blend
             // state. The message gives the index, which is 1 here since target 0 stays valid.
             d.targets[1].format = WGPUTextureFormat_Undefined;
             d.blended = true;
             d.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero),
                         Blend(WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero)};
         },
         "Color target[1] blend state is set when the format is undefined."},
        {"dual source without the feature",
         [](Descriptor& d) {
             // The device of this fixture lacks the feature. The same factors are accepted in
             // FeaturesAllowTheirStates, where the device has it.
             d.blended = true;
             d.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_Src1, WGPUBlendFactor_Zero)};
         },
         "Source blend factor is BlendFactor::Src1 while dualSourceBlending is not enabled."},
        {"dual source destination",
         [](Descriptor& d) {
             d.blended = true;
             d.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_One,
                               WGPUBlendFactor_OneMinusSrc1Alpha)};
         },
         "Destination blend factor is BlendFactor::OneMinusSrc1Alpha while dualSourceBlending is "
         "not enabled."},
        {"min with factors",
         [](Descriptor& d) {
             d.blended = true;
             // Min and Max take no factors in WebGPU, which is expressed by requiring One for
             // both. The source is One here, so it is the Zero of the destination that breaks the
             // rule.
             d.blends = {Blend(WGPUBlendOperation_Min, WGPUBlendFactor_One, WGPUBlendFactor_Zero)};
         },
         "Blend factor is not BlendFactor::One when blend operation is BlendOperation::Min."},
        {"bad blend operation",
         [](Descriptor& d) {
             d.blended = true;
             d.blends = {Blend(static_cast<WGPUBlendOperation>(0x20), WGPUBlendFactor_One,
                               WGPUBlendFactor_One)};
         },
         "Value 32 is invalid for WGPUBlendOperation."},
        {"frag depth without depth-stencil", [](Descriptor& d) { d.fragment_entry = "fs_depth"; },
         "Depth stencil state is not present when fragment stage ([ShaderModule], entryPoint: "
         "fs_depth) is writing to frag_depth."},
        {"frag depth with a stencil format",
         [](Descriptor& d) {
             // Compare Always and no depth write make the depth-stencil state valid for Stencil8
             // by itself. What is left is the shader's frag_depth output, which has no depth
             // aspect to go to. The colour target is still there without an output, so this rule
             // has to be reported ahead of the write mask rule.
             d.fragment_entry = "fs_depth";
             d.has_depth_stencil = true;
             d.depth_stencil.format = WGPUTextureFormat_Stencil8;
             d.depth_stencil.depthCompare = WGPUCompareFunction_Always;
             d.depth_stencil.depthWriteEnabled = false;
         },
         "Depth stencil state format (TextureFormat::Stencil8) has no depth aspect when fragment "
         "stage ([ShaderModule], entryPoint: fs_depth) is writing to frag_depth."},
        {"alpha to coverage with sample_mask",
         [](Descriptor& d) {
             // Alpha to coverage and a sample_mask output would both decide the coverage, so they
             // exclude each other. The count of 4 is there to satisfy the sample count rule.
             d.fragment_entry = "fs_mask";
             d.multisample.count = 4;
             d.multisample.alphaToCoverageEnabled = true;
         },
         "alphaToCoverageEnabled is true when the sample_mask builtin is a pipeline output of "
         "fragment stage of [ShaderModule]."},
        {"alpha to coverage without target 0",
         [](Descriptor& d) {
             // Removes colour target 0 but leaves a valid pipeline otherwise: the zero mask suits
             // a target without a format, and the depth-stencil state supplies an attachment. Only
             // the source of the alpha is missing.
             d.targets[0].format = WGPUTextureFormat_Undefined;
             d.targets[0].writeMask = WGPUColorWriteMask_None;
             d.has_depth_stencil = true;
             d.multisample.count = 4;
             d.multisample.alphaToCoverageEnabled = true;
         },
         "alphaToCoverageEnabled is true when color target[0] is not present."},
        {"alpha to coverage without alpha",
         [](Descriptor& d) {
             // The two components of the output match those of RG8Unorm, so the stage and the
             // target agree. The error is about the format, which has no alpha channel to derive
             // coverage from.
             d.fragment_entry = "fs_vec2";
             d.targets[0].format = WGPUTextureFormat_RG8Unorm;
             d.multisample.count = 4;
             d.multisample.alphaToCoverageEnabled = true;
         },
         "alphaToCoverageEnabled is true when target[0].format (TextureFormat::RG8Unorm) has no "
         "alpha channel."},
        {"no attachment",
         [](Descriptor& d) {
             // The entry point has no outputs, so clearing the targets causes no mismatch. With no
             // depth-stencil state either, nothing at all is attached.
             d.fragment_entry = "fs_nothing";
             d.targets.clear();
         },
         "No attachment was specified (color, depth-stencil or other)."},
        {"too many bytes per sample",
         [&formats](Descriptor& d) {
             // The sum follows the attachment order: 16 + 16 + 1 = 33. R8Unorm needs no padding,
             // so the total passes the limit of 32 by a single byte. The next case has the same
             // formats in another order and reaches 36 because of alignment.
             formats(d, {WGPUTextureFormat_RGBA32Float, WGPUTextureFormat_RGBA32Float,
                         WGPUTextureFormat_R8Unorm});
         },
         "Total color attachment bytes per sample (33) exceeds maximum (32) with formats ([ "
         "TextureFormat::RGBA32Float TextureFormat::RGBA32Float TextureFormat::R8Unorm ])."},
        {"bytes per sample are aligned",
         [&formats](Descriptor& d) {
             // 1 + 3 of alignment + 16 + 16: the RGBA32Float targets align to 4 bytes.
             formats(d, {WGPUTextureFormat_R8Unorm, WGPUTextureFormat_RGBA32Float,
                         WGPUTextureFormat_RGBA32Float});
         },
         "Total color attachment bytes per sample (36) exceeds maximum (32) with formats ([ "
         "TextureFormat::R8Unorm TextureFormat::RGBA32Float TextureFormat::RGBA32Float ])."},
        {"fragment entry point of the wrong stage", [](Descriptor& d) { d.fragment_entry = "vs"; },
         "The stage (Vertex) of the entry point \"vs\" isn't the expected one (Fragment)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.change), c.message);
    }
    // Targets without outputs but with writeMask 0, undefined targets, depth-only pipelines.
    EXPECT_EQ(Error([&formats](Descriptor& d) {
                  // Shows that an undefined format may stand between two real ones, and that
                  // target 2 needs no shader output because the helper gives it a zero mask.
                  formats(d, {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_Undefined,
                              WGPUTextureFormat_RGBA32Float});
              }),
              "");
    EXPECT_EQ(Error([](Descriptor& d) {
                  // Writing frag_depth is allowed here because the base depth-stencil format has a
                  // depth aspect, and that attachment is enough for a pipeline without colour
                  // targets.
                  d.fragment_entry = "fs_depth";
                  d.targets.clear();
                  d.has_depth_stencil = true;
              }),
              "");
}

// The vertex stage writes locations 0, 2 and 3, with a gap at 1, and each fragment entry point
// differs from it in one respect where possible. The fragment stage may read fewer locations than
// are written, but each one it reads must agree in type, component count and interpolation.
TEST_F(RenderPipelineTest, InterStageMatching) {
    WGPUShaderModule stages = Module(R"(
struct VOut {
  @builtin(position) position : vec4f,
  @location(0) a : vec4f,
  @location(2) @interpolate(flat) b : vec2i,
  @location(3) @interpolate(linear, centroid) c : f32,
}
@vertex fn vs() -> VOut { var o : VOut; return o; }
@fragment fn fs_subset(@location(0) a : vec4f) -> @location(0) vec4f { return a; }
@fragment fn fs_all(@location(0) a : vec4f, @location(2) @interpolate(flat) b : vec2i,
                    @location(3) @interpolate(linear, centroid) c : f32) -> @location(0) vec4f {
  return a;
}
@fragment fn fs_missing(@location(1) a : vec4f) -> @location(0) vec4f { return a; }
@fragment fn fs_type(@location(0) @interpolate(flat) a : vec4i) -> @location(0) vec4f {
  return vec4f(a);
}
@fragment fn fs_count(@location(0) a : vec2f) -> @location(0) vec4f { return a.xyxy; }
@fragment fn fs_interpolation(@location(0) @interpolate(linear) a : vec4f) -> @location(0) vec4f {
  return a;
}
@fragment fn fs_sampling(@location(3) @interpolate(linear, sample) c : f32) -> @location(0) vec4f {
  return vec4f(c);
}
)");
    auto make = [&](const char* fragment) {
        Descriptor d(stages);
        d.Plain();
        d.vertex_entry = "vs";
        d.fragment_entry = "fs";
        d.fragment_entry = fragment;
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, d.Get()));
        return null.TakeError();
    };
    EXPECT_EQ(make("fs_subset"), "");
    EXPECT_EQ(make("fs_all"), "");
    EXPECT_EQ(make("fs_missing"),
              "The fragment input at location 1 doesn't have a corresponding vertex output.");
    // This input differs in interpolation too, flat against the default perspective, since integer
    // inputs must be flat. The expected message shows that the base type is compared first.
    EXPECT_EQ(make("fs_type"),
              "The base type (f32) of the vertex output at location 0 is different from the base "
              "type (i32) of the fragment input at location 0.");
    EXPECT_EQ(make("fs_count"),
              "The component count (4) of the vertex output at location 0 is different from the "
              "component count (2) of the fragment input at location 0.");
    // The vertex output has no attribute and so uses the default, perspective. It must match the
    // fragment's declared type even though the value types are the same.
    EXPECT_EQ(make("fs_interpolation"),
              "The interpolation type (Perspective) of the vertex output at location 0 is "
              "different from the interpolation type (Linear) of the fragment input at location "
              "0.");
    // Both sides are linear, so the comparison goes on to the sampling, where centroid and sample
    // differ.
    EXPECT_EQ(make("fs_sampling"),
              "The interpolation sampling (Centroid) of the vertex output at location 3 is "
              "different from the interpolation sampling (Sample) of the fragment input at "
              "location 3.");
}

TEST_F(RenderPipelineTest, ExplicitLayouts) {
    WGPUShaderModule bound = Module(R"(
@group(0) @binding(0) var<uniform> u : vec4f;
@vertex fn vs() -> @builtin(position) vec4f { return u; }
@fragment fn fs() -> @location(0) vec4f { return u; }
)");
    // Makes a pipeline layout with one uniform buffer at group 0, binding 0, visible to the given
    // stages. The caller owns the result and has to release it.
    auto layout_of = [&](WGPUShaderStageFlags visibility) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = 0;
        entry.visibility = visibility;
        entry.buffer.type = WGPUBufferBindingType_Uniform;
        WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
        bgl_descriptor.entryCount = 1;
        bgl_descriptor.entries = &entry;
        WGPUBindGroupLayout bgl = wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
        WGPUPipelineLayoutDescriptor descriptor = {};
        descriptor.bindGroupLayoutCount = 1;
        descriptor.bindGroupLayouts = &bgl;
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
        // The layout goes on being used after this, so the local reference to the bind group
        // layout is no longer needed once the pipeline layout exists.
        wgpuBindGroupLayoutRelease(bgl);
        return layout;
    };
    auto make = [&](WGPUPipelineLayout layout) {
        Descriptor d(bound);
        d.Plain();
        d.vertex_entry = "vs";
        d.fragment_entry = "fs";
        d.layout = layout;
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(null.device, d.Get()));
        return null.TakeErrors();
    };
    WGPUPipelineLayout both = layout_of(WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
    EXPECT_TRUE(make(both).empty());
    // Both stages read the same uniform. The vertex stage passes with this layout, so the error
    // has to come from the fragment stage, which the context lines checked below confirm.
    WGPUPipelineLayout vertex_only = layout_of(WGPUShaderStage_Vertex);
    std::vector<std::string> errors = make(vertex_only);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, errors[0].find('\n')),
              "Entry point's stage (ShaderStage::Fragment) is not in the binding visibility in "
              "the layout (ShaderStage::Vertex).");
    EXPECT_NE(errors[0].find(" - While validating fragment stage ([ShaderModule], entryPoint: "
                             "fs).\n - While validating fragment state.\n"),
              std::string::npos);
    // No bind group layouts at all, so the check fails on the missing group before visibility or
    // buffer type can matter.
    WGPUPipelineLayoutDescriptor empty_descriptor = {};
    WGPUPipelineLayout empty = wgpuDeviceCreatePipelineLayout(null.device, &empty_descriptor);
    errors = make(empty);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, errors[0].find('\n')),
              "The entry-point uses bindings in group 0 but [PipelineLayout] doesn't have a "
              "BindGroupLayout for this index");
    wgpuPipelineLayoutRelease(empty);
    wgpuPipelineLayoutRelease(vertex_only);
    wgpuPipelineLayoutRelease(both);
}

TEST_F(RenderPipelineTest, ObjectState) {
    // Two buffers with different step modes: slot 0 feeds locations 0 and 3 per vertex, and slot 1
    // feeds location 1 per instance. Location 1 now gets a Float32x2 where the shader declares
    // vec4f; this is valid because the base type must match but the component count need not.
    Descriptor d(module);
    d.buffers.push_back({});
    d.buffers[1].arrayStride = 8;
    d.buffers[1].stepMode = WGPUVertexStepMode_Instance;
    d.attributes[0][1].shaderLocation = 3;
    d.attributes.push_back({{WGPUVertexFormat_Float32x2, 0, 1}});
    d.has_depth_stencil = true;
    d.depth_stencil.depthBias = 2;
    d.depth_stencil.stencilFront.passOp = WGPUStencilOperation_Replace;
    d.primitive.cullMode = WGPUCullMode_Back;
    d.multisample.count = 4;
    d.targets.resize(2, d.targets[0]);
    d.targets[1].format = WGPUTextureFormat_R32Float;
    // The shader has no output at location 1, so the mask must be zero. The target still counts as
    // an attachment, which is why the colour mask checked below is 0b11.
    d.targets[1].writeMask = WGPUColorWriteMask_None;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    ASSERT_EQ(null.TakeError(), "");
    // The C handle is the address of the C++ object in this implementation, so the tests reach the
    // getters by a cast. The pointer is good until the handle is released.
    const auto* base = reinterpret_cast<const RenderPipelineBase*>(pipeline);
    EXPECT_EQ(base->GetVertexBufferCount(), 2u);
    EXPECT_EQ(base->GetVertexBuffersUsed().to_ulong(), 0b11u);
    EXPECT_EQ(base->GetVertexStepBuffers().to_ulong(), 0b01u);
    EXPECT_EQ(base->GetInstanceStepBuffers().to_ulong(), 0b10u);
    // Bits 0, 1 and 3 for the locations in use: 1 + 2 + 8 = 0b1011. The mask is indexed by shader
    // location, not by the attribute's position in its buffer.
    EXPECT_EQ(base->GetAttributeLocationsUsed().to_ulong(), 0b1011u);
    EXPECT_EQ(base->GetAttribute(1).bufferSlot, 1u);
    EXPECT_EQ(base->GetAttribute(3).offset, 16u);
    EXPECT_EQ(base->GetVertexBuffer(0).arrayStride, 32u);
    // The furthest end of an attribute in the slot: the larger of 0 + 16 and 16 + 16, so 32. It
    // equals the stride here just because the attributes fill it; it is computed from offsets and
    // sizes.
    EXPECT_EQ(base->GetVertexBuffer(0).lastElementBytes, 32u);
    EXPECT_EQ(base->GetVertexBuffer(1).lastElementBytes, 8u);
    EXPECT_EQ(base->GetColorAttachmentsMask().to_ulong(), 0b11u);
    EXPECT_EQ(base->GetTargetFormat(1), WGPUTextureFormat_R32Float);
    EXPECT_TRUE(base->HasDepthStencilAttachment());
    EXPECT_EQ(base->GetDepthStencilFormat(), WGPUTextureFormat_Depth24PlusStencil8);
    EXPECT_EQ(base->GetSampleCount(), 4u);
    EXPECT_TRUE(base->HasDepthBias());
    EXPECT_TRUE(base->IsDepthWriting());
    // The stencil front face writes and back faces are the culled ones.
    EXPECT_TRUE(base->IsStencilWriting());
    EXPECT_EQ(base->GetCullMode(), WGPUCullMode_Back);
    EXPECT_FALSE(base->HasUnclippedDepth());
    wgpuRenderPipelineRelease(pipeline);

    // Culling the only face that writes stencil makes the pipeline write none.
    d.primitive.cullMode = WGPUCullMode_Front;
    // Calling Get() again picks up the new cull mode. Only the front face has a writing operation,
    // and front faces are now culled, so the pipeline cannot write stencil even though its state
    // still says Replace.
    pipeline = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    EXPECT_FALSE(reinterpret_cast<const RenderPipelineBase*>(pipeline)->IsStencilWriting());
    wgpuRenderPipelineRelease(pipeline);
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(RenderPipelineTest, EqualPipelinesAreOneObject) {
    Descriptor d(module);
    WGPURenderPipeline first = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    WGPURenderPipeline second = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    // The second creation finds the first pipeline by its content and returns the same object.
    // Each call gives its own reference, so the handle is released twice at the end.
    EXPECT_EQ(first, second);
    // Each state that differs makes another pipeline.
    const std::vector<std::function<void(Descriptor&)>> changes = {
        [](Descriptor& x) { x.primitive.cullMode = WGPUCullMode_Back; },
        [](Descriptor& x) { x.primitive.frontFace = WGPUFrontFace_CW; },
        [](Descriptor& x) { x.multisample.mask = 1; },
        [](Descriptor& x) { x.targets[0].writeMask = WGPUColorWriteMask_Red; },
        [](Descriptor& x) {
            x.blended = true;
            x.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One)};
        },
        [](Descriptor& x) { x.buffers[0].arrayStride = 48; },
        [](Descriptor& x) { x.attributes[0][1].offset = 12; },
        [](Descriptor& x) { x.has_depth_stencil = true; },
        [](Descriptor& x) { x.targets[0].format = WGPUTextureFormat_BGRA8Unorm; },
    };
    // The earlier pipelines are held until the loop is done. If they were released at once, a new
    // object could be given the address of a dead one, and comparing handles would prove nothing.
    std::vector<WGPURenderPipeline> others;
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        Descriptor other(module);
        changes[i](other);
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, other.Get());
        EXPECT_EQ(null.TakeError(), "");
        EXPECT_NE(pipeline, first);
        // Comparing with the earlier ones as well as with `first` shows that no two of the changed
        // states are taken for each other by the cache.
        for (WGPURenderPipeline earlier : others) {
            EXPECT_NE(pipeline, earlier);
        }
        others.push_back(pipeline);
    }
    for (WGPURenderPipeline pipeline : others) {
        wgpuRenderPipelineRelease(pipeline);
    }
    wgpuRenderPipelineRelease(second);
    wgpuRenderPipelineRelease(first);
}

// Collects what the creation callback delivers. The object is passed as `userdata`, so it has to
// outlive the callback; `calls` lets a test check that the callback ran once and not before the
// flush.
struct RenderAnswer {
    int calls = 0;
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
    WGPURenderPipeline pipeline = nullptr;
    std::string message;
    static void On(WGPUCreatePipelineAsyncStatus status,
                   WGPURenderPipeline pipeline,
                   const char* message,
                   void* userdata) {
        auto* answer = static_cast<RenderAnswer*>(userdata);
        ++answer->calls;
        answer->status = status;
        // The reference passes to the receiver, so a test that gets a pipeline must release it.
        answer->pipeline = pipeline;
        // Building a std::string from a null pointer is undefined, so a missing message is stored
        // as an empty one.
        answer->message = message != nullptr ? message : "";
    }
};

TEST_F(RenderPipelineTest, AsyncCreation) {
    Descriptor d(module);
    RenderAnswer answer;
    wgpuDeviceCreateRenderPipelineAsync(null.device, d.Get(), &RenderAnswer::On, &answer);
    // Creation must not call back from inside the call itself; the answer comes when the device is
    // flushed on the next line.
    EXPECT_EQ(answer.calls, 0);
    null.Flush();
    ASSERT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    ASSERT_NE(answer.pipeline, nullptr);
    // The sync creation of the same descriptor finds the async one in the cache.
    WGPURenderPipeline sync = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    // Holds only while `answer.pipeline` is still referenced, so the async result is released
    // after this comparison.
    EXPECT_EQ(sync, answer.pipeline);
    wgpuRenderPipelineRelease(sync);
    wgpuRenderPipelineRelease(answer.pipeline);

    // Validation errors reach the callback, not the error scopes.
    RenderAnswer failed;
    // Reuses the descriptor that has just succeeded, so the count of 3 is the only reason to fail.
    d.multisample.count = 3;
    wgpuDeviceCreateRenderPipelineAsync(null.device, d.Get(), &RenderAnswer::On, &failed);
    null.Flush();
    ASSERT_EQ(failed.calls, 1);
    EXPECT_EQ(failed.status, WGPUCreatePipelineAsyncStatus_ValidationError);
    // Unlike the synchronous call, which returns an error object, a failed async creation hands
    // over null, so there is nothing to release.
    EXPECT_EQ(failed.pipeline, nullptr);
    EXPECT_EQ(failed.message.substr(0, failed.message.find('\n')),
              "Multisample count (3) is not supported.");
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(RenderPipelineTest, AsyncCreationOnALostDevice) {
    Descriptor d(module);
    // The module was created before the device is destroyed, so the descriptor itself is still a
    // valid one and the lost device is what changes the outcome.
    wgpuDeviceDestroy(null.device);
    RenderAnswer answer;
    wgpuDeviceCreateRenderPipelineAsync(null.device, d.Get(), &RenderAnswer::On, &answer);
    null.Flush();
    ASSERT_EQ(answer.calls, 1);
    // A lost device makes an error pipeline that it reports as created.
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    ASSERT_NE(answer.pipeline, nullptr);
    // The status alone does not show that the pipeline is unusable; the object has to be asked. It
    // is a real reference and is released like any other.
    EXPECT_TRUE(reinterpret_cast<const RenderPipelineBase*>(answer.pipeline)->IsError());
    wgpuRenderPipelineRelease(answer.pipeline);
}

TEST_F(RenderPipelineTest, PlaceholderFragmentForVertexOnlyPipelines) {
    // Without the toggle a vertex-only pipeline has one stage.
    Descriptor d(module);
    d.has_fragment = false;
    d.has_depth_stencil = true;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    const auto* base = reinterpret_cast<const RenderPipelineBase*>(pipeline);
    EXPECT_TRUE(base->HasStage(SingleShaderStage::Vertex));
    EXPECT_FALSE(base->HasStage(SingleShaderStage::Fragment));
    // The descriptor object still has its colour target, but Get() passes no fragment state, so
    // the pipeline sees no colour attachment.
    EXPECT_EQ(base->GetColorAttachmentsMask().count(), 0u);
    wgpuRenderPipelineRelease(pipeline);
}

// Runs the same fixture on a device with optional features enabled, for states that the plain
// fixture expects to be rejected.
class RenderPipelineFeaturesTest : public RenderPipelineTest {
  protected:
    // Static because it is called for the base class's constructor argument, before this object's
    // own part exists. The two locals are static as well: the C descriptor refers to the feature
    // list by pointer, so the list must be initialised first and stay alive.
    static const WGPUDeviceDescriptor* Features() {
        static const std::vector<WGPUFeatureName> kFeatures = {
            WGPUFeatureName_DepthClipControl, WGPUFeatureName_DualSourceBlending,
            WGPUFeatureName_Depth32FloatStencil8};
        static const WGPUDeviceDescriptor kDescriptor = DeviceWithFeatures(kFeatures);
        return &kDescriptor;
    }
    RenderPipelineFeaturesTest() : RenderPipelineTest(Features()) {}
};

TEST_F(RenderPipelineFeaturesTest, FeaturesAllowTheirStates) {
    static const WGPUPrimitiveDepthClipControl kClip = {
        {nullptr, WGPUSType_PrimitiveDepthClipControl}, true};
    Descriptor d(module);
    // The same chain that PrimitiveState rejects on a device without the feature. Its `true` value
    // is what HasUnclippedDepth() returns below.
    d.primitive_chain = &kClip.chain;
    d.has_depth_stencil = true;
    d.depth_stencil.format = WGPUTextureFormat_Depth32FloatStencil8;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, d.Get());
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_TRUE(reinterpret_cast<const RenderPipelineBase*>(pipeline)->HasUnclippedDepth());
    wgpuRenderPipelineRelease(pipeline);

    // Dual-source blending factors need the second output, which the shader declares by
    // @index(1); the factor itself is allowed.
    WGPUShaderModule dual = Module(R"(
enable brisalin_internal_dual_source_blending;
struct Out {
  @location(0) @index(0) a : vec4f,
  @location(0) @index(1) b : vec4f,
}
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs() -> Out { return Out(vec4f(), vec4f()); }
)");
    Descriptor blended(dual);
    blended.Plain();
    blended.vertex_entry = "vs";
    blended.fragment_entry = "fs";
    blended.blended = true;
    // Src1 reads the output marked @index(1). Both outputs share location 0, so a single target
    // and a single blend state are enough.
    blended.blends = {Blend(WGPUBlendOperation_Add, WGPUBlendFactor_Src1, WGPUBlendFactor_Zero)};
    pipeline = wgpuDeviceCreateRenderPipeline(null.device, blended.Get());
    EXPECT_EQ(null.TakeError(), "");
    wgpuRenderPipelineRelease(pipeline);
}

}  // namespace
}  // namespace vorn::native
