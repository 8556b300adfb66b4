"""Writes a stand-in for the implementation that checks every call a wire server makes: every
object argument must be a live object of its kind, and every descriptor is read to its last
byte, so that a sanitizer sees any decoded pointer that is wrong. Used by the server's fuzzer
and by the replay of its corpus."""

from api_model import GENERATED, lower_first
from c_header import result_c_type
from naming import c_params
import wire_model


def _kind_index(model, name):
    return sorted(model.api.objects).index(name)


def _walk_member(model, member, value, lines, indent="    "):
    kind = member.kind
    name = member.name
    what = f'"{member.where}.{name}"'
    if kind == "value":
        lines.append(f"{indent}Sink({value});")
    elif kind == "object":
        optional = "true" if member.optional else "false"
        lines.append(f"{indent}CheckObject({value}, {_kind_index(model, member.type.name)}, "
                     f"{optional}, {what});")
    elif kind == "string":
        if member.optional:
            lines.append(f"{indent}if ({value} != nullptr) {{")
            lines.append(f"{indent}    Sink(std::strlen({value}));")
            lines.append(f"{indent}}}")
        else:
            lines.append(f"{indent}Require({value} != nullptr, {what});")
            lines.append(f"{indent}Sink(std::strlen({value}));")
    elif kind == "struct":
        lines.append(f"{indent}Walk{member.type.name}({value});")
    elif kind == "struct_ptr":
        if member.optional:
            lines.append(f"{indent}if ({value} != nullptr) {{")
        else:
            lines.append(f"{indent}Require({value} != nullptr, {what});")
            lines.append(f"{indent}{{")
        lines.append(f"{indent}    Walk{member.type.name}(*{value});")
        lines.append(f"{indent}}}")
    elif kind == "skip":
        lines.append(f"{indent}Require({value} == nullptr, {what});")
    elif kind == "fixed_array":
        if member.optional:
            lines.append(f"{indent}if ({value} != nullptr) {{")
        else:
            lines.append(f"{indent}Require({value} != nullptr, {what});")
            lines.append(f"{indent}{{")
        lines.append(f"{indent}    TouchBytes({value}, {member.length} * sizeof(float));")
        lines.append(f"{indent}}}")


def _walk_array(model, member, value, count, lines, indent="    "):
    kind = member.kind
    what = f'"{member.where}.{member.name}"'
    lines.append(f"{indent}Require({count} == 0 || {value} != nullptr, {what});")
    if kind == "struct_array":
        lines.append(f"{indent}for (size_t i = 0; i < {count}; ++i) {{")
        lines.append(f"{indent}    Walk{member.type.name}({value}[i]);")
        lines.append(f"{indent}}}")
    elif kind == "object_array":
        lines.append(f"{indent}for (size_t i = 0; i < {count}; ++i) {{")
        lines.append(f"{indent}    CheckObject({value}[i], "
                     f"{_kind_index(model, member.type.name)}, false, {what});")
        lines.append(f"{indent}}}")
    elif kind == "value_array":
        lines.append(f"{indent}TouchBytes({value}, {count} * sizeof(*{value}));")
    elif kind == "bytes":
        lines.append(f"{indent}TouchBytes({value}, {count});")


def _walk_members(model, members, prefix, lines, extensible=None, indent="    "):
    if extensible == "in":
        lines.append(f"{indent}WalkChain({prefix}nextInChain);")
    for member in members:
        value = f"{prefix}{member.name}"
        if member.kind in ("struct_array", "object_array", "value_array", "bytes"):
            _walk_array(model, member, value, f"{prefix}{member.length}", lines, indent)
        else:
            _walk_member(model, member, value, lines, indent)


def write_checking_procs_h(model):
    out = [
        GENERATED,
        "// A stand-in for the implementation that checks every call a wire server makes.",
        "",
        "#ifndef VORN_WIRE_WIRE_CHECKING_PROCS_AUTOGEN_H_",
        "#define VORN_WIRE_WIRE_CHECKING_PROCS_AUTOGEN_H_",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <vector>",
        "",
        '#include "webgpu/vorn_proc_table.h"',
        "",
        "namespace vorn::wire::testing {",
        "",
        "// The kinds of the API's objects, numbered in byte-wise order of their names.",
        "enum class FakeKind : uint32_t {",
    ]
    for name in sorted(model.api.objects):
        out.append(f"    {name} = {_kind_index(model, name)},")
    out += [
        "};",
        "",
        "// An object the stand-in handed out; its handle is its address.",
        "struct FakeObject {",
        "    FakeKind kind;",
        "    uint32_t references = 1;",
        "    // A buffer's contents, and the range mapped of them.",
        "    std::vector<char> memory;",
        "    bool mapped = false;",
        "    uint64_t mapOffset = 0;",
        "    uint64_t mapSize = 0;",
        "};",
        "",
        "// Aborts with the name of what was wrong: a fuzzer takes it for a crash.",
        "[[noreturn]] void FailCheck(const char* what);",
        "inline void Require(bool condition, const char* what) {",
        "    if (!condition) {",
        "        FailCheck(what);",
        "    }",
        "}",
        "",
        "FakeObject* MakeFakeObject(FakeKind kind);",
        "// The live object behind a handle, which must be of the kind; null only for a null",
        "// handle that may be null.",
        "FakeObject* CheckObject(const void* handle, uint32_t kind, bool optional, const char* what);",
        "size_t LiveFakeObjectCount();",
        "// Forgets every object still alive, freeing it.",
        "void ReleaseAllFakeObjects();",
        "",
        "// Every slot checks its arguments and reads every descriptor; creations hand out new",
        "// objects. The callers override the slots whose behaviour matters (callbacks, mapping).",
        "CProcedureTable MakeCheckingProcs();",
        "",
    ]
    for structure in model.structures:
        out.append(f"void Walk{structure.name}(const {structure.c_type}& value);")
    out += ["", "}  // namespace vorn::wire::testing", "",
            "#endif  // VORN_WIRE_WIRE_CHECKING_PROCS_AUTOGEN_H_"]
    return "\n".join(out) + "\n"


def _slot_function(model, slot, lines, wire_structures):
    result = result_c_type(slot.returns)
    lines.append(f"{result} Checking{slot.stem}({c_params(slot.args)}) {{")
    if slot.is_reference:
        lines.append(f"    CheckObject({slot.self_arg.name}, {_kind_index(model, slot.object.name)}, "
                     f"false, \"{slot.c_name}\")->references++;")
    elif slot.is_release:
        lines.append(f"    FakeObject* object = CheckObject({slot.self_arg.name}, "
                     f"{_kind_index(model, slot.object.name)}, false, \"{slot.c_name}\");")
        lines.append("    if (--object->references == 0) {")
        lines.append("        DestroyFakeObject(object);")
        lines.append("    }")
    else:
        members = []
        for arg in slot.args:
            try:
                member = wire_model.Member(model, arg.name, arg.type, arg.annotation,
                                           arg.length, arg.optional, where=slot.c_name)
            except wire_model.WireError:
                continue
            if member.type.category == "structure" and member.type.name not in wire_structures:
                continue
            if arg.annotation == "*":
                continue
            members.append(member)
        by_name = {m.name: m for m in members}
        for member in members:
            if member.kind in ("struct_array", "object_array", "value_array", "bytes"):
                if member.length in by_name or member.length in [a.name for a in slot.args]:
                    _walk_array(model, member, member.name, member.length, lines)
            elif member.kind != "skip":
                _walk_member(model, member, member.name, lines)
        returns = slot.returns
        if returns is not None:
            if returns.type.category == "object" and not returns.annotation:
                kind = _kind_index(model, returns.type.name)
                lines.append(f"    return reinterpret_cast<{result}>("
                             f"MakeFakeObject(static_cast<FakeKind>({kind})));")
            else:
                lines.append("    return {};")
    lines.append("}")
    lines.append("")


def write_checking_procs_cc(model):
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/wire_checking_procs_autogen.h"',
        "",
        "#include <cstdio>",
        "#include <cstdlib>",
        "#include <cstring>",
        "#include <unordered_set>",
        "",
        "namespace vorn::wire::testing {",
        "",
        "namespace {",
        "",
        "std::unordered_set<const FakeObject*>& LiveObjects() {",
        "    static std::unordered_set<const FakeObject*> live;",
        "    return live;",
        "}",
        "",
        "// Reads that the compiler cannot drop, so that a sanitizer checks every byte.",
        "volatile uint64_t gSink;",
        "",
        "template <typename T>",
        "void Sink(const T& value) {",
        "    unsigned char bytes[sizeof(T)];",
        "    std::memcpy(bytes, &value, sizeof(T));",
        "    for (unsigned char byte : bytes) {",
        "        gSink = gSink + byte;",
        "    }",
        "}",
        "",
        "void TouchBytes(const void* data, size_t size) {",
        "    const auto* bytes = static_cast<const unsigned char*>(data);",
        "    for (size_t i = 0; i < size; ++i) {",
        "        gSink = gSink + bytes[i];",
        "    }",
        "}",
        "",
        "void DestroyFakeObject(FakeObject* object) {",
        "    LiveObjects().erase(object);",
        "    delete object;",
        "}",
        "",
        "void WalkChain(const WGPUChainedStruct* chain) {",
        "    for (; chain != nullptr; chain = chain->next) {",
        "        switch (chain->sType) {",
        "            case WGPUSType_Invalid:",
        "                break;",
    ]
    for chain in model.chains_in:
        out.append(f"            case {chain.stype}:")
        out.append(f"                Walk{chain.name}("
                   f"*reinterpret_cast<const {chain.c_type}*>(chain));")
        out.append("                break;")
    out += [
        "            default:",
        '                FailCheck("a chained structure the wire does not carry");',
        "        }",
        "    }",
        "}",
        "",
        "}  // namespace",
        "",
        "void FailCheck(const char* what) {",
        '    std::fprintf(stderr, "The server made a call it must not make: %s\\n", what);',
        "    std::abort();",
        "}",
        "",
        "FakeObject* MakeFakeObject(FakeKind kind) {",
        "    auto* object = new FakeObject();",
        "    object->kind = kind;",
        "    LiveObjects().insert(object);",
        "    return object;",
        "}",
        "",
        "FakeObject* CheckObject(const void* handle, uint32_t kind, bool optional, const char* what) {",
        "    if (handle == nullptr) {",
        "        Require(optional, what);",
        "        return nullptr;",
        "    }",
        "    auto* object = static_cast<const FakeObject*>(handle);",
        "    Require(LiveObjects().count(object) != 0, what);",
        "    Require(static_cast<uint32_t>(object->kind) == kind, what);",
        "    return const_cast<FakeObject*>(object);",
        "}",
        "",
        "size_t LiveFakeObjectCount() {",
        "    return LiveObjects().size();",
        "}",
        "",
        "void ReleaseAllFakeObjects() {",
        "    for (const FakeObject* object : LiveObjects()) {",
        "        delete object;",
        "    }",
        "    LiveObjects().clear();",
        "}",
        "",
    ]
    for structure in model.structures:
        out.append(f"void Walk{structure.name}(const {structure.c_type}& value) {{")
        _walk_members(model, structure.members, "value.", out,
                      extensible=structure.extensible)
        out += ["}", ""]
    out.append("namespace {")
    out.append("")
    wire_structures = {s.name for s in model.structures}
    for slot in model.api.slots:
        _slot_function(model, slot, out, wire_structures)
    out += ["}  // namespace", "", "CProcedureTable MakeCheckingProcs() {",
            "    CProcedureTable procs = {};"]
    for slot in model.api.slots:
        out.append(f"    procs.{slot.member_name} = Checking{slot.stem};")
    out += ["    return procs;", "}", "", "}  // namespace vorn::wire::testing"]
    return "\n".join(out) + "\n"
