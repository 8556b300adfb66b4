"""Writes the public C header webgpu/webgpu.h and the procedure table header."""

from api_model import GENERATED
from naming import c_base, c_decl, c_enum_value, c_params, c_type, spell_pointer

PREAMBLE = """\
// The WebGPU C API as Vorn offers it, with Vorn's own extensions. Generated from
// src/vorn/api/webgpu.json by generator/api_generator.py; edit those, not this file.

#ifndef WEBGPU_H_
#define WEBGPU_H_

#if !defined(WGPU_EXPORT)
#define WGPU_EXPORT
#endif

#include <stddef.h>
#include <stdint.h>

// An application may store any 32-bit value in an enumeration. C++ gives the enumerations a fixed
// 32-bit underlying type, so that reading and rejecting such a value is defined behaviour there.
#if defined(__cplusplus)
#define WGPU_ENUM(name) enum name : uint32_t
#else
#define WGPU_ENUM(name) enum name
#endif

"""


def _value_hex(value):
    return f"0x{value:08X}"


def _callback_typedef(name, result, args):
    result_type = result_c_type(result)
    return f"typedef {result_type} (*WGPU{name})({c_params(args)});"


def write_webgpu_h(api):
    out = [PREAMBLE]

    for name, _, value in api.constants:
        out.append(f"#define WGPU_{name} ({value})")
    out.append("")
    out.append("typedef uint32_t WGPUFlags;")
    out.append("typedef uint32_t WGPUBool;")
    out.append("")
    for obj in api.objects.values():
        out.append(f"typedef struct WGPU{obj.name}Impl* WGPU{obj.name};")
    out.append("")

    # Every structure is named up front so that callbacks and structures may refer to any.
    out.append("typedef struct WGPUChainedStruct WGPUChainedStruct;")
    out.append("typedef struct WGPUChainedStructOut WGPUChainedStructOut;")
    for name in api.structures:
        out.append(f"typedef struct WGPU{name} WGPU{name};")
    out.append("")

    for name, values in api.enums.items():
        out.append(f"typedef WGPU_ENUM(WGPU{name}) {{")
        for value_name, value in values:
            out.append(f"    {c_enum_value(name, value_name)} = {_value_hex(value)},")
        out.append(f"    {c_enum_value(name, 'Force32')} = 0x7FFFFFFF")
        out.append(f"}} WGPU{name};")
        out.append("")
    for name, data in api.bitmasks.items():
        out.append(f"typedef WGPU_ENUM(WGPU{name}) {{")
        out.append(f"    {c_enum_value(name, 'None')} = 0x00000000,")
        for bit, flag in enumerate(data["flags"]):
            out.append(f"    {c_enum_value(name, flag)} = {_value_hex(1 << bit)},")
        for combination, value in data.get("combinations", {}).items():
            out.append(f"    {c_enum_value(name, combination)} = {_value_hex(value)},")
        out.append(f"    {c_enum_value(name, 'Force32')} = 0x7FFFFFFF")
        out.append(f"}} WGPU{name};")
        out.append(f"typedef WGPUFlags WGPU{name}Flags;")
        out.append("")

    # WGPUProc first: other callbacks return it.
    callbacks = sorted(api.callbacks.items(), key=lambda item: item[0] != "Proc")
    for name, (result, args) in callbacks:
        out.append(_callback_typedef(name, result, args))
    out.append("")

    out.append("struct WGPUChainedStruct {")
    out.append("    struct WGPUChainedStruct const * next;")
    out.append("    WGPUSType sType;")
    out.append("};")
    out.append("")
    out.append("struct WGPUChainedStructOut {")
    out.append("    struct WGPUChainedStructOut * next;")
    out.append("    WGPUSType sType;")
    out.append("};")
    out.append("")
    for structure in api.structures_in_dependency_order():
        out.append(f"struct WGPU{structure.name} {{")
        if structure.extensible == "in":
            out.append("    WGPUChainedStruct const * nextInChain;")
        elif structure.extensible == "out":
            out.append("    WGPUChainedStructOut * nextInChain;")
        elif structure.chained:
            out.append(f"    WGPU{structure.chain_header} chain;")
        for member in structure.members:
            out.append(f"    {c_decl(member)};")
        out.append("};")
        out.append("")

    out.append("#ifdef __cplusplus")
    out.append('extern "C" {')
    out.append("#endif")
    out.append("")
    for slot in api.slots:
        out.append(f"typedef {_result(slot)} (*{slot.proc_type})({_params(slot)});")
    out.append("")
    out.append("#if !defined(WGPU_SKIP_DECLARATIONS)")
    out.append("")
    for slot in api.slots:
        out.append(f"WGPU_EXPORT {_result(slot)} {slot.c_name}({_params(slot)});")
    out.append("")
    out.append("#endif  // !defined(WGPU_SKIP_DECLARATIONS)")
    out.append("")
    out.append("#ifdef __cplusplus")
    out.append('}  // extern "C"')
    out.append("#endif")
    out.append("")
    out.append("#endif  // WEBGPU_H_")
    return "\n".join(out) + "\n"


def _params(slot):
    return c_params(slot.args)


def _result(slot):
    return result_c_type(slot.returns)


def result_c_type(returns):
    if returns is None:
        return "void"
    return spell_pointer(c_base(returns.type), returns.annotation)


def write_proc_table_h(api):
    out = [
        GENERATED,
        "// The process-wide table of procedures behind the C functions of webgpu.h.",
        "",
        "#ifndef WEBGPU_VORN_PROC_TABLE_H_",
        "#define WEBGPU_VORN_PROC_TABLE_H_",
        "",
        '#include "webgpu/webgpu.h"',
        "",
        "// One slot per C function: the free functions in byte-wise order of their names,",
        "// then every object kind in byte-wise order with its operations in byte-wise order",
        "// followed by its Reference and Release.",
        "typedef struct CProcedureTable {",
    ]
    for slot in api.slots:
        out.append(f"    {slot.proc_type} {slot.member_name};")
    out += [
        "} CProcedureTable;",
        "",
        "#ifdef __cplusplus",
        'extern "C" {',
        "#endif",
        "",
        "// Copies every slot of the given table into the process-wide table; null empties it.",
        "// Not synchronised: install the table before other threads call the C functions.",
        "WGPU_EXPORT void SetCProcedureTable(const CProcedureTable* table);",
        "",
        "#ifdef __cplusplus",
        '}  // extern "C"',
        "#endif",
        "",
        "#endif  // WEBGPU_VORN_PROC_TABLE_H_",
    ]
    return "\n".join(out) + "\n"
