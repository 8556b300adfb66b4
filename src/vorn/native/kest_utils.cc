// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#include "vorn/native/kest_utils.h"

#include <atomic>

#include "kest/utils/ice/ice.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/device.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/platform/compiler_thread.h"

namespace vorn::native {

namespace {

// What the compiler calls that run on a thread keep for their device: their internal errors, and
// whether one of them found no memory to be kept in.
struct KeptErrors {
    std::vector<std::unique_ptr<ErrorData>> errors;
    bool lost_one = false;
};

// On the thread that runs compiler calls, while they run: that they run, and where their internal
// compiler errors go (null when they have no device).
thread_local bool tls_in_compiler_calls = false;
thread_local KeptErrors* tls_compiler_errors = nullptr;
// On the thread that asks for compiler calls: the innermost deferral of their errors.
thread_local ScopedKestICEDeferral* tls_deferral = nullptr;

std::atomic<void (*)(bool begins)> compiler_calls_observer{nullptr};

void TellObserver(bool begins) {
    if (void (*observer)(bool) = compiler_calls_observer.load(std::memory_order_acquire)) {
        observer(begins);
    }
}

// Marks the compiler calls that run on this thread, for their life.
class CompilerCallsScope {
  public:
    explicit CompilerCallsScope(KeptErrors* errors) {
        tls_in_compiler_calls = true;
        tls_compiler_errors = errors;
        TellObserver(true);
    }
    ~CompilerCallsScope() {
        TellObserver(false);
        tls_in_compiler_calls = false;
        tls_compiler_errors = nullptr;
    }
    CompilerCallsScope(const CompilerCallsScope&) = delete;
    CompilerCallsScope& operator=(const CompilerCallsScope&) = delete;
};

}  // namespace

void KestICEReporter(const kest::InternalCompilerError& error) {
    KeptErrors* kept = tls_compiler_errors;
    if (kept == nullptr) {
        return;
    }
    // A reporter must not throw.
    if (RanOutOfMemory([&] {
            kept->errors.push_back(ErrorData::Create(InternalErrorType::Internal, error.Error(),
                                                     __FILE__, "KestICEReporter", __LINE__));
        })) {
        kept->lost_one = true;
    }
}

void ObserveShaderCompilerCallsForTesting(void (*observer)(bool begins)) {
    compiler_calls_observer.store(observer, std::memory_order_release);
}

MaybeError RunShaderCompilerCalls(DeviceBase* device,
                                  CompilerCallsFor purpose,
                                  const std::function<void()>& calls) {
    if (tls_in_compiler_calls) {
        // The outermost call catches what these throw.
        calls();
        return {};
    }
    static const bool kInstalled = [] {
        kest::InternalCompilerError::SetReporter(&KestICEReporter);
        return true;
    }();
    (void)kInstalled;

    KeptErrors kept;
    bool ran = false;
    // Calls that run out of memory end there.
    const bool out_of_memory = RanOutOfMemory([&] {
        ran = platform::CompilerThreads::Get().Run([&] {
            CompilerCallsScope scope(device != nullptr ? &kept : nullptr);
            calls();
        });
    });
    ScopedKestICEDeferral* deferral = tls_deferral;
    for (std::unique_ptr<ErrorData>& error : kept.errors) {
        if (deferral != nullptr && deferral->device_ == device) {
            deferral->errors_.push_back(std::move(error));
        } else {
            device->HandleError(std::move(error));
        }
    }
    if (out_of_memory || kept.lost_one) {
        return VORN_MAKE_ERROR(purpose == CompilerCallsFor::ShaderModule
                                   ? InternalErrorType::Validation
                                   : InternalErrorType::Internal,
                               "The shader compiler ran out of memory.");
    }
    VORN_INVALID_IF(!ran,
                    "The shader compiler did not run: none of its threads could start, and this "
                    "thread has %u KiB of stack left, less than the %u KiB those threads have.",
                    platform::StackLeft() >> 10, platform::kCompilerStackSize >> 10);
    return {};
}

ScopedKestICEDeferral::ScopedKestICEDeferral(DeviceBase* device)
    : device_(device), outer_(tls_deferral) {
    tls_deferral = this;
}

ScopedKestICEDeferral::~ScopedKestICEDeferral() {
    tls_deferral = outer_;
    if (errors_.empty()) {
        return;
    }
    // A callback task is copied, so the errors are shared with it.
    auto errors = std::make_shared<std::vector<std::unique_ptr<ErrorData>>>(std::move(errors_));
    Ref<DeviceBase> device(device_);
    device_->GetCallbackTaskManager()->AddCallbackTask([device, errors] {
        Mutex::ScopedLock lock = device->GetScopedLock();
        for (std::unique_ptr<ErrorData>& error : *errors) {
            device->HandleError(std::move(error));
        }
        errors->clear();
    });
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
