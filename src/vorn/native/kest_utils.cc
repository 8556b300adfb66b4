// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#include "vorn/native/kest_utils.h"

#include "kest/utils/ice/ice.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/pipeline_layout.h"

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

std::vector<ExternalTextureTransformBinding> BuildExternalTextureTransformBindings(
    const PipelineLayoutBase* layout) {
    std::vector<ExternalTextureTransformBinding> bindings;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!layout->GetBindGroupLayoutsMask()[group]) {
            continue;
        }
        for (const auto& [number, expansion] :
             layout->GetBindGroupLayout(group)->GetExternalTextureBindingExpansionMap()) {
            bindings.push_back(
                {{group, expansion.plane0}, {group, expansion.plane1}, {group, expansion.params}});
        }
    }
    return bindings;
}

}  // namespace vorn::native
