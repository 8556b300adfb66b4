"""Writes the wire client's generated half: the object classes that add no state, the id
provider, the dispatch of return commands, and the client's entry points that send one command,
create an object, reference or release one, with the procedure table and the name lookup."""

from api_model import GENERATED
from c_header import result_c_type
from naming import c_params
import wire_records


def _classes(model):
    return set(model.client["classes"])


def write_api_objects_h(model):
    classes = _classes(model)
    out = [
        GENERATED,
        "// The wire client's object classes, and the casts between them and the C handles.",
        "",
        "#ifndef VORN_WIRE_CLIENT_API_OBJECTS_AUTOGEN_H_",
        "#define VORN_WIRE_CLIENT_API_OBJECTS_AUTOGEN_H_",
        "",
    ]
    for name in sorted(classes):
        out.append(f'#include "vorn/wire/client/{_snake(name)}.h"')
    out += [
        '#include "vorn/wire/client/object_base.h"',
        '#include "vorn/wire/wire_cmd_autogen.h"',
        '#include "webgpu/webgpu.h"',
        "",
        "namespace vorn::wire::client {",
        "",
        "// The kinds with nothing beyond the base.",
    ]
    for name in model.object_names:
        if name in classes:
            continue
        out += [
            f"class {name} final : public ObjectBase {{",
            "  public:",
            f"    static constexpr ObjectType kType = ObjectType::{name};",
            "    using ObjectBase::ObjectBase;",
            "};",
            "",
        ]
    for name in model.object_names:
        out += [
            f"inline {name}* FromAPI(WGPU{name} object) {{",
            f"    return reinterpret_cast<{name}*>(object);",
            "}",
            f"inline WGPU{name} ToAPI({name}* object) {{",
            f"    return reinterpret_cast<WGPU{name}>(object);",
            "}",
        ]
    out += ["", "}  // namespace vorn::wire::client", "",
            "#endif  // VORN_WIRE_CLIENT_API_OBJECTS_AUTOGEN_H_"]
    return "\n".join(out) + "\n"


def _snake(name):
    out = []
    for i, ch in enumerate(name):
        if ch.isupper() and i:
            out.append("_")
        out.append(ch.lower())
    return "".join(out)


def write_client_base_h(model):
    out = [
        GENERATED,
        "// The wire client's registries, one per object kind, and its answers to the serializer's",
        "// questions about ids.",
        "",
        "#ifndef VORN_WIRE_CLIENT_CLIENT_BASE_AUTOGEN_H_",
        "#define VORN_WIRE_CLIENT_CLIENT_BASE_AUTOGEN_H_",
        "",
        "#include <array>",
        "",
        '#include "vorn/wire/chunked_command_handler.h"',
        '#include "vorn/wire/client/api_objects_autogen.h"',
        '#include "vorn/wire/client/object_registry.h"',
        '#include "vorn/wire/wire_cmd_autogen.h"',
        "",
        "namespace vorn::wire::client {",
        "",
        "class ClientBase : public ChunkedCommandHandler, public ObjectIdProvider {",
        "  public:",
    ]
    for name in model.object_names:
        out += [
            f"    WireResult GetId(WGPU{name} object, ObjectId* out) const override {{",
            "        if (object == nullptr) [[unlikely]] {",
            "            return WireResult::FatalError;",
            "        }",
            "        *out = FromAPI(object)->GetWireId();",
            "        return WireResult::Success;",
            "    }",
            f"    WireResult GetOptionalId(WGPU{name} object, ObjectId* out) const override {{",
            "        *out = object == nullptr ? 0 : FromAPI(object)->GetWireId();",
            "        return WireResult::Success;",
            "    }",
        ]
    out += [
        "",
        "    ObjectRegistry& Registry(ObjectType type) {",
        "        return registries_[static_cast<size_t>(type)];",
        "    }",
        "",
        "  protected:",
        "    std::array<ObjectRegistry, kObjectTypeCount> registries_;",
        "};",
        "",
        "}  // namespace vorn::wire::client",
        "",
        "#endif  // VORN_WIRE_CLIENT_CLIENT_BASE_AUTOGEN_H_",
    ]
    return "\n".join(out) + "\n"


def write_client_prototypes_inc(model):
    out = [
        GENERATED,
        "// Inside the declaration of vorn::wire::client::Client: one handler per return command,",
        "// and the function that acts on it for its target, null when the object is gone.",
        "",
    ]
    for command in model.return_commands:
        out.append(f"WireResult Handle{command.name}(DeserializeBuffer* deserializeBuffer);")
        out.append(f"WireResult Do{command.name}({command.target}* target, "
                   f"const {command.cmd_type}& cmd);")
    return "\n".join(out) + "\n"


def write_client_handlers_cc(model):
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/client/client.h"',
        "",
        "namespace vorn::wire::client {",
        "",
    ]
    out += wire_records.write_dispatch("Client", model.return_commands, "ReturnWireCmd",
                                       "deserializeAllocator_")
    for command in model.return_commands:
        handle = command.members[0].name
        out += [
            f"WireResult Client::Handle{command.name}(DeserializeBuffer* deserializeBuffer) {{",
            f"    {command.cmd_type} cmd;",
            "    WIRE_TRY(cmd.Deserialize(deserializeBuffer, &deserializeAllocator_));",
            "    // An object released meanwhile, or whose id now names a newer one, is no target;",
            "    // nor is any once the client gave the connection up and answered everything.",
            f"    return Do{command.name}(",
            f"        disconnected_ ? nullptr : Find<{command.target}>(cmd.{handle}), cmd);",
            "}",
            "",
        ]
    out += ["}  // namespace vorn::wire::client"]
    return "\n".join(out) + "\n"


def _entry_slots(model):
    """The operation slots the client offers, in table order."""
    absent = set(model.client["absent"])
    on_wire = set(model.object_names)
    return [s for s in model.api.operation_slots
            if s.object.name in on_wire and s.stem not in absent]


def _free_slots(model):
    absent = set(model.client["free_functions_absent"])
    return [s for s in model.api.free_slots if s.stem not in absent]


def client_name(slot):
    return "Client" + slot.stem


def write_api_procs_h(model):
    out = [
        GENERATED,
        "// The wire client's entry points, one per C function it offers.",
        "",
        "#ifndef VORN_WIRE_CLIENT_API_PROCS_AUTOGEN_H_",
        "#define VORN_WIRE_CLIENT_API_PROCS_AUTOGEN_H_",
        "",
        '#include "webgpu/webgpu.h"',
        "",
        "namespace vorn::wire::client {",
        "",
    ]
    for slot in _free_slots(model) + _entry_slots(model):
        out.append(f"{result_c_type(slot.returns)} {client_name(slot)}({c_params(slot.args)});")
    out += ["", "}  // namespace vorn::wire::client", "",
            "#endif  // VORN_WIRE_CLIENT_API_PROCS_AUTOGEN_H_"]
    return "\n".join(out) + "\n"


def write_api_procs_cc(model):
    handwritten = set(model.client["handwritten"])
    make_args = model.client["make_args"]
    commands = {c.name: c for c in model.commands}
    entries = _entry_slots(model)
    names = sorted(entries, key=lambda s: s.c_name.encode())
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/client/api_procs_autogen.h"',
        "",
        "#include <cstring>",
        "#include <iterator>",
        "#include <vector>",
        "",
        '#include "vorn/wire/client/api_objects_autogen.h"',
        '#include "vorn/wire/client/client.h"',
        '#include "vorn/wire/wire_client.h"',
        "",
        "namespace vorn::wire::client {",
        "",
    ]
    for slot in entries:
        if slot.stem in handwritten:
            continue
        obj = slot.object.name
        self_name = slot.self_arg.name
        result = result_c_type(slot.returns)
        out.append(f"{result} {client_name(slot)}({c_params(slot.args)}) {{")
        if slot.is_reference:
            out.append(f"    FromAPI({self_name})->Reference();")
        elif slot.is_release:
            out.append(f"    {obj}* object = FromAPI({self_name});")
            out.append(f"    object->GetClient()->ReleaseObject(ObjectType::{obj}, object);")
        else:
            command = commands[slot.stem]
            out.append(f"    Client* client = FromAPI({self_name})->GetClient();")
            created = command.result_kind
            if created is not None:
                args = ", ".join(make_args.get(slot.stem, []))
                out.append(f"    {created}* object = client->Make<{created}>({args});")
            out.append(f"    {command.cmd_type} cmd;")
            out.append(f"    cmd.self = {self_name};")
            for arg in slot.method.args:
                out.append(f"    cmd.{arg.name} = {arg.name};")
            if created is not None:
                out.append("    cmd.result = object->GetWireHandle();")
            out.append("    client->SerializeCommand(cmd);")
            if created is not None:
                out.append("    return ToAPI(object);")
        out += ["}", ""]

    out += ["namespace {", "", "const CProcedureTable kClientProcs = {"]
    for slot in _free_slots(model) + entries:
        out.append(f"    .{slot.member_name} = {client_name(slot)},")
    out += [
        "};",
        "",
        "struct ClientProcName {",
        "    WGPUProc proc;",
        "    const char* name;",
        "};",
        "",
        "// Sorted by name in byte order, the order strcmp gives.",
        f"const ClientProcName kClientProcNames[{len(names)}] = {{",
    ]
    for slot in names:
        out.append(f'    {{reinterpret_cast<WGPUProc>({client_name(slot)}), "{slot.c_name}"}},')
    out += ["};", "", "}  // namespace", ""]
    out += [
        "WGPUProc ClientGetProcAddress(WGPUDevice device, char const* procName) {",
        "    if (procName == nullptr) {",
        "        return nullptr;",
        "    }",
        "    const ClientProcName* first = std::begin(kClientProcNames);",
        "    const ClientProcName* last = std::end(kClientProcNames);",
        "    size_t count = static_cast<size_t>(last - first);",
        "    while (count > 0) {",
        "        size_t step = count / 2;",
        "        if (std::strcmp(first[step].name, procName) < 0) {",
        "            first += step + 1;",
        "            count -= step + 1;",
        "        } else {",
        "            count = step;",
        "        }",
        "    }",
        "    if (first != last && std::strcmp(first->name, procName) == 0) {",
        "        return first->proc;",
        "    }",
    ]
    for slot in _free_slots(model):
        out.append(f'    if (std::strcmp(procName, "{slot.c_name}") == 0) {{')
        out.append(f"        return reinterpret_cast<WGPUProc>({client_name(slot)});")
        out.append("    }")
    out += [
        "    return nullptr;",
        "}",
        "",
        "const CProcedureTable& GetClientProcTable() {",
        "    return kClientProcs;",
        "}",
        "",
        "std::vector<const char*> GetClientProcNames() {",
        "    std::vector<const char*> names;",
        "    names.reserve(std::size(kClientProcNames));",
        "    for (const ClientProcName& entry : kClientProcNames) {",
        "        names.push_back(entry.name);",
        "    }",
        "    return names;",
        "}",
        "",
        "}  // namespace vorn::wire::client",
    ]
    return "\n".join(out) + "\n"
