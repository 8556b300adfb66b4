"""Writes the validators: one per enumeration and bitmask of the C interface, and the unpacking of
every extensible input structure's chain with the branch sets that chains are matched against."""

from api_model import GENERATED, lower_first
from naming import c_enum_value

RESULT = "vorn::Result<void, ErrorData>"


def accepted_blocks(values, rejected):
    """The accepted values as runs [first, last] of consecutive numbers, in rising order."""
    blocks = []
    for name, value in values:
        if name in rejected:
            continue
        if blocks and blocks[-1][1] + 1 == value:
            blocks[-1][1] = value
        else:
            blocks.append([value, value])
    return blocks


def _block_test(first, last):
    if first == last:
        return f"v == {first}u"
    if first == 0:
        return f"v <= {last}u"
    return f"(v >= {first}u && v <= {last}u)"


def _enum_validator(name, values, rejected):
    blocks = accepted_blocks(values, rejected)
    test = " || ".join(_block_test(first, last) for first, last in blocks)
    return [
        f"{RESULT} Validate{name}(WGPU{name} value) {{",
        "    const uint32_t v = static_cast<uint32_t>(value);",
        f"    if ({test}) {{",
        "        return {};",
        "    }",
        f'    return InvalidValueError("WGPU{name}", v, __func__, __LINE__);',
        "}",
        "",
    ]


def _bitmask_validator(name, data):
    # The flags fill the low bits without a gap, so every accepted value is at most their union.
    union = (1 << len(data["flags"])) - 1
    return [
        f"{RESULT} Validate{name}(WGPU{name}Flags value) {{",
        "    const uint32_t v = static_cast<uint32_t>(value);",
        f"    if (v <= 0x{union:X}u) {{",
        "        return {};",
        "    }",
        f'    return InvalidValueError("WGPU{name}", v, __func__, __LINE__);',
        "}",
        "",
    ]


def write_validation_utils_h(api):
    out = [
        GENERATED,
        "// Whether a value that crossed the C interface as an enumeration or a bitmask is",
        "// acceptable as input: success, or a Validation error",
        "// \"Value %i is invalid for WGPU<Type>.\" with the value as an unsigned number. The",
        "// values each enumeration defines are accepted except those the description marks",
        "// rejected; a bitmask accepts any combination of its flags.",
        "",
        "#ifndef SRC_VORN_NATIVE_VALIDATION_UTILS_AUTOGEN_H_",
        "#define SRC_VORN_NATIVE_VALIDATION_UTILS_AUTOGEN_H_",
        "",
        '#include "vorn/common/result.h"',
        '#include "vorn/native/error_data.h"',
        '#include "webgpu/webgpu.h"',
        "",
        "namespace vorn::native {",
        "",
    ]
    for name in api.enums:
        out.append(f"{RESULT} Validate{name}(WGPU{name} value);")
    out.append("")
    for name in api.bitmasks:
        out.append(f"{RESULT} Validate{name}(WGPU{name}Flags value);")
    out += [
        "",
        "}  // namespace vorn::native",
        "",
        "#endif  // SRC_VORN_NATIVE_VALIDATION_UTILS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_validation_utils_cc(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/validation_utils_autogen.h"',
        "",
        "#include <cstdint>",
        "#include <memory>",
        "",
        '#include "absl/strings/str_format.h"',
        "",
        "namespace vorn::native {",
        "",
        "namespace {",
        "",
        "// Kept out of line so that the validators' success path is a comparison or two.",
        "std::unique_ptr<ErrorData> InvalidValueError(const char* type,",
        "                                             uint32_t value,",
        "                                             const char* function,",
        "                                             int32_t line) {",
        "    return ErrorData::Create(InternalErrorType::Validation,",
        '                             absl::StrFormat("Value %i is invalid for %s.", value, type),',
        "                             __FILE__, function, line);",
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for name, values in api.enums.items():
        out += _enum_validator(name, values, api.rejected_values[name])
    for name, data in api.bitmasks.items():
        out += _bitmask_validator(name, data)
    out.append("}  // namespace vorn::native")
    return "\n".join(out) + "\n"


def input_chain_structures(api):
    return [s for s in api.structures.values() if s.extensible == "in"]


def record_name(structure):
    return f"Unpacked{structure.name}Chain"


def member_name(kind):
    return lower_first(kind)


def member_type(api, kind):
    """The C structure of a kind; kinds whose structure the C header does not hold (the
    implementation's own records) are reached through their chain header."""
    if kind in api.structures:
        return f"WGPU{kind}"
    return "WGPUChainedStruct"


def _record(api, structure):
    kinds = structure.accepts
    out = [f"struct {record_name(structure)} {{"]
    for kind in kinds:
        out.append(f"    const {member_type(api, kind)}* {member_name(kind)} = nullptr;")
    if kinds:
        out.append("")
    stype_list = ", ".join(c_enum_value("SType", kind) for kind in kinds)
    out.append(f"    static constexpr std::array<WGPUSType, {len(kinds)}> kSTypes = "
               f"{{{stype_list}}};")
    if kinds:
        bits = " |\n               ".join(
            f"({member_name(kind)} != nullptr ? 0x{1 << i:X}u : 0u)"
            for i, kind in enumerate(kinds))
        out.append("    uint32_t PresentMask() const {")
        out.append(f"        return {bits};")
        out.append("    }")
    else:
        out.append("    uint32_t PresentMask() const { return 0; }")
    out.append("};")
    return out


def _branch_set(name, data, api):
    record = record_name(api.structures[data["chain"]])
    branches = []
    for branch in data["branches"]:
        kinds = ", ".join(c_enum_value("SType", kind) for kind in branch)
        branches.append(f"Branch<{kinds}>")
    last = len(branches) - 1
    return [f"using {name} = BranchSet<{record},"] + [
        f"    {branch}{'>;' if i == last else ','}" for i, branch in enumerate(branches)]


def write_chain_utils_h(api):
    out = [
        GENERATED,
        "// The chains of the extensible input structures: for each structure a record with",
        "// one borrowed pointer per sType it takes (null where its chain holds none of that",
        "// kind) and the function that fills it from the chain, rejecting a kind the structure",
        "// does not take and a kind given twice; and the branch sets that some chains are",
        "// matched against.",
        "",
        "#ifndef SRC_VORN_NATIVE_CHAIN_UTILS_AUTOGEN_H_",
        "#define SRC_VORN_NATIVE_CHAIN_UTILS_AUTOGEN_H_",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        '#include "vorn/common/result.h"',
        '#include "vorn/native/chain_utils.h"',
        '#include "vorn/native/error_data.h"',
        '#include "webgpu/webgpu.h"',
        "",
        "namespace vorn::native {",
        "",
        "// Each record lists the kinds of its members in member order in kSTypes; bit i of",
        "// PresentMask is set when the member of kSTypes[i] is set.",
        "",
    ]
    for structure in input_chain_structures(api):
        out += _record(api, structure)
        out.append("")
    out.append("// A null structure unpacks as an empty chain.")
    for structure in input_chain_structures(api):
        out.append(f"vorn::Result<{record_name(structure)}, ErrorData> ValidateAndUnpackChain(")
        out.append(f"    const WGPU{structure.name}* value);")
    out.append("")
    for name, data in sorted(api.branch_sets.items()):
        out += _branch_set(name, data, api)
        out.append("")
    out += [
        "}  // namespace vorn::native",
        "",
        "#endif  // SRC_VORN_NATIVE_CHAIN_UTILS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def _unpack(api, structure):
    record = record_name(structure)
    out = [
        f"vorn::Result<{record}, ErrorData> ValidateAndUnpackChain(",
        f"    const WGPU{structure.name}* value) {{",
        f"    {record} unpacked;",
        "    if (value == nullptr) {",
        "        return unpacked;",
        "    }",
    ]
    if not structure.accepts:
        out += [
            "    if (value->nextInChain != nullptr) {",
            f'        return ChainError("Unexpected", value->nextInChain, "{structure.name}",',
            "                          __LINE__);",
            "    }",
            "    return unpacked;",
            "}",
            "",
        ]
        return out
    out += [
        "    for (const WGPUChainedStruct* chain = value->nextInChain; chain != nullptr;",
        "         chain = chain->next) {",
        "        switch (chain->sType) {",
    ]
    for kind in structure.accepts:
        member = f"unpacked.{member_name(kind)}"
        out += [
            f"            case {c_enum_value('SType', kind)}:",
            f"                if ({member} != nullptr) {{",
            f'                    return ChainError("Duplicate", chain, "{structure.name}",',
            "                                      __LINE__);",
            "                }",
            f"                {member} = reinterpret_cast<const {member_type(api, kind)}*>(chain);",
            "                break;",
        ]
    out += [
        "            default:",
        f'                return ChainError("Unexpected", chain, "{structure.name}", __LINE__);',
        "        }",
        "    }",
        "    return unpacked;",
        "}",
        "",
    ]
    return out


def write_chain_utils_cc(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/chain_utils_autogen.h"',
        "",
        "#include <memory>",
        "",
        '#include "absl/strings/str_format.h"',
        '#include "vorn/native/enum_formatters_autogen.h"',
        "",
        "namespace vorn::native {",
        "",
        "namespace {",
        "",
        "// problem is Unexpected or Duplicate.",
        "std::unique_ptr<ErrorData> ChainError(const char* problem,",
        "                                      const WGPUChainedStruct* chain,",
        "                                      const char* structure,",
        "                                      int32_t line) {",
        "    return ErrorData::Create(",
        "        InternalErrorType::Validation,",
        '        absl::StrFormat("%s chained struct of type %s found on %s chain.", problem,',
        "                        static_cast<wgpu::SType>(chain->sType), structure),",
        '        __FILE__, "ValidateAndUnpackChain", line);',
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for structure in input_chain_structures(api):
        out += _unpack(api, structure)
    out.append("}  // namespace vorn::native")
    return "\n".join(out) + "\n"
