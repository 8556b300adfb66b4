// What compute and render pipelines share: their layout, one programmable stage per shader stage
// with its override constants, and the minimum buffer sizes their shaders need.

#include "vorn/native/pipeline.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/device.h"
#include "vorn/native/entry_point_compatibility.h"
#include "vorn/native/formatters.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {

namespace {

using OverrideType = EntryPointMetadata::Override::Type;

// The switch has no default, so the empty string is reached only by a value outside the
// enumerators. The names are the WGSL spellings, as they go into the error text.
const char* OverrideTypeName(OverrideType type) {
    switch (type) {
        case OverrideType::Boolean:
            return "bool";
        case OverrideType::Float32:
            return "f32";
        case OverrideType::Uint32:
            return "u32";
        case OverrideType::Int32:
            return "i32";
        case OverrideType::Float16:
            return "f16";
    }
    return "";
}

// Expects a finite value, because ValidateOverrideConstants turns NaN and infinities away first.
// Only the range is tested, with both ends included: for a u32, 4294967295 and 1.5 pass while -1
// and 4294967296 fail. A bool takes any number.
bool IsRepresentable(OverrideType type, double value) {
    switch (type) {
        case OverrideType::Boolean:
            return true;
        case OverrideType::Float32:
            // The bounds are the largest finite f32 values written as doubles. 3.5e38 is finite as
            // a double and still fails here.
            return value >= -3.4028234663852886e38 && value <= 3.4028234663852886e38;
        case OverrideType::Uint32:
            return value >= 0 && value <= 4294967295.0;
        case OverrideType::Int32:
            return value >= -2147483648.0 && value <= 2147483647.0;
        case OverrideType::Float16:
            return value >= -65504.0 && value <= 65504.0;
    }
    return false;
}

// Walks the entries once and returns at the first bad one, then reports the uninitialized
// overrides that no entry set. `constants` must hold `constant_count` entries;
// ValidateProgrammableStage refuses a null array with a nonzero count before it calls this.
MaybeError ValidateOverrideConstants(const ShaderModuleBase* module,
                                     const EntryPointMetadata& metadata,
                                     size_t constant_count,
                                     const WGPUConstantEntry* constants) {
    // Counts down as entries set uninitialized overrides. With overrides a and b uninitialized and
    // only a given, it ends at 1 and the message below lists b.
    size_t uninitialized_left = metadata.uninitializedOverrides.size();
    std::set<std::string> seen;
    for (size_t i = 0; i < constant_count; ++i) {
        // A std::string can't be built from a null pointer, so a null key is looked up as the
        // empty string.
        const std::string key = constants[i].key != nullptr ? constants[i].key : "";
        const double value = constants[i].value;
        auto found = metadata.overrides.find(key);
        VORN_INVALID_IF(found == metadata.overrides.end(),
                        "Pipeline overridable constant \"%s\" not found in %s.", key, module);
        // This must come before the range check, which accepts any value for a bool and would let
        // a NaN through.
        VORN_INVALID_IF(!std::isfinite(value),
                        "Pipeline overridable constant \"%s\" with value (%f) is not finite in %s",
                        key, value, module);
        VORN_INVALID_IF(!IsRepresentable(found->second.type, value),
                        "Pipeline overridable constant \"%s\" with value (%f) is not representable "
                        "in type (%s)",
                        key, value, OverrideTypeName(found->second.type));
        // Refusing repeats before the countdown keeps it exact: counting one key twice would use
        // up the place of another override that is still unset.
        VORN_INVALID_IF(seen.count(key) != 0,
                        "Pipeline overridable constants \"%s\" is set more than once", key);
        if (metadata.uninitializedOverrides.count(key) != 0) {
            --uninitialized_left;
        }
        seen.insert(key);
    }
    if (uninitialized_left > 0) {
        std::string missing;
        for (const std::string& identifier : metadata.uninitializedOverrides) {
            // The names are gathered only on failure, so the usual path pays for the counter
            // alone.
            if (seen.count(identifier) == 0) {
                if (!missing.empty()) {
                    missing += ", ";
                }
                missing += identifier;
            }
        }
        return VORN_VALIDATION_ERROR(
            "There are uninitialized pipeline overridable constants, their identifiers:[%s]",
            missing);
    }
    return {};
}

// The table of vertex formats, indexed by the format's value.
constexpr VertexFormatInfo kVertexFormatTable[] = {
    {WGPUVertexFormat_Undefined, 0, 0, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Uint8x2, 2, 2, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Uint8x4, 4, 4, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Sint8x2, 2, 2, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Sint8x4, 4, 4, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Unorm8x2, 2, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Unorm8x4, 4, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Snorm8x2, 2, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Snorm8x4, 4, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Uint16x2, 4, 2, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Uint16x4, 8, 4, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Sint16x2, 4, 2, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Sint16x4, 8, 4, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Unorm16x2, 4, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Unorm16x4, 8, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Snorm16x2, 4, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Snorm16x4, 8, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float16x2, 4, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float16x4, 8, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float32, 4, 1, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float32x2, 8, 2, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float32x3, 12, 3, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Float32x4, 16, 4, VertexFormatBaseType::Float},
    {WGPUVertexFormat_Uint32, 4, 1, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Uint32x2, 8, 2, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Uint32x3, 12, 3, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Uint32x4, 16, 4, VertexFormatBaseType::Uint},
    {WGPUVertexFormat_Sint32, 4, 1, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Sint32x2, 8, 2, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Sint32x3, 12, 3, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Sint32x4, 16, 4, VertexFormatBaseType::Sint},
    {WGPUVertexFormat_Unorm10_10_10_2, 4, 4, VertexFormatBaseType::Float},
};
// This guards the number of rows, not their order. Rows must stay in the order of the enum's
// values, because the lookup indexes by value and never compares the row's `format`.
static_assert(std::size(kVertexFormatTable) == 32);

}  // namespace

// The cast to an unsigned type lets one comparison cover every value outside the table. The
// reference points into a constant table, so it stays valid for the whole run of the program.
const VertexFormatInfo& GetVertexFormatInfo(WGPUVertexFormat format) {
    const uint32_t index = static_cast<uint32_t>(format);
    return kVertexFormatTable[index < std::size(kVertexFormatTable) ? index : 0];
}

uint32_t IndexFormatSize(WGPUIndexFormat format) {
    return format == WGPUIndexFormat_Uint16 ? 2 : 4;
}

bool IsStripPrimitiveTopology(WGPUPrimitiveTopology topology) {
    return topology == WGPUPrimitiveTopology_LineStrip ||
           topology == WGPUPrimitiveTopology_TriangleStrip;
}

// The checks build on each other: the module is validated before it is searched, the entry point
// must exist before its metadata is read, and the constants array is checked before it is walked.
// The first failure ends the validation.
MaybeError ValidateProgrammableStage(DeviceBase* device,
                                     const ShaderModuleBase* module,
                                     const char* entry_point,
                                     size_t constant_count,
                                     const WGPUConstantEntry* constants,
                                     const PipelineLayoutBase* layout,
                                     SingleShaderStage stage) {
    VORN_TRY(device->ValidateObject(module));
    // A null entry point names nothing the module has.
    const std::string name = entry_point != nullptr ? entry_point : "";
    VORN_INVALID_IF(!module->HasEntryPoint(name),
                    "Entry point \"%s\" doesn't exist in the shader module %s.", name, module);
    const EntryPointMetadata& metadata = module->GetEntryPoint(name);
    // The metadata already carries its limit violations as text. They are reported together, one
    // per line, so that a single error shows them all.
    if (!metadata.infringedLimitErrors.empty()) {
        std::string violations;
        for (const std::string& violation : metadata.infringedLimitErrors) {
            violations += " - " + violation + "\n";
        }
        return VORN_VALIDATION_ERROR("Entry point \"%s\" infringes limits:\n%s", name, violations);
    }
    VORN_INVALID_IF(metadata.stage != stage,
                    "The stage (%s) of the entry point \"%s\" isn't the expected one (%s).",
                    metadata.stage, name, stage);
    // Without a layout there is nothing to compare yet: PipelineLayoutBase::CreateDefault derives
    // one from the stages and finds conflicts between them itself.
    if (layout != nullptr) {
        VORN_TRY(ValidateCompatibilityWithPipelineLayout(device, metadata, layout));
    }
    VORN_INVALID_IF(constant_count > 0 && constants == nullptr,
                    "constants is null while constantCount (%u) is not 0.", constant_count);
    // This also runs with no constants at all, since an uninitialized override that nobody set
    // must still fail.
    VORN_TRY(ValidateOverrideConstants(module, metadata, constant_count, constants));
    return {};
}

// Fills one slot of `stages_` per usable input and gathers the stage mask and the buffer sizes on
// the way. Inputs must name different stages: a second one for the same stage would replace the
// module but add its constants to those already there. A null `layout` leaves the buffer sizes
// empty.
PipelineBase::PipelineBase(DeviceBase* device,
                           PipelineLayoutBase* layout,
                           const char* label,
                           const std::vector<PipelineStageInput>& stages)
    : ApiObjectBase(device, label), layout_(layout) {
    bool first = true;
    for (const PipelineStageInput& input : stages) {
        // Without validation a stage may name no entry point of its module; it is left out.
        if (input.module == nullptr || !input.module->HasEntryPoint(input.entryPoint)) {
            continue;
        }
        const EntryPointMetadata& metadata = input.module->GetEntryPoint(input.entryPoint);
        stage_mask_ |= StageBit(input.stage);
        ProgrammableStage& stage = stages_[static_cast<uint32_t>(input.stage)];
        stage.module = input.module;
        stage.entryPoint = input.entryPoint;
        stage.metadata = &metadata;
        // emplace keeps the first value of a repeated key. Validation refuses repeats and a null
        // array with a nonzero count, so both matter only when validation is off.
        for (uint32_t i = 0; i < input.constantCount && input.constants != nullptr; ++i) {
            const char* key = input.constants[i].key;
            stage.constants.emplace(key != nullptr ? key : "", input.constants[i].value);
        }
        if (layout_ == nullptr) {
            continue;
        }
        RequiredBufferSizes sizes = ComputeRequiredBufferSizes(metadata, layout_.Get());
        // The first stage's sizes are taken whole because they give the vectors their lengths. The
        // merge below stops at the shorter vector, so merging into the empty initial ones would
        // store nothing.
        if (first) {
            minimum_buffer_sizes_ = std::move(sizes);
            first = false;
            continue;
        }
        for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
            std::vector<uint64_t>& stored = minimum_buffer_sizes_[group];
            // All sizes are computed against the same layout, so an index means the same binding
            // in each stage. If one stage needs 16 bytes and another 64, the pipeline keeps 64,
            // which satisfies both.
            for (size_t i = 0; i < stored.size() && i < sizes[group].size(); ++i) {
                stored[i] = std::max(stored[i], sizes[group][i]);
            }
        }
    }
}

// An error pipeline has no layout, no stages and an empty stage mask, so code that reads `layout_`
// has to allow for null or validate the pipeline first.
PipelineBase::PipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

PipelineBase::~PipelineBase() = default;

MaybeError PipelineBase::InitializeWithinMemory() {
    // The backends' keys, blobs and copies of what they compiled grow with the shader.
    return CreateWithinMemory(InternalErrorType::Internal, kPipelineOutOfMemory,
                              [this] { return Initialize(); });
}

MaybeError PipelineBase::ValidateGetBindGroupLayout(uint32_t group) {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_TRY(device->ValidateObject(layout_.Get()));
    // The range check protects the mask lookup after it, which doesn't check its index.
    VORN_INVALID_IF(group >= kMaxBindGroups,
                    "Bind group layout index (%u) exceeds the maximum number of bind groups (%u).",
                    group, kMaxBindGroups);
    // A group that no shader uses can still pass: a default layout also covers the empty groups
    // below its last used one.
    VORN_INVALID_IF(!layout_->GetBindGroupLayoutsMask()[group],
                    "Bind group layout index (%u) doesn't correspond to a bind group for this "
                    "pipeline.",
                    group);
    return {};
}

// Validation comes first because the lookup indexes an array by `group`. The returned Ref holds
// its own reference, so the layout can outlive the pipeline.
ResultOrError<Ref<BindGroupLayoutBase>> PipelineBase::GetBindGroupLayout(uint32_t group) {
    VORN_TRY(ValidateGetBindGroupLayout(group));
    return Ref<BindGroupLayoutBase>(layout_->GetApiBindGroupLayout(group));
}

// On failure the error goes to the device and the caller gets an error layout instead of null. In
// both cases Detach hands the reference to the caller, who must release it.
BindGroupLayoutBase* PipelineBase::APIGetBindGroupLayout(uint32_t group) {
    DeviceBase* device = GetDevice();
    Ref<BindGroupLayoutBase> layout;
    if (device->ConsumedError(GetBindGroupLayout(group), &layout, InternalErrorType::None,
                              "Validating GetBindGroupLayout (%u) on %s", group, this)) {
        return BindGroupLayoutBase::MakeError(device).Detach();
    }
    return layout.Detach();
}

// Pipelines that EqualForCache calls equal must hash alike, so a field added to one function needs
// a look at the other. Absent stages are skipped, as the stage mask already tells which ones
// exist.
uint64_t PipelineBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(layout_ != nullptr ? layout_->GetContentHash() : 0);
    hasher.Record(stage_mask_);
    for (const ProgrammableStage& stage : stages_) {
        if (stage.module == nullptr) {
            continue;
        }
        hasher.Record(stage.module->GetContentHash());
        hasher.Record(stage.entryPoint);
        // The map is sorted by key, so the order in which a descriptor lists its constants doesn't
        // change the hash.
        for (const auto& [key, value] : stage.constants) {
            hasher.Record(key);
            // -0.0 and 0.0 compare equal in EqualForCache but differ in their bits, so both are
            // recorded as 0.0.
            hasher.Record(value == 0.0 ? 0.0 : value);
        }
    }
    return hasher.GetContentHash();
}

// Layouts and modules are compared by address: two objects with the same contents count as
// different here, even if their hashes match.
bool PipelineBase::EqualForCache(const PipelineBase* a, const PipelineBase* b) {
    if (a->layout_ != b->layout_ || a->stage_mask_ != b->stage_mask_) {
        return false;
    }
    for (uint32_t i = 0; i < kNumStages; ++i) {
        const ProgrammableStage& x = a->stages_[i];
        const ProgrammableStage& y = b->stages_[i];
        // The equal sizes checked here let the loop below advance both iterators while testing
        // only one for its end.
        if (x.module != y.module || x.entryPoint != y.entryPoint ||
            x.constants.size() != y.constants.size()) {
            return false;
        }
        for (auto i_x = x.constants.begin(), i_y = y.constants.begin(); i_x != x.constants.end();
             ++i_x, ++i_y) {
            // A NaN, possible only without validation, is unequal even to itself, so such a
            // pipeline never matches another.
            if (i_x->first != i_y->first || !(i_x->second == i_y->second)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace vorn::native
