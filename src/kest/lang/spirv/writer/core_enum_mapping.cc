// The SPIR-V numbers of the core language's enumerations, shared by both of the writer's roads.

#include "kest/lang/spirv/writer/core_enum_mapping.h"

#include <cmath>
#include <variant>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {

// Translates address spaces, texel formats, builtin values, texture dimensions and interpolation
// settings to SPIR-V numbers, and reduces constants to 32 bits. Where a number is legal only under
// a further capability, the function that picks it also pushes that capability into the Module it
// is given, so a lookup can change the module and callers need not track the requirement.
// Interpolation has no number to return and goes straight into the module as decorations. The
// storage class and constant lookups touch no module.
uint32_t StorageClassOf(core::AddressSpace address_space) {
    switch (address_space) {
        case core::AddressSpace::kIn:
            return StorageClassInput;
        case core::AddressSpace::kOut:
            return StorageClassOutput;
        case core::AddressSpace::kFunction:
            return StorageClassFunction;
        case core::AddressSpace::kHandle:
            return StorageClassUniformConstant;
        case core::AddressSpace::kPrivate:
            return StorageClassPrivate;
        case core::AddressSpace::kPushConstant:
            return StorageClassPushConstant;
        case core::AddressSpace::kStorage:
            return StorageClassStorageBuffer;
        case core::AddressSpace::kUniform:
            return StorageClassUniform;
        case core::AddressSpace::kWorkgroup:
            return StorageClassWorkgroup;
        default:
            break;
    }
    // Reached for an address space without a storage class; the caller gets kSpirvEnumMax in place
    // of a usable number.
    return kSpirvEnumMax;
}

uint32_t ImageFormatOf(core::TexelFormat format, Module& module) {
    using core::TexelFormat;
    switch (format) {
        case TexelFormat::kBgra8Unorm:
            // SPIR-V has no image format with the channels in BGRA order, so this format has to be
            // replaced before the lookup.
            KEST_ICE << "bgra8unorm should have been polyfilled to rgba8unorm";
            return ImageFormatUnknown;
        case TexelFormat::kR32Float:
            return ImageFormatR32f;
        case TexelFormat::kR32Sint:
            return ImageFormatR32i;
        case TexelFormat::kR32Uint:
            return ImageFormatR32ui;
        case TexelFormat::kRg32Float:
            // The two-channel 32-bit formats are outside the set that the Shader capability
            // covers, unlike the one- and four-channel formats here, which push nothing.
            module.PushCapability(CapabilityStorageImageExtendedFormats);
            return ImageFormatRg32f;
        case TexelFormat::kRg32Sint:
            module.PushCapability(CapabilityStorageImageExtendedFormats);
            return ImageFormatRg32i;
        case TexelFormat::kRg32Uint:
            module.PushCapability(CapabilityStorageImageExtendedFormats);
            return ImageFormatRg32ui;
        case TexelFormat::kRgba16Float:
            return ImageFormatRgba16f;
        case TexelFormat::kRgba16Sint:
            return ImageFormatRgba16i;
        case TexelFormat::kRgba16Uint:
            return ImageFormatRgba16ui;
        case TexelFormat::kRgba32Float:
            return ImageFormatRgba32f;
        case TexelFormat::kRgba32Sint:
            return ImageFormatRgba32i;
        case TexelFormat::kRgba32Uint:
            return ImageFormatRgba32ui;
        case TexelFormat::kRgba8Sint:
            return ImageFormatRgba8i;
        case TexelFormat::kRgba8Snorm:
            return ImageFormatRgba8Snorm;
        case TexelFormat::kRgba8Uint:
            return ImageFormatRgba8ui;
        case TexelFormat::kRgba8Unorm:
            return ImageFormatRgba8;
        case TexelFormat::kUndefined:
            return ImageFormatUnknown;
    }
    return ImageFormatUnknown;
}

// The address space matters only for kPosition; the other builtins map to the same number for
// inputs and outputs. An undefined builtin gives kSpirvEnumMax.
uint32_t BuiltInOf(core::BuiltinValue builtin, core::AddressSpace address_space, Module& module) {
    switch (builtin) {
        case core::BuiltinValue::kPointSize:
            return BuiltInPointSize;
        case core::BuiltinValue::kFragDepth:
            return BuiltInFragDepth;
        case core::BuiltinValue::kFrontFacing:
            return BuiltInFrontFacing;
        case core::BuiltinValue::kGlobalInvocationId:
            return BuiltInGlobalInvocationId;
        case core::BuiltinValue::kInstanceIndex:
            return BuiltInInstanceIndex;
        case core::BuiltinValue::kLocalInvocationId:
            return BuiltInLocalInvocationId;
        case core::BuiltinValue::kLocalInvocationIndex:
            return BuiltInLocalInvocationIndex;
        case core::BuiltinValue::kNumWorkgroups:
            return BuiltInNumWorkgroups;
        case core::BuiltinValue::kPosition:
            // WGSL has one position builtin where SPIR-V has two: a vertex shader's output is
            // Position, while a fragment shader's input is FragCoord.
            return address_space == core::AddressSpace::kOut ? BuiltInPosition : BuiltInFragCoord;
        case core::BuiltinValue::kSampleIndex:
            module.PushCapability(CapabilitySampleRateShading);
            return BuiltInSampleId;
        case core::BuiltinValue::kSampleMask:
            return BuiltInSampleMask;
        case core::BuiltinValue::kSubgroupInvocationId:
            module.PushCapability(CapabilityGroupNonUniform);
            return BuiltInSubgroupLocalInvocationId;
        case core::BuiltinValue::kSubgroupSize:
            module.PushCapability(CapabilityGroupNonUniform);
            return BuiltInSubgroupSize;
        case core::BuiltinValue::kVertexIndex:
            return BuiltInVertexIndex;
        case core::BuiltinValue::kWorkgroupId:
            return BuiltInWorkgroupId;
        case core::BuiltinValue::kUndefined:
            break;
    }
    return kSpirvEnumMax;
}

// Returns the dimension together with the arrayed flag, 1 for the array forms: a 2D array gives
// {Dim2D, 1} and a cube {DimCube, 0}. The texture's class only decides which capability is pushed,
// never the pair returned.
ImageDimension ImageDimensionOf(const core::type::Texture* texture, Module& module) {
    switch (texture->Dim()) {
        case core::type::TextureDimension::k1d:
            // SPIR-V splits 1D support by use: Sampled1D for sampled images and Image1D for
            // storage images, so just the one that applies is declared.
            if (texture->Is<core::type::SampledTexture>()) {
                module.PushCapability(CapabilitySampled1D);
            } else if (texture->Is<core::type::StorageTexture>()) {
                module.PushCapability(CapabilityImage1D);
            }
            return {Dim1D, 0};
        case core::type::TextureDimension::k2d:
            return {Dim2D, 0};
        case core::type::TextureDimension::k2dArray:
            return {Dim2D, 1};
        case core::type::TextureDimension::k3d:
            return {Dim3D, 0};
        case core::type::TextureDimension::kCube:
            return {DimCube, 0};
        case core::type::TextureDimension::kCubeArray:
            if (texture->IsAnyOf<core::type::SampledTexture, core::type::DepthTexture>()) {
                module.PushCapability(CapabilitySampledCubeArray);
            }
            return {DimCube, 1};
        case core::type::TextureDimension::kNone:
            break;
    }
    return {Dim1D, 0};
}

// Type and sampling are handled independently, so `id` gets from zero to two decorations. Linear
// with sample, for instance, pushes NoPerspective, then the SampleRateShading capability and
// Sample.
void PushInterpolationDecorations(Module& module,
                                  uint32_t id,
                                  core::InterpolationType type,
                                  core::InterpolationSampling sampling) {
    switch (type) {
        case core::InterpolationType::kFlat:
            module.PushAnnotation(OpDecorate, {id, DecorationFlat});
            break;
        case core::InterpolationType::kLinear:
            module.PushAnnotation(OpDecorate, {id, DecorationNoPerspective});
            break;
        // Perspective interpolation at the pixel centre is what SPIR-V does with an undecorated
        // variable, so neither this case nor kCenter below writes anything.
        case core::InterpolationType::kPerspective:
        case core::InterpolationType::kUndefined:
            break;
    }
    switch (sampling) {
        case core::InterpolationSampling::kSample:
            module.PushCapability(CapabilitySampleRateShading);
            module.PushAnnotation(OpDecorate, {id, DecorationSample});
            break;
        case core::InterpolationSampling::kCentroid:
            module.PushAnnotation(OpDecorate, {id, DecorationCentroid});
            break;
        case core::InterpolationSampling::kCenter:
        case core::InterpolationSampling::kUndefined:
            break;
    }
}

// Gives the value modulo 2^32, with fractions dropped toward zero first: the integer -1 and the
// float -1.5 both give 0xffffffff, and the float 4294967298.0 gives 2. `value` must not be null.
uint32_t LowBitsOf(const core::constant::Value* value) {
    const auto internal = value->InternalValue();
    if (auto* integer = std::get_if<core::AInt>(&internal)) {
        return static_cast<uint32_t>(static_cast<uint64_t>(integer->value));
    }
    if (auto* real = std::get_if<core::AFloat>(&internal)) {
        const double truncated = std::trunc(real->value);
        // The bounds lie just inside the range of int64_t, about 9.22e18, because converting a
        // double beyond it is undefined behaviour. Writing the test as a negation also sends NaN
        // to 0, since NaN fails both comparisons.
        if (!(truncated >= -9.2e18 && truncated <= 9.2e18)) {
            return 0;
        }
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(truncated)));
    }
    // A constant that holds neither an abstract integer nor an abstract float ends here as 0.
    return 0;
}

}  // namespace kest::spirv::writer
