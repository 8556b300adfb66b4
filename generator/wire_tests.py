"""Writes what the wire's tests take from the descriptions: fake objects for every kind, and a
round trip of every command and return command (fill every field with a distinct value,
serialise, deserialise, compare field by field), as a table of cases."""

from api_model import GENERATED


def write_test_objects_h(model):
    out = [
        GENERATED,
        "// Fake objects of every kind for the wire's tests: a handle carries its kind and id, so",
        "// that a handle of one kind never passes for another.",
        "",
        "#ifndef VORN_WIRE_WIRE_TEST_OBJECTS_AUTOGEN_H_",
        "#define VORN_WIRE_WIRE_TEST_OBJECTS_AUTOGEN_H_",
        "",
        "#include <cstdint>",
        "",
        '#include "vorn/wire/wire_cmd_autogen.h"',
        "",
        "namespace vorn::wire::testing {",
        "",
        "template <typename Handle>",
        "Handle FakeHandle(ObjectType type, ObjectId id) {",
        "    uintptr_t kind = static_cast<uintptr_t>(type) + 1;",
        "    return reinterpret_cast<Handle>(kind << 32 | id);",
        "}",
        "",
        "// The id of a fake handle of the given kind; false for any other handle.",
        "inline bool FakeHandleId(const void* handle, ObjectType type, ObjectId* id) {",
        "    auto bits = reinterpret_cast<uintptr_t>(handle);",
        "    if ((bits >> 32) != static_cast<uintptr_t>(type) + 1 || (bits & 0xFFFFFFFFu) == 0) {",
        "        return false;",
        "    }",
        "    *id = static_cast<ObjectId>(bits & 0xFFFFFFFFu);",
        "    return true;",
        "}",
        "",
        "class FakeObjectIds final : public ObjectIdProvider, public ObjectIdResolver {",
        "  public:",
    ]
    for name in model.object_names:
        out += [
            f"    WireResult GetId(WGPU{name} object, ObjectId* out) const override {{",
            f"        return FakeHandleId(object, ObjectType::{name}, out) ? WireResult::Success",
            "                                                             : "
            "WireResult::FatalError;",
            "    }",
            f"    WireResult GetOptionalId(WGPU{name} object, ObjectId* out) const override {{",
            "        if (object == nullptr) {",
            "            *out = 0;",
            "            return WireResult::Success;",
            "        }",
            "        return GetId(object, out);",
            "    }",
            f"    WireResult GetFromId(ObjectId id, WGPU{name}* out) const override {{",
            "        if (id == 0) {",
            "            return WireResult::FatalError;",
            "        }",
            f"        *out = FakeHandle<WGPU{name}>(ObjectType::{name}, id);",
            "        return WireResult::Success;",
            "    }",
            f"    WireResult GetOptionalFromId(ObjectId id, WGPU{name}* out) const override {{",
            "        if (id == 0) {",
            "            *out = nullptr;",
            "            return WireResult::Success;",
            "        }",
            "        return GetFromId(id, out);",
            "    }",
        ]
    out += [
        "};",
        "",
        "}  // namespace vorn::wire::testing",
        "",
        "#endif  // VORN_WIRE_WIRE_TEST_OBJECTS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_round_trip_h(model):
    out = [
        GENERATED,
        "// The round trip of every command and return command, as a table of cases.",
        "",
        "#ifndef VORN_WIRE_WIRE_ROUND_TRIP_AUTOGEN_H_",
        "#define VORN_WIRE_WIRE_ROUND_TRIP_AUTOGEN_H_",
        "",
        "#include <cstddef>",
        "",
        '#include "vorn/wire/round_trip_context.h"',
        "",
        "namespace vorn::wire::testing {",
        "",
        "struct RoundTripCase {",
        "    const char* name;",
        "    bool isReturnCommand;",
        "    // Fills every field of the record, sends it, decodes it and compares every field.",
        "    void (*run)(RoundTripContext& context);",
        "    // The size of the record with nothing after it: its fixed part.",
        "    size_t (*fixedSize)();",
        "};",
        "",
        f"inline constexpr size_t kRoundTripCaseCount = "
        f"{len(model.commands) + len(model.return_commands)};",
        "extern const RoundTripCase kRoundTripCases[kRoundTripCaseCount];",
        "",
        "}  // namespace vorn::wire::testing",
        "",
        "#endif  // VORN_WIRE_WIRE_ROUND_TRIP_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def _length_members(members):
    return {m.length for m in members
            if m.kind in ("struct_array", "object_array", "value_array", "bytes")}


def _fill(model, members, out, lines, extensible=None, structure_name=None, indent="    "):
    counts = _length_members(members)
    if extensible == "in":
        accepted = []
        if structure_name is not None:
            carried = {c.name for c in model.chains_in}
            accepted = [a for a in model.api.structures[structure_name].accepts if a in carried]
        lines.append(f"{indent}{out}nextInChain = nullptr;")
        if accepted:
            lines.append(f"{indent}if (c.full()) {{")
            lines.append(f"{indent}    const WGPUChainedStruct** link = &{out}nextInChain;")
            for name in accepted:
                chain = model.structure(name)
                lines.append(f"{indent}    {{")
                lines.append(f"{indent}        auto* chained = c.Array<{chain.c_type}>(1);")
                lines.append(f"{indent}        chained->chain.sType = {chain.stype};")
                lines.append(f"{indent}        Fill{name}(c, chained);")
                lines.append(f"{indent}        *link = &chained->chain;")
                lines.append(f"{indent}        link = &chained->chain.next;")
                lines.append(f"{indent}    }}")
            lines.append(f"{indent}}}")
    elif extensible == "out":
        lines.append(f"{indent}{out}nextInChain = nullptr;")
        lines.append(f"{indent}if (c.full()) {{")
        lines.append(f"{indent}    WGPUChainedStructOut** link = &{out}nextInChain;")
        for chain in model.chains_out:
            lines.append(f"{indent}    {{")
            lines.append(f"{indent}        auto* chained = c.Array<{chain.c_type}>(1);")
            lines.append(f"{indent}        chained->chain.sType = {chain.stype};")
            lines.append(f"{indent}        Fill{chain.name}(c, chained);")
            lines.append(f"{indent}        *link = &chained->chain;")
            lines.append(f"{indent}        link = &chained->chain.next;")
            lines.append(f"{indent}    }}")
        lines.append(f"{indent}}}")
    for member in members:
        name = member.name
        target = f"{out}{name}"
        kind = member.kind
        if name in counts:
            continue
        if kind == "value":
            if member.type.category == "wire_object_type":
                lines.append(f"{indent}{target} = static_cast<ObjectType>(c.Next<uint32_t>());")
            else:
                lines.append(f"{indent}{target} = c.Next<{member.c_type}>();")
        elif kind == "object":
            value = f"c.Object<{member.c_type}>(ObjectType::{member.type.name})"
            if member.optional:
                value = f"c.full() ? {value} : nullptr"
            lines.append(f"{indent}{target} = {value};")
        elif kind == "plain_id":
            lines.append(f"{indent}{target} = c.Next<uint32_t>();")
        elif kind == "handle":
            lines.append(f"{indent}{target} = ObjectHandle{{c.Next<uint32_t>(), "
                         "c.Next<uint32_t>()};")
        elif kind == "string":
            value = "c.String()"
            if member.optional:
                value = "c.full() ? c.String() : nullptr"
            lines.append(f"{indent}{target} = {value};")
        elif kind == "struct":
            lines.append(f"{indent}Fill{member.type.name}(c, &{target});")
        elif kind == "struct_ptr":
            nested = member.structure
            condition = "c.full()" if member.optional else "true"
            lines.append(f"{indent}{target} = nullptr;")
            lines.append(f"{indent}if ({condition}) {{")
            lines.append(f"{indent}    auto* nested = c.Array<{nested.c_type}>(1);")
            lines.append(f"{indent}    Fill{nested.name}(c, nested);")
            lines.append(f"{indent}    {target} = nested;")
            lines.append(f"{indent}}}")
        elif kind in ("struct_array", "object_array", "value_array", "bytes"):
            count = f"{out}{member.length}"
            element = (member.structure.c_type if kind == "struct_array"
                       else "uint8_t" if kind == "bytes" else member.element_c_type)
            scale = " * 5" if kind == "bytes" else ""
            count_type = f"decltype({count})"
            lines.append(f"{indent}{{")
            lines.append(f"{indent}    size_t count = c.Count(){scale};")
            lines.append(f"{indent}    auto* elements = c.Array<{element}>(count);")
            lines.append(f"{indent}    for (size_t i = 0; i < count; ++i) {{")
            if kind == "struct_array":
                lines.append(f"{indent}        Fill{member.type.name}(c, &elements[i]);")
            elif kind == "object_array":
                lines.append(f"{indent}        elements[i] = c.Object<{element}>("
                             f"ObjectType::{member.type.name});")
            else:
                lines.append(f"{indent}        elements[i] = c.Next<{element}>();")
            lines.append(f"{indent}    }}")
            lines.append(f"{indent}    {target} = elements;")
            lines.append(f"{indent}    {count} = static_cast<{count_type}>(count);")
            lines.append(f"{indent}}}")
        elif kind == "fixed_array":
            condition = "c.full()" if member.optional else "true"
            lines.append(f"{indent}{target} = nullptr;")
            lines.append(f"{indent}if ({condition}) {{")
            lines.append(f"{indent}    auto* elements = c.Array<float>({member.length});")
            lines.append(f"{indent}    for (size_t i = 0; i < {member.length}; ++i) {{")
            lines.append(f"{indent}        elements[i] = c.Next<float>();")
            lines.append(f"{indent}    }}")
            lines.append(f"{indent}    {target} = elements;")
            lines.append(f"{indent}}}")
        elif kind == "skip":
            lines.append(f"{indent}{target} = nullptr;")


def _compare(members, a, b, lines, extensible=None, indent="    "):
    if extensible == "in":
        lines.append(f'{indent}CompareChain(c, path + ".nextInChain", {a}nextInChain, '
                     f"{b}nextInChain);")
    elif extensible == "out":
        lines.append(f'{indent}CompareChainOut(c, path + ".nextInChain", {a}nextInChain, '
                     f"{b}nextInChain);")
    for member in members:
        name = member.name
        kind = member.kind
        path = f'path + ".{name}"'
        x = f"{a}{name}"
        y = f"{b}{name}"
        if kind in ("value", "object", "plain_id", "handle"):
            lines.append(f"{indent}c.ExpectSame({x}, {y}, {path});")
        elif kind == "string":
            lines.append(f"{indent}c.ExpectSameString({x}, {y}, {path});")
        elif kind == "struct":
            lines.append(f"{indent}Compare{member.type.name}(c, {path}, {x}, {y});")
        elif kind == "struct_ptr":
            lines.append(f"{indent}c.Expect(({x} == nullptr) == ({y} == nullptr), {path});")
            lines.append(f"{indent}if ({x} != nullptr && {y} != nullptr) {{")
            lines.append(f"{indent}    Compare{member.type.name}(c, {path}, *{x}, *{y});")
            lines.append(f"{indent}}}")
        elif kind in ("struct_array", "object_array"):
            count = f"{a}{member.length}"
            lines.append(f"{indent}if ({count} == {b}{member.length} && {count} != 0) {{")
            lines.append(f"{indent}    c.Expect({y} != nullptr, {path});")
            lines.append(f"{indent}    for (size_t i = 0; {y} != nullptr && i < {count}; ++i) {{")
            if kind == "struct_array":
                lines.append(f"{indent}        Compare{member.type.name}(c, {path} + \"[\" + "
                             f"std::to_string(i) + \"]\", {x}[i], {y}[i]);")
            else:
                lines.append(f"{indent}        c.ExpectSame({x}[i], {y}[i], {path});")
            lines.append(f"{indent}    }}")
            lines.append(f"{indent}}}")
        elif kind in ("value_array", "bytes"):
            lines.append(f"{indent}if ({a}{member.length} == {b}{member.length}) {{")
            lines.append(f"{indent}    c.ExpectSameBlock({x}, {y}, {a}{member.length}, {path});")
            lines.append(f"{indent}}}")
        elif kind == "fixed_array":
            lines.append(f"{indent}c.Expect(({x} == nullptr) == ({y} == nullptr), {path});")
            lines.append(f"{indent}if ({x} != nullptr && {y} != nullptr) {{")
            lines.append(f"{indent}    c.ExpectSameBlock({x}, {y}, {member.length}, {path});")
            lines.append(f"{indent}}}")


def _chain_compare(model):
    out = []
    for function, chain_type, chains in (("CompareChain", "WGPUChainedStruct", model.chains_in),
                                         ("CompareChainOut", "WGPUChainedStructOut",
                                          model.chains_out)):
        out += [
            f"void {function}(RoundTripContext& c, const std::string& path, const {chain_type}* a,",
            f"    const {chain_type}* b) {{",
            "    for (; a != nullptr || b != nullptr; a = a->next, b = b->next) {",
            "        c.Expect(a != nullptr && b != nullptr, path + \": the chains differ in length\");",
            "        if (a == nullptr || b == nullptr) {",
            "            return;",
            "        }",
            "        c.ExpectSame(a->sType, b->sType, path + \".sType\");",
            "        if (a->sType != b->sType) {",
            "            return;",
            "        }",
            "        switch (a->sType) {",
        ]
        for chain in chains:
            out.append(f"            case {chain.stype}:")
            out.append(f"                Compare{chain.name}(c, path + \".{chain.name}\", "
                       f"*reinterpret_cast<const {chain.c_type}*>(a), "
                       f"*reinterpret_cast<const {chain.c_type}*>(b));")
            out.append("                break;")
        out += [
            "            default:",
            "                break;",
            "        }",
            "    }",
            "}",
            "",
        ]
    return out


def write_round_trip_cc(model):
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/wire_round_trip_autogen.h"',
        "",
        "#include <cstring>",
        "#include <string>",
        "",
        "namespace vorn::wire::testing {",
        "",
        "namespace {",
        "",
        "void CompareChain(RoundTripContext& c, const std::string& path, const WGPUChainedStruct* a,",
        "                  const WGPUChainedStruct* b);",
        "void CompareChainOut(RoundTripContext& c, const std::string& path,",
        "                     const WGPUChainedStructOut* a, const WGPUChainedStructOut* b);",
    ]
    for structure in model.structures:
        out.append(f"void Fill{structure.name}(RoundTripContext& c, {structure.c_type}* out);")
        out.append(f"void Compare{structure.name}(RoundTripContext& c, const std::string& path, "
                   f"const {structure.c_type}& a, const {structure.c_type}& b);")
    out.append("")
    for structure in model.structures:
        out.append(f"void Fill{structure.name}(RoundTripContext& c, {structure.c_type}* out) {{")
        _fill(model, structure.members, "out->", out, extensible=structure.extensible,
              structure_name=structure.name)
        out += ["}", ""]
        out.append(f"void Compare{structure.name}(RoundTripContext& c, const std::string& path, "
                   f"const {structure.c_type}& a, const {structure.c_type}& b) {{")
        _compare(structure.members, "a.", "b.", out, extensible=structure.extensible)
        out += ["}", ""]
    out += _chain_compare(model)
    for command in model.commands + model.return_commands:
        out.append(f"void RoundTrip{command.name}(RoundTripContext& c) {{")
        out.append(f'    const std::string path = "{command.name}";')
        out.append(f"    {command.cmd_type} in;")
        _fill(model, command.members, "in.", out)
        extensions = []
        for member in command.extras:
            extensions.append(
                f"CommandExtension{{static_cast<size_t>(in.{member.length}), [&](char* block) {{"
                f" if (in.{member.length} != 0) {{ std::memcpy(block, in.{member.name}, "
                f"static_cast<size_t>(in.{member.length})); }} }}}}")
        args = ", ".join(["in"] + extensions)
        out.append(f"    std::vector<char> bytes = c.Serialize({args});")
        out.append(f"    {command.cmd_type} decoded;")
        out.append("    c.Deserialize(bytes, &decoded);")
        _compare(command.members, "in.", "decoded.", out)
        if command.self_member is not None:
            out.append("    ObjectId selfId = 0;")
            out.append("    c.Expect(c.ids.GetId(in.self, &selfId) == WireResult::Success &&")
            out.append('                 selfId == decoded.selfId, path + ".selfId");')
        out += ["}", ""]
    out += ["}  // namespace", "", "const RoundTripCase kRoundTripCases[kRoundTripCaseCount] = {"]
    for command in model.commands + model.return_commands:
        is_return = "true" if command.is_return else "false"
        out.append(f'    {{"{command.name}", {is_return}, RoundTrip{command.name},')
        out.append(f"     [] {{ return {command.cmd_type}{{}}.GetRequiredSize(); }}}},")
    out += ["};", "", "}  // namespace vorn::wire::testing"]
    return "\n".join(out) + "\n"


def write_mock_procs_h(model):
    from c_header import result_c_type
    from naming import c_decl
    out = [
        GENERATED,
        "// A procedure table whose every slot calls a GoogleMock method of the same name, for the",
        "// wire's tests.",
        "",
        "#ifndef VORN_WIRE_WIRE_MOCK_PROCS_AUTOGEN_H_",
        "#define VORN_WIRE_WIRE_MOCK_PROCS_AUTOGEN_H_",
        "",
        "#include <gmock/gmock.h>",
        "",
        '#include "webgpu/vorn_proc_table.h"',
        "",
        "namespace vorn::wire::testing {",
        "",
        "// One mock at a time: the table's procedures reach the mock made last.",
        "class MockProcTable {",
        "  public:",
        "    MockProcTable();",
        "    ~MockProcTable();",
        "",
        "    const CProcedureTable& GetProcs() const;",
        "",
    ]
    for slot in model.api.slots:
        params = ", ".join(c_decl(a) for a in slot.args)
        out.append(f"    MOCK_METHOD({result_c_type(slot.returns)}, {slot.stem}, ({params}));")
    out += [
        "};",
        "",
        "// Lets the mock take any number of releases and device callback changes: what a",
        "// server's destruction does with whatever a test left.",
        "void AllowTeardown(MockProcTable& procs);",
        "",
        "}  // namespace vorn::wire::testing",
        "",
        "#endif  // VORN_WIRE_WIRE_MOCK_PROCS_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_mock_procs_cc(model):
    from c_header import result_c_type
    from naming import c_params
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/wire_mock_procs_autogen.h"',
        "",
        "namespace vorn::wire::testing {",
        "",
        "namespace {",
        "",
        "MockProcTable* gCurrentMock = nullptr;",
        "",
    ]
    for slot in model.api.slots:
        result = result_c_type(slot.returns)
        args = ", ".join(a.name for a in slot.args)
        out.append(f"{result} Mock{slot.stem}({c_params(slot.args)}) {{")
        ret = "return " if result != "void" else ""
        out.append(f"    {ret}gCurrentMock->{slot.stem}({args});")
        out.append("}")
    out += ["", "const CProcedureTable kMockProcs = {"]
    for slot in model.api.slots:
        out.append(f"    .{slot.member_name} = Mock{slot.stem},")
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "MockProcTable::MockProcTable() {",
        "    gCurrentMock = this;",
        "}",
        "",
        "MockProcTable::~MockProcTable() {",
        "    if (gCurrentMock == this) {",
        "        gCurrentMock = nullptr;",
        "    }",
        "}",
        "",
        "const CProcedureTable& MockProcTable::GetProcs() const {",
        "    return kMockProcs;",
        "}",
        "",
        "void AllowTeardown(MockProcTable& procs) {",
        "    using ::testing::_;",
        "    using ::testing::AnyNumber;",
    ]
    for name in model.object_names:
        out.append(f"    EXPECT_CALL(procs, {name}Release(_)).Times(AnyNumber());")
    for setter in ("SetUncapturedErrorCallback", "SetLoggingCallback", "SetDeviceLostCallback"):
        out.append(f"    EXPECT_CALL(procs, Device{setter}(_, _, _)).Times(AnyNumber());")
    out += [
        "}",
        "",
        "}  // namespace vorn::wire::testing",
    ]
    return "\n".join(out) + "\n"
