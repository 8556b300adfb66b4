"""Reads the wire's description (src/vorn/wire/wire.json) on top of the API model.

It derives the client-to-server commands from the object operations of the API, adds the
commands that the wire description spells out, and classifies every member of every command,
return command and structure by how it travels: a value, an id, a string, an embedded record, a
pointed-to record, an array, a byte block. The writers (wire_records.py and its neighbours) only
read this model.
"""

import json

import api_model
from naming import c_base

# Wire-only types, used by the members of the wire description.
WIRE_TYPES = {
    "ObjectId": "wire_id",
    "ObjectHandle": "wire_handle",
    "ObjectType": "wire_object_type",
}

# The C types of values on the wire: every size_t is 64 bits, API booleans are 32 bits.
VALUE_WIRE_TYPES = {
    "uint8_t": "uint8_t",
    "uint16_t": "uint16_t",
    "uint32_t": "uint32_t",
    "int32_t": "int32_t",
    "uint64_t": "uint64_t",
    "size_t": "uint64_t",
    "float": "float",
    "double": "double",
}

SIZES = {"uint8_t": 1, "uint16_t": 2, "uint32_t": 4, "int32_t": 4, "uint64_t": 8, "float": 4,
         "double": 8, "ObjectId": 4}


class WireError(Exception):
    pass


class Member:
    """A member of a command, a return command or a structure, classified for the wire."""

    def __init__(self, model, name, type_, annotation="", length=None, optional=False,
                 in_place=False, extra=False, where=""):
        self.model = model
        self.name = name
        self.type = type_
        self.annotation = annotation
        self.length = length
        self.optional = optional
        self.in_place = in_place
        self.extra = extra
        self.where = where
        self.kind = self._classify()
        # Filled by the owner: the member that holds this array's element count.
        self.length_member = None

    @classmethod
    def from_record(cls, model, record, where):
        return cls(model, record.name, record.type, record.annotation, record.length,
                   record.optional, where=where)

    def _classify(self):
        category = self.type.category
        annotation = self.annotation
        where = f"{self.where}.{self.name}"
        if category == "wire_id":
            return "plain_id"
        if category == "wire_handle":
            return "handle"
        if category == "wire_object_type":
            return "value"
        if category == "callback":
            return "skip"
        if self.type.name == "void" and annotation == "*":
            return "skip"
        if annotation == "":
            if category == "object":
                return "object"
            if category == "structure":
                return "struct"
            if category in ("scalar", "enum", "bitmask", "bool"):
                if self.type.name in ("void", "char", "int"):
                    raise WireError(f"{where}: {self.type.name} cannot cross the wire")
                return "value"
        if annotation == "const*":
            if self.type.name == "char" and self.length is None:
                return "string"
            if category == "object" and isinstance(self.length, str):
                return "object_array"
            if category == "structure":
                if self.length is None:
                    return "struct_ptr"
                if isinstance(self.length, str):
                    return "struct_array"
            if self.type.name in ("uint8_t", "void") and isinstance(self.length, str):
                return "bytes"
            if category in ("scalar", "enum", "bitmask") and isinstance(self.length, int):
                return "fixed_array"
            if category in ("scalar", "enum", "bitmask") and isinstance(self.length, str):
                return "value_array"
        raise WireError(f"{where}: {self.type.name} {annotation} cannot cross the wire")

    # The C type of the member in a decoded record.
    @property
    def c_type(self):
        kind = self.kind
        if kind == "plain_id":
            return "ObjectId"
        if kind == "handle":
            return "ObjectHandle"
        if self.type.category == "wire_object_type":
            return "ObjectType"
        base = c_base(self.type)
        if kind in ("value", "object", "struct"):
            return base
        if kind == "bytes":
            return "uint8_t const*"
        if kind == "skip":
            return base if self.type.category == "callback" else "void*"
        return f"{base} const*"

    @property
    def value_wire_type(self):
        """The wire type of a value member."""
        category = self.type.category
        if category in ("enum", "bitmask", "bool", "wire_object_type"):
            return "uint32_t"
        return VALUE_WIRE_TYPES[self.type.name]

    @property
    def is_enum(self):
        return self.type.category == "enum"

    @property
    def element_c_type(self):
        return c_base(self.type)

    @property
    def structure(self):
        """The wire's view of a structure member's type."""
        if self.type.category != "structure":
            return None
        return self.model.structure(self.type.name)

    @property
    def is_variable(self):
        """Whether the member adds a part after the record."""
        return self.kind in ("string", "struct_ptr", "struct_array", "object_array", "bytes",
                             "fixed_array", "value_array")

    def record_fields(self, model):
        """The fields the member leaves in its owner's record: (name, C type) pairs."""
        kind = self.kind
        if kind == "value":
            if self.type.category == "wire_object_type":
                return [(self.name, "uint32_t")]
            return [(self.name, self.value_wire_type)]
        if kind in ("plain_id", "object"):
            return [(self.name, "ObjectId")]
        if kind == "handle":
            return [(self.name, "ObjectHandle")]
        if kind == "string":
            fields = [(self.name + "Strlen", "uint64_t")]
            if self.optional:
                fields.append(("has_" + self.name, "uint8_t"))
            return fields
        if kind == "struct":
            return [(self.name, model.structure(self.type.name).transfer)]
        if kind in ("struct_ptr", "fixed_array"):
            return [("has_" + self.name, "uint8_t")] if self.optional else []
        return []


class Structure:
    """A structure of the API as it travels: its record and its parts."""

    def __init__(self, model, api_structure):
        self.model = model
        self.name = api_structure.name
        self.api = api_structure
        self.extensible = api_structure.extensible
        self.chained = api_structure.chained
        self.members = [Member.from_record(model, r, self.name) for r in api_structure.members]
        link_lengths(self.members, self.name)

    @property
    def c_type(self):
        return f"WGPU{self.name}"

    @property
    def transfer(self):
        return f"{self.name}Transfer"

    @property
    def stype(self):
        return f"WGPUSType_{self.name}"

    def record_fields(self):
        fields = []
        if self.extensible:
            fields.append(("hasNextInChain", "uint8_t"))
        if self.chained:
            fields.append(("chain", "ChainedStructTransfer"))
        for member in self.members:
            fields += member.record_fields(self.model)
        return fields

    @property
    def byte_copyable(self):
        """Whether the wire record is the C structure itself, so arrays of it are copied whole."""
        return (not self.extensible and not self.chained
                and all(m.kind == "value" for m in self.members))

    def nested_structures(self):
        for member in self.members:
            if member.structure is not None:
                yield member.structure


class Command:
    """A client-to-server command, or a return command."""

    def __init__(self, name, members, is_return, method=None, obj=None, known_target=None):
        self.name = name
        self.members = members
        self.is_return = is_return
        self.method = method  # the API operation a derived command sends
        self.object = obj  # the API object kind of `self`
        self.known_target = known_target or {}
        self.id = None
        self.target = None  # for return commands: the object kind the handle names
        self.pre_handled = False
        link_lengths(members, name)
        extras = [m for m in members if m.extra]
        variable = [m for m in members if m.is_variable]
        if extras and variable[-len(extras):] != extras:
            raise WireError(f"{name}: extra blocks must be the last parts")

    @property
    def cmd_type(self):
        return f"{self.name}Cmd"

    @property
    def transfer(self):
        return f"{self.name}CmdTransfer"

    @property
    def id_enum(self):
        return ("ReturnWireCmd::" if self.is_return else "ClientCommandId::") + self.name

    @property
    def self_member(self):
        return self.members[0] if self.object is not None else None

    @property
    def result_member(self):
        for member in self.members:
            if member.name == "result":
                return member
        return None

    @property
    def result_kind(self):
        """The object kind a creating command makes, from the operation's result."""
        if self.method is None or self.method.returns is None:
            return None
        return self.method.returns.type.name

    @property
    def extras(self):
        return [m for m in self.members if m.extra]

    def record_fields(self, model):
        fields = [("commandSize", "uint64_t"), ("commandId", "uint32_t")]
        for member in self.members:
            fields += member.record_fields(model)
        return fields

    @property
    def has_object_references(self):
        return any(m.kind in ("object", "object_array") for m in self.members)


def link_lengths(members, where):
    by_name = {m.name: m for m in members}
    for member in members:
        if member.kind in ("struct_array", "object_array", "value_array", "bytes"):
            if member.length not in by_name:
                raise WireError(f"{where}.{member.name}: no count member {member.length}")
            member.length_member = by_name[member.length]


class WireModel:
    def __init__(self, api, description):
        self.api = api
        types = dict(api.types)
        for name, category in WIRE_TYPES.items():
            types[name] = api_model.Type(name, category)
        self.types = types

        self.object_kinds = [o for o in api.objects.values()
                             if o.name not in description["objects_not_on_wire"]]
        self.object_names = [o.name for o in self.object_kinds]

        self._structures = {}
        self.commands = self._client_commands(description)
        self.return_commands = self._return_commands(description)
        self.chains_in = [self.structure(n) for n in description["chains"]["in"]]
        self.chains_out = [self.structure(n) for n in description["chains"]["out"]]
        for chain in self.chains_in + self.chains_out:
            if not chain.chained:
                raise WireError(f"{chain.name} is not a chained structure")
        stypes = dict(api.enums["SType"])
        self.stype_values = {s.name: stypes[s.name] for s in self.chains_in + self.chains_out}
        for command in self.commands + self.return_commands:
            for member in command.members:
                if member.structure is not None:
                    self.structure(member.type.name)
        for chain in self.chains_in + self.chains_out:
            self.structure(chain.name)

        self.client = description["client"]
        for name in self.client["handwritten"] + self.client["absent"]:
            if name not in {s.stem for s in api.operation_slots}:
                raise WireError(f"client: {name} is no operation")

    def _member(self, entry, where):
        name, type_name = entry[0], entry[1]
        annotation = entry[2] if len(entry) > 2 else ""
        options = entry[3] if len(entry) > 3 else {}
        unknown = set(options) - {"length", "optional", "in_place", "extra"}
        if unknown:
            raise WireError(f"{where}.{name}: unknown options {sorted(unknown)}")
        if type_name not in self.types:
            raise WireError(f"{where}.{name}: unknown type {type_name}")
        return Member(self, name, self.types[type_name], annotation, options.get("length"),
                      options.get("optional", False), options.get("in_place", False),
                      options.get("extra", False), where)

    def _client_commands(self, description):
        explicit = description["commands"]
        not_sent = set(description["not_sent"])
        pre_handled = set(description["pre_handled"])
        commands = []
        for obj in self.object_kinds:
            for method in obj.methods:
                name = obj.name + method.name
                if name in not_sent:
                    continue
                if name in explicit:
                    data = explicit[name]
                    members = [self._member(e, name) for e in data["members"]]
                    command = Command(name, members, False, method=method,
                                      known_target=data.get("known_target"))
                else:
                    command = Command(name, self._derived_members(obj, method, name), False,
                                      method=method, obj=obj)
                command.pre_handled = name in pre_handled
                commands.append(command)
        for name, data in explicit.items():
            if not any(c.name == name for c in commands):
                members = [self._member(e, name) for e in data["members"]]
                commands.append(Command(name, members, False,
                                        known_target=data.get("known_target")))
        commands.sort(key=lambda c: c.name.encode())
        for index, command in enumerate(commands):
            command.id = index
            for target in command.known_target.values():
                if target not in self.object_names:
                    raise WireError(f"{command.name}: unknown target kind {target}")
        return commands

    def _derived_members(self, obj, method, where):
        members = [Member(self, "self", self.types[obj.name], where=where)]
        for arg in method.args:
            member = Member.from_record(self, arg, where)
            if member.kind == "skip" or arg.annotation == "*":
                raise WireError(f"{where}.{arg.name}: a sent operation cannot take it; "
                                "list the command in wire.json")
            members.append(member)
        if method.returns is not None:
            if method.returns.type.category != "object":
                raise WireError(f"{where}: only objects can be returned over the wire")
            members.append(Member(self, "result", self.types["ObjectHandle"], where=where))
        return members

    def _return_commands(self, description):
        commands = []
        for name, data in sorted(description["return_commands"].items(),
                                 key=lambda item: item[0].encode()):
            members = [self._member(e, name) for e in data["members"]]
            command = Command(name, members, True)
            command.target = data["target"]
            commands.append(command)
        for index, command in enumerate(commands):
            command.id = index
        return commands

    def structure(self, name):
        if name not in self._structures:
            api_structure = self.api.structures[name]
            structure = Structure(self, api_structure)
            self._structures[name] = structure
            for member in structure.members:
                if member.type.category == "structure":
                    self.structure(member.type.name)
        return self._structures[name]

    @property
    def structures(self):
        """Every structure that crosses the wire, each after the structures it embeds."""
        ordered = []
        placed = set()

        def place(structure):
            if structure.name in placed:
                return
            placed.add(structure.name)
            for member in structure.members:
                if member.kind == "struct":
                    place(self.structure(member.type.name))
            ordered.append(structure)

        for name in sorted(self._structures):
            place(self._structures[name])
        return ordered

    def command(self, name):
        for command in self.commands + self.return_commands:
            if command.name == name:
                return command
        raise KeyError(name)

    def object_index(self, name):
        return self.object_names.index(name)


def load(api_path, wire_path):
    api = api_model.load(api_path)
    with open(wire_path, encoding="utf-8") as f:
        return WireModel(api, json.load(f))
