// How messages print the runtime's objects, structures, enumerations and flags under "%s".

#ifndef SRC_VORN_NATIVE_FORMATTERS_H_
#define SRC_VORN_NATIVE_FORMATTERS_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"
#include "vorn/native/descriptor_formatters_autogen.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/error_data.h"
#include "vorn/native/object_type_autogen.h"
#include "webgpu/webgpu.h"
#include "webgpu/webgpu_cpp.h"

// How messages print the implementation's own values under "%s": API objects by kind and label
// ([Buffer "vb"], [Invalid Texture "t"], [null]), the device, the value structures of the C
// interface, attachment states, bind group layout entries, and the frontend's internal
// enumerations and flag sets. Every conversion succeeds and ignores flags, width and precision.
// Enumerations, flag sets and descriptors of the API are in the generated formatters included
// above.

namespace vorn::native {

// The conversion that the implementation's own types accept: s only.
using StringFormatConvertResult = absl::FormatConvertResult<absl::FormatConversionCharSet::kString>;

}  // namespace vorn::native

// The value structures, by pointer; null prints [null]. Each is named, then its fields follow in
// the order of the C structure: [Extent3D width:1, height:2, depthOrArrayLayers:3].
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUColor* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUExtent2D* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUExtent3D* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUOrigin2D* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUOrigin3D* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUTextureDataLayout* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink);

namespace vorn::native {

class DeviceBase;
class TextureBase;

}  // namespace vorn::native

// [ImageCopyTexture texture: [Texture "t"], mipLevel: 0, origin: [Origin3D x:0, y:0, z:0],
// aspect: TextureAspect::All]. The texture handle is the frontend's texture itself; a template
// so that the conversion exists before the texture's class is complete.
template <typename Texture = vorn::native::TextureBase>
vorn::native::StringFormatConvertResult AbslFormatConvert(const WGPUImageCopyTexture* value,
                                                          const absl::FormatConversionSpec& spec,
                                                          absl::FormatSink* sink) {
    if (value == nullptr) {
        sink->Append("[null]");
        return {true};
    }
    sink->Append(
        absl::StrFormat("[ImageCopyTexture texture: %s, mipLevel: %u, origin: %s, aspect: %s]",
                        reinterpret_cast<const Texture*>(value->texture), value->mipLevel,
                        &value->origin, static_cast<wgpu::TextureAspect>(value->aspect)));
    return {true};
}

namespace vorn::native {

// The frontend's own enumerations and flag sets that messages mention; their definitions live
// with the resources that use them.
enum class Aspect : uint8_t;
enum class SampleTypeBit : uint8_t;
enum class BindingInfoType : uint32_t;
enum class SingleShaderStage : uint32_t;
enum class VertexFormatBaseType : uint32_t;
enum class TextureComponentType : uint32_t;
enum class InterStageComponentType : uint32_t;
enum class PixelLocalMemberType : uint32_t;
enum class InterpolationType : uint32_t;
enum class InterpolationSampling : uint32_t;

// Under "%s" the names of the kinds (None, Validation, (DeviceLost|Internal)); under an integer
// conversion the plain decimal number.
EnumFormatConvertResult AbslFormatConvert(InternalErrorType value,
                                          const absl::FormatConversionSpec& spec,
                                          absl::FormatSink* sink);

// Flag sets print their named flags joined by "|", remaining bits in hexadecimal, None for
// none; an enumeration prints its value's name, or nothing for a number without one. Neither
// carries a type prefix.
StringFormatConvertResult AbslFormatConvert(Aspect value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(SampleTypeBit value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(BindingInfoType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(SingleShaderStage value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(VertexFormatBaseType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(TextureComponentType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(InterStageComponentType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(PixelLocalMemberType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(InterpolationType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);
StringFormatConvertResult AbslFormatConvert(InterpolationSampling value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink);

// The label form of an object as the object base appends it: the kind's name, then, when the
// label is not empty, a space and the label in double quotes, unescaped. The overrides of
// texture views, command buffers and render bundles append their own parts after it.
void AppendObjectLabelForm(absl::FormatSink* sink, ObjectType type, absl::string_view label);

// What an API object answers for its text: whether it is an error object, and its label form.
template <typename T>
concept FormattableApiObject = requires(const T& object, absl::FormatSink* sink) {
    { object.IsError() } -> std::convertible_to<bool>;
    object.FormatLabel(sink);
};

// An API object prints as "[", "Invalid " for an error object, its label form and "]".
template <FormattableApiObject T>
StringFormatConvertResult AbslFormatConvert(const T* object,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (object == nullptr) {
        sink->Append("[null]");
        return {true};
    }
    sink->Append(object->IsError() ? "[Invalid " : "[");
    object->FormatLabel(sink);
    sink->Append("]");
    return {true};
}

namespace detail {

void AppendDeviceForm(absl::FormatSink* sink, const std::string* label);

}  // namespace detail

// The device prints as [Device] or [Device "label"]; it has no error form. A template so that
// the conversion exists before the device's class is complete; only the device instantiates it.
template <typename T>
requires std::derived_from<T, DeviceBase> StringFormatConvertResult
AbslFormatConvert(const T* device, const absl::FormatConversionSpec& spec, absl::FormatSink* sink) {
    detail::AppendDeviceForm(sink, device != nullptr ? &device->GetLabel() : nullptr);
    return {true};
}

// What an attachment state answers for its text.
template <typename T>
concept FormattableAttachmentState = requires(const T& state, size_t slot) {
    state.GetColorAttachmentsMask();
    state.GetColorAttachmentFormat(slot);
    { state.HasDepthStencilAttachment() } -> std::convertible_to<bool>;
    state.GetDepthStencilFormat();
    { state.GetSampleCount() } -> std::convertible_to<uint32_t>;
    { state.IsMSAARenderToSingleSampledEnabled() } -> std::convertible_to<bool>;
    { state.HasPixelLocalStorage() } -> std::convertible_to<bool>;
    state.GetStorageAttachmentSlots();
    state.GetDevice()->HasFeature(20);
};

namespace detail {

inline constexpr size_t kMaxColorAttachments = 8;
// The index of the feature "MSAA-render-to-single-sampled" in the device's feature table.
inline constexpr uint32_t kMSAARenderToSingleSampledFeatureIndex = 20;

struct AttachmentStateFields {
    uint32_t color_mask = 0;  // bit i: slot i holds an attachment
    wgpu::TextureFormat color_formats[kMaxColorAttachments] = {};
    bool has_depth_stencil = false;
    wgpu::TextureFormat depth_stencil_format = wgpu::TextureFormat::Undefined;
    uint32_t sample_count = 0;
    bool device_has_msaa_render_to_single_sampled = false;
    bool msaa_render_to_single_sampled = false;
    bool has_pixel_local_storage = false;
    std::vector<wgpu::TextureFormat> storage_attachment_slots;
};

void AppendAttachmentState(absl::FormatSink* sink, const AttachmentStateFields& fields);

template <typename Mask>
bool IsSlotUsed(const Mask& mask, size_t slot) {
    if constexpr (std::is_integral_v<Mask>) {
        return ((mask >> slot) & 1) != 0;
    } else {
        return mask[slot];
    }
}

}  // namespace detail

// { colorFormats: [...], depthStencilFormat: ..., sampleCount: 4 }, with the
// render-to-single-sampled flag only on a device that has that feature and the pixel local
// storage slots only when the state uses them.
template <FormattableAttachmentState T>
StringFormatConvertResult AbslFormatConvert(const T* state,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (state == nullptr) {
        sink->Append("[null]");
        return {true};
    }
    detail::AttachmentStateFields fields;
    const auto& mask = state->GetColorAttachmentsMask();
    for (size_t slot = 0; slot < detail::kMaxColorAttachments; ++slot) {
        if (detail::IsSlotUsed(mask, slot)) {
            fields.color_mask |= 1u << slot;
            fields.color_formats[slot] =
                static_cast<wgpu::TextureFormat>(state->GetColorAttachmentFormat(slot));
        }
    }
    fields.has_depth_stencil = state->HasDepthStencilAttachment();
    fields.depth_stencil_format = static_cast<wgpu::TextureFormat>(state->GetDepthStencilFormat());
    fields.sample_count = state->GetSampleCount();
    fields.device_has_msaa_render_to_single_sampled =
        state->GetDevice()->HasFeature(detail::kMSAARenderToSingleSampledFeatureIndex);
    fields.msaa_render_to_single_sampled = state->IsMSAARenderToSingleSampledEnabled();
    fields.has_pixel_local_storage = state->HasPixelLocalStorage();
    for (const auto& format : state->GetStorageAttachmentSlots()) {
        fields.storage_attachment_slots.push_back(static_cast<wgpu::TextureFormat>(format));
    }
    detail::AppendAttachmentState(sink, fields);
    return {true};
}

// One entry of a bind group layout: its binding number, stages, kind and the layout of its kind.
template <typename T>
concept FormattableBindingInfo = requires(const T& entry) {
    entry.binding;
    entry.visibility;
    entry.bindingType;
    { entry.buffer } -> std::convertible_to<const WGPUBufferBindingLayout&>;
    { entry.sampler } -> std::convertible_to<const WGPUSamplerBindingLayout&>;
    { entry.texture } -> std::convertible_to<const WGPUTextureBindingLayout&>;
    { entry.storageTexture } -> std::convertible_to<const WGPUStorageTextureBindingLayout&>;
};

namespace detail {

void AppendBindingInfo(absl::FormatSink* sink,
                       uint32_t binding,
                       wgpu::ShaderStage visibility,
                       uint32_t binding_type,
                       const WGPUBufferBindingLayout& buffer,
                       const WGPUSamplerBindingLayout& sampler,
                       const WGPUTextureBindingLayout& texture,
                       const WGPUStorageTextureBindingLayout& storage_texture);

}  // namespace detail

// { binding: 0, visibility: ShaderStage::Compute, buffer: { type: ..., ... } }; an external
// texture entry prints nothing.
template <FormattableBindingInfo T>
StringFormatConvertResult AbslFormatConvert(const T& entry,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    detail::AppendBindingInfo(sink, static_cast<uint32_t>(entry.binding),
                              static_cast<wgpu::ShaderStage>(entry.visibility),
                              static_cast<uint32_t>(entry.bindingType), entry.buffer, entry.sampler,
                              entry.texture, entry.storageTexture);
    return {true};
}

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FORMATTERS_H_
