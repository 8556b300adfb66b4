// EntryPointMetadata: what pipelines need of one entry point, reflected once from the compiler.

#include "vorn/native/entry_point_metadata.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "kest/lang/wgsl/inspector/inspector.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "vorn/common/assert.h"
#include "vorn/native/compilation_messages.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/string_format.h"

namespace vorn::native {

namespace inspector = kest::wgsl::inspector;

namespace {

using ResourceType = inspector::ResourceBinding::ResourceType;

// Shared by the three converters that read a component type, for vertex inputs, inter-stage
// variables and fragment outputs, so they fail with the same text.
constexpr char kUnknownComponentType[] = "Attempted to convert 'Unknown' component type from Kest";

// Half and full floats give the same base type, because the vertex base types tell float from
// integer and not one width from another. An unlisted type is an error, which ends the reflection
// of the entry point.
ResultOrError<VertexFormatBaseType> KestComponentTypeToVertexFormatBaseType(
    inspector::ComponentType type) {
    switch (type) {
        case inspector::ComponentType::kF32:
        case inspector::ComponentType::kF16:
            return VertexFormatBaseType::Float;
        case inspector::ComponentType::kU32:
            return VertexFormatBaseType::Uint;
        case inspector::ComponentType::kI32:
            return VertexFormatBaseType::Sint;
        default:
            return VORN_VALIDATION_ERROR(kUnknownComponentType);
    }
}

// Keeps F16 apart from F32, unlike the vertex and texture converters, so the record of an
// inter-stage variable still tells the two widths apart.
ResultOrError<InterStageComponentType> KestComponentTypeToInterStageComponentType(
    inspector::ComponentType type) {
    switch (type) {
        case inspector::ComponentType::kF32:
            return InterStageComponentType::F32;
        case inspector::ComponentType::kU32:
            return InterStageComponentType::U32;
        case inspector::ComponentType::kI32:
            return InterStageComponentType::I32;
        case inspector::ComponentType::kF16:
            return InterStageComponentType::F16;
        default:
            return VORN_VALIDATION_ERROR(kUnknownComponentType);
    }
}

// Serves inter-stage variables and fragment outputs alike. The result is 1 to 4, so a vec3 adds 3
// to a component total whatever its component type is.
ResultOrError<uint32_t> KestCompositionTypeToInterStageComponentCount(
    inspector::CompositionType type) {
    switch (type) {
        case inspector::CompositionType::kScalar:
            return 1u;
        case inspector::CompositionType::kVec2:
            return 2u;
        case inspector::CompositionType::kVec3:
            return 3u;
        case inspector::CompositionType::kVec4:
            return 4u;
        default:
            return VORN_VALIDATION_ERROR("Attempt to convert 'Unknown' composition type from Kest");
    }
}

ResultOrError<InterpolationType> KestInterpolationTypeToInterpolationType(
    inspector::InterpolationType type) {
    switch (type) {
        case inspector::InterpolationType::kPerspective:
            return InterpolationType::Perspective;
        case inspector::InterpolationType::kLinear:
            return InterpolationType::Linear;
        case inspector::InterpolationType::kFlat:
            return InterpolationType::Flat;
        default:
            return VORN_VALIDATION_ERROR(
                "Attempted to convert 'Unknown' interpolation type from Kest");
    }
}

// None is a value of its own here and converts without error; only a kind outside the four listed
// fails.
ResultOrError<InterpolationSampling> KestInterpolationSamplingToInterpolationSamplingType(
    inspector::InterpolationSampling type) {
    switch (type) {
        case inspector::InterpolationSampling::kNone:
            return InterpolationSampling::None;
        case inspector::InterpolationSampling::kCenter:
            return InterpolationSampling::Center;
        case inspector::InterpolationSampling::kCentroid:
            return InterpolationSampling::Centroid;
        case inspector::InterpolationSampling::kSample:
            return InterpolationSampling::Sample;
        default:
            return VORN_VALIDATION_ERROR(
                "Attempted to convert 'Unknown' interpolation sampling type from Kest");
    }
}

// Folds both float widths into Float, so a fragment output of type vec4<f16> is recorded just like
// one of type vec4<f32>.
ResultOrError<TextureComponentType> KestComponentTypeToTextureComponentType(
    inspector::ComponentType type) {
    switch (type) {
        case inspector::ComponentType::kF32:
        case inspector::ComponentType::kF16:
            return TextureComponentType::Float;
        case inspector::ComponentType::kU32:
            return TextureComponentType::Uint;
        case inspector::ComponentType::kI32:
            return TextureComponentType::Sint;
        default:
            return VORN_VALIDATION_ERROR(kUnknownComponentType);
    }
}

ResultOrError<PixelLocalMemberType> FromKestPixelLocalMemberType(
    inspector::PixelLocalMemberType type) {
    switch (type) {
        case inspector::PixelLocalMemberType::kF32:
            return PixelLocalMemberType::F32;
        case inspector::PixelLocalMemberType::kU32:
            return PixelLocalMemberType::U32;
        case inspector::PixelLocalMemberType::kI32:
            return PixelLocalMemberType::I32;
        default:
            return VORN_VALIDATION_ERROR(
                "Attempted to convert 'Unknown' pixel local member type from Kest");
    }
}

// ReflectBinding calls this only from its buffer cases, which name the same three types. A new
// buffer type has to be added in both places, or it ends in the error.
ResultOrError<WGPUBufferBindingType> KestResourceTypeToBufferBindingType(ResourceType type) {
    switch (type) {
        case ResourceType::kUniformBuffer:
            return WGPUBufferBindingType_Uniform;
        case ResourceType::kStorageBuffer:
            return WGPUBufferBindingType_Storage;
        case ResourceType::kReadOnlyStorageBuffer:
            return WGPUBufferBindingType_ReadOnlyStorage;
        default:
            return VORN_VALIDATION_ERROR("Attempted to convert non-buffer resource type");
    }
}

// The access mode is part of the resource type, so it is read from there and not from a field of
// the binding. ReflectBinding calls this only for the three types listed.
ResultOrError<WGPUStorageTextureAccess> KestResourceTypeToStorageTextureAccess(ResourceType type) {
    switch (type) {
        case ResourceType::kWriteOnlyStorageTexture:
            return WGPUStorageTextureAccess_WriteOnly;
        case ResourceType::kReadOnlyStorageTexture:
            return WGPUStorageTextureAccess_ReadOnly;
        case ResourceType::kReadWriteStorageTexture:
            return WGPUStorageTextureAccess_ReadWrite;
        default:
            return VORN_VALIDATION_ERROR("Attempted to convert non-storage texture resource type");
    }
}

// Unlike the converters above, this one has no error path: a dimension outside the list becomes
// Undefined and is stored as such in the reflection.
WGPUTextureViewDimension KestTextureDimensionToViewDimension(
    inspector::ResourceBinding::TextureDimension dimension) {
    using D = inspector::ResourceBinding::TextureDimension;
    switch (dimension) {
        case D::k1d:
            return WGPUTextureViewDimension_1D;
        case D::k2d:
            return WGPUTextureViewDimension_2D;
        case D::k2dArray:
            return WGPUTextureViewDimension_2DArray;
        case D::k3d:
            return WGPUTextureViewDimension_3D;
        case D::kCube:
            return WGPUTextureViewDimension_Cube;
        case D::kCubeArray:
            return WGPUTextureViewDimension_CubeArray;
        default:
            return WGPUTextureViewDimension_Undefined;
    }
}

// A float texture in a shader does not say whether the bound texture can be filtered, so both
// float bits are set and either kind is compatible. Integer kinds match just one sample type. An
// unknown kind gives None, which matches nothing, and not an error.
SampleTypeBit KestSampledKindToSampleTypes(inspector::ResourceBinding::SampledKind kind) {
    using K = inspector::ResourceBinding::SampledKind;
    switch (kind) {
        case K::kFloat:
            return SampleTypeBit::Float | SampleTypeBit::UnfilterableFloat;
        case K::kUInt:
            return SampleTypeBit::Uint;
        case K::kSInt:
            return SampleTypeBit::Sint;
        default:
            return SampleTypeBit::None;
    }
}

// A texel format outside the list becomes Undefined without an error. A format that needs an
// optional feature is still converted here; ReflectBinding makes the feature check on the result.
WGPUTextureFormat KestTexelFormatToTextureFormat(inspector::ResourceBinding::TexelFormat format) {
    using T = inspector::ResourceBinding::TexelFormat;
    switch (format) {
        case T::kBgra8Unorm:
            return WGPUTextureFormat_BGRA8Unorm;
        case T::kRgba8Unorm:
            return WGPUTextureFormat_RGBA8Unorm;
        case T::kRgba8Snorm:
            return WGPUTextureFormat_RGBA8Snorm;
        case T::kRgba8Uint:
            return WGPUTextureFormat_RGBA8Uint;
        case T::kRgba8Sint:
            return WGPUTextureFormat_RGBA8Sint;
        case T::kRgba16Uint:
            return WGPUTextureFormat_RGBA16Uint;
        case T::kRgba16Sint:
            return WGPUTextureFormat_RGBA16Sint;
        case T::kRgba16Float:
            return WGPUTextureFormat_RGBA16Float;
        case T::kR32Uint:
            return WGPUTextureFormat_R32Uint;
        case T::kR32Sint:
            return WGPUTextureFormat_R32Sint;
        case T::kR32Float:
            return WGPUTextureFormat_R32Float;
        case T::kRg32Uint:
            return WGPUTextureFormat_RG32Uint;
        case T::kRg32Sint:
            return WGPUTextureFormat_RG32Sint;
        case T::kRg32Float:
            return WGPUTextureFormat_RG32Float;
        case T::kRgba32Uint:
            return WGPUTextureFormat_RGBA32Uint;
        case T::kRgba32Sint:
            return WGPUTextureFormat_RGBA32Sint;
        case T::kRgba32Float:
            return WGPUTextureFormat_RGBA32Float;
        default:
            return WGPUTextureFormat_Undefined;
    }
}

// Turns one resource into the record that is later compared with a layout entry. The record
// carries no group or binding number; the caller files it under those. Only the member of `info`
// that belongs to the chosen kind is filled in.
ResultOrError<ShaderBindingReflection> ReflectBinding(const DeviceBase* device,
                                                      const inspector::ResourceBinding& resource) {
    ShaderBindingReflection info;
    switch (resource.resource_type) {
        case ResourceType::kUniformBuffer:
        case ResourceType::kStorageBuffer:
        case ResourceType::kReadOnlyStorageBuffer: {
            info.kind = BindingInfoType::Buffer;
            VORN_TRY_ASSIGN(info.buffer.type,
                            KestResourceTypeToBufferBindingType(resource.resource_type));
            // The size the shader needs of the buffer. ComputeRequiredBufferSizes takes it up for
            // bindings whose layout states no minimum size.
            info.buffer.minBindingSize = resource.size;
            break;
        }
        case ResourceType::kSampler:
        case ResourceType::kComparisonSampler:
            info.kind = BindingInfoType::Sampler;
            info.sampler.isComparison = resource.resource_type == ResourceType::kComparisonSampler;
            break;
        case ResourceType::kSampledTexture:
        case ResourceType::kMultisampledTexture:
        case ResourceType::kDepthTexture:
        case ResourceType::kDepthMultisampledTexture: {
            // Depth is decided by the resource type alone. The sampled kind is consulted only for
            // the other textures, so a depth texture gets the single bit Depth and no float bits.
            const bool depth = resource.resource_type == ResourceType::kDepthTexture ||
                               resource.resource_type == ResourceType::kDepthMultisampledTexture;
            info.kind = BindingInfoType::Texture;
            info.texture.compatibleSampleTypes =
                depth ? SampleTypeBit::Depth : KestSampledKindToSampleTypes(resource.sampled_kind);
            info.texture.viewDimension = KestTextureDimensionToViewDimension(resource.dim);
            // Multisampling is independent of the sample type: a multisampled depth texture ends
            // up with compatible type Depth and this flag set.
            info.texture.multisampled =
                resource.resource_type == ResourceType::kMultisampledTexture ||
                resource.resource_type == ResourceType::kDepthMultisampledTexture;
            break;
        }
        case ResourceType::kWriteOnlyStorageTexture:
        case ResourceType::kReadOnlyStorageTexture:
        case ResourceType::kReadWriteStorageTexture: {
            info.kind = BindingInfoType::StorageTexture;
            VORN_TRY_ASSIGN(info.storageTexture.access,
                            KestResourceTypeToStorageTextureAccess(resource.resource_type));
            info.storageTexture.format = KestTexelFormatToTextureFormat(resource.image_format);
            info.storageTexture.viewDimension = KestTextureDimensionToViewDimension(resource.dim);
            // The one check here that depends on the device. MayFailReflection foresees it from
            // the outline's texel formats, so another format tied to a feature must be added there
            // too, or its error would first show up in EntryPointMetadataTable::Get instead of at
            // module creation.
            VORN_INVALID_IF(info.storageTexture.format == WGPUTextureFormat_BGRA8Unorm &&
                                !device->HasFeature(Feature::BGRA8UnormStorage),
                            "BGRA8Unorm storage textures are not supported if optional feature "
                            "bgra8unorm-storage is not supported.");
            break;
        }
        case ResourceType::kExternalTexture:
            info.kind = BindingInfoType::ExternalTexture;
            break;
    }
    return info;
}

// The record of one inter-stage variable, or the first conversion that fails.
ResultOrError<EntryPointMetadata::InterStageVariable> ReflectInterStageVariable(
    const inspector::StageVariable& variable) {
    EntryPointMetadata::InterStageVariable info;
    VORN_TRY_ASSIGN(info.baseType,
                    KestComponentTypeToInterStageComponentType(variable.component_type));
    VORN_TRY_ASSIGN(info.componentCount,
                    KestCompositionTypeToInterStageComponentCount(variable.composition_type));
    VORN_TRY_ASSIGN(info.interpolationType,
                    KestInterpolationTypeToInterpolationType(variable.interpolation_type));
    VORN_TRY_ASSIGN(
        info.interpolationSampling,
        KestInterpolationSamplingToInterpolationSamplingType(variable.interpolation_sampling));
    return info;
}

}  // namespace

// The 64-bit FNV-1a hash: start from the offset basis, then for each byte XOR first and multiply
// by the prime second. An empty name hashes to the offset basis. The multiplication wraps modulo
// 2^64, which is well defined for unsigned integers.
size_t EntryPointNameHash::operator()(const std::string& name) const {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char character : name) {
        // Where char is signed, a byte such as 0xC3 would otherwise widen to 0xFFFFFFFFFFFFFFC3
        // and flip the upper 56 bits of the hash too, so UTF-8 names would hash differently
        // between platforms.
        hash ^= static_cast<unsigned char>(character);
        hash *= 0x100000001b3ull;
    }
    // Where size_t has 32 bits, this keeps the low half of the hash.
    return static_cast<size_t>(hash);
}

// Goes through the whole set before failing, so `messages` gets one diagnostic for each refused
// extension, in the sorted order of the set. The returned error names none of them. `messages` may
// be null, and an empty set passes.
MaybeError ValidateWGSLProgramExtension(const DeviceBase* device,
                                        const std::set<std::string>& extensions,
                                        CompilationMessages* messages) {
    const std::unordered_set<std::string> allowed = device->GetWGSLExtensionAllowList();
    kest::diag::List diagnostics;
    for (const std::string& name : extensions) {
        if (allowed.count(name) == 0) {
            diagnostics.AddError(kest::diag::System::Program,
                                 "Extension " + name + " is not allowed on the Device.");
        }
    }
    if (diagnostics.ContainsErrors()) {
        if (messages != nullptr) {
            messages->AddMessages(diagnostics);
        }
        return VORN_VALIDATION_ERROR("Shader module uses extension(s) not enabled for its device.");
    }
    return {};
}

// Problems take two routes. A value that cannot be converted, a missing feature or a duplicate
// binding returns an error and no record. Exceeding a limit only adds a text to
// infringedLimitErrors, and reflection goes on, so a module can hold an entry point that breaks a
// limit as long as no pipeline uses it. The offending variable or binding is then left out of the
// per-location and per-binding records.
ResultOrError<std::unique_ptr<EntryPointMetadata>> ReflectEntryPointUsingKest(
    const DeviceBase* device,
    inspector::Inspector& inspector,
    const inspector::EntryPoint& entry_point) {
    auto metadata = std::make_unique<EntryPointMetadata>();
    auto infringe = [&metadata](std::string message) {
        metadata->infringedLimitErrors.push_back(std::move(message));
    };

    // The map of names to ids is asked for only when the entry point has overrides to look up.
    if (!entry_point.overrides.empty()) {
        const std::map<std::string, uint16_t> ids = inspector.GetNamedOverrideIds();
        for (const inspector::Override& over : entry_point.overrides) {
            auto found = ids.find(over.name);
            // The id the inspector lists under the name takes precedence; the id in the override's
            // own record is the fallback for a name that is not listed.
            uint16_t id = found != ids.end() ? found->second : over.id;
            // The key is what a pipeline uses to set the constant: `@id(7) override scale` is
            // filed under "7", while `override scale` without an id is filed under "scale".
            std::string identifier = over.is_id_specified ? std::to_string(id) : over.name;
            EntryPointMetadata::Override record;
            record.id = id;
            // A plain cast, so the enumerators of both types must keep equal values. Reordering
            // either one would silently change the recorded types.
            record.type = static_cast<EntryPointMetadata::Override::Type>(over.type);
            record.isInitialized = over.is_initialized;
            // The record goes into the map under the same identifier that is then put in exactly
            // one of two sets, by whether the shader gives a default. The uninitialized set thus
            // lists the constants that have no value unless the pipeline supplies one.
            metadata->overrides[identifier] = record;
            (over.is_initialized ? metadata->initializedOverrides
                                 : metadata->uninitializedOverrides)
                .insert(identifier);
        }
    }

    // Relies on the inspector's stage enumerators having the same values as SingleShaderStage. The
    // choice of case in the switch below depends on it.
    metadata->stage = static_cast<SingleShaderStage>(entry_point.stage);
    if (metadata->stage == SingleShaderStage::Compute) {
        metadata->usesNumWorkgroups = entry_point.num_workgroups_used;
    }

    const auto& limits = device->GetLimits().v1;
    // The fixed arrays bound every location whatever the limit: a location past them is a limit
    // the entry point goes beyond, like one past the device's.
    const uint32_t max_vertex_attributes =
        std::min(limits.maxVertexAttributes, kMaxVertexAttributes);
    const uint32_t max_inter_stage_variables =
        std::min(limits.maxInterStageShaderVariables, kMaxInterStageShaderVariables);
    const uint32_t max_color_attachments =
        std::min(limits.maxColorAttachments, kMaxColorAttachments);
    // Not clamped like the three limits above, because it bounds a sum and never indexes an array.
    const uint32_t max_inter_stage_components = limits.maxInterStageShaderComponents;

    // Adds one inter-stage variable; its components count even when its location is too large.
    auto add_inter_stage = [&](const inspector::StageVariable& variable, const char* role,
                               uint32_t* total) -> MaybeError {
        // Converting before the location test means that an unknown type is an error even at a
        // location that is too large, and that the component count is known for the total.
        VORN_TRY_ASSIGN(EntryPointMetadata::InterStageVariable info,
                        ReflectInterStageVariable(variable));
        *total += info.componentCount;
        if (variable.location >= max_inter_stage_variables) {
            infringe(StringFormat(
                "%s variable \"%s\" has a location (%u) that is greater than or equal to (%u).",
                role, variable.name, variable.location, max_inter_stage_variables));
            // Success, not failure: the limit is already noted, and the caller should go on to the
            // next variable. Returning here also keeps the location from indexing the set and the
            // array below.
            return {};
        }
        metadata->usedInterStageVariables.set(variable.location);
        metadata->interStageVariables[variable.location] = info;
        return {};
    };

    switch (metadata->stage) {
        case SingleShaderStage::Vertex: {
            for (const inspector::StageVariable& input : entry_point.input_variables) {
                // Built-in inputs have no location and take up no attribute slot. The index
                // built-ins are recorded from their own flags after the loops.
                if (!input.has_location) {
                    continue;
                }
                // The maximum is one past the last valid location: with 16 attributes, location 15
                // is recorded and 16 is noted as an infringement. Skipping the rest protects the
                // array index, and it also means the type of such an input is not converted.
                if (input.location >= max_vertex_attributes) {
                    infringe(StringFormat(
                        "Vertex input variable \"%s\" has a location (%u) that exceeds the "
                        "maximum (%u)",
                        input.name, input.location, max_vertex_attributes));
                    continue;
                }
                // Writes straight into the slot of the location. The location is marked as used
                // only afterwards, so a set bit in usedVertexInputs always has a converted type
                // behind it.
                VORN_TRY_ASSIGN(metadata->vertexInputBaseTypes[input.location],
                                KestComponentTypeToVertexFormatBaseType(input.component_type));
                metadata->usedVertexInputs.set(input.location);
            }
            uint32_t total = 0;
            for (const inspector::StageVariable& output : entry_point.output_variables) {
                if (output.has_location) {
                    VORN_TRY(add_inter_stage(output, "Vertex output", &total));
                }
            }
            metadata->totalInterStageShaderComponents = total;
            // The limit itself is allowed; only a larger total infringes it. Outputs whose
            // location was refused are part of the total as well.
            if (total > max_inter_stage_components) {
                infringe(StringFormat(
                    "Total vertex output components count (%u) exceeds the maximum (%u).", total,
                    max_inter_stage_components));
            }
            metadata->usesVertexIndex = entry_point.vertex_index_used;
            metadata->usesInstanceIndex = entry_point.instance_index_used;
            break;
        }
        case SingleShaderStage::Fragment: {
            uint32_t total = 0;
            for (const inspector::StageVariable& input : entry_point.input_variables) {
                if (input.has_location) {
                    VORN_TRY(add_inter_stage(input, "Fragment input", &total));
                }
            }
            metadata->usesSampleMaskOutput = entry_point.output_sample_mask_used;
            metadata->usesFragDepth = entry_point.frag_depth_used;
            // Each of these built-in inputs takes one component of the same budget as the user's
            // inputs. A vec4 and a vec2 together with front_facing and sample_index make 4 + 2 + 1
            // + 1 = 8. The sample mask counts only as an input; writing it as an output or writing
            // the depth adds nothing.
            total += entry_point.front_facing_used ? 1 : 0;
            total += entry_point.input_sample_mask_used ? 1 : 0;
            total += entry_point.sample_index_used ? 1 : 0;
            metadata->totalInterStageShaderComponents = total;
            if (total > max_inter_stage_components) {
                infringe(StringFormat(
                    "Total fragment input components count (%u) exceeds the maximum (%u).", total,
                    max_inter_stage_components));
            }
            // Outputs without a location, such as the depth or the sample mask, are not color
            // targets; the flags above already cover them.
            for (const inspector::StageVariable& output : entry_point.output_variables) {
                if (!output.has_location) {
                    continue;
                }
                EntryPointMetadata::FragmentOutput info;
                // Both conversions come before the location test, so an output of unknown type
                // fails the reflection even where its location would only have infringed a limit.
                // Vertex inputs do it in the other order.
                VORN_TRY_ASSIGN(info.baseType,
                                KestComponentTypeToTextureComponentType(output.component_type));
                VORN_TRY_ASSIGN(uint32_t count, KestCompositionTypeToInterStageComponentCount(
                                                    output.composition_type));
                // The converter returns at most 4, so narrowing to 8 bits loses nothing.
                info.componentCount = static_cast<uint8_t>(count);
                if (output.location >= max_color_attachments) {
                    infringe(StringFormat(
                        "Fragment output variable \"%s\" has a location (%u) that exceeds the "
                        "maximum (%u).",
                        output.name, output.location, max_color_attachments));
                    continue;
                }
                metadata->fragmentOutputVariables[output.location] = info;
                metadata->fragmentOutputsWritten.set(output.location);
            }
            if (!entry_point.pixel_local_members.empty()) {
                metadata->usesPixelLocal = true;
                // Each member type that can be converted is a 32-bit scalar, so a block of three
                // members takes 12 bytes. A wider member type would break this product.
                metadata->pixelLocalBlockSize = 4 * entry_point.pixel_local_members.size();
                for (inspector::PixelLocalMemberType member : entry_point.pixel_local_members) {
                    VORN_TRY_ASSIGN(PixelLocalMemberType type,
                                    FromKestPixelLocalMemberType(member));
                    // Keeps the order of declaration, so the index in this list is the position of
                    // the member in the block.
                    metadata->pixelLocalMembers.push_back(type);
                }
            }
            break;
        }
        // A compute entry point has no inter-stage variables or attachments. Its workgroup size
        // may depend on overrides, so ValidateComputeStageWorkgroupSize checks it later, on a
        // program that has them substituted.
        case SingleShaderStage::Compute:
            break;
    }

    for (const inspector::ResourceBinding& resource :
         inspector.GetResourceBindings(entry_point.name)) {
        // Comes before the range tests, so a storage texture that needs a missing feature is an
        // error even in a group that is out of range.
        VORN_TRY_ASSIGN(ShaderBindingReflection info, ReflectBinding(device, resource));
        // The group is used as an index into `bindings` below, so a number at or past
        // kMaxBindGroups has to be dropped here. This bound is a constant and not one of the
        // device's limits.
        if (resource.bind_group >= kMaxBindGroups) {
            infringe(StringFormat(
                "The entry-point uses a binding with a group decoration (%u) that exceeds the "
                "maximum (%u).",
                resource.bind_group, kMaxBindGroups));
            continue;
        }
        if (resource.binding >= kMaxBindingsPerBindGroup) {
            infringe(
                StringFormat("Binding number (%u) exceeds the maxBindingsPerBindGroup limit (%u).",
                             resource.binding, kMaxBindingsPerBindGroup));
            continue;
        }
        // emplace leaves an existing entry as it is and reports false. Two variables at group 0,
        // binding 1 therefore fail the reflection instead of the second one silently replacing the
        // first.
        bool inserted =
            metadata->bindings[resource.bind_group].emplace(resource.binding, info).second;
        VORN_INVALID_IF(!inserted,
                        "Entry-point has a duplicate binding for (group:%u, binding:%u).",
                        resource.bind_group, resource.binding);
    }

    // Each pair is stored as sampler group, sampler binding, texture group, texture binding. The
    // check against the layout needs the pairs to tell that a filtering sampler meets only
    // filterable textures, which the bindings on their own cannot show.
    for (const inspector::SamplerTexturePair& pair :
         inspector.GetSamplerTextureUses(entry_point.name)) {
        metadata->samplerTexturePairs.push_back(
            {pair.sampler_binding_point.group, pair.sampler_binding_point.binding,
             pair.texture_binding_point.group, pair.texture_binding_point.binding});
    }
    return metadata;
}

namespace {

// Whether reflecting the entry point may fail. Only a value that the records cannot name, a
// storage texture format that needs a feature the device lacks, and two resources of one binding
// point fail it; the resolver refuses an entry point that reaches two variables of one binding
// point unless that check was turned off for it.
bool MayFailReflection(const inspector::EntryPointOutline& outline, bool bgra8_storage) {
    // The outline holds its texel formats as a bit set, one bit for each enumerator value, so a
    // format whose value is 3 would be bit 8. The shift works for enumerator values below 32.
    constexpr uint32_t kBgra8Unorm =
        1u << static_cast<uint32_t>(inspector::ResourceBinding::TexelFormat::kBgra8Unorm);
    // Has to cover each way in which ReflectEntryPointUsingKest can return an error. One that is
    // missed here would be deferred to EntryPointMetadataTable::Get, which can no longer fail the
    // creation of the module.
    return outline.unknown_stage_variables || outline.unknown_pixel_local_members ||
           outline.unchecked_binding_points ||
           (!bgra8_storage && (outline.storage_texel_formats & kBgra8Unorm) != 0);
}

}  // namespace

// Fills the table in two ways. An entry point whose reflection may fail is reflected now, so that
// its error fails the module; for the others only the function is noted, and the first Get makes
// the record. The inspector is kept in the table for that later work.
MaybeError ReflectShaderUsingKest(const DeviceBase* device,
                                  const kest::Program& program,
                                  CompilationMessages* messages,
                                  EntryPointMetadataTable* entry_points,
                                  std::set<std::string>* extensions) {
    entry_points->inspector_ = std::make_unique<inspector::Inspector>(program);
    inspector::Inspector& inspector = *entry_points->inspector_;
    for (std::string& name : inspector.GetUsedExtensionNames()) {
        // The names are added before they are checked, so the caller's set is filled even when the
        // check fails. Names already in the set are checked along with the new ones.
        extensions->insert(std::move(name));
    }
    VORN_TRY(ValidateWGSLProgramExtension(device, *extensions, messages));

    const std::vector<inspector::EntryPointOutline> outlines = inspector.GetEntryPointOutlines();
    // Asked only after the outlines are made, so that an error met while making them is seen
    // before any outline is used.
    VORN_INVALID_IF(inspector.HasError(), "Kest Reflection failure: Inspector: %s\n",
                    inspector.Error());
    const bool bgra8_storage = device->HasFeature(Feature::BGRA8UnormStorage);
    // Tracing covers the whole module, so it is wanted once and not once for each entry point.
    bool pairs_traced = false;
    for (const inspector::EntryPointOutline& outline : outlines) {
        // Creates the entry for every outline, including those whose record waits. Get looks names
        // up without adding them, so a name has to be in the table from here on.
        EntryPointMetadataTable::Entry& entry = entry_points->entries_[outline.name];
        entry.function = outline.function;
        if (!MayFailReflection(outline, bgra8_storage)) {
            // Tracing the texture calls' arguments to their variables walks the whole module and
            // can meet an internal compiler error, which belongs to the module's creation: here,
            // where the first record to reach its sampler/texture pairs would have traced them.
            if (!pairs_traced) {
                inspector.GetSamplerTextureUses(outline.name);
                pairs_traced = true;
            }
            continue;
        }
        ResultOrError<std::unique_ptr<EntryPointMetadata>> metadata = ReflectEntryPointUsingKest(
            device, inspector, inspector.GetEntryPoint(outline.function));
        if (metadata.IsError()) {
            std::unique_ptr<ErrorData> error = metadata.TakeError();
            // The underlying error speaks of a type or a binding only; this adds which entry point
            // it was met in. The first failure ends the loop, so later entry points are not looked
            // at.
            error->AppendContext(StringFormat("processing entry point \"%s\".", outline.name));
            error->AppendBacktrace(__FILE__, __func__, __LINE__);
            return error;
        }
        entry.owned = metadata.TakeValue();
        // Set after `owned`, which holds the record. A record that is not null makes Get return at
        // once without reflecting again.
        entry.record = entry.owned.get();
        // A full reflection asks for the sampler and texture pairs itself, so the separate call is
        // no longer needed for the entry points that follow.
        pairs_traced = true;
    }
    return {};
}

EntryPointMetadataTable::EntryPointMetadataTable() = default;

EntryPointMetadataTable::~EntryPointMetadataTable() = default;

// Makes the record on first use, by double-checked locking, and returns the same object from then
// on. The name must be one that ReflectShaderUsingKest entered; `at` throws for another. The table
// owns the record, so the reference holds until Clear or the table's destruction.
const EntryPointMetadata& EntryPointMetadataTable::Get(const DeviceBase* device,
                                                       const std::string& name) const {
    const Entry& entry = entries_.at(name);
    // The usual path, without the lock. Acquire pairs with the release store at the end of this
    // method: a thread that sees the pointer also sees the finished record behind it.
    if (const EntryPointMetadata* record = entry.record.load(std::memory_order_acquire)) {
        return *record;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have made the record while this one waited for the lock. Relaxed order is
    // enough, because the mutex already orders this load after that thread's store.
    if (const EntryPointMetadata* record = entry.record.load(std::memory_order_relaxed)) {
        return *record;
    }
    // Runs under the lock, so two calls of Get never use the shared inspector at the same time,
    // even for different entry points.
    ResultOrError<std::unique_ptr<EntryPointMetadata>> metadata =
        ReflectEntryPointUsingKest(device, *inspector_, inspector_->GetEntryPoint(entry.function));
    if (metadata.IsError()) {
        // The module's creation made every record that could fail. Should one fail all the same,
        // its error stands as a limit the entry point infringes, so that no pipeline uses it.
        VORN_UNREACHABLE();
        entry.owned = std::make_unique<EntryPointMetadata>();
        entry.owned->infringedLimitErrors.push_back(metadata.TakeError()->GetMessage());
    } else {
        entry.owned = metadata.TakeValue();
    }
    // Must come last. Publishing the pointer before the record is complete would let a reader on
    // the path without the lock see it half built.
    entry.record.store(entry.owned.get(), std::memory_order_release);
    return *entry.owned;
}

// Lists every entry, whether or not its record has been made yet. Get changes entries in place and
// adds no keys, so calling it does not alter the result.
std::vector<std::string> EntryPointMetadataTable::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) {
        names.push_back(name);
    }
    return names;
}

// Frees the records and the inspector together. References obtained from Get dangle afterwards,
// and no name can be looked up until the table is filled again.
void EntryPointMetadataTable::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    inspector_ = nullptr;
}

}  // namespace vorn::native
