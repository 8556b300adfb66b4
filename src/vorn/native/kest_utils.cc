// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#include "vorn/native/kest_utils.h"

#include "kest/utils/ice/ice.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"

namespace vorn::native {

namespace {

thread_local DeviceBase* tls_device = nullptr;

}  // namespace

void KestICEReporter(const kest::InternalCompilerError& error) {
    DeviceBase* device = tls_device;
    if (device == nullptr) {
        return;
    }
    device->HandleError(ErrorData::Create(InternalErrorType::Internal, error.Error(), __FILE__,
                                          "KestICEReporter", __LINE__));
}

ScopedKestICEHandler::ScopedKestICEHandler(DeviceBase* device) {
    static const bool kInstalled = [] {
        kest::InternalCompilerError::SetReporter(&KestICEReporter);
        return true;
    }();
    (void)kInstalled;
    tls_device = device;
}

ScopedKestICEHandler::~ScopedKestICEHandler() {
    tls_device = nullptr;
}

kest::ast::transform::VertexPulling::Config BuildVertexPullingTransformConfig(
    const RenderPipelineBase& pipeline,
    uint32_t pullingGroup) {
    using kest::ast::transform::VertexFormat;
    using kest::ast::transform::VertexStepMode;
    kest::ast::transform::VertexPulling::Config config;
    config.pulling_group = pullingGroup;
    config.buffer_layouts.resize(pipeline.GetVertexBufferCount());
    const VertexBufferMask& slots = pipeline.GetVertexBuffersUsed();
    for (uint32_t slot = 0; slot < slots.size(); ++slot) {
        if (!slots[slot]) {
            continue;
        }
        const VertexBufferInfo& buffer = pipeline.GetVertexBuffer(slot);
        kest::ast::transform::VertexBufferLayout& layout = config.buffer_layouts[slot];
        // Validation bounded the stride by the device's limit, far below 32 bits.
        layout.array_stride = static_cast<uint32_t>(buffer.arrayStride);
        layout.step_mode = static_cast<VertexStepMode>(buffer.stepMode);
    }
    const VertexAttributeMask& locations = pipeline.GetAttributeLocationsUsed();
    for (uint32_t location = 0; location < locations.size(); ++location) {
        if (!locations[location]) {
            continue;
        }
        const VertexAttributeInfo& attribute = pipeline.GetAttribute(location);
        // The compiler's formats are the C API's without "undefined", in the same order.
        config.buffer_layouts[attribute.bufferSlot].attributes.push_back({
            .format = static_cast<VertexFormat>(attribute.format - 1),
            .offset = static_cast<uint32_t>(attribute.offset),
            .shader_location = location,
        });
    }
    return config;
}

kest::ast::transform::SubstituteOverride::Config BuildSubstituteOverridesTransformConfig(
    const ProgrammableStage& stage) {
    kest::ast::transform::SubstituteOverride::Config config;
    for (const auto& [key, value] : stage.constants) {
        auto found = stage.metadata->overrides.find(key);
        // Pipeline validation refused keys that name no override.
        if (found != stage.metadata->overrides.end()) {
            config.override_values.Add(found->second.id, value);
        }
    }
    return config;
}

kest::ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap
BuildExternalTextureTransformBindings(const PipelineLayoutBase* layout) {
    using kest::ast::transform::MultiplanarExternalTexture;
    MultiplanarExternalTexture::ExpandedBindingsMap bindings;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!layout->GetBindGroupLayoutsMask()[group]) {
            continue;
        }
        for (const auto& [number, expansion] :
             layout->GetBindGroupLayout(group)->GetExternalTextureBindingExpansionMap()) {
            bindings.Replace(kest::BindingPoint{group, expansion.plane0},
                             MultiplanarExternalTexture::ExpandedBindings{
                                 .plane1 = {group, expansion.plane1},
                                 .params = {group, expansion.params},
                             });
        }
    }
    return bindings;
}

}  // namespace vorn::native
