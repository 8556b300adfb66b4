"""Writes the C functions, the procedure name tables, the object kinds, the native procedures
and the recording procedure table that the C test installs."""

from api_model import GENERATED
from c_header import result_c_type
from naming import c_base, c_params, c_type


def _call_args(slot):
    return ", ".join(a.name for a in slot.args)


def write_c_functions_cc(api):
    out = [
        GENERATED,
        "// Each C function reads its slot at the moment of the call and jumps to it: no argument",
        "// checks, no locking, no reference counting here; all of that lives behind the slot. An",
        "// empty slot stops the program with the function's name rather than jumping to null.",
        "",
        '#include "vorn/native/c_procedure_table.h"',
        "",
        "#include <cstdio>",
        "#include <cstdlib>",
        "",
        "namespace {",
        "",
        "// Static storage, so every slot is empty until a table is installed.",
        "CProcedureTable gProcedureTable;",
        "",
        "[[noreturn, gnu::cold, gnu::noinline]] void NoImplementation(const char* function) {",
        "    std::fprintf(stderr,",
        '                 "%s was called with no implementation installed: a program installs one "',
        '                 "with SetCProcedureTable (the native one is "',
        '                 "vorn::native::GetNativeProcTable()) before its first WebGPU call.\\n",',
        "                 function);",
        "    std::fflush(stderr);",
        "    std::abort();",
        "}",
        "",
        "}  // namespace",
        "",
        "namespace vorn::native {",
        "",
        "const CProcedureTable& GetInstalledCProcedureTable() {",
        "    return gProcedureTable;",
        "}",
        "",
        "}  // namespace vorn::native",
        "",
        'extern "C" {',
        "",
        "void SetCProcedureTable(const CProcedureTable* table) {",
        "    gProcedureTable = table != nullptr ? *table : CProcedureTable{};",
        "}",
        "",
    ]
    for slot in api.slots:
        result = result_c_type(slot.returns)
        out.append(f"{result} {slot.c_name}({c_params(slot.args)}) {{")
        out.append(f"    auto proc = gProcedureTable.{slot.member_name};")
        out.append("    if (proc == nullptr) [[unlikely]] {")
        out.append(f'        NoImplementation("{slot.c_name}");')
        out.append("    }")
        call = f"proc({_call_args(slot)})"
        out.append(f"    {'return ' if result != 'void' else ''}{call};")
        out.append("}")
        out.append("")
    out.append('}  // extern "C"')
    return "\n".join(out) + "\n"


def write_object_type_h(api):
    out = [
        GENERATED,
        "",
        "#ifndef VORN_NATIVE_OBJECT_TYPE_AUTOGEN_H_",
        "#define VORN_NATIVE_OBJECT_TYPE_AUTOGEN_H_",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "namespace vorn::native {",
        "",
        "// The kinds of API objects, numbered in byte-wise order of their names.",
        "enum class ObjectType : uint32_t {",
    ]
    for obj in api.objects.values():
        out.append(f"    {obj.name},")
    out += [
        "};",
        "",
        f"inline constexpr size_t kObjectTypeCount = {len(api.objects)};",
        "",
        "// The kind's name, a constant string with static lifetime; the empty string for a value",
        "// that names no kind.",
        "const char* ObjectTypeName(ObjectType type);",
        "",
        "}  // namespace vorn::native",
        "",
        "#endif  // VORN_NATIVE_OBJECT_TYPE_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_object_type_cc(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/object_type_autogen.h"',
        "",
        "namespace vorn::native {",
        "",
        "const char* ObjectTypeName(ObjectType type) {",
        "    static constexpr const char* kNames[kObjectTypeCount] = {",
    ]
    for obj in api.objects.values():
        out.append(f'        "{obj.name}",')
    out += [
        "    };",
        "    auto index = static_cast<uint32_t>(type);",
        '    return index < kObjectTypeCount ? kNames[index] : "";',
        "}",
        "",
        "}  // namespace vorn::native",
    ]
    return "\n".join(out) + "\n"


def write_proc_counts_h(api):
    """The sizes of the procedure tables, taken from the description."""
    out = [
        GENERATED,
        "",
        "#ifndef VORN_NATIVE_PROC_COUNTS_AUTOGEN_H_",
        "#define VORN_NATIVE_PROC_COUNTS_AUTOGEN_H_",
        "",
        "#include <cstddef>",
        "",
        "namespace vorn::native {",
        "",
        "// The slots of the C procedure table, the free functions first.",
        f"inline constexpr size_t kCProcedureSlotCount = {len(api.slots)};",
        f"inline constexpr size_t kFreeFunctionCount = {len(api.free_slots)};",
        "",
        "}  // namespace vorn::native",
        "",
        "#endif  // VORN_NATIVE_PROC_COUNTS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_proc_tables_cc(api):
    """The slot list and the sorted name table, data that needs no frontend object."""
    names = sorted(api.operation_slots, key=lambda s: s.c_name.encode())
    out = [
        GENERATED,
        "",
        '#include "vorn/native/proc_names.h"',
        "",
        "namespace vorn::native {",
        "",
        f"static_assert(kNativeProcNameCount == {len(names)});",
        "",
        "const CProcedureSlotInfo kCProcedureSlots[kCProcedureSlotCount] = {",
    ]
    for slot in api.slots:
        lock = "true" if slot.takes_device_lock else "false"
        out.append(f'    {{"{slot.c_name}", {lock}}},')
    out += ["};", "", "const NativeProcName kNativeProcNames[kNativeProcNameCount] = {"]
    for slot in names:
        out.append(f'    {{"{slot.c_name}", {slot.index}}},')
    out += ["};", "", "}  // namespace vorn::native"]
    return "\n".join(out) + "\n"


# Native procedures ------------------------------------------------------------------------------


def _frontend_pointer(type_):
    return f"{type_.data.frontend_class}*"


def _native_arg(record):
    """How a native procedure hands one C argument to the frontend method."""
    if record.type.category == "object":
        if record.annotation == "":
            return f"reinterpret_cast<{_frontend_pointer(record.type)}>({record.name})"
        if record.annotation == "const*":
            return f"reinterpret_cast<{_frontend_pointer(record.type)} const*>({record.name})"
    return record.name


def _native_result(returns, expression):
    if returns.type.category == "object":
        return f"reinterpret_cast<WGPU{returns.type.name}>({expression})"
    if returns.type.category == "bool":
        return f"static_cast<WGPUBool>({expression} ? 1 : 0)"
    return expression


def _native_body(slot):
    obj = slot.object
    this = f"reinterpret_cast<{obj.frontend_class}*>({slot.self_arg.name})"
    if slot.is_reference:
        method = "APIReference" if obj.external_refcount else "Reference"
        return [f"    {this}->{method}();"]
    if slot.is_release:
        return [f"    {this}->APIRelease();"]

    method = slot.method
    lines = [f"    auto* self = {this};"]
    if method.takes_device_lock:
        device = "self" if obj.name == "Device" else "self->GetDevice()"
        lines.append(f"    auto deviceLock = {device}->GetScopedLock();")
    target = "self"
    if method.frontend_class != obj.frontend_class:
        target = f"static_cast<{method.frontend_class}*>(self)"
    args = ", ".join(_native_arg(a) for a in method.args)
    call = f"{target}->API{method.name}({args})"
    if method.returns is None:
        lines.append(f"    {call};")
    else:
        lines.append(f"    return {_native_result(method.returns, call)};")
    return lines


def _native_free_body(slot):
    method = slot.method
    if method.name == "GetProcAddress":
        return [
            "    int slot = FindNativeProcSlot(procName);",
            "    return slot < 0 ? nullptr : kNativeProcsBySlot[slot];",
        ]
    call = f"{method.native}({', '.join(_native_arg(a) for a in method.args)})"
    if method.returns is None:
        return [f"    {call};"]
    return [f"    return {_native_result(method.returns, call)};"]


def native_name(slot):
    return "Native" + slot.stem


def write_native_procs_cc(api, includes):
    out = [
        GENERATED,
        "// The native procedures: one per slot of the C procedure table, each calling the",
        "// frontend object's method named API followed by the operation, under the device lock",
        "// where the description says so. C handles are the frontend objects themselves.",
        "",
        "#include <cstddef>",
        "",
        '#include "webgpu/vorn_proc_table.h"',
    ]
    for include in includes:
        out.append(f'#include "{include}"')
    out += ["", "namespace vorn::native {", "", "namespace {", ""]
    for slot in api.slots:
        result = result_c_type(slot.returns)
        out.append(f"{result} {native_name(slot)}({c_params(slot.args)});")
    out += ["", "const WGPUProc kNativeProcsBySlot[kCProcedureSlotCount] = {"]
    for slot in api.slots:
        out.append(f"    reinterpret_cast<WGPUProc>({native_name(slot)}),")
    out += ["};", ""]
    for slot in api.slots:
        result = result_c_type(slot.returns)
        out.append(f"{result} {native_name(slot)}({c_params(slot.args)}) {{")
        body = _native_free_body(slot) if slot.object is None else _native_body(slot)
        out += body
        out.append("}")
        out.append("")
    out += ["const CProcedureTable kNativeProcTable = {"]
    for slot in api.slots:
        out.append(f"    .{slot.member_name} = {native_name(slot)},")
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "const CProcedureTable& GetNativeProcTable() {",
        "    return kNativeProcTable;",
        "}",
        "",
        "}  // namespace vorn::native",
    ]
    return "\n".join(out) + "\n"


# Recording table for the C test ---------------------------------------------------------------


def _zero_result(returns):
    if returns is None:
        return None
    base = c_base(returns.type)
    if returns.annotation or returns.type.category in ("object", "callback"):
        return "NULL"
    if returns.type.category == "structure":
        return f"zero{returns.type.name}"
    if returns.type.category == "enum":
        return f"({base})0"
    return "0"


def _records_object(record):
    return record.annotation != "" or record.type.category in ("object", "callback")


def write_recorder_h(api):
    out = [
        GENERATED,
        "// A procedure table whose every slot records which slot was called and the first",
        "// argument it received, for the test of the C functions.",
        "",
        "#ifndef VORN_NATIVE_C_PROCEDURE_RECORDER_AUTOGEN_H_",
        "#define VORN_NATIVE_C_PROCEDURE_RECORDER_AUTOGEN_H_",
        "",
        '#include "webgpu/vorn_proc_table.h"',
        "",
        "// The slot of the last recording procedure called, -1 before any.",
        "extern int gRecordedSlot;",
        "// Its first argument when that is a handle or a pointer, else null.",
        "extern const void* gRecordedFirstArgument;",
        "",
        "void FillRecordingTable(CProcedureTable* table);",
        "",
        "// Calls every C function once, each with a first argument of its own, and after each",
        "// call reports the slot it must have reached, that argument and the function's name.",
        "typedef void (*CallCheck)(int expectedSlot, const void* expectedFirstArgument,",
        "                          const char* name);",
        "void CallEveryCFunction(CallCheck check);",
        "",
        "#endif  // VORN_NATIVE_C_PROCEDURE_RECORDER_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_recorder_c(api):
    out = [
        GENERATED,
        "",
        '#include "vorn/native/c_procedure_recorder_autogen.h"',
        "",
        "#include <stdint.h>",
        "",
        "int gRecordedSlot = -1;",
        "const void* gRecordedFirstArgument = NULL;",
        "",
    ]
    struct_results = sorted({s.returns.type.name for s in api.slots
                             if s.returns and s.returns.type.category == "structure"
                             and not s.returns.annotation})
    for name in struct_results:
        out.append(f"static const WGPU{name} zero{name};")
    struct_args = sorted({a.type.name for s in api.slots for a in s.args
                          if a.type.category == "structure" and not a.annotation})
    for name in struct_args:
        out.append(f"static const WGPU{name} argument{name};")
    out.append("")
    for slot in api.slots:
        result = result_c_type(slot.returns)
        out.append(f"static {result} Record{slot.stem}({c_params(slot.args)}) {{")
        for arg in slot.args[1:]:
            out.append(f"    (void){arg.name};")
        out.append(f"    gRecordedSlot = {slot.index};")
        first = slot.args[0] if slot.args else None
        if first is not None and _records_object(first):
            out.append(f"    gRecordedFirstArgument = (const void*){first.name};")
        else:
            if first is not None:
                out.append(f"    (void){first.name};")
            out.append("    gRecordedFirstArgument = NULL;")
        zero = _zero_result(slot.returns)
        if zero:
            out.append(f"    return {zero};")
        out.append("}")
        out.append("")
    out.append("void FillRecordingTable(CProcedureTable* table) {")
    for slot in api.slots:
        out.append(f"    table->{slot.member_name} = Record{slot.stem};")
    out.append("}")
    out.append("")
    out.append("void CallEveryCFunction(CallCheck check) {")
    for slot in api.slots:
        values = []
        expected = "NULL"
        for position, arg in enumerate(slot.args):
            if arg.type.category == "structure" and not arg.annotation:
                value = f"argument{arg.type.name}"
            elif _records_object(arg):
                # A distinct address per slot, so a jump to a neighbour's slot shows.
                value = f"({c_type(arg)})(uintptr_t)({0x1000 + 16 * slot.index:#x})"
            elif arg.type.category == "enum":
                value = f"({c_base(arg.type)})0"
            else:
                value = "0"
            if position == 0 and _records_object(arg):
                expected = f"(const void*)(uintptr_t)({0x1000 + 16 * slot.index:#x})"
            values.append(value)
        out.append(f"    {slot.c_name}({', '.join(values)});")
        out.append(f'    check({slot.index}, {expected}, "{slot.c_name}");')
    out.append("}")
    return "\n".join(out) + "\n"

