// The message formatters of API objects, value structures, internal flags and enumerations.

#include "vorn/native/formatters.h"

#include <bit>
#include <initializer_list>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "vorn/native/flag_names.h"

using vorn::native::StringFormatConvertResult;

namespace {

// Turns API structures, internal flags, enumerations and pipeline state into text for error
// messages. Abseil picks an AbslFormatConvert overload by argument type, and the overload appends
// its text to the sink and reports success. The overloads for the C structures sit in the global
// namespace, where argument-dependent lookup finds them, while those for internal types sit in
// vorn::native. Flag sets and plain enumerations share two table-driven helpers whose name lists
// must follow the numeric values. The functions in detail assemble longer descriptions from these
// smaller pieces.
StringFormatConvertResult AppendNull(absl::FormatSink* sink) {
    sink->Append("[null]");
    return {true};
}

}  // namespace

// Takes a pointer, so messages pass the address of the colour and a missing structure prints as
// [null] instead of being dereferenced. The other structure overloads below follow the same rule.
StringFormatConvertResult AbslFormatConvert(const WGPUColor* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    // %f prints six decimals, so a red of 0.5 reads as r:0.500000. The temporary string lives
    // until the end of the statement, long enough for the sink to take its characters.
    sink->Append(
        absl::StrFormat("[Color r:%f, g:%f, b:%f, a:%f]", value->r, value->g, value->b, value->a));
    return {true};
}

StringFormatConvertResult AbslFormatConvert(const WGPUExtent2D* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    sink->Append(absl::StrFormat("[Extent2D width:%u, height:%u]", value->width, value->height));
    return {true};
}

StringFormatConvertResult AbslFormatConvert(const WGPUExtent3D* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    // An extent of 5 by 3 with one layer prints as [Extent3D width:5, height:3,
    // depthOrArrayLayers:1]. The last number is a depth for 3D textures and a layer count
    // otherwise.
    sink->Append(absl::StrFormat("[Extent3D width:%u, height:%u, depthOrArrayLayers:%u]",
                                 value->width, value->height, value->depthOrArrayLayers));
    return {true};
}

StringFormatConvertResult AbslFormatConvert(const WGPUOrigin2D* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    sink->Append(absl::StrFormat("[Origin2D x:%u, y:%u]", value->x, value->y));
    return {true};
}

StringFormatConvertResult AbslFormatConvert(const WGPUOrigin3D* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    sink->Append(absl::StrFormat("[Origin3D x:%u, y:%u, z:%u]", value->x, value->y, value->z));
    return {true};
}

StringFormatConvertResult AbslFormatConvert(const WGPUTextureDataLayout* value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    if (value == nullptr) {
        return AppendNull(sink);
    }
    // Abseil formats by the real argument type, so %u prints the 64-bit offset without a length
    // modifier. An undefined stride has no special text and appears as 4294967295.
    sink->Append(absl::StrFormat("[TextureDataLayout offset:%u, bytesPerRow:%u, rowsPerImage:%u]",
                                 value->offset, value->bytesPerRow, value->rowsPerImage));
    return {true};
}

namespace vorn::native {

namespace {

// The frontend's flag sets carry no type prefix and no parentheses.
void AppendInternalFlags(absl::FormatSink* sink,
                         uint8_t value,
                         std::initializer_list<const char*> names) {
    // Zero has no bit to name, so it needs its own text; otherwise the message would have a gap
    // where the flags belong.
    if (value == 0) {
        sink->Append("None");
        return;
    }
    // The position of a name is its bit number: the first name belongs to 0x1, the second to 0x2,
    // the third to 0x4. A new flag must be added at the matching position.
    AppendFlagNames(sink, value, names, "");
}

// A number outside the names appends nothing.
StringFormatConvertResult AppendInternalName(absl::FormatSink* sink,
                                             uint32_t value,
                                             std::initializer_list<const char*> names) {
    // The value is used directly as an index, so the bounds check must come first. An
    // initializer_list has no operator[], hence the access through begin().
    if (value < names.size()) {
        sink->Append(names.begin()[value]);
    }
    return {true};
}

}  // namespace

// Accepts numeric conversions as well as %s, which is why its result type differs from that of the
// other overloads.
EnumFormatConvertResult AbslFormatConvert(InternalErrorType value,
                                          const absl::FormatConversionSpec& spec,
                                          absl::FormatSink* sink) {
    const auto bits = static_cast<uint32_t>(value);
    // Every conversion other than %s prints the raw bits in decimal: a value with bits 0 and 2 set
    // gives 5.
    if (spec.conversion_char() != absl::FormatConversionChar::s) {
        sink->Append(absl::StrCat(bits));
        return {true};
    }
    if (bits == 0) {
        sink->Append("None");
        return {true};
    }
    // Unnamed bits count towards the parentheses but print nothing themselves.
    const bool several = std::popcount(bits) >= 2;
    // The same condition opens and closes the parentheses, so they stay balanced. Value 5 has two
    // bits set and is wrapped; value 4 has one and is not.
    if (several) {
        sink->Append("(");
    }
    // Listed in bit order: Validation is bit 0, DeviceLost bit 1, Internal bit 2 and OutOfMemory
    // bit 3.
    static constexpr const char* kNames[] = {"Validation", "DeviceLost", "Internal", "OutOfMemory"};
    AppendFlagNames(sink, bits, kNames, nullptr);
    if (several) {
        sink->Append(")");
    }
    return {true};
}

// Depth and stencil together print as Depth|Stencil, and an empty set prints as None.
StringFormatConvertResult AbslFormatConvert(Aspect value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // The plane aspects have no name here.
    AppendInternalFlags(sink, static_cast<uint8_t>(value), {"Color", "Depth", "Stencil"});
    return {true};
}

StringFormatConvertResult AbslFormatConvert(SampleTypeBit value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // The list follows the bits of SampleTypeBit from 0x1 to 0x10, so a filterable float format
    // with the bits 0x3 prints as Float|UnfilterableFloat.
    AppendInternalFlags(sink, static_cast<uint8_t>(value),
                        {"Float", "UnfilterableFloat", "Depth", "Sint", "Uint"});
    return {true};
}

StringFormatConvertResult AbslFormatConvert(BindingInfoType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // The order must agree with the case numbers in AppendBindingInfo, which casts its raw number
    // to this type to print the name next to the layout.
    return AppendInternalName(
        sink, static_cast<uint32_t>(value),
        {"buffer", "sampler", "texture", "storageTexture", "externalTexture"});
}

StringFormatConvertResult AbslFormatConvert(SingleShaderStage value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    return AppendInternalName(sink, static_cast<uint32_t>(value),
                              {"Vertex", "Fragment", "Compute"});
}

StringFormatConvertResult AbslFormatConvert(VertexFormatBaseType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // Uint comes before Sint here, the reverse of TextureComponentType below. The two lists are
    // not interchangeable.
    return AppendInternalName(sink, static_cast<uint32_t>(value), {"Float", "Uint", "Sint"});
}

StringFormatConvertResult AbslFormatConvert(TextureComponentType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // Matches the enumerators in format.h: Float is 0, Sint is 1 and Uint is 2.
    return AppendInternalName(sink, static_cast<uint32_t>(value), {"Float", "Sint", "Uint"});
}

StringFormatConvertResult AbslFormatConvert(InterStageComponentType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    return AppendInternalName(sink, static_cast<uint32_t>(value), {"i32", "u32", "f32", "f16"});
}

StringFormatConvertResult AbslFormatConvert(PixelLocalMemberType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // Shares its first three names with InterStageComponentType but has no f16, so the value 3
    // prints nothing here.
    return AppendInternalName(sink, static_cast<uint32_t>(value), {"i32", "u32", "f32"});
}

StringFormatConvertResult AbslFormatConvert(InterpolationType value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    return AppendInternalName(sink, static_cast<uint32_t>(value),
                              {"Perspective", "Linear", "Flat"});
}

StringFormatConvertResult AbslFormatConvert(InterpolationSampling value,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // None is the name of the value 0 in this list, not the text for an empty flag set.
    return AppendInternalName(sink, static_cast<uint32_t>(value),
                              {"None", "Center", "Centroid", "Sample"});
}

// Writes the type name, then the label in quotes if there is one. An unlabelled object gets
// neither quotes nor a trailing space. Surrounding brackets are left to the caller.
void AppendObjectLabelForm(absl::FormatSink* sink, ObjectType type, absl::string_view label) {
    sink->Append(ObjectTypeName(type));
    if (!label.empty()) {
        sink->Append(absl::StrFormat(" \"%s\"", label));
    }
}

namespace detail {

// A null pointer means that there is no device to describe, while a pointer to an empty string
// means a device without a label, which still prints its type name in brackets.
void AppendDeviceForm(absl::FormatSink* sink, const std::string* label) {
    if (label == nullptr) {
        sink->Append("[null]");
        return;
    }
    sink->Append("[");
    AppendObjectLabelForm(sink, ObjectType::Device, *label);
    sink->Append("]");
}

// Describes the attachment state as one line in braces. The depth-stencil format, the
// single-sampled flag and the pixel local storage appear only when their fields say that they
// apply; the colour formats and the sample count are always printed.
void AppendAttachmentState(absl::FormatSink* sink, const AttachmentStateFields& fields) {
    sink->Append("{ colorFormats: [");
    // The lowest slot not yet written. It trails the loop variable so that gaps are filled only
    // once a later used slot is found.
    size_t next = 0;
    bool first = true;
    for (size_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        // Skipping here without printing means that empty slots after the last used one leave no
        // text at all.
        if ((fields.color_mask & (1u << slot)) == 0) {
            continue;
        }
        if (!first) {
            sink->Append(", ");
        }
        first = false;
        // Empty slots below a used one show as Undefined.
        for (; next < slot; ++next) {
            // The comma can follow at once because a used slot always comes after the gap. With
            // slots 0 and 2 in use, the list reads: format of slot 0, Undefined, format of slot 2.
            sink->Append(absl::StrFormat("%s, ", wgpu::TextureFormat::Undefined));
        }
        sink->Append(absl::StrFormat("%s", fields.color_formats[slot]));
        next = slot + 1;
    }
    sink->Append("], ");
    if (fields.has_depth_stencil) {
        sink->Append(absl::StrFormat("depthStencilFormat: %s, ", fields.depth_stencil_format));
    }
    sink->Append(absl::StrFormat("sampleCount: %u", fields.sample_count));
    // Depends on the device and not on the flag, so a printed 0 means that the device has the
    // feature but this state does not use it.
    if (fields.device_has_msaa_render_to_single_sampled) {
        sink->Append(absl::StrFormat(", msaaRenderToSingleSampled: %d",
                                     fields.msaa_render_to_single_sampled ? 1 : 0));
    }
    if (fields.has_pixel_local_storage) {
        const auto& slots = fields.storage_attachment_slots;
        // Each slot takes 4 bytes, including slots without an attachment: three slots give a total
        // of 12.
        sink->Append(absl::StrFormat(", totalPixelLocalStorageSize: %d", 4 * slots.size()));
        sink->Append(", storageAttachments: [ ");
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            if (slots[slot] != wgpu::TextureFormat::Undefined) {
                // The offset comes from the slot index and not from the number of entries printed,
                // so slot 2 is at offset 8 even if slot 1 is empty. Each entry ends with a comma
                // and a space, the last one included.
                sink->Append(absl::StrFormat("{format: %s, offset: %d}, ", slots[slot], 4 * slot));
            }
        }
        sink->Append("]");
    }
    sink->Append(" }");
}

// The kind arrives as a plain number, and of the four layouts only the one it selects is read. The
// text is collected in a local string first, so a kind without a layout returns before anything
// reaches the sink.
void AppendBindingInfo(absl::FormatSink* sink,
                       uint32_t binding,
                       wgpu::ShaderStage visibility,
                       uint32_t binding_type,
                       const WGPUBufferBindingLayout& buffer,
                       const WGPUSamplerBindingLayout& sampler,
                       const WGPUTextureBindingLayout& texture,
                       const WGPUStorageTextureBindingLayout& storage_texture) {
    std::string layout;
    switch (binding_type) {
        case 0:
            layout = absl::StrFormat("%s", buffer);
            break;
        case 1:
            layout = absl::StrFormat("%s", sampler);
            break;
        case 2:
            layout = absl::StrFormat("%s", texture);
            break;
        case 3:
            layout = absl::StrFormat("%s", storage_texture);
            break;
        default:
            // External textures, and kinds that no entry has, print nothing.
            return;
    }
    // Only the kinds 0 to 3 get here, so the cast yields a type that has a name. A sampler at
    // binding 2 starts with { binding: 2, visibility: and its layout follows the word sampler.
    sink->Append(absl::StrFormat("{ binding: %u, visibility: %s, %s: %s }", binding, visibility,
                                 static_cast<BindingInfoType>(binding_type), layout));
}

}  // namespace detail

}  // namespace vorn::native
