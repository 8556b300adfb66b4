"""Writes the wire server's generated half: its object tables and id resolution
(ServerBase), the declarations of its handlers and `Do` functions, and the dispatch, the
handlers and the `Do` functions that are a single procedure call."""

from api_model import GENERATED, lower_first
import wire_records


def shape(command):
    """How the server handles a command."""
    if command.name == "DestroyObject":
        return "destroy"
    if command.known_target:
        return "known"
    if command.pre_handled:
        return "pre"
    if command.object is not None and command.result_member is not None:
        return "create"
    return "plain"


def known_name(member_name):
    return member_name[:-2] if member_name.endswith("Id") else member_name


def do_params(command):
    params = []
    kind = shape(command)
    for member in command.members:
        if member.name == "result" and kind == "create":
            params.append(f"WGPU{command.result_kind}* result")
        elif member.kind == "plain_id" and member.name in command.known_target:
            target = command.known_target[member.name]
            params.append(f"KnownObject<WGPU{target}> {known_name(member.name)}")
        else:
            params.append(f"{member.c_type} {member.name}")
    return ", ".join(params)


def _do_args(command):
    args = []
    for member in command.members:
        if member.name == "result" and shape(command) == "create":
            args.append("&result")
        elif member.kind == "plain_id" and member.name in command.known_target:
            args.append(known_name(member.name))
        else:
            args.append(f"cmd.{member.name}")
    return ", ".join(args)


def write_server_base_h(model):
    out = [
        GENERATED,
        "// The wire server's tables, one per object kind, and the resolution of received ids.",
        "",
        "#ifndef VORN_WIRE_SERVER_SERVER_BASE_AUTOGEN_H_",
        "#define VORN_WIRE_SERVER_SERVER_BASE_AUTOGEN_H_",
        "",
        '#include "vorn/wire/chunked_command_handler.h"',
        '#include "vorn/wire/server/object_table.h"',
        '#include "vorn/wire/wire_cmd_autogen.h"',
        "",
        "namespace vorn::wire::server {",
        "",
        "class ServerBase : public ChunkedCommandHandler, public ObjectIdResolver {",
        "  public:",
        "    template <typename Handle>",
        "    ObjectTable<Handle>& Objects();",
        "    template <typename Handle>",
        "    const ObjectTable<Handle>& Objects() const {",
        "        return const_cast<ServerBase*>(this)->Objects<Handle>();",
        "    }",
        "",
        "    // An id resolves only to an allocated record that holds an object: a creation whose",
        "    // procedure gave nothing leaves an id that no command can use.",
    ]
    for name in model.object_names:
        table = f"{lower_first(name)}Objects_"
        out += [
            f"    WireResult GetFromId(ObjectId id, WGPU{name}* out) const override {{",
            f"        return Resolve({table}, id, out);",
            "    }",
            f"    WireResult GetOptionalFromId(ObjectId id, WGPU{name}* out) const override {{",
            "        if (id == 0) {",
            "            *out = nullptr;",
            "            return WireResult::Success;",
            "        }",
            f"        return Resolve({table}, id, out);",
            "    }",
        ]
    out += [
        "",
        "  private:",
        "    template <typename Handle>",
        "    static WireResult Resolve(const ObjectTable<Handle>& table, ObjectId id, Handle* out) {",
        "        const ObjectRecord<Handle>* record = table.Get(id);",
        "        if (record == nullptr || record->handle == nullptr) [[unlikely]] {",
        "            return WireResult::FatalError;",
        "        }",
        "        *out = record->handle;",
        "        return WireResult::Success;",
        "    }",
        "",
    ]
    for name in model.object_names:
        out.append(f"    ObjectTable<WGPU{name}> {lower_first(name)}Objects_;")
    out += ["};", ""]
    for name in model.object_names:
        out += [
            "template <>",
            f"inline ObjectTable<WGPU{name}>& ServerBase::Objects<WGPU{name}>() {{",
            f"    return {lower_first(name)}Objects_;",
            "}",
        ]
    out += ["", "}  // namespace vorn::wire::server", "",
            "#endif  // VORN_WIRE_SERVER_SERVER_BASE_AUTOGEN_H_"]
    return "\n".join(out) + "\n"


def write_server_prototypes_inc(model):
    out = [
        GENERATED,
        "// Inside the declaration of vorn::wire::server::Server: one handler and one `Do`",
        "// function per client command.",
        "",
    ]
    for command in model.commands:
        out.append(f"WireResult Handle{command.name}(DeserializeBuffer* deserializeBuffer);")
    out.append("")
    for command in model.commands:
        if shape(command) == "destroy":
            out.append("WireResult DoDestroyObject(ObjectType objectType, ObjectId objectId);")
        else:
            out.append(f"WireResult Do{command.name}({do_params(command)});")
    out += ["", "// Releases every object of every table, devices first.",
            "void ReleaseAllObjects();"]
    return "\n".join(out) + "\n"


def write_server_handlers_cc(model):
    slots = {slot.stem: slot for slot in model.api.operation_slots}
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/server/server.h"',
        "",
        "namespace vorn::wire::server {",
        "",
    ]
    out += wire_records.write_dispatch("Server", model.commands, "ClientCommandId", "allocator_",
                                       stopped="connectionLost_")
    for command in model.commands:
        kind = shape(command)
        out.append(f"WireResult Server::Handle{command.name}(DeserializeBuffer* "
                   "deserializeBuffer) {")
        out.append(f"    {command.cmd_type} cmd;")
        out.append("    WIRE_TRY(cmd.Deserialize(deserializeBuffer, &allocator_, *this));")
        if kind == "destroy":
            out.append("    return DoDestroyObject(cmd.objectType, cmd.objectId);")
        elif kind == "known":
            for member_name, target in command.known_target.items():
                name = known_name(member_name)
                out.append(f"    KnownObject<WGPU{target}> {name};")
                out.append(f"    WIRE_TRY(GetKnownObject(cmd.{member_name}, &{name}));")
            out.append(f"    return Do{command.name}({_do_args(command)});")
        elif kind == "pre":
            out.append(f"    WIRE_TRY(PreHandle{command.name}(cmd));")
            out.append(f"    return Do{command.name}({_do_args(command)});")
        elif kind == "create":
            handle = f"WGPU{command.result_kind}"
            out.append(f"    ObjectRecord<{handle}>* record;")
            out.append(f"    WIRE_TRY(Objects<{handle}>().Allocate(cmd.result, "
                       "RecordState::Allocated, &record));")
            out.append(f"    {handle} result = nullptr;")
            out.append(f"    WireResult doResult = Do{command.name}({_do_args(command)});")
            out.append("    // Looked up again: the procedure may have made the table grow.")
            out.append(f"    Objects<{handle}>()[cmd.result.id].handle = result;")
            out.append("    return doResult;")
        else:
            out.append(f"    return Do{command.name}({_do_args(command)});")
        out += ["}", ""]

    # The `Do` functions that are one procedure call.
    for command in model.commands:
        kind = shape(command)
        if kind not in ("plain", "create", "pre"):
            continue
        slot = slots[command.name]
        args = [m.name for m in command.members if m.name != "result"]
        call = f"procs_.{slot.member_name}({', '.join(args)})"
        out.append(f"WireResult Server::Do{command.name}({do_params(command)}) {{")
        if kind == "create":
            out.append(f"    *result = {call};")
        else:
            out.append(f"    {call};")
        out += ["    return WireResult::Success;", "}", ""]

    out += [
        "WireResult Server::DoDestroyObject(ObjectType objectType, ObjectId objectId) {",
        "    switch (objectType) {",
    ]
    for name in model.object_names:
        out.append(f"        case ObjectType::{name}:")
        out.append(f"            return DestroyObjectOf<WGPU{name}>(objectId, "
                   f"procs_.{lower_first(name)}Release);")
    out += [
        "    }",
        "    return WireResult::FatalError;",
        "}",
        "",
        "void Server::ReleaseAllObjects() {",
        "    ReleaseAllOf<WGPUDevice>(procs_.deviceRelease);",
    ]
    for name in model.object_names:
        if name != "Device":
            out.append(f"    ReleaseAllOf<WGPU{name}>(procs_.{lower_first(name)}Release);")
    out += ["}", "", "}  // namespace vorn::wire::server"]
    return "\n".join(out) + "\n"
