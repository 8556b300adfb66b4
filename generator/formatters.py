"""Writes the formatters that messages print API values with: one for each enumeration and
bitmask of the C++ interface, one for each labelled descriptor and one for each binding layout."""

from api_model import GENERATED, DescriptionError
from naming import cpp_value_name

ENUM_RESULT = "vorn::native::EnumFormatConvertResult"
STRING_RESULT = "absl::FormatConvertResult<absl::FormatConversionCharSet::kString>"
PARAMS = "const absl::FormatConversionSpec& spec, absl::FormatSink* sink"

# Facts of the API that the description must reproduce, kept only here. When adding a descriptor
# with a label or a binding layout to the API, raise its figure in the same change.
EXPECTED_DESCRIPTOR_COUNT = 24
EXPECTED_BINDING_LAYOUT_COUNT = 4


class FormatterError(DescriptionError):
    pass


def write_enum_formatters_h(api):
    out = [
        GENERATED,
        "// Enumerations and flag sets of the C++ interface in messages. Under %s a value",
        "// prints as its type's name, \"::\" and its name (TextureFormat::RGBA8Unorm; a number",
        "// without a name prints the bare prefix); a flag set as the prefix and None, one flag,",
        "// or several joined by \"|\" in parentheses, with bits that no flag names in",
        "// hexadecimal after the prefix again (MapMode::(Read|MapMode::4)). Under an integer",
        "// conversion every one prints its unsigned decimal number. Flags, width and precision",
        "// are ignored.",
        "",
        "#ifndef SRC_VORN_NATIVE_ENUM_FORMATTERS_AUTOGEN_H_",
        "#define SRC_VORN_NATIVE_ENUM_FORMATTERS_AUTOGEN_H_",
        "",
        '#include "absl/strings/str_format.h"',
        '#include "webgpu/webgpu_cpp.h"',
        "",
        "namespace vorn::native {",
        "",
        "// The conversions that enumeration-like values accept: s and the integer ones.",
        "using EnumFormatConvertResult =",
        "    absl::FormatConvertResult<absl::FormatConversionCharSet::kString |",
        "                              absl::FormatConversionCharSet::kIntegral>;",
        "",
        "}  // namespace vorn::native",
        "",
        "namespace wgpu {",
        "",
    ]
    for name in list(api.enums) + list(api.bitmasks):
        out.append(f"{ENUM_RESULT} AbslFormatConvert({name} value,")
        out.append(f"    {PARAMS});")
    out += [
        "",
        "}  // namespace wgpu",
        "",
        "#endif  // SRC_VORN_NATIVE_ENUM_FORMATTERS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


ENUM_HELPERS = """\
namespace {

using vorn::native::EnumFormatConvertResult;

bool IsStringConversion(const absl::FormatConversionSpec& spec) {
    return spec.conversion_char() == absl::FormatConversionChar::s;
}

// name is null for a number that the enumeration does not name.
EnumFormatConvertResult ConvertEnum(uint32_t value,
                                    absl::string_view prefix,
                                    const char* name,
                                    const absl::FormatConversionSpec& spec,
                                    absl::FormatSink* sink) {
    if (!IsStringConversion(spec)) {
        sink->Append(absl::StrCat(value));
        return {true};
    }
    sink->Append(prefix);
    if (name != nullptr) {
        sink->Append(name);
    }
    return {true};
}

// flags[i] is the name of bit i.
EnumFormatConvertResult ConvertBitmask(uint32_t value,
                                       const char* prefix,
                                       std::span<const char* const> flags,
                                       const absl::FormatConversionSpec& spec,
                                       absl::FormatSink* sink) {
    if (!IsStringConversion(spec)) {
        sink->Append(absl::StrCat(value));
        return {true};
    }
    sink->Append(prefix);
    if (value == 0) {
        sink->Append("None");
        return {true};
    }
    const bool several = std::popcount(value) >= 2;
    if (several) {
        sink->Append("(");
    }
    // Bits without a name print in hexadecimal after the prefix again.
    vorn::native::AppendFlagNames(sink, value, flags, prefix);
    if (several) {
        sink->Append(")");
    }
    return {true};
}
"""


def _enum_name_function(name, values):
    out = [f"const char* {name}Name(uint32_t value) {{", "    switch (value) {"]
    for value_name, value in values:
        out.append(f'        case {value}: return "{cpp_value_name(value_name)}";')
    out += ["        default: return nullptr;", "    }", "}", ""]
    return out


def write_enum_formatters_cc(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/enum_formatters_autogen.h"',
        "",
        "#include <bit>",
        "#include <cstdint>",
        "#include <span>",
        "",
        '#include "absl/strings/str_cat.h"',
        '#include "absl/strings/string_view.h"',
        '#include "vorn/native/flag_names.h"',
        "",
        "namespace wgpu {",
        "",
        ENUM_HELPERS,
    ]
    for name, values in api.enums.items():
        out += _enum_name_function(name, values)
    for name, data in api.bitmasks.items():
        flags = ", ".join(f'"{flag}"' for flag in data["flags"])
        out.append(f"constexpr const char* k{name}Flags[] = {{{flags}}};")
    out += ["", "}  // namespace", ""]
    for name in api.enums:
        out += [
            f"{ENUM_RESULT} AbslFormatConvert({name} value, {PARAMS}) {{",
            "    const auto raw = static_cast<uint32_t>(value);",
            f'    return ConvertEnum(raw, "{name}::", {name}Name(raw), spec, sink);',
            "}",
            "",
        ]
    for name in api.bitmasks:
        out += [
            f"{ENUM_RESULT} AbslFormatConvert({name} value, {PARAMS}) {{",
            f"    return ConvertBitmask(static_cast<uint32_t>(value), \"{name}::\", k{name}Flags,",
            "                          spec, sink);",
            "}",
            "",
        ]
    out.append("}  // namespace wgpu")
    return "\n".join(out) + "\n"


def labelled_descriptors(api):
    found = [s for s in api.structures.values()
             if s.extensible == "in" and s.members and s.members[0].name == "label"
             and s.members[0].is_string]
    if len(found) != EXPECTED_DESCRIPTOR_COUNT:
        raise FormatterError(f"{len(found)} labelled descriptors, not {EXPECTED_DESCRIPTOR_COUNT}")
    return found


def binding_layouts(api):
    found = [s for s in api.structures.values()
             if s.extensible == "in" and s.name.endswith("BindingLayout")]
    if len(found) != EXPECTED_BINDING_LAYOUT_COUNT:
        raise FormatterError(f"{len(found)} binding layouts, not {EXPECTED_BINDING_LAYOUT_COUNT}")
    return found


def _layout_field(member):
    """The conversion letter of a binding-layout field and the expression that prints it."""
    category = member.type.category
    if category in ("enum", "bitmask"):
        return "s", f"static_cast<wgpu::{member.type.name}>(value.{member.name})"
    if category == "bool":
        return "u", f"value.{member.name} != 0 ? 1u : 0u"
    if category == "scalar" and member.type.name.startswith("uint"):
        return "u", f"value.{member.name}"
    raise FormatterError(f"{member.name}: no binding-layout form for {member.type.name}")


def write_descriptor_formatters_h(api):
    out = [
        GENERATED,
        "// Descriptors in messages: [BufferDescriptor \"label\"], the label part only when",
        "// the label pointer is set (so an empty label prints a space and two quotes), [null]",
        "// for none.",
        "// Binding layouts print their fields: { type: BufferBindingType::Uniform, ... }.",
        "",
        "#ifndef SRC_VORN_NATIVE_DESCRIPTOR_FORMATTERS_AUTOGEN_H_",
        "#define SRC_VORN_NATIVE_DESCRIPTOR_FORMATTERS_AUTOGEN_H_",
        "",
        '#include "absl/strings/str_format.h"',
        '#include "webgpu/webgpu.h"',
        "",
        "// Beside the C structures, in the global namespace, where the formatting library looks.",
        "",
    ]
    for structure in labelled_descriptors(api):
        out.append(f"{STRING_RESULT} AbslFormatConvert(const WGPU{structure.name}* value,")
        out.append(f"    {PARAMS});")
    out.append("")
    for structure in binding_layouts(api):
        out.append(f"{STRING_RESULT} AbslFormatConvert(const WGPU{structure.name}& value,")
        out.append(f"    {PARAMS});")
    out += [
        "",
        "#endif  // SRC_VORN_NATIVE_DESCRIPTOR_FORMATTERS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_descriptor_formatters_cc(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/descriptor_formatters_autogen.h"',
        "",
        '#include "absl/strings/string_view.h"',
        '#include "vorn/native/enum_formatters_autogen.h"',
        "",
        "namespace {",
        "",
        f"{STRING_RESULT} ConvertDescriptor(absl::string_view name,",
        "                                   const char* label,",
        "                                   absl::FormatSink* sink) {",
        '    sink->Append("[");',
        "    sink->Append(name);",
        "    if (label != nullptr) {",
        '        sink->Append(absl::StrFormat(" \\"%s\\"", label));',
        "    }",
        '    sink->Append("]");',
        "    return {true};",
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for structure in labelled_descriptors(api):
        out += [
            f"{STRING_RESULT} AbslFormatConvert(const WGPU{structure.name}* value, {PARAMS}) {{",
            "    if (value == nullptr) {",
            '        sink->Append("[null]");',
            "        return {true};",
            "    }",
            f'    return ConvertDescriptor("{structure.name}", value->label, sink);',
            "}",
            "",
        ]
    for structure in binding_layouts(api):
        fields = [_layout_field(m) for m in structure.members]
        pattern = "{ " + ", ".join(
            f"{m.name}: %{letter}" for m, (letter, _) in zip(structure.members, fields)) + " }"
        args = ",\n                                 ".join(expr for _, expr in fields)
        out += [
            f"{STRING_RESULT} AbslFormatConvert(const WGPU{structure.name}& value, {PARAMS}) {{",
            f'    sink->Append(absl::StrFormat("{pattern}",',
            f"                                 {args}));",
            "    return {true};",
            "}",
            "",
        ]
    return "\n".join(out) + "\n"
